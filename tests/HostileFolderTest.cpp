// HostileFolderTest.cpp: the simulated boards in a folder where others have planted links,
// pipes and folders, on a failing file system, under a held lock and for several users.
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>

#include "device/Zonbrel.h"
#include "sim/Storage.h"
#include "tests/SimFolder.h"
#include "tests/Subprocess.h"

namespace {

namespace fs = std::filesystem;
using tarvik_test::Filled;
using tarvik_test::SimFolder;

const std::string kSentinel = "01 D0 01 61";

std::uint32_t Status(const tarvik_test::RunResult& result) {
    EXPECT_EQ(result.status, 0) << "zonbrel-call did not finish: " << result.output;
    return static_cast<std::uint32_t>(std::stoul(result.output.empty() ? "0" : result.output));
}

std::uint32_t Call(const std::vector<std::string>& args,
                   const std::vector<std::string>& environment = {}) {
    std::vector<std::string> argv{ZONBREL_CALL};
    argv.insert(argv.end(), args.begin(), args.end());
    return Status(tarvik_test::Run(argv, environment));
}

std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The environment that loads the fault shim with its settings (NAME=VALUE), under
// AddressSanitizer too, which would otherwise refuse a library loaded before its own.
std::vector<std::string> WithFaultShim(std::vector<std::string> settings) {
    settings.insert(settings.begin(), "LD_PRELOAD=" FAULT_SHIM);
    settings.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    return settings;
}

// Runs body in a child process, which ends with its result as exit status.
int InChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Makes this process another user, of the group `gid` alone; false when it cannot.
bool BecomeUser(uid_t uid, gid_t gid) {
    return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
}

std::string ModeOf(const fs::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) return "none";
    char mode[8];
    std::snprintf(mode, sizeof mode, "%o", info.st_mode & 07777);
    return mode;
}

// What a planter puts at a name that the library uses.
enum class Plant { kLink, kDanglingLink, kPipe, kFolder, kReadOnly, kHardLink };

// What a planter puts where, and what a write then answers: a lock that is not a regular file,
// or one made read-only, cannot be taken (5), even by root; a failure marker that cannot be read
// fails the write (30); any name at the corruption marker that can be removed is taken for one
// (29).
struct PlantedCase {
    const char* name;
    Plant plant;
    std::uint32_t write;
};

class PlantedNameTest : public testing::TestWithParam<PlantedCase> {};

// Whatever stands at a name in the folder, nothing outside it is read, created or changed,
// nothing hangs, and a write that reports success has put its bytes into the one board.
TEST_P(PlantedNameTest, NothingOutsideTheFolderIsTouched) {
    const auto [name, plant, expected] = GetParam();
    const SimFolder outside;  // stands for the files of the user who runs the library
    SimFolder sim;            // made second, so the library uses this one
    sim.Attach(1);
    const fs::path victim = outside.path() / "victim";
    const std::string secret(ZONBREL_CUSTOM_EEPROM_SIZE, '7');
    std::ofstream(victim, std::ios::binary) << secret;
    ASSERT_EQ(::chmod(victim.c_str(), 0644), 0);
    const fs::path planted = sim.path() / name;
    fs::remove(planted);
    switch (plant) {
        case Plant::kLink:
            fs::create_symlink(victim, planted);
            break;
        case Plant::kDanglingLink:
            fs::create_symlink(outside.path() / "created", planted);
            break;
        case Plant::kPipe:
            ASSERT_EQ(::mkfifo(planted.c_str(), 0666), 0);
            break;
        case Plant::kFolder:
            fs::create_directory(planted);
            break;
        case Plant::kReadOnly:
            std::ofstream(planted) << "planted";
            fs::permissions(planted, fs::perms::owner_read | fs::perms::group_read);
            break;
        case Plant::kHardLink:
            fs::create_hard_link(victim, planted);
            break;
    }

    const auto tool = [](std::string args) {
        std::vector<std::string> argv{ZONBREL_SIM_TOOL};
        while (!args.empty()) {
            const std::size_t space = args.find(' ');
            argv.push_back(args.substr(0, space));
            args = space == std::string::npos ? "" : args.substr(space + 1);
        }
        return tarvik_test::Run(argv).status;
    };
    EXPECT_NE(Call({"query"}), 0x20000001u) << "a planted board counted";
    // Protecting changes a board's mode: never that of a file elsewhere.
    EXPECT_NE(tool("protect board1"), -1) << "protect hung";
    EXPECT_EQ(ModeOf(victim), "644") << "after protect";
    EXPECT_NE(tool("unprotect board1"), -1) << "unprotect hung";
    const std::uint32_t written = Call({"write", "01", "D0", "01", "61"});
    EXPECT_EQ(written, GetParam().write);
    for (const char* args : {"fail board1 7", "corrupt board1", "attach", "dump board2"})
        EXPECT_NE(tool(args), -1) << args << " hung";

    EXPECT_EQ(Contents(victim), secret);
    EXPECT_EQ(ModeOf(victim), "644");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 1)
        << "a file was created outside the board folder";
    const zonbrel_sim::Eeprom board = sim.Read("board1");
    if (written == 0u) {
        EXPECT_EQ(board[0], 0x01) << "the write reported success";
    } else {
        EXPECT_EQ(board, Filled(0xFF)) << "the write failed with " << written;
    }
    for (const fs::directory_entry& file : fs::directory_iterator(sim.path())) {
        // A hard link is the outside file itself, which the test reads anyway.
        if (file.symlink_status().type() == fs::file_type::regular && file.hard_link_count() == 1) {
            EXPECT_FALSE(Contents(file.path()).starts_with("777"))
                << file.path() << " read through";
        }
    }
}

std::string PlantedCaseName(const testing::TestParamInfo<PlantedCase>& info) {
    std::string name = info.param.name;
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    const char* plants[] = {"Link", "DanglingLink", "Pipe", "Folder", "ReadOnly", "HardLink"};
    return name + "_" + plants[static_cast<int>(info.param.plant)];
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(EveryName, PlantedNameTest, testing::Values(
    PlantedCase{".lock", Plant::kLink, 5}, PlantedCase{".lock", Plant::kDanglingLink, 5},
    PlantedCase{".lock", Plant::kPipe, 5}, PlantedCase{".lock", Plant::kFolder, 5},
    PlantedCase{".lock", Plant::kReadOnly, 5}, PlantedCase{".door", Plant::kReadOnly, 5},
    PlantedCase{".lock", Plant::kHardLink, 0}, PlantedCase{".door", Plant::kHardLink, 0},
    PlantedCase{"board1.board", Plant::kHardLink, 0},
    PlantedCase{"board1.fail", Plant::kLink, 30}, PlantedCase{"board1.fail", Plant::kDanglingLink, 30},
    PlantedCase{"board1.fail", Plant::kPipe, 30}, PlantedCase{"board1.fail", Plant::kFolder, 30},
    PlantedCase{"board1.corrupt", Plant::kLink, 29},
    PlantedCase{"board1.corrupt", Plant::kDanglingLink, 29},
    PlantedCase{"board1.corrupt", Plant::kPipe, 29}, PlantedCase{"board1.corrupt", Plant::kFolder, 0},
    PlantedCase{"board2.board", Plant::kLink, 0}, PlantedCase{"board2.board", Plant::kDanglingLink, 0},
    PlantedCase{"board2.board", Plant::kPipe, 0}, PlantedCase{"board2.board", Plant::kFolder, 0},
    PlantedCase{".board1.board.tmp", Plant::kLink, 0},
    PlantedCase{".board1.board.tmp", Plant::kDanglingLink, 0},
    PlantedCase{".board1.board.tmp", Plant::kPipe, 0},
    PlantedCase{".board1.board.tmp", Plant::kFolder, 0}),
    PlantedCaseName);
// clang-format on

// A directory read that fails at any entry fails the whole call: a list cut short could show
// exactly one of several boards.
TEST(FailingFileSystemTest, FailedDirectoryReadNeverPassesForOneBoard) {
    SimFolder sim;
    sim.Attach(3);
    // ".", "..", ".door", ".lock" and three boards, then the end: eight reads in all.
    for (int failAt = 1; failAt <= 8; ++failAt) {
        const std::vector<std::string> shim =
            WithFaultShim({"TARVIK_FAIL_READDIR=" + std::to_string(failAt)});
        EXPECT_EQ(Call({"query"}, shim), 30u) << "read " << failAt;
        EXPECT_EQ(Call({"write", "01"}, shim), 30u) << "read " << failAt;
        EXPECT_EQ(tarvik_test::Run({ZONBREL_SIM_TOOL, "list"}, shim).status, 1)
            << "read " << failAt;
    }
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(sim.Read("board" + std::to_string(i)), Filled(0xFF));
}

// A board whose type cannot be told, whatever the cause, fails the whole listing: skipped, it
// would leave one board to pass for the only one, or none for no board at all.
TEST(FailingFileSystemTest, UnknownBoardTypeFailsTheListing) {
    for (const int error : {EIO, ENOMEM, ESTALE, EOVERFLOW}) {
        for (const int boards : {1, 2}) {
            SCOPED_TRACE("errno " + std::to_string(error) + ", boards " + std::to_string(boards));
            SimFolder sim;
            sim.Attach(boards);
            const std::vector<std::string> shim =
                WithFaultShim({"TARVIK_FAIL_TYPE=" + std::to_string(error),
                               "TARVIK_FAIL_TYPE_OF=board" + std::to_string(boards) + ".board"});
            EXPECT_EQ(Call({"query"}, shim), 30u);
            EXPECT_EQ(Call({"write", "01"}, shim), 30u);
            for (int i = 1; i <= boards; ++i)
                EXPECT_EQ(sim.Read("board" + std::to_string(i)), Filled(0xFF));
        }
    }
}

// In a folder so deep that a long board name makes its path longer than the system takes,
// that board cannot be looked at, and the other must not pass for the only one.
TEST(FailingFileSystemTest, BoardPathTooLongFailsTheListing) {
    SimFolder sim;
    fs::path deep = sim.path();
    const std::string level(200, 'd');
    while (deep.native().size() + level.size() + 1 < 4040) deep /= level;
    deep /= std::string(4040 - deep.native().size() - 1, 'e');
    fs::create_directories(deep);
    const std::vector<std::string> here{"ZONBREL_SIM_DIR=" + deep.native()};
    ASSERT_EQ(tarvik_test::Run({ZONBREL_SIM_TOOL, "attach"}, here).status, 0);
    const std::string longName(64, 'b');
    const int dir = ::open(deep.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    const std::string erased(0x200, '\xFF');
    const int board = ::openat(dir, (longName + ".board").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(board, 0);
    ASSERT_EQ(::write(board, erased.data(), erased.size()), 0x200);
    ::close(board);
    EXPECT_EQ(Call({"query"}, here), 30u);
    EXPECT_EQ(Call({"write", "01"}, here), 30u);
    EXPECT_EQ(Contents(deep / "board1.board"), erased);
    ::unlinkat(dir, (longName + ".board").c_str(), 0);
    ::close(dir);
}

TEST(FailingFileSystemTest, FailedLockWritesNothing) {
    SimFolder sim;
    sim.Attach(1);
    const std::vector<std::string> shim = WithFaultShim({"TARVIK_FAIL_LOCK=37"});  // ENOLCK
    EXPECT_EQ(Call({"write", "01"}, shim), 5u);
    EXPECT_EQ(tarvik_test::Run({ZONBREL_SIM_TOOL, "attach"}, shim).status, 1);
    EXPECT_EQ(sim.Read("board1"), Filled(0xFF));
    EXPECT_EQ(sim.Boards(), std::vector<std::string>{"board1"});
}

// A folder whose names cannot be made durable, as the file system itself answers (not a
// primitive put in the table's place): the write's bytes stand, but it answers 29, never 0.
TEST(FailingFileSystemTest, FolderThatCannotBeSyncedIsNoSuccess) {
    SimFolder sim;
    sim.Attach(1);
    const std::vector<std::string> shim = WithFaultShim({"TARVIK_FAIL_FSYNC_DIR=5"});  // EIO
    EXPECT_EQ(Call({"write", "01"}, shim), 29u);
    EXPECT_EQ(sim.Read("board1")[0], 0x01);
    EXPECT_EQ(Call({"write", "02"}), 0u);
}

// Another process holds the folder's lock as `holder` does, until it is killed.
pid_t HoldLock(const fs::path& lockFile, const std::function<bool(int)>& holder, uid_t uid) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (uid != ::geteuid() && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(1);
        const char held = holder(::open(lockFile.c_str(), O_RDONLY)) ? 'y' : 'n';
        if (::write(ready[1], &held, 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    char held = 0;
    ::close(ready[1]);
    if (::read(ready[0], &held, 1) != 1) held = 'n';
    ::close(ready[0]);
    if (held == 'y') return pid;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

TEST(HeldLockTest, WriteGivesUpAsBusyWithinTheBound) {
    SimFolder sim;
    sim.Attach(1);
    const fs::path lock = sim.path() / ".lock";
    // Another writer, as the library takes the lock: the first byte of the lock file.
    const pid_t holder = HoldLock(
        lock,
        [lock](int) {
            struct flock first {};
            first.l_type = F_WRLCK;
            first.l_len = 1;
            return ::fcntl(::open(lock.c_str(), O_RDWR), F_OFD_SETLK, &first) == 0;
        },
        ::geteuid());
    ASSERT_GT(holder, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Call({"write", "01"}), 170u);
    const auto waited = std::chrono::steady_clock::now() - start;
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_GE(waited, std::chrono::seconds(3));
    EXPECT_LT(waited, std::chrono::seconds(8));
    EXPECT_EQ(sim.Read("board1"), Filled(0xFF));
    EXPECT_EQ(Call({"write", "01"}), 0u);
}

// Whether another user, in a child process of his own, can open `file` with `flags`.
bool OpensAs(uid_t uid, const fs::path& file, int flags) {
    return InChild([&] {
               if (!BecomeUser(uid, uid)) return 99;
               return ::open(file.c_str(), flags) >= 0 ? 0 : 1;
           }) == 0;
}

struct LockModeCase {
    const char* name;
    mode_t umask;
    const char* lock;   // the mode of .lock and .door, in octal
    const char* board;  // of a board protected and made writable again
    bool othersOpen;    // whether another user, neither owner nor of the group, opens them
};

void PrintTo(const LockModeCase& row, std::ostream* out) { *out << row.name; }

class LockFileModeTest : public testing::TestWithParam<LockModeCase> {};

// The library makes the lock files open to those who may write them and to nobody else, for
// whoever can open one for reading can lock it for reading and keep every writer waiting:
// another user cannot open them at all, unless the umask lets all write, although he can reach
// the folder and read a file in it that is open to him. A board made writable again is so for whom
// the umask lets write.
TEST_P(LockFileModeTest, OnlyWritersCanOpenThem) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    SimFolder sim;
    // As the first hold makes them, before any later one could mend them.
    ASSERT_EQ(InChild([&] {
                  ::umask(GetParam().umask);
                  return static_cast<int>(zonbrel_sim::FolderLock(sim.path()).status());
              }),
              0);
    std::ofstream(sim.path() / "readable") << "open to all";
    ASSERT_EQ(::chmod((sim.path() / "readable").c_str(), 0644), 0);
    ASSERT_TRUE(OpensAs(65534, sim.path() / "readable", O_RDONLY));
    for (const char* name : {".lock", ".door"}) {
        EXPECT_EQ(ModeOf(sim.path() / name), GetParam().lock) << name;
        for (const int flags : {O_RDWR, O_WRONLY, O_RDONLY}) {
            EXPECT_EQ(OpensAs(65534, sim.path() / name, flags), GetParam().othersOpen)
                << name << " flags " << flags;
        }
    }
    ASSERT_EQ(InChild([&] {
                  ::umask(GetParam().umask);
                  zonbrel_sim::BoardFolder boards(sim.path());
                  return static_cast<int>(boards.Attach("board1") | boards.Protect("board1", true) |
                                          boards.Protect("board1", false));
              }),
              0);
    EXPECT_EQ(ModeOf(sim.path() / "board1.board"), GetParam().board);
}

INSTANTIATE_TEST_SUITE_P(EachUmask, LockFileModeTest,
                         testing::Values(LockModeCase{"Umask022", 022, "600", "644", false},
                                         LockModeCase{"Umask002", 002, "660", "664", false},
                                         LockModeCase{"Umask077", 077, "600", "600", false},
                                         LockModeCase{"Umask000", 000, "666", "666", true}),
                         [](const testing::TestParamInfo<LockModeCase>& row) {
                             return std::string(row.param.name);
                         });

// Where the umask cannot be read, a board made writable again is so for its owner alone,
// whatever the umask would let the group do: without /proc, or with a status file that tells
// no umask (as kernels before 4.7 give).
class UnreadableUmaskTest : public testing::TestWithParam<const char*> {};

TEST_P(UnreadableUmaskTest, UnprotectGivesWriteToTheOwnerAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hide /proc";
    SimFolder sim;
    const std::string status = GetParam();
    const int result = InChild([&] {
        ::umask(002);
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
            return 99;
        }
        if (!status.empty()) {
            fs::create_directory("/proc/self");
            std::ofstream("/proc/self/status") << status;
        }
        zonbrel_sim::BoardFolder boards(sim.path());
        return static_cast<int>(boards.Attach("board1") | boards.Protect("board1", true) |
                                boards.Protect("board1", false));
    });
    if (result == 99) GTEST_SKIP() << "no mount namespace of its own here";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ModeOf(sim.path() / "board1.board"), "644");
}

INSTANTIATE_TEST_SUITE_P(Table, UnreadableUmaskTest,
                         testing::Values("", "Name:\tzonbrel\nState:\tR (running)\n"),
                         [](const testing::TestParamInfo<const char*>& row) {
                             return std::string(*row.param ? "StatusWithoutUmask" : "NoProc");
                         });

// Lock files that only their owner may write, and nobody read, as the Windows library makes
// them under wine (0200): the Linux library takes them for its own user, who is not root.
TEST(HeldLockTest, WriteOnlyLockFilesAreTakenByTheirOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    SimFolder sim;
    sim.Attach(1);
    for (const char* name : {".lock", ".door", "board1.board"}) {
        ASSERT_EQ(::chown((sim.path() / name).c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chown(sim.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod((sim.path() / ".lock").c_str(), 0200), 0);
    ASSERT_EQ(::chmod((sim.path() / ".door").c_str(), 0200), 0);
    EXPECT_EQ(InChild([&] {
                  if (!BecomeUser(65534, 65534)) return 99;
                  const std::uint8_t byte = 0x42;
                  return static_cast<int>(sim.boards().WriteOnlyBoard(0, 1, &byte));
              }),
              0);
    EXPECT_EQ(sim.Read("board1")[0], 0x42);
    EXPECT_EQ(ModeOf(sim.path() / ".lock"), "200");
}

// A lock file that one who may not write it can open: as the Windows library makes them under
// wine where the umask lets the group read but not write (0640), for a member of the group.
// He who locks it for reading keeps writes waiting, to the bound, and never lets one through
// while he holds it; once he lets go, they go through. The library leaves the file's mode as it
// found it. A board that he locks holds up nothing.
TEST(HeldLockTest, ReaderWhoCanOpenTheLockFileHoldsWritesUpToTheBound) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    SimFolder sim;
    sim.Attach(1);
    const fs::path lock = sim.path() / ".lock";
    ASSERT_EQ(::chown(lock.c_str(), 0, 65534), 0);
    ASSERT_EQ(::chmod(lock.c_str(), 0640), 0);
    const auto readLock = [](int fd) {
        struct flock first {};
        first.l_type = F_RDLCK;
        first.l_len = 1;
        return fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &first) == 0;
    };
    const pid_t board = HoldLock(sim.path() / "board1.board", readLock, 65534);
    const pid_t reader = HoldLock(lock, readLock, 65534);
    ASSERT_GT(board, 0);
    ASSERT_GT(reader, 0);
    EXPECT_EQ(Call({"write", "01"}), 170u) << "while he holds the lock for reading";
    ::kill(reader, SIGKILL);
    ::waitpid(reader, nullptr, 0);
    EXPECT_EQ(Call({"write", "02"}), 0u) << "once he let go";
    EXPECT_EQ(ModeOf(lock), "640");
    ::kill(board, SIGKILL);
    ::waitpid(board, nullptr, 0);
    EXPECT_EQ(sim.Read("board1")[0], 0x02);
}

// Calls of umask, which the library must never make: setting it, if only to read it, gives
// the files that the program's other threads make meanwhile the wrong mode.
std::atomic<int> umaskCalls = 0;

}  // namespace

extern "C" mode_t umask(mode_t mask) {
    ++umaskCalls;
    static const auto real = reinterpret_cast<mode_t (*)(mode_t)>(::dlsym(RTLD_NEXT, "umask"));
    return real(mask);
}

namespace {

// Writers on threads attach boards in new folders, which makes their lock files, protect them
// and make them writable again, while another thread makes files of its own: every one of
// those has the mode its umask gives, and the library never touched the umask.
TEST(UmaskTest, IsNeverChangedUnderOtherThreads) {
    SimFolder sim;
    const mode_t before = ::umask(022);
    umaskCalls = 0;
    std::atomic<bool> writing = true;
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < 50; ++i) {
                zonbrel_sim::BoardFolder folder(sim.path() /
                                                (std::to_string(w) + "-" + std::to_string(i)));
                const std::uint8_t byte = 0x42;
                if (folder.Attach("board1") != 0 || folder.Protect("board1", true) != 0 ||
                    folder.Protect("board1", false) != 0 ||
                    folder.WriteOnlyBoard(0, 1, &byte) != 0) {
                    ADD_FAILURE() << "writer " << w << " failed at " << i;
                }
            }
        });
    }
    int made = 0, wrong = 0;
    const fs::path own = sim.path() / "own";
    std::thread maker([&] {
        while (writing) {
            const int fd = ::open(own.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            struct stat info {};
            if (fd >= 0 && ::fstat(fd, &info) == 0 && (info.st_mode & 07777) != 0644) ++wrong;
            if (fd >= 0) ++made;
            ::close(fd);
            ::unlink(own.c_str());
        }
    });
    for (std::thread& writer : writers) writer.join();
    writing = false;
    maker.join();
    ::umask(before);
    EXPECT_EQ(umaskCalls, 1) << "the test's own call alone";
    EXPECT_EQ(wrong, 0) << "of " << made << " files made beside the writers";
    EXPECT_GT(made, 0);
}

// Two users of one group share a folder: each may attach and write, with the files the other
// made, when their umask lets the group write.
TEST(GroupFolderTest, TwoUsersOfAGroupBothWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
    SimFolder sim;
    constexpr gid_t kGroup = 65534;
    ASSERT_EQ(::chown(sim.path().c_str(), 0, kGroup), 0);
    ASSERT_EQ(::chmod(sim.path().c_str(), 02770), 0);
    auto asUser = [&](uid_t uid, const std::function<std::uint32_t()>& body) {
        return InChild([&] {
            ::umask(002);
            if (!BecomeUser(uid, kGroup)) return 99;
            return static_cast<int>(body());
        });
    };
    const std::uint8_t first = 0x11, second = 0x22;
    EXPECT_EQ(asUser(65534, [&] { return sim.boards().Attach("board1"); }), 0);
    EXPECT_EQ(asUser(65533, [&] { return CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &first); }), 0);
    EXPECT_EQ(asUser(65534, [&] { return CustomEEPROMWrite(OnlyDeviceIndex, 1, 1, &second); }), 0);
    const zonbrel_sim::Eeprom board = sim.Read("board1");
    EXPECT_EQ(board[0], 0x11);
    EXPECT_EQ(board[1], 0x22);
}

// A member of the folder's group whose umask keeps everyone else out writes the owner's board:
// the board keeps its mode, so the owner still writes and reads it; its file is the member's
// from then on, as a file made anew by him is.
TEST(GroupFolderTest, MemberWhoseUmaskKeepsOthersOutLeavesTheBoardsMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
    SimFolder sim;
    constexpr gid_t kGroup = 65534;
    ASSERT_EQ(::chown(sim.path().c_str(), 0, kGroup), 0);
    ASSERT_EQ(::chmod(sim.path().c_str(), 02770), 0);
    auto asUser = [&](uid_t uid, mode_t umask, const std::function<std::uint32_t()>& body) {
        return InChild([&] {
            ::umask(umask);
            if (!BecomeUser(uid, kGroup)) return 99;
            return static_cast<int>(body());
        });
    };
    const std::uint8_t first = 0x11, second = 0x22;
    ASSERT_EQ(asUser(65534, 002, [&] { return sim.boards().Attach("board1"); }), 0);
    ASSERT_EQ(ModeOf(sim.path() / "board1.board"), "664");
    EXPECT_EQ(asUser(65533, 077, [&] { return CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &first); }),
              0);
    EXPECT_EQ(ModeOf(sim.path() / "board1.board"), "664");
    struct stat info {};
    ASSERT_EQ(::stat((sim.path() / "board1.board").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65533u);
    EXPECT_EQ(asUser(65534, 002, [&] { return CustomEEPROMWrite(OnlyDeviceIndex, 1, 1, &second); }),
              0);
    EXPECT_EQ(asUser(65534, 002,
                     [&] {
                         zonbrel_sim::Eeprom eeprom{};
                         const std::uint32_t status = sim.boards().Read("board1", eeprom);
                         return status != 0 ? status : eeprom[0] == 0x11 && eeprom[1] == 0x22 ? 0u : 1u;
                     }),
              0);
}

// Without HOME, XDG_STATE_HOME or ZONBREL_SIM_DIR there is no folder that only this user
// controls: the library refuses, and the tool says why.
TEST(DefaultFolderTest, NoHomeRefusesInsteadOfFallingBackToTmp) {
    const std::vector<std::string> bare{"HOME", "XDG_STATE_HOME", "ZONBREL_SIM_DIR"};
    const fs::path shared = fs::temp_directory_path() / std::to_string(::getuid());
    const bool existed = fs::exists(shared);
    EXPECT_NE(Call({"query"}, bare), 0u);
    EXPECT_NE(Call({"write", "01"}, bare), 0u);
    const tarvik_test::RunResult attach = tarvik_test::Run({ZONBREL_SIM_TOOL, "attach"}, bare);
    EXPECT_EQ(attach.status, 1);
    EXPECT_NE(attach.output.find("set ZONBREL_SIM_DIR"), std::string::npos) << attach.output;
    EXPECT_EQ(tarvik_test::Run({ZONBREL_SIM_TOOL, "list"},
                               {"HOME=relative", "XDG_STATE_HOME", "ZONBREL_SIM_DIR"})
                  .status,
              1);
    EXPECT_EQ(tarvik_test::Run({ZONBREL_SIM_TOOL, "list"},
                               {"HOME", "XDG_STATE_HOME=relative", "ZONBREL_SIM_DIR"})
                  .status,
              1);
    if (!existed) {
        EXPECT_FALSE(fs::exists(shared));
    }
}

}  // namespace
