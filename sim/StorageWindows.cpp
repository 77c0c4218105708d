// StorageWindows.cpp: the board files on Windows: LockFileEx, a temporary created anew and
// checked, then MoveFileExW with write-through; reparse points are never followed.
#include <Zonbrel.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Storage.h"

namespace zonbrel_sim {
namespace fs = std::filesystem;
namespace {

// A file handle that closes itself.
class Handle {
public:
    // Takes ownership of the handle, so nothing else may close it once it is passed in.
    explicit Handle(HANDLE handle) : handle_(handle) {}
    // A copy would close the same handle twice, the second time perhaps after Windows had given
    // its value to another file.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (ok()) ::CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not as null, so that is the value
    // tested.
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// A contender must be able to open a lock file that is already open; without sharing it would fail
// at the open and never get to wait for the locked byte.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Windows tells a missing name from a missing folder above it; callers treat both as nothing
// there.
bool NotFound(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The caller picks the status for errors without one of their own: a full disk under
// WriteWholeFile gives ZONBREL_WRITE_FAULT.
std::uint32_t StatusFromError(DWORD error, std::uint32_t otherwise) {
    if (NotFound(error)) return ZONBREL_NO_DEVICE;
    if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) return ZONBREL_ACCESS_DENIED;
    return otherwise;
}

// Opens a name inside the folder as itself, never what a link or junction points to; anything
// but a plain file on disk is closed again and refused with ERROR_INVALID_PARAMETER.
HANDLE OpenRegular(const fs::path& path, DWORD access, DWORD disposition) {
    const HANDLE file =
        ::CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return file;
    BY_HANDLE_FILE_INFORMATION info{};
    // Checked on the open handle, not on the path, so the answer concerns the very file that will
    // be used, even if the name changes meanwhile. The error is set after CloseHandle, which could
    // overwrite it.
    if (!::GetFileInformationByHandle(file, &info) || ::GetFileType(file) != FILE_TYPE_DISK ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        ::CloseHandle(file);
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

// Reads until size bytes or the end; returns the count, or -1.
long long ReadUpTo(HANDLE file, void* data, std::size_t size) {
    auto* p = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        DWORD n = 0;
        // Success with n at 0 marks the end of the file. With 100 bytes asked of a 60-byte file,
        // the first pass gives 60, the next 0, and 60 is returned; an error discards the partial
        // count.
        if (!::ReadFile(file, p + done, static_cast<DWORD>(size - done), &n, nullptr)) return -1;
        if (n == 0) break;
        done += n;
    }
    return static_cast<long long>(done);
}

// True when the file holds exactly `intended`.
bool HoldsExactly(HANDLE file, std::span<const std::uint8_t> intended) {
    // Writing left the position at the end, so reading must start over. A failed call returns a
    // nonzero value and is caught here too.
    if (::SetFilePointer(file, 0, nullptr, FILE_BEGIN) != 0) return false;
    // The spare byte exposes a longer file: for 512 intended bytes 513 are asked for, and only a
    // count of exactly 512 passes.
    std::vector<std::uint8_t> readBack(intended.size() + 1);
    return ReadUpTo(file, readBack.data(), readBack.size()) ==
               static_cast<long long>(intended.size()) &&
           std::memcmp(readBack.data(), intended.data(), intended.size()) == 0;
}

// Takes the lock, waiting up to kLockWait for another holder. Returns a ZONBREL_* status.
std::uint32_t LockExclusively(HANDLE file) {
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        // The zeroed offset and the length of 1 select the first byte, which can be locked even
        // while the file is empty.
        OVERLAPPED whole = {};
        if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                         &whole)) {
            return ZONBREL_SUCCESS;
        }
        // Only a violation means that another holder has the byte; other errors would not pass
        // with waiting.
        if (::GetLastError() != ERROR_LOCK_VIOLATION) return ZONBREL_ACCESS_DENIED;
        // Tested after a try, so at least one is made however late the thread runs.
        if (std::chrono::steady_clock::now() >= deadline) return ZONBREL_BUSY;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

FolderLock::FolderLock(const fs::path& folder)
    : handle_(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)), status_(ZONBREL_NO_DEVICE) {
    if (folder.empty()) return;
    // OPEN_ALWAYS creates the file on first use but not its folder, which is how a missing folder
    // shows.
    const HANDLE file = OpenRegular(folder / ".lock", GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    handle_ = reinterpret_cast<std::intptr_t>(file);
    if (file == INVALID_HANDLE_VALUE) {
        status_ = NotFound(::GetLastError()) ? ZONBREL_NO_DEVICE : ZONBREL_ACCESS_DENIED;
        return;
    }
    status_ = LockExclusively(file);
}

// Closing the handle also gives up the lock; after a timed-out wait there is only the handle to
// close.
FolderLock::~FolderLock() {
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
}

fs::path UserStateFolder() {
    if (const char* local = std::getenv("LOCALAPPDATA"); local && *local) {
        const fs::path folder = local;
        // "C:\Data" passes, while "\Data" and "C:Data" depend on the current drive or folder and
        // yield an empty path, which FolderLock answers with ZONBREL_NO_DEVICE.
        if (folder.is_absolute()) return folder;
    }
    return {};
}

std::uint32_t ReadExactly(const fs::path& path, std::span<std::uint8_t> data) {
    const Handle file(OpenRegular(path, GENERIC_READ, OPEN_EXISTING));
    if (!file.ok()) return NotFound(::GetLastError()) ? ZONBREL_NO_DEVICE : ZONBREL_READ_FAULT;
    if (ReadUpTo(file.get(), data.data(), data.size()) != static_cast<long long>(data.size())) {
        return ZONBREL_READ_FAULT;
    }
    // One more byte is tried for: a 129-byte file read into 128 bytes fills data, yet is refused.
    char extra;
    return ReadUpTo(file.get(), &extra, 1) == 0 ? ZONBREL_SUCCESS : ZONBREL_READ_FAULT;
}

std::uint32_t ReadSmallFile(const fs::path& path, std::size_t limit,
                            std::optional<std::string>& text) {
    // Cleared first, so no failure leaves an earlier caller's text behind.
    text.reset();
    const Handle file(OpenRegular(path, GENERIC_READ, OPEN_EXISTING));
    if (!file.ok()) return NotFound(::GetLastError()) ? ZONBREL_SUCCESS : ZONBREL_READ_FAULT;
    std::string content(limit, '\0');
    const long long n = ReadUpTo(file.get(), content.data(), limit);
    if (n < 0) return ZONBREL_READ_FAULT;
    // Cut to what was read: with a limit of 100, a 30-byte file gives 30 characters and a 300-byte
    // file its first 100. An empty file gives an empty string, unlike a missing one, which gives
    // no value.
    content.resize(static_cast<std::size_t>(n));
    text = std::move(content);
    return ZONBREL_SUCCESS;
}

std::uint32_t WriteWholeFile(const fs::path& path, std::span<const std::uint8_t> stored,
                             std::span<const std::uint8_t> intended, TReplace replace) {
    fs::path temp;
    HANDLE created = INVALID_HANDLE_VALUE;
    // CREATE_NEW never opens what someone else put at the name; a clash takes another name.
    for (int attempt = 0; created == INVALID_HANDLE_VALUE && attempt < 8; ++attempt) {
        temp = TemporaryFor(path);
        // Share mode 0 keeps others from opening the temporary while it is written and checked.
        created = ::CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
            return StatusFromError(::GetLastError(), ZONBREL_WRITE_FAULT);
        }
    }
    if (created == INVALID_HANDLE_VALUE) return ZONBREL_WRITE_FAULT;
    {
        // The block ends this handle's life before the move, which an open handle without delete
        // sharing would block.
        const Handle file(created);
        DWORD written = 0;
        // Storage can fail silently: only what reads back counts as written.
        if (!::WriteFile(file.get(), stored.data(), static_cast<DWORD>(stored.size()), &written,
                         nullptr) ||
            written != stored.size() || !::FlushFileBuffers(file.get()) ||
            !HoldsExactly(file.get(), intended)) {
            ::DeleteFileW(temp.c_str());
            return ZONBREL_WRITE_FAULT;
        }
    }
    // Replacing takes the name itself, whatever stood there; without it nothing is replaced.
    const DWORD flags =
        MOVEFILE_WRITE_THROUGH | (replace == TReplace::kAlways ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!::MoveFileExW(temp.c_str(), path.c_str(), flags)) {
        // Kept before DeleteFileW can overwrite it.
        const DWORD error = ::GetLastError();
        ::DeleteFileW(temp.c_str());
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
            return ZONBREL_INVALID_PARAMETER;
        }
        return StatusFromError(error, ZONBREL_WRITE_FAULT);
    }
    return ZONBREL_SUCCESS;
}

bool RemoveFile(const fs::path& path) { return ::DeleteFileW(path.c_str()) != 0; }

}  // namespace zonbrel_sim
