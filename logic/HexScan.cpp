// HexScan.cpp: classifies the data text 32 code units at a time with SSE2.
#include "HexScan.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cstdint>

namespace tarvik {
namespace {

constexpr std::size_t kBlock = 32;

// One bit per code unit of a block, bit i for code unit i.
struct TBlockBits {
    std::uint32_t separator;  // space, comma, CR or LF
    std::uint32_t digit;      // ASCII hex digit
    std::uint32_t zero;       // '0'
};

__m128i Equal(__m128i v, char16_t c) {
    return _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(c)));
}

// Code units from first to last; as signed 16-bit lanes, so nothing from 8000h up matches.
__m128i InRange(__m128i v, char16_t first, char16_t last) {
    return _mm_and_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16(static_cast<short>(first - 1))),
                         _mm_cmplt_epi16(v, _mm_set1_epi16(static_cast<short>(last + 1))));
}

__m128i Separator(__m128i v) {
    return _mm_or_si128(_mm_or_si128(Equal(v, u' '), Equal(v, u',')),
                        _mm_or_si128(Equal(v, u'\r'), Equal(v, u'\n')));
}

__m128i Digit(__m128i v) {
    // Setting bit 5 folds A-F onto a-f and leaves 0-9 as they are.
    const __m128i folded = _mm_or_si128(v, _mm_set1_epi16(0x20));
    return _mm_or_si128(InRange(v, u'0', u'9'), InRange(folded, u'a', u'f'));
}

// One bit per 16-bit lane of four vectors.
std::uint32_t Bits(const __m128i (&lanes)[4]) {
    const auto low = _mm_movemask_epi8(_mm_packs_epi16(lanes[0], lanes[1]));
    const auto high = _mm_movemask_epi8(_mm_packs_epi16(lanes[2], lanes[3]));
    return static_cast<std::uint32_t>(low) | static_cast<std::uint32_t>(high) << 16;
}

TBlockBits Classify(const char16_t* p) {
    __m128i v[4], separator[4], digit[4], zero[4];
    for (int i = 0; i < 4; ++i) {
        v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8 * i));
        separator[i] = Separator(v[i]);
        digit[i] = Digit(v[i]);
        zero[i] = Equal(v[i], u'0');
    }
    return {Bits(separator), Bits(digit), Bits(zero)};
}

// Bits of `window` (64 code units) at which a run of nine set bits starts.
std::uint64_t NineInARow(std::uint64_t window) {
    std::uint64_t run = window & (window >> 1);  // two
    run &= run >> 2;                             // four
    run &= run >> 4;                             // eight
    return run & (window >> 8);                  // nine
}

// The byte of a valid token. Only its last eight code units can be non-zero, so they alone
// are read.
std::uint8_t TokenByte(std::u16string_view token) {
    return static_cast<std::uint8_t>(
        HexToNumber(token.substr(token.size() - std::min<std::size_t>(token.size(), 8)))
            .value_or(0));
}

}  // namespace

THexScan ScanHexText(std::u16string_view text, std::size_t limit) {
    THexScan scan;
    std::uint32_t bad = 0;          // code units that are neither separator nor digit
    std::uint64_t tooLong = 0;      // non-zero digits followed by eight more in their token
    std::uint32_t before = 0;       // bit 0: the code unit before the block is in a token
    std::uint32_t lastInToken = 0;  // the previous block's token bits ...
    std::uint32_t lastNonZero = 0;  // ... and its non-zero digits, tested with this block
    std::size_t tokenStart = 0;
    const std::size_t size = text.size();

    for (std::size_t base = 0; base < size || lastInToken != 0; base += kBlock) {
        TBlockBits bits{0xFFFFFFFF, 0, 0};  // past the end: all separators
        if (base < size) {
            char16_t tail[kBlock];
            const char16_t* p = text.data() + base;
            if (size - base < kBlock) {
                std::fill(std::begin(tail), std::end(tail), u' ');
                std::copy(p, text.data() + size, tail);
                p = tail;
            }
            bits = Classify(p);
        }
        const std::uint32_t inToken = ~bits.separator;
        bad |= inToken & ~bits.digit;
        // A value above FFFFFFFF has a non-zero digit with eight more digits after it.
        tooLong |= NineInARow(lastInToken | std::uint64_t{inToken} << 32) & lastNonZero;
        const std::uint32_t follows = inToken << 1 | before;
        const std::uint32_t starts = inToken & ~follows;
        const std::uint32_t ends = bits.separator & follows;
        scan.count += static_cast<std::size_t>(std::popcount(starts));

        // Only the first `limit` tokens are converted: walk their starts and ends in order.
        for (std::uint32_t events = starts | ends; events != 0 && scan.bytes.size() < limit;
             events &= events - 1) {
            const auto at = static_cast<std::size_t>(std::countr_zero(events));
            if (starts >> at & 1) {
                tokenStart = base + at;
            } else {
                scan.bytes.push_back(TokenByte(text.substr(tokenStart, base + at - tokenStart)));
            }
        }
        before = inToken >> 31;
        lastInToken = inToken;
        lastNonZero = bits.digit & ~bits.zero;
        if (base >= size) break;
    }
    scan.valid = bad == 0 && tooLong == 0;
    if (!scan.valid) scan.bytes.clear();
    return scan;
}

}  // namespace tarvik
