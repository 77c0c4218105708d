// IncompleteZonbrel.cpp: a device library without CustomEEPROMWrite, which the loader must refuse.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) std::uint32_t QueryDeviceInfo(
    std::uint32_t, std::uint16_t*, std::uint16_t*, std::uint32_t*, char*, std::uint32_t*) {
    return 0;
}
