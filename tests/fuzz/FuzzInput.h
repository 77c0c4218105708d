// FuzzInput.h: turns a fuzzer's bytes into the texts and device answer of one entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvik_fuzz {

struct Entry {
    std::u16string address;
    std::u16string data;
    std::uint32_t answer = 0;  // what the device answers a write
};

// Every two bytes make one UTF-16 code unit, so NUL and unpaired surrogates come through.
inline std::u16string CodeUnits(const std::uint8_t* bytes, std::size_t size) {
    std::u16string text(size / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    return text;
}

// The first code unit chooses the address length (0 to 11) and whether the device fails;
// then come the address, the failure code if any, and the data.
inline Entry Split(const std::uint8_t* bytes, std::size_t size) {
    std::u16string units = CodeUnits(bytes, size);
    Entry entry;
    if (units.empty()) return entry;
    const char16_t head = units[0];
    std::size_t at = 1;
    const std::size_t addressLength = std::min<std::size_t>(head % 12, units.size() - at);
    entry.address = units.substr(at, addressLength);
    at += addressLength;
    if ((head & 0x8000) && units.size() - at >= 2) {
        entry.answer = static_cast<std::uint32_t>(units[at]) << 16 | units[at + 1];
        at += 2;
    }
    entry.data = units.substr(at);
    return entry;
}

}  // namespace tarvik_fuzz
