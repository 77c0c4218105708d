// FormLayout.h: the window's stored layout, free of any toolkit: its properties, the table
// of its controls with all their settings, and how an anchored control follows a resize.
// Both windows are built from it by one loop over the table.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tarvik {

// The edges of the client area whose distance from a control stays fixed.
enum TAnchor : unsigned { kAnchorLeft = 1, kAnchorTop = 2, kAnchorRight = 4, kAnchorBottom = 8 };

struct TRect {
    int left, top, width, height;
    friend bool operator==(const TRect&, const TRect&) = default;
};

// A typeface and its height in pixels at 96 DPI.
struct TTypeface {
    std::u16string_view face;
    int pixelHeight;
};

enum class TControlKind { kLabel, kEdit, kButton, kMemo, kStatusBar };

enum class TScrollBars { kNone, kVertical, kBoth };

// The window's handler that a control's event runs: a button's click, an edit's change.
enum class THandler { kNone, kWriteBtnClick, kDataEditChange, kOtherEditChange };

struct TControlLayout {
    std::u16string_view name;
    TControlKind kind;
    TRect rect;  // at 96 DPI, in the client area
    unsigned anchors;
    std::u16string_view text;  // lines separated by LF; a toolkit that wants CR LF converts
    bool enabled = true;
    int tabOrder = -1;  // -1: not a tab stop
    THandler handler = THandler::kNone;
    // The other settings, each off unless the row sets it.
    const TTypeface* font = nullptr;  // null: the window's font
    bool autoSize = false;            // sizes itself to its text
    bool textAtBottom = false;        // the text stands at the bottom of its box
    bool wrap = false;                // long lines wrap at the control's width
    TScrollBars scrollBars = TScrollBars::kNone;
    bool noLengthLimit = false;
    bool sizeGrip = false;  // a resize grip in the right-hand corner
};

struct TFormLayout {
    std::u16string_view caption;
    int clientWidth, clientHeight;  // at 96 DPI
    TTypeface font;                 // for the window and every control without its own
};

// 8 points at 96 DPI.
inline constexpr TFormLayout kForm = {
    u"Tarvik: User EEPROM access for Zonbrel devices", 555, 399, {u"MS Sans Serif", 11}};

inline constexpr TTypeface kMemoFont = {u"Verdana", 12};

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

// In the order the window declares its controls, which is also the order in which they are
// made: each label stands just before the field it names, where a screen reader looks for
// a field's name. The status bar is docked along the bottom edge at full width, which its
// anchors express.
// A table reads best a row to a control.
// clang-format off
inline constexpr TControlLayout kControls[] = {
    {.name = u"Label1", .kind = TControlKind::kLabel, .rect = {8, 224, 241, 25},
     .anchors = kAnchorLeft | kAnchorBottom, .text = u"EEPROM Address to read/write (0 to 1FF):",
     .enabled = false, .textAtBottom = true},
    {.name = u"addrEdit", .kind = TControlKind::kEdit, .rect = {8, 252, 65, 21},
     .anchors = kAnchorLeft | kAnchorBottom, .text = u"0", .enabled = false, .tabOrder = 0,
     .handler = THandler::kOtherEditChange},
    {.name = u"Label2", .kind = TControlKind::kLabel, .rect = {8, 270, 121, 25},
     .anchors = kAnchorLeft | kAnchorBottom, .text = u"Data to Write", .enabled = false,
     .textAtBottom = true},
    {.name = u"dataEdit", .kind = TControlKind::kEdit, .rect = {136, 305, 409, 21},
     .anchors = kAnchorLeft | kAnchorRight | kAnchorBottom, .text = u"01 D0 01 61",
     .tabOrder = 1, .handler = THandler::kDataEditChange, .noLengthLimit = true},
    {.name = u"writeBtn", .kind = TControlKind::kButton, .rect = {8, 301, 121, 25},
     .anchors = kAnchorLeft | kAnchorBottom, .text = u"&Write", .tabOrder = 2,
     .handler = THandler::kWriteBtnClick},
    {.name = u"StatusBar1", .kind = TControlKind::kStatusBar, .rect = {0, 380, 555, 19},
     .anchors = kAnchorLeft | kAnchorRight | kAnchorBottom, .text = u"", .sizeGrip = true},
    {.name = u"Memo1", .kind = TControlKind::kMemo, .rect = {8, 8, 537, 195},
     .anchors = kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom, .text = kInstructions,
     .tabOrder = 4, .font = &kMemoFont, .wrap = true, .scrollBars = TScrollBars::kBoth},
    {.name = u"Label6", .kind = TControlKind::kLabel, .rect = {8, 207, 248, 13},
     .anchors = kAnchorLeft | kAnchorBottom,
     .text = u"Note: All data entered or displayed is in hexadecimal.", .autoSize = true},
};
// clang-format on

// The text with every LF turned into CR LF, the line break of a Windows edit control.
inline std::u16string WithCrLf(std::u16string_view text) {
    std::u16string result;
    for (const char16_t c : text) {
        if (c == u'\n') result += u'\r';
        result += c;
    }
    return result;
}

// The controls that are tab stops, in their tab order, whatever their order in the table.
inline constexpr auto kTabOrder = [] {
    constexpr auto count = static_cast<std::size_t>(
        std::ranges::count_if(kControls, [](const TControlLayout& c) { return c.tabOrder >= 0; }));
    std::array<const TControlLayout*, count> stops{};
    auto next = stops.begin();
    for (const TControlLayout& control : kControls) {
        if (control.tabOrder >= 0) *next++ = &control;
    }
    std::ranges::sort(stops, {}, &TControlLayout::tabOrder);
    return stops;
}();

// The member function of a window class Form that a handler names, or null for none. Form
// declares its three event handlers public, under these names.
template <typename Form>
constexpr auto HandlerMethod(THandler handler) -> void (Form::*)() {
    switch (handler) {
        case THandler::kNone:
            return nullptr;
        case THandler::kWriteBtnClick:
            return &Form::writeBtnClick;
        case THandler::kDataEditChange:
            return &Form::dataEditChange;
        case THandler::kOtherEditChange:
            return &Form::OtherEditChange;
    }
    return nullptr;
}

// The field a label names: the edit just after it in the table, or null.
constexpr const TControlLayout* LabelledField(const TControlLayout& label) {
    const TControlLayout* next = &label + 1;
    if (label.kind != TControlKind::kLabel || next == std::end(kControls) ||
        next->kind != TControlKind::kEdit) {
        return nullptr;
    }
    return next;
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
