// StoragePosix.cpp: the board files on POSIX: an open-file-description lock, a temporary
// created anew and checked, rename, fsync; no name is ever followed through a symbolic link.
#include <Zonbrel.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Storage.h"

namespace zonbrel_sim {
namespace fs = std::filesystem;
namespace {

// A file descriptor that closes itself.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

// Opens a name inside the folder, never through a symbolic link and never waiting on a pipe
// or a device; anything but a regular file is closed again and refused with EINVAL.
int OpenRegular(const fs::path& path, int flags, mode_t mode = 0) {
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) return fd;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const std::uint8_t* p, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads until size bytes or the end; returns the count, or -1.
ssize_t ReadUpTo(int fd, void* data, std::size_t size) {
    auto* p = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// True when the file holds exactly `intended`.
bool HoldsExactly(int fd, std::span<const std::uint8_t> intended) {
    if (::lseek(fd, 0, SEEK_SET) != 0) return false;
    std::vector<std::uint8_t> readBack(intended.size() + 1);
    return ReadUpTo(fd, readBack.data(), readBack.size()) ==
               static_cast<ssize_t>(intended.size()) &&
           std::memcmp(readBack.data(), intended.data(), intended.size()) == 0;
}

// Takes an exclusive lock that only a descriptor open for writing can hold; waits up to
// kLockWait for another holder. Returns a ZONBREL_* status.
std::uint32_t LockExclusively(int fd) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) return ZONBREL_SUCCESS;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EACCES) return ZONBREL_ACCESS_DENIED;
        if (std::chrono::steady_clock::now() >= deadline) return ZONBREL_BUSY;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

FolderLock::FolderLock(const fs::path& folder) : handle_(-1), status_(ZONBREL_NO_DEVICE) {
    if (folder.empty()) return;
    // The umask decides who else may take the lock, so a folder shared by a group works.
    handle_ = OpenRegular(folder / ".lock", O_RDWR | O_CREAT, 0666);
    if (handle_ < 0) {
        status_ = errno == ENOENT ? ZONBREL_NO_DEVICE : ZONBREL_ACCESS_DENIED;
        return;
    }
    status_ = LockExclusively(static_cast<int>(handle_));
}

FolderLock::~FolderLock() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

fs::path UserStateFolder() {
    // Only absolute names count: a relative one would depend on the working folder.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') return state;
    if (const char* home = std::getenv("HOME"); home && *home == '/') {
        return fs::path(home) / ".local" / "state";
    }
    return {};
}

std::uint32_t ReadExactly(const fs::path& path, std::span<std::uint8_t> data) {
    const Fd fd(OpenRegular(path, O_RDONLY));
    if (!fd.ok()) return errno == ENOENT ? ZONBREL_NO_DEVICE : ZONBREL_READ_FAULT;
    if (ReadUpTo(fd.get(), data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
        return ZONBREL_READ_FAULT;
    }
    char extra;
    return ReadUpTo(fd.get(), &extra, 1) == 0 ? ZONBREL_SUCCESS : ZONBREL_READ_FAULT;
}

std::uint32_t ReadSmallFile(const fs::path& path, std::size_t limit,
                            std::optional<std::string>& text) {
    text.reset();
    const Fd fd(OpenRegular(path, O_RDONLY));
    if (!fd.ok()) return errno == ENOENT ? ZONBREL_SUCCESS : ZONBREL_READ_FAULT;
    std::string content(limit, '\0');
    const ssize_t n = ReadUpTo(fd.get(), content.data(), limit);
    if (n < 0) return ZONBREL_READ_FAULT;
    content.resize(static_cast<std::size_t>(n));
    text = std::move(content);
    return ZONBREL_SUCCESS;
}

std::uint32_t WriteWholeFile(const fs::path& path, std::span<const std::uint8_t> stored,
                             std::span<const std::uint8_t> intended, TReplace replace) {
    fs::path temp;
    int created = -1;
    // O_EXCL never opens what someone else put at the name; a clash just takes another name.
    for (int attempt = 0; created < 0 && attempt < 8; ++attempt) {
        temp = TemporaryFor(path);
        created = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (created < 0 && errno != EEXIST) {
            return errno == EACCES || errno == EPERM || errno == EROFS ? ZONBREL_ACCESS_DENIED
                                                                       : ZONBREL_WRITE_FAULT;
        }
    }
    if (created < 0) return ZONBREL_WRITE_FAULT;
    {
        const Fd fd(created);
        // Storage can fail silently: only what reads back counts as written.
        if (!WriteAll(fd.get(), stored.data(), stored.size()) || ::fsync(fd.get()) != 0 ||
            !HoldsExactly(fd.get(), intended)) {
            ::unlink(temp.c_str());
            return ZONBREL_WRITE_FAULT;
        }
    }
    // rename replaces the name itself, whatever stood there; link never replaces anything.
    const bool placed = replace == TReplace::kAlways ? ::rename(temp.c_str(), path.c_str()) == 0
                                                     : ::link(temp.c_str(), path.c_str()) == 0;
    const int error = errno;
    if (!placed || replace == TReplace::kNever) ::unlink(temp.c_str());
    if (!placed) {
        if (error == EEXIST) return ZONBREL_INVALID_PARAMETER;
        return error == EACCES || error == EPERM || error == EROFS ? ZONBREL_ACCESS_DENIED
                                                                   : ZONBREL_WRITE_FAULT;
    }
    // The new bytes now stand at the name; syncing the folder makes the rename survive a
    // power cut, and its failure cannot take them back.
    const Fd dir(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.ok()) ::fsync(dir.get());
    return ZONBREL_SUCCESS;
}

bool RemoveFile(const fs::path& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace zonbrel_sim
