// ZonbrelSimToolTest.cpp: the zonbrel-sim command-line tool over a folder of simulated boards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "device/Zonbrel.h"
#include "tests/SimFolder.h"

namespace {

using tarvik_test::Filled;
using tarvik_test::SimFolder;

// The zonbrel-sim tool, under the emulator that runs the tests, if any.
std::string ToolCommand() {
    return std::string(TEST_EMULATOR).empty() ? ZONBREL_SIM_TOOL
                                              : TEST_EMULATOR " " ZONBREL_SIM_TOOL;
}

// Runs the zonbrel-sim tool over the test's folder; returns its exit status and output.
std::pair<int, std::string> Tool(const std::string& args) {
    const std::string command = ToolCommand() + " " + args + " 2>&1";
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
    ASSERT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 4, sentinel), 0u);
    const auto [status, dump] = Tool("dump board1");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 32);
    EXPECT_TRUE(dump.starts_with("000: 01 D0 01 61 FF FF FF FF FF FF FF FF FF FF FF FF\n010: FF"));
    EXPECT_NE(dump.find("\n1F0: FF FF"), std::string::npos);

    EXPECT_EQ(Tool("fail board1 4294967295").first, 0);
    EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 4, sentinel), 4294967295u);
    EXPECT_EQ(Tool("corrupt board1").first, 0);
    EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 4, sentinel), 29u);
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
    EXPECT_EQ(sim.Boards(), std::vector<std::string>{"board1"});
    EXPECT_EQ(sim.Read("board1"), Filled(0xFF));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ZonbrelSimToolErrorTest,
    testing::Values(
        ToolErrorCase{"UnknownBoard", "dump nosuch", 1, "no board named 'nosuch' is attached"},
        ToolErrorCase{"AlreadyAttached", "attach board1", 1, "already attached"},
        ToolErrorCase{"Slash", "attach ../evil", 1, "bad board name '../evil'"},
        ToolErrorCase{"DotDot", "detach ..", 1, "bad board name '..'"},
        ToolErrorCase{"Empty", "attach ''", 1, "bad board name ''"},
        ToolErrorCase{"TooLong",  // 65 characters, one more than a name may have
                      "attach "
                      "a123456789b123456789c123456789d123456789e123456789f12345"
                      "6789g1234",
                      1, "bad board name"},
        ToolErrorCase{"LooksLikeAnOption", "attach --help", 1, "bad board name '--help'"},
        ToolErrorCase{"Hidden", "attach _x", 1, "bad board name '_x'"},
        ToolErrorCase{"WindowsDevice", "attach con", 1, "bad board name 'con'"},
        ToolErrorCase{"WindowsPort", "attach COM1", 1, "bad board name 'COM1'"},
        ToolErrorCase{"NonAscii", "attach caf\xC3\xA9", 1, "bad board name"},
        ToolErrorCase{"CodeZero", "fail board1 0", 1, "bad code '0'"},
        ToolErrorCase{"CodeTooBig", "fail board1 4294967296", 1, "bad code"},
        ToolErrorCase{"CodeNegative", "fail board1 -5", 1, "bad code"},
        ToolErrorCase{"CodeNotANumber", "fail board1 five", 1, "bad code"},
        ToolErrorCase{"UnknownCommand", "frobnicate", 2, "Try 'zonbrel-sim --help'"},
        ToolErrorCase{"NoCommand", "", 2, "missing command"}),
    [](const auto& test) { return test.param.name; });

// A write-protected board can be rehearsed: writes fail with 5 until it is unprotected.
TEST(ZonbrelSimToolTest, RelativeFolderIsRefusedWithAMessage) {
    SimFolder sim;
    const SimFolder work;
    const tarvik_test::WorkingFolder in(work.path());
    tarvik_test::UseSimFolder("relative-boards");
    EXPECT_EQ(Tool("attach"),
              (std::pair{1, std::string("zonbrel-sim: ZONBREL_SIM_DIR must name the folder by an "
                                        "absolute path, not relative-boards\n")}));
    tarvik_test::UseSimFolder(sim.path());
    EXPECT_FALSE(std::filesystem::exists("relative-boards"));
}

// Writable again for the owner and for whom the umask lets write: with 022, for the owner
// alone.
TEST(ZonbrelSimToolTest, ProtectAndUnprotect) {
    const mode_t umask = ::umask(022);
    SimFolder sim;
    sim.Attach(1);
    const std::uint8_t byte = 0x42;
    auto mode = [&sim] {
        struct stat info {};
        ::stat((sim.path() / "board1.board").c_str(), &info);
        return info.st_mode & 0777;
    };
    EXPECT_EQ(Tool("protect board1"), std::pair(0, std::string("board1 is write-protected\n")));
    EXPECT_EQ(mode(), 0444u);
    EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte), 5u);
    EXPECT_EQ(sim.Read("board1"), Filled(0xFF));
    EXPECT_EQ(Tool("unprotect board1"), std::pair(0, std::string("board1 is writable\n")));
    EXPECT_EQ(mode(), 0644u);
    EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte), 0u);
    EXPECT_EQ(Tool("protect board9").first, 1);
    ::umask(umask);
}

// A protected board is not detached: the tool says why, in the words the Windows tool uses
// (tests/OrdinaryUserTest.sh), and the board stays, protected.
TEST(ZonbrelSimToolTest, ProtectedBoardIsNotDetached) {
    SimFolder sim;
    sim.Attach(1);
    ASSERT_EQ(Tool("protect board1").first, 0);
    EXPECT_EQ(Tool("detach board1"),
              std::pair(1, std::string("zonbrel-sim: cannot detach 'board1': it is "
                                       "write-protected; unprotect it first\n")));
    EXPECT_EQ(sim.Boards(), std::vector<std::string>{"board1"});
    EXPECT_EQ(Tool("unprotect board1").first, 0);
    EXPECT_EQ(Tool("detach board1"), std::pair(0, std::string("detached board1\n")));
}

// A board its user may not open is no damaged board: a write answers 5, as for any file the
// library may not touch, and the tool says that it may not be read.
TEST(ZonbrelSimToolTest, BoardThatMayNotBeReadIsSaidToBeSo) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file; BoardFaultTest shows it as another user";
    SimFolder sim;
    sim.Attach(1);
    std::filesystem::permissions(sim.path() / "board1.board", std::filesystem::perms::none);
    const std::uint8_t byte = 0x42;
    EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte), 5u);
    EXPECT_EQ(Tool("dump board1"),
              std::pair(1, std::string("zonbrel-sim: cannot read board 'board1': its file may "
                                       "not be read by this user\n")));
    std::filesystem::permissions(sim.path() / "board1.board", std::filesystem::perms::owner_read |
                                                                  std::filesystem::perms::owner_write);
    EXPECT_EQ(sim.Read("board1"), Filled(0xFF));
}

TEST(ZonbrelSimToolTest, LongestNameIsAccepted) {
    SimFolder sim;
    const std::string name(64, 'n');
    EXPECT_EQ(Tool("attach " + name).first, 0);
    EXPECT_EQ(sim.Boards(), std::vector<std::string>{name});
}

// Only a regular file whose name is a valid board name is a board: anything else in the
// folder must not make Tarvik see a second board.
TEST(ZonbrelSimToolTest, StrayFilesAreNoBoards) {
    SimFolder sim;
    sim.Attach(1);
    for (const std::string& stray :
         std::vector<std::string>{"-x", "_x", ".x", "a b", std::string(65, 'n'), "board2.tmp"}) {
        std::ofstream(sim.path() / (stray + ".board")) << std::string(0x200, '\xFF');
    }
    EXPECT_EQ(Tool("list"), (std::pair{0, std::string("board1\n")}));
    EXPECT_EQ(QueryDeviceInfo(OnlyDeviceIndex, nullptr, nullptr, nullptr, nullptr, nullptr), 0u);
}

// Each picks its name under the folder's lock, so attaches at once never clash.
TEST(ZonbrelSimToolTest, AttachesAtOnceGetNamesOfTheirOwn) {
    SimFolder sim;
    constexpr int kAttaches = 6;
    std::vector<FILE*> pipes;
    for (int i = 0; i < kAttaches; ++i) {
        pipes.push_back(::popen((ToolCommand() + " attach 2>&1").c_str(), "r"));
    }
    for (FILE* pipe : pipes) {
        char line[128] = {};
        EXPECT_NE(std::fgets(line, sizeof line, pipe), nullptr);
        EXPECT_TRUE(std::string(line).starts_with("attached board")) << line;
        EXPECT_EQ(::pclose(pipe), 0);
    }
    EXPECT_EQ(sim.Boards().size(), std::size_t{kAttaches});
}

TEST(ZonbrelSimToolTest, HelpNamesEveryCommand) {
    const auto [status, help] = Tool("--help");
    EXPECT_EQ(status, 0);
    for (const char* command : {"attach", "detach", "list", "dump", "fail", "corrupt", "protect",
                                "unprotect", "ZONBREL_SIM_DIR"}) {
        EXPECT_NE(help.find(command), std::string::npos) << command;
    }
}

}  // namespace
