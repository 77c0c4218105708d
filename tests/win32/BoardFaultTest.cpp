// BoardFaultTest.cpp: the simulated boards on Windows under killed writers and a held lock.
#include <Zonbrel.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "SimFolder.h"

namespace {

using tarvik_test::Filled;
using tarvik_test::SimFolder;

// zonbrel-call.exe, which stands beside this test.
std::wstring ZonbrelCall() {
    std::wstring self(MAX_PATH, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), MAX_PATH));
    return self.substr(0, self.find_last_of(L"\\/") + 1) + L"zonbrel-call.exe";
}

TEST(BoardFaultTest, TerminatedWriterLeavesOneWholePattern) {
    SimFolder sim;
    sim.Attach(1);
    std::mt19937 random(12345);
    constexpr int kKills = 200;
    int torn = 0, changed = 0;
    zonbrel_sim::Eeprom before = Filled(0xFF);
    for (int kill = 0; kill < kKills; ++kill) {
        std::wstring command = L"\"" + ZonbrelCall() + L"\" hammer";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                     nullptr, &startup, &process));
        ::Sleep(60 + random() % 100);  // wine takes some 50 ms to start a process
        ::TerminateProcess(process.hProcess, 1);
        ::WaitForSingleObject(process.hProcess, INFINITE);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        const zonbrel_sim::Eeprom now = sim.Read("board1");
        if (now != Filled(0xAA) && now != Filled(0x55) && now != Filled(0xFF)) ++torn;
        changed += now != before;
        before = now;
        ASSERT_EQ(sim.Boards(), std::vector<std::string>{"board1"}) << "after kill " << kill;
    }
    EXPECT_EQ(torn, 0) << "boards torn in " << kKills << " kills";
    int leftBehind = 0;
    for (const auto& file : std::filesystem::directory_iterator(sim.path()))
        leftBehind += file.path().extension() == ".tmp";
    std::printf("%d kills, the board changed by %d of them, %d temporaries left by the last\n",
                kKills, changed, leftBehind);
    EXPECT_GT(changed, kKills / 5) << "the writers were mostly killed before they wrote";
    // The next write clears what the killed writers left behind.
    const std::uint8_t byte = 0x01;
    EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte), +ZONBREL_SUCCESS);
    EXPECT_EQ(sim.Names(), (std::vector<std::string>{".lock", "board1.board"}));
}

TEST(HeldLockTest, WriteGivesUpAsBusyWithinTheBound) {
    SimFolder sim;
    sim.Attach(1);
    const HANDLE holder =
        ::CreateFileW((sim.path() / ".lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    OVERLAPPED whole{};
    ASSERT_TRUE(::LockFileEx(holder, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole));
    const auto start = std::chrono::steady_clock::now();
    const std::uint8_t byte = 0x01;
    EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte), +ZONBREL_BUSY);
    const auto waited = std::chrono::steady_clock::now() - start;
    ::CloseHandle(holder);
    EXPECT_GE(waited, std::chrono::seconds(3));
    EXPECT_LT(waited, std::chrono::seconds(8));
    EXPECT_EQ(sim.Read("board1"), Filled(0xFF));
    EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte), +ZONBREL_SUCCESS);
}

}  // namespace
