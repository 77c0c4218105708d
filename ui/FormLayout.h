// FormLayout.h: the window's stored layout, free of any toolkit: its properties, the table
// of its controls, and how an anchored control follows a resize.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace tarvik {

// The edges of the client area whose distance from a control stays fixed.
enum TAnchor : unsigned { kAnchorLeft = 1, kAnchorTop = 2, kAnchorRight = 4, kAnchorBottom = 8 };

struct TRect {
    int left, top, width, height;
    friend bool operator==(const TRect&, const TRect&) = default;
};

enum class TControlKind { kLabel, kEdit, kButton, kMemo, kStatusBar };

struct TControlLayout {
    std::u16string_view name;
    TControlKind kind;
    TRect rect;  // at 96 DPI, in the client area
    unsigned anchors;
    std::u16string_view text;
    bool enabled;
    int tabOrder;  // -1: not a tab stop
};

inline constexpr std::u16string_view kFormCaption =
    u"Tarvik: User EEPROM access for Zonbrel devices";
inline constexpr int kClientWidth = 555, kClientHeight = 399;

// Lines are separated by LF; a toolkit that wants CR LF converts.
inline constexpr std::u16string_view kInstructions =
    u"This utility writes the sentinel data to a board needed to use it as the Reference Board "
    u"in the production test program.\n"
    u"\n"
    u"With only a single board connected to the computer run this sample and click the "
    u"\"Write\" button.\n"
    u"\n"
    u"That should be all that's needed.\n"
    u"\n"
    u"Exit the program with the \"X\" button at the top of the form.";

// The text with every LF turned into CR LF, the line break of a Windows edit control.
inline std::u16string WithCrLf(std::u16string_view text) {
    std::u16string result;
    for (const char16_t c : text) {
        if (c == u'\n') result += u'\r';
        result += c;
    }
    return result;
}

// In the order the window declares its controls. The status bar is docked along the bottom
// edge at full width, which its anchors express.
// A table reads best a row to a control.
// clang-format off
inline constexpr TControlLayout kControls[] = {
    {u"Label1", TControlKind::kLabel, {8, 224, 241, 25}, kAnchorLeft | kAnchorBottom,
     u"EEPROM Address to read/write (0 to 1FF):", false, -1},
    {u"addrEdit", TControlKind::kEdit, {8, 252, 65, 21}, kAnchorLeft | kAnchorBottom, u"0", false, 0},
    {u"Label2", TControlKind::kLabel, {8, 270, 121, 25}, kAnchorLeft | kAnchorBottom,
     u"Data to Write", false, -1},
    {u"dataEdit", TControlKind::kEdit, {136, 305, 409, 21},
     kAnchorLeft | kAnchorRight | kAnchorBottom, u"01 D0 01 61", true, 1},
    {u"writeBtn", TControlKind::kButton, {8, 301, 121, 25}, kAnchorLeft | kAnchorBottom,
     u"&Write", true, 2},
    {u"StatusBar1", TControlKind::kStatusBar, {0, 380, 555, 19},
     kAnchorLeft | kAnchorRight | kAnchorBottom, u"", true, -1},
    {u"Memo1", TControlKind::kMemo, {8, 8, 537, 195},
     kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom, kInstructions, true, 4},
    {u"Label6", TControlKind::kLabel, {8, 207, 248, 13}, kAnchorLeft | kAnchorBottom,
     u"Note: All data entered or displayed is in hexadecimal.", true, -1},
};
// clang-format on

// The control of that name in kControls, or null.
constexpr const TControlLayout* FindControl(std::u16string_view name) {
    for (const TControlLayout& control : kControls) {
        if (control.name == name) return &control;
    }
    return nullptr;
}

// Where a control designed at `designed` stands once its container has grown by growX and
// growY (negative when it shrank). Along each axis, a control anchored at both ends
// stretches (never below zero), one anchored at the far end only moves, and one anchored at
// the near end, or at neither, stays.
constexpr TRect Anchored(TRect designed, unsigned anchors, int growX, int growY) {
    auto follow = [](int& position, int& length, bool nearEnd, bool farEnd, int growth) {
        if (nearEnd && farEnd) {
            length = std::max(0, length + growth);
        } else if (farEnd) {
            position += growth;
        }
    };
    follow(designed.left, designed.width, anchors & kAnchorLeft, anchors & kAnchorRight, growX);
    follow(designed.top, designed.height, anchors & kAnchorTop, anchors & kAnchorBottom, growY);
    return designed;
}

}  // namespace tarvik
