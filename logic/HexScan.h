// HexScan.h: the one-pass scan of a data text behind HexTextToBytes and CheckEntry.
#pragma once

#include <cstddef>
#include <string_view>

#include "logic/HexText.h"

namespace tarvik {

struct THexScan {
    // The first token, in text order, that HexToNumber refuses; empty when every one converts,
    // for a token is never empty. It views the scanned text.
    std::u16string_view badToken;
    std::size_t count = 0;  // the tokens before badToken, or all of them
    TByteList bytes;        // the bytes of the first min(count, limit) of those

    bool valid() const { return badToken.empty(); }
};

// Reads the tokens of text in one pass, as HexTextToBytes splits them, up to the first that
// does not convert: counts them and converts only the first `limit`, so that checking a pasted
// text costs little more than reading it once. Never throws but for lack of memory.
[[nodiscard]] THexScan ScanHexText(std::u16string_view text, std::size_t limit);

}  // namespace tarvik
