// WindowTest.cpp: the Windows window on a real display, driven through its messages as the
// keyboard and mouse would, on simulated boards. Sizes are checked at the window's own DPI.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/ExpectedBehaviour.h"
#include "tests/ExpectedLayout.h"
#include "tests/SimFolder.h"
#include "ui/win32/Dpi.h"
#include "ui/win32/eepromWrite.h"

namespace {

using tarvik_test::Filled;

std::u16string Text(HWND control) {
    std::u16string text(static_cast<std::size_t>(::GetWindowTextLengthW(control)), u'\0');
    ::GetWindowTextW(control, reinterpret_cast<wchar_t*>(text.data()),
                     static_cast<int>(text.size()) + 1);
    return text;
}

DWORD StyleOf(HWND window) { return static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)); }

struct SeenBox {
    std::u16string title, text;
    HICON icon;
    int buttons;
    HWND owner;
};

// Notes down and dismisses every message box of this thread, from a timer that runs in any
// message loop, the boxes' own included, so that no test ever waits on one.
class BoxWatcher {
public:
    BoxWatcher() {
        active = this;
        timer_ = ::SetTimer(nullptr, 0, 20, Check);
    }
    ~BoxWatcher() {
        ::KillTimer(nullptr, timer_);
        active = nullptr;
    }
    std::vector<SeenBox> Take() { return std::exchange(seen_, {}); }

private:
    static void CALLBACK Check(HWND, UINT, UINT_PTR, DWORD) {
        ::EnumThreadWindows(::GetCurrentThreadId(), Dismiss, 0);
    }

    static BOOL CALLBACK Dismiss(HWND window, LPARAM) {
        wchar_t className[16] = {};
        ::GetClassNameW(window, className, 16);
        if (std::wstring(className) != L"#32770" || !::IsWindowVisible(window)) return TRUE;
        SeenBox box{Text(window), {}, nullptr, 0, ::GetWindow(window, GW_OWNER)};
        for (HWND child = ::GetWindow(window, GW_CHILD); child;
             child = ::GetWindow(child, GW_HWNDNEXT)) {
            ::GetClassNameW(child, className, 16);
            const DWORD style = StyleOf(child);
            if (std::wstring(className) == L"Button" && ::IsWindowVisible(child)) ++box.buttons;
            if (std::wstring(className) == L"Static" && (style & SS_TYPEMASK) == SS_ICON) {
                box.icon = reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0));
            } else if (std::wstring(className) == L"Static" && !Text(child).empty()) {
                box.text = Text(child);
            }
        }
        active->seen_.push_back(box);
        ::PostMessageW(window, WM_COMMAND, IDOK, 0);
        return TRUE;
    }

    static inline BoxWatcher* active = nullptr;
    UINT_PTR timer_;
    std::vector<SeenBox> seen_;
};

// Runs the messages that are waiting, through the window's keyboard as the program's loop
// does. Returns true when a quit was among them.
bool Pump(TForm1* form) {
    bool quit = false;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quit = true;
        } else if (!form || !form->IsDialogKey(msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    return quit;
}

// The pixels of a window as they stand on the screen, row by row.
struct Pixels {
    int width = 0, height = 0;
    std::vector<COLORREF> rgb;

    COLORREF At(int x, int y) const { return rgb[static_cast<std::size_t>(y * width + x)]; }
    friend bool operator==(const Pixels&, const Pixels&) = default;
};

Pixels ScreenPixels(HWND window) {
    // Wine hands what a window painted to the display a moment later.
    ::Sleep(300);
    RECT r;
    ::GetWindowRect(window, &r);
    Pixels pixels{r.right - r.left, r.bottom - r.top, {}};
    const HDC screen = ::GetDC(nullptr);
    const HDC copy = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {
        sizeof info.bmiHeader, pixels.width, -pixels.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const HBITMAP bitmap = ::CreateDIBSection(copy, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = ::SelectObject(copy, bitmap);
    ::BitBlt(copy, 0, 0, pixels.width, pixels.height, screen, r.left, r.top, SRCCOPY);
    const auto* bgrx = static_cast<const std::uint8_t*>(bits);
    for (int i = 0; i < pixels.width * pixels.height; ++i, bgrx += 4)
        pixels.rgb.push_back(RGB(bgrx[2], bgrx[1], bgrx[0]));
    ::SelectObject(copy, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(copy);
    ::ReleaseDC(nullptr, screen);
    return pixels;
}

int Brightness(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c); }

LOGFONTW FontOf(HWND control) {
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font,
                 &font);
    return font;
}

class Win32WindowTest : public testing::Test {
protected:
    void SetUp() override {
        sim.Attach(1);
        form = std::make_unique<TForm1>();
        ASSERT_TRUE(form->ShowMainForm());
        form->Show(SW_SHOWNORMAL);
        Pump(form.get());
        // Wine, like Windows before 10, gives every window the screen's DPI.
        const HDC screen = ::GetDC(nullptr);
        dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
        ::ReleaseDC(nullptr, screen);
    }

    void TearDown() override {
        form.reset();
        Pump(nullptr);
        EXPECT_EQ(boxes.Take().size(), 0u) << "a message box nobody expected";
    }

    HWND Control(std::u16string_view name) const {
        return ::GetDlgItem(form->Handle(), ControlId(name));
    }

    std::u16string Status() const {
        const HWND bar = Control(u"StatusBar1");
        // The simple panel reads as part 0.
        const auto length = LOWORD(::SendMessageW(bar, SB_GETTEXTLENGTHW, 0, 0));
        std::u16string text(length, u'\0');
        ::SendMessageW(bar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text.data()));
        return text;
    }

    // Posts a key to the focused control and runs it through the window's keyboard.
    void Key(UINT key, bool shift = false) {
        BYTE state[256] = {};
        ::GetKeyboardState(state);
        state[VK_SHIFT] = shift ? 0x80 : 0;
        ::SetKeyboardState(state);
        ::PostMessageW(::GetFocus(), WM_KEYDOWN, key, 1);
        ::PostMessageW(::GetFocus(), WM_KEYUP, key, 1 | (3u << 30));
        Pump(form.get());
        state[VK_SHIFT] = 0;
        ::SetKeyboardState(state);
    }

    void Type(std::u16string_view text) {
        for (const char16_t c : text) ::SendMessageW(::GetFocus(), WM_CHAR, c, 1);
        Pump(form.get());
    }

    void Retype(std::u16string_view text) {
        const std::u16string copy(text);
        ::SendMessageW(Control(u"dataEdit"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.c_str()));
        Pump(form.get());
    }

    void ExpectShown(const tarvik_test::Shown& shown) const {
        EXPECT_EQ(Text(Control(u"writeBtn")), shown.caption);
        EXPECT_EQ(::IsWindowEnabled(Control(u"writeBtn")) != FALSE, shown.enabled);
        // A status too long to spell out is not looked at.
        if (shown.status) {
            EXPECT_EQ(Status(), shown.status);
        }
    }

    void Click(HWND button) {
        ::SendMessageW(button, BM_CLICK, 0, 0);
        Pump(form.get());
    }

    int Scale(int pixels) const { return ::MulDiv(pixels, dpi, USER_DEFAULT_SCREEN_DPI); }

    RECT ClientRect() const {
        RECT client;
        ::GetClientRect(form->Handle(), &client);
        return client;
    }

    // Where a control stands in the client area.
    RECT Place(std::u16string_view name) const {
        RECT place;
        ::GetWindowRect(Control(name), &place);
        ::MapWindowPoints(nullptr, form->Handle(), reinterpret_cast<POINT*>(&place), 2);
        return place;
    }

    // Every control where the design puts it at this DPI once the client area has
    // grown by growX and growY at 96 DPI: edges scale, so that neighbours stay flush.
    void ExpectPlaces(const tarvik_test::Box (&places)[8], int growX, int growY) {
        // What an edge moved by at 96 DPI, none or the whole growth, in the window's pixels.
        auto moved = [this](int by, int growth) { return by == 0 ? 0 : Scale(growth); };
        for (std::size_t i = 0; i < std::size(tarvik_test::kExpectedControls); ++i) {
            const tarvik_test::ExpectedControl& c = tarvik_test::kExpectedControls[i];
            const tarvik_test::Box& d = c.box;
            const tarvik_test::Box& b = places[i];
            const RECT place = Place(c.name);
            EXPECT_EQ(place.left, Scale(d.left) + moved(b.left - d.left, growX)) << c.name;
            EXPECT_EQ(place.top, Scale(d.top) + moved(b.top - d.top, growY)) << c.name;
            if (c.sizedToText) continue;
            EXPECT_EQ(place.right - place.left,
                      Scale(d.left + d.width) - Scale(d.left) + moved(b.width - d.width, growX))
                << c.name;
            EXPECT_EQ(place.bottom - place.top,
                      Scale(d.top + d.height) - Scale(d.top) + moved(b.height - d.height, growY))
                << c.name;
        }
    }

    HWND Control(const char* name) const {
        return Control(std::u16string(name, name + std::strlen(name)));
    }

    RECT Place(const char* name) const {
        return Place(std::u16string(name, name + std::strlen(name)));
    }

    // Resizes the window so that its client area has grown by growX and growY.
    void GrowClient(int growX, int growY) {
        RECT window;
        ::GetWindowRect(form->Handle(), &window);
        const RECT client = ClientRect();
        ::SetWindowPos(
            form->Handle(), nullptr, 0, 0,
            window.right - window.left + Scale(tarvik_test::kClientWidth) + growX - client.right,
            window.bottom - window.top + Scale(tarvik_test::kClientHeight) + growY - client.bottom,
            SWP_NOMOVE | SWP_NOZORDER);
        Pump(form.get());
    }

    tarvik_test::SimFolder sim;
    BoxWatcher boxes;  // in place before the window can open a box
    std::unique_ptr<TForm1> form;
    int dpi = USER_DEFAULT_SCREEN_DPI;
};

TEST_F(Win32WindowTest, StartsWithTheStoredStateAndRunsNoCheck) {
    EXPECT_EQ(Text(form->Handle()), tarvik_test::kCaption);
    ExpectShown(tarvik_test::kAtStart);
    const DWORD memoStyle = StyleOf(Control(u"Memo1"));
    EXPECT_TRUE(memoStyle & WS_VSCROLL);
    EXPECT_FALSE(memoStyle & (WS_HSCROLL | ES_AUTOHSCROLL)) << "the instructions must wrap";
    EXPECT_EQ(::SendMessageW(Control(u"dataEdit"), EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
    const DWORD barStyle = StyleOf(Control(u"StatusBar1"));
    EXPECT_TRUE(barStyle & SBARS_SIZEGRIP);
    EXPECT_TRUE(::SendMessageW(Control(u"StatusBar1"), SB_ISSIMPLE, 0, 0));
}

// Per-monitor aware, the window works in the display's own pixels rather than being
// stretched from 96 DPI by the system.
TEST_F(Win32WindowTest, RunsAtTheDisplaysDpi) {
    const HDC screen = ::GetDC(nullptr);
    EXPECT_EQ(dpi, ::GetDeviceCaps(screen, LOGPIXELSX));
    ::ReleaseDC(nullptr, screen);
    std::printf("window DPI %d\n", dpi);
}

TEST_F(Win32WindowTest, WindowMatchesItsProperties) {
    const DWORD style = StyleOf(form->Handle());
    EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, DWORD{WS_OVERLAPPEDWINDOW});
    EXPECT_EQ(::GetClassLongPtrW(form->Handle(), GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
    const RECT client = ClientRect();
    EXPECT_EQ(client.right, Scale(tarvik_test::kClientWidth));
    EXPECT_EQ(client.bottom, Scale(tarvik_test::kClientHeight));
    RECT window;
    ::GetWindowRect(form->Handle(), &window);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(form->Handle(), MONITOR_DEFAULTTOPRIMARY), &monitor);
    EXPECT_NEAR(window.left + window.right, monitor.rcWork.left + monitor.rcWork.right, 1);
    EXPECT_NEAR(window.top + window.bottom, monitor.rcWork.top + monitor.rcWork.bottom, 1);

    const LOGFONTW windowFont = FontOf(Control(u"Label1"));
    EXPECT_EQ(std::wstring(windowFont.lfFaceName), L"MS Sans Serif");
    EXPECT_EQ(windowFont.lfHeight, -Scale(11));
    const LOGFONTW memoFont = FontOf(Control(u"Memo1"));
    EXPECT_EQ(std::wstring(memoFont.lfFaceName), L"Verdana");
    EXPECT_EQ(memoFont.lfHeight, -Scale(12));

    // What a redraw relies on: the form leaves its children out of its own painting, and
    // each child leaves out the siblings above it.
    EXPECT_TRUE(style & WS_CLIPCHILDREN);
    for (const tarvik_test::ExpectedControl& c : tarvik_test::kExpectedControls)
        EXPECT_TRUE(StyleOf(Control(c.name)) & WS_CLIPSIBLINGS) << c.name;
}

TEST_F(Win32WindowTest, ControlsMatchTheDesign) {
    tarvik_test::Box designed[8];
    for (std::size_t i = 0; i < std::size(designed); ++i)
        designed[i] = tarvik_test::kExpectedControls[i].box;
    ExpectPlaces(designed, 0, 0);
    for (const tarvik_test::ExpectedControl& c : tarvik_test::kExpectedControls) {
        EXPECT_EQ(::IsWindowEnabled(Control(c.name)) != FALSE, c.enabled) << c.name;
        if (c.text) {
            EXPECT_EQ(Text(Control(c.name)), c.text) << c.name;
        }
        const DWORD style = StyleOf(Control(c.name));
        EXPECT_EQ((style & WS_TABSTOP) != 0, c.tabOrder >= 0) << c.name;
    }
}

// Windows 7's edit control breaks lines at CR LF only, where wine also breaks at LF alone.
TEST_F(Win32WindowTest, InstructionsHoldSevenLinesBrokenByCrLf) {
    const std::u16string text = Text(Control("Memo1"));
    std::u16string expected;
    for (const std::u16string& line : tarvik_test::kInstructionLines)
        expected += (expected.empty() ? u"" : u"\r\n") + line;
    EXPECT_EQ(text, expected);
}

// A Windows screen reader names an edit after the label just before it among the window's
// children.
TEST_F(Win32WindowTest, EachFieldFollowsItsLabel) {
    std::vector<HWND> children;
    for (HWND child = ::GetWindow(form->Handle(), GW_CHILD); child;
         child = ::GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    for (const auto& [label, field] : {std::pair{"Label1", "addrEdit"}, {"Label2", "dataEdit"}}) {
        const auto at = std::find(children.begin(), children.end(), Control(field));
        ASSERT_NE(at, children.end()) << field;
        ASSERT_NE(at, children.begin()) << field;
        EXPECT_EQ(*(at - 1), Control(label)) << field;
    }
    // The controls shown are the window's own, in the order it declares them.
    std::vector<HWND> shown, declared;
    std::ranges::copy_if(children, std::back_inserter(shown), ::IsWindowVisible);
    for (const char* name : {"Label1", "addrEdit", "Label2", "dataEdit", "writeBtn", "StatusBar1",
                             "Memo1", "Label6"}) {
        declared.push_back(Control(name));
    }
    EXPECT_EQ(shown, declared);
}

// A text that does not fit its control is cut off on the screen, so it must fit whole.
TEST_F(Win32WindowTest, EveryTextFitsItsControl) {
    Retype(u"zz");  // the widest caption
    for (const char16_t* name : {u"Label1", u"Label2", u"Label6", u"writeBtn"}) {
        const HWND control = Control(name);
        const HDC dc = ::GetDC(control);
        const HGDIOBJ old =
            ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
        const std::u16string text = Text(control);
        SIZE needed{};
        ::GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(text.c_str()),
                                static_cast<int>(text.size()), &needed);
        ::SelectObject(dc, old);
        ::ReleaseDC(control, dc);
        RECT box;
        ::GetClientRect(control, &box);
        EXPECT_LE(needed.cx, box.right) << std::string(text.begin(), text.end());
        EXPECT_LE(needed.cy, box.bottom) << std::string(text.begin(), text.end());
    }
}

TEST_F(Win32WindowTest, StartsInTheDataFieldWithItsTextSelected) {
    EXPECT_EQ(::GetFocus(), Control(u"dataEdit"));
    DWORD start = 1, end = 0;
    ::SendMessageW(Control(u"dataEdit"), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 11u);
    Type(u"5");
    EXPECT_EQ(Text(Control(u"dataEdit")), u"5");
    EXPECT_EQ(Text(Control(u"writeBtn")), u"&Write (1h bytes)");
}

// Tab visits each enabled control in the table's tab order and leaves the instructions
// again; Shift+Tab goes back.
TEST_F(Win32WindowTest, TabMovesThroughTheTabOrder) {
    const std::u16string instructions = Text(Control(u"Memo1"));
    std::vector<HWND> forward;
    for (int i = 0; i < 4; ++i) {
        Key(VK_TAB);
        forward.push_back(::GetFocus());
    }
    EXPECT_EQ(forward, (std::vector<HWND>{Control(u"writeBtn"), Control(u"Memo1"),
                                          Control(u"dataEdit"), Control(u"writeBtn")}));
    Key(VK_TAB, true);
    EXPECT_EQ(::GetFocus(), Control(u"dataEdit"));
    Key(VK_TAB, true);
    EXPECT_EQ(::GetFocus(), Control(u"Memo1"));
    Key(VK_TAB, true);
    EXPECT_EQ(::GetFocus(), Control(u"writeBtn"));
    EXPECT_EQ(Text(Control(u"Memo1")), instructions);
}

// The whole table of keystrokes, one after the other, from an emptied data field.
TEST_F(Win32WindowTest, EveryKeystrokeUpdatesCaptionAndStatus) {
    Retype(u"");
    ExpectShown(tarvik_test::kEmptyData);
    for (const tarvik_test::Keystroke& step : tarvik_test::kKeystrokes) {
        SCOPED_TRACE(step.name);
        Type(std::u16string(1, step.key));
        ExpectShown(step.shown);
    }
}

// Each scenario that both windows run, step by step.
class Win32BehaviourTest : public Win32WindowTest,
                           public testing::WithParamInterface<tarvik_test::Scenario> {};

TEST_P(Win32BehaviourTest, BehavesAsExpected) {
    using tarvik_test::TAction;
    int n = 0;
    for (const tarvik_test::Step& step : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(++n));
        std::u16string text;
        for (int i = 0; i < step.repeat; ++i) text += step.text;
        switch (step.action) {
            case TAction::kRetypeData:
                Retype(text);
                break;
            case TAction::kSetAddress:
                ::SetWindowTextW(Control(u"addrEdit"), reinterpret_cast<const wchar_t*>(text.c_str()));
                Pump(form.get());
                break;
            case TAction::kClick:
                Click(Control(u"writeBtn"));
                break;
            case TAction::kAltW:
                ::PostMessageW(::GetFocus(), WM_SYSKEYDOWN, 'W', 1 | (1u << 29));
                Pump(form.get());
                break;
            case TAction::kFailNextWrite:
                ASSERT_EQ(sim.boards().FailNextWrite("board1", step.code), 0u);
                break;
        }
        ExpectShown(step.shown);
        const zonbrel_sim::Eeprom board = sim.Read("board1");
        for (std::size_t i = 0; i < board.size(); ++i)
            EXPECT_EQ(board[i], i < step.board.size() ? step.board[i] : 0xFF) << "byte " << i;
        if (!step.data.empty()) {
            EXPECT_EQ(Text(Control(u"dataEdit")), step.data);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Win32BehaviourTest, testing::ValuesIn(tarvik_test::kScenarios),
                         [](const auto& scenario) { return std::string(scenario.param.name); });

TEST_F(Win32WindowTest, EnterOnTheFocusedButtonWrites) {
    Retype(u"3c");
    ::SetFocus(Control(u"writeBtn"));
    Key(VK_RETURN);
    EXPECT_EQ(Status(), u"Data written to EEPROM: 3C ");
}

TEST_F(Win32WindowTest, ErrorInAHandlerIsReportedAndTheWindowGoesOn) {
    Retype(u"01 zz");
    EXPECT_EQ(boxes.Take().size(), 0u);
    ::EnableWindow(Control(u"writeBtn"), TRUE);
    Click(Control(u"writeBtn"));
    const std::vector<SeenBox> seen = boxes.Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, u"'$zz' is not a valid integer value");
    EXPECT_EQ(seen[0].icon, ::LoadIconW(nullptr, IDI_ERROR));
    EXPECT_EQ(seen[0].buttons, 1);
    EXPECT_EQ(seen[0].owner, form->Handle());
    EXPECT_EQ(Status(), u"Error in data.");
    Retype(u"07");
    Click(Control(u"writeBtn"));
    EXPECT_EQ(Status(), u"Data written to EEPROM: 07 ");
}

TEST_F(Win32WindowTest, ResizingKeepsTheAnchors) {
    for (const tarvik_test::ExpectedGrowth& growth : tarvik_test::kExpectedGrowths) {
        SCOPED_TRACE(growth.name);
        GrowClient(Scale(growth.growX), Scale(growth.growY));
        ExpectPlaces(growth.boxes, growth.growX, growth.growY);
    }
}

// What a resize uncovers is drawn at once: the button and the labels look as they do after
// the whole window has been drawn anew.
TEST_F(Win32WindowTest, EnlargingAndMaximizingLeaveNothingUndrawn) {
    for (const bool maximize : {false, true}) {
        SCOPED_TRACE(maximize ? "maximized" : "enlarged");
        if (maximize) {
            ::ShowWindow(form->Handle(), SW_MAXIMIZE);
        } else {
            GrowClient(Scale(-150), Scale(-100));
            GrowClient(Scale(145), Scale(101));
        }
        Pump(form.get());
        std::vector<Pixels> seen;
        for (const char* name : {"writeBtn", "Label1", "Label2", "Label6"})
            seen.push_back(ScreenPixels(Control(name)));
        ::RedrawWindow(form->Handle(), nullptr, nullptr,
                       RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Pump(form.get());
        std::size_t i = 0;
        for (const char* name : {"writeBtn", "Label1", "Label2", "Label6"})
            EXPECT_TRUE(ScreenPixels(Control(name)) == seen[i++]) << name;
    }
}

// The disabled labels are greyed, their text at the bottom of their box. Where the box lies
// under the field above it (Label2's top rows), the field shows.
TEST_F(Win32WindowTest, DisabledLabelsAreGreyAtTheBottom) {
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    const int grey = Brightness(::GetSysColor(COLOR_GRAYTEXT));
    for (const auto& [name, above] : {std::pair{"Label1", "Label6"}, {"Label2", "addrEdit"}}) {
        const Pixels pixels = ScreenPixels(Control(name));
        const int covered = std::max(0L, Place(above).bottom - Place(name).top);
        int darkest = 3 * 255, topText = 0, bottomText = 0;
        for (int y = covered; y < pixels.height; ++y) {
            for (int x = 0; x < pixels.width; ++x) {
                if (pixels.At(x, y) == face) continue;
                darkest = std::min(darkest, Brightness(pixels.At(x, y)));
                ++(y < pixels.height / 3 ? topText : bottomText);
            }
        }
        EXPECT_GT(bottomText, 0) << name;
        EXPECT_EQ(topText, 0) << name << ": text at the top of its box";
        EXPECT_GE(darkest, grey - 24) << name << ": text darker than grey";
    }
}

// Label2's box reaches three pixels up into the address field (at 96 DPI); the field still
// shows its whole frame: its bottom edge in the colours of its right-hand edge.
TEST_F(Win32WindowTest, AddressFieldKeepsItsBottomEdge) {
    const Pixels field = ScreenPixels(Control("addrEdit"));
    const int right = field.width - 1, bottom = field.height - 1, middle = field.height / 2;
    int wrong = 0;
    for (int x = 2; x < field.width - 2; ++x) {
        wrong += field.At(x, bottom) != field.At(right, middle);
        wrong += field.At(x, bottom - 1) != field.At(right - 1, middle);
    }
    EXPECT_EQ(wrong, 0) << "pixels of the field's bottom edge not in its edge's colours";
    EXPECT_NE(field.At(right, middle), ::GetSysColor(COLOR_BTNFACE)) << "no edge to compare with";
}

// Minimized, the client area is empty: the controls keep their places for the restore.
TEST_F(Win32WindowTest, MinimizingKeepsTheControlsInPlace) {
    const RECT memo = Place(u"Memo1");
    ::ShowWindow(form->Handle(), SW_MINIMIZE);
    Pump(form.get());
    ASSERT_TRUE(::IsIconic(form->Handle()));
    RECT minimized;
    ::GetWindowRect(Control("Memo1"), &minimized);
    EXPECT_EQ(minimized.right - minimized.left, memo.right - memo.left);
    EXPECT_EQ(minimized.bottom - minimized.top, memo.bottom - memo.top);
}

// The focus goes back to the control the user left it in, however the window was left: by
// another program's window, or by a minimize that does not deactivate it.
TEST_F(Win32WindowTest, FocusGoesBackWhereTheUserLeftIt) {
    auto minimizeAndRestore = [this] {
        ::ShowWindow(form->Handle(), SW_MINIMIZE);
        Pump(form.get());
        ::ShowWindow(form->Handle(), SW_RESTORE);
        Pump(form.get());
    };
    ::SetFocus(Control("writeBtn"));
    const HWND other =
        ::CreateWindowExW(0, WC_STATICW, L"another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                          200, 100, nullptr, nullptr, nullptr, nullptr);
    ::SetForegroundWindow(other);
    Pump(form.get());
    ::SetForegroundWindow(form->Handle());
    Pump(form.get());
    ::DestroyWindow(other);
    EXPECT_EQ(::GetFocus(), Control("writeBtn"));

    ::SetFocus(Control("Memo1"));  // a click into the instructions
    minimizeAndRestore();
    EXPECT_EQ(::GetFocus(), Control("Memo1")) << "Enter or Space would now write the board";

    ::SetFocus(Control("writeBtn"));
    minimizeAndRestore();
    EXPECT_EQ(::GetFocus(), Control("writeBtn"));

    // The window itself never keeps the focus.
    ::SetFocus(form->Handle());
    Pump(form.get());
    EXPECT_EQ(::GetFocus(), Control("writeBtn"));
}

// The window gives the focus back itself when it is activated, where wine's own handling
// would hide that it does not.
TEST_F(Win32WindowTest, ActivationGivesTheFocusToTheLastFocusedControl) {
    ::SetFocus(Control("writeBtn"));
    ::SetFocus(nullptr);
    ASSERT_EQ(::GetFocus(), nullptr);
    ::SendMessageW(form->Handle(), WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
    EXPECT_EQ(::GetFocus(), Control("writeBtn"));
}

// Activated while minimized, the window gives no control the focus: keys typed then would
// reach a control nobody sees, and Enter or Space on the button would write the board.
TEST_F(Win32WindowTest, ActivationWhileMinimizedFocusesNoControl) {
    ::SetFocus(Control("writeBtn"));
    ::SetFocus(nullptr);
    ASSERT_EQ(::GetFocus(), nullptr);
    ::SendMessageW(form->Handle(), WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 1), 0);
    EXPECT_EQ(::GetFocus(), nullptr);
}

// Enter adds a line in the instructions, which are editable, and writes nothing.
TEST_F(Win32WindowTest, EnterInTheInstructionsAddsALine) {
    const std::u16string instructions = Text(Control("Memo1"));
    ::SetFocus(Control("Memo1"));
    ::SendMessageW(Control("Memo1"), EM_SETSEL, 0, 0);
    Key(VK_RETURN);
    EXPECT_EQ(Text(Control("Memo1")), u"\r\n" + instructions);
    EXPECT_EQ(Status(), u"");
    EXPECT_EQ(sim.Read("board1"), Filled(0xFF));
}

// A change of the system's colours reaches the common controls, which take them only then.
TEST_F(Win32WindowTest, ColourChangeReachesTheStatusBar) {
    static int seen = 0;
    seen = 0;
    auto spy = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                  DWORD_PTR) -> LRESULT {
        if (message == WM_SYSCOLORCHANGE) ++seen;
        return ::DefSubclassProc(window, message, wParam, lParam);
    };
    ASSERT_TRUE(::SetWindowSubclass(Control("StatusBar1"), spy, 1, 0));
    ::SendMessageW(form->Handle(), WM_SYSCOLORCHANGE, 0, 0);
    ::RemoveWindowSubclass(Control("StatusBar1"), spy, 1);
    EXPECT_EQ(seen, 1);
}

TEST_F(Win32WindowTest, MinimizeAndRestoreGivesTheFocusBack) {
    ::ShowWindow(form->Handle(), SW_MINIMIZE);
    Pump(form.get());
    ::ShowWindow(form->Handle(), SW_RESTORE);
    Pump(form.get());
    EXPECT_EQ(::GetFocus(), Control("dataEdit"));
    Type(u"7");
    EXPECT_EQ(Text(Control("dataEdit")), u"7");
}

TEST_F(Win32WindowTest, EscapeInTheInstructionsLeavesTheWindowOpen) {
    ::SetFocus(Control("Memo1"));
    ::PostMessageW(Control("Memo1"), WM_KEYDOWN, VK_ESCAPE, 1);
    ::PostMessageW(Control("Memo1"), WM_KEYUP, VK_ESCAPE, 1 | (3u << 30));
    EXPECT_FALSE(Pump(form.get())) << "the program was asked to end";
    EXPECT_TRUE(::IsWindow(form->Handle()));
}

TEST_F(Win32WindowTest, EnterInTheDataFieldWritesNothing) {
    Retype(u"3c");
    ::SetFocus(Control("dataEdit"));
    Key(VK_RETURN);
    EXPECT_EQ(Status(), u"Data that will be written: 3C ");
    EXPECT_EQ(sim.Read("board1"), Filled(0xFF));
}

TEST_F(Win32WindowTest, TabFromTheInstructionsSelectsTheData) {
    ::SetFocus(Control("Memo1"));
    Key(VK_TAB);
    EXPECT_EQ(::GetFocus(), Control("dataEdit"));
    DWORD start = 1, end = 0;
    ::SendMessageW(Control("dataEdit"), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 11u);
}

// IAccessible's interface id, spelled out: wine's oleacc answers E_NOINTERFACE to the one
// that mingw-w64 links.
constexpr IID kIAccessible = {
    0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// What a screen reader reads of a window through the system's own proxy for it.
struct Heard {
    std::u16string name, role, value, state;
    friend bool operator==(const Heard&, const Heard&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Heard& heard) {
        auto narrow = [](const std::u16string& text) { return std::string(text.begin(), text.end()); };
        return out << "{\"" << narrow(heard.name) << "\", \"" << narrow(heard.role) << "\", \""
                   << narrow(heard.value) << "\", \"" << narrow(heard.state) << "\"}";
    }
};

// Reads the window as a Windows screen reader reads a plain Win32 window: its client object
// through oleacc. The state is the text of each of its flags, lowest first.
Heard HeardOf(HWND window) {
    IAccessible* accessible = nullptr;
    if (FAILED(::AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), kIAccessible,
                                            reinterpret_cast<void**>(&accessible)))) {
        ADD_FAILURE() << "oleacc gives no object for the window";
        return {};
    }
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    auto text = [](BSTR bstr) {
        std::u16string result(bstr ? reinterpret_cast<const char16_t*>(bstr) : u"",
                              bstr ? ::SysStringLen(bstr) : 0);
        ::SysFreeString(bstr);
        return result;
    };
    Heard heard;
    BSTR bstr = nullptr;
    if (accessible->get_accName(self, &bstr) == S_OK) heard.name = text(bstr);
    bstr = nullptr;
    if (accessible->get_accValue(self, &bstr) == S_OK) heard.value = text(bstr);
    VARIANT role{};
    wchar_t buffer[64];
    if (accessible->get_accRole(self, &role) == S_OK && role.vt == VT_I4 &&
        ::GetRoleTextW(static_cast<DWORD>(role.lVal), buffer, 64) > 0) {
        heard.role = reinterpret_cast<const char16_t*>(buffer);
    }
    VARIANT state{};
    if (accessible->get_accState(self, &state) == S_OK && state.vt == VT_I4) {
        for (DWORD flag = 1; flag != 0; flag <<= 1) {
            if (!(static_cast<DWORD>(state.lVal) & flag) ||
                ::GetStateTextW(flag, buffer, 64) == 0) {
                continue;
            }
            if (!heard.state.empty()) heard.state += u", ";
            heard.state += reinterpret_cast<const char16_t*>(buffer);
        }
    }
    accessible->Release();
    return heard;
}

// Each control heard by its own label or text, none by another's; the instructions, which no
// label names, by none. This is wine's oleacc, which reads statics and buttons as plain
// client objects, and has no proxy for a status bar: it reads as one without its text, which
// SB_GETTEXT reads instead.
TEST_F(Win32WindowTest, ScreenReaderHearsEachControlByItsOwnName) {
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    std::u16string instructions;
    for (const std::u16string& line : tarvik_test::kInstructionLines)
        instructions += (instructions.empty() ? u"" : u"\r\n") + line;
    const struct {
        const char* control;  // null: the window
        Heard heard;
    } kHeard[] = {
        {nullptr, {u"Tarvik: User EEPROM access for Zonbrel devices", u"client", u"", u"focusable"}},
        {"Memo1", {u"", u"text", instructions, u"focusable"}},
        {"Label6", {u"Note: All data entered or displayed is in hexadecimal.", u"client", u"",
                    u"focusable"}},
        {"Label1", {u"EEPROM Address to read/write (0 to 1FF):", u"client", u"", u"unavailable"}},
        {"addrEdit", {u"EEPROM Address to read/write (0 to 1FF):", u"text", u"0", u"unavailable"}},
        {"Label2", {u"Data to Write", u"client", u"", u"unavailable"}},
        {"dataEdit", {u"Data to Write", u"text", u"01 D0 01 61", u"focused, focusable"}},
        {"writeBtn", {u"Write", u"client", u"", u"focusable"}},
        {"StatusBar1", {u"", u"client", u"", u"focusable"}},
    };
    for (const auto& row : kHeard) {
        EXPECT_EQ(HeardOf(row.control ? Control(row.control) : form->Handle()), row.heard)
            << (row.control ? row.control : "the window");
    }
    Type(u"5a");
    EXPECT_EQ(HeardOf(Control("dataEdit")),
              (Heard{u"Data to Write", u"text", u"5a", u"focused, focusable"}));
    EXPECT_EQ(Status(), u"Data that will be written: 5A ");
    ::CoUninitialize();
}

// Moved to a screen of twice the DPI whose suggested rectangle is the window's own: no
// WM_SIZE follows, and still every control stands at the new DPI.
TEST_F(Win32WindowTest, DpiChangeWithTheSameRectangleLaysOutAnew) {
    RECT window;
    ::GetWindowRect(form->Handle(), &window);
    const int newDpi = 2 * dpi;
    ::SendMessageW(form->Handle(), WM_DPICHANGED, MAKEWPARAM(newDpi, newDpi),
                   reinterpret_cast<LPARAM>(&window));
    Pump(form.get());
    auto scaled = [newDpi](int pixels) {
        return ::MulDiv(pixels, newDpi, USER_DEFAULT_SCREEN_DPI);
    };
    for (const tarvik_test::ExpectedControl& c : tarvik_test::kExpectedControls)
        EXPECT_EQ(Place(c.name).left, scaled(c.box.left)) << c.name;
    EXPECT_EQ(Place(u"Memo1").top, scaled(8));
    // Label6 keeps its distance from the bottom edge, at the new DPI.
    EXPECT_EQ(ClientRect().bottom - Place(u"Label6").top, scaled(399) - scaled(207));
    // And every text is in fonts made for it.
    EXPECT_EQ(FontOf(Control("Label1")).lfHeight, -scaled(11));
    EXPECT_EQ(FontOf(Control("writeBtn")).lfHeight, -scaled(11));
    EXPECT_EQ(FontOf(Control("Memo1")).lfHeight, -scaled(12));
}

// A window whose device check fails is never shown, and asks the loop to end.
TEST(Win32FailedStartTest, NoBoardShowsOnlyTheWarning) {
    tarvik_test::SimFolder sim;
    BoxWatcher boxes;
    TForm1 form;
    const std::vector<SeenBox> seen = boxes.Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, u"ERROR");
    EXPECT_EQ(seen[0].text,
              u"This program requires exactly one Velmont USB device be attached to the computer");
    EXPECT_EQ(seen[0].icon, ::LoadIconW(nullptr, IDI_WARNING));
    EXPECT_EQ(seen[0].buttons, 1);
    EXPECT_EQ(seen[0].owner, nullptr);
    EXPECT_FALSE(form.ShowMainForm());
    EXPECT_FALSE(::IsWindowVisible(form.Handle()));
    EXPECT_TRUE(Pump(nullptr)) << "no quit was posted";
}

// A control that the system refuses to make (as a hook can) ends the start with the error
// alone: no window is left behind and nothing closes the error box before it is seen.
TEST(Win32FailedStartTest, ControlThatCannotBeMadeLeavesNoWindow) {
    tarvik_test::SimFolder sim;
    sim.Attach(1);
    BoxWatcher boxes;
    auto refuseButtons = [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (code == HCBT_CREATEWND) {
            const CREATESTRUCTW& made = *reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
            if (!IS_INTRESOURCE(made.lpszClass) && std::wstring(made.lpszClass) == WC_BUTTONW)
                return 1;
        }
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    };
    const HHOOK hook = ::SetWindowsHookExW(WH_CBT, refuseButtons, nullptr, ::GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    std::string error;
    try {
        TForm1 form;
    } catch (const std::exception& e) {
        error = e.what();
    }
    ::UnhookWindowsHookEx(hook);
    EXPECT_EQ(error, "A control of the window cannot be created.");
    ShowError(nullptr, std::runtime_error(error));  // as the program's entry does
    EXPECT_EQ(::FindWindowW(L"TForm1", nullptr), nullptr);
    const std::vector<SeenBox> seen = boxes.Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, u"A control of the window cannot be created.");
    EXPECT_FALSE(Pump(nullptr)) << "a quit was posted";
}

// A shortcut set to start the program minimized is obeyed. Last: wine shows no later box of
// the process once a window of it was minimized.
TEST(Win32ShowTest, HonoursTheShowCommand) {
    tarvik_test::SimFolder sim;
    sim.Attach(1);
    TForm1 form;
    ASSERT_TRUE(form.ShowMainForm());
    form.Show(SW_SHOWMINNOACTIVE);
    Pump(&form);
    EXPECT_TRUE(::IsIconic(form.Handle()));
}

}  // namespace
