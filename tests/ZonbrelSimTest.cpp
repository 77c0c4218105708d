// ZonbrelSimTest.cpp: the stand-in device library's two functions over simulated boards.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "device/Zonbrel.h"
#include "sim/Storage.h"
#include "tests/SimFolder.h"

namespace {

using tarvik_test::Filled;
using tarvik_test::SimFolder;
using zonbrel_sim::Eeprom;

TEST(QueryDeviceInfoTest, SucceedsForExactlyOneBoard) {
    for (const auto& [boards, status] :
         {std::pair{0, 2u}, std::pair{1, 0u}, std::pair{2, 0x20000001u}}) {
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
    ASSERT_EQ(sim.boards().Attach("line-7_board"), 0u);
    std::uint16_t vendor = 0, product = 0;
    std::uint32_t size = 0, count = 0;
    char name[ZONBREL_NAME_SIZE] = {};
    ASSERT_EQ(QueryDeviceInfo(OnlyDeviceIndex, &vendor, &product, &size, name, &count), 0u);
    EXPECT_NE(vendor, 0);
    EXPECT_NE(product, 0);
    EXPECT_EQ(size, 0x200u);
    EXPECT_STREQ(name, "line-7_board");
    EXPECT_EQ(count, 1u);
}

TEST(QueryDeviceInfoTest, MissingFolderMeansNoBoard) {
    SimFolder sim;
    tarvik_test::UseSimFolder(sim.path() / "absent");
    EXPECT_EQ(QueryDeviceInfo(OnlyDeviceIndex, nullptr, nullptr, nullptr, nullptr, nullptr), 2u);
    const std::uint8_t byte = 1;
    EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte), 2u);
}

TEST(QueryDeviceInfoTest, RefusesOtherIndicesButStillCounts) {
    SimFolder sim;
    sim.Attach(2);
    std::uint32_t count = 99;
    EXPECT_EQ(QueryDeviceInfo(0, nullptr, nullptr, nullptr, nullptr, &count), 87u);
    EXPECT_EQ(count, 2u);
}

TEST(CustomEEPROMWriteTest, WritesIntoAnErasedBoard) {
    SimFolder sim;
    sim.Attach(1);
    EXPECT_EQ(sim.Read("board1"), Filled(0xFF));
    const std::uint8_t sentinel[] = {0x01, 0xD0, 0x01, 0x61};
    ASSERT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 4, sentinel), 0u);
    const std::uint8_t last = 0x5A;
    ASSERT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0x1FF, 1, &last), 0u);

    Eeprom expected = Filled(0xFF);
    std::copy(std::begin(sentinel), std::end(sentinel), expected.begin());
    expected[0x1FF] = 0x5A;
    EXPECT_EQ(sim.Read("board1"), expected);
}

TEST(CustomEEPROMWriteTest, NeedsExactlyOneBoard) {
    const std::uint8_t byte = 1;
    for (const auto& [boards, status] : {std::pair{0, 2u}, std::pair{2, 0x20000001u}}) {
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
    testing::Values(BoundsCase{"SizeZero", OnlyDeviceIndex, 0, 0, true, 0u},
                    BoundsCase{"SizeZeroWithData", OnlyDeviceIndex, 0x10, 0, false, 0u},
                    BoundsCase{"AddressPastEnd", OnlyDeviceIndex, 0x200, 0, false, 87u},
                    BoundsCase{"EndPastEnd", OnlyDeviceIndex, 0x1FF, 2, false, 87u},
                    BoundsCase{"TooLong", OnlyDeviceIndex, 0, 0x201, false, 87u},
                    BoundsCase{"SumWraps", OnlyDeviceIndex, 0x100, 0xFFFFFF01u, false, 87u},
                    BoundsCase{"AddressWraps", OnlyDeviceIndex, 0xFFFFFFFFu, 2, false, 87u},
                    BoundsCase{"NullData", OnlyDeviceIndex, 0, 1, true, 87u},
                    BoundsCase{"OtherIndex", 0, 0, 1, false, 87u}),
    [](const auto& test) { return test.param.name; });

TEST(CustomEEPROMWriteTest, InjectedFailureFailsTheNextWriteOnly) {
    for (const std::uint32_t code : {5u, 0xFFFFFFFFu}) {
        SimFolder sim;
        sim.Attach(1);
        ASSERT_EQ(sim.boards().FailNextWrite("board1", code), 0u);
        const std::uint8_t byte = 0x42;
        EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte), code);
        EXPECT_EQ(sim.Read("board1"), Filled(0xFF));
        EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte), 0u);
        EXPECT_EQ(sim.Read("board1")[0], 0x42);
    }
}

// A write of nothing still needs its one board, and leaves a pending failure for a real write.
TEST(CustomEEPROMWriteTest, SizeZeroNeedsOneBoardAndChangesNothing) {
    {
        SimFolder sim;
        EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 0, nullptr), 2u);
    }
    SimFolder sim;
    sim.Attach(1);
    ASSERT_EQ(sim.boards().FailNextWrite("board1", 5), 0u);
    EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 0, nullptr), 0u);
    const std::uint8_t byte = 0x42;
    EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte), 5u);
    EXPECT_EQ(sim.Read("board1"), Filled(0xFF));
}

// A board file shorter or longer than an EEPROM is not whole: it reads and writes as damaged
// and stays as it was.
TEST(CustomEEPROMWriteTest, DamagedBoardFailsAndStaysAsItWas) {
    for (const std::uintmax_t size : {std::uintmax_t{100}, std::uintmax_t{0x201}}) {
        SCOPED_TRACE(size);
        SimFolder sim;
        sim.Attach(1);
        std::filesystem::resize_file(sim.path() / "board1.board", size);
        zonbrel_sim::Eeprom eeprom{};
        EXPECT_EQ(sim.boards().Read("board1", eeprom), 30u);
        const std::uint8_t byte = 0;
        EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte), 30u);
        EXPECT_EQ(std::filesystem::file_size(sim.path() / "board1.board"), size);
    }
}

// The folder holds what it is meant to and nothing else: no second name of a new board, and
// on Windows no lock once nobody holds it.
TEST(AttachTest, LeavesOnlyTheBoardTheLockAndTheDoor) {
    SimFolder sim;
    sim.Attach(1);
    EXPECT_EQ(sim.Names(), (std::vector<std::string>{".door", ".lock", "board1.board"}));
}

// A writer killed before it finished leaves its temporary file; the next write or attach
// clears those, and only those: a user's file of a like name stays, and so does anything
// named like a lock file's temporary, which no writer makes.
TEST(CustomEEPROMWriteTest, ClearsTheTemporariesOfKilledWriters) {
    const struct {
        const char* name;
        bool cleared;
    } files[] = {{".board1.board.1234567890.tmp", true},
                 {".board1.fail.42.tmp", true},
                 {".board1.corrupt.18446744073709551615.tmp", true},
                 {"..lock.77.tmp", false},
                 {"..door.78.tmp", false},
                 {".notes.tmp", false},
                 {".board1.123.tmp", false},                          // no board file's name
                 {".board1.board.notes.tmp", false},                  // no number
                 {".board1.board.184467440737095516150.tmp", false},  // past 64 bits
                 {".x.y.board.1.tmp", false}};                        // no board's name
    for (const bool attach : {false, true}) {
        SCOPED_TRACE(attach ? "attach" : "write");
        SimFolder sim;
        sim.Attach(1);
        for (const auto& file : files) std::ofstream(sim.path() / file.name) << "left behind";
        const std::uint8_t byte = 0x42;
        EXPECT_EQ(attach ? sim.boards().Attach("board2")
                         : CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte),
                  0u);
        for (const auto& file : files)
            EXPECT_EQ(std::filesystem::exists(sim.path() / file.name), !file.cleared) << file.name;
    }
}

TEST(CustomEEPROMWriteTest, ProtectedBoardRefusesAndKeepsItsBytes) {
    SimFolder sim;
    sim.Attach(1);
    ASSERT_EQ(sim.boards().Protect("board1", true), 0u);
    const std::uint8_t byte = 0x42;
    EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte), 5u);
    EXPECT_EQ(sim.Read("board1"), Filled(0xFF));
    ASSERT_EQ(sim.boards().Protect("board1", false), 0u);
    EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte), 0u);
    EXPECT_EQ(sim.Read("board1")[0], 0x42);
}

// A protected board is kept by detach as by a write, on both platforms alike: refused with
// 5, its bytes and its protection as they were.
TEST(CustomEEPROMWriteTest, ProtectedBoardIsNotDetached) {
    SimFolder sim;
    sim.Attach(1);
    const std::uint8_t byte = 0x42;
    ASSERT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte), 0u);
    ASSERT_EQ(sim.boards().Protect("board1", true), 0u);
    EXPECT_EQ(sim.boards().Detach("board1"), 5u);
    EXPECT_EQ(sim.Boards(), std::vector<std::string>{"board1"});
    EXPECT_EQ(sim.Read("board1")[0], 0x42);
    EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte), 5u) << "still protected";
    ASSERT_EQ(sim.boards().Protect("board1", false), 0u);
    EXPECT_EQ(sim.boards().Detach("board1"), 0u);
    EXPECT_EQ(sim.Boards(), std::vector<std::string>{});
}

// What stands at a board's name and cannot be asked whether it is write-protected (it cannot
// be opened, or is no regular file of the folder's) is never replaced: the write may not be
// allowed.
TEST(StorageTest, NameWhoseProtectionCannotBeToldIsNotReplaced) {
    SimFolder sim;
    const std::filesystem::path board = sim.path() / "board1.board";
    const std::array<std::uint8_t, 4> bytes{0x01, 0xD0, 0x01, 0x61};
    std::ofstream(sim.path() / "protected") << "keep";
    std::filesystem::permissions(sim.path() / "protected",
                                 std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
#ifdef _WIN32
    // The protected board held open by a program that lets nobody read it along, only delete
    // or rename it: it cannot be opened to be asked.
    std::filesystem::rename(sim.path() / "protected", board);
    const HANDLE holder = ::CreateFileW(board.c_str(), GENERIC_READ, FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(zonbrel_sim::WriteWholeFile(board, bytes, bytes, zonbrel_sim::TReplace::kAlways), 5u);
    ::CloseHandle(holder);
    std::ifstream kept(board);
#else
    // A link to a protected file: no regular file of the folder's.
    std::filesystem::create_symlink(sim.path() / "protected", board);
    EXPECT_EQ(zonbrel_sim::WriteWholeFile(board, bytes, bytes, zonbrel_sim::TReplace::kAlways), 5u);
    EXPECT_TRUE(std::filesystem::is_symlink(board));
    std::ifstream kept(sim.path() / "protected");
#endif
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "keep");
}

// A relative folder name would name another folder in every working folder: the library
// takes none and answers as with no folder at all.
// The names Windows keeps for its devices in every folder, in any letter case, are no board's:
// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9. Names that only look like them are.
TEST(BoardFolderTest, WindowsDeviceNamesAreNoBoardNames) {
    const std::vector<std::string> kept = {
        "CON",  "con",  "PRN",  "Prn",  "AUX",  "aUx",  "NUL",  "nul",  "COM1", "COM2",
        "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9", "com9", "Com4", "LPT1",
        "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9", "lpt1", "lPt7"};
    for (const std::string& name : kept) EXPECT_FALSE(zonbrel_sim::IsValidBoardName(name)) << name;
    const std::vector<std::string> free = {"COM0", "COM10", "LPT0", "LPT10", "COM",   "LPT",
                                           "CONS", "AUX1",  "NUL0", "PRN-1", "con_2", "board1"};
    for (const std::string& name : free) EXPECT_TRUE(zonbrel_sim::IsValidBoardName(name)) << name;
}

TEST(BoardFolderTest, RelativeFolderIsRefused) {
    SimFolder sim;
    sim.Attach(1);
    const SimFolder work;
    const tarvik_test::WorkingFolder in(work.path());
    tarvik_test::UseSimFolder("relative-boards");
    EXPECT_EQ(zonbrel_sim::DefaultFolder(), std::filesystem::path());
    EXPECT_EQ(QueryDeviceInfo(OnlyDeviceIndex, nullptr, nullptr, nullptr, nullptr, nullptr), 2u);
    const std::uint8_t byte = 0x42;
    EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte), 2u);
    EXPECT_FALSE(std::filesystem::exists("relative-boards"));
    tarvik_test::UseSimFolder(sim.path());
}

// The folder is used exactly as named, whatever characters its name holds.
TEST(BoardFolderTest, FolderNamedInAnyScriptIsUsedExactly) {
    const SimFolder parent;
    for (const char8_t* name : {u8"pre€", u8"Jürgen", u8"доски", u8"板"}) {
        const std::filesystem::path folder = parent.path() / std::filesystem::path(name);
        tarvik_test::UseSimFolder(folder);
        zonbrel_sim::BoardFolder boards(zonbrel_sim::DefaultFolder());
        EXPECT_EQ(boards.folder(), folder);
        ASSERT_EQ(boards.Attach("board1"), 0u);
        EXPECT_EQ(QueryDeviceInfo(OnlyDeviceIndex, nullptr, nullptr, nullptr, nullptr, nullptr),
                  0u);
        const std::uint8_t byte = 0x42;
        EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte), 0u);
        zonbrel_sim::Eeprom eeprom{};
        ASSERT_EQ(boards.Read("board1", eeprom), 0u);
        EXPECT_EQ(eeprom[0], 0x42);
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / "board1.board"));
    }
    tarvik_test::UseSimFolder(parent.path());
}

// A ".." in the folder's name is a step up, taken before anything is made: "x/a/../b" makes
// x/b and nothing else, on both platforms alike.
TEST(BoardFolderTest, FolderNamedThroughDotDotMakesThatFolderAlone) {
    const SimFolder parent;
    const std::filesystem::path named = parent.path() / "x" / "a" / ".." / "b";
    tarvik_test::UseSimFolder(named);
    zonbrel_sim::BoardFolder boards(zonbrel_sim::DefaultFolder());
    EXPECT_EQ(boards.Attach("board1"), 0u);
    EXPECT_TRUE(std::filesystem::is_regular_file(parent.path() / "x" / "b" / "board1.board"));
    EXPECT_FALSE(std::filesystem::exists(parent.path() / "x" / "a"));
    EXPECT_EQ(QueryDeviceInfo(OnlyDeviceIndex, nullptr, nullptr, nullptr, nullptr, nullptr), 0u);
    tarvik_test::UseSimFolder(parent.path());
}

// A folder path longer than the 260 characters that Windows once set as the limit is used
// like any other: the boards in it are listed, written and detached.
TEST(BoardFolderTest, FolderPathOf300CharactersWorks) {
    const SimFolder parent;
    std::filesystem::path folder = parent.path() / std::string(100, 'a') / std::string(100, 'b');
    folder /= std::string(300 - folder.native().size() - 1, 'c');
    ASSERT_EQ(folder.native().size(), 300u);
    tarvik_test::UseSimFolder(folder);
    zonbrel_sim::BoardFolder boards(zonbrel_sim::DefaultFolder());
    ASSERT_EQ(boards.Attach("board1"), 0u);
    char name[65] = {};
    EXPECT_EQ(QueryDeviceInfo(OnlyDeviceIndex, nullptr, nullptr, nullptr, name, nullptr), 0u);
    EXPECT_STREQ(name, "board1");
    const std::uint8_t sentinel[] = {0x01, 0xD0, 0x01, 0x61};
    EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 4, sentinel), 0u);
    zonbrel_sim::Eeprom eeprom{};
    ASSERT_EQ(boards.Read("board1", eeprom), 0u);
    EXPECT_EQ(eeprom[3], 0x61);
    EXPECT_EQ(boards.Protect("board1", true), 0u);
    EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 4, sentinel), 5u);
    EXPECT_EQ(boards.Protect("board1", false), 0u);
    EXPECT_EQ(boards.Detach("board1"), 0u);
    EXPECT_EQ(QueryDeviceInfo(OnlyDeviceIndex, nullptr, nullptr, nullptr, nullptr, nullptr), 2u);
    tarvik_test::UseSimFolder(parent.path());
}

#ifdef _WIN32
// A folder named in the form that lifts Windows' length limit ("\\?\C:\...") is as absolute
// as the same folder named plainly, by ZONBREL_SIM_DIR or by LOCALAPPDATA.
TEST(BoardFolderTest, FolderInItsExtendedFormWorks) {
    SimFolder sim;
    sim.Attach(1);
    tarvik_test::UseSimFolder(L"\\\\?\\" + sim.path().native());
    EXPECT_EQ(zonbrel_sim::DefaultFolder().native(), L"\\\\?\\" + sim.path().native());
    EXPECT_EQ(QueryDeviceInfo(OnlyDeviceIndex, nullptr, nullptr, nullptr, nullptr, nullptr), 0u);
    const std::uint8_t byte = 0x42;
    EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte), 0u);
    EXPECT_EQ(sim.Read("board1")[0], 0x42);

    const wchar_t* const set = _wgetenv(L"LOCALAPPDATA");
    ASSERT_NE(set, nullptr);
    const std::wstring local = set;
    tarvik_test::UseSimFolder({});
    ::_wputenv_s(L"LOCALAPPDATA", (L"\\\\?\\" + sim.path().native()).c_str());
    EXPECT_EQ(zonbrel_sim::DefaultFolder().native(),
              L"\\\\?\\" + sim.path().native() + L"\\zonbrel-sim");
    ::_wputenv_s(L"LOCALAPPDATA", local.c_str());
    tarvik_test::UseSimFolder(sim.path());
}

// The temporary a write makes is opened by no one else while it is written and read back:
// what is checked is what takes the board's name.
TEST(BoardFolderTest, TemporaryBeingWrittenIsOpenedByNoOneElse) {
    namespace os = zonbrel_sim::os;
    SimFolder sim;
    const std::filesystem::path temp = sim.path() / ".board1.board.1.tmp";
    os::TError error = os::TError::kNone;
    const os::TFile made = os::System().open(temp, os::TOpen::kCreateNew, error);
    ASSERT_TRUE(made.ok());
    const HANDLE other = ::CreateFileW(temp.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (other != INVALID_HANDLE_VALUE) ::CloseHandle(other);
}

// A folder whose name ends in a space or a dot is one that Windows itself cannot open (it
// strips them from a name): refused as no folder, and nothing made.
TEST(BoardFolderTest, FolderNameEndingInASpaceOrADotIsRefused) {
    SimFolder sim;
    sim.Attach(1);
    for (const wchar_t* name : {L"boards.", L"boards ", L"boards. \\inner"}) {
        SCOPED_TRACE(std::filesystem::path(name).string());
        tarvik_test::UseSimFolder(sim.path() / name);
        EXPECT_EQ(zonbrel_sim::DefaultFolder(), std::filesystem::path());
        EXPECT_EQ(QueryDeviceInfo(OnlyDeviceIndex, nullptr, nullptr, nullptr, nullptr, nullptr),
                  2u);
        const std::uint8_t byte = 0x42;
        EXPECT_EQ(CustomEEPROMWrite(OnlyDeviceIndex, 0, 1, &byte), 2u);
    }
    tarvik_test::UseSimFolder(sim.path());
    EXPECT_EQ(sim.Names(), (std::vector<std::string>{".door", ".lock", "board1.board"}));
}

// Which paths the system takes as absolute, which are roots, and which folder names it keeps
// as they are: a ".." is a step up, not a name ending in a dot.
TEST(BoardFolderTest, WindowsPathRules) {
    namespace os = zonbrel_sim::os;
    for (const wchar_t* path : {L"C:\\boards", L"\\\\server\\share\\x", L"\\\\?\\C:\\x",
                                L"\\\\?\\UNC\\server\\share\\x"}) {
        EXPECT_TRUE(os::IsAbsolute(path)) << std::filesystem::path(path).string();
    }
    for (const wchar_t* path : {L"boards", L"\\boards", L"\\\\?\\boards", L"\\\\.\\COM1",
                                L"\\\\server", L"\\\\server\\"}) {
        EXPECT_FALSE(os::IsAbsolute(path)) << std::filesystem::path(path).string();
    }
    for (const wchar_t* path : {L"C:\\", L"C:", L"\\\\?\\C:\\", L"\\\\server\\share",
                                L"\\\\server\\share\\", L"\\\\?\\UNC\\server\\share"}) {
        EXPECT_TRUE(os::IsRoot(path)) << std::filesystem::path(path).string();
    }
    for (const wchar_t* path :
         {L"C:\\x", L"\\\\?\\C:\\x", L"\\\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"}) {
        EXPECT_FALSE(os::IsRoot(path)) << std::filesystem::path(path).string();
    }
    EXPECT_TRUE(os::KeepsItsNames(L"C:\\a\\..\\b"));
    EXPECT_TRUE(os::KeepsItsNames(L"C:\\a\\.\\b"));
    EXPECT_FALSE(os::KeepsItsNames(L"C:\\a.\\b"));
}

// A folder on a share that is not there is refused, and nothing is made in its stead: under
// wine, which takes "\\server\share" for the folder /server/share, the library makes the folders
// below a path's root (a share, a drive) and never the root itself.
TEST(BoardFolderTest, FolderOnAShareThatIsNotThereMakesNothing) {
    const std::filesystem::path host = L"Z:\\tarvik-no-server";
    for (const wchar_t* folder :
         {L"\\\\tarvik-no-server\\share\\x", L"\\\\?\\UNC\\tarvik-no-server\\share\\x"}) {
        zonbrel_sim::BoardFolder boards(folder);
        std::string name;
        EXPECT_NE(boards.AttachNext(name), 0u) << std::filesystem::path(folder).string();
        std::error_code error;
        EXPECT_FALSE(std::filesystem::exists(host, error))
            << std::filesystem::path(folder).string();
        std::filesystem::remove_all(host, error);
    }
}
#endif

// Each write locks the folder through a handle of its own, so writers on several threads
// exclude each other just as writers in several processes do.
TEST(CustomEEPROMWriteTest, WritersOnSeveralThreadsAllLand) {
    SimFolder sim;
    sim.Attach(1);
    constexpr int kWriters = 4, kWrites = 40;
    constexpr std::uint32_t kRange = 0x80;
    std::vector<std::thread> writers;
    std::atomic<int> failures = 0;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([w, &failures] {
            for (int i = 1; i <= kWrites; ++i) {
                const Eeprom pattern = Filled(static_cast<std::uint8_t>(w * kWrites + i));
                const auto address = static_cast<std::uint32_t>(w) * kRange;
                if (CustomEEPROMWrite(OnlyDeviceIndex, address, kRange, pattern.data()) != 0) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
    EXPECT_EQ(failures, 0);
    const Eeprom board = sim.Read("board1");
    for (std::uint32_t at = 0; at < 0x200; ++at) {
        ASSERT_EQ(board[at], (at / kRange + 1) * kWrites) << "lost update at " << at;
    }
}

}  // namespace
