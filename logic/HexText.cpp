// HexText.cpp: parsing and formatting of hexadecimal byte texts.
#include "HexText.h"

namespace tarvik {
namespace {

constexpr char16_t kCR = u'\r';
constexpr char16_t kLF = u'\n';
constexpr char16_t kDigits[] = u"0123456789ABCDEF";

// Value of an ASCII hex digit, or -1. Anything outside ASCII, full-width digits included,
// is not a digit.
int DigitValue(char16_t c) noexcept {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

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
        const int digit = DigitValue(c);
        // Another digit would push the value past FFFFFFFF.
        if (digit < 0 || value > 0x0FFFFFFF) return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

std::u16string ReplaceChar(std::u16string_view text, char16_t from, char16_t to) {
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c == from) c = to;
    }
    return out;
}

TByteList HexTextToBytes(std::u16string_view text) {
    // Commas and spaces become line breaks; the lines left are the tokens.
    const std::u16string lines = ReplaceChar(ReplaceChar(text, u',', kCR), u' ', kCR);
    TByteList bytes;
    std::size_t i = 0;
    const std::size_t n = lines.size();
    while (i < n) {
        const std::size_t start = i;
        while (i < n && lines[i] != kCR && lines[i] != kLF) ++i;
        // Empty lines are dropped, so CR, LF and CR LF all simply separate.
        if (i > start) {
            const std::u16string_view token(lines.data() + start, i - start);
            const std::optional<std::uint32_t> value = HexToNumber(token);
            if (!value) throw EConvertError(text.substr(start, i - start));
            bytes.push_back(static_cast<std::uint8_t>(*value & 0xFF));
        }
        if (i < n && lines[i] == kCR) ++i;
        if (i < n && lines[i] == kLF) ++i;
    }
    return bytes;
}

std::u16string BytesToHexText(std::span<const std::uint8_t> bytes) {
    std::u16string text(bytes.size() * 3, u' ');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text[3 * i] = kDigits[bytes[i] >> 4];
        text[3 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace tarvik
