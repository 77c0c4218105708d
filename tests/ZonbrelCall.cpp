// ZonbrelCall.cpp: calls one device library function and prints its status, so that tests can
// run it in a process of its own, under a fault shim or with another environment.
//   zonbrel-call query          QueryDeviceInfo with the only-device index
//   zonbrel-call write HEX...   CustomEEPROMWrite of the bytes at address 0
//   zonbrel-call hammer         writes the whole EEPROM as AA.. and 55.. in turn until killed
#include <Zonbrel.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
    } else if (command == "hammer") {
        std::vector<std::uint8_t> a(0x200, 0xAA), b(0x200, 0x55);
        for (unsigned i = 0;; ++i)
            CustomEEPROMWrite(OnlyDeviceIndex, 0, 0x200, (i % 2 ? a : b).data());
    } else {
        std::fprintf(stderr, "usage: zonbrel-call query | write HEX... | hammer\n");
        return 2;
    }
    std::printf("%u\n", status);
    return 0;
}
