// ExpectedBehaviour.h: what the window shows after each keystroke in the data field, written
// out literally, for running both real windows through; never taken from the logic they call.
#pragma once

namespace tarvik_test {

// What the write button and the status line read.
struct Shown {
    const char16_t* caption;
    bool enabled;
    const char16_t* status;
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

}  // namespace tarvik_test
