// FakeShcore.cpp: a shcore.dll planted beside a program: its GetDpiForMonitor answers 77 DPI,
// which no screen has, so that a caller can tell it from the system's.
#include <windows.h>

extern "C" __declspec(dllexport) HRESULT WINAPI GetDpiForMonitor(HMONITOR, int, UINT* x, UINT* y) {
    *x = *y = 77;
    return S_OK;
}
