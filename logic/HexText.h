// HexText.h: the hexadecimal notation of the data and address fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

// Bytes in the order they are written to the device; may be empty.
using TByteList = std::vector<std::uint8_t>;

// Size of the board's custom EEPROM: addresses 0 to 1FF.
inline constexpr std::uint32_t CustomEEPROMSize = 0x200;

// Raised when a token of the data text is not a hexadecimal number. message() is the text
// shown to the user, "'$TOKEN' is not a valid integer value" with TOKEN exactly as typed;
// what() is the same text in UTF-8.
class EConvertError : public std::exception {
public:
    explicit EConvertError(std::u16string_view token);

    const std::u16string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    std::u16string message_;
    std::string utf8_;
};

// Reads one whole token as a hexadecimal number: ASCII digits 0-9, A-F, a-f only, at least
// one of them, no prefix, sign or suffix. Leading zeros never matter. Returns the value, or
// nothing when the token is empty, holds any other character, or is 100000000 or more.
[[nodiscard]] std::optional<std::uint32_t> HexToNumber(std::u16string_view token) noexcept;

// Converts the data text into bytes. Tokens are the maximal runs of characters other than
// comma, space, CR and LF; each must pass HexToNumber, and its low 8 bits become one byte
// (so "1FF" gives FF). Separators alone, or an empty text, give an empty list.
// Throws EConvertError naming the first token, in text order, that does not convert; no
// partial list is returned. Runs in time linear in the length of the text.
[[nodiscard]] TByteList HexTextToBytes(std::u16string_view text);

// Formats bytes as two uppercase hex digits and one space each: 01 D0 gives "01 D0 ".
// An empty list gives an empty text. Never fails but for lack of memory.
[[nodiscard]] std::u16string BytesToHexText(std::span<const std::uint8_t> bytes);

}  // namespace tarvik
