// HexScan.h: the one-pass scan of a data text behind HexTextToBytes and CheckEntry.
#pragma once

#include <cstddef>
#include <string_view>

#include "logic/HexText.h"

// The SSE2 scan where the processor has it, unless the build asks for the portable one.
#if (defined(__SSE2__) || defined(_M_X64)) && !defined(TARVIK_PORTABLE_SCAN)
#define TARVIK_SSE2_SCAN 1
#endif

namespace tarvik {

struct THexScan {
    bool valid = true;      // every token converts, so HexTextToBytes would not throw
    std::size_t count = 0;  // number of tokens, valid or not
    TByteList bytes;        // the bytes of the first min(count, limit) tokens, when valid

    friend bool operator==(const THexScan&, const THexScan&) = default;
};

// Validates and counts every token of text in one pass, and converts only the first `limit`
// of them, so that checking a pasted text costs little more than reading it once. Tokens
// and their bytes are those of HexTextToBytes. Never throws but for lack of memory.
// ScanHexTextPortable is standard C++ for any processor; ScanHexTextSse2, where it exists,
// gives the same results faster. ScanHexText is the fastest that the build has.
[[nodiscard]] THexScan ScanHexTextPortable(std::u16string_view text, std::size_t limit);
#ifdef TARVIK_SSE2_SCAN
[[nodiscard]] THexScan ScanHexTextSse2(std::u16string_view text, std::size_t limit);
#endif

[[nodiscard]] inline THexScan ScanHexText(std::u16string_view text, std::size_t limit) {
#ifdef TARVIK_SSE2_SCAN
    return ScanHexTextSse2(text, limit);
#else
    return ScanHexTextPortable(text, limit);
#endif
}

}  // namespace tarvik
