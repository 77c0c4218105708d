// NumberedWrites.h: the kill tests' oracle, the same on both platforms. Write number i puts i
// into the EEPROM's first 4 bytes (little-endian) and AA (i odd) or 55 into the rest, and its
// writer reports i once the write is acknowledged: a board must then hold one write whole.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tarvik_test {

using Board = std::array<std::uint8_t, 0x200>;

inline Board NumberedBoard(std::uint32_t number) {
    Board board;
    board.fill(number % 2 ? 0xAA : 0x55);
    for (std::size_t b = 0; b < 4; ++b) board[b] = static_cast<std::uint8_t>(number >> (8 * b));
    return board;
}

// The write number a board holds, or nothing when it is not one write's bytes whole; the
// erased board is write 0.
inline std::optional<std::uint32_t> WriteNumber(const Board& board) {
    if (std::all_of(board.begin(), board.end(), [](std::uint8_t x) { return x == 0xFF; })) return 0;
    std::uint32_t number = 0;
    for (int b = 3; b >= 0; --b) number = number << 8 | board[static_cast<std::size_t>(b)];
    if (board != NumberedBoard(number)) return std::nullopt;
    return number;
}

// The last write number a writer reported whole, one a line: a line cut short was being
// printed when the writer ended.
inline std::optional<std::uint32_t> LastReported(const std::string& output) {
    const std::size_t end = output.rfind('\n');
    if (end == std::string::npos) return std::nullopt;
    const std::size_t start = output.rfind('\n', end - 1);
    return static_cast<std::uint32_t>(
        std::stoul(output.substr(start == std::string::npos ? 0 : start + 1, end)));
}

}  // namespace tarvik_test
