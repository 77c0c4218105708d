// StoragePosix.cpp: the board files on POSIX: flock, write a temporary, fsync, rename, fsync.
#include <Zonbrel.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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

std::uint32_t StatusFromErrno(std::uint32_t otherwise) {
    switch (errno) {
        case ENOENT:
            return ZONBREL_NO_DEVICE;
        case EACCES:
        case EPERM:
        case EROFS:
            return ZONBREL_ACCESS_DENIED;
        default:
            return otherwise;
    }
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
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

}  // namespace

FolderLock::FolderLock(const fs::path& folder)
    : handle_(::open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)),
      status_(handle_ >= 0 ? std::uint32_t{ZONBREL_SUCCESS}
                           : StatusFromErrno(ZONBREL_ACCESS_DENIED)) {
    if (handle_ < 0) return;
    while (::flock(static_cast<int>(handle_), LOCK_EX) != 0 && errno == EINTR) {
    }
}

FolderLock::~FolderLock() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

fs::path UserStateFolder() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state) return state;
    if (const char* home = std::getenv("HOME"); home && *home) {
        return fs::path(home) / ".local" / "state";
    }
    return fs::temp_directory_path() / std::to_string(::getuid());
}

bool ReadExactly(const fs::path& path, void* data, std::size_t size) {
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.ok() || ReadUpTo(fd.get(), data, size) != static_cast<ssize_t>(size)) return false;
    char extra;
    return ReadUpTo(fd.get(), &extra, 1) == 0;
}

std::optional<std::string> ReadSmallFile(const fs::path& path, std::size_t limit) {
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.ok()) return std::nullopt;
    std::string text(limit, '\0');
    const ssize_t n = ReadUpTo(fd.get(), text.data(), limit);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}

std::uint32_t WriteWholeFile(const fs::path& path, const void* data, std::size_t size) {
    const fs::path temp = path.parent_path() / ("." + path.filename().string() + ".tmp");
    {
        const Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (!fd.ok()) return StatusFromErrno(ZONBREL_WRITE_FAULT);
        if (!WriteAll(fd.get(), data, size) || ::fsync(fd.get()) != 0) {
            ::unlink(temp.c_str());
            return ZONBREL_WRITE_FAULT;
        }
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const std::uint32_t status = StatusFromErrno(ZONBREL_WRITE_FAULT);
        ::unlink(temp.c_str());
        return status;
    }
    // The rename itself is durable only once the folder is.
    const Fd dir(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.ok() || ::fsync(dir.get()) != 0) return ZONBREL_WRITE_FAULT;
    return ZONBREL_SUCCESS;
}

bool RemoveFile(const fs::path& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace zonbrel_sim
