// HexScan.cpp: classifies the data text 32 code units at a time, portably or with SSE2, and
// finds its tokens from the classes.
#include "HexScan.h"

#ifdef TARVIK_SSE2_SCAN
#include <emmintrin.h>
#endif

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

// Plain code that a compiler may vectorize for whatever processor it builds for.
TBlockBits ClassifyPortable(const char16_t* p) {
    TBlockBits bits{0, 0, 0};
    for (std::size_t i = 0; i < kBlock; ++i) {
        const char16_t c = p[i];
        // Setting bit 5 folds A-F onto a-f and leaves 0-9 as they are.
        const auto folded = static_cast<char16_t>(c | 0x20);
        const bool separator = c == u' ' || c == u',' || c == u'\r' || c == u'\n';
        const bool digit = (c >= u'0' && c <= u'9') || (folded >= u'a' && folded <= u'f');
        bits.separator |= std::uint32_t{separator} << i;
        bits.digit |= std::uint32_t{digit} << i;
        bits.zero |= std::uint32_t{c == u'0'} << i;
    }
    return bits;
}

#ifdef TARVIK_SSE2_SCAN
// The code units as bytes. Saturation turns everything above FFh into FFh, and everything
// from 8000h up (negative as a signed lane) into 00h: neither is a digit or a separator.
__m128i Narrow(const char16_t* p) {
    return _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)));
}

__m128i Equal(__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); }

// Bytes from first to last, all below 80h; as signed lanes, so nothing from 80h up matches.
__m128i InRange(__m128i bytes, char first, char last) {
    return _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(static_cast<char>(first - 1))),
                         _mm_cmplt_epi8(bytes, _mm_set1_epi8(static_cast<char>(last + 1))));
}

__m128i Separator(__m128i bytes) {
    return _mm_or_si128(_mm_or_si128(Equal(bytes, ' '), Equal(bytes, ',')),
                        _mm_or_si128(Equal(bytes, '\r'), Equal(bytes, '\n')));
}

__m128i Digit(__m128i bytes) {
    // Setting bit 5 folds A-F onto a-f and leaves 0-9 as they are.
    const __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
    return _mm_or_si128(InRange(bytes, '0', '9'), InRange(folded, 'a', 'f'));
}

// One bit per byte lane of two vectors.
std::uint32_t Bits(__m128i low, __m128i high) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(low)) |
           static_cast<std::uint32_t>(_mm_movemask_epi8(high)) << 16;
}

TBlockBits ClassifySse2(const char16_t* p) {
    const __m128i low = Narrow(p), high = Narrow(p + 16);
    return {Bits(Separator(low), Separator(high)), Bits(Digit(low), Digit(high)),
            Bits(Equal(low, '0'), Equal(high, '0'))};
}

#endif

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

// The scan over blocks that Classify sorts into separators, digits and zeros.
template <TBlockBits (*Classify)(const char16_t*)>
THexScan Scan(std::u16string_view text, std::size_t limit) {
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

}  // namespace

THexScan ScanHexTextPortable(std::u16string_view text, std::size_t limit) {
    return Scan<ClassifyPortable>(text, limit);
}

#ifdef TARVIK_SSE2_SCAN
THexScan ScanHexTextSse2(std::u16string_view text, std::size_t limit) {
    return Scan<ClassifySse2>(text, limit);
}
#endif

}  // namespace tarvik
