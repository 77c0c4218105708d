// HexTextFuzz.cpp: HexTextToBytes against the literal rules, on any UTF-16 text.
#include <cstdlib>
#include <variant>

#include "logic/HexText.h"
#include "tests/LiteralHexText.h"
#include "tests/fuzz/FuzzInput.h"

// Reads the fuzzer's bytes as UTF-16 text and aborts unless HexTextToBytes gives the same bytes,
// or throws the same message, as the literal rules.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::u16string text = tarvik_fuzz::CodeUnits(bytes, size);
    std::variant<std::vector<std::uint8_t>, std::u16string> got;
    try {
        got = tarvik::HexTextToBytes(text);
    } catch (const tarvik::EConvertError& e) {
        got = e.message();
    }
    if (got != tarvik_test::LiteralHexTextToBytes(text)) std::abort();
    return 0;
}
