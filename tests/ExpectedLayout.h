// ExpectedLayout.h: the window as it was designed, written out literally, for
// checking both real windows; never taken from the table they are built from.
#pragma once

#include <string>

namespace tarvik_test {

struct Box {
    int left, top, width, height;
};

struct ExpectedControl {
    const char* name;
    Box box;  // at 96 DPI in the client area; a label sized to its text keeps only its place
    const char16_t* text;
    bool enabled;
    int tabOrder;  // -1: no tab stop
    bool textAtBottom;
    bool sizedToText;
};

inline constexpr char16_t kCaption[] = u"Tarvik: User EEPROM access for Zonbrel devices";
inline constexpr int kClientWidth = 555, kClientHeight = 399;

// Seven lines, lines 2, 4 and 6 empty.
inline const std::u16string kInstructionLines[] = {
    u"This utility writes the sentinel data to a board needed to use it as the Reference Board in "
    u"the production test program.",
    u"",
    u"With only a single board connected to the computer run this sample and click the "
    u"\"Write\" button.",
    u"",
    u"That should be all that's needed.",
    u"",
    u"Exit the program with the \"X\" button at the top of the form."};

// clang-format off
inline const ExpectedControl kExpectedControls[] = {
    {"Memo1", {8, 8, 537, 195}, nullptr, true, 4, false, false},
    {"Label6", {8, 207, 248, 13}, u"Note: All data entered or displayed is in hexadecimal.", true, -1, false, true},
    {"Label1", {8, 224, 241, 25}, u"EEPROM Address to read/write (0 to 1FF):", false, -1, true, false},
    {"addrEdit", {8, 252, 65, 21}, u"0", false, 0, false, false},
    {"Label2", {8, 270, 121, 25}, u"Data to Write", false, -1, true, false},
    {"writeBtn", {8, 301, 121, 25}, u"&Write", true, 2, false, false},
    {"dataEdit", {136, 305, 409, 21}, u"01 D0 01 61", true, 1, false, false},
    {"StatusBar1", {0, 380, 555, 19}, u"", true, -1, false, false},
};

// Where each control of kExpectedControls, in that order, stands once the client area has
// grown by the growth.
struct ExpectedGrowth {
    const char* name;
    int growX, growY;
    Box boxes[8];
};

inline const ExpectedGrowth kExpectedGrowths[] = {
    {"larger", 145, 101,
     {{8, 8, 682, 296}, {8, 308, 248, 13}, {8, 325, 241, 25}, {8, 353, 65, 21},
      {8, 371, 121, 25}, {8, 402, 121, 25}, {136, 406, 554, 21}, {0, 481, 700, 19}}},
    {"smaller", -155, -99,
     {{8, 8, 382, 96}, {8, 108, 248, 13}, {8, 125, 241, 25}, {8, 153, 65, 21},
      {8, 171, 121, 25}, {8, 202, 121, 25}, {136, 206, 254, 21}, {0, 281, 400, 19}}},
    {"wider, lower", 40, -60,
     {{8, 8, 577, 135}, {8, 147, 248, 13}, {8, 164, 241, 25}, {8, 192, 65, 21},
      {8, 210, 121, 25}, {8, 241, 121, 25}, {136, 245, 449, 21}, {0, 320, 595, 19}}},
};
// clang-format on

}  // namespace tarvik_test
