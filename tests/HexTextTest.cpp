// HexTextTest.cpp: the hexadecimal notation of the data and address fields.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <variant>

#include "logic/HexScan.h"
#include "logic/HexText.h"
#include "tests/LiteralHexText.h"

namespace tarvik {
namespace {

// An empty value means that the token must be refused, which keeps a refusal apart from a real
// zero.
struct NumberCase {
    const char* name;
    std::u16string token;
    std::optional<std::uint32_t> value;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class HexToNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(HexToNumberTest, ReadsOneWholeToken) {
    EXPECT_EQ(HexToNumber(GetParam().token), GetParam().value);
}

// The limit is on the value, not on the digit count: 0FFFFFFFF has nine digits and fits in 32
// bits, while 100000000 has nine and does not. The Nul row passes its length because the
// constructor would otherwise stop at the zero character, and its literal is split because \0
// followed by 2 would read as one octal escape. DigitPlusOffset is U+0130, whose low byte is 0x30,
// the digit 0, so cutting characters down to eight bits would wrongly accept it.
INSTANTIATE_TEST_SUITE_P(
    Table, HexToNumberTest,
    testing::Values(
        NumberCase{"Zero", u"0", 0u}, NumberCase{"Lower", u"d0", 0xD0u},
        NumberCase{"Upper", u"D0", 0xD0u}, NumberCase{"Mixed", u"aBcDeF", 0xABCDEFu},
        NumberCase{"LeadingZeros", u"000000000A", 0xAu},
        NumberCase{"Max", u"FFFFFFFF", 0xFFFFFFFFu},
        NumberCase{"MaxWithZero", u"0FFFFFFFF", 0xFFFFFFFFu},
        NumberCase{"HighestEightDigits", u"10000000", 0x10000000u},
        NumberCase{"NineDigits", u"100000000", std::nullopt},
        NumberCase{"MaxShifted", u"FFFFFFFF0", std::nullopt},
        NumberCase{"Empty", u"", std::nullopt}, NumberCase{"HexPrefix", u"0x10", std::nullopt},
        NumberCase{"Dollar", u"$10", std::nullopt}, NumberCase{"Minus", u"-1", std::nullopt},
        NumberCase{"Plus", u"+1", std::nullopt}, NumberCase{"NotADigit", u"g", std::nullopt},
        NumberCase{"Space", u"1 2", std::nullopt}, NumberCase{"Tab", u"1\t2", std::nullopt},
        NumberCase{"Nul",
                   std::u16string(u"1\0"
                                  u"2",
                                  3),
                   std::nullopt},
        NumberCase{"FullWidthDigit", u"\uFF11", std::nullopt},
        NumberCase{"ArabicIndicDigit", u"\u0661", std::nullopt},
        NumberCase{"DigitPlusOffset", u"\u0130", std::nullopt}),
    [](const auto& test) { return test.param.name; });

// The view covers "23" and no terminator follows it; reading on to the end of the buffer would
// give 0x2345. As a plain TEST this runs under HexToNumberTest, while the rows above run under
// Table/HexToNumberTest, so a test filter must name both.
TEST(HexToNumberTest, ReadsOnlyItsViewOfALargerBuffer) {
    const std::u16string buffer = u"12345";
    EXPECT_EQ(HexToNumber(std::u16string_view(buffer).substr(1, 2)), 0x23u);
}

struct BytesCase {
    const char* name;
    std::u16string text;
    TByteList bytes;
};

void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.name; }

class HexTextToBytesTest : public testing::TestWithParam<BytesCase> {};

TEST_P(HexTextToBytesTest, SplitsAndConverts) {
    EXPECT_EQ(HexTextToBytes(GetParam().text), GetParam().bytes);
}

// Spaces, commas, CR and LF separate tokens in any mix, and empty tokens between them vanish, so
// "1,2,,3" gives three bytes. A token may be as large as 32 bits hold, but only its low byte is
// kept: 1FF becomes FF and 100 becomes 00.
INSTANTIATE_TEST_SUITE_P(
    Table, HexTextToBytesTest,
    testing::Values(
        BytesCase{"DefaultSentinel", u"01 D0 01 61", {0x01, 0xD0, 0x01, 0x61}},
        BytesCase{"Commas", u"1,2,,3", {1, 2, 3}},
        BytesCase{"SpacesAtEndsAndRuns", u" 1  2 3 ", {1, 2, 3}},
        BytesCase{"TrailingComma", u"01 D0 01 61,", {0x01, 0xD0, 0x01, 0x61}},
        BytesCase{"LowerCase", u"d0", {0xD0}}, BytesCase{"Empty", u"", {}},
        BytesCase{"OnlySeparators", u" ,, , ", {}}, BytesCase{"OnlyLineBreaks", u"\r\n\n\r\r", {}},
        BytesCase{"CrLf", u"1\r\n2", {1, 2}}, BytesCase{"LfCr", u"1\n\r2", {1, 2}},
        BytesCase{"CrCr", u"1\r\r2", {1, 2}}, BytesCase{"LoneLf", u"1\n2\n", {1, 2}},
        BytesCase{"MixedSeparators", u"\r\n 1,\r 2 ,\n3\r\n", {1, 2, 3}},
        BytesCase{"LowByteOfThreeDigits", u"1FF 100", {0xFF, 0x00}},
        BytesCase{"LowByteOfMax", u"FFFFFFFF 0FFFFFFFF 00000000000000FF", {0xFF, 0xFF, 0xFF}}),
    [](const auto& test) { return test.param.name; });

struct BadCase {
    const char* name;
    std::u16string text;
    std::u16string message;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class HexTextToBytesErrorTest : public testing::TestWithParam<BadCase> {};

TEST_P(HexTextToBytesErrorTest, NamesTheFirstBadToken) {
    try {
        static_cast<void>(HexTextToBytes(GetParam().text));
        // FAIL returns from the test without throwing, so the handler below does not see it.
        FAIL() << "no EConvertError";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.message(), GetParam().message);
    }
}

// The message puts a $ before the token exactly as typed, hence $$10 for a token that already has
// one. Only the first bad token is named: "1 x 2 y" reports x. Even an unpaired surrogate must
// come through unchanged in the UTF-16 message.
INSTANTIATE_TEST_SUITE_P(
    Table, HexTextToBytesErrorTest,
    testing::Values(
        BadCase{"NotADigit", u"01 zz", u"'$zz' is not a valid integer value"},
        BadCase{"TooLarge", u"100000000", u"'$100000000' is not a valid integer value"},
        BadCase{"ShiftedMax", u"FFFFFFFF0", u"'$FFFFFFFF0' is not a valid integer value"},
        BadCase{"Prefix", u"1 0x10", u"'$0x10' is not a valid integer value"},
        BadCase{"Dollar", u"$10", u"'$$10' is not a valid integer value"},
        BadCase{"Sign", u"-1", u"'$-1' is not a valid integer value"},
        BadCase{"TabInsideToken", u"1\t2", u"'$1\t2' is not a valid integer value"},
        BadCase{"SemicolonIsNoSeparator", u"1;2", u"'$1;2' is not a valid integer value"},
        BadCase{"FirstOfSeveral", u"1 x 2 y", u"'$x' is not a valid integer value"},
        BadCase{"LastAfterMany", u"01 02 03 04 05 q", u"'$q' is not a valid integer value"},
        BadCase{"NonAsciiAsTyped", u"01 \u00e9\u20ac\U0001F600",
                u"'$\u00e9\u20ac\U0001F600' is not a valid integer value"},
        BadCase{"UnpairedSurrogate", std::u16string(u"1 \xD800"),
                std::u16string(u"'$\xD800' is not a valid integer value")}),
    [](const auto& test) { return test.param.name; });

// The surrogate pair of U+1F600 must become one four-byte sequence, not two of three bytes. A lone
// surrogate has no valid UTF-8 form, so what() shows U+FFFD, the bytes EF BF BD, in its place.
TEST(EConvertErrorTest, WhatIsTheMessageInUtf8) {
    EXPECT_STREQ(EConvertError(u"\u00e9\U0001F600").what(),
                 "'$\xC3\xA9\xF0\x9F\x98\x80' is not a valid integer value");
    EXPECT_STREQ(EConvertError(u"\xDC00").what(), "'$\xEF\xBF\xBD' is not a valid integer value");
}

// The view is "01 02"; a step outside it on either side would meet zz and throw.
TEST(HexTextToBytesTest, ConvertsOnlyItsViewOfALargerBuffer) {
    const std::u16string buffer = u"zz 01 02 zz";
    EXPECT_EQ(HexTextToBytes(std::u16string_view(buffer).substr(3, 5)), (TByteList{1, 2}));
}

TEST(HexTextToBytesTest, TakesTheWholeEepromAndMore) {
    std::u16string text;
    for (int i = 0; i < 0x201; ++i) text += u"A5 ";
    // 0x201 is 513 bytes, one more than 0x200, so the conversion itself must not cut the list at
    // that size.
    EXPECT_EQ(HexTextToBytes(text), TByteList(0x201, 0xA5));
}

// The limit bounds the bytes stored, not the scan: count is the number of good tokens before the
// first bad one, or in the whole text if badToken is empty.
struct ScanCase {
    const char* name;
    std::u16string text;
    std::size_t limit;
    std::u16string badToken;
    std::size_t count;
    TByteList bytes;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ScanHexTextTest : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanHexTextTest, CountsAllConvertsUpToTheLimitStopsAtTheFirstBadToken) {
    const THexScan scan = ScanHexText(GetParam().text, GetParam().limit);
    EXPECT_EQ(scan.badToken, GetParam().badToken);
    EXPECT_EQ(scan.valid(), GetParam().badToken.empty());
    EXPECT_EQ(scan.count, GetParam().count);
    EXPECT_EQ(scan.bytes, GetParam().bytes);
}

// PastTheLimit stores two bytes but counts four tokens, so a caller can tell that the text held
// more than it asked for. BadPastTheLimit stores one byte, counts three and still finds 0x1, so
// the limit must not end the search for bad tokens.
INSTANTIATE_TEST_SUITE_P(Table, ScanHexTextTest,
                         testing::Values(ScanCase{"Empty", u"", 2, u"", 0, {}},
                                         ScanCase{"UnderTheLimit", u"1 2", 3, u"", 2, {1, 2}},
                                         ScanCase{"AtTheLimit", u"1 2 3", 3, u"", 3, {1, 2, 3}},
                                         ScanCase{"PastTheLimit", u"1 2 3 4", 2, u"", 4, {1, 2}},
                                         ScanCase{"NoneConverted", u" 1 2 ", 0, u"", 2, {}},
                                         ScanCase{"BadFirst", u"zz 1", 2, u"zz", 0, {}},
                                         ScanCase{"BadAfterTwo", u"1,2,3x,y", 9, u"3x", 2, {1, 2}},
                                         ScanCase{
                                             "BadPastTheLimit", u"1 2 3 0x1", 1, u"0x1", 3, {1}}),
                         [](const auto& test) { return test.param.name; });

struct FormatCase {
    const char* name;
    TByteList bytes;
    std::u16string text;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class BytesToHexTextTest : public testing::TestWithParam<FormatCase> {};

TEST_P(BytesToHexTextTest, TwoUpperDigitsAndASpaceEach) {
    EXPECT_EQ(BytesToHexText(GetParam().bytes), GetParam().text);
}

// Each byte takes three characters, with a leading zero where needed (0x0F gives "0F ") and a
// space even after the last one. HexTextToBytes ignores that final space, so the output can be
// read back.
INSTANTIATE_TEST_SUITE_P(Table, BytesToHexTextTest,
                         testing::Values(FormatCase{"Empty", {}, u""},
                                         FormatCase{
                                             "Sentinel", {0x01, 0xD0, 0x01, 0x61}, u"01 D0 01 61 "},
                                         FormatCase{"Nibbles", {0x00, 0x0F, 0xF0}, u"00 0F F0 "},
                                         FormatCase{"Extremes", {0xFF, 0xAB}, u"FF AB "}),
                         [](const auto& test) { return test.param.name; });

// Compares the scan with the literal rules on many short random texts, so that tokens, long
// numbers and bad characters fall at every place: first, last, beside one another. The second
// alphabet makes long runs of zeros, with now and then the one other digit that makes a
// number too long.
TEST(HexTextToBytesTest, AgreesWithTheLiteralRulesOnRandomTexts) {
    // U+0130 and U+0120 have the low bytes of the digit 0 and of a space, so they expose a scan
    // that compares only eight bits. Repeated zeros make that digit more likely to be drawn.
    const std::u16string alphabets[] = {
        u"0000001fF9 ,\r\ng\t\xD800\uFF10\u0130\u0120",
        u"000000000000000000000000000000000000000000000000000000000000001 g",
    };
    // The fixed seed gives the same texts on every run. Taking remainders, rather than a standard
    // distribution whose results differ between libraries, keeps them the same on every platform
    // too.
    std::mt19937 random(2026);
    for (const std::u16string& alphabet : alphabets) {
        SCOPED_TRACE(testing::Message() << "alphabet of " << alphabet.size());
        for (int round = 0; round < 20000; ++round) {
            // Lengths run from 0 to 299, so the empty text can occur; the spaces are all
            // overwritten below.
            std::u16string text(random() % 300, u' ');
            for (char16_t& c : text) c = alphabet[random() % alphabet.size()];
            // Holds either the bytes or the error message. Variants with different alternatives
            // are unequal, so an error where bytes were due fails the comparison as well.
            std::variant<TByteList, std::u16string> got;
            try {
                got = HexTextToBytes(text);
            } catch (const EConvertError& e) {
                got = e.message();
            }
            // Stops at the first mismatch, since later rounds could repeat it thousands of times;
            // the trace and the round number identify the text.
            ASSERT_EQ(got, tarvik_test::LiteralHexTextToBytes(text)) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace tarvik
