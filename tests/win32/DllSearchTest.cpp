// DllSearchTest.cpp: the DPI function looked up at run time comes from the system's own
// shcore.dll, never from one planted beside the program, which Windows would load first.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "ui/win32/Dpi.h"

namespace {

TEST(DllSearchTest, PlantedShcoreBesideTheProgramIsNotLoaded) {
    wchar_t self[MAX_PATH];
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(self).parent_path() / "shcore.dll"))
        << "no planted shcore.dll to refuse";
    const TDpiFunctions& found = SystemDpiFunctions();
    ASSERT_NE(found.getDpiForMonitor, nullptr);
    UINT x = 0, y = 0;
    const HMONITOR monitor = ::MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
    ASSERT_EQ(found.getDpiForMonitor(monitor, 0, &x, &y), S_OK);
    EXPECT_NE(y, 77u) << "the planted shcore.dll was loaded";
}

}  // namespace
