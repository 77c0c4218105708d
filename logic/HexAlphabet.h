// HexAlphabet.h: which code units separate the tokens of a data text and which are digits,
// stated once for the plain parser, the portable scan and the SSE2 scan.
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

// The vector scan narrows code units to bytes, saturating: above FFh becomes FFh, from 8000h up
// becomes 00h. Neither may then pass for a separator or a digit.
constexpr bool SurvivesNarrowing(char16_t c) { return c > 0x00 && c < 0xFF; }
static_assert([] {
    for (const char16_t s : kSeparators)
        if (!SurvivesNarrowing(s)) return false;
    for (const TDigitRange& r : kDigitRanges) {
        if (!SurvivesNarrowing(r.first) || !SurvivesNarrowing(r.last) || r.first > r.last)
            return false;
        // A code unit is one digit or none, and never both a digit and a separator.
        for (const TDigitRange& other : kDigitRanges)
            if (&other != &r && other.first <= r.last && r.first <= other.last) return false;
        for (const char16_t s : kSeparators)
            if (s >= r.first && s <= r.last) return false;
    }
    return true;
}());

constexpr bool IsSeparator(char16_t c) noexcept {
    for (const char16_t s : kSeparators)
        if (c == s) return true;
    return false;
}

inline constexpr std::uint8_t kNotADigit = 0xFF;

// The value of each code unit below 80h, kNotADigit for all but the digits; no digit lies
// above.
inline constexpr auto kDigitValue = [] {
    std::array<std::uint8_t, 128> table{};
    table.fill(kNotADigit);
    for (const TDigitRange& r : kDigitRanges)
        for (char16_t c = r.first; c <= r.last; ++c)
            table[c] = static_cast<std::uint8_t>(r.value + (c - r.first));
    return table;
}();

}  // namespace tarvik
