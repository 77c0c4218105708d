// ZonbrelCall.cpp: calls one device library function and prints its status, so that tests can
// run it in a process of its own, under a fault shim or with another environment.
//   zonbrel-call query          QueryDeviceInfo with the only-device index
//   zonbrel-call write HEX...   CustomEEPROMWrite of the bytes at address 0
//   zonbrel-call hammer FIRST   writes the whole EEPROM until killed, write number i from
//                               FIRST on (tests/NumberedWrites.h); prints i once it succeeded
//   zonbrel-call count ADDRESS N [PAUSE_MS]
//                               writes 1, 2 ... N (each a byte, modulo 256) at ADDRESS, a
//                               pause after each, and prints each one's status as "i status",
//                               for writers that share a board: each one's last acknowledged
//                               byte must stay
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "device/Zonbrel.h"
#include "tests/NumberedWrites.h"

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    std::uint32_t status = 0;
    if (command == "query") {
        status = QueryDeviceInfo(OnlyDeviceIndex, nullptr, nullptr, nullptr, nullptr, nullptr);
    } else if (command == "write") {
        std::vector<std::uint8_t> bytes;
        for (int i = 2; i < argc; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(std::strtoul(argv[i], nullptr, 16)));
        }
        status = CustomEEPROMWrite(OnlyDeviceIndex, 0, static_cast<std::uint32_t>(bytes.size()),
                                   bytes.data());
    } else if (command == "hammer" && argc == 3) {
        for (auto i = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));; ++i) {
            const tarvik_test::Board board = tarvik_test::NumberedBoard(i);
            if (CustomEEPROMWrite(OnlyDeviceIndex, 0, 0x200, board.data()) == 0) {
                std::printf("%u\n", i);
                std::fflush(stdout);
            }
        }
    } else if (command == "count" && (argc == 4 || argc == 5)) {
        const auto address = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 0));
        const auto times = std::strtoul(argv[3], nullptr, 10);
        const auto pause = std::chrono::milliseconds(argc == 5 ? std::atoi(argv[4]) : 0);
        for (unsigned long i = 1; i <= times; ++i) {
            const auto byte = static_cast<std::uint8_t>(i);
            std::printf("%lu %u\n", i, CustomEEPROMWrite(OnlyDeviceIndex, address, 1, &byte));
            std::fflush(stdout);
            std::this_thread::sleep_for(pause);
        }
        return 0;
    } else {
        std::fprintf(stderr,
                     "usage: zonbrel-call query | write HEX... | hammer FIRST | count ADDRESS N [PAUSE_MS]\n");
        return 2;
    }
    std::printf("%u\n", status);
    return 0;
}
