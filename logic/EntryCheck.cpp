// EntryCheck.cpp: the entry check and the write command behind the window's two events.
#include "logic/EntryCheck.h"

#include "device/Zonbrel.h"
#include "logic/HexAlphabet.h"
#include "logic/HexScan.h"

namespace tarvik {
namespace {

// An address that does not convert lies just past the custom EEPROM, so only an empty
// entry passes the check and every write is refused.
std::uint32_t ReadAddress(std::u16string_view addrText) noexcept {
    return HexToNumber(addrText).value_or(CustomEEPROMSize);
}

// Digits of value in base 10 or 16, uppercase, without leading zeros.
std::u16string Digits(std::uint32_t value, std::uint32_t base) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), kUpperDigits[value % base]);
        value /= base;
    } while (value != 0);
    return digits;
}

}  // namespace

TDeviceWrite LibraryDeviceWrite() { return CustomEEPROMWrite; }

TEntryState CheckEntry(std::u16string_view addrText, std::u16string_view dataText) {
    const std::uint32_t address = ReadAddress(addrText);
    // Runs on every keystroke, also on a huge pasted text: scan it once and convert no more
    // tokens than can ever fit.
    THexScan scan = ScanHexText(dataText, CustomEEPROMSize + 1);
    if (!scan.valid()) return {u"&Write (bad data!)", false, u"Error in data."};
    const auto count = static_cast<std::uint32_t>(scan.count);
    // The address is signed here and the sum wraps, as a 32-bit register would.
    const auto end = static_cast<std::int32_t>(address + count);
    if (end > static_cast<std::int32_t>(CustomEEPROMSize)) {
        return {u"&Write (too much!)", false, u"Data goes past the end of the custom EEPROM."};
    }
    // An address from 80000000 up reads as negative and lets more bytes through.
    if (scan.bytes.size() < scan.count) scan.bytes = HexTextToBytes(dataText);
    return {u"&Write (" + Digits(count, 16) + u"h bytes)", true,
            u"Data that will be written: " + BytesToHexText(scan.bytes)};
}

std::u16string WriteEntry(std::u16string_view addrText, std::u16string_view dataText,
                          const TDeviceWrite& write) {
    const std::uint32_t address = ReadAddress(addrText);
    if (address >= CustomEEPROMSize) return u"Error in address.";
    const TByteList bytes = HexTextToBytes(dataText);
    const std::uint32_t status =
        write(OnlyDeviceIndex, address, static_cast<std::uint32_t>(bytes.size()),
              bytes.empty() ? nullptr : bytes.data());
    if (status != 0) return u"Error " + Digits(status, 10) + u" writing data.";
    return u"Data written to EEPROM: " + BytesToHexText(bytes);
}

}  // namespace tarvik
