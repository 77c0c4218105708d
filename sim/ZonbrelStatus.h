// ZonbrelStatus.h: the stand-in device library's own status codes and sizes, which it answers
// with and its tests check; the program relies on nothing but 0 for success.
#pragma once

#include <cstdint>

// The numbers are the familiar Windows system error codes where one fits; the one code of the
// library's own has bit 29 set, the bit Windows leaves to applications.
enum : std::uint32_t {
    ZONBREL_SUCCESS = 0,
    ZONBREL_NO_DEVICE = 2,           // no board is attached
    ZONBREL_ACCESS_DENIED = 5,       // the boards may not be opened or changed, or are protected
    ZONBREL_WRITE_FAULT = 29,        // the new bytes did not reach the board, which keeps its old
    ZONBREL_READ_FAULT = 30,         // the boards or a board's contents cannot be read whole
    ZONBREL_INVALID_PARAMETER = 87,  // bad device index, address range or data pointer
    ZONBREL_BUSY = 170,              // another user of the boards held them for too long
    ZONBREL_INTERNAL_ERROR = 1359,   // anything unexpected inside the library
    ZONBREL_MORE_THAN_ONE_DEVICE = 0x20000001  // the only-device index, with several attached
};

// The custom EEPROM spans addresses 0 to 1FF.
inline constexpr std::uint32_t ZONBREL_CUSTOM_EEPROM_SIZE = 0x200;

// The name buffer of QueryDeviceInfo: up to 64 characters and the terminating NUL.
inline constexpr std::uint32_t ZONBREL_NAME_SIZE = 65;
