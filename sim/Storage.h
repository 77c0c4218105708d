// Storage.h: the few file operations the boards need, made whole and durable on each platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zonbrel_sim {

// Holds an exclusive lock on the folder (its ".lock" file) for as long as it lives; the
// system drops it if the process dies.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool ok() const { return status_ == 0; }
    // ZONBREL_NO_DEVICE for a missing folder, ZONBREL_ACCESS_DENIED when it may not be used.
    std::uint32_t status() const { return status_; }

private:
    std::intptr_t handle_;
    std::uint32_t status_;
};

// The per-user folder for application state: the XDG state directory, or LOCALAPPDATA.
std::filesystem::path UserStateFolder();

// Reads exactly size bytes; false when the file is missing, unreadable, shorter or longer.
bool ReadExactly(const std::filesystem::path& path, void* data, std::size_t size);

// The first up to `limit` bytes of a file, or nothing when it cannot be opened.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& path, std::size_t limit);

// Replaces path with data so that a reader, or a crash at any instant, sees the old file or
// the new one whole, and the new one is on disk when this returns. Returns a ZONBREL_* status.
std::uint32_t WriteWholeFile(const std::filesystem::path& path, const void* data, std::size_t size);

// Removes a file; true when it was there.
bool RemoveFile(const std::filesystem::path& path);

}  // namespace zonbrel_sim
