// eepromWrite.h: Tarvik's window made with the Windows API, which passes the user's actions to
// the entry logic.
#pragma once

#include <windows.h>

#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/FormLayout.h"

// The id of a control of the window: its place in the layout table, plus 100.
int ControlId(std::u16string_view name);

// Reports an error in a message box with the error icon, as a toolkit's default error report
// does; owner is null when there is no window to own it.
void ShowError(HWND owner, const std::exception& error);

class TForm1 {
public:
    // Runs FormCreate over the stored layout, then builds the window from it, hidden. When the
    // device check fails, ShowMainForm() is false, a quit has been posted and there is no
    // window: the caller must not show it.
    TForm1();
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    HWND Handle() const { return handle_; }
    bool ShowMainForm() const { return showMainForm_; }

    // Shows the window centred on its screen as showCommand (the program's nCmdShow) asks;
    // once active, the focus is in the first field, its text selected, as in a dialog.
    void Show(int showCommand);

    // The controls' events, which the stored layout names.
    void writeBtnClick();
    void dataEditChange();
    void OtherEditChange();

    // Gives the window a dialog's keyboard: Tab and Shift+Tab in the tab order, Alt+W, Enter
    // on the focused button; Escape does nothing. True when it has handled msg, which must
    // then not be dispatched again.
    bool IsDialogKey(MSG& msg);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(HWND control, int notification);
    void OnSize(WPARAM kind, int width, int height);
    void OnDpiChanged(UINT dpi, const RECT& suggested);
    void OnDrawItem(const DRAWITEMSTRUCT& item);
    void OnActivate(bool active, bool minimized);
    void OnSetFocus();
    void OnSysColorChange(WPARAM wParam, LPARAM lParam);
    void OnDestroy();
    void OnNextControl(bool back);
    void ReportError(const std::exception& error);

    void CreateHandles();
    void CreateControls();
    HWND CreateControl(const tarvik::TControlLayout& layout);
    void SetScrollBars(std::u16string_view name, tarvik::TScrollBars scrollBars);
    std::vector<HWND> TabStops() const;
    static LRESULT CALLBACK ControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR, DWORD_PTR form);
    void FocusControl(HWND control);
    using TFonts = std::vector<std::pair<const tarvik::TTypeface*, HFONT>>;
    TFonts MakeFonts() const;
    static const tarvik::TTypeface* Typeface(const tarvik::TControlLayout& layout);
    HFONT FontFor(const tarvik::TControlLayout& layout) const;
    void ApplyFonts();
    void FitToText(HWND control) const;
    void LayOut();
    void SetStatus(const std::u16string& text);
    std::u16string Text(HWND control) const;
    int Scale(int pixels) const;
    // Where a control stands once the client area has grown by growX and growY pixels.
    tarvik::TRect Place(const tarvik::TControlLayout& layout, int growX, int growY) const;

    void FormCreate();

    HWND Label1 = nullptr;
    HWND addrEdit = nullptr;
    HWND Label2 = nullptr;
    HWND dataEdit = nullptr;
    HWND writeBtn = nullptr;
    HWND StatusBar1 = nullptr;
    HWND Memo1 = nullptr;
    HWND Label6 = nullptr;

    HWND handle_ = nullptr;
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    TFonts fonts_;            // one per typeface, made for the window's DPI
    HWND focused_ = nullptr;  // the control that last had the focus, which it gets back
    bool loaded_ = false;     // set once the initial texts stand, so they fire no handler
    bool showMainForm_ = true;
    // Per control, as stored and then as FormCreate sets them: a multi-line edit decides at its
    // creation whether it wraps, so the bars are a setting that it is made with.
    std::vector<tarvik::TScrollBars> scrollBars_;
};
