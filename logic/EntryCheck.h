// EntryCheck.h: checks an address and data entry against the custom EEPROM, and writes it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "logic/HexText.h"

namespace tarvik {

// What the window shows about an entry: the write button's caption and enabled state, and
// the status line.
struct TEntryState {
    std::u16string writeCaption;
    bool writeEnabled = false;
    std::u16string statusText;

    friend bool operator==(const TEntryState&, const TEntryState&) = default;
};

// Writes size bytes at address into the custom EEPROM of the device at deviceIndex and
// returns the device library's status, 0 for success. data is null when size is 0.
using TDeviceWrite = std::function<std::uint32_t(std::uint32_t deviceIndex, std::uint32_t address,
                                                 std::uint32_t size, const std::uint8_t* data)>;

// The device library's own write.
TDeviceWrite LibraryDeviceWrite();

// Decides whether the entry may be written. The address text is one hex number (an address
// that does not convert reads as 200h) taken as signed 32-bit, so FFFFFFFF is -1. When the
// data converts to n bytes and address + n, wrapping in 32 bits, is at most 200h: caption
// "&Write (Nh bytes)", enabled, "Data that will be written: " and the bytes. When it goes
// past: "&Write (too much!)", disabled. When the data does not convert: "&Write (bad
// data!)", disabled, "Error in data." Never throws but for lack of memory.
[[nodiscard]] TEntryState CheckEntry(std::u16string_view addrText, std::u16string_view dataText);

// Writes the entry through `write` and returns the status text. The address reads as in
// CheckEntry but unsigned; above 1FF the result is "Error in address." and nothing is
// written. On success "Data written to EEPROM: " and the bytes; on a device failure
// "Error N writing data." with N in decimal. Does not test address + n against 200h:
// CheckEntry has already refused such an entry.
// Throws EConvertError when the data does not convert; the device is then not called.
[[nodiscard]] std::u16string WriteEntry(std::u16string_view addrText, std::u16string_view dataText,
                                        const TDeviceWrite& write = LibraryDeviceWrite());

}  // namespace tarvik
