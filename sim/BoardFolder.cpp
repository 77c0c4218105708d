// BoardFolder.cpp: board files, kept whole by a folder lock, write-and-rename and fsync.
#include "BoardFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace zonbrel_sim {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kBoardSuffix = ".board";
constexpr std::string_view kFailSuffix = ".fail";
constexpr std::string_view kCorruptSuffix = ".corrupt";
constexpr std::size_t kMaxNameLength = ZONBREL_NAME_SIZE - 1;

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

// Holds the folder's lock for as long as it lives; the kernel drops it if the process dies.
class FolderLock {
public:
    explicit FolderLock(const fs::path& folder)
        : fd_(::open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_.ok()) {
            while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    bool ok() const { return fd_.ok(); }

private:
    Fd fd_;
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

// Reads exactly size bytes; a shorter or longer file fails.
bool ReadExactly(const fs::path& path, void* data, std::size_t size) {
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.ok()) return false;
    auto* p = static_cast<char*>(data);
    std::size_t left = size;
    while (left > 0) {
        const ssize_t n = ::read(fd.get(), p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    char extra;
    return ::read(fd.get(), &extra, 1) == 0;
}

// Replaces `path` with `data` so that a reader, or a crash, sees the old file or the new one
// whole: write a temporary beside it, fsync, rename over, fsync the folder.
std::uint32_t ReplaceFile(const fs::path& path, const void* data, std::size_t size) {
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
    const Fd dir(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.ok() || ::fsync(dir.get()) != 0) return ZONBREL_WRITE_FAULT;
    return ZONBREL_SUCCESS;
}

}  // namespace

fs::path DefaultFolder() {
    if (const char* dir = std::getenv("ZONBREL_SIM_DIR"); dir && *dir) return dir;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state) {
        return fs::path(state) / "zonbrel-sim";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return fs::path(home) / ".local" / "state" / "zonbrel-sim";
    }
    return fs::temp_directory_path() / ("zonbrel-sim-" + std::to_string(::getuid()));
}

bool IsValidBoardName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxNameLength &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
           });
}

fs::path BoardFolder::BoardPath(const std::string& name) const {
    return folder_ / (name + std::string(kBoardSuffix));
}

fs::path BoardFolder::FailPath(const std::string& name) const {
    return folder_ / (name + std::string(kFailSuffix));
}

fs::path BoardFolder::CorruptPath(const std::string& name) const {
    return folder_ / (name + std::string(kCorruptSuffix));
}

void BoardFolder::RemoveFaults(const std::string& name) const {
    ::unlink(FailPath(name).c_str());
    ::unlink(CorruptPath(name).c_str());
}

std::vector<std::string> BoardFolder::List() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        if (!file.ends_with(kBoardSuffix)) continue;
        std::string name = file.substr(0, file.size() - kBoardSuffix.size());
        if (IsValidBoardName(name) && it->is_regular_file(ec)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::uint32_t BoardFolder::Attach(const std::string& name) {
    if (!IsValidBoardName(name)) return ZONBREL_INVALID_PARAMETER;
    std::error_code ec;
    fs::create_directories(folder_, ec);
    const FolderLock lock(folder_);
    if (!lock.ok()) return StatusFromErrno(ZONBREL_ACCESS_DENIED);
    if (fs::exists(BoardPath(name), ec)) return ZONBREL_INVALID_PARAMETER;
    Eeprom erased;
    erased.fill(0xFF);
    RemoveFaults(name);
    return WriteBoard(name, erased);
}

std::uint32_t BoardFolder::Detach(const std::string& name) {
    if (!IsValidBoardName(name)) return ZONBREL_INVALID_PARAMETER;
    const FolderLock lock(folder_);
    if (!lock.ok()) return ZONBREL_NO_DEVICE;
    if (::unlink(BoardPath(name).c_str()) != 0) return StatusFromErrno(ZONBREL_ACCESS_DENIED);
    RemoveFaults(name);
    return ZONBREL_SUCCESS;
}

std::uint32_t BoardFolder::Read(const std::string& name, Eeprom& eeprom) const {
    if (!IsValidBoardName(name)) return ZONBREL_INVALID_PARAMETER;
    std::error_code ec;
    if (!fs::exists(BoardPath(name), ec)) return ZONBREL_NO_DEVICE;
    return ReadExactly(BoardPath(name), eeprom.data(), eeprom.size()) ? ZONBREL_SUCCESS
                                                                      : ZONBREL_READ_FAULT;
}

std::uint32_t BoardFolder::FailNextWrite(const std::string& name, std::uint32_t code) {
    if (!IsValidBoardName(name) || code == ZONBREL_SUCCESS) return ZONBREL_INVALID_PARAMETER;
    const FolderLock lock(folder_);
    if (!lock.ok()) return ZONBREL_NO_DEVICE;
    std::error_code ec;
    if (!fs::exists(BoardPath(name), ec)) return ZONBREL_NO_DEVICE;
    const std::string text = std::to_string(code) + "\n";
    return ReplaceFile(FailPath(name), text.data(), text.size());
}

std::uint32_t BoardFolder::CorruptNextWrite(const std::string& name) {
    if (!IsValidBoardName(name)) return ZONBREL_INVALID_PARAMETER;
    const FolderLock lock(folder_);
    if (!lock.ok()) return ZONBREL_NO_DEVICE;
    std::error_code ec;
    if (!fs::exists(BoardPath(name), ec)) return ZONBREL_NO_DEVICE;
    return ReplaceFile(CorruptPath(name), "", 0);
}

std::uint32_t BoardFolder::WriteOnlyBoard(std::uint32_t address, std::uint32_t size,
                                          const std::uint8_t* data) {
    // 64-bit sum, so no address and size can wrap round to pass.
    if (address >= ZONBREL_CUSTOM_EEPROM_SIZE ||
        std::uint64_t{address} + size > ZONBREL_CUSTOM_EEPROM_SIZE || (size != 0 && !data)) {
        return ZONBREL_INVALID_PARAMETER;
    }
    const FolderLock lock(folder_);
    if (!lock.ok()) return StatusFromErrno(ZONBREL_ACCESS_DENIED);
    const std::vector<std::string> boards = List();
    if (boards.empty()) return ZONBREL_NO_DEVICE;
    if (boards.size() > 1) return ZONBREL_MORE_THAN_ONE_DEVICE;
    const std::string& name = boards.front();

    // An injected failure is used up by the write it fails, which changes nothing.
    if (const Fd fail(::open(FailPath(name).c_str(), O_RDONLY | O_CLOEXEC)); fail.ok()) {
        char text[16] = {};
        const ssize_t n = ::read(fail.get(), text, sizeof text - 1);
        ::unlink(FailPath(name).c_str());
        const unsigned long code = n > 0 ? std::strtoul(text, nullptr, 10) : 0;
        if (code == 0 || code > 0xFFFFFFFFul) return ZONBREL_WRITE_FAULT;
        return static_cast<std::uint32_t>(code);
    }
    if (size == 0) return ZONBREL_SUCCESS;

    Eeprom eeprom;
    if (const std::uint32_t status = Read(name, eeprom); status != ZONBREL_SUCCESS) return status;
    std::copy(data, data + size, eeprom.begin() + address);
    const bool corrupt = ::unlink(CorruptPath(name).c_str()) == 0;
    return WriteBoard(name, eeprom, corrupt);
}

std::uint32_t BoardFolder::WriteBoard(const std::string& name, const Eeprom& eeprom, bool corrupt) {
    Eeprom stored = eeprom;
    if (corrupt) stored[0] ^= 0x01;
    if (const std::uint32_t status = ReplaceFile(BoardPath(name), stored.data(), stored.size());
        status != ZONBREL_SUCCESS) {
        return status;
    }
    // Storage can fail silently: only what reads back counts as written.
    Eeprom readBack;
    if (!ReadExactly(BoardPath(name), readBack.data(), readBack.size()) || readBack != eeprom) {
        return ZONBREL_WRITE_FAULT;
    }
    return ZONBREL_SUCCESS;
}

}  // namespace zonbrel_sim
