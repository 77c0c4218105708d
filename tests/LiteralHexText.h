// LiteralHexText.h: the hex text rules, the entry check and the write done step by step,
// slowly and plainly, as an oracle for the fast code.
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

inline std::u16string LiteralBytesToHexText(const std::vector<std::uint8_t>& bytes) {
    const char16_t* digits = u"0123456789ABCDEF";
    std::u16string text(bytes.size() * 3, u' ');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text[3 * i] = digits[bytes[i] / 16];
        text[3 * i + 1] = digits[bytes[i] % 16];
    }
    return text;
}

inline std::u16string LiteralNumber(std::uint32_t value, std::uint32_t base) {
    std::u16string text;
    do {
        text.insert(text.begin(), u"0123456789ABCDEF"[value % base]);
        value /= base;
    } while (value != 0);
    return text;
}

// An address that does not convert reads as 200h.
inline std::uint32_t LiteralAddress(const std::u16string& text) {
    std::uint32_t address = 0;
    return LiteralHexToNumber(text, address) ? address : 0x200;
}

struct LiteralState {
    std::u16string caption;
    bool enabled;
    std::u16string status;
};

inline LiteralState LiteralCheckEntry(const std::u16string& addrText,
                                      const std::u16string& dataText) {
    const auto address = static_cast<std::int32_t>(LiteralAddress(addrText));
    const auto converted = LiteralHexTextToBytes(dataText);
    if (converted.index() == 1) return {u"&Write (bad data!)", false, u"Error in data."};
    const auto& bytes = std::get<0>(converted);
    const auto n = static_cast<std::uint32_t>(bytes.size());
    const auto sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(address) + n);
    if (sum > 0x200) {
        return {u"&Write (too much!)", false, u"Data goes past the end of the custom EEPROM."};
    }
    return {u"&Write (" + LiteralNumber(n, 16) + u"h bytes)", true,
            u"Data that will be written: " + LiteralBytesToHexText(bytes)};
}

struct LiteralWrite {
    bool deviceCalled = false;
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes;
    std::u16string result;  // the status text, or the error message when the data fails
};

// The device answers `answer` to the one call it gets.
inline LiteralWrite LiteralWriteEntry(const std::u16string& addrText,
                                      const std::u16string& dataText, std::uint32_t answer) {
    LiteralWrite write;
    write.address = LiteralAddress(addrText);
    if (write.address > 0x1FF) {
        write.result = u"Error in address.";
        return write;
    }
    auto converted = LiteralHexTextToBytes(dataText);
    if (converted.index() == 1) {
        write.result = std::get<1>(converted);
        return write;
    }
    write.deviceCalled = true;
    write.bytes = std::get<0>(converted);
    write.result = answer == 0 ? u"Data written to EEPROM: " + LiteralBytesToHexText(write.bytes)
                               : u"Error " + LiteralNumber(answer, 10) + u" writing data.";
    return write;
}

}  // namespace tarvik_test
