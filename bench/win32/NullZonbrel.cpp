// NullZonbrel.cpp: a Zonbrel.dll whose two functions do nothing and answer 0, so that the
// start-up benchmark sees tarvik.exe's own cost apart from the stand-in library's.
#include "device/Zonbrel.h"

extern "C" {

uint32_t QueryDeviceInfo(uint32_t, uint16_t*, uint16_t*, uint32_t*, char*, uint32_t*) { return 0; }

uint32_t CustomEEPROMWrite(uint32_t, uint32_t, uint32_t, const uint8_t*) { return 0; }
}
