// OsPosix.cpp: the storage primitives on POSIX: O_NOFOLLOW opens checked with fstat,
// open-file-description locks, rename and link, fsync, the monotonic clock and nanosleep.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "sim/Os.h"

namespace zonbrel_sim::os {
namespace fs = std::filesystem;
namespace platform {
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

// The umask, which only setting it tells.
mode_t Umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Read access of the classes (group, others) that the mode does not let write: whoever can
// open a file can lock it for reading, and so keep every writer from the lock.
mode_t ReadWithoutWrite(mode_t mode) {
    return ((mode & S_IWGRP) ? 0 : S_IRGRP) | ((mode & S_IWOTH) ? 0 : S_IROTH);
}

// Opens a lock file for writing: open to whom the umask lets write, and to nobody else. A new
// one is made where only its maker can open it, and only then opened to the others, so that
// no reader ever slips in; one that lets others read, as an older library made it, is mended
// by its owner.
TFile OpenLockFile(const fs::path& path, bool made, TError& error) {
    if (made) {
        TFile file = OpenRegular(path, O_RDWR | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR, error);
        if (file.ok()) {
            const mode_t mode = 0666 & ~Umask();
            ::fchmod(Fd(file), mode & ~ReadWithoutWrite(mode));
        }
        return file;
    }
    TFile file = OpenRegular(path, O_RDWR, 0, error);
    struct stat info {};
    if (file.ok() && ::fstat(Fd(file), &info) == 0 && info.st_uid == ::geteuid() &&
        (info.st_mode & ReadWithoutWrite(info.st_mode)) != 0) {
        ::fchmod(Fd(file), info.st_mode & 07777 & ~ReadWithoutWrite(info.st_mode));
    }
    return file;
}

}  // namespace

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
    if (::fstat(Fd(file), &info) != 0) return false;
    const mode_t write = S_IWUSR | S_IWGRP | S_IWOTH;
    // Writable again for the owner, and for whom the umask lets write.
    const mode_t mode = readOnly ? info.st_mode & ~write : info.st_mode | (write & ~Umask());
    return ::fchmod(Fd(file), mode & 07777) == 0;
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

void SyncFolder(const fs::path& folder) {
    const TFile dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.ok()) ::fsync(Fd(dir));
}

TLock LockFile(const TFile& file) {
    // Locked by open file description, so that each open of the file holds its own and threads
    // exclude each other as processes do. Such a lock and wine's (a classic one, held by the
    // wineserver) exclude each other. Taking it needs the file open for writing, which only a
    // user who may write in the folder can have.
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
    if (errno != EAGAIN && errno != EACCES) return TLock::kFailed;
    // A writer locks it for writing; a lock for reading is a reader's, who could open a lock
    // file that its owner left readable to all (as an older library did), or wine made.
    if (::fcntl(Fd(file), F_OFD_GETLK, &region) == 0 && region.l_type == F_RDLCK) {
        return TLock::kReaderHeld;
    }
    return TLock::kHeld;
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

}  // namespace platform

bool IsAbsolute(const fs::path& path) { return path.is_absolute(); }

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
