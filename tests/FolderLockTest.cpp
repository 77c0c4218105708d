// FolderLockTest.cpp: the folder's lock among writers and readers, through the primitives
// table on a fake clock: one holder at a time whatever happens between a writer's steps, a
// lock file no longer at its name, the back-off, and what a reader can and cannot do to
// writers. Runs on every platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/Storage.h"
#include "tests/FakeClock.h"
#include "tests/Reader.h"
#include "tests/SimFolder.h"

namespace {

namespace fs = std::filesystem;
namespace os = zonbrel_sim::os;
using tarvik_test::Reader;
using tarvik_test::SimFolder;

// The name of each file that the table opened, by handle, for the primitives given a handle.
std::mutex namesGuard;
std::map<std::intptr_t, std::string> names;

std::string NameOf(const os::TFile& file) {
    const std::lock_guard<std::mutex> lock(namesGuard);
    return names[file.get()];
}

// Puts into the table an open that keeps the names of what it opened, and a close that
// forgets them, and passes every call of a primitive below through `before` first.
template <typename Before>
struct Watched {
    static os::TFile Open(const fs::path& path, os::TOpen how, os::TError& error) {
        Before::Call("open", path.filename().string());
        os::TFile file = os::Native().open(path, how, error);
        const std::lock_guard<std::mutex> lock(namesGuard);
        if (file.ok()) names[file.get()] = path.filename().string();
        return file;
    }
    static void Close(std::intptr_t handle) {
        {
            const std::lock_guard<std::mutex> lock(namesGuard);
            names.erase(handle);
        }
        os::Native().close(handle);
    }
    static os::TLock LockFile(const os::TFile& file) {
        Before::Call("lock", NameOf(file));
        return os::Native().lockFile(file);
    }
    static bool IsNamed(const os::TFile& file, const fs::path& path) {
        Before::Call("name check", path.filename().string());
        return os::Native().isNamed(file, path);
    }
    static os::TError Place(const fs::path& from, const fs::path& to, bool replace) {
        Before::Call("place", from.filename().string());
        return os::Native().place(from, to, replace);
    }
    static void Into(os::TSystem& system) {
        names.clear();
        system.open = &Open;
        system.close = &Close;
        system.lockFile = &LockFile;
        system.isNamed = &IsNamed;
        system.place = &Place;
    }
};

enum class TState { kRunning, kStopped, kHolding, kDone };

// Where a writer stops: before its first call of `call` ("open", "lock", "name check",
// "place") on the file named `file`.
struct TStop {
    std::string call, file;
};

struct TWriter {
    TStop stop;
    TState state = TState::kRunning;
    bool stopped = false, goOn = false;
    std::uint32_t status = 0;
};

// Two writers on threads of their own. Each takes the folder's lock and holds it until the
// test ends; each stops once, before the call of the table that its stop names, until the
// test lets it go on. The holders are counted, not timed.
class PausedWriters {
public:
    static void Call(const std::string& call, const std::string& file) {
        if (self < 0) return;
        std::unique_lock<std::mutex> lock(guard);
        TWriter& writer = writers[self];
        if (writer.stopped || writer.stop.call != call || writer.stop.file != file) return;
        writer.stopped = true;
        writer.state = TState::kStopped;
        changed.notify_all();
        changed.wait(lock, [&] { return writer.goOn; });
    }

    PausedWriters(const fs::path& folder) : folder_(folder) {
        holders = mostHolders = 0;
        ending = false;
        for (TWriter& writer : writers) writer = TWriter{};
    }
    ~PausedWriters() { End(); }

    void Start(int w, TStop stop) {
        writers[w].stop = std::move(stop);
        threads_.emplace_back([this, w] {
            self = w;
            const zonbrel_sim::FolderLock held(folder_);
            std::unique_lock<std::mutex> lock(guard);
            writers[w].status = held.status();
            if (held.ok()) {
                mostHolders = std::max(mostHolders, ++holders);
                writers[w].state = TState::kHolding;
                changed.notify_all();
                changed.wait(lock, [] { return ending; });
                --holders;
            }
            writers[w].state = TState::kDone;
            changed.notify_all();
        });
        Settle(w);
    }

    // Lets a stopped writer go on, to its next stop or its end.
    void GoOn(int w) {
        {
            const std::lock_guard<std::mutex> lock(guard);
            writers[w].goOn = true;
            if (writers[w].state == TState::kStopped) writers[w].state = TState::kRunning;
        }
        changed.notify_all();
        Settle(w);
    }

    // Waits until the writer stopped, holds the lock or gave up; a writer that does none of
    // these within a minute of real time is stuck, and so is the test.
    TState Settle(int w) {
        std::unique_lock<std::mutex> lock(guard);
        if (!changed.wait_for(lock, std::chrono::minutes(1),
                              [&] { return writers[w].state != TState::kRunning; })) {
            ADD_FAILURE() << "writer " << w << " neither stopped, held nor gave up";
            std::abort();
        }
        return writers[w].state;
    }

    TState State(int w) {
        const std::lock_guard<std::mutex> lock(guard);
        return writers[w].state;
    }
    std::uint32_t Status(int w) {
        const std::lock_guard<std::mutex> lock(guard);
        return writers[w].status;
    }

    // Lets every writer go on and let go; the most that ever held the lock at once.
    int End() {
        {
            const std::lock_guard<std::mutex> lock(guard);
            ending = true;
            for (TWriter& writer : writers) writer.goOn = true;
        }
        changed.notify_all();
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
        return mostHolders;
    }

private:
    static inline std::mutex guard;
    static inline std::condition_variable changed;
    static inline TWriter writers[2];
    static inline int holders = 0, mostHolders = 0;
    static inline bool ending = false;
    static inline thread_local int self = -1;

    fs::path folder_;
    std::vector<std::thread> threads_;
};

struct PauseCase {
    const char* name;
    TStop second;
    // Whether the reader locks the door and the lock before the second writer starts, or only
    // once it has stopped.
    bool readerFirst;
};

void PrintTo(const PauseCase& row, std::ostream* out) { *out << row.name; }

class OneHolderTest : public testing::TestWithParam<PauseCase> {};

// A second writer stops at one step of taking the lock while a reader locks for reading what
// he can open of the lock and the door, and a first writer comes and goes: whatever the
// order, at most one of them holds the lock at a time, and a writer that gave up while the
// reader held on answered busy.
TEST_P(OneHolderTest, AtMostOneWriterHoldsTheLock) {
    SimFolder sim;
    sim.Attach(1);
    tarvik_test::TableGuard table;
    tarvik_test::UseFakeClock(os::System());
    Watched<PausedWriters>::Into(os::System());
    PausedWriters writers(sim.path());
    std::vector<std::unique_ptr<Reader>> reader;
    const auto readAndLock = [&] {
        for (const char* name : {".door", ".lock"})
            reader.push_back(std::make_unique<Reader>(sim.path() / name));
    };
    if (GetParam().readerFirst) readAndLock();
    writers.Start(1, GetParam().second);
    if (!GetParam().readerFirst) readAndLock();
    // The first writer stops only where a lock file used to be set aside.
    writers.Start(0, {"place", ".lock"});
    for (const int w : {0, 1}) {
        if (writers.State(w) == TState::kDone) {
            EXPECT_EQ(writers.Status(w), 170u) << "writer " << w << " gave up beside the reader";
        }
    }
    reader.clear();
    writers.GoOn(1);
    writers.GoOn(0);
    EXPECT_LE(writers.End(), 1);
    // Nothing is left that keeps the next writer out, and nothing was moved aside.
    const std::uint8_t byte = 0x42;
    EXPECT_EQ(sim.boards().WriteOnlyBoard(0, 1, &byte), 0u);
    EXPECT_EQ(sim.Names(), (std::vector<std::string>{".door", ".lock", "board1.board"}));
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, OneHolderTest,
    testing::Values(PauseCase{"BetweenOpenAndLock", {"lock", ".lock"}, false},
                    PauseCase{"BetweenLockAndNameCheck", {"name check", ".lock"}, false},
                    PauseCase{"AtTheDoor", {"lock", ".door"}, true},
                    PauseCase{"WhereTheLockWasSetAside", {"place", ".door"}, true}),
    [](const testing::TestParamInfo<PauseCase>& row) { return std::string(row.param.name); });

// Takes the lock file away and puts a new one at its name, the first time a writer checks
// the name of the lock it has just taken, as another user, or an older library, might.
struct TakeAwayOnce {
    static inline fs::path folder;
    static inline int checks = 0;
    static void Call(const std::string& call, const std::string& file) {
        if (call != "name check" || file != ".lock" || checks++ != 0) return;
        std::error_code failed;
        fs::rename(folder / ".lock", folder / "taken-away", failed);
        if (!failed) std::ofstream(folder / ".lock").put('x');
    }
};

// The name check is met with a real rename: a lock file no longer at its name is no lock, so
// the writer lets it go and takes the file now at the name; its write lands once. On Windows
// nobody can take away a lock file while a writer has it open.
TEST(FolderLockTest, LockFileTakenAwayIsNoLongerTheLock) {
    SimFolder sim;
    sim.Attach(1);
    tarvik_test::TableGuard table;
    const fs::path lock = sim.path() / ".lock";
    {
        os::TError error;
        const os::TFile file = os::System().open(lock, os::TOpen::kRead, error);
        ASSERT_TRUE(file.ok());
        EXPECT_TRUE(os::System().isNamed(file, lock));
        fs::rename(lock, sim.path() / "renamed");
        EXPECT_FALSE(os::System().isNamed(file, lock)) << "renamed away";
        std::ofstream(lock).put('x');
        EXPECT_FALSE(os::System().isNamed(file, lock)) << "another file at the name";
    }
    fs::remove(lock);
    fs::rename(sim.path() / "renamed", lock);
    TakeAwayOnce::folder = sim.path();
    TakeAwayOnce::checks = 0;
    tarvik_test::UseFakeClock(os::System());
    Watched<TakeAwayOnce>::Into(os::System());
    const std::uint8_t byte = 0x42;
    EXPECT_EQ(sim.boards().WriteOnlyBoard(7, 1, &byte), 0u);
#ifdef _WIN32
    EXPECT_EQ(TakeAwayOnce::checks, 1) << "the lock could not be taken away";
    EXPECT_FALSE(fs::exists(sim.path() / "taken-away"));
#else
    EXPECT_EQ(TakeAwayOnce::checks, 2) << "the lock taken away, then the one at its name";
#endif
    table.Restore();
    const zonbrel_sim::Eeprom board = sim.Read("board1");
    EXPECT_EQ(board[7], 0x42);
    EXPECT_EQ(std::count(board.begin(), board.end(), 0x42), 1);
}

// The limit of the lock, as SQLite's "how to corrupt" states its own: a hand that replaces the
// lock file while a writer holds it lets the next writer in beside him, for the lock is on the
// file the holder opened, and the name now leads to another. On Windows nobody can rename or
// remove a lock file that a writer has open, so the next writer waits, to the bound.
TEST(FolderLockTest, LockFileReplacedDuringAHoldLetsTheNextWriterIn) {
    SimFolder sim;
    sim.Attach(1);
    const zonbrel_sim::FolderLock first(sim.path());
    ASSERT_TRUE(first.ok());
    std::error_code refused;
    fs::rename(sim.path() / ".lock", sim.path() / "set-aside", refused);
    tarvik_test::TableGuard table;
    tarvik_test::UseFakeClock(os::System());
    const zonbrel_sim::FolderLock second(sim.path());
#ifdef _WIN32
    EXPECT_TRUE(refused) << "renamed while held";
    EXPECT_EQ(second.status(), 170u);
#else
    ASSERT_FALSE(refused);
    EXPECT_EQ(second.status(), 0u) << "a second holder";
#endif
}

// Counts the tries for a lock on the file it names.
struct CountTries {
    static inline std::string file;
    static inline int tries = 0;
    static void Call(const std::string& call, const std::string& name) {
        if (call == "lock" && name == file) ++tries;
    }
};

struct BackOffCase {
    const char* held;
    int tries;
};

class BackOffTest : public testing::TestWithParam<BackOffCase> {};

// A writer kept waiting the whole 3 s tries as often as its pauses allow, and no more. At the
// door it pauses 1, 2 and 5 ms, then 10 ms: tries at 0, 1, 3, 8, 18 ... 2998 and 3008 ms, 304
// in all. At the lock, 0.2, 0.5, 1 and 2 ms, then 5: tries at 0, 0.2, 0.7, 1.7, 3.7, 8.7 ...
// 3003.7 ms, 605 in all.
TEST_P(BackOffTest, TriesAsOftenAsThePausesAllow) {
    SimFolder sim;
    sim.Attach(1);
    tarvik_test::TableGuard table;
    os::TError error;
    const os::TFile holder =
        os::System().open(sim.path() / GetParam().held, os::TOpen::kLock, error);
    ASSERT_EQ(os::System().lockFile(holder), os::TLock::kTaken);
    CountTries::file = GetParam().held;
    CountTries::tries = 0;
    tarvik_test::UseFakeClock(os::System());
    Watched<CountTries>::Into(os::System());
    const std::uint8_t byte = 0x42;
    EXPECT_EQ(sim.boards().WriteOnlyBoard(0, 1, &byte), 170u);
    EXPECT_EQ(CountTries::tries, GetParam().tries);
}

INSTANTIATE_TEST_SUITE_P(EachQueue, BackOffTest,
                         testing::Values(BackOffCase{".door", 304}, BackOffCase{".lock", 605}),
                         [](const testing::TestParamInfo<BackOffCase>& row) {
                             return std::string(row.param.held + 1);
                         });

class UnaskableLockFileTest : public testing::TestWithParam<const char*> {};

// A lock file that cannot be asked whether it was made read-only may be one: it is refused,
// and the board keeps its bytes.
TEST_P(UnaskableLockFileTest, IsRefused) {
    SimFolder sim;
    sim.Attach(1);
    tarvik_test::TableGuard table;
    static std::string file;
    file = GetParam();
    Watched<CountTries>::Into(os::System());
    os::System().isReadOnly = [](const os::TFile& handle) -> std::optional<bool> {
        if (NameOf(handle) == file) return std::nullopt;
        return os::Native().isReadOnly(handle);
    };
    const std::uint8_t byte = 0x42;
    EXPECT_EQ(sim.boards().WriteOnlyBoard(0, 1, &byte), 5u);
    table.Restore();
    EXPECT_EQ(sim.Read("board1"), tarvik_test::Filled(0xFF));
}

INSTANTIATE_TEST_SUITE_P(EachLockFile, UnaskableLockFileTest, testing::Values(".door", ".lock"),
                         [](const testing::TestParamInfo<const char*>& row) {
                             return std::string(row.param + 1);
                         });

// A reader who keeps the lock files open, without locking them, keeps no writer waiting; one
// who locks a byte of the lock for reading keeps writers waiting, to the bound, until he lets
// it go.
TEST(FolderLockTest, ReaderWaitsOnlyWhileHeLocks) {
    SimFolder sim;
    sim.Attach(1);
    tarvik_test::TableGuard table;
    tarvik_test::UseFakeClock(os::System());
    const std::uint8_t byte = 0x42;
    {
        const Reader door(sim.path() / ".door", false), lock(sim.path() / ".lock", false);
        EXPECT_EQ(sim.boards().WriteOnlyBoard(0, 1, &byte), 0u) << "kept open";
    }
    {
        const Reader lock(sim.path() / ".lock");
        if (!lock.opened()) GTEST_SKIP() << "no reader can open the lock file here";
        ASSERT_TRUE(lock.held());
        EXPECT_EQ(sim.boards().WriteOnlyBoard(1, 1, &byte), 170u) << "locked for reading";
    }
    EXPECT_EQ(sim.boards().WriteOnlyBoard(2, 1, &byte), 0u) << "let go";
    table.Restore();
    const zonbrel_sim::Eeprom board = sim.Read("board1");
    EXPECT_EQ((std::vector<std::uint8_t>{board[0], board[1], board[2]}),
              (std::vector<std::uint8_t>{0x42, 0xFF, 0x42}));
}

// A writer queued first at the door keeps the next one from even trying for the lock, which
// nobody holds: that one gives up as busy at the bound (on a clock that jumps to it).
TEST(FolderLockTest, DoorHeldGivesUpAsBusy) {
    SimFolder sim;
    sim.Attach(1);
    os::TError error = os::TError::kNone;
    std::optional<os::TFile> door(os::System().open(sim.path() / ".door", os::TOpen::kLock, error));
    ASSERT_TRUE(door->ok());
    ASSERT_EQ(os::System().lockFile(*door), os::TLock::kTaken);
    tarvik_test::TableGuard table;
    tarvik_test::UseFakeClock(os::System());
    const std::uint8_t byte = 0x42;
    EXPECT_EQ(sim.boards().WriteOnlyBoard(0, 1, &byte), 170u);
    door.reset();
    EXPECT_EQ(sim.boards().WriteOnlyBoard(0, 1, &byte), 0u);
    table.Restore();
    EXPECT_EQ(sim.Read("board1")[0], 0x42);
}

// Holds the door until 2 s after a writer first tried it, and counts that writer's tries for
// the lock, which another holds all along.
struct DoorForTwoSeconds {
    static inline std::optional<os::TFile> door;
    static inline std::optional<std::chrono::nanoseconds> first;
    static inline int lockTries = 0;
    static void Call(const std::string& call, const std::string& file) {
        if (call != "lock") return;
        if (file == ".lock") ++lockTries;
        if (file != ".door") return;
        if (!first) first = os::System().now();
        if (os::System().now() - *first >= std::chrono::seconds(2)) door.reset();
    }
};

// The door and the lock share one bound of 3 s: a writer let through the door after 2 s has
// what is left of it for the lock, not 3 s more. The door is taken at 2,008 ms (its tries at
// 0, 1, 3, 8, 18 ... 1,998, 2,008 ms); the lock is tried at 2,008, 2,008.2, 2,008.7, 2,009.7,
// then every 5 ms from 2,011.7 to 3,001.7 ms: 203 tries, then 170.
TEST(FolderLockTest, DoorAndLockShareOneBound) {
    SimFolder sim;
    sim.Attach(1);
    os::TError error = os::TError::kNone;
    const os::TFile lock = os::System().open(sim.path() / ".lock", os::TOpen::kLock, error);
    ASSERT_EQ(os::System().lockFile(lock), os::TLock::kTaken);
    DoorForTwoSeconds::door.emplace(
        os::System().open(sim.path() / ".door", os::TOpen::kLock, error));
    ASSERT_EQ(os::System().lockFile(*DoorForTwoSeconds::door), os::TLock::kTaken);
    DoorForTwoSeconds::first.reset();
    DoorForTwoSeconds::lockTries = 0;
    tarvik_test::TableGuard table;
    tarvik_test::UseFakeClock(os::System());
    Watched<DoorForTwoSeconds>::Into(os::System());
    const std::uint8_t byte = 0x42;
    EXPECT_EQ(sim.boards().WriteOnlyBoard(0, 1, &byte), 170u);
    EXPECT_FALSE(DoorForTwoSeconds::door) << "the writer gave up before the door was let go";
    EXPECT_EQ(DoorForTwoSeconds::lockTries, 203);
    DoorForTwoSeconds::door.reset();
}

}  // namespace
