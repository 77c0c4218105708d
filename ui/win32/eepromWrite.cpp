// eepromWrite.cpp: the window's construction from its layout table, its messages and its four
// event handlers.
#include "eepromWrite.h"

#include <DeviceCheck.h>
#include <EntryCheck.h>
#include <FormLayout.h>
#include <commctrl.h>

#include <iterator>
#include <stdexcept>

namespace {

constexpr wchar_t kClassName[] = L"TForm1";
constexpr wchar_t kTitle[] = L"Tarvik";
constexpr DWORD kFormStyle = WS_OVERLAPPEDWINDOW;

const wchar_t* Wide(std::u16string_view text) {
    return reinterpret_cast<const wchar_t*>(text.data());
}

const tarvik::TControlLayout& Layout(std::u16string_view name) {
    return *tarvik::FindControl(name);
}

// The window's frame around a client area of its designed size at dpi, centred on the work
// area of the primary screen, where the window opens.
RECT CentredFrame(UINT dpi) {
    RECT frame{0, 0, ::MulDiv(tarvik::kClientWidth, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
               ::MulDiv(tarvik::kClientHeight, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
    ::AdjustWindowRectExForDpi(&frame, kFormStyle, FALSE, 0, dpi);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    ::OffsetRect(&frame, (work.left + work.right - frame.left - frame.right) / 2,
                 (work.top + work.bottom - frame.top - frame.bottom) / 2);
    return frame;
}

}  // namespace

int ControlId(std::u16string_view name) {
    return static_cast<int>(tarvik::FindControl(name) - std::begin(tarvik::kControls)) + 100;
}

TForm1::TForm1() {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    // Registered once per process; a second window finds it there.
    ::RegisterClassExW(&windowClass);

    // As a form's creation handler runs before its window exists, FormCreate comes first, and
    // the window is never made at all when the device check fails.
    try {
        FormCreate();
    } catch (const std::exception& error) {
        ReportError(error);
    }
    if (showMainForm_) CreateHandles();
}

void TForm1::CreateHandles() {
    dpi_ = ::GetDpiForSystem();
    const RECT frame = CentredFrame(dpi_);
    handle_ =
        ::CreateWindowExW(0, kClassName, Wide(std::u16string(tarvik::kFormCaption)), kFormStyle,
                          frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                          nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (!handle_) throw std::runtime_error("The window cannot be created.");
    CreateControls();
    ApplyFonts();
    // The screen's DPI may have changed since the system's was fixed at sign-in.
    if (const UINT dpi = ::GetDpiForWindow(handle_); dpi != dpi_)
        OnDpiChanged(dpi, CentredFrame(dpi));
    loaded_ = true;
}

TForm1::~TForm1() {
    if (handle_) ::DestroyWindow(handle_);
    ::DeleteObject(font_);
    ::DeleteObject(memoFont_);
}

void TForm1::Show() {
    ::ShowWindow(handle_, SW_SHOWNORMAL);
    ::SetForegroundWindow(handle_);
    ::SetFocus(dataEdit);
    ::SendMessageW(dataEdit, EM_SETSEL, 0, -1);
}

bool TForm1::IsDialogKey(MSG& msg) {
    // Enter presses the focused button, as in a dialog.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && msg.hwnd == writeBtn) {
        ::SendMessageW(writeBtn, BM_CLICK, 0, 0);
        return true;
    }
    // A multi-line edit keeps Tab for itself; in this window Tab moves on from the
    // instructions, which nobody needs to indent.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && msg.hwnd == Memo1) {
        const bool back = ::GetKeyState(VK_SHIFT) < 0;
        ::SetFocus(::GetNextDlgTabItem(handle_, Memo1, back));
        return true;
    }
    if (msg.message == WM_CHAR && msg.wParam == L'\t' && msg.hwnd == Memo1) return true;
    return ::IsDialogMessageW(handle_, &msg);
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->handle_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm1*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form) return ::DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        form->handle_ = nullptr;
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    // No exception may unwind through the system's code: report it, as a toolkit's default
    // error report does, and carry on.
    try {
        return form->HandleMessage(message, wParam, lParam);
    } catch (const std::exception& error) {
        form->ReportError(error);
        return 0;
    }
}

LRESULT TForm1::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            OnCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
            return 0;
        case WM_SIZE:
            OnSize(LOWORD(lParam), HIWORD(lParam));
            return 0;
        case WM_DPICHANGED:
            OnDpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_DRAWITEM:
            OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        case WM_ACTIVATE:
            OnActivate(LOWORD(wParam) != WA_INACTIVE);
            return 0;
        case WM_DESTROY:
            ::PostQuitMessage(0);
            return 0;
        default:
            return ::DefWindowProcW(handle_, message, wParam, lParam);
    }
}

void TForm1::OnCommand(HWND control, int notification) {
    if (!loaded_) return;
    if (control == writeBtn && notification == BN_CLICKED) writeBtnClick();
    if (control == dataEdit && notification == EN_CHANGE) dataEditChange();
    if (control == addrEdit && notification == EN_CHANGE) OtherEditChange();
}

tarvik::TRect TForm1::Place(const tarvik::TControlLayout& layout, int growX, int growY) const {
    // Edges scale, not sizes, so that neighbours stay flush at any DPI.
    tarvik::TRect scaled{Scale(layout.rect.left), Scale(layout.rect.top), 0, 0};
    scaled.width = Scale(layout.rect.left + layout.rect.width) - scaled.left;
    scaled.height = Scale(layout.rect.top + layout.rect.height) - scaled.top;
    return tarvik::Anchored(scaled, layout.anchors, growX, growY);
}

void TForm1::OnSize(int width, int height) {
    if (!StatusBar1) return;  // sized while it is being made, before its controls exist
    // Sizes are designed at 96 DPI; the growth is in the window's own pixels.
    const int growX = width - Scale(tarvik::kClientWidth);
    const int growY = height - Scale(tarvik::kClientHeight);
    HDWP positions = ::BeginDeferWindowPos(static_cast<int>(std::size(tarvik::kControls)));
    for (const tarvik::TControlLayout& layout : tarvik::kControls) {
        const tarvik::TRect placed = Place(layout, growX, growY);
        UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
        if (layout.name == u"Label6") flags |= SWP_NOSIZE;  // it takes its size from its text
        positions =
            ::DeferWindowPos(positions, ::GetDlgItem(handle_, ControlId(layout.name)), nullptr,
                             placed.left, placed.top, placed.width, placed.height, flags);
    }
    ::EndDeferWindowPos(positions);
}

void TForm1::OnDpiChanged(UINT dpi, const RECT& suggested) {
    dpi_ = dpi;
    ApplyFonts();
    ::SetWindowPos(handle_, nullptr, suggested.left, suggested.top,
                   suggested.right - suggested.left, suggested.bottom - suggested.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

// Label1 and Label2 hold their text at the bottom of their box, which a static control
// cannot, so they draw themselves.
void TForm1::OnDrawItem(const DRAWITEMSTRUCT& item) {
    RECT box = item.rcItem;
    ::FillRect(item.hDC, &box, ::GetSysColorBrush(COLOR_BTNFACE));
    ::SetBkMode(item.hDC, TRANSPARENT);
    ::SetTextColor(item.hDC, ::GetSysColor(::IsWindowEnabled(item.hwndItem) ? COLOR_WINDOWTEXT
                                                                            : COLOR_GRAYTEXT));
    const HGDIOBJ old = ::SelectObject(item.hDC, font_);
    const std::u16string text = Text(item.hwndItem);
    ::DrawTextW(item.hDC, Wide(text), -1, &box, DT_LEFT | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(item.hDC, old);
}

void TForm1::OnActivate(bool active) {
    if (!active) {
        focused_ = ::GetFocus();
    } else if (focused_ && ::IsChild(handle_, focused_)) {
        ::SetFocus(focused_);
    }
}

void ShowError(HWND owner, const std::exception& error) {
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, error.what(), -1, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, error.what(), -1, text.data(), length);
    ::MessageBoxW(owner, text.c_str(), kTitle, MB_OK | MB_ICONERROR);
}

void TForm1::ReportError(const std::exception& error) { ShowError(handle_, error); }

HWND TForm1::CreateControl(std::u16string_view name, const wchar_t* className, DWORD style,
                           DWORD exStyle) {
    const tarvik::TControlLayout& layout = Layout(name);
    const std::u16string text = tarvik::WithCrLf(layout.text);
    if (!layout.enabled) style |= WS_DISABLED;
    if (layout.tabOrder >= 0) style |= WS_TABSTOP;
    const tarvik::TRect place = Place(layout, 0, 0);
    const HWND control =
        ::CreateWindowExW(exStyle, className, Wide(text), WS_CHILD | WS_VISIBLE | style, place.left,
                          place.top, place.width, place.height, handle_,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(name))),
                          ::GetModuleHandleW(nullptr), nullptr);
    if (!control) throw std::runtime_error("A control of the window cannot be created.");
    return control;
}

void TForm1::CreateControls() {
    // Created in the tab order, which a dialog's keyboard follows.
    addrEdit = CreateControl(u"addrEdit", WC_EDITW, ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
    dataEdit = CreateControl(u"dataEdit", WC_EDITW, ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
    ::SendMessageW(dataEdit, EM_SETLIMITTEXT, 0, 0);  // no limit but the system's
    writeBtn = CreateControl(u"writeBtn", WC_BUTTONW, BS_PUSHBUTTON, 0);
    Memo1 = CreateControl(u"Memo1", WC_EDITW,
                          ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | memoScrollBars_,
                          WS_EX_CLIENTEDGE);
    Label1 = CreateControl(u"Label1", WC_STATICW, SS_OWNERDRAW, 0);
    Label2 = CreateControl(u"Label2", WC_STATICW, SS_OWNERDRAW, 0);
    Label6 = CreateControl(u"Label6", WC_STATICW, SS_LEFT | SS_NOPREFIX, 0);
    StatusBar1 =
        CreateControl(u"StatusBar1", STATUSCLASSNAMEW,
                      SBARS_SIZEGRIP | CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER, 0);
    ::SendMessageW(StatusBar1, SB_SIMPLE, TRUE, 0);
}

// A multi-line edit decides at its creation whether it wraps, so the scroll bars are a
// setting that the memo is made with.
void TForm1::SetMemoScrollBars(DWORD scrollBars) { memoScrollBars_ = scrollBars; }

// Fonts are made for the window's DPI, and made anew when it changes.
void TForm1::ApplyFonts() {
    const HFONT font =
        ::CreateFontW(-::MulDiv(8, static_cast<int>(dpi_), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                      FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                      DEFAULT_QUALITY, DEFAULT_PITCH, L"MS Sans Serif");
    const HFONT memoFont = ::CreateFontW(-Scale(12), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                         DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                         DEFAULT_QUALITY, DEFAULT_PITCH, L"Verdana");
    for (const HWND control : {Label1, addrEdit, Label2, dataEdit, writeBtn, StatusBar1, Label6}) {
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    ::SendMessageW(Memo1, WM_SETFONT, reinterpret_cast<WPARAM>(memoFont), FALSE);
    ::DeleteObject(font_);
    ::DeleteObject(memoFont_);
    font_ = font;
    memoFont_ = memoFont;

    // Label6 sizes itself to its text in the new font.
    const HDC dc = ::GetDC(Label6);
    const HGDIOBJ old = ::SelectObject(dc, font_);
    const std::u16string text = Text(Label6);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, Wide(text), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(Label6, dc);
    ::SetWindowPos(Label6, nullptr, 0, 0, size.cx, size.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm1::SetStatus(const std::u16string& text) {
    ::SendMessageW(StatusBar1, SB_SETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(Wide(text)));
}

std::u16string TForm1::Text(HWND control) const {
    std::u16string text(static_cast<std::size_t>(::GetWindowTextLengthW(control)), u'\0');
    ::GetWindowTextW(control, reinterpret_cast<wchar_t*>(text.data()),
                     static_cast<int>(text.size()) + 1);
    return text;
}

int TForm1::Scale(int pixels) const {
    return ::MulDiv(pixels, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI);
}

void TForm1::FormCreate() {
    SetMemoScrollBars(WS_VSCROLL);
    if (!tarvik::RequireSingleDevice()) {
        showMainForm_ = false;
        ::PostQuitMessage(0);
    }
}

void TForm1::writeBtnClick() { SetStatus(tarvik::WriteEntry(Text(addrEdit), Text(dataEdit))); }

void TForm1::dataEditChange() {
    const tarvik::TEntryState state = tarvik::CheckEntry(Text(addrEdit), Text(dataEdit));
    ::SetWindowTextW(writeBtn, Wide(state.writeCaption));
    ::EnableWindow(writeBtn, state.writeEnabled);
    SetStatus(state.statusText);
}

void TForm1::OtherEditChange() { SetStatus(u""); }
