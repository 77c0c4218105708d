// DpiTest.cpp: the DPI functions' fallbacks on each Windows: 10 1607 and later, 8.1 up to
// 10 1511, and 7, as the run-time lookups find them.
#include <gtest/gtest.h>
#include <windows.h>

#include "ui/win32/Dpi.h"

namespace {

// Runs WindowDpi, SystemDpi and AdjustFrame on hand-made tables of function pointers, where a null
// entry plays a function that the system lacks. The fakes answer 168, 144 and 120 DPI, so the
// number that comes back tells which of them was asked. Where no fake can answer, the expected
// value is read from the real screen at run time. The last test looks at the table that the
// running system really yields.
UINT WINAPI WindowAt168(HWND) { return 168; }
UINT WINAPI SystemAt144() { return 144; }
HRESULT WINAPI MonitorAt120(HMONITOR, int type, UINT* x, UINT* y) {
    if (type != 0) return E_INVALIDARG;  // only the effective DPI is asked for
    *x = *y = 120;
    return S_OK;
}
HRESULT WINAPI MonitorFails(HMONITOR, int, UINT*, UINT*) { return E_INVALIDARG; }
BOOL WINAPI FrameOfTen(RECT* frame, DWORD, BOOL, DWORD, UINT dpi) {
    ::InflateRect(frame, static_cast<int>(dpi) / 10, static_cast<int>(dpi) / 10);
    return TRUE;
}

int ScreenDpi() {
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi;
}

struct DpiCase {
    const char* name;
    // In order: DPI for a window, DPI for the system, frame adjustment, DPI for a monitor.
    TDpiFunctions functions;
    int windowDpi;  // 0: the screen's
    int systemDpi;  // 0: the screen's
};

// GoogleTest finds this by its name and signature; without it, a failure would print the case as
// raw bytes.
void PrintTo(const DpiCase& c, std::ostream* os) { *os << c.name; }

class DpiTest : public testing::TestWithParam<DpiCase> {};

TEST_P(DpiTest, TakesTheNewestFunctionThere) {
    const DpiCase& c = GetParam();
    const HWND window = ::CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                          nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(static_cast<int>(WindowDpi(window, c.functions)),
              c.windowDpi ? c.windowDpi : ScreenDpi());
    EXPECT_EQ(static_cast<int>(SystemDpi(c.functions)), c.systemDpi ? c.systemDpi : ScreenDpi());
    ::DestroyWindow(window);
}

// Windows10 offers both 168 and 120 for the window and expects 168: the window's function goes
// before the monitor's. Windows81MonitorFails has a function that returns an error, which must
// lead to the screen's DPI just as a null one does.
INSTANTIATE_TEST_SUITE_P(
    Table, DpiTest,
    testing::Values(
        DpiCase{"Windows10", {WindowAt168, SystemAt144, FrameOfTen, MonitorAt120}, 168, 144},
        DpiCase{"Windows81", {nullptr, nullptr, nullptr, MonitorAt120}, 120, 0},
        DpiCase{"Windows81MonitorFails", {nullptr, nullptr, nullptr, MonitorFails}, 0, 0},
        DpiCase{"Windows7", {nullptr, nullptr, nullptr, nullptr}, 0, 0}),
    [](const auto& test) { return test.param.name; });

TEST(AdjustFrameTest, ForTheDpiWhereItCanElseForTheSystems) {
    RECT forDpi{0, 0, 100, 100};
    // FrameOfTen widens each side by 200 / 10 = 20, so 0 becomes -20 and 100 becomes 120.
    AdjustFrame(forDpi, WS_OVERLAPPEDWINDOW, 200, {nullptr, nullptr, FrameOfTen, nullptr});
    EXPECT_EQ(forDpi.left, -20);
    EXPECT_EQ(forDpi.right, 120);

    RECT expected{0, 0, 100, 100};
    ::AdjustWindowRectEx(&expected, WS_OVERLAPPEDWINDOW, FALSE, 0);
    RECT system{0, 0, 100, 100};
    // With an empty table the 200 has no effect: the frame must equal the one AdjustWindowRectEx
    // gives.
    AdjustFrame(system, WS_OVERLAPPEDWINDOW, 200, {});
    EXPECT_TRUE(::EqualRect(&system, &expected));
}

// Wine's user32 and shcore have them all, as Windows 10 1607 and later do.
TEST(SystemDpiFunctionsTest, FindsTheSystemsOwn) {
    const TDpiFunctions& found = SystemDpiFunctions();
    EXPECT_NE(found.getDpiForWindow, nullptr);
    EXPECT_NE(found.getDpiForSystem, nullptr);
    EXPECT_NE(found.adjustWindowRectExForDpi, nullptr);
    EXPECT_NE(found.getDpiForMonitor, nullptr);
}

}  // namespace
