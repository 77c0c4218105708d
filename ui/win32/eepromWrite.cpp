// eepromWrite.cpp: the window's construction from its layout table, its messages and its four
// event handlers.
#include "ui/win32/eepromWrite.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "app/DeviceCheck.h"
#include "logic/EntryCheck.h"
#include "ui/FormLayout.h"
#include "ui/win32/Dpi.h"

namespace {

constexpr wchar_t kClassName[] = L"TForm1";
constexpr wchar_t kTitle[] = L"Tarvik";
// Children are left out of the form's own painting, so that a resize never paints over them.
constexpr DWORD kFormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

const wchar_t* Wide(std::u16string_view text) {
    return reinterpret_cast<const wchar_t*>(text.data());
}

std::size_t Index(const tarvik::TControlLayout& layout) {
    return static_cast<std::size_t>(&layout - std::begin(tarvik::kControls));
}

// The window's frame around a client area of its designed size at dpi, centred on the work
// area of the primary screen, where the window opens.
RECT CentredFrame(UINT dpi) {
    RECT frame{
        0, 0, ::MulDiv(tarvik::kForm.clientWidth, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
        ::MulDiv(tarvik::kForm.clientHeight, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
    AdjustFrame(frame, kFormStyle, dpi, SystemDpiFunctions());
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    ::OffsetRect(&frame, (work.left + work.right - frame.left - frame.right) / 2,
                 (work.top + work.bottom - frame.top - frame.bottom) / 2);
    return frame;
}

DWORD ScrollBarStyle(tarvik::TScrollBars scrollBars) {
    switch (scrollBars) {
        case tarvik::TScrollBars::kNone:
            return 0;
        case tarvik::TScrollBars::kVertical:
            return WS_VSCROLL;
        case tarvik::TScrollBars::kBoth:
            return WS_VSCROLL | WS_HSCROLL;
    }
    return 0;
}

// The toolkit's control for each kind of the layout, with its window class and styles.
struct TWin32Control {
    const wchar_t* className;
    DWORD style;
    DWORD exStyle;
};

TWin32Control Win32Control(const tarvik::TControlLayout& layout, tarvik::TScrollBars scrollBars) {
    using tarvik::TControlKind;
    switch (layout.kind) {
        case TControlKind::kLabel:
            // A static control cannot hold its text at the bottom of its box, so such a label
            // draws itself.
            return {WC_STATICW, layout.textAtBottom ? DWORD{SS_OWNERDRAW} : SS_LEFT | SS_NOPREFIX,
                    0};
        case TControlKind::kEdit:
            return {WC_EDITW, ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
        case TControlKind::kButton:
            return {WC_BUTTONW, BS_PUSHBUTTON, 0};
        case TControlKind::kMemo: {
            DWORD style =
                ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | ScrollBarStyle(scrollBars);
            if (!layout.wrap) style |= ES_AUTOHSCROLL;
            return {WC_EDITW, style, WS_EX_CLIENTEDGE};
        }
        case TControlKind::kStatusBar:
            // Placed by its anchors like every other control, not by itself.
            return {STATUSCLASSNAMEW,
                    (layout.sizeGrip ? DWORD{SBARS_SIZEGRIP} : 0) | CCS_NORESIZE |
                        CCS_NOPARENTALIGN | CCS_NODIVIDER,
                    0};
    }
    return {WC_STATICW, 0, 0};
}

}  // namespace

int ControlId(std::u16string_view name) {
    for (const tarvik::TControlLayout& layout : tarvik::kControls) {
        if (layout.name == name) return static_cast<int>(Index(layout)) + 100;
    }
    return 0;
}

TForm1::TForm1() {
    for (const tarvik::TControlLayout& layout : tarvik::kControls)
        scrollBars_.push_back(layout.scrollBars);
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
    dpi_ = SystemDpi(SystemDpiFunctions());
    const RECT frame = CentredFrame(dpi_);
    handle_ = ::CreateWindowExW(0, kClassName, Wide(tarvik::kForm.caption), kFormStyle, frame.left,
                                frame.top, frame.right - frame.left, frame.bottom - frame.top,
                                nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (!handle_) throw std::runtime_error("The window cannot be created.");
    try {
        fonts_ = MakeFonts();
        CreateControls();
    } catch (...) {
        // No half-made window may outlive the form, nor end the error box that reports it:
        // its destruction posts no quit, for the window never stood.
        ::DestroyWindow(handle_);
        throw;
    }
    // The screen's DPI may have changed since the system's was fixed at sign-in.
    if (const UINT dpi = WindowDpi(handle_, SystemDpiFunctions()); dpi != dpi_)
        OnDpiChanged(dpi, CentredFrame(dpi));
    loaded_ = true;
}

TForm1::~TForm1() {
    if (handle_) ::DestroyWindow(handle_);
    for (const auto& [typeface, font] : fonts_) ::DeleteObject(font);
}

void TForm1::Show(int showCommand) {
    ::ShowWindow(handle_, showCommand);
    if (::IsWindowVisible(handle_) && !::IsIconic(handle_)) ::SetForegroundWindow(handle_);
}

bool TForm1::IsDialogKey(MSG& msg) {
    if (msg.hwnd != handle_ && !::IsChild(handle_, msg.hwnd)) return false;
    if (msg.message == WM_KEYDOWN) {
        switch (msg.wParam) {
            case VK_TAB:
                // The tab order is the table's, whatever the order of the controls; a
                // multi-line edit would keep Tab for itself.
                ::SendMessageW(handle_, WM_NEXTDLGCTL, ::GetKeyState(VK_SHIFT) < 0, FALSE);
                return true;
            case VK_ESCAPE:
                // Nothing here cancels; a multi-line edit would close the window.
                return true;
            case VK_RETURN: {
                // Enter presses the focused button, as in a dialog; a field that takes Enter
                // itself (the memo) gets it, and elsewhere it does nothing.
                const auto code = ::SendMessageW(msg.hwnd, WM_GETDLGCODE, 0, 0);
                if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
                    ::SendMessageW(msg.hwnd, BM_CLICK, 0, 0);
                    return true;
                }
                return !(code & DLGC_WANTALLKEYS);
            }
            default:
                break;
        }
    }
    if (msg.message == WM_CHAR && (msg.wParam == L'\t' || msg.wParam == 0x1B)) return true;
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
            OnSize(wParam, LOWORD(lParam), HIWORD(lParam));
            return 0;
        case WM_DPICHANGED:
            OnDpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_DRAWITEM:
            OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        case WM_ACTIVATE:
            OnActivate(LOWORD(wParam) != WA_INACTIVE, HIWORD(wParam) != 0);
            return 0;
        case WM_SETFOCUS:
            OnSetFocus();
            return 0;
        case WM_NEXTDLGCTL:
            OnNextControl(wParam != 0);
            return 0;
        case WM_SYSCOLORCHANGE:
            OnSysColorChange(wParam, lParam);
            return 0;
        case WM_DESTROY:
            OnDestroy();
            return 0;
        default:
            return ::DefWindowProcW(handle_, message, wParam, lParam);
    }
}

void TForm1::OnCommand(HWND control, int notification) {
    if (!loaded_ || !control || !::IsChild(handle_, control)) return;
    const int index = ::GetDlgCtrlID(control) - 100;
    if (index < 0 || index >= static_cast<int>(std::size(tarvik::kControls))) return;
    const tarvik::TControlLayout& layout = tarvik::kControls[index];
    const bool fired =
        (layout.kind == tarvik::TControlKind::kButton && notification == BN_CLICKED) ||
        (layout.kind == tarvik::TControlKind::kEdit && notification == EN_CHANGE);
    if (!fired) return;
    if (const auto method = tarvik::HandlerMethod<TForm1>(layout.handler)) (this->*method)();
}

tarvik::TRect TForm1::Place(const tarvik::TControlLayout& layout, int growX, int growY) const {
    // Edges scale, not sizes, so that neighbours stay flush at any DPI.
    tarvik::TRect scaled{Scale(layout.rect.left), Scale(layout.rect.top), 0, 0};
    scaled.width = Scale(layout.rect.left + layout.rect.width) - scaled.left;
    scaled.height = Scale(layout.rect.top + layout.rect.height) - scaled.top;
    return tarvik::Anchored(scaled, layout.anchors, growX, growY);
}

void TForm1::OnSize(WPARAM kind, int width, int height) {
    if (!StatusBar1) return;  // sized while it is being made, before its controls exist
    // Minimized, the client area is empty; the controls keep their places for the restore.
    if (kind == SIZE_MINIMIZED) return;
    // Sizes are designed at 96 DPI; the growth is in the window's own pixels.
    const int growX = width - Scale(tarvik::kForm.clientWidth);
    const int growY = height - Scale(tarvik::kForm.clientHeight);
    HDWP positions = ::BeginDeferWindowPos(static_cast<int>(std::size(tarvik::kControls)));
    for (const tarvik::TControlLayout& layout : tarvik::kControls) {
        const tarvik::TRect placed = Place(layout, growX, growY);
        // Every control draws itself anew where it lands: old pixels copied along would
        // leave stale parts of other controls behind.
        UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS;
        if (layout.autoSize) flags |= SWP_NOSIZE;  // it takes its size from its text
        positions =
            ::DeferWindowPos(positions, ::GetDlgItem(handle_, ControlId(layout.name)), nullptr,
                             placed.left, placed.top, placed.width, placed.height, flags);
    }
    ::EndDeferWindowPos(positions);
}

void TForm1::LayOut() {
    RECT client;
    ::GetClientRect(handle_, &client);
    OnSize(::IsIconic(handle_) ? SIZE_MINIMIZED : SIZE_RESTORED, client.right, client.bottom);
    ::RedrawWindow(handle_, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void TForm1::OnDpiChanged(UINT dpi, const RECT& suggested) {
    dpi_ = dpi;
    ApplyFonts();
    ::SetWindowPos(handle_, nullptr, suggested.left, suggested.top,
                   suggested.right - suggested.left, suggested.bottom - suggested.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    // The rectangle may stay as it was, and then no WM_SIZE lays the controls out anew.
    LayOut();
}

void TForm1::OnDrawItem(const DRAWITEMSTRUCT& item) {
    RECT box = item.rcItem;
    ::FillRect(item.hDC, &box, ::GetSysColorBrush(COLOR_BTNFACE));
    ::SetBkMode(item.hDC, TRANSPARENT);
    ::SetTextColor(item.hDC, ::GetSysColor(::IsWindowEnabled(item.hwndItem) ? COLOR_WINDOWTEXT
                                                                            : COLOR_GRAYTEXT));
    const HGDIOBJ old = ::SelectObject(
        item.hDC, reinterpret_cast<HFONT>(::SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
    const std::u16string text = Text(item.hwndItem);
    ::DrawTextW(item.hDC, Wide(text), -1, &box, DT_LEFT | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(item.hDC, old);
}

// As a dialog does: the control that last had the focus gets it back when the window is
// active again, and the window itself never keeps it.
void TForm1::OnActivate(bool active, bool minimized) {
    if (active && !minimized) OnSetFocus();
}

// Common controls take the system's colours when they are made, and learn of a change (high
// contrast switched on, say) only from their top-level window.
void TForm1::OnSysColorChange(WPARAM wParam, LPARAM lParam) {
    for (const tarvik::TControlLayout& layout : tarvik::kControls)
        ::SendMessageW(::GetDlgItem(handle_, ControlId(layout.name)), WM_SYSCOLORCHANGE, wParam,
                       lParam);
}

// The program ends with its window; a window that never stood whole (a control could not
// be made) ends nothing, for its error is still to be reported.
void TForm1::OnDestroy() {
    if (loaded_) ::PostQuitMessage(0);
}

void TForm1::OnSetFocus() {
    const std::vector<HWND> stops = TabStops();
    const bool canTake = focused_ && std::find(stops.begin(), stops.end(), focused_) != stops.end();
    if (canTake) {
        FocusControl(focused_);
    } else if (!stops.empty()) {
        FocusControl(stops.front());
    }
}

// Moves the focus to the next control in the tab order that can take it, round the end.
void TForm1::OnNextControl(bool back) {
    const std::vector<HWND> stops = TabStops();
    if (stops.empty()) return;
    const auto at = std::find(stops.begin(), stops.end(), ::GetFocus());
    std::size_t next = back ? stops.size() - 1 : 0;
    if (at != stops.end()) {
        const auto current = static_cast<std::size_t>(at - stops.begin());
        next = (current + (back ? stops.size() - 1 : 1)) % stops.size();
    }
    FocusControl(stops[next]);
}

// The controls that can take the focus now, in the table's tab order.
std::vector<HWND> TForm1::TabStops() const {
    std::vector<HWND> stops;
    for (const tarvik::TControlLayout* layout : tarvik::kTabOrder) {
        const HWND control = ::GetDlgItem(handle_, ControlId(layout->name));
        if (::IsWindowEnabled(control) && ::IsWindowVisible(control)) stops.push_back(control);
    }
    return stops;
}

// Every control notes when it gains the focus, so that the window gives it back to the one
// the user left it in, however the window was left: a minimize need not deactivate it.
LRESULT CALLBACK TForm1::ControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR, DWORD_PTR form) {
    if (message == WM_SETFOCUS) {
        reinterpret_cast<TForm1*>(form)->focused_ = control;
    } else if (message == WM_NCDESTROY) {
        ::RemoveWindowSubclass(control, ControlProc, 0);
    }
    return ::DefSubclassProc(control, message, wParam, lParam);
}

// An edit that gets the focus from the window has its text selected, as in a dialog.
void TForm1::FocusControl(HWND control) {
    if (::SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        ::SendMessageW(control, EM_SETSEL, 0, -1);
    ::SetFocus(control);
}

void ShowError(HWND owner, const std::exception& error) {
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, error.what(), -1, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, error.what(), -1, text.data(), length);
    ::MessageBoxW(owner, text.c_str(), kTitle, MB_OK | MB_ICONERROR);
}

void TForm1::ReportError(const std::exception& error) { ShowError(handle_, error); }

HWND TForm1::CreateControl(const tarvik::TControlLayout& layout) {
    TWin32Control win32 = Win32Control(layout, scrollBars_[Index(layout)]);
    if (!layout.enabled) win32.style |= WS_DISABLED;
    if (layout.tabOrder >= 0) win32.style |= WS_TABSTOP;
    const tarvik::TRect place = Place(layout, 0, 0);
    // Made without its text: a control given its text before its font lays the text out
    // twice, first in the system's font, and the memo wraps every line of it. Where the
    // layout overlaps two controls (a label's box reaches into the field above it), each
    // draws only its own uncovered part, so that none paints over another.
    const HWND control =
        ::CreateWindowExW(win32.exStyle, win32.className, nullptr,
                          WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | win32.style, place.left,
                          place.top, place.width, place.height, handle_,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(layout.name))),
                          ::GetModuleHandleW(nullptr), nullptr);
    if (!control) throw std::runtime_error("A control of the window cannot be created.");
    ::SetWindowSubclass(control, ControlProc, 0, reinterpret_cast<DWORD_PTR>(this));
    // An edit holds 32767 characters unless told otherwise; 0 leaves only the system's limit.
    if (layout.noLengthLimit) ::SendMessageW(control, EM_SETLIMITTEXT, 0, 0);
    if (layout.kind == tarvik::TControlKind::kStatusBar)
        ::SendMessageW(control, SB_SIMPLE, TRUE, 0);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(layout)), FALSE);
    ::SetWindowTextW(control, Wide(tarvik::WithCrLf(layout.text)));
    if (layout.autoSize) FitToText(control);
    return control;
}

// Made in the table's order, so that each label stands just before its field, where a screen
// reader looks for the field's name. It looks back past any other control to the nearest
// label, so an edit that no label names (the instructions) would take another field's: it
// gets an empty label of its own, never shown, which ends that search. Dynamic Annotation
// would say the same without a window, but wine's oleacc does not take it.
void TForm1::CreateControls() {
    for (const tarvik::TControlLayout& layout : tarvik::kControls) {
        const bool textField =
            layout.kind == tarvik::TControlKind::kEdit || layout.kind == tarvik::TControlKind::kMemo;
        if (textField && (&layout == std::begin(tarvik::kControls) ||
                          tarvik::LabelledField(*(&layout - 1)) != &layout)) {
            if (!::CreateWindowExW(0, WC_STATICW, L"", WS_CHILD, 0, 0, 0, 0, handle_, nullptr,
                                   ::GetModuleHandleW(nullptr), nullptr)) {
                throw std::runtime_error("A control of the window cannot be created.");
            }
        }
        CreateControl(layout);
    }
    auto control = [this](std::u16string_view name) {
        return ::GetDlgItem(handle_, ControlId(name));
    };
    Label1 = control(u"Label1");
    addrEdit = control(u"addrEdit");
    Label2 = control(u"Label2");
    dataEdit = control(u"dataEdit");
    writeBtn = control(u"writeBtn");
    StatusBar1 = control(u"StatusBar1");
    Memo1 = control(u"Memo1");
    Label6 = control(u"Label6");
}

void TForm1::SetScrollBars(std::u16string_view name, tarvik::TScrollBars scrollBars) {
    scrollBars_[static_cast<std::size_t>(ControlId(name) - 100)] = scrollBars;
}

// One font for each typeface the layout names, made for the window's DPI.
TForm1::TFonts TForm1::MakeFonts() const {
    TFonts fonts;
    for (const tarvik::TControlLayout& layout : tarvik::kControls) {
        const tarvik::TTypeface* typeface = Typeface(layout);
        if (std::ranges::find(fonts, typeface, &TFonts::value_type::first) != fonts.end()) continue;
        fonts.emplace_back(
            typeface,
            ::CreateFontW(-Scale(typeface->pixelHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                          DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH, Wide(std::u16string(typeface->face))));
    }
    return fonts;
}

const tarvik::TTypeface* TForm1::Typeface(const tarvik::TControlLayout& layout) {
    return layout.font ? layout.font : &tarvik::kForm.font;
}

HFONT TForm1::FontFor(const tarvik::TControlLayout& layout) const {
    const tarvik::TTypeface* typeface = Typeface(layout);
    return std::ranges::find(fonts_, typeface, &TFonts::value_type::first)->second;
}

// Fonts are made anew when the DPI changes; the old ones go once no control uses them.
void TForm1::ApplyFonts() {
    const TFonts old = std::exchange(fonts_, MakeFonts());
    for (const tarvik::TControlLayout& layout : tarvik::kControls) {
        const HWND control = ::GetDlgItem(handle_, ControlId(layout.name));
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(layout)), FALSE);
        if (layout.autoSize) FitToText(control);
    }
    for (const auto& [typeface, font] : old) ::DeleteObject(font);
}

// Sizes an auto-sized control to its text in its font.
void TForm1::FitToText(HWND control) const {
    const HDC dc = ::GetDC(control);
    const HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    const std::u16string text = Text(control);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, Wide(text), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    ::SetWindowPos(control, nullptr, 0, 0, size.cx, size.cy,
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
    SetScrollBars(u"Memo1", tarvik::TScrollBars::kVertical);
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
