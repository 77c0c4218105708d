// Reader.h: one who may only read a file of the board folder, as the tests play him.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <filesystem>

namespace tarvik_test {

// One who may only read: opens a file of the folder to read it and locks its first byte for
// reading, where he can, until he goes.
class Reader {
public:
    explicit Reader(const std::filesystem::path& file, bool lock = true) {
#ifdef _WIN32
        handle_ = ::CreateFileW(file.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
        OVERLAPPED first{};
        opened_ = handle_ != INVALID_HANDLE_VALUE;
        held_ =
            opened_ && lock && ::LockFileEx(handle_, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first);
#else
        fd_ = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
        struct flock first {};
        first.l_type = F_RDLCK;
        first.l_len = 1;
        opened_ = fd_ >= 0;
        held_ = opened_ && lock && ::fcntl(fd_, F_OFD_SETLK, &first) == 0;
#endif
    }
    ~Reader() {
#ifdef _WIN32
        if (opened_) ::CloseHandle(handle_);
#else
        if (opened_) ::close(fd_);
#endif
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool opened() const { return opened_; }
    bool held() const { return held_; }

private:
#ifdef _WIN32
    HANDLE handle_;
#else
    int fd_;
#endif
    bool opened_ = false, held_ = false;
};

}  // namespace tarvik_test
