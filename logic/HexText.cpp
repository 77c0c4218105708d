// HexText.cpp: parsing and formatting of hexadecimal byte texts.
#include "logic/HexText.h"

#include <cstdint>
#include <utility>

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
        // The bound on i + 1 is tested before text[i + 1] is read, so a high surrogate ending the
        // text falls through to the branch below.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // The ++i consumes the low half, so the pair yields one code point: D83D DE00 gives
            // 10000 + F400 + 200 = 1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            // Lead byte, then six bits per continuation byte: E9 becomes C3 A9.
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

// message_ must stay declared before utf8_, which is built from it. The token is copied, so the
// exception can outlive the scanned text.
EConvertError::EConvertError(std::u16string_view token)
    : message_(u"'$" + std::u16string(token) + u"' is not a valid integer value"),
      utf8_(ToUtf8(message_)) {}

std::optional<std::uint32_t> HexToNumber(std::u16string_view token) noexcept {
    // Without this test an empty token would pass the loop and read as 0.
    if (token.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char16_t c : token)
        if (!AppendDigit(value, c)) return std::nullopt;
    return value;
}

TByteList HexTextToBytes(std::u16string_view text) {
    // SIZE_MAX lifts the scan's limit, so every token before a bad one yields its byte.
    THexScan scan = ScanHexText(text, SIZE_MAX);
    if (!scan.valid()) throw EConvertError(scan.badToken);
    // A member is not moved from implicitly on return; without std::move the list would be copied.
    return std::move(scan.bytes);
}

std::u16string BytesToHexText(std::span<const std::uint8_t> bytes) {
    // Prefilled with spaces, so the loop writes just the two digits of each group of three.
    std::u16string text(bytes.size() * 3, u' ');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text[3 * i] = kUpperDigits[bytes[i] >> 4];
        text[3 * i + 1] = kUpperDigits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace tarvik
