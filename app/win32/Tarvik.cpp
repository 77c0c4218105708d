// Tarvik.cpp: the entry sequence on Windows: create the window, run the message loop.
#include <windows.h>
// After windows.h, which it builds on.
#include <commctrl.h>

#include <exception>

#include "ui/win32/eepromWrite.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
    try {
        const INITCOMMONCONTROLSEX controls{sizeof controls,
                                            ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
        ::InitCommonControlsEx(&controls);
        TForm1 Form1;
        // Not shown when the device check failed: the quit it posted ends the loop at once.
        if (Form1.ShowMainForm()) Form1.Show(showCommand);
        MSG msg;
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (!Form1.IsDialogKey(msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        }
        return 0;
    } catch (const std::exception& error) {
        ShowError(nullptr, error);
        return 1;
    }
}
