// Storage.h: the few file operations the boards need, made whole, durable and confined to
// the board folder; written once (Storage.cpp) over each platform's primitives (Os.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>

#include "sim/Os.h"
#include "sim/ZonbrelStatus.h"

namespace zonbrel_sim {

// How long a change waits for another user of the folder before it gives up as busy.
inline constexpr std::chrono::seconds kLockWait{3};

// Holds the folder's lock for as long as it lives: while it is held no other FolderLock on the
// folder is, in this process or any other that reaches the folder; the system drops it if the
// process dies (sim/README.md, promises 3 to 8).
//
// The lock is the first byte of ".lock", taken through a handle opened for this hold and
// still at that name once locked; a writer first queues the same way at ".door". Whoever holds
// either byte, for reading or for writing, keeps the next writer waiting up to kLockWait.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder);
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool ok() const { return status_ == 0; }
    // ZONBREL_NO_DEVICE for a missing folder, ZONBREL_BUSY when another holder kept the lock
    // for kLockWait, ZONBREL_ACCESS_DENIED for any other failure, something other than the
    // lock standing where it is kept among them.
    std::uint32_t status() const { return status_; }

private:
    os::TFile file_;
    std::uint32_t status_;
};

// Makes the folder, and those above it that are missing, but never the root of its path (a
// drive, a share, "/"). What stands at a name already is left as it is; a failure shows when
// the folder is used.
void MakeFolders(const std::filesystem::path& folder);

// Reads a file of exactly size bytes. ZONBREL_NO_DEVICE when there is none;
// ZONBREL_ACCESS_DENIED when its user may not open it; ZONBREL_READ_FAULT when it is not a
// regular file (a symbolic link, a folder, a pipe ...), cannot be read, or is shorter or longer.
[[nodiscard]] std::uint32_t ReadExactly(const std::filesystem::path& path,
                                        std::span<std::uint8_t> data);

// The first up to `limit` bytes of a regular file into text, which stays empty when there is
// no such file. ZONBREL_READ_FAULT when something else stands at the name or it cannot be read.
[[nodiscard]] std::uint32_t ReadSmallFile(const std::filesystem::path& path, std::size_t limit,
                                          std::optional<std::string>& text);

// Opens the file at path to ask whether it may be replaced or removed: ZONBREL_SUCCESS, with
// the file open, when its owner has not made it read-only, or with none when nothing stands at
// the name; ZONBREL_ACCESS_DENIED when it is protected, or cannot be opened and asked, for then
// the change may not be allowed.
[[nodiscard]] std::uint32_t OpenUnprotected(const std::filesystem::path& path, os::TFile& file);

enum class TReplace { kAlways, kNever };

// Stores `stored` at path through a new temporary file of its own, which is read back and
// compared with `intended` before it takes the name: a reader, or a crash at any instant, sees
// the old file or the new one whole, and a failure leaves the old one in place. With
// TReplace::kNever an existing name is never replaced (ZONBREL_INVALID_PARAMETER); a file that
// its owner made read-only, anything at the name that cannot be opened and asked whether it
// is, or anything that came to stand at a name found empty, is never replaced either
// (ZONBREL_ACCESS_DENIED). A file that replaces another takes its mode; a new one is created
// with the mode the umask allows. Returns a ZONBREL_* status.
[[nodiscard]] std::uint32_t WriteWholeFile(const std::filesystem::path& path,
                                           std::span<const std::uint8_t> stored,
                                           std::span<const std::uint8_t> intended,
                                           TReplace replace);

// A fresh, unguessable name beside path for its temporary file, hidden from listings.
inline std::filesystem::path TemporaryFor(const std::filesystem::path& path) {
    std::random_device random;
    const unsigned long long tag = (static_cast<unsigned long long>(random()) << 32) | random();
    return path.parent_path() /
           ("." + path.filename().string() + "." + std::to_string(tag) + ".tmp");
}

// Removes the name (never what a link points to), so that a crash of the system cannot bring
// it back; true when it was there and is gone.
inline bool RemoveFile(const std::filesystem::path& path) {
    if (!os::System().remove(path)) return false;
    os::System().syncFolder(path.parent_path());
    return true;
}

// Removes the temporary files that writers killed before they finished left in the folder:
// the names TemporaryFor gives to a file that `ours` accepts, and no other, so that a user's
// own file of a like name stays. Only the holder of the folder's lock may, for a living
// writer's may be among them.
void RemoveStaleTemporaries(const std::filesystem::path& folder,
                            bool (*ours)(std::string_view fileName));

// Makes a regular file read-only or writable again for its owner: a board so protected
// refuses writes (WriteWholeFile gives ZONBREL_ACCESS_DENIED). ZONBREL_NO_DEVICE when there
// is no such file, ZONBREL_ACCESS_DENIED when it cannot be changed.
[[nodiscard]] std::uint32_t Protect(const std::filesystem::path& path, bool readOnly);

}  // namespace zonbrel_sim
