// BoardFaultTest.cpp: simulated boards under crashes, concurrent writers and storage faults.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "device/Zonbrel.h"
#include "tests/NumberedWrites.h"
#include "tests/SimFolder.h"

namespace {

using tarvik_test::Filled;
using tarvik_test::SimFolder;
using zonbrel_sim::Eeprom;

// Runs body in a child process, which ends with its result as exit status.
pid_t Spawn(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    return pid;
}

int ExitStatus(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Writers killed at any moment leave the board whole, holding the last write they
// acknowledged or the one they were in the midst of: none torn, none acknowledged and lost.
TEST(BoardFaultTest, KilledWritersTearNothingAndLoseNothing) {
    SimFolder sim;
    sim.Attach(1);
    std::mt19937 random(12345);
    constexpr int kKills = 500;
    int torn = 0, lost = 0, acknowledged = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        int reports[2];
        ASSERT_EQ(::pipe(reports), 0);
        const auto first = 1 + static_cast<std::uint32_t>(kill) * 1000000;
        const pid_t writer = Spawn([&] {
            ::close(reports[0]);
            for (std::uint32_t i = first;; ++i) {
                const tarvik_test::Board board = tarvik_test::NumberedBoard(i);
                if (CustomEEPROMWrite(OnlyDeviceIndex, 0, 0x200, board.data()) != 0) continue;
                const std::string line = std::to_string(i) + "\n";
                if (::write(reports[1], line.data(), line.size()) < 0) return 1;
            }
        });
        ::close(reports[1]);
        // Timed from the writer's first acknowledged write, not from its start: under an
        // emulator a write takes longer than a native start. A writer whose writes all fail
        // reports nothing; it is given up on after 10 s.
        std::string output;
        char chunk[4096];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (output.find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd wait{reports[0], POLLIN, 0};
            if (::poll(&wait, 1, 100) <= 0) continue;
            const ssize_t n = ::read(reports[0], chunk, sizeof chunk);
            if (n <= 0) break;
            output.append(chunk, static_cast<std::size_t>(n));
        }
        // A write takes a few milliseconds: the kills fall at every point of several writes.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 8000));
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        for (ssize_t n; (n = ::read(reports[0], chunk, sizeof chunk)) > 0;)
            output.append(chunk, static_cast<std::size_t>(n));
        ::close(reports[0]);
        const std::optional<std::uint32_t> last = tarvik_test::LastReported(output);
        const std::optional<std::uint32_t> held = tarvik_test::WriteNumber(sim.Read("board1"));
        if (!held) ++torn;
        if (last) {
            ++acknowledged;
            if (held && *held != *last && *held != *last + 1) ++lost;
        }
        ASSERT_EQ(sim.Boards(), std::vector<std::string>{"board1"}) << "after kill " << kill;
    }
    std::printf("%d writers killed, %d after an acknowledged write\n", kKills, acknowledged);
    EXPECT_EQ(torn, 0) << "boards torn in " << kKills << " kills";
    EXPECT_EQ(lost, 0) << "acknowledged writes lost in " << kKills << " kills";
    EXPECT_GT(acknowledged, kKills / 2) << "the writers were mostly killed before they wrote";
    RecordProperty("kills", kKills);
}

TEST(BoardFaultTest, WritersOfDisjointRangesAllLand) {
    SimFolder sim;
    sim.Attach(1);
    constexpr int kWriters = 4, kWrites = 60;
    constexpr std::uint32_t kRange = 0x80;
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.push_back(Spawn([w] {
            for (int i = 1; i <= kWrites; ++i) {
                const Eeprom pattern = Filled(static_cast<std::uint8_t>(w * kWrites + i));
                const auto address = static_cast<std::uint32_t>(w) * kRange;
                if (CustomEEPROMWrite(OnlyDeviceIndex, address, kRange, pattern.data()) != 0) {
                    return 1;
                }
            }
            return 0;
        }));
    }
    for (const pid_t writer : writers) EXPECT_EQ(ExitStatus(writer), 0);
    const Eeprom board = sim.Read("board1");
    for (std::uint32_t at = 0; at < 0x200; ++at) {
        ASSERT_EQ(board[at], (at / kRange + 1) * kWrites) << "lost update at " << at;
    }
}

// Writers that keep the lock only for a write each are served about in turn: none waits out
// the bound and gives up as busy, though one that has just let the lock go is at once back
// for it.
TEST(BoardFaultTest, EightBusyWritersAreServedInTurn) {
    SimFolder sim;
    sim.Attach(1);
    constexpr int kWriters = 8, kWrites = 1500;
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.push_back(Spawn([w] {
            int busy = 0, failed = 0;
            std::chrono::steady_clock::duration longest{};
            for (int i = 1; i <= kWrites; ++i) {
                const auto byte = static_cast<std::uint8_t>(i);
                const auto start = std::chrono::steady_clock::now();
                const std::uint32_t status =
                    CustomEEPROMWrite(OnlyDeviceIndex, static_cast<std::uint32_t>(w), 1, &byte);
                longest = std::max(longest, std::chrono::steady_clock::now() - start);
                if (status == 170) ++busy;
                if (status != 0) ++failed;
            }
            std::printf(
                "writer %d: %d writes given up as busy, longest %lld ms\n", w, busy,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()));
            std::fflush(stdout);
            return std::min(failed, 100) + (busy > 0 ? 100 : 0);
        }));
    }
    for (const pid_t writer : writers) EXPECT_EQ(ExitStatus(writer), 0) << "100 and up: busy";
    const Eeprom board = sim.Read("board1");
    // Each writer's byte holds its last write's number: 1500, that is 0x5DC.
    for (std::size_t w = 0; w < kWriters; ++w) EXPECT_EQ(board[w], 0xDC) << "writer " << w;
}

TEST(BoardFaultTest, CorruptedStorageFailsTheWrite) {
    SimFolder sim;
    sim.Attach(1);
    ASSERT_EQ(sim.boards().CorruptNextWrite("board1"), 0u);
    const std::uint8_t sentinel[] = {0x01, 0xD0, 0x01, 0x61};
    EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 4, sentinel), 29u);
    EXPECT_NE(sim.Read("board1")[0], 0x01);
    EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 4, sentinel), 0u);
    EXPECT_EQ(sim.Read("board1")[0], 0x01);
}

// Runs a write as an unprivileged user, for whom file permissions count, and returns its status.
std::uint32_t WriteAsNobody() {
    const pid_t writer = Spawn([] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 99;
        const std::uint8_t byte = 0x42;
        return static_cast<int>(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte));
    });
    return static_cast<std::uint32_t>(ExitStatus(writer));
}

TEST(BoardFaultTest, UnreadableBoardOrUnwritableFolderFailsAndStaysAsItWas) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    for (const bool unreadableBoard : {true, false}) {
        SimFolder sim;
        sim.Attach(1);
        // The other user may take the lock, but not read the board or write the folder.
        for (const char* lock : {".lock", ".door"}) {
            std::filesystem::permissions(sim.path() / lock, std::filesystem::perms::all);
        }
        std::filesystem::permissions(sim.path(), unreadableBoard
                                                     ? std::filesystem::perms::all
                                                     : std::filesystem::perms::owner_all |
                                                           std::filesystem::perms::others_read |
                                                           std::filesystem::perms::others_exec);
        if (unreadableBoard) {
            std::filesystem::permissions(sim.path() / "board1.board", std::filesystem::perms::none);
        }
        EXPECT_EQ(WriteAsNobody(), 5u)
            << (unreadableBoard ? "unreadable board" : "unwritable folder");
        EXPECT_EQ(sim.Read("board1"), Filled(0xFF));
    }
}

}  // namespace
