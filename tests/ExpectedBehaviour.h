// ExpectedBehaviour.h: what the window shows after each keystroke in the data field, and
// after each step of what a person does with it, written out literally, for running both real
// windows through; never taken from the logic they call.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tarvik_test {

// What the write button and the status line read.
struct Shown {
    const char16_t* caption;
    bool enabled;
    const char16_t* status;  // null: too long to spell out, and not looked at
};

// As the window opens: the entry check has not run yet.
inline constexpr Shown kAtStart = {u"&Write", true, u""};

// Once the data field has been emptied.
inline constexpr Shown kEmptyData = {u"&Write (0h bytes)", true, u"Data that will be written: "};

struct Keystroke {
    const char* name;
    char16_t key;  // typed at the end of the data field
    Shown shown;
};

// From an empty data field, one key after the other.
inline constexpr Keystroke kKeystrokes[] = {
    {"FirstDigit", u'0', {u"&Write (1h bytes)", true, u"Data that will be written: 00 "}},
    {"SecondDigit", u'1', {u"&Write (1h bytes)", true, u"Data that will be written: 01 "}},
    {"Space", u' ', {u"&Write (1h bytes)", true, u"Data that will be written: 01 "}},
    {"LoneDigit", u'd', {u"&Write (2h bytes)", true, u"Data that will be written: 01 0D "}},
    {"DigitJoinsIt", u'0', {u"&Write (2h bytes)", true, u"Data that will be written: 01 D0 "}},
    {"Comma", u',', {u"&Write (2h bytes)", true, u"Data that will be written: 01 D0 "}},
    {"NotHex", u'g', {u"&Write (bad data!)", false, u"Error in data."}},
    {"Backspace", u'\b', {u"&Write (2h bytes)", true, u"Data that will be written: 01 D0 "}},
};

// What a person does at the window, one step at a time.
enum class TAction {
    kRetypeData,     // replaces the data with `text`, `repeat` times over
    kSetAddress,     // replaces the address with `text`
    kClick,          // clicks the write button
    kAltW,           // presses Alt+W in the data field
    kFailNextWrite,  // the board's next write fails with `code`
};

struct Step {
    TAction action;
    std::u16string_view text = {};
    int repeat = 1;
    std::uint32_t code = 0;
    Shown shown = {};
    // The board's first bytes afterwards, the rest of it erased (FF): none while it is all
    // erased. And the data field's text, unless empty.
    std::vector<std::uint8_t> board = {};
    std::u16string_view data = {};
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

// Each from a window just opened on one erased board; both windows run them all.
inline const std::vector<Scenario> kScenarios = {
    {"TooMuchDataDisablesTheButton",
     {{.action = TAction::kRetypeData, .text = u"A5 ", .repeat = 0x201,
       .shown = {u"&Write (too much!)", false, u"Data goes past the end of the custom EEPROM."}}}},
    // A write changes only the status line.
    {"ClickWritesTheDefaultDataAtOnce",
     {{.action = TAction::kClick,
       .shown = {u"&Write", true, u"Data written to EEPROM: 01 D0 01 61 "},
       .board = {0x01, 0xD0, 0x01, 0x61, 0xFF, 0xFF}, .data = u"01 D0 01 61"}}},
    {"AltWWritesTypedData",
     {{.action = TAction::kRetypeData, .text = u"5a,a5",
       .shown = {u"&Write (2h bytes)", true, u"Data that will be written: 5A A5 "}},
      {.action = TAction::kAltW,
       .shown = {u"&Write (2h bytes)", true, u"Data written to EEPROM: 5A A5 "},
       .board = {0x5A, 0xA5, 0xFF}}}},
    // The same data can be written again.
    {"FailingBoardShowsItsCode",
     {{.action = TAction::kRetypeData, .text = u"01",
       .shown = {u"&Write (1h bytes)", true, u"Data that will be written: 01 "}},
      {.action = TAction::kFailNextWrite, .code = 5,
       .shown = {u"&Write (1h bytes)", true, u"Data that will be written: 01 "}},
      {.action = TAction::kClick, .shown = {u"&Write (1h bytes)", true, u"Error 5 writing data."},
       .board = {0xFF}},
      {.action = TAction::kClick,
       .shown = {u"&Write (1h bytes)", true, u"Data written to EEPROM: 01 "}, .board = {0x01}}}},
    // 200h bytes fit at address 0 but not at 1: had the change run the check again, the
    // button would read "too much".
    {"AddressChangeEmptiesOnlyTheStatusLine",
     {{.action = TAction::kRetypeData, .text = u"A5 ", .repeat = 0x200,
       .shown = {u"&Write (200h bytes)", true, nullptr}},
      {.action = TAction::kSetAddress, .text = u"1", .shown = {u"&Write (200h bytes)", true, u""}}}},
};

}  // namespace tarvik_test
