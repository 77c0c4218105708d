// FaultShim.cpp: an LD_PRELOAD library that makes chosen system calls fail, as a failing disk
// or file system would. TARVIK_FAIL_READDIR=N fails the Nth directory read with EIO;
// TARVIK_FAIL_LOCK=ERRNO fails every file lock request with that error; TARVIK_FAIL_TYPE=ERRNO
// fails every stat, lstat and statx of a name ending in TARVIK_FAIL_TYPE_OF with that error;
// TARVIK_FAIL_FSYNC_DIR=ERRNO fails every fsync of a folder with that error;
// TARVIK_KILL_AT_FCHMOD=1 kills the process at its first fchmod, as a power cut between making
// a file and giving it its mode would.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

int Setting(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : 0;
}

template <typename Function>
Function Next(const char* symbol) {
    return reinterpret_cast<Function>(reinterpret_cast<std::uintptr_t>(::dlsym(RTLD_NEXT, symbol)));
}

bool FailThisDirectoryRead() {
    static int calls = 0;
    const int failAt = Setting("TARVIK_FAIL_READDIR");
    return failAt > 0 && ++calls == failAt;
}

// readdir and readdir64 alike: the chosen read fails with EIO, the others go through.
template <typename Entry>
Entry* ReadDirectory(const char* symbol, DIR* dir) {
    if (FailThisDirectoryRead()) {
        errno = EIO;
        return nullptr;
    }
    return Next<Entry* (*)(DIR*)>(symbol)(dir);
}

// True, with errno set, when the type of the file at path is to be unknown.
bool FailTypeOf(const char* path) {
    const int error = Setting("TARVIK_FAIL_TYPE");
    const char* suffix = std::getenv("TARVIK_FAIL_TYPE_OF");
    if (error == 0 || !suffix || !path) return false;
    if (!std::string_view(path).ends_with(suffix)) return false;
    errno = error;
    return true;
}

int Fcntl(const char* symbol, int fd, int command, void* argument) {
    const bool lock = command == F_SETLK || command == F_SETLKW || command == F_OFD_SETLK ||
                      command == F_OFD_SETLKW;
    if (const int error = Setting("TARVIK_FAIL_LOCK"); lock && error != 0) {
        errno = error;
        return -1;
    }
    return Next<int (*)(int, int, void*)>(symbol)(fd, command, argument);
}

}  // namespace

extern "C" {

dirent* readdir(DIR* dir) { return ReadDirectory<dirent>("readdir", dir); }

dirent64* readdir64(DIR* dir) { return ReadDirectory<dirent64>("readdir64", dir); }

int lstat(const char* path, struct stat* info) {
    if (FailTypeOf(path)) return -1;
    return Next<int (*)(const char*, struct stat*)>("lstat")(path, info);
}

int lstat64(const char* path, struct stat64* info) {
    if (FailTypeOf(path)) return -1;
    return Next<int (*)(const char*, struct stat64*)>("lstat64")(path, info);
}

int stat(const char* path, struct stat* info) {
    if (FailTypeOf(path)) return -1;
    return Next<int (*)(const char*, struct stat*)>("stat")(path, info);
}

int stat64(const char* path, struct stat64* info) {
    if (FailTypeOf(path)) return -1;
    return Next<int (*)(const char*, struct stat64*)>("stat64")(path, info);
}

int fstatat(int dir, const char* path, struct stat* info, int flags) {
    if (FailTypeOf(path)) return -1;
    return Next<int (*)(int, const char*, struct stat*, int)>("fstatat")(dir, path, info, flags);
}

int fstatat64(int dir, const char* path, struct stat64* info, int flags) {
    if (FailTypeOf(path)) return -1;
    return Next<int (*)(int, const char*, struct stat64*, int)>("fstatat64")(dir, path, info,
                                                                             flags);
}

int statx(int dir, const char* path, int flags, unsigned mask, struct statx* info) {
    if (FailTypeOf(path)) return -1;
    return Next<int (*)(int, const char*, int, unsigned, struct statx*)>("statx")(dir, path, flags,
                                                                                  mask, info);
}

int fsync(int fd) {
    struct stat info {};
    if (const int error = Setting("TARVIK_FAIL_FSYNC_DIR");
        error != 0 && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = error;
        return -1;
    }
    return Next<int (*)(int)>("fsync")(fd);
}

int fchmod(int fd, mode_t mode) {
    if (Setting("TARVIK_KILL_AT_FCHMOD") == 1) ::raise(SIGKILL);
    return Next<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

int fcntl(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return Fcntl("fcntl", fd, command, argument);
}

int fcntl64(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return Fcntl("fcntl64", fd, command, argument);
}
}
