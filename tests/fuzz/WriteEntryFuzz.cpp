// WriteEntryFuzz.cpp: WriteEntry, with a recording device, against the literal rules.
#include <cstdlib>

#include "device/Zonbrel.h"
#include "logic/EntryCheck.h"
#include "tests/LiteralHexText.h"
#include "tests/fuzz/FuzzInput.h"

// Runs WriteEntry on a fuzzed entry with a lambda in place of the device, and aborts unless the
// result, the device call and its bytes agree with the literal rules.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const tarvik_fuzz::Entry entry = tarvik_fuzz::Split(bytes, size);
    tarvik_test::LiteralWrite got;
    const tarvik::TDeviceWrite device = [&](std::uint32_t index, std::uint32_t address,
                                            std::uint32_t count, const std::uint8_t* data) {
        // At most one call per entry, and a null pointer exactly when the count is zero.
        if (got.deviceCalled || index != OnlyDeviceIndex || (count == 0) != (data == nullptr)) {
            std::abort();
        }
        got.deviceCalled = true;
        got.address = address;
        got.bytes.assign(data, data + count);
        return entry.answer;
    };
    try {
        got.result = tarvik::WriteEntry(entry.address, entry.data, device);
    } catch (const tarvik::EConvertError& e) {
        got.result = e.message();
    }
    const tarvik_test::LiteralWrite want =
        tarvik_test::LiteralWriteEntry(entry.address, entry.data, entry.answer);
    // Address and bytes mean something only if a call was due, so they are compared only then.
    if (got.result != want.result || got.deviceCalled != want.deviceCalled ||
        (want.deviceCalled && (got.address != want.address || got.bytes != want.bytes))) {
        std::abort();
    }
    return 0;
}
