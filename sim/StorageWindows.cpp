// StorageWindows.cpp: the board files on Windows: LockFileEx, write a temporary,
// FlushFileBuffers, then MoveFileExW with write-through over the old file.
#include <Zonbrel.h>
#include <windows.h>

#include <cstdlib>

#include "Storage.h"

namespace zonbrel_sim {
namespace fs = std::filesystem;
namespace {

// A file handle that closes itself.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (ok()) ::CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::uint32_t StatusFromLastError(std::uint32_t otherwise) {
    switch (::GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ZONBREL_NO_DEVICE;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return ZONBREL_ACCESS_DENIED;
        default:
            return otherwise;
    }
}

HANDLE OpenForReading(const fs::path& path) {
    return ::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Reads until size bytes or the end; returns the count, or -1.
long long ReadUpTo(HANDLE file, void* data, std::size_t size) {
    auto* p = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        DWORD n = 0;
        if (!::ReadFile(file, p + done, static_cast<DWORD>(size - done), &n, nullptr)) return -1;
        if (n == 0) break;
        done += n;
    }
    return static_cast<long long>(done);
}

}  // namespace

FolderLock::FolderLock(const fs::path& folder)
    : handle_(reinterpret_cast<std::intptr_t>(
          ::CreateFileW((folder / ".lock").c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))),
      status_(ZONBREL_SUCCESS) {
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    if (file == INVALID_HANDLE_VALUE) {
        status_ = StatusFromLastError(ZONBREL_ACCESS_DENIED);
        return;
    }
    OVERLAPPED whole = {};
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
        status_ = ZONBREL_ACCESS_DENIED;
    }
}

FolderLock::~FolderLock() {
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
}

fs::path UserStateFolder() {
    if (const char* local = std::getenv("LOCALAPPDATA"); local && *local) return local;
    return fs::temp_directory_path();
}

bool ReadExactly(const fs::path& path, void* data, std::size_t size) {
    const Handle file(OpenForReading(path));
    if (!file.ok() || ReadUpTo(file.get(), data, size) != static_cast<long long>(size)) {
        return false;
    }
    char extra;
    return ReadUpTo(file.get(), &extra, 1) == 0;
}

std::optional<std::string> ReadSmallFile(const fs::path& path, std::size_t limit) {
    const Handle file(OpenForReading(path));
    if (!file.ok()) return std::nullopt;
    std::string text(limit, '\0');
    const long long n = ReadUpTo(file.get(), text.data(), limit);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}

std::uint32_t WriteWholeFile(const fs::path& path, const void* data, std::size_t size) {
    const fs::path temp = path.parent_path() / ("." + path.filename().string() + ".tmp");
    {
        const Handle file(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.ok()) return StatusFromLastError(ZONBREL_WRITE_FAULT);
        DWORD written = 0;
        if (!::WriteFile(file.get(), data, static_cast<DWORD>(size), &written, nullptr) ||
            written != size || !::FlushFileBuffers(file.get())) {
            ::DeleteFileW(temp.c_str());
            return ZONBREL_WRITE_FAULT;
        }
    }
    if (!::MoveFileExW(temp.c_str(), path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const std::uint32_t status = StatusFromLastError(ZONBREL_WRITE_FAULT);
        ::DeleteFileW(temp.c_str());
        return status;
    }
    return ZONBREL_SUCCESS;
}

bool RemoveFile(const fs::path& path) { return ::DeleteFileW(path.c_str()) != 0; }

}  // namespace zonbrel_sim
