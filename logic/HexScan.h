// HexScan.h: the one-pass scan of a data text behind HexTextToBytes and CheckEntry.
#pragma once

#include <cstddef>
#include <string_view>

#include "HexText.h"

namespace tarvik {

struct THexScan {
    bool valid = true;      // every token converts, so HexTextToBytes would not throw
    std::size_t count = 0;  // number of tokens, valid or not
    TByteList bytes;        // the bytes of the first min(count, limit) tokens, when valid
};

// Validates and counts every token of text in one pass, and converts only the first `limit`
// of them, so that checking a pasted text costs little more than reading it once. Tokens
// and their bytes are those of HexTextToBytes. Never throws but for lack of memory.
THexScan ScanHexText(std::u16string_view text, std::size_t limit);

}  // namespace tarvik
