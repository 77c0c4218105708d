// CheckEntryFuzz.cpp: CheckEntry against the literal rules, address and data both fuzzed.
#include <cstdlib>

#include "logic/EntryCheck.h"
#include "tests/LiteralHexText.h"
#include "tests/fuzz/FuzzInput.h"

// Splits the fuzzer's bytes into an address and a data text, runs CheckEntry and the literal rules
// on both, and aborts when caption, enabled state or status text differ.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const tarvik_fuzz::Entry entry = tarvik_fuzz::Split(bytes, size);
    const tarvik::TEntryState got = tarvik::CheckEntry(entry.address, entry.data);
    const tarvik_test::LiteralState want =
        tarvik_test::LiteralCheckEntry(entry.address, entry.data);
    if (got.writeCaption != want.caption || got.writeEnabled != want.enabled ||
        got.statusText != want.status) {
        std::abort();
    }
    return 0;
}
