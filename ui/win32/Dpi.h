// Dpi.h: the DPI of the window and of the system, through the newest of the system's DPI
// functions that this Windows has, looked up at run time so that Windows 7 SP1 still runs it.
#pragma once

#include <windows.h>

// The DPI functions newer than Windows 7; null where this Windows lacks one.
struct TDpiFunctions {
    UINT(WINAPI* getDpiForWindow)(HWND);                                      // Windows 10 1607
    UINT(WINAPI* getDpiForSystem)();                                          // Windows 10 1607
    BOOL(WINAPI* adjustWindowRectExForDpi)(RECT*, DWORD, BOOL, DWORD, UINT);  // Windows 10 1607
    HRESULT(WINAPI* getDpiForMonitor)(HMONITOR, int, UINT*, UINT*);  // Windows 8.1, shcore.dll
};

// The ones this Windows has, looked up once.
const TDpiFunctions& SystemDpiFunctions();

// The DPI the system scales for, fixed at sign-in; the screen's where the functions lack it.
UINT SystemDpi(const TDpiFunctions& functions);

// The DPI of the screen the window is on: its own from Windows 10 1607, its monitor's from
// Windows 8.1, and before that the system's, which every window has there.
UINT WindowDpi(HWND window, const TDpiFunctions& functions);

// Grows a client rectangle into the frame of a window with this style at dpi; at the system's
// DPI where the functions cannot do it for another.
void AdjustFrame(RECT& frame, DWORD style, UINT dpi, const TDpiFunctions& functions);
