// HexScan.cpp: reads a data text's tokens and their values in one pass, a code unit at a time.
#include "logic/HexScan.h"

#include "logic/HexAlphabet.h"

namespace tarvik {

THexScan ScanHexText(std::u16string_view text, std::size_t limit) {
    THexScan scan;
    const std::size_t size = text.size();
    std::size_t start = 0;  // where the token being read began; i itself between tokens
    std::uint32_t value = 0;
    // One step past the end, which ends the last token as a separator would.
    for (std::size_t i = 0; i <= size; ++i) {
        if (i < size && !IsSeparator(text[i])) {
            if (AppendDigit(value, text[i])) continue;
            // The token does not convert: it runs on to the next separator.
            while (i < size && !IsSeparator(text[i])) ++i;
            scan.badToken = text.substr(start, i - start);
            return scan;
        }
        if (start < i) {
            ++scan.count;
            if (scan.bytes.size() < limit) scan.bytes.push_back(static_cast<std::uint8_t>(value));
        }
        start = i + 1;
        value = 0;
    }
    return scan;
}

}  // namespace tarvik
