// LiteralHexText.h: the data text rules done step by step, slowly and plainly, as an oracle
// for the fast one-pass code.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tarvik_test {

inline std::u16string ReplaceChar(std::u16string text, char16_t from, char16_t to) {
    for (char16_t& c : text) {
        if (c == from) c = to;
    }
    return text;
}

// CR, LF and CR LF each end a line; a break at the very end starts no further line.
inline std::vector<std::u16string> SplitLines(const std::u16string& text) {
    std::vector<std::u16string> lines;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        while (i < text.size() && text[i] != u'\r' && text[i] != u'\n') ++i;
        lines.push_back(text.substr(start, i - start));
        if (i < text.size() && text[i] == u'\r') ++i;
        if (i < text.size() && text[i] == u'\n') ++i;
    }
    return lines;
}

// A signed 32-bit register, refusing a digit once it is negative or above 0FFFFFFF.
inline bool LiteralHexToNumber(const std::u16string& token, std::uint32_t& value) {
    if (token.empty()) return false;
    std::uint32_t reg = 0;
    for (char16_t c : token) {
        int digit = -1;
        if (c >= u'0' && c <= u'9') digit = c - u'0';
        if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
        if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
        const auto asSigned = static_cast<std::int32_t>(reg);
        if (digit < 0 || asSigned < 0 || asSigned > 0x0FFFFFFF) return false;
        reg = reg * 16 + static_cast<std::uint32_t>(digit);
    }
    value = reg;
    return true;
}

// The bytes, or the error message.
inline std::variant<std::vector<std::uint8_t>, std::u16string> LiteralHexTextToBytes(
    const std::u16string& text) {
    std::vector<std::u16string> lines =
        SplitLines(ReplaceChar(ReplaceChar(text, u',', u'\r'), u' ', u'\r'));
    for (std::size_t i = lines.size(); i-- > 0;) {
        if (lines[i].empty()) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    }
    std::vector<std::uint8_t> bytes;
    for (const std::u16string& line : lines) {
        std::uint32_t value = 0;
        if (!LiteralHexToNumber(line, value)) {
            return u"'$" + line + u"' is not a valid integer value";
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

}  // namespace tarvik_test
