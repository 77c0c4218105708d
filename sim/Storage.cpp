// Storage.cpp: reading a board whole, writing one through a checked temporary, the bounded
// wait for the folder's lock and the clearing of stale temporaries, written once over each
// platform's primitives.
#include "sim/Storage.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <span>
#include <vector>

namespace zonbrel_sim {
namespace fs = std::filesystem;
namespace {

// Reads up to size bytes, fewer only at the end of the file; the count, or -1.
long long Read(const os::TFile& file, void* data, std::size_t size) {
    auto* p = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const long long n = os::System().readSome(file, p + done, size - done);
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(done);
}

// Writes all size bytes, or fails.
bool Write(const os::TFile& file, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const long long n = os::System().writeSome(file, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// True when the file holds exactly `intended`, and nothing after it.
bool HoldsExactly(const os::TFile& file, std::span<const std::uint8_t> intended) {
    if (!os::System().rewind(file)) return false;
    std::vector<std::uint8_t> readBack(intended.size() + 1);
    return Read(file, readBack.data(), readBack.size()) ==
               static_cast<long long>(intended.size()) &&
           std::memcmp(readBack.data(), intended.data(), intended.size()) == 0;
}

std::uint32_t WriteStatus(os::TError error) {
    return error == os::TError::kDenied ? ZONBREL_ACCESS_DENIED : ZONBREL_WRITE_FAULT;
}

// A name that TemporaryFor gives to a file that `ours` accepts: "." NAME "." DIGITS ".tmp",
// the digits those of a 64-bit number.
bool IsTemporaryName(std::string_view name, bool (*ours)(std::string_view)) {
    constexpr std::string_view kSuffix = ".tmp";
    if (name.size() < 1 + 1 + 1 + 1 + kSuffix.size() || name.front() != '.' ||
        !name.ends_with(kSuffix)) {
        return false;
    }
    name.remove_suffix(kSuffix.size());
    const std::size_t dot = name.rfind('.');
    const std::string_view digits = name.substr(dot + 1);
    return dot > 1 && !digits.empty() && digits.size() <= 20 &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           ours(name.substr(1, dot - 1));
}

// The pauses between tries for a lock, the last one repeated: short at first, for most
// holders let go within milliseconds, then longer, the way SQLite's busy handler backs off, so
// that many waiters do not crowd out the holder (under wine each try is a call to the
// wineserver, which the holder needs as well). Only one writer at a time waits at the lock
// itself, so it tries more often than those at the door.
using namespace std::chrono_literals;
constexpr std::chrono::microseconds kDoorPauses[] = {1ms, 2ms, 5ms, 10ms};
constexpr std::chrono::microseconds kLockPauses[] = {200us, 500us, 1ms, 2ms, 5ms};

// Tries for the lock kept in the file at `path` until it is taken, fails, or the deadline
// passes (kHeld). The file is opened once and tried again and again, and opened anew only when
// it is found no longer at its name once locked (sim/README.md, promise 5): the library never
// moves or removes a lock file, but a hand or an older library may, and two writers would
// then each hold a file of their own.
os::TLock Take(const fs::path& path, os::TFile& held, os::TError& error,
               std::chrono::nanoseconds deadline,
               std::span<const std::chrono::microseconds> pauses) {
    os::TFile file;
    // Tries in a row that found a name standing when it was made and gone, or another file,
    // when it was opened: another writer made the file just then; or something other than a
    // lock file stands at the name (a link, or under wine a link that leads nowhere, which is
    // there and gone by turns). Each is tried again after a pause, and given up after so many
    // in a row that no run of writers explains them.
    int flips = 0;
    for (std::size_t tries = 0;; ++tries) {
        if (!file.ok()) {
            file = os::System().open(path, os::TOpen::kLock, error);
            if (!file.ok() && error == os::TError::kNotFound) {
                file = os::System().open(path, os::TOpen::kNewLock, error);
            }
            // One made read-only is refused to everyone, root among them, as Windows refuses
            // it (and wine, run by root, would open it), and so is one that cannot be asked.
            if (file.ok() && os::System().isReadOnly(file).value_or(true)) {
                error = os::TError::kDenied;
                return os::TLock::kFailed;
            }
            const bool flipped = error == os::TError::kExists || error == os::TError::kNotRegular;
            if (!file.ok() && flipped && ++flips == 10) return os::TLock::kFailed;
            if (file.ok()) flips = 0;
            if (!file.ok() && !flipped && error != os::TError::kInUse) return os::TLock::kFailed;
        }
        // One that another keeps open so that no writer can open it (a share mode that lets
        // no one write, Windows) is waited for like a held lock.
        const os::TLock lock = file.ok() ? os::System().lockFile(file) : os::TLock::kHeld;
        if (lock == os::TLock::kFailed) {
            error = os::TError::kOther;
            return lock;
        }
        if (lock == os::TLock::kTaken) {
            if (os::System().isNamed(file, path)) {
                held = std::move(file);
                return lock;
            }
            // No longer the lock file: let go of it, and open whatever is at the name now.
            file = os::TFile();
        }
        if (os::System().now() >= deadline) return os::TLock::kHeld;
        os::System().sleep(pauses[std::min(tries, pauses.size() - 1)]);
    }
}

}  // namespace

namespace os {

TFile& TFile::operator=(TFile&& other) noexcept {
    if (this != &other) {
        if (ok()) System().close(handle_);
        handle_ = other.release();
    }
    return *this;
}

TFile::~TFile() {
    if (ok()) System().close(handle_);
}

TSystem& System() {
    static TSystem system = Native();
    return system;
}

}  // namespace os

FolderLock::FolderLock(const fs::path& folder) : status_(ZONBREL_NO_DEVICE) {
    if (folder.empty()) return;
    const auto deadline = os::System().now() + kLockWait;
    os::TError error = os::TError::kNone;
    os::TFile door;
    os::TLock lock = Take(folder / ".door", door, error, deadline, kDoorPauses);
    if (lock == os::TLock::kTaken)
        lock = Take(folder / ".lock", file_, error, deadline, kLockPauses);
    status_ = lock == os::TLock::kTaken        ? ZONBREL_SUCCESS
              : lock == os::TLock::kHeld       ? ZONBREL_BUSY
              : error == os::TError::kNotFound ? ZONBREL_NO_DEVICE
                                               : ZONBREL_ACCESS_DENIED;
}

void MakeFolders(const fs::path& folder) {
    if (os::IsRoot(folder)) return;
    if (os::System().makeFolder(folder) == os::TError::kNotFound &&
        folder.parent_path() != folder) {
        MakeFolders(folder.parent_path());
        os::System().makeFolder(folder);
    }
}

std::uint32_t ReadExactly(const fs::path& path, std::span<std::uint8_t> data) {
    os::TError error;
    const os::TFile file = os::System().open(path, os::TOpen::kRead, error);
    if (!file.ok()) {
        return error == os::TError::kNotFound ? ZONBREL_NO_DEVICE
               : error == os::TError::kDenied ? ZONBREL_ACCESS_DENIED
                                              : ZONBREL_READ_FAULT;
    }
    if (Read(file, data.data(), data.size()) != static_cast<long long>(data.size())) {
        return ZONBREL_READ_FAULT;
    }
    char extra;
    return Read(file, &extra, 1) == 0 ? ZONBREL_SUCCESS : ZONBREL_READ_FAULT;
}

std::uint32_t ReadSmallFile(const fs::path& path, std::size_t limit,
                            std::optional<std::string>& text) {
    text.reset();
    os::TError error;
    const os::TFile file = os::System().open(path, os::TOpen::kRead, error);
    if (!file.ok()) return error == os::TError::kNotFound ? ZONBREL_SUCCESS : ZONBREL_READ_FAULT;
    std::string content(limit, '\0');
    const long long n = Read(file, content.data(), limit);
    if (n < 0) return ZONBREL_READ_FAULT;
    content.resize(static_cast<std::size_t>(n));
    text = std::move(content);
    return ZONBREL_SUCCESS;
}

std::uint32_t OpenUnprotected(const fs::path& path, os::TFile& file) {
    // A write-protected file keeps its bytes and its name, although its folder would let it be
    // replaced or removed; so does whatever stands at the name when it cannot be told whether
    // it is protected (it cannot be opened, or asked), for the change may not be allowed.
    os::TError error;
    file = os::System().open(path, os::TOpen::kRead, error);
    const bool unprotected = file.ok() ? !os::System().isReadOnly(file).value_or(true)
                                       : error == os::TError::kNotFound;
    if (!unprotected) file = os::TFile();
    return unprotected ? ZONBREL_SUCCESS : ZONBREL_ACCESS_DENIED;
}

std::uint32_t WriteWholeFile(const fs::path& path, std::span<const std::uint8_t> stored,
                             std::span<const std::uint8_t> intended, TReplace replace) {
    // Replaced only what was seen to be there and not protected.
    os::TFile old;
    if (replace == TReplace::kAlways) {
        if (const std::uint32_t status = OpenUnprotected(path, old); status != ZONBREL_SUCCESS)
            return status;
    }
    const bool replaceSeen = old.ok();
    fs::path temp;
    os::TFile created;
    os::TError error = os::TError::kExists;
    // A new file never opens what someone else put at the name; a clash takes another name.
    for (int attempt = 0; !created.ok() && error == os::TError::kExists && attempt < 8; ++attempt) {
        temp = TemporaryFor(path);
        created = os::System().open(temp, os::TOpen::kCreateNew, error);
    }
    if (!created.ok()) return WriteStatus(error);
    // The file keeps its mode whoever writes it, so that all who could read and write it
    // before still can. Storage can fail silently: only what reads back counts as written.
    const bool written = (!replaceSeen || os::System().copyMode(old, created)) &&
                         Write(created, stored.data(), stored.size()) &&
                         os::System().sync(created) && HoldsExactly(created, intended);
    old = os::TFile();
    created = os::TFile();
    if (!written) {
        os::System().remove(temp);
        return ZONBREL_WRITE_FAULT;
    }
    // A name found empty is taken only while it still is: what stands there after all, a
    // protected file among them, was never asked.
    error = os::System().place(temp, path, replaceSeen);
    if (error != os::TError::kNone) {
        os::System().remove(temp);
        if (error != os::TError::kExists) return WriteStatus(error);
        return replace == TReplace::kNever ? ZONBREL_INVALID_PARAMETER : ZONBREL_ACCESS_DENIED;
    }
    // The new bytes now stand at the name, but a crash of the system could still bring back
    // the old: when the name cannot be made durable, 0 would promise too much.
    return os::System().syncFolder(path.parent_path()) ? ZONBREL_SUCCESS : ZONBREL_WRITE_FAULT;
}

void RemoveStaleTemporaries(const fs::path& folder, bool (*ours)(std::string_view)) {
    std::vector<std::string> names;
    if (os::System().listFolder(folder, names) != os::TError::kNone) return;
    for (const std::string& name : names) {
        if (IsTemporaryName(name, ours)) os::System().remove(folder / name);
    }
}

std::uint32_t Protect(const fs::path& path, bool readOnly) {
    os::TError error;
    const os::TFile file = os::System().open(path, os::TOpen::kAttributes, error);
    if (!file.ok())
        return error == os::TError::kNotFound ? ZONBREL_NO_DEVICE : ZONBREL_ACCESS_DENIED;
    if (!os::System().setReadOnly(file, readOnly)) return ZONBREL_ACCESS_DENIED;
    // On the disk before the answer, where the platform flushes a file's attributes itself.
    os::System().sync(file);
    return ZONBREL_SUCCESS;
}

}  // namespace zonbrel_sim
