// OsPosix.cpp: the storage primitives on POSIX: O_NOFOLLOW opens checked with fstat,
// open-file-description locks, rename and link, fsync, the monotonic clock and nanosleep.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "sim/Os.h"

namespace zonbrel_sim::os {
namespace fs = std::filesystem;
namespace {

int Fd(const TFile& file) { return static_cast<int>(file.get()); }

TError FromErrno(int error) {
    switch (error) {
        case 0:
            return TError::kNone;
        case ENOENT:
            return TError::kNotFound;
        case EEXIST:
            return TError::kExists;
        case EACCES:
        case EPERM:
        case EROFS:
            return TError::kDenied;
        default:
            return TError::kOther;
    }
}

// Opens the name itself as a regular file, never through a link, never waiting on a pipe.
TFile OpenRegular(const fs::path& path, int flags, mode_t mode, TError& error) {
    TFile file(::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
    if (!file.ok()) {
        // A link at the name fails O_NOFOLLOW with ELOOP: it is no regular file.
        error = errno == ELOOP ? TError::kNotRegular : FromErrno(errno);
        return file;
    }
    struct stat info {};
    if (::fstat(Fd(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = TError::kNotRegular;
        return TFile();
    }
    error = TError::kNone;
    return file;
}

// The group's and others' write permissions that the umask takes away, read from the kernel's
// account of this process; both when it cannot be read, so that a file made writable again is
// so for its owner alone. The umask is never set to be read (sim/README.md, promise 13).
mode_t MaskedWrite() {
    constexpr mode_t kOthers = S_IWGRP | S_IWOTH;
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status) return kOthers;
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status)) {
        found = std::sscanf(line, "Umask: %o", &mask) == 1;
    }
    std::fclose(status);
    return found ? static_cast<mode_t>(mask) & kOthers : kOthers;
}

// Read access of the classes (owner, group, others) that the mode lets write.
mode_t ReadWithWrite(mode_t mode) {
    return ((mode & S_IWUSR) ? S_IRUSR : 0) | ((mode & S_IWGRP) ? S_IRGRP : 0) |
           ((mode & S_IWOTH) ? S_IROTH : 0);
}

// Opens a lock file for writing alone, which its lock needs (sim/README.md, promise 7). A new
// one is made whole by the call that gives it its name: writable by whom the umask lets write,
// and readable by them alone, for wine opens a file for reading whenever it writes. A mode
// given after the making would leave, to a kill between, a file that wine cannot open.
TFile OpenLockFile(const fs::path& path, bool made, TError& error) {
    const mode_t write = S_IWUSR | ((S_IWGRP | S_IWOTH) & ~MaskedWrite());
    return OpenRegular(path, O_WRONLY | (made ? O_CREAT | O_EXCL : 0),
                       write | ReadWithWrite(write), error);
}

void Close(std::intptr_t handle) { ::close(static_cast<int>(handle)); }

TFile Open(const fs::path& path, TOpen how, TError& error) {
    switch (how) {
        case TOpen::kRead:
        case TOpen::kAttributes:
            return OpenRegular(path, O_RDONLY, 0666, error);
        case TOpen::kCreateNew:
            return OpenRegular(path, O_RDWR | O_CREAT | O_EXCL, 0666, error);
        case TOpen::kLock:
        case TOpen::kNewLock:
            return OpenLockFile(path, how == TOpen::kNewLock, error);
    }
    error = TError::kOther;
    return TFile();
}

long long ReadSome(const TFile& file, void* data, std::size_t size) {
    ssize_t n;
    do {
        n = ::read(Fd(file), data, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

long long WriteSome(const TFile& file, const void* data, std::size_t size) {
    ssize_t n;
    do {
        n = ::write(Fd(file), data, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

bool Rewind(const TFile& file) { return ::lseek(Fd(file), 0, SEEK_SET) == 0; }

bool Sync(const TFile& file) { return ::fsync(Fd(file)) == 0; }

std::optional<bool> IsReadOnly(const TFile& file) {
    struct stat info {};
    if (::fstat(Fd(file), &info) != 0) return std::nullopt;
    return (info.st_mode & S_IWUSR) == 0;
}

bool SetReadOnly(const TFile& file, bool readOnly) {
    struct stat info {};
    // Never a file with another name, which could stand outside the folder; the system itself
    // refuses another's file to anyone but root.
    if (::fstat(Fd(file), &info) != 0 || info.st_nlink != 1) return false;
    const mode_t write = S_IWUSR | S_IWGRP | S_IWOTH;
    // Writable again for the owner, and for whom the umask lets write.
    const mode_t mode = readOnly ? info.st_mode & ~write : info.st_mode | (write & ~MaskedWrite());
    return ::fchmod(Fd(file), mode & 07777) == 0;
}

bool CopyMode(const TFile& old, const TFile& made) {
    struct stat info {};
    return ::fstat(Fd(old), &info) == 0 && ::fchmod(Fd(made), info.st_mode & 0777) == 0;
}

TError Place(const fs::path& from, const fs::path& to, bool replace) {
    // rename replaces the name itself, whatever stood there; link never replaces anything.
    if (replace) return ::rename(from.c_str(), to.c_str()) == 0 ? TError::kNone : FromErrno(errno);
    if (::link(from.c_str(), to.c_str()) != 0) return FromErrno(errno);
    ::unlink(from.c_str());
    return TError::kNone;
}

bool Remove(const fs::path& path) { return ::unlink(path.c_str()) == 0; }

TError ListFolder(const fs::path& folder, std::vector<std::string>& names) {
    names.clear();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return FromErrno(errno);
    TError error = TError::kNone;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            // Cut short: never to be taken for a folder that is not there.
            if (errno != 0) error = TError::kOther;
            break;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    if (error != TError::kNone) names.clear();
    return error;
}

TError KindOf(const fs::path& path, TKind& kind) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return FromErrno(errno);
    kind = S_ISREG(info.st_mode) ? TKind::kRegular : TKind::kOther;
    return TError::kNone;
}

TError MakeFolder(const fs::path& folder) {
    return ::mkdir(folder.c_str(), 0777) == 0 ? TError::kNone : FromErrno(errno);
}

bool SyncFolder(const fs::path& folder) {
    const TFile dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir.ok() && ::fsync(Fd(dir)) == 0;
}

TLock LockFile(const TFile& file) {
    // Locked by open file description, so that each open of the file holds its own and threads
    // exclude each other as processes do. Such a lock and wine's (a classic one, held by the
    // wineserver) exclude each other, and so does any lock for reading on the byte.
    struct flock region {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    region.l_start = 0;
    region.l_len = 1;
    int status;
    do {
        status = ::fcntl(Fd(file), F_OFD_SETLK, &region);
    } while (status != 0 && errno == EINTR);
    if (status == 0) return TLock::kTaken;
    return errno == EAGAIN || errno == EACCES ? TLock::kHeld : TLock::kFailed;
}

bool IsNamed(const TFile& file, const fs::path& path) {
    struct stat open {
    }, named{};
    return ::fstat(Fd(file), &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

std::chrono::nanoseconds Now() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void Sleep(std::chrono::microseconds pause) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(pause);
    timespec left{static_cast<time_t>(seconds.count()),
                  static_cast<long>(std::chrono::nanoseconds(pause - seconds).count())};
    // A signal cuts the pause short; the rest of it is slept.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace

const TSystem& Native() {
    static constexpr TSystem kNative{
        .close = &Close,
        .open = &Open,
        .readSome = &ReadSome,
        .writeSome = &WriteSome,
        .rewind = &Rewind,
        .sync = &Sync,
        .isReadOnly = &IsReadOnly,
        .setReadOnly = &SetReadOnly,
        .copyMode = &CopyMode,
        .place = &Place,
        .remove = &Remove,
        .listFolder = &ListFolder,
        .kindOf = &KindOf,
        .makeFolder = &MakeFolder,
        .syncFolder = &SyncFolder,
        .lockFile = &LockFile,
        .isNamed = &IsNamed,
        .now = &Now,
        .sleep = &Sleep,
    };
    return kNative;
}

bool IsAbsolute(const fs::path& path) { return path.is_absolute(); }

fs::path Normal(const fs::path& path) { return path.lexically_normal(); }

bool IsRoot(const fs::path& path) { return path == path.root_path(); }

bool KeepsItsNames(const fs::path&) { return true; }

fs::path EnvironmentPath(const char* name) {
    const char* value = std::getenv(name);
    return value ? fs::path(value) : fs::path();
}

fs::path UserStateFolder() {
    // Only absolute names count: a relative one would depend on the working folder.
    if (const fs::path state = EnvironmentPath("XDG_STATE_HOME"); IsAbsolute(state)) {
        return state;
    }
    if (const fs::path home = EnvironmentPath("HOME"); IsAbsolute(home)) {
        return home / ".local" / "state";
    }
    return {};
}

}  // namespace zonbrel_sim::os
