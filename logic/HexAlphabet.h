// HexAlphabet.h: which code units separate the tokens of a data text and which are digits,
// stated once for the scan, the number reader and the formatter.
#pragma once

#include <array>
#include <cstdint>

namespace tarvik {

// Comma and space separate tokens just as the line breaks CR and LF do; nothing else does,
// so a tab or a semicolon makes its token invalid.
inline constexpr char16_t kSeparators[] = {u' ', u',', u'\r', u'\n'};

// A run of digit code units, first to last, and the value of the first.
struct TDigitRange {
    char16_t first;
    char16_t last;
    std::uint8_t value;
};

// ASCII only: full-width digits and those of other scripts are not digits.
inline constexpr TDigitRange kDigitRanges[] = {{u'0', u'9', 0}, {u'A', u'F', 10}, {u'a', u'f', 10}};

// Shown numbers are written in uppercase.
inline constexpr char16_t kUpperDigits[] = u"0123456789ABCDEF";

// A code unit is one digit or none, never both a digit and a separator, and every digit lies
// below 80h, where kCodeUnits looks.
static_assert([] {
    for (const TDigitRange& r : kDigitRanges) {
        if (r.first > r.last || r.last >= 0x80) return false;
        for (const TDigitRange& other : kDigitRanges)
            if (&other != &r && other.first <= r.last && r.first <= other.last) return false;
        for (const char16_t s : kSeparators)
            if (s >= r.first && s <= r.last) return false;
    }
    return true;
}());

inline constexpr std::uint8_t kSeparator = 0xFE;
inline constexpr std::uint8_t kNotADigit = 0xFF;

// What each code unit below 80h is: a digit's value, kSeparator or kNotADigit. No digit or
// separator lies above, so one look tells a code unit's kind.
inline constexpr auto kCodeUnits = [] {
    std::array<std::uint8_t, 128> table{};
    table.fill(kNotADigit);
    for (const TDigitRange& r : kDigitRanges)
        for (char16_t c = r.first; c <= r.last; ++c)
            table[c] = static_cast<std::uint8_t>(r.value + (c - r.first));
    for (const char16_t s : kSeparators) table[s] = kSeparator;
    return table;
}();

// What the code unit c is, as kCodeUnits tells it.
constexpr std::uint8_t CodeUnit(char16_t c) noexcept {
    return c < kCodeUnits.size() ? kCodeUnits[c] : kNotADigit;
}

constexpr bool IsSeparator(char16_t c) noexcept { return CodeUnit(c) == kSeparator; }

// Appends the digit c to the hexadecimal number `value`. Returns false, leaving `value` as it
// was, when c is not a digit or the number would pass FFFFFFFF.
constexpr bool AppendDigit(std::uint32_t& value, char16_t c) noexcept {
    const std::uint8_t digit = CodeUnit(c);
    if (digit > 0x0F || value > 0x0FFFFFFF) return false;
    value = value * 16 + digit;
    return true;
}

}  // namespace tarvik
