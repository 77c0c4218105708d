// StorageFaultTest.cpp: every operation on the boards with each storage primitive failing in
// turn, at each of its calls, once or from then on: never 0 without the bytes, never a board
// changed by a failure, only the documented codes. Runs on every platform, on a fake clock.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "sim/Os.h"
#include "sim/Storage.h"
#include "tests/FakeClock.h"
#include "tests/SimFolder.h"

namespace {

namespace fs = std::filesystem;
namespace os = zonbrel_sim::os;
using tarvik_test::SimFolder;
using zonbrel_sim::BoardFolder;
using zonbrel_sim::Eeprom;

// Which call of the faulty primitive fails: the `at`th, and with `lasting` every one after it.
struct Countdown {
    int at = 0;
    bool lasting = false;
    int calls = 0;
    bool failed = false;

    bool FailNow() {
        if (at == 0 || (++calls < at) || (calls > at && !lasting)) return false;
        failed = true;
        return true;
    }
};
Countdown countdown;

// The faulty stand-in for the primitive `Field`, answering what `failure` gives when it fails
// and passing every other call to the platform's own.
template <auto Field>
struct Faulty;
template <typename R, typename... A, R (*os::TSystem::*Field)(A...)>
struct Faulty<Field> {
    static inline std::function<R(A...)> failure;
    static R Call(A... args) {
        return countdown.FailNow() ? failure(args...) : (os::Native().*Field)(args...);
    }
};

struct Fault {
    std::string name;
    std::function<void(os::TSystem&)> install;
    // Whether the fault comes after new bytes stand at a board's name, when only their
    // durability is in doubt: a write or an attach then answers 29 with them in place.
    bool afterTheBytes = false;
};

template <auto Field, typename Failure>
Fault Failing(std::string name, Failure failure) {
    return {std::move(name), [failure](os::TSystem& system) {
                Faulty<Field>::failure = failure;
                system.*Field = &Faulty<Field>::Call;
            }};
}

// Each primitive that can fail, with the errors a disk, a file system or another user of the
// folder can give it. "Not found" of a name that stands is no fault, but the truth about a
// name removed meanwhile, and is left out where a listing just found the name.
std::vector<Fault> Faults() {
    using os::TError;
    std::vector<Fault> faults;
    for (const auto& [error, name] :
         {std::pair{TError::kNotFound, "not found"}, std::pair{TError::kDenied, "denied"},
          std::pair{TError::kOther, "I/O error"},
          std::pair{TError::kNotRegular, "not a regular file"},
          std::pair{TError::kInUse, "in use"}}) {
        faults.push_back(Failing<&os::TSystem::open>(
            std::string("open: ") + name, [error](const fs::path&, os::TOpen, TError& e) {
                e = error;
                return os::TFile();
            }));
    }
    faults.push_back(Failing<&os::TSystem::readSome>(
        "read: I/O error", [](const os::TFile&, void*, std::size_t) { return -1LL; }));
    faults.push_back(Failing<&os::TSystem::readSome>(
        "read: cut short", [](const os::TFile&, void*, std::size_t) { return 0LL; }));
    faults.push_back(Failing<&os::TSystem::writeSome>(
        "write: I/O error", [](const os::TFile&, const void*, std::size_t) { return -1LL; }));
    faults.push_back(Failing<&os::TSystem::writeSome>(
        "write: disk full", [](const os::TFile&, const void*, std::size_t) { return 0LL; }));
    faults.push_back(
        Failing<&os::TSystem::rewind>("rewind", [](const os::TFile&) { return false; }));
    faults.push_back(Failing<&os::TSystem::sync>("sync", [](const os::TFile&) { return false; }));
    faults.push_back(Failing<&os::TSystem::isReadOnly>(
        "ask read-only", [](const os::TFile&) { return std::optional<bool>(); }));
    faults.push_back(Failing<&os::TSystem::setReadOnly>(
        "set read-only", [](const os::TFile&, bool) { return false; }));
    faults.push_back(Failing<&os::TSystem::copyMode>(
        "copy mode", [](const os::TFile&, const os::TFile&) { return false; }));
    for (const auto& [error, name] :
         {std::pair{TError::kDenied, "denied"}, std::pair{TError::kOther, "I/O error"}}) {
        faults.push_back(Failing<&os::TSystem::place>(
            std::string("place: ") + name,
            [error](const fs::path&, const fs::path&, bool) { return error; }));
        faults.push_back(Failing<&os::TSystem::listFolder>(
            std::string("list: ") + name,
            [error](const fs::path&, std::vector<std::string>& names) {
                names = {"board1.board"};  // what was read before the failure
                return error;
            }));
        faults.push_back(Failing<&os::TSystem::kindOf>(std::string("kind: ") + name,
                                                       [error](const fs::path&, os::TKind& kind) {
                                                           kind = os::TKind::kRegular;
                                                           return error;
                                                       }));
        faults.push_back(Failing<&os::TSystem::makeFolder>(
            std::string("make folder: ") + name, [error](const fs::path&) { return error; }));
    }
    faults.push_back(
        Failing<&os::TSystem::remove>("remove", [](const fs::path&) { return false; }));
    faults.push_back(
        Failing<&os::TSystem::syncFolder>("sync folder", [](const fs::path&) { return false; }));
    faults.back().afterTheBytes = true;
    faults.push_back(Failing<&os::TSystem::lockFile>(
        "lock: held", [](const os::TFile&) { return os::TLock::kHeld; }));
    faults.push_back(Failing<&os::TSystem::lockFile>(
        "lock: failed", [](const os::TFile&) { return os::TLock::kFailed; }));
    faults.push_back(Failing<&os::TSystem::isNamed>(
        "lock: no longer named", [](const os::TFile&, const fs::path&) { return false; }));
    return faults;
}

// A board's bytes before the operation: no two alike, none erased.
Eeprom Pattern() {
    Eeprom eeprom;
    for (std::size_t i = 0; i < eeprom.size(); ++i)
        eeprom[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return eeprom;
}

// What the folder holds after an operation, read with the platform's own primitives.
struct Outcome {
    std::vector<std::string> boards;
    std::optional<Eeprom> board1, board2;
    std::optional<bool> board1ReadOnly;
};

// Read as plain files, not through the library under test, so that a fault that its reading
// shares with its writing cannot hide itself.
Outcome Look(const BoardFolder& boards) {
    Outcome outcome;
    outcome.board1 = tarvik_test::RawBoard(boards.folder() / "board1.board");
    outcome.board2 = tarvik_test::RawBoard(boards.folder() / "board2.board");
    for (const char* name : {"board1", "board2"}) {
        if (fs::exists(boards.folder() / (std::string(name) + ".board"))) {
            outcome.boards.push_back(name);
        }
    }
    std::error_code failed;
    const fs::file_status status = fs::symlink_status(boards.folder() / "board1.board", failed);
    if (fs::is_regular_file(status)) {
        outcome.board1ReadOnly = (status.permissions() & fs::perms::owner_write) == fs::perms::none;
    }
    return outcome;
}

// The hidden names in the folder, as the system lists them, other than the lock and the door:
// temporary files left behind, which the boards' own listing never shows.
std::vector<std::string> Hidden(const SimFolder& sim) {
    std::vector<std::string> hidden;
    for (const std::string& name : sim.Names()) {
        if (name.starts_with(".") && name != ".lock" && name != ".door") hidden.push_back(name);
    }
    return hidden;
}

// One operation on a folder holding board1 (and protected, when `protectedBoard`): it runs it
// and checks, from its status and what the folder then holds, that it did all or nothing.
struct Operation {
    const char* name;
    bool protectedBoard;
    std::function<std::uint32_t(BoardFolder&)> run;
    std::function<void(std::uint32_t status, const Outcome&)> check;
};

const Eeprom kBefore = Pattern();

Eeprom Written() {
    Eeprom eeprom = kBefore;
    eeprom[0] = 0x01, eeprom[1] = 0xD0, eeprom[2] = 0x01, eeprom[3] = 0x61;
    return eeprom;
}

void Unchanged(const Outcome& outcome, bool readOnly) {
    EXPECT_EQ(outcome.boards, std::vector<std::string>{"board1"});
    EXPECT_EQ(outcome.board1, kBefore);
    EXPECT_EQ(outcome.board1ReadOnly, readOnly);
}

const std::uint8_t kSentinel[] = {0x01, 0xD0, 0x01, 0x61};

std::vector<Operation> Operations() {
    return {
        {"write", false, [](BoardFolder& b) { return b.WriteOnlyBoard(0, 4, kSentinel); },
         [](std::uint32_t status, const Outcome& outcome) {
             if (status != 0) return Unchanged(outcome, false);
             EXPECT_EQ(outcome.board1, Written());
             EXPECT_EQ(outcome.board1ReadOnly, false);
         }},
        {"write to a protected board", true,
         [](BoardFolder& b) { return b.WriteOnlyBoard(0, 4, kSentinel); },
         [](std::uint32_t status, const Outcome& outcome) {
             EXPECT_NE(status, 0u);
             Unchanged(outcome, true);
         }},
        {"query", false,
         [](BoardFolder& b) {
             std::vector<std::string> names;
             const std::uint32_t status = b.List(names);
             EXPECT_EQ(names, status == 0 ? std::vector<std::string>{"board1"}
                                          : std::vector<std::string>{});
             return status;
         },
         [](std::uint32_t, const Outcome& outcome) { Unchanged(outcome, false); }},
        {"attach", false,
         [](BoardFolder& b) {
             std::string name;
             const std::uint32_t status = b.AttachNext(name);
             if (status == 0) {
                 EXPECT_EQ(name, "board2");
             }
             return status;
         },
         [](std::uint32_t status, const Outcome& outcome) {
             if (status != 0) return Unchanged(outcome, false);
             EXPECT_EQ(outcome.boards, (std::vector<std::string>{"board1", "board2"}));
             EXPECT_EQ(outcome.board1, kBefore);
             EXPECT_EQ(outcome.board2, tarvik_test::Filled(0xFF));
         }},
        {"detach", false, [](BoardFolder& b) { return b.Detach("board1"); },
         [](std::uint32_t status, const Outcome& outcome) {
             if (status != 0) return Unchanged(outcome, false);
             EXPECT_EQ(outcome.boards, std::vector<std::string>{});
         }},
        {"protect", false, [](BoardFolder& b) { return b.Protect("board1", true); },
         [](std::uint32_t status, const Outcome& outcome) {
             if (status != 0) return Unchanged(outcome, false);
             EXPECT_EQ(outcome.board1, kBefore);
             EXPECT_EQ(outcome.board1ReadOnly, true);
         }},
        {"unprotect", true, [](BoardFolder& b) { return b.Protect("board1", false); },
         [](std::uint32_t status, const Outcome& outcome) {
             if (status != 0) return Unchanged(outcome, true);
             EXPECT_EQ(outcome.board1, kBefore);
             EXPECT_EQ(outcome.board1ReadOnly, false);
         }},
    };
}

// The codes an operation may answer, as the README lists them: 0, no board, access denied,
// write fault, read fault, busy.
const std::set<std::uint32_t> kListed = {0, 2, 5, 29, 30, 170};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

class StorageFaultTest : public testing::TestWithParam<Fault> {};

TEST_P(StorageFaultTest, FailingAtEveryCallLeavesAllOrNothing) {
    const Fault& fault = GetParam();
    int runs = 0;
    for (const Operation& operation : Operations()) {
        for (const bool lasting : {false, true}) {
            for (int at = 1;; ++at) {
                SCOPED_TRACE(std::string(operation.name) + ", " + fault.name + " at call " +
                             std::to_string(at) + (lasting ? " and after" : ""));
                SimFolder sim;
                sim.Attach(1);
                // The pattern, written the way a board is, with nothing failing.
                ASSERT_EQ(sim.boards().WriteOnlyBoard(0, 0x200, kBefore.data()), 0u);
                ASSERT_EQ(sim.boards().Protect("board1", operation.protectedBoard), 0u);
                countdown = Countdown{at, lasting};
                tarvik_test::TableGuard table;
                fault.install(os::System());
                // A lock held past the bound is answered at once, not after real seconds.
                tarvik_test::UseFakeClock(os::System());
                const std::uint32_t status = operation.run(sim.boards());
                table.Restore();
                const bool failed = countdown.failed;
                countdown = Countdown{};
                ++runs;
                EXPECT_TRUE(kListed.count(status)) << "answered " << status;
                const Outcome outcome = Look(sim.boards());
                // A fault after the new bytes stand leaves what success leaves.
                operation.check(fault.afterTheBytes && status == 29u ? 0u : status, outcome);
                // A file made on the way goes again, unless it cannot be removed.
                if (fault.name != "remove") {
                    EXPECT_EQ(Hidden(sim), std::vector<std::string>{});
                }
                // Nothing left behind stops the next write to the one writable board, which
                // clears what could not be removed before.
                if (outcome.boards.size() == 1 && outcome.board1ReadOnly == false) {
                    const std::uint8_t byte = 0x5A;
                    EXPECT_EQ(sim.boards().WriteOnlyBoard(0x1FF, 1, &byte), 0u);
                    EXPECT_EQ(Hidden(sim), std::vector<std::string>{});
                }
                // Writable again, so that the folder can go.
                if (outcome.board1ReadOnly == true) {
                    EXPECT_EQ(sim.boards().Protect("board1", false), 0u);
                }
                if (!failed || ::testing::Test::HasFailure()) break;
            }
            if (::testing::Test::HasFailure()) return;
        }
    }
    RecordProperty("runs", runs);
}

// Each fault a test of its own, named after it ("open: not found" as open_not_found), so that
// the slow ones (under an emulator) can run apart.
std::string FaultName(const testing::TestParamInfo<Fault>& info) {
    std::string name;
    for (const char c : info.param.name) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryPrimitive, StorageFaultTest, testing::ValuesIn(Faults()), FaultName);

}  // namespace

namespace {

// The calls the storage makes through the table, one a line: the primitive, then the names
// of the files it touches, a temporary's number shown as "*".
std::vector<std::string> calls;
std::map<std::intptr_t, std::string> opened;

std::string Shown(const fs::path& path) {
    static const std::regex number(R"(\.[0-9]+\.tmp$)");
    return std::regex_replace(path.filename().string(), number, ".*.tmp");
}

template <typename... Rest>
std::string Describe(const fs::path& path, const Rest&...) {
    return " " + Shown(path);
}
inline std::string Describe(const fs::path& from, const fs::path& to, bool) {
    return " " + Shown(from) + " " + Shown(to);
}
template <typename... Rest>
std::string Describe(const os::TFile& file, const Rest&...) {
    return " " + opened[file.get()];
}
// A closed handle's number may come again for another file.
inline std::string Describe(std::intptr_t handle) {
    const std::string name = opened[handle];
    opened.erase(handle);
    return " " + name;
}
inline std::string Describe(std::chrono::microseconds) { return ""; }
inline std::string Describe() { return ""; }

template <auto Field>
struct Recorded;
template <typename R, typename... A, R (*os::TSystem::*Field)(A...)>
struct Recorded<Field> {
    static inline std::string name;
    static R Call(A... args) {
        calls.push_back(name + Describe(args...));
        if constexpr (std::is_same_v<R, os::TFile>) {
            R file = (os::Native().*Field)(args...);
            if (file.ok()) opened[file.get()] = Shown(std::get<0>(std::tie(args...)));
            return file;
        } else {
            return (os::Native().*Field)(args...);
        }
    }
};

template <auto Field>
void Record(os::TSystem& system, std::string name) {
    Recorded<Field>::name = std::move(name);
    system.*Field = &Recorded<Field>::Call;
}

// Puts a recorder of every primitive but the clock into the table.
void RecordCalls(os::TSystem& system) {
    calls.clear();
    opened.clear();
    Record<&os::TSystem::close>(system, "close");
    Record<&os::TSystem::open>(system, "open");
    Record<&os::TSystem::readSome>(system, "read");
    Record<&os::TSystem::writeSome>(system, "write");
    Record<&os::TSystem::rewind>(system, "rewind");
    Record<&os::TSystem::sync>(system, "sync");
    Record<&os::TSystem::isReadOnly>(system, "is read-only");
    Record<&os::TSystem::setReadOnly>(system, "set read-only");
    Record<&os::TSystem::copyMode>(system, "copy mode");
    Record<&os::TSystem::place>(system, "place");
    Record<&os::TSystem::remove>(system, "remove");
    Record<&os::TSystem::listFolder>(system, "list");
    Record<&os::TSystem::kindOf>(system, "kind");
    Record<&os::TSystem::makeFolder>(system, "make folder");
    Record<&os::TSystem::syncFolder>(system, "sync folder");
    Record<&os::TSystem::lockFile>(system, "lock");
    Record<&os::TSystem::isNamed>(system, "is named");
}

// Every call an operation makes, in order, with one read or write that took several calls
// shown once; closes of what a primitive opened for itself (the folder a sync opens on Linux)
// are left out.
std::vector<std::string> Steps() {
    std::vector<std::string> steps;
    for (const std::string& call : calls) {
        if (call == "close ") continue;
        if (!steps.empty() && steps.back() == call &&
            (call.starts_with("read ") || call.starts_with("write "))) {
            continue;
        }
        steps.push_back(call);
    }
    return steps;
}

// The steps from the first that names the board's temporary file on, without those of the
// folder's lock.
std::vector<std::string> FromTheTemporary() {
    std::vector<std::string> from;
    for (const std::string& step : Steps()) {
        if (from.empty() && step.find(".board1.board.*.tmp") == std::string::npos) continue;
        if (step.ends_with(" .lock") || step.ends_with(" .door")) continue;
        from.push_back(step);
    }
    return from;
}

// A write whose new name cannot be made durable answers 29, not 0, for a crash of the system
// could still bring the old bytes back; they stand meanwhile.
TEST(StorageCallsTest, NameThatCannotBeMadeDurableIsNoSuccess) {
    SimFolder sim;
    sim.Attach(1);
    tarvik_test::TableGuard table;
    os::System().syncFolder = [](const fs::path&) { return false; };
    EXPECT_EQ(sim.boards().WriteOnlyBoard(0, 4, kSentinel), 29u);
    table.Restore();
    EXPECT_EQ(sim.Read("board1")[1], 0xD0);
}

// A write makes its temporary, gives it the board's mode, writes, syncs and reads back what it
// wrote, gives it the board's name and makes that name durable; a failed one removes its
// temporary.
TEST(StorageCallsTest, WriteGoesThroughASyncedTemporary) {
    SimFolder sim;
    sim.Attach(1);
    const std::uint8_t sentinel[] = {0x01, 0xD0, 0x01, 0x61};
    tarvik_test::TableGuard table;
    RecordCalls(os::System());
    const std::uint32_t written = sim.boards().WriteOnlyBoard(0, 4, sentinel);
    table.Restore();
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(FromTheTemporary(), (std::vector<std::string>{
                                      "open .board1.board.*.tmp",
                                      "copy mode board1.board",
                                      "write .board1.board.*.tmp",
                                      "sync .board1.board.*.tmp",
                                      "rewind .board1.board.*.tmp",
                                      "read .board1.board.*.tmp",
                                      "close board1.board",
                                      "close .board1.board.*.tmp",
                                      "place .board1.board.*.tmp board1.board",
                                      "sync folder " + sim.path().filename().string(),
                                  }));

    ASSERT_EQ(sim.boards().CorruptNextWrite("board1"), 0u);
    RecordCalls(os::System());
    const std::uint32_t failed = sim.boards().WriteOnlyBoard(0, 4, sentinel);
    table.Restore();
    EXPECT_EQ(failed, 29u);
    const std::vector<std::string> steps = FromTheTemporary();
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps.back(), "remove .board1.board.*.tmp");
    EXPECT_EQ(steps.end()[-2], "close .board1.board.*.tmp");
}

// The calls of an operation made under the folder's lock, after those `before` it: each of
// the door and the lock is opened, asked that no owner made it read-only, locked and found
// still at its name; the door is let go once the lock is held, the lock once the operation is
// done.
std::vector<std::string> Locked(const std::vector<std::string>& inner,
                                std::vector<std::string> before = {}) {
    std::vector<std::string> steps = std::move(before);
    for (const char* step : {"open .door", "is read-only .door", "lock .door", "is named .door",
                             "open .lock", "is read-only .lock", "lock .lock", "is named .lock",
                             "close .door"}) {
        steps.push_back(step);
    }
    steps.insert(steps.end(), inner.begin(), inner.end());
    steps.push_back("close .lock");
    return steps;
}

struct Sequence {
    const char* name;
    bool protectedBoard;
    std::function<std::uint32_t(BoardFolder&)> run;
    std::uint32_t status;
    std::vector<std::string> steps;  // "FOLDER" stands for the folder's own name
};

// Each operation on a folder holding board1, call by call: a dropped sync, a file left
// open or a temporary left behind, a primitive called past the table, a lock not taken, or a
// check made after the change it guards, each shows as a line gone or moved.
TEST(StorageCallsTest, EachOperationMakesItsCallsInOrder) {
    const std::vector<Sequence> sequences = {
        {"attach", false,
         [](BoardFolder& b) {
             std::string name;
             return b.AttachNext(name);
         },
         0,
         Locked({
             "list FOLDER",
             "kind board1.board",
             "list FOLDER",
             "remove board2.fail",
             "remove board2.corrupt",
             "open .board2.board.*.tmp",
             "write .board2.board.*.tmp",
             "sync .board2.board.*.tmp",
             "rewind .board2.board.*.tmp",
             "read .board2.board.*.tmp",
             "close .board2.board.*.tmp",
             "place .board2.board.*.tmp board2.board",
             "sync folder FOLDER",
         }, {"make folder FOLDER"})},
        {"detach", false, [](BoardFolder& b) { return b.Detach("board1"); }, 0,
         Locked({
             "open board1.board",
             "is read-only board1.board",
             "close board1.board",
             "remove board1.board",
             "sync folder FOLDER",
             "remove board1.fail",
             "remove board1.corrupt",
         })},
        {"protect", false, [](BoardFolder& b) { return b.Protect("board1", true); }, 0,
         Locked({
             "open board1.board",
             "set read-only board1.board",
             "sync board1.board",
             "close board1.board",
         })},
        {"unprotect", true, [](BoardFolder& b) { return b.Protect("board1", false); }, 0,
         Locked({
             "open board1.board",
             "set read-only board1.board",
             "sync board1.board",
             "close board1.board",
         })},
        {"query", false,
         [](BoardFolder& b) {
             std::vector<std::string> names;
             return b.List(names);
         },
         0,
         {
             "list FOLDER",
             "kind board1.board",
         }},
        {"write to a protected board", true,
         [](BoardFolder& b) { return b.WriteOnlyBoard(0, 4, kSentinel); }, 5,
         Locked({
             "list FOLDER",
             "kind board1.board",
             "list FOLDER",
             "open board1.fail",
             "open board1.board",
             "read board1.board",
             "close board1.board",
             "remove board1.corrupt",
             "open board1.board",
             "is read-only board1.board",
             "close board1.board",
         })},
    };
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        SimFolder sim;
        sim.Attach(1);
        ASSERT_EQ(sim.boards().Protect("board1", sequence.protectedBoard), 0u);
        tarvik_test::TableGuard table;
        RecordCalls(os::System());
        const std::uint32_t status = sequence.run(sim.boards());
        table.Restore();
        EXPECT_EQ(status, sequence.status);
        std::vector<std::string> expected = sequence.steps;
        for (std::string& step : expected) {
            if (step.ends_with(" FOLDER"))
                step.replace(step.size() - 6, 6, sim.path().filename().string());
        }
        EXPECT_EQ(Steps(), expected);
        // Writable again, so that the folder can go; none left after a detach.
        static_cast<void>(sim.boards().Protect("board1", false));
    }
}

// A temporary's name that another file has taken meanwhile is given up for a fresh one.
TEST(StorageCallsTest, TakenTemporaryNameIsTriedAgain) {
    SimFolder sim;
    sim.Attach(1);
    static int made = 0;
    made = 0;
    tarvik_test::TableGuard table;
    os::System().open = [](const fs::path& path, os::TOpen how, os::TError& error) {
        if (how == os::TOpen::kCreateNew && made++ < 2) {
            error = os::TError::kExists;
            return os::TFile();
        }
        return os::Native().open(path, how, error);
    };
    const std::uint8_t sentinel[] = {0x01, 0xD0, 0x01, 0x61};
    const std::uint32_t written = sim.boards().WriteOnlyBoard(0, 4, sentinel);
    table.Restore();
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(made, 3);
    EXPECT_EQ(sim.Read("board1")[3], 0x61);
}

// A board detached between the folder's listing and the look at its name is no board, and
// fails nothing.
TEST(StorageCallsTest, BoardGoneSinceTheListingIsNoBoard) {
    SimFolder sim;
    sim.Attach(2);
    tarvik_test::TableGuard table;
    os::System().kindOf = [](const fs::path& path, os::TKind& kind) {
        return path.filename() == "board2.board" ? os::TError::kNotFound
                                                 : os::Native().kindOf(path, kind);
    };
    std::vector<std::string> names;
    const std::uint32_t listed = sim.boards().List(names);
    table.Restore();
    EXPECT_EQ(listed, 0u);
    EXPECT_EQ(names, std::vector<std::string>{"board1"});
}

}  // namespace

namespace {

// A test that throws, or fails an assertion, with a primitive swapped leaves the platform's
// own in the table for the next test.
TEST(TableGuardTest, PutsThePlatformsOwnBackHoweverTheTestEnds) {
    try {
        tarvik_test::TableGuard table;
        tarvik_test::UseFakeClock(os::System());
        os::System().open = [](const fs::path&, os::TOpen, os::TError& error) {
            error = os::TError::kOther;
            return os::TFile();
        };
        throw std::runtime_error("a test gave up");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(os::System().open, os::Native().open);
    EXPECT_EQ(os::System().now, os::Native().now);
    EXPECT_EQ(os::System().sleep, os::Native().sleep);
}

}  // namespace
