// EntryCheckTest.cpp: the entry check's three fields and the write command's status texts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "device/Zonbrel.h"
#include "logic/EntryCheck.h"
#include "tests/LiteralHexText.h"

namespace tarvik {
namespace {

// Tests CheckEntry, which judges an address and data as they are typed, and WriteEntry, which
// passes them to the device. Tables fix the exact texts at the limits, and a RecordingDevice takes
// the place of the device call, so a test sees what would have been sent, or that nothing was. The
// last test compares both functions with the literal rules on random entries. Repeat puts a space
// after each token, as the status text does after each byte, so it builds both entries and
// expected texts.
std::u16string Repeat(std::u16string_view token, int count) {
    std::u16string text;
    for (int i = 0; i < count; ++i) (text += token) += u' ';
    return text;
}

// Expected for data that runs past the end, and also when data comes with an address that cannot
// be used, such as an empty one.
const TEntryState kTooMuch{u"&Write (too much!)", false,
                           u"Data goes past the end of the custom EEPROM."};
const TEntryState kBadData{u"&Write (bad data!)", false, u"Error in data."};

// The shown text must end with a space after its last byte, as in "01 D0 01 61 ", or the
// comparison fails.
TEntryState Allowed(std::u16string_view caption, std::u16string_view shown) {
    return {std::u16string(caption), true, u"Data that will be written: " + std::u16string(shown)};
}

// The name becomes part of the test's name, so it must be unique in the table and made of letters
// and digits.
struct CheckCase {
    const char* name;
    std::u16string address;
    std::u16string data;
    TEntryState state;
};

// GoogleTest finds this by argument type, so it must stay in the same namespace as CheckCase.
// Without it a failure would show the case as raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckEntryTest : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckEntryTest, GivesCaptionEnabledAndStatus) {
    EXPECT_EQ(CheckEntry(GetParam().address, GetParam().data), GetParam().state);
}

// The address counts as a signed 32-bit number, and address plus size may reach 200 hex but not
// pass it. 1FF with one byte gives 200 and passes; with two it gives 201 and fails. FFFFFFFF is
// -1, so 201 bytes pass and 202 do not. 7FFFFFFF with one byte wraps to a negative sum and passes,
// but with none it stays too large. Bad data wins over both address and length.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckEntryTest,
    testing::Values(
        CheckCase{"Sentinel", u"0", u"01 D0 01 61", Allowed(u"&Write (4h bytes)", u"01 D0 01 61 ")},
        CheckCase{"Empty", u"0", u"", Allowed(u"&Write (0h bytes)", u"")},
        CheckCase{"CountInHex", u"0", Repeat(u"0", 16),
                  Allowed(u"&Write (10h bytes)", Repeat(u"00", 16))},
        CheckCase{"WholeEeprom", u"0", Repeat(u"FF", 0x200),
                  Allowed(u"&Write (200h bytes)", Repeat(u"FF", 0x200))},
        CheckCase{"OnePastEeprom", u"0", Repeat(u"FF", 0x201), kTooMuch},
        CheckCase{"LastAddressOneByte", u"1FF", u"7", Allowed(u"&Write (1h bytes)", u"07 ")},
        CheckCase{"LastAddressTwoBytes", u"1FF", u"7 8", kTooMuch},
        CheckCase{"AddressEndEmpty", u"200", u"", Allowed(u"&Write (0h bytes)", u"")},
        CheckCase{"AddressEndOneByte", u"200", u"1", kTooMuch},
        CheckCase{"AddressEmptyEmpty", u"", u"", Allowed(u"&Write (0h bytes)", u"")},
        CheckCase{"AddressEmptyOneByte", u"", u"1", kTooMuch},
        CheckCase{"AddressTooLargeOneByte", u"100000000", u"1", kTooMuch},
        CheckCase{"AddressWithSpace", u" 0", u"1", kTooMuch},
        CheckCase{"AddressPastEndEmpty", u"201", u"", kTooMuch},
        CheckCase{"AddressMaxPositiveEmpty", u"7FFFFFFF", u"", kTooMuch},
        CheckCase{"AddressSumWraps", u"7FFFFFFF", u"1", Allowed(u"&Write (1h bytes)", u"01 ")},
        CheckCase{"AddressMinusOne", u"FFFFFFFF", Repeat(u"1", 0x201),
                  Allowed(u"&Write (201h bytes)", Repeat(u"01", 0x201))},
        CheckCase{"NegativeAddressLetsManyThrough", u"80000000", Repeat(u"1", 0x300),
                  Allowed(u"&Write (300h bytes)", Repeat(u"01", 0x300))},
        CheckCase{"AddressMinusOneTooMuch", u"FFFFFFFF", Repeat(u"1", 0x202), kTooMuch},
        CheckCase{"BadData", u"0", u"01 zz", kBadData},
        CheckCase{"BadDataWhateverTheAddress", u"zz", u"01 zz", kBadData},
        CheckCase{"BadDataEvenWhenTooMuch", u"0", Repeat(u"1", 0x300) + u"zz", kBadData}),
    [](const auto& test) { return test.param.name; });

// Records the device call instead of making it.
struct RecordingDevice {
    // Set before the call: the status the device gives back, 0 for success.
    std::uint32_t answer = 0;
    // The other fields start as zeros, which are also valid arguments, so only this count tells a
    // call with zeros from no call.
    int calls = 0;
    std::uint32_t index = 0, address = 0, size = 0;
    bool dataNull = false;
    TByteList bytes;

    // The returned function holds a pointer to this object, so the object must outlive it and stay
    // where it is.
    TDeviceWrite Writer() {
        return [this](std::uint32_t i, std::uint32_t a, std::uint32_t s, const std::uint8_t* d) {
            ++calls;
            index = i;
            address = a;
            size = s;
            dataNull = d == nullptr;
            // The bytes are copied because the pointer need not stay valid after the call. For a
            // null pointer both ends are null, which gives an empty list whatever the size.
            bytes.assign(d, d + (d ? s : 0));
            return answer;
        };
    }
};

TEST(WriteEntryTest, WritesTheSentinelAtAddressZero) {
    RecordingDevice device;
    EXPECT_EQ(WriteEntry(u"0", u"01 D0 01 61", device.Writer()),
              u"Data written to EEPROM: 01 D0 01 61 ");
    EXPECT_EQ(device.calls, 1);
    EXPECT_EQ(device.index, OnlyDeviceIndex);
    EXPECT_EQ(device.address, 0u);
    EXPECT_EQ(device.size, 4u);
    // The outer parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(device.bytes, (TByteList{0x01, 0xD0, 0x01, 0x61}));
}

TEST(WriteEntryTest, EmptyDataWritesSizeZeroFromNull) {
    RecordingDevice device;
    // The entry holds only separators, so it yields no bytes, yet the device is still called once,
    // with size 0.
    EXPECT_EQ(WriteEntry(u"0", u" , ", device.Writer()), u"Data written to EEPROM: ");
    EXPECT_EQ(device.calls, 1);
    EXPECT_EQ(device.size, 0u);
    EXPECT_TRUE(device.dataNull);
}

TEST(WriteEntryTest, WritesFromTheLastAddress) {
    RecordingDevice device;
    // The address is typed in lower case here, and 1FF plus one byte just reaches the end.
    EXPECT_EQ(WriteEntry(u"1ff", u"7", device.Writer()), u"Data written to EEPROM: 07 ");
    EXPECT_EQ(device.address, 0x1FFu);
}

struct DeviceFailureCase {
    const char* name;
    std::uint32_t answer;
    std::u16string status;
};

void PrintTo(const DeviceFailureCase& c, std::ostream* os) { *os << c.name; }

class WriteEntryDeviceFailureTest : public testing::TestWithParam<DeviceFailureCase> {};

// Codes from 80000000 hex up would come out negative if they were formatted as signed, so the
// table includes that value and the largest one.
TEST_P(WriteEntryDeviceFailureTest, ShowsTheCodeInUnsignedDecimal) {
    RecordingDevice device;
    device.answer = GetParam().answer;
    EXPECT_EQ(WriteEntry(u"0", u"01", device.Writer()), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WriteEntryDeviceFailureTest,
    testing::Values(DeviceFailureCase{"Five", 5, u"Error 5 writing data."},
                    DeviceFailureCase{"Ten", 10, u"Error 10 writing data."},
                    DeviceFailureCase{"SignBit", 0x80000000u, u"Error 2147483648 writing data."},
                    DeviceFailureCase{"Max", 0xFFFFFFFFu, u"Error 4294967295 writing data."}),
    [](const auto& test) { return test.param.name; });

class WriteEntryAddressTest : public testing::TestWithParam<const char16_t*> {};

TEST_P(WriteEntryAddressTest, RefusesWithoutCallingTheDevice) {
    RecordingDevice device;
    EXPECT_EQ(WriteEntry(GetParam(), u"01", device.Writer()), u"Error in address.");
    // The data is not even converted: bad data gives the same answer.
    EXPECT_EQ(WriteEntry(GetParam(), u"zz", device.Writer()), u"Error in address.");
    EXPECT_EQ(device.calls, 0);
}

// With one byte, CheckEntry lets 7FFFFFFF, 80000000 and FFFFFFFF through, but WriteEntry must
// refuse them. 200 is the first address past the end, refused here whatever the data.
INSTANTIATE_TEST_SUITE_P(Table, WriteEntryAddressTest,
                         testing::Values(u"200", u"", u"100000000", u"zz", u"7FFFFFFF", u"80000000",
                                         u"FFFFFFFF", u" 0"));

TEST(WriteEntryTest, BadDataThrowsWithoutCallingTheDevice) {
    RecordingDevice device;
    // Bad data leaves WriteEntry as an exception, not as a status text, so its caller has to catch
    // it. The cast discards a result that is not needed.
    EXPECT_THROW(static_cast<void>(WriteEntry(u"0", u"01 zz", device.Writer())), EConvertError);
    EXPECT_EQ(device.calls, 0);
}

// Random entries near the limits, against the rules done step by step.
TEST(EntryTest, AgreesWithTheLiteralRules) {
    const std::u16string addresses[] = {u"0",  u"1FF",      u"200",      u"201",      u"",
                                        u"zz", u"7FFFFFFF", u"80000000", u"FFFFFFFF", u"100000000"};
    const std::u16string tokens[] = {u"01", u"ff", u"1FF", u"100000000", u"0", u"x", u" ", u","};
    // The fixed seed makes each run produce the same entries, so the round number in a failure
    // finds the same case again.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        const std::u16string& address = addresses[random() % std::size(addresses)];
        std::u16string data;
        // About half the rounds have 0 to 7 tokens, the others 1F0 to 20F hex, which lies on both
        // sides of the 200 hex limit.
        const std::size_t count = random() % 2 ? random() % 8 : 0x1F0 + random() % 0x20;
        for (std::size_t i = 0; i < count; ++i) {
            // Mostly valid bytes, so that long entries reach the end of the EEPROM.
            data += random() % 50 ? u"A5" : tokens[random() % std::size(tokens)];
            data += u' ';
        }
        const TEntryState got = CheckEntry(address, data);
        const tarvik_test::LiteralState want = tarvik_test::LiteralCheckEntry(address, data);
        ASSERT_EQ(got, (TEntryState{want.caption, want.enabled, want.status})) << "round " << round;

        RecordingDevice device;
        // About half the rounds let the write succeed; the others take any 32-bit code, so large
        // unsigned ones occur too.
        device.answer = random() % 2 ? 0 : static_cast<std::uint32_t>(random());
        const tarvik_test::LiteralWrite write =
            tarvik_test::LiteralWriteEntry(address, data, device.answer);
        std::u16string result;
        try {
            result = WriteEntry(address, data, device.Writer());
        } catch (const EConvertError& e) {
            // The literal rules give the message for bad data as their result, so the caught
            // message is compared in the same way.
            result = e.message();
        }
        ASSERT_EQ(result, write.result) << "round " << round;
        ASSERT_EQ(device.calls, write.deviceCalled ? 1 : 0);
        // The device is new in each round, so when no call is made its list is empty and the
        // literal one must be as well.
        ASSERT_EQ(device.bytes, write.bytes);
    }
}

}  // namespace
}  // namespace tarvik
