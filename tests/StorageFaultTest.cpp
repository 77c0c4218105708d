// StorageFaultTest.cpp: every operation on the boards with each storage primitive failing in
// turn, at each of its calls, once or from then on: never 0 without the bytes, never a board
// changed by a failure, only the documented codes. Runs on every platform, on a fake clock.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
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

Outcome Look(const BoardFolder& boards) {
    Outcome outcome;
    EXPECT_EQ(boards.List(outcome.boards), 0u);
    Eeprom eeprom;
    if (boards.Read("board1", eeprom) == 0) outcome.board1 = eeprom;
    if (boards.Read("board2", eeprom) == 0) outcome.board2 = eeprom;
    os::TError error;
    if (const os::TFile file = os::Open(boards.folder() / "board1.board", os::TOpen::kRead, error);
        file.ok()) {
        outcome.board1ReadOnly = os::IsReadOnly(file);
    }
    return outcome;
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
                fault.install(os::System());
                // A lock held past the bound is answered at once, not after real seconds.
                tarvik_test::UseFakeClock(os::System());
                const std::uint32_t status = operation.run(sim.boards());
                os::System() = os::Native();
                const bool failed = countdown.failed;
                countdown = Countdown{};
                ++runs;
                EXPECT_TRUE(kListed.count(status)) << "answered " << status;
                const Outcome outcome = Look(sim.boards());
                operation.check(status, outcome);
                // Nothing left behind stops the next write to the one writable board.
                if (outcome.boards.size() == 1 && outcome.board1ReadOnly == false) {
                    const std::uint8_t byte = 0x5A;
                    EXPECT_EQ(sim.boards().WriteOnlyBoard(0x1FF, 1, &byte), 0u);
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
