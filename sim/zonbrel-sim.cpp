// zonbrel-sim: attaches, detaches, lists, dumps and breaks the simulated boards.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "sim/BoardFolder.h"
#include "sim/Os.h"

namespace {

// Runs one command per process on the simulated boards. main matches the command word together
// with the number of arguments, then calls a helper or BoardFolder itself. Commands on an existing
// board go through CheckBoard first, which prints its own complaint and sets the exit status, so
// that the caller only returns. Results go to stdout and complaints to stderr; the exit status is
// 0 for success, 1 for a command that could not be done and 2 for a command line that fits none.
constexpr char kUsage[] =
    "Usage: zonbrel-sim COMMAND [ARGS]\n"
    "Simulated Zonbrel boards for the stand-in device library.\n"
    "\n"
    "  attach [NAME]     attach a new board with an erased EEPROM (all FF)\n"
    "  detach NAME       detach a board\n"
    "  list              list the attached boards, one per line\n"
    "  dump NAME         show a board's 512-byte custom EEPROM in hex\n"
    "  fail NAME CODE    make the board's next write fail with CODE (1 to 4294967295)\n"
    "  corrupt NAME      make the board's next write store a wrong bit, so it fails\n"
    "  protect NAME      write-protect the board: every write to it fails with 5\n"
    "  unprotect NAME    make the board writable again\n"
    "\n"
    "Board names are 1 to 64 letters, digits, '-' and '_', beginning with a letter or digit.\n"
    "The boards live in $ZONBREL_SIM_DIR (now: %s).\n";

// The format must be a string from this program holding exactly one %s, which arg fills. The
// result is always 1, so a caller can report and leave with a single return.
int Fail(const char* format, const std::string& arg) {
    std::fprintf(stderr, "zonbrel-sim: ");
    std::fprintf(stderr, format, arg.c_str());
    std::fprintf(stderr, "\n");
    return 1;
}

// A folder's name as UTF-8, whatever characters it holds.
std::string Shown(const std::filesystem::path& folder) {
    const std::u8string name = folder.u8string();
    // u8string yields char8_t characters in C++20, which do not convert to std::string, so they
    // are copied one by one.
    return {name.begin(), name.end()};
}

int BadName(const std::string& name) {
    return Fail(
        "bad board name '%s': use 1 to 64 letters, digits, '-' and '_', beginning with "
        "a letter or digit",
        name);
}

// The attached boards, or nothing after saying why they cannot be listed.
std::optional<std::vector<std::string>> Boards(const zonbrel_sim::BoardFolder& folder) {
    std::vector<std::string> boards;
    if (folder.List(boards) != ZONBREL_SUCCESS) {
        Fail("cannot read the board folder %s", Shown(folder.folder()));
        // Nothing at all differs from an empty list: with no boards attached, "list" prints no
        // line and succeeds, but here it exits with 1.
        return std::nullopt;
    }
    return boards;
}

// Checks the name and that the board is attached, so each command fails with one clear line.
bool CheckBoard(const zonbrel_sim::BoardFolder& folder, const std::string& name, int& exitCode) {
    // Set first for the path where Boards fails, which has already printed its reason. When the
    // check passes the value stays 1, and callers do not look at it.
    exitCode = 1;
    // The name is judged before the folder is read, so a bad name is reported as such even when
    // the boards cannot be listed.
    if (!zonbrel_sim::IsValidBoardName(name)) {
        exitCode = BadName(name);
        return false;
    }
    const std::optional<std::vector<std::string>> boards = Boards(folder);
    if (!boards) return false;
    // This tells only what the listing held, so the commands still check the status of their own
    // call afterwards.
    if (std::find(boards->begin(), boards->end(), name) == boards->end()) {
        exitCode = Fail("no board named '%s' is attached", name);
        return false;
    }
    return true;
}

int Attach(zonbrel_sim::BoardFolder& folder, std::optional<std::string> wanted) {
    std::string name = wanted.value_or("");
    // An empty argument still counts as a wanted name and is checked here; only a missing one
    // leaves the choice to AttachNext, whose choice the success line prints from name.
    if (wanted && !zonbrel_sim::IsValidBoardName(name)) return BadName(name);
    const std::uint32_t status = wanted ? folder.Attach(name) : folder.AttachNext(name);
    // A wanted name has passed the check above by now, so this status is reported as a name
    // already taken.
    if (status == ZONBREL_INVALID_PARAMETER) {
        return Fail("a board named '%s' is already attached", name);
    }
    if (status != ZONBREL_SUCCESS) {
        return Fail("cannot attach a board in %s", Shown(folder.folder()));
    }
    std::printf("attached %s\n", name.c_str());
    return 0;
}

int Dump(const zonbrel_sim::BoardFolder& folder, const std::string& name) {
    zonbrel_sim::Eeprom eeprom;
    if (const std::uint32_t status = folder.Read(name, eeprom); status != ZONBREL_SUCCESS) {
        return Fail(status == ZONBREL_ACCESS_DENIED
                        ? "cannot read board '%s': its file may not be read by this user"
                        : "cannot read board '%s': its file is damaged",
                    name);
    }
    // The inner loop has no bounds check of its own and relies on the size being a multiple of 16.
    // The 512 bytes give 32 rows, labelled 000 to 1F0.
    for (std::size_t row = 0; row < eeprom.size(); row += 16) {
        std::printf("%03zX:", row);
        for (std::size_t i = row; i < row + 16; ++i) std::printf(" %02X", eeprom[i]);
        std::printf("\n");
    }
    return 0;
}

int FailNext(zonbrel_sim::BoardFolder& folder, const std::string& name, const std::string& code) {
    // strtoull sets errno on overflow but does not clear it on success, so an old value would make
    // a good code look bad.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(code.c_str(), &end, 10);
    // strtoull skips leading spaces and takes a sign, and with 64 bits "-18446744073709551615"
    // would come back as 1, so the first character must be a digit. The end pointer refuses "5x",
    // and errno refuses numbers too long for the type. Zero is refused because it is the success
    // status.
    if (code.empty() || code[0] < '0' || code[0] > '9' || *end != '\0' || errno != 0 ||
        value == 0 || value > 0xFFFFFFFFull) {
        return Fail("bad code '%s': give a decimal number from 1 to 4294967295", code);
    }
    // The range check above makes this cast keep the value whole.
    if (folder.FailNextWrite(name, static_cast<std::uint32_t>(value)) != ZONBREL_SUCCESS) {
        return Fail("cannot set a failure on board '%s'", name);
    }
    std::printf("the next write to %s fails with %s\n", name.c_str(), code.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    zonbrel_sim::BoardFolder folder(zonbrel_sim::DefaultFolder());
    const std::string command = args.empty() ? "" : args[0];
    const std::size_t count = args.size();
    int exitCode = 0;

    // Help comes before the folder check, so it works even when no folder can be found, and says
    // so in its last line.
    if (command == "--help" || command == "-h" || command == "help") {
        // The string made by Shown lives until the whole printf call ends, so its c_str() stays
        // valid while it is printed.
        std::printf(kUsage, folder.folder().empty() ? "none: HOME is not set"
                                                    : Shown(folder.folder()).c_str());
        return 0;
    }
    // An empty path means no usable folder. If ZONBREL_SIM_DIR is set, its value was refused and
    // the message tells why; otherwise no default could be formed either. Returning here keeps the
    // commands below from working on an empty path.
    if (folder.folder().empty()) {
        if (const auto named = zonbrel_sim::os::EnvironmentPath("ZONBREL_SIM_DIR");
            !named.empty()) {
            std::fprintf(stderr, "zonbrel-sim: ZONBREL_SIM_DIR %s, not %s\n",
                         zonbrel_sim::FolderNameFault(named), Shown(named).c_str());
        } else {
            std::fprintf(stderr,
                         "zonbrel-sim: no folder for the simulated boards: neither HOME nor "
                         "XDG_STATE_HOME is set to an absolute path; set ZONBREL_SIM_DIR\n");
        }
        return 1;
    }
    // The count includes the command word. A wrong count matches no branch, so "attach a b" ends
    // at the last message with exit status 2.
    if (command == "attach" && count <= 2) {
        return Attach(folder, count == 2 ? std::optional(args[1]) : std::nullopt);
    }
    if (command == "list" && count == 1) {
        const std::optional<std::vector<std::string>> boards = Boards(folder);
        if (!boards) return 1;
        for (const std::string& name : *boards) std::printf("%s\n", name.c_str());
        return 0;
    }
    if (command == "detach" && count == 2) {
        if (!CheckBoard(folder, args[1], exitCode)) return exitCode;
        if (folder.Detach(args[1]) != ZONBREL_SUCCESS) {
            // Asked after the refusal, for its words alone.
            return Fail(folder.IsProtected(args[1])
                            ? "cannot detach '%s': it is write-protected; unprotect it first"
                            : "cannot detach '%s'",
                        args[1]);
        }
        std::printf("detached %s\n", args[1].c_str());
        return 0;
    }
    if (command == "dump" && count == 2) {
        // CheckBoard runs before either branch is chosen, so exitCode is read only after it has
        // been set.
        return CheckBoard(folder, args[1], exitCode) ? Dump(folder, args[1]) : exitCode;
    }
    if (command == "fail" && count == 3) {
        return CheckBoard(folder, args[1], exitCode) ? FailNext(folder, args[1], args[2])
                                                     : exitCode;
    }
    if (command == "corrupt" && count == 2) {
        if (!CheckBoard(folder, args[1], exitCode)) return exitCode;
        if (folder.CorruptNextWrite(args[1]) != ZONBREL_SUCCESS) {
            return Fail("cannot set a fault on board '%s'", args[1]);
        }
        std::printf("the next write to %s stores a wrong bit\n", args[1].c_str());
        return 0;
    }
    if ((command == "protect" || command == "unprotect") && count == 2) {
        if (!CheckBoard(folder, args[1], exitCode)) return exitCode;
        const bool readOnly = command == "protect";
        if (folder.Protect(args[1], readOnly) != ZONBREL_SUCCESS) {
            return Fail("cannot change the protection of board '%s'", args[1]);
        }
        std::printf(readOnly ? "%s is write-protected\n" : "%s is writable\n", args[1].c_str());
        return 0;
    }
    std::fprintf(stderr, "zonbrel-sim: %s\nTry 'zonbrel-sim --help'.\n",
                 command.empty() ? "missing command" : "bad command or arguments");
    return 2;
}
