// Os.h: the few primitives of each platform that the board storage is built on, the way
// SQLite's VFS keeps its os_unix.c and os_win.c: OsPosix.cpp and OsWindows.cpp hold these and
// nothing else; what is built on them (Storage.cpp) is written once.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zonbrel_sim::os {

// Why a primitive failed, as far as the storage tells causes apart. kInUse: another process
// has the file open in a way that keeps this open out (Windows' share modes only); the storage
// waits it out on a lock file as it waits out a held lock.
enum class TError { kNone, kNotFound, kExists, kNotRegular, kDenied, kInUse, kOther };

enum class TOpen {
    kRead,        // an existing file, for reading
    kCreateNew,   // a file made anew, never one that stands at the name already
    kAttributes,  // an existing file, for changing its read-only flag
    // A lock file, existing or made anew (never one that stands), opened for writing only,
    // which taking its lock needs. One made anew can be opened by those who may write in the
    // folder and by nobody else, from the instant its name exists (sim/README.md, promise 7).
    kLock,
    kNewLock,
};

// What stands at a name: a regular file, or anything else.
enum class TKind { kRegular, kOther };

enum class TLock { kTaken, kHeld, kFailed };

// An open regular file, closed when it goes.
class TFile {
public:
    TFile() = default;
    explicit TFile(std::intptr_t handle) : handle_(handle) {}
    TFile(TFile&& other) noexcept : handle_(other.release()) {}
    TFile& operator=(TFile&& other) noexcept;
    ~TFile();

    bool ok() const { return handle_ != kInvalid; }
    std::intptr_t get() const { return handle_; }
    std::intptr_t release() {
        const std::intptr_t handle = handle_;
        handle_ = kInvalid;
        return handle;
    }

    // -1: an invalid file descriptor, and INVALID_HANDLE_VALUE alike.
    static constexpr std::intptr_t kInvalid = -1;

private:
    std::intptr_t handle_ = kInvalid;
};

// The primitives, one field each, which each platform fills with its own (Native(), in
// OsPosix.cpp and OsWindows.cpp) and the storage calls through System(), so that a test can
// put one that fails, as a failing disk or file system would, in place of any of them, or a
// clock that jumps in place of waiting (the way SQLite's VFS keeps its aSyscall table, xSleep
// and xCurrentTime).
struct TSystem {
    // Closes an open file's handle.
    void (*close)(std::intptr_t handle);

    // Opens the name itself, never what a link, junction or other reparse point leads to, and
    // never waits on a pipe or a device; anything but a regular file is closed again and
    // refused with kNotRegular. Files are made with the mode the umask allows; lock files as
    // TOpen says.
    TFile (*open)(const std::filesystem::path& path, TOpen how, TError& error);

    // One read of up to size bytes: the count, which may be short, 0 at the end of the file,
    // or -1.
    long long (*readSome)(const TFile& file, void* data, std::size_t size);
    // One write of up to size bytes: the count, which may be short, or -1.
    long long (*writeSome)(const TFile& file, const void* data, std::size_t size);
    bool (*rewind)(const TFile& file);
    // Makes what was written survive a crash of the system.
    bool (*sync)(const TFile& file);

    // Whether the file's owner has made it read-only; empty when that cannot be told.
    std::optional<bool> (*isReadOnly)(const TFile& file);
    // Makes the file read-only for its owner, or writable again; refuses a file that has
    // another name, which could stand outside the folder.
    bool (*setReadOnly)(const TFile& file, bool readOnly);
    // Gives `made`, a file made to replace `old`, the permissions of `old`, so that whoever
    // could read and write the one can the other. On Windows, where a new file takes its access
    // from its folder as the old one did, there is nothing to give.
    bool (*copyMode)(const TFile& old, const TFile& made);

    // Gives the file at `from` the name `to` as well, in one step that a crash cannot tear,
    // and takes `from` away; with replace, whatever stood at `to` (the name itself, never what
    // it leads to) is replaced, without it nothing is (kExists).
    TError (*place)(const std::filesystem::path& from, const std::filesystem::path& to,
                    bool replace);

    // Removes the name itself, never what it leads to; true when it was there and is gone.
    // Windows removes only a regular file.
    bool (*remove)(const std::filesystem::path& path);

    // The names in a folder, each as the system gives it (UTF-8 on Windows), never joined to
    // the folder's path, which a name such as "x:y" (a drive on Windows) or "x\y" would
    // change; "." and ".." left out. kNotFound when there is no folder; any other error when
    // it cannot be read whole, for a list cut short would pass for a complete one.
    TError (*listFolder)(const std::filesystem::path& folder, std::vector<std::string>& names);

    // What stands at the name itself, never what a link leads to; kNotFound when nothing does
    // (under wine, also a link that leads nowhere).
    TError (*kindOf)(const std::filesystem::path& path, TKind& kind);

    // Makes one folder, open to whom the umask allows: kExists when something stands at the
    // name, kNotFound when the folder above it is missing.
    TError (*makeFolder)(const std::filesystem::path& folder);

    // Makes the names in a folder survive a crash of the system, where the platform needs it;
    // false when it could not.
    bool (*syncFolder)(const std::filesystem::path& folder);

    // Tries once, without waiting, for the exclusive lock on the first byte of a file opened
    // as a lock file, which the system drops when the file is closed or its process ends:
    // kHeld while another open of the file holds any lock on that byte, for reading or
    // writing, in any process that reaches the file (under wine, in any wineserver, and the
    // Linux library beside it).
    TLock (*lockFile)(const TFile& file);

    // Whether the name leads to the open file itself now: false once the name was taken away
    // or given to another file, whoever did it.
    bool (*isNamed)(const TFile& file, const std::filesystem::path& path);

#ifdef _WIN32
    // The process's user's SID, the one account that a new lock file lets in
    // (TOpen::kNewLock); false when the user cannot be told, and then no lock file is made.
    bool (*userSid)(std::vector<std::uint32_t>& sid);
#endif

    // A steady clock: the time since a start of its own, never going back.
    std::chrono::nanoseconds (*now)();

    // Pauses the calling thread for at least `pause`.
    void (*sleep)(std::chrono::microseconds pause);
};

// The platform's own primitives.
const TSystem& Native();

// The primitives in use: the platform's own, unless a test has put others in their place,
// which it may do only while no other thread uses the storage.
TSystem& System();

// Whether the system takes the path as absolute: on Windows also a share's, "\\server\share...",
// and one in the form "\\?\C:\..." or "\\?\UNC\...", which lifts the length limit; the
// std::filesystem of mingw-w64 counts none of these as absolute.
bool IsAbsolute(const std::filesystem::path& path);

// The path with its "." and ".." steps taken from the name itself, as Windows takes them (but
// in the "\\?\" form, which it takes as it stands): a folder is then named one way on every
// platform, and no folder that the name only passes through is made.
std::filesystem::path Normal(const std::filesystem::path& path);

// Whether the path names the root of its file system: "/"; on Windows a drive ("C:\") or a
// share ("\\server\share"), in either form. The storage makes the folders below a root, never
// a root itself: under wine, "\\server\share" would become a folder at the host's root.
bool IsRoot(const std::filesystem::path& path);

// Whether a folder made by this name could be opened by it again: not on Windows where a
// folder's name in it ends in a space or a dot, which Windows strips as it makes the folder.
bool KeepsItsNames(const std::filesystem::path& folder);

// The value of an environment variable as a path, read as the platform's own text (wide on
// Windows, so that every folder name comes through); empty when it is not set.
std::filesystem::path EnvironmentPath(const char* name);

// The per-user folder for application state (the XDG state directory, or LOCALAPPDATA), or
// an empty path when the environment names none as an absolute path.
std::filesystem::path UserStateFolder();

}  // namespace zonbrel_sim::os
