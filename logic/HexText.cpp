// HexText.cpp: parsing and formatting of hexadecimal byte texts.
#include "logic/HexText.h"

#include <cstdint>

#include "logic/HexAlphabet.h"
#include "logic/HexScan.h"

namespace tarvik {
namespace {

// UTF-8 for what(); an unpaired surrogate becomes U+FFFD so the text stays valid.
std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace

EConvertError::EConvertError(std::u16string_view token)
    : message_(u"'$" + std::u16string(token) + u"' is not a valid integer value"),
      utf8_(ToUtf8(message_)) {}

std::optional<std::uint32_t> HexToNumber(std::u16string_view token) noexcept {
    if (token.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char16_t c : token) {
        const std::uint8_t digit = c < kDigitValue.size() ? kDigitValue[c] : kNotADigit;
        // Another digit would push the value past FFFFFFFF.
        if (digit == kNotADigit || value > 0x0FFFFFFF) return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

TByteList HexTextToBytes(std::u16string_view text) {
    THexScan scan = ScanHexText(text, SIZE_MAX);
    if (scan.valid) return std::move(scan.bytes);
    // The message names the first token that fails, so walk the tokens in order to find it.
    const char16_t* p = text.data();
    const char16_t* const end = p + text.size();
    for (;;) {
        while (p != end && IsSeparator(*p)) ++p;
        const char16_t* const start = p;
        while (p != end && !IsSeparator(*p)) ++p;
        const std::u16string_view token(start, static_cast<std::size_t>(p - start));
        if (!HexToNumber(token)) throw EConvertError(token);
    }
}

std::u16string BytesToHexText(std::span<const std::uint8_t> bytes) {
    std::u16string text(bytes.size() * 3, u' ');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text[3 * i] = kUpperDigits[bytes[i] >> 4];
        text[3 * i + 1] = kUpperDigits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace tarvik
