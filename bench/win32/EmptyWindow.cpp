// EmptyWindow.cpp: the lightest real window, built as tarvik.exe is: an empty top-level window
// with the same client size, style and background, and a message loop; with the argument
// "text", one line of text in it. The start-up benchmark measures tarvik.exe against both.
#include <windows.h>

#include <string_view>

namespace {

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR arguments, int) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"EmptyWindow";
    ::RegisterClassExW(&windowClass);
    RECT frame{0, 0, 555, 399};
    ::AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    const HWND window = ::CreateWindowExW(
        0, L"EmptyWindow", L"Empty", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
        frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    // Showing any text at all starts the system's font machinery.
    if (std::wstring_view(arguments) == L"text") {
        ::CreateWindowExW(0, L"STATIC", L"Tarvik", WS_CHILD | WS_VISIBLE, 8, 8, 200, 16, window,
                          nullptr, instance, nullptr);
    }
    ::ShowWindow(window, SW_SHOWNORMAL);
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return 0;
}
