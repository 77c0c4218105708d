// ZonbrelSimTest.cpp: the stand-in device library over simulated boards, and its tool.
#include <Zonbrel.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "SimFolder.h"

namespace {

using tarvik_test::SimFolder;
using zonbrel_sim::Eeprom;

Eeprom Filled(std::uint8_t value) {
    Eeprom eeprom;
    eeprom.fill(value);
    return eeprom;
}

TEST(QueryDeviceInfoTest, SucceedsForExactlyOneBoard) {
    for (const auto& [boards, status] :
         {std::pair{0, +ZONBREL_NO_DEVICE}, std::pair{1, +ZONBREL_SUCCESS},
          std::pair{2, +ZONBREL_MORE_THAN_ONE_DEVICE}}) {
        SimFolder sim;
        sim.Attach(boards);
        EXPECT_EQ(QueryDeviceInfo(OnlyDeviceIndex, nullptr, nullptr, nullptr, nullptr, nullptr),
                  static_cast<std::uint32_t>(status))
            << boards << " boards";
        std::uint32_t count = 99;
        QueryDeviceInfo(OnlyDeviceIndex, nullptr, nullptr, nullptr, nullptr, &count);
        EXPECT_EQ(count, static_cast<std::uint32_t>(boards));
    }
}

TEST(QueryDeviceInfoTest, FillsInTheDetailsAskedFor) {
    SimFolder sim;
    sim.boards().Attach("line-7_board");
    std::uint16_t vendor = 0, product = 0;
    std::uint32_t size = 0, count = 0;
    char name[ZONBREL_NAME_SIZE] = {};
    ASSERT_EQ(QueryDeviceInfo(OnlyDeviceIndex, &vendor, &product, &size, name, &count),
              +ZONBREL_SUCCESS);
    EXPECT_NE(vendor, 0);
    EXPECT_NE(product, 0);
    EXPECT_EQ(size, 0x200u);
    EXPECT_STREQ(name, "line-7_board");
    EXPECT_EQ(count, 1u);
}

TEST(QueryDeviceInfoTest, MissingFolderMeansNoBoard) {
    SimFolder sim;
    ::setenv("ZONBREL_SIM_DIR", (sim.path() / "absent").c_str(), 1);
    EXPECT_EQ(QueryDeviceInfo(OnlyDeviceIndex, nullptr, nullptr, nullptr, nullptr, nullptr),
              +ZONBREL_NO_DEVICE);
    const std::uint8_t byte = 1;
    EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte), +ZONBREL_NO_DEVICE);
}

TEST(QueryDeviceInfoTest, RefusesOtherIndices) {
    SimFolder sim;
    sim.Attach(1);
    EXPECT_EQ(QueryDeviceInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr),
              +ZONBREL_INVALID_PARAMETER);
}

TEST(CustomEEPROMWriteTest, WritesIntoAnErasedBoard) {
    SimFolder sim;
    sim.Attach(1);
    EXPECT_EQ(sim.Read("board1"), Filled(0xFF));
    const std::uint8_t sentinel[] = {0x01, 0xD0, 0x01, 0x61};
    ASSERT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 4, sentinel), +ZONBREL_SUCCESS);
    const std::uint8_t last = 0x5A;
    ASSERT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0x1FF, 1, &last), +ZONBREL_SUCCESS);

    Eeprom expected = Filled(0xFF);
    std::copy(std::begin(sentinel), std::end(sentinel), expected.begin());
    expected[0x1FF] = 0x5A;
    EXPECT_EQ(sim.Read("board1"), expected);
}

TEST(CustomEEPROMWriteTest, NeedsExactlyOneBoard) {
    const std::uint8_t byte = 1;
    for (const auto& [boards, status] :
         {std::pair{0, +ZONBREL_NO_DEVICE}, std::pair{2, +ZONBREL_MORE_THAN_ONE_DEVICE}}) {
        SimFolder sim;
        sim.Attach(boards);
        EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte),
                  static_cast<std::uint32_t>(status));
        for (int i = 1; i <= boards; ++i) {
            EXPECT_EQ(sim.Read("board" + std::to_string(i)), Filled(0xFF));
        }
    }
}

struct BoundsCase {
    const char* name;
    std::uint32_t index, address, size;
    bool nullData;
    std::uint32_t status;
};

void PrintTo(const BoundsCase& c, std::ostream* os) { *os << c.name; }

class CustomEEPROMWriteBoundsTest : public testing::TestWithParam<BoundsCase> {};

TEST_P(CustomEEPROMWriteBoundsTest, RefusesWithoutChangingAnything) {
    SimFolder sim;
    sim.Attach(1);
    const BoundsCase& c = GetParam();
    const std::array<std::uint8_t, 0x300> data{};
    EXPECT_EQ(CustomEEPROMWrite(c.index, c.address, c.size, c.nullData ? nullptr : data.data()),
              c.status);
    EXPECT_EQ(sim.Read("board1"), Filled(0xFF));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CustomEEPROMWriteBoundsTest,
    testing::Values(
        BoundsCase{"SizeZero", OnlyDeviceIndex, 0, 0, true, ZONBREL_SUCCESS},
        BoundsCase{"SizeZeroWithData", OnlyDeviceIndex, 0x10, 0, false, ZONBREL_SUCCESS},
        BoundsCase{"AddressPastEnd", OnlyDeviceIndex, 0x200, 0, false, ZONBREL_INVALID_PARAMETER},
        BoundsCase{"EndPastEnd", OnlyDeviceIndex, 0x1FF, 2, false, ZONBREL_INVALID_PARAMETER},
        BoundsCase{"TooLong", OnlyDeviceIndex, 0, 0x201, false, ZONBREL_INVALID_PARAMETER},
        BoundsCase{"SumWraps", OnlyDeviceIndex, 0x100, 0xFFFFFF01u, false,
                   ZONBREL_INVALID_PARAMETER},
        BoundsCase{"AddressWraps", OnlyDeviceIndex, 0xFFFFFFFFu, 2, false,
                   ZONBREL_INVALID_PARAMETER},
        BoundsCase{"NullData", OnlyDeviceIndex, 0, 1, true, ZONBREL_INVALID_PARAMETER},
        BoundsCase{"OtherIndex", 0, 0, 1, false, ZONBREL_INVALID_PARAMETER}),
    [](const auto& test) { return test.param.name; });

TEST(CustomEEPROMWriteTest, InjectedFailureFailsTheNextWriteOnly) {
    for (const std::uint32_t code : {5u, 0xFFFFFFFFu}) {
        SimFolder sim;
        sim.Attach(1);
        ASSERT_EQ(sim.boards().FailNextWrite("board1", code), +ZONBREL_SUCCESS);
        const std::uint8_t byte = 0x42;
        EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte), code);
        EXPECT_EQ(sim.Read("board1"), Filled(0xFF));
        EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte), +ZONBREL_SUCCESS);
        EXPECT_EQ(sim.Read("board1")[0], 0x42);
    }
}

TEST(CustomEEPROMWriteTest, DamagedBoardFailsAndStaysAsItWas) {
    SimFolder sim;
    sim.Attach(1);
    std::filesystem::resize_file(sim.path() / "board1.board", 100);
    const std::uint8_t byte = 0;
    EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte), +ZONBREL_READ_FAULT);
    EXPECT_EQ(std::filesystem::file_size(sim.path() / "board1.board"), 100u);
}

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

TEST(CustomEEPROMWriteTest, KilledWriterLeavesOneWholePattern) {
    SimFolder sim;
    sim.Attach(1);
    const Eeprom a = Filled(0xAA), b = Filled(0x55);
    std::mt19937 random(12345);
    constexpr int kKills = 60;
    for (int kill = 0; kill < kKills; ++kill) {
        const pid_t writer = Spawn([&] {
            for (int i = 0;; ++i) {
                const Eeprom& pattern = i % 2 ? a : b;
                CustomEEPROMWrite(OnlyDeviceIndex, 0, 0x200, pattern.data());
            }
            return 0;
        });
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        const Eeprom now = sim.Read("board1");
        ASSERT_TRUE(now == a || now == b || now == Filled(0xFF)) << "torn after kill " << kill;
        ASSERT_EQ(sim.boards().List(), std::vector<std::string>{"board1"});
    }
}

TEST(CustomEEPROMWriteTest, TwoProcessesWritingAtOnceBothLand) {
    SimFolder sim;
    sim.Attach(1);
    constexpr int kWrites = 150;
    auto writer = [](std::uint32_t address) {
        return [address] {
            for (int i = 1; i <= kWrites; ++i) {
                const auto value = static_cast<std::uint8_t>(i);
                if (CustomEEPROMWrite(OnlyDeviceIndex, address, 1, &value) != 0) return 1;
            }
            return 0;
        };
    };
    const pid_t first = Spawn(writer(0x10));
    const pid_t second = Spawn(writer(0x11));
    EXPECT_EQ(ExitStatus(first), 0);
    EXPECT_EQ(ExitStatus(second), 0);
    const Eeprom board = sim.Read("board1");
    EXPECT_EQ(board[0x10], kWrites);
    EXPECT_EQ(board[0x11], kWrites);
}

// Runs the zonbrel-sim tool over the test's folder; returns its exit status and output.
std::pair<int, std::string> Tool(const std::string& args) {
    const std::string command = std::string(ZONBREL_SIM_TOOL) + " " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(ZonbrelSimToolTest, AttachListDumpFailDetach) {
    SimFolder sim;
    EXPECT_EQ(Tool("attach"), (std::pair{0, std::string("attached board1\n")}));
    EXPECT_EQ(Tool("attach line2").first, 0);
    EXPECT_EQ(Tool("list"), (std::pair{0, std::string("board1\nline2\n")}));
    EXPECT_EQ(Tool("detach line2").first, 0);

    const std::uint8_t sentinel[] = {0x01, 0xD0, 0x01, 0x61};
    ASSERT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 4, sentinel), +ZONBREL_SUCCESS);
    const auto [status, dump] = Tool("dump board1");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 32);
    EXPECT_TRUE(dump.starts_with("000: 01 D0 01 61 FF FF FF FF FF FF FF FF FF FF FF FF\n010: FF"));
    EXPECT_NE(dump.find("\n1F0: FF FF"), std::string::npos);

    EXPECT_EQ(Tool("fail board1 4294967295").first, 0);
    EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 4, sentinel), 4294967295u);
}

struct ToolErrorCase {
    const char* name;
    const char* args;
    int status;
    const char* message;
};

void PrintTo(const ToolErrorCase& c, std::ostream* os) { *os << c.name; }

class ZonbrelSimToolErrorTest : public testing::TestWithParam<ToolErrorCase> {};

TEST_P(ZonbrelSimToolErrorTest, SaysWhatIsWrongInOneLine) {
    SimFolder sim;
    sim.Attach(1);
    const auto [status, output] = Tool(GetParam().args);
    EXPECT_EQ(status, GetParam().status);
    EXPECT_NE(output.find(GetParam().message), std::string::npos) << output;
    EXPECT_EQ(sim.boards().List(), std::vector<std::string>{"board1"});
    EXPECT_EQ(sim.Read("board1"), Filled(0xFF));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ZonbrelSimToolErrorTest,
    testing::Values(ToolErrorCase{"UnknownBoard", "dump nosuch", 1,
                                  "no board named 'nosuch' is attached"},
                    ToolErrorCase{"AlreadyAttached", "attach board1", 1, "already attached"},
                    ToolErrorCase{"Slash", "attach ../evil", 1, "bad board name '../evil'"},
                    ToolErrorCase{"DotDot", "detach ..", 1, "bad board name '..'"},
                    ToolErrorCase{"Empty", "attach ''", 1, "bad board name ''"},
                    ToolErrorCase{"TooLong",
                                  "attach "
                                  "a123456789b123456789c123456789d123456789e123456789f12345"
                                  "6789g12345",
                                  1, "bad board name"},
                    ToolErrorCase{"NonAscii", "attach caf\xC3\xA9", 1, "bad board name"},
                    ToolErrorCase{"CodeZero", "fail board1 0", 1, "bad code '0'"},
                    ToolErrorCase{"CodeTooBig", "fail board1 4294967296", 1, "bad code"},
                    ToolErrorCase{"CodeNegative", "fail board1 -5", 1, "bad code"},
                    ToolErrorCase{"CodeNotANumber", "fail board1 five", 1, "bad code"},
                    ToolErrorCase{"UnknownCommand", "frobnicate", 2, "Try 'zonbrel-sim --help'"},
                    ToolErrorCase{"NoCommand", "", 2, "missing command"}),
    [](const auto& test) { return test.param.name; });

TEST(ZonbrelSimToolTest, HelpNamesEveryCommand) {
    const auto [status, help] = Tool("--help");
    EXPECT_EQ(status, 0);
    for (const char* command : {"attach", "detach", "list", "dump", "fail", "ZONBREL_SIM_DIR"}) {
        EXPECT_NE(help.find(command), std::string::npos) << command;
    }
}

}  // namespace
