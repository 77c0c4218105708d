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
//   zonbrel-call contend ADDRESS SECONDS
//                               writes a byte at ADDRESS over and over for SECONDS, and prints
//                               "writes busy failed longest-wait-us cpu-us": how many writes,
//                               how many answered 170 and how many otherwise than 0 or 170,
//                               the longest a write took, and the CPU time the process used
//   zonbrel-call read-lock FILE as a reader would: opens FILE to read it and locks its first
//                               byte for reading; prints "held", or "refused" when it could
//                               not open or lock it, and keeps it until its input ends
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

#include "device/Zonbrel.h"
#include "tests/NumberedWrites.h"
#include "tests/Reader.h"

// The CPU time, user and system, this process has used.
long long CpuMicroseconds() {
#ifdef _WIN32
    FILETIME created, exited, system, user;
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &system, &user);
    const auto micro = [](const FILETIME& time) {
        return static_cast<long long>(
            (static_cast<unsigned long long>(time.dwHighDateTime) << 32 | time.dwLowDateTime) / 10);
    };
    return micro(system) + micro(user);
#else
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
#endif
}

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
            const auto value = static_cast<std::uint8_t>(i);
            std::printf("%lu %u\n", i, CustomEEPROMWrite(OnlyDeviceIndex, address, 1, &value));
            std::fflush(stdout);
            std::this_thread::sleep_for(pause);
        }
        return 0;
    } else if (command == "contend" && argc == 4) {
        const auto address = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 0));
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[3]));
        long long writes = 0, busy = 0, failed = 0;
        std::chrono::steady_clock::duration longest{};
        for (auto now = std::chrono::steady_clock::now(); now < end;) {
            const auto value = static_cast<std::uint8_t>(writes);
            const std::uint32_t answer = CustomEEPROMWrite(OnlyDeviceIndex, address, 1, &value);
            const auto then = std::chrono::steady_clock::now();
            longest = std::max(longest, then - now);
            now = then;
            ++writes;
            busy += answer == 170;
            failed += answer != 0 && answer != 170;
        }
        std::printf("%lld %lld %lld %lld %lld\n", writes, busy, failed,
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::microseconds>(longest).count()),
                    CpuMicroseconds());
        return 0;
    } else if (command == "read-lock" && argc == 3) {
        const tarvik_test::Reader reader(argv[2]);
        std::printf("%s\n", reader.held() ? "held" : "refused");
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return 0;
    } else {
        std::fprintf(stderr,
                     "usage: zonbrel-call query | write HEX... | hammer FIRST | count ADDRESS N "
                     "[PAUSE_MS] | contend ADDRESS SECONDS | read-lock FILE\n");
        return 2;
    }
    std::printf("%u\n", status);
    return 0;
}
