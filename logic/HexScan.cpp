// HexScan.cpp: classifies the data text 64 code units at a time, portably or with SSE2, and
// finds its tokens from the classes.
#include "logic/HexScan.h"

#include "logic/HexAlphabet.h"

#ifdef TARVIK_SSE2_SCAN
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

namespace tarvik {
namespace {

constexpr std::size_t kBlock = 64;

// A block's separators, one bit per code unit (bit i for code unit i), and whether any code
// unit of it is neither a separator nor a digit. Which digits are zeros matters only in the
// rare token of nine digits or more, so it is asked for apart.
struct TBlockBits {
    std::uint64_t separator;
    bool bad;
};

// 1 when c is v, else 0. Summed rather than or-ed, so that a compiler does not turn a chain
// of them into a bit test, which it cannot run on many code units at once.
std::uint16_t Is(char16_t c, char16_t v) { return c == v; }

// 1 when c is within first to last, else 0; below first the 16-bit difference wraps round.
std::uint16_t Within(char16_t c, char16_t first, char16_t last) {
    return static_cast<char16_t>(c - first) <= static_cast<char16_t>(last - first);
}

// 1 when c is a separator, else 0: one test per separator, spelled out at compile time.
template <std::size_t... I>
std::uint16_t IsSeparatorFlag(char16_t c, std::index_sequence<I...>) {
    return static_cast<std::uint16_t>((Is(c, kSeparators[I]) + ...));
}

// The digit ranges as tests on a code unit, with bit 5 set first when `folded`. Setting bit 5
// maps an ASCII capital onto its small letter and leaves the small letters as they are, so
// one folded test covers a range of small letters and its capitals: A-F and a-f take one test.
struct TDigitTest {
    char16_t first;
    char16_t last;
    bool folded;
};

// True when `upper` holds the capitals of the small letters `lower`, all within one block of
// 32 code units, so that only they and `lower` land on `lower` when bit 5 is set.
constexpr bool IsCapitalsOf(const TDigitRange& upper, const TDigitRange& lower) {
    return (lower.first & 0x20) != 0 && (lower.first >> 5) == (lower.last >> 5) &&
           upper.first == (lower.first & ~0x20) && upper.last == (lower.last & ~0x20);
}

constexpr bool HasSmallLetters(const TDigitRange& range) {
    for (const TDigitRange& other : kDigitRanges)
        if (IsCapitalsOf(range, other)) return true;
    return false;
}

constexpr std::size_t kDigitTestCount = [] {
    std::size_t count = 0;
    for (const TDigitRange& range : kDigitRanges)
        if (!HasSmallLetters(range)) ++count;
    return count;
}();

constexpr auto kDigitTests = [] {
    std::array<TDigitTest, kDigitTestCount> tests{};
    std::size_t n = 0;
    for (const TDigitRange& range : kDigitRanges) {
        if (HasSmallLetters(range)) continue;
        bool hasCapitals = false;
        for (const TDigitRange& other : kDigitRanges) hasCapitals |= IsCapitalsOf(other, range);
        tests[n++] = {range.first, range.last, hasCapitals};
    }
    return tests;
}();

template <std::size_t I>
char16_t DigitTestInput(char16_t c) {
    return kDigitTests[I].folded ? static_cast<char16_t>(c | 0x20) : c;
}

// 1 when c is a digit, else 0; the ranges do not overlap.
template <std::size_t... I>
std::uint16_t IsDigitFlag(char16_t c, std::index_sequence<I...>) {
    return static_cast<std::uint16_t>(
        (Within(DigitTestInput<I>(c), kDigitTests[I].first, kDigitTests[I].last) + ...));
}

constexpr auto kEachSeparator = std::make_index_sequence<std::size(kSeparators)>();
constexpr auto kEachDigitTest = std::make_index_sequence<kDigitTestCount>();
constexpr char16_t kZero = kDigitRanges[0].first;
static_assert(kDigitRanges[0].value == 0);

// Eight flags (0 or 1) as eight bits, flag i giving bit i: each multiplied onto its own bit
// of the top byte.
std::uint64_t PackEight(const std::uint8_t* flags) {
    std::uint64_t eight = 0;  // flag i in byte i
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&eight, flags, 8);
    } else {
        for (std::size_t i = 0; i < 8; ++i) eight |= std::uint64_t{flags[i]} << (8 * i);
    }
    return (eight * 0x0102040810204080ull) >> 56;
}

// One bit per flag of a block, eight at a time, the groups spelled out at compile time.
template <std::size_t... Group>
std::uint64_t PackFlags(const std::uint8_t (&flags)[kBlock], std::index_sequence<Group...>) {
    return (... | (PackEight(flags + Group * 8) << (Group * 8)));
}

std::uint64_t PackFlags(const std::uint8_t (&flags)[kBlock]) {
    return PackFlags(flags, std::make_index_sequence<kBlock / 8>());
}

// Plain code that a compiler may vectorize for whatever processor it builds for. A block is
// where its code units are, and whether any of them is a digit other than zero.
struct TPortableBlock {
    const char16_t* p = nullptr;
    bool otherDigits = false;

    TBlockBits Classify() {
        std::uint8_t separator[kBlock];
        std::uint16_t bad = 0;
        std::uint16_t other = 0;
        for (std::size_t i = 0; i < kBlock; ++i) {
            const char16_t c = p[i];
            const std::uint16_t isSeparator = IsSeparatorFlag(c, kEachSeparator);
            const std::uint16_t isDigit = IsDigitFlag(c, kEachDigitTest);
            separator[i] = static_cast<std::uint8_t>(isSeparator);
            bad |= static_cast<std::uint16_t>((isSeparator | isDigit) ^ 1);
            other |= static_cast<std::uint16_t>(isDigit ^ Is(c, kZero));
        }
        otherDigits = other != 0;
        return {PackFlags(separator), bad != 0};
    }

    // The block's zeros. Without other digits, every code unit is taken for a zero: the
    // caller asks about token code units, and any of them that is not a digit makes the text
    // invalid anyway.
    std::uint64_t Zeros() const {
        if (!otherDigits) return ~std::uint64_t{0};
        std::uint8_t zero[kBlock];
        for (std::size_t i = 0; i < kBlock; ++i)
            zero[i] = static_cast<std::uint8_t>(Is(p[i], kZero));
        return PackFlags(zero);
    }
};

#ifdef TARVIK_SSE2_SCAN
// The code units as bytes. Saturation turns everything above FFh into FFh, and everything
// from 8000h up (negative as a signed lane) into 00h: neither is a digit or a separator.
__m128i Narrow(const char16_t* p) {
    return _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)));
}

__m128i Equal(__m128i bytes, char16_t c) {
    return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(c)));
}

template <std::size_t... I>
__m128i Separator(__m128i bytes, std::index_sequence<I...>) {
    __m128i any = _mm_setzero_si128();
    ((any = _mm_or_si128(any, Equal(bytes, kSeparators[I]))), ...);
    return any;
}

__m128i Separator(__m128i bytes) { return Separator(bytes, kEachSeparator); }

// Bytes from first to last: subtracting first leaves them at most last - first, with
// unsigned saturation.
__m128i Within(__m128i bytes, char16_t first, char16_t last) {
    const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>(first)));
    return _mm_cmpeq_epi8(_mm_subs_epu8(offset, _mm_set1_epi8(static_cast<char>(last - first))),
                          _mm_setzero_si128());
}

template <std::size_t I>
__m128i DigitTestInput(__m128i bytes) {
    if constexpr (kDigitTests[I].folded) return _mm_or_si128(bytes, _mm_set1_epi8(0x20));
    return bytes;
}

template <std::size_t... I>
__m128i Digit(__m128i bytes, std::index_sequence<I...>) {
    __m128i any = _mm_setzero_si128();
    ((any = _mm_or_si128(
          any, Within(DigitTestInput<I>(bytes), kDigitTests[I].first, kDigitTests[I].last))),
     ...);
    return any;
}

__m128i Digit(__m128i bytes) { return Digit(bytes, kEachDigitTest); }

// One bit per byte lane of four vectors, in order.
std::uint64_t Bits(__m128i first, __m128i second, __m128i third, __m128i fourth) {
    auto lanes = [](__m128i v) {
        return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(v))};
    };
    return lanes(first) | lanes(second) << 16 | lanes(third) << 32 | lanes(fourth) << 48;
}

// A block is its code units narrowed to bytes, kept for the zeros that a later step may ask for.
struct TSse2Block {
    __m128i a, b, c, d;

    TSse2Block() = default;
    explicit TSse2Block(const char16_t* p)
        : a(Narrow(p)), b(Narrow(p + 16)), c(Narrow(p + 32)), d(Narrow(p + 48)) {}

    TBlockBits Classify() const {
        const __m128i sa = Separator(a), sb = Separator(b), sc = Separator(c), sd = Separator(d);
        const __m128i known =
            _mm_and_si128(_mm_and_si128(_mm_or_si128(sa, Digit(a)), _mm_or_si128(sb, Digit(b))),
                          _mm_and_si128(_mm_or_si128(sc, Digit(c)), _mm_or_si128(sd, Digit(d))));
        return {Bits(sa, sb, sc, sd), _mm_movemask_epi8(known) != 0xFFFF};
    }

    std::uint64_t Zeros() const {
        return Bits(Equal(a, kZero), Equal(b, kZero), Equal(c, kZero), Equal(d, kZero));
    }
};
#endif

// Bits of `window` at which a run of nine set bits starts, within the window.
std::uint64_t NineInARow(std::uint64_t window) {
    std::uint64_t run = window & (window >> 1);  // two
    run &= run >> 2;                             // four
    run &= run >> 4;                             // eight
    return run & (window >> 8);                  // nine
}

// The code units of `last` that start a run of nine token code units, reaching into `next`
// where they must.
std::uint64_t NineInARow(std::uint64_t last, std::uint64_t next) {
    return NineInARow(last) | (NineInARow(last >> 56 | next << 8) & 0xFF) << 56;
}

// The set bits of x, in plain arithmetic: without a population-count instruction in the
// processor's baseline, std::popcount is a library call.
std::uint64_t CountBits(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return (x * 0x0101010101010101ull) >> 56;
}

// The byte of a valid token. Only its last eight code units can be non-zero, so they alone
// are read.
std::uint8_t TokenByte(std::u16string_view token) {
    return static_cast<std::uint8_t>(
        HexToNumber(token.substr(token.size() - std::min<std::size_t>(token.size(), 8)))
            .value_or(0));
}

// The scan over blocks, which Block sorts into separators and the rest.
template <typename Block>
THexScan Scan(std::u16string_view text, std::size_t limit) {
    THexScan scan;
    std::size_t count = 0;
    bool bad = false;               // a code unit that is neither separator nor digit
    std::uint64_t tooLong = 0;      // non-zero digits followed by eight more in their token
    std::uint64_t before = 0;       // bit 0: the code unit before the block is in a token
    std::uint64_t lastInToken = 0;  // the previous block's token bits, tested with this block
    Block last{};                   // ... and its code units
    char16_t tail[kBlock];          // the text's last, short block, padded with separators
    std::size_t tokenStart = 0;
    const std::size_t size = text.size();

    for (std::size_t base = 0; base < size || lastInToken != 0; base += kBlock) {
        TBlockBits bits{~std::uint64_t{0}, false};  // past the end: all separators
        Block block{};
        if (base < size) {
            const char16_t* p = text.data() + base;
            if (size - base < kBlock) {
                std::fill(std::begin(tail), std::end(tail), kSeparators[0]);
                std::copy(p, text.data() + size, tail);
                p = tail;
            }
            block = Block{p};
            bits = block.Classify();
        }
        const std::uint64_t inToken = ~bits.separator;
        bad |= bits.bad;
        // A value above FFFFFFFF has a non-zero digit with eight more digits after it; in a
        // valid text, every code unit of a token is a digit.
        // Most blocks have no run at all: one needs token code units four and eight apart.
        const std::uint64_t maybe =
            lastInToken & (lastInToken >> 4 | inToken << 60) & (lastInToken >> 8 | inToken << 56);
        if (maybe != 0) {
            if (const std::uint64_t runs = NineInARow(lastInToken, inToken) & lastInToken) {
                tooLong |= runs & ~last.Zeros();
            }
        }
        const std::uint64_t follows = inToken << 1 | before;
        const std::uint64_t starts = inToken & ~follows;
        const std::uint64_t ends = bits.separator & follows;
        count += static_cast<std::size_t>(CountBits(starts));

        // Only the first `limit` tokens are converted: walk their starts and ends in order.
        for (std::uint64_t events = starts | ends; events != 0 && scan.bytes.size() < limit;
             events &= events - 1) {
            const auto at = static_cast<std::size_t>(std::countr_zero(events));
            if (starts >> at & 1) {
                tokenStart = base + at;
            } else {
                scan.bytes.push_back(TokenByte(text.substr(tokenStart, base + at - tokenStart)));
            }
        }
        before = inToken >> 63;
        lastInToken = inToken;
        last = block;
        if (base >= size) break;
    }
    scan.count = count;
    scan.valid = !bad && tooLong == 0;
    if (!scan.valid) scan.bytes.clear();
    return scan;
}

}  // namespace

THexScan ScanHexTextPortable(std::u16string_view text, std::size_t limit) {
    return Scan<TPortableBlock>(text, limit);
}

#ifdef TARVIK_SSE2_SCAN
THexScan ScanHexTextSse2(std::u16string_view text, std::size_t limit) {
    return Scan<TSse2Block>(text, limit);
}
#endif

}  // namespace tarvik
