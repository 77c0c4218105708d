// BoardFaultTest.cpp: the simulated boards on Windows under killed writers and a held lock.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "device/Zonbrel.h"
#include "sim/Storage.h"
#include "tests/FakeClock.h"
#include "tests/NumberedWrites.h"
#include "tests/SimFolder.h"

namespace {

using tarvik_test::Filled;
using tarvik_test::SimFolder;
using tarvik_test::WriteNumber;

// zonbrel-call.exe, which stands beside this test.
std::wstring ZonbrelCall() {
    std::wstring self(MAX_PATH, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), MAX_PATH));
    return self.substr(0, self.find_last_of(L"\\/") + 1) + L"zonbrel-call.exe";
}

// Starts a writer that numbers its writes from `first` and reports each one acknowledged,
// lets it run for `milliseconds` after its first report, terminates it, and returns the last
// write number it reported, if any. Timed from the first report, not from the start, as wine
// takes anywhere from 50 ms to over a second to start a process on a busy machine.
std::optional<std::uint32_t> TerminatedWriter(std::uint32_t first, DWORD milliseconds) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 20)) return std::nullopt;
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    std::wstring command = L"\"" + ZonbrelCall() + L"\" hammer " + std::to_wstring(first);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    PROCESS_INFORMATION process{};
    const bool started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                                          nullptr, nullptr, &startup, &process);
    ::CloseHandle(writeEnd);
    std::string output;
    char chunk[4096];
    DWORD n = 0;
    if (started) {
        // A writer whose writes all fail reports nothing: give up on it after 10 s.
        const ULONGLONG deadline = ::GetTickCount64() + 10000;
        while (output.find('\n') == std::string::npos && ::GetTickCount64() < deadline) {
            DWORD available = 0;
            if (!::PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) break;
            if (available == 0) {
                ::Sleep(1);
            } else if (::ReadFile(readEnd, chunk, sizeof chunk, &n, nullptr) && n > 0) {
                output.append(chunk, n);
            }
        }
        ::Sleep(milliseconds);
        ::TerminateProcess(process.hProcess, 1);
        ::WaitForSingleObject(process.hProcess, INFINITE);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    while (::ReadFile(readEnd, chunk, sizeof chunk, &n, nullptr) && n > 0) output.append(chunk, n);
    ::CloseHandle(readEnd);
    return tarvik_test::LastReported(output);
}

// Writers terminated at any moment leave the board whole, holding the last write they
// acknowledged or the one they were in the midst of: none torn, none acknowledged and lost.
TEST(WindowsBoardFaultTest, TerminatedWritersTearNothingAndLoseNothing) {
    SimFolder sim;
    sim.Attach(1);
    std::mt19937 random(12345);
    constexpr int kKills = 200;
    int torn = 0, lost = 0, acknowledged = 0, unacknowledged = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const std::uint32_t first = 1 + static_cast<std::uint32_t>(kill) * 1000000;
        // A write takes a few milliseconds: the kills fall at every point of several writes.
        const std::optional<std::uint32_t> last =
            TerminatedWriter(first, static_cast<DWORD>(random() % 40));
        const std::optional<std::uint32_t> held = WriteNumber(sim.Read("board1"));
        if (!held) ++torn;
        if (last) {
            ++acknowledged;
            if (held && *held != *last && *held != *last + 1) ++lost;
            if (held && *held == *last + 1) ++unacknowledged;
        }
        ASSERT_EQ(sim.Boards(), std::vector<std::string>{"board1"}) << "after kill " << kill;
    }
    std::printf(
        "%d writers terminated, %d after an acknowledged write, %d with one more write "
        "done but not yet acknowledged\n",
        kKills, acknowledged, unacknowledged);
    EXPECT_EQ(torn, 0) << "boards torn in " << kKills << " kills";
    EXPECT_EQ(lost, 0) << "acknowledged writes lost in " << kKills << " kills";
    EXPECT_GT(acknowledged, kKills / 2) << "the writers were mostly killed before they wrote";
    // The next write clears what the killed writers left behind.
    const std::uint8_t byte = 0x01;
    EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte), 0u);
    EXPECT_EQ(sim.Names(), (std::vector<std::string>{".door", ".lock", "board1.board"}));
}

TEST(WindowsHeldLockTest, WriteGivesUpAsBusyWithinTheBound) {
    SimFolder sim;
    sim.Attach(1);
    std::optional<zonbrel_sim::FolderLock> holder(std::in_place, sim.path());
    ASSERT_TRUE(holder->ok());
    // On the library's own clock, the tick count: another, finer one may see its 3 s a
    // fraction of a millisecond short.
    const auto start = std::chrono::milliseconds(::GetTickCount64());
    const std::uint8_t byte = 0x01;
    EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte), 170u);
    const auto waited = std::chrono::milliseconds(::GetTickCount64()) - start;
    holder.reset();
    EXPECT_GE(waited, std::chrono::seconds(3));
    EXPECT_LT(waited, std::chrono::seconds(8));
    EXPECT_EQ(sim.Read("board1"), Filled(0xFF));
    EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte), 0u);
}

// A reader who opens the lock with a share mode that lets nobody write it keeps writers out
// of the file itself: they wait for him as for a held lock, to the bound (on a clock that
// jumps to it), never refused at once and never let through, and go on once he lets go.
TEST(WindowsHeldLockTest, LockFileOpenedSharingNoWriteIsWaitedFor) {
    namespace os = zonbrel_sim::os;
    SimFolder sim;
    sim.Attach(1);
    tarvik_test::TableGuard table;
    tarvik_test::UseFakeClock(os::System());
    const HANDLE reader = ::CreateFileW((sim.path() / L".lock").c_str(), GENERIC_READ,
                                        FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    const std::uint8_t byte = 0x01;
    EXPECT_EQ(sim.boards().WriteOnlyBoard(0, 1, &byte), 170u);
    ::CloseHandle(reader);
    EXPECT_EQ(sim.boards().WriteOnlyBoard(1, 1, &byte), 0u);
    table.Restore();
    const zonbrel_sim::Eeprom board = sim.Read("board1");
    EXPECT_EQ((std::vector<std::uint8_t>{board[0], board[1]}),
              (std::vector<std::uint8_t>{0xFF, 0x01}));
}

// The lock files the library makes let only their user in: their DACL allows the process's
// user and, under wine, which gives every file to it, the system, and nobody else. (Under wine
// it is read back from the file's Unix mode.) So no other account can open them to lock them.
TEST(WindowsHeldLockTest, LockFilesLetOnlyTheirUserIn) {
    SimFolder sim;
    sim.Attach(1);
    HANDLE token = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    std::vector<DWORD> user(256);
    DWORD size = 0;
    ASSERT_TRUE(::GetTokenInformation(token, TokenUser, user.data(),
                                      static_cast<DWORD>(user.size() * sizeof(DWORD)), &size));
    ::CloseHandle(token);
    const PSID self = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    for (const wchar_t* name : {L".lock", L".door"}) {
        const std::string shown = std::filesystem::path(name).string();
        const std::wstring path = (sim.path() / name).native();
        ::GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
        std::vector<DWORD> buffer(size / sizeof(DWORD) + 1);
        ASSERT_TRUE(::GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, buffer.data(), size,
                                       &size));
        BOOL present = FALSE, defaulted = FALSE;
        ACL* dacl = nullptr;
        ASSERT_TRUE(::GetSecurityDescriptorDacl(buffer.data(), &present, &dacl, &defaulted));
        ASSERT_TRUE(present && dacl) << "a null DACL lets everyone in";
        int allowingSelf = 0;
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            void* ace = nullptr;
            ASSERT_TRUE(::GetAce(dacl, i, &ace));
            const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
            if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
            const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
            if (::IsWellKnownSid(sid, WinLocalSystemSid)) continue;
            EXPECT_TRUE(::EqualSid(sid, self)) << shown << " lets another account in";
            allowingSelf += ::EqualSid(sid, self) ? 1 : 0;
        }
        EXPECT_GT(allowingSelf, 0) << shown;
    }
}

// Where the process's user cannot be told, no lock file is made that might let another in:
// the first write to a folder refuses (5) and makes nothing; once he can be, it goes through.
TEST(WindowsHeldLockTest, UserWhoCannotBeToldMakesNoLockFile) {
    SimFolder sim;
    const auto names = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(sim.path())) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    tarvik_test::TableGuard table;
    zonbrel_sim::os::System().userSid = [](std::vector<std::uint32_t>&) { return false; };
    EXPECT_EQ(sim.boards().Attach("board1"), 5u);
    EXPECT_EQ(names(), std::vector<std::string>{});
    table.Restore();
    EXPECT_EQ(sim.boards().Attach("board1"), 0u);
    EXPECT_EQ(names(), (std::vector<std::string>{".door", ".lock", "board1.board"}));
}

// A board that is another name of a file outside the folder (a hard link) is not protected:
// that would make the file elsewhere read-only too. Nor is the file elsewhere changed.
TEST(WindowsHeldLockTest, ProtectLeavesAHardLinkedBoardAlone) {
    SimFolder outside;
    SimFolder sim;
    sim.Attach(1);
    const std::filesystem::path victim = outside.path() / L"victim";
    const std::filesystem::path board = sim.path() / L"board1.board";
    std::filesystem::copy_file(board, victim);
    std::filesystem::remove(board);
    ASSERT_TRUE(::CreateHardLinkW(board.c_str(), victim.c_str(), nullptr));
    EXPECT_EQ(sim.boards().Protect("board1", true), 5u);
    EXPECT_EQ(::GetFileAttributesW(victim.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

// A reader who holds a board open: Windows replaces no file that is open, so its writes are
// refused (5) at once, and go through again once he lets go.
TEST(WindowsHeldLockTest, BoardHeldOpenRefusesWritesUntilLetGo) {
    SimFolder sim;
    sim.Attach(1);
    const HANDLE reader = ::CreateFileW((sim.path() / L"board1.board").c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    const std::uint8_t byte = 0x01;
    EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte), 5u) << "the board held open";
    ::CloseHandle(reader);
    EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 1, 1, &byte), 0u) << "the board let go";
    const zonbrel_sim::Eeprom board = sim.Read("board1");
    EXPECT_EQ((std::vector<std::uint8_t>{board[0], board[1]}),
              (std::vector<std::uint8_t>{0xFF, 0x01}));
}

}  // namespace
