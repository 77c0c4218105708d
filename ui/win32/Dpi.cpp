// Dpi.cpp: the DPI of the window and of the system, from the newest functions there are.
#include "ui/win32/Dpi.h"

namespace {

template <typename Function>
Function Lookup(HMODULE module, const char* name) {
    if (!module) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

// MONITOR_DPI_TYPE's MDT_EFFECTIVE_DPI: what the user's scaling setting makes of the screen.
constexpr int kEffectiveDpi = 0;

}  // namespace

const TDpiFunctions& SystemDpiFunctions() {
    static const TDpiFunctions functions = [] {
        const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
        // From the system folder only, never from beside the program. Windows 7 has no
        // shcore.dll, and without its loader update not this flag either: null then.
        const HMODULE shcore =
            ::LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return TDpiFunctions{
            Lookup<decltype(TDpiFunctions::getDpiForWindow)>(user32, "GetDpiForWindow"),
            Lookup<decltype(TDpiFunctions::getDpiForSystem)>(user32, "GetDpiForSystem"),
            Lookup<decltype(TDpiFunctions::adjustWindowRectExForDpi)>(user32,
                                                                      "AdjustWindowRectExForDpi"),
            Lookup<decltype(TDpiFunctions::getDpiForMonitor)>(shcore, "GetDpiForMonitor")};
    }();
    return functions;
}

UINT SystemDpi(const TDpiFunctions& functions) {
    if (functions.getDpiForSystem) return functions.getDpiForSystem();
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return static_cast<UINT>(dpi);
}

UINT WindowDpi(HWND window, const TDpiFunctions& functions) {
    if (functions.getDpiForWindow) return functions.getDpiForWindow(window);
    if (functions.getDpiForMonitor) {
        UINT dpiX = 0, dpiY = 0;
        const HMONITOR monitor = ::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
        if (SUCCEEDED(functions.getDpiForMonitor(monitor, kEffectiveDpi, &dpiX, &dpiY)))
            return dpiY;
    }
    return SystemDpi(functions);
}

void AdjustFrame(RECT& frame, DWORD style, UINT dpi, const TDpiFunctions& functions) {
    if (functions.adjustWindowRectExForDpi) {
        functions.adjustWindowRectExForDpi(&frame, style, FALSE, 0, dpi);
    } else {
        ::AdjustWindowRectEx(&frame, style, FALSE, 0);
    }
}
