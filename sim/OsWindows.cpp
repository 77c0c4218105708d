// OsWindows.cpp: the storage primitives on Windows: files opened as themselves, never through
// a reparse point, and checked by handle; byte-range locks on lock files that only their
// user may open, and only to write; MoveFileExW with write-through; names removed by handle;
// the tick count and Sleep; the environment read wide.
#include <windows.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/Os.h"

namespace zonbrel_sim::os {
namespace fs = std::filesystem;
namespace {

HANDLE Handle(const TFile& file) { return reinterpret_cast<HANDLE>(file.get()); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

TError FromError(DWORD error) {
    switch (error) {
        case ERROR_SUCCESS:
            return TError::kNone;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return TError::kNotFound;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return TError::kExists;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_SHARING_VIOLATION:
            return TError::kDenied;
        default:
            return TError::kOther;
    }
}

// Why the open just made failed. A lock file that another keeps open so that no writer can
// open it (a share mode that lets no one write) is in use, and waited for; a lock file deleted
// while another still has it open refuses every open as access denied until he closes it, and
// so refuses the write: only a hand deletes a lock file.
TError OpenError(TOpen how) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_SHARING_VIOLATION && (how == TOpen::kLock || how == TOpen::kNewLock)) {
        return TError::kInUse;
    }
    return FromError(code);
}

bool InExtendedForm(const fs::path& path) { return path.native().starts_with(L"\\\\?\\"); }

// The path as the system takes it at any length: an absolute one in its "\\?\" form, which
// lifts the limit of 260 characters on every Windows from 7 on, and which the system takes
// exactly as it stands, so it is made normal first. Relative paths never reach the storage.
std::wstring Extended(const fs::path& path) {
    // Already in that form: taken as it stands, as the system would.
    if (InExtendedForm(path)) return path.native();
    fs::path normal = Normal(path);
    const std::wstring text = normal.make_preferred().native();
    if (text.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + text.substr(2);
    if (text.size() >= 3 && text[1] == L':' && text[2] == L'\\') return L"\\\\?\\" + text;
    return text;
}

// The handle's file is a plain file on disk: no folder, no reparse point, no pipe or device.
bool IsRegular(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
           !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY));
}

// Where the handle's file is: the serial number of its volume and its path on it, as the
// system resolved it (under wine, also through Unix symbolic links), at any length; false
// when that cannot be told.
bool Where(HANDLE handle, DWORD& volume, std::wstring& path) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return false;
    volume = info.dwVolumeSerialNumber;
    // The longest path the system takes, in a buffer aligned for FILE_NAME_INFO.
    std::vector<DWORD> buffer((sizeof(FILE_NAME_INFO) + 32768 * sizeof(WCHAR)) / sizeof(DWORD));
    if (!::GetFileInformationByHandleEx(handle, FileNameInfo, buffer.data(),
                                        static_cast<DWORD>(buffer.size() * sizeof(DWORD)))) {
        return false;
    }
    const auto* name = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
    path.assign(name->FileName, name->FileNameLength / sizeof(WCHAR));
    return true;
}

// Whether the open file is the name itself in its folder; empty when that cannot be told. On
// Windows a handle opened without following reparse points always is; under wine, which shows
// a Unix symbolic link as the file it leads to, where the handle resolved to tells where it
// really is.
//
// Where a folder is, is asked once, the first time a file in it is checked, and kept: every
// file is checked against where its folder was then. A folder that came to lead elsewhere
// afterwards (a link put in its place) has its files refused, never followed; and each check
// costs under wine half the calls to the wineserver.
std::optional<bool> IsTheNameItself(HANDLE file, const fs::path& path) {
    struct TPlace {
        DWORD volume;
        std::wstring path;
    };
    static std::mutex guard;
    static std::map<std::wstring, TPlace> folders;
    const std::wstring folderName = path.parent_path().native();
    std::optional<TPlace> folder;
    {
        const std::lock_guard<std::mutex> lock(guard);
        if (const auto found = folders.find(folderName); found != folders.end()) {
            folder = found->second;
        }
    }
    if (!folder) {
        const HANDLE handle =
            ::CreateFileW(Extended(path.parent_path()).c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
        TPlace place{};
        const bool known = Where(handle, place.volume, place.path);
        ::CloseHandle(handle);
        if (!known) return std::nullopt;
        if (!place.path.ends_with(L'\\')) place.path += L'\\';
        const std::lock_guard<std::mutex> lock(guard);
        folder = folders.emplace(folderName, std::move(place)).first->second;
    }
    DWORD fileVolume = 0;
    std::wstring filePath;
    if (!Where(file, fileVolume, filePath)) return std::nullopt;
    // Exactly, case included: wine's file system, and a case-sensitive folder on Windows 10,
    // tell apart names that differ in case only.
    return fileVolume == folder->volume && filePath == folder->path + path.filename().native();
}

HANDLE OpenName(const fs::path& path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0,
                SECURITY_ATTRIBUTES* security = nullptr) {
    return ::CreateFileW(Extended(path).c_str(), access, share, security, disposition,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | flags, nullptr);
}

// What a lock file needs of its handle: to write it, which locking it needs, and to read its
// attributes, which checking it needs. Nothing to read its bytes.
constexpr DWORD kLockAccess = FILE_GENERIC_WRITE | FILE_READ_ATTRIBUTES;

bool UserSid(std::vector<std::uint32_t>& sid) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<DWORD> user(size / sizeof(DWORD) + 1);  // DWORDs keep the SID aligned
    const bool known =
        size > 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
    ::CloseHandle(token);
    if (!known) return false;
    const PSID found = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    if (!::IsValidSid(found)) return false;
    const DWORD length = ::GetLengthSid(found);
    sid.assign(length / sizeof(std::uint32_t) + 1, 0);
    return ::CopySid(length, sid.data(), found);
}

// A security descriptor for a new lock file that lets the process's user open it, to read and
// write, and nobody else (sim/README.md, promise 7). The user may read it too, for wine opens
// a file for reading whenever writing is asked, and turns an allowed user into the owner's and
// the group's Unix permissions less the umask. Kept where it is made: the attributes point
// into it.
class TUserOnly {
public:
    TUserOnly() = default;
    TUserOnly(const TUserOnly&) = delete;
    TUserOnly& operator=(const TUserOnly&) = delete;

    // The attributes to make the file with; null when the user cannot be told.
    SECURITY_ATTRIBUTES* Make() {
        if (!System().userSid(sid_) || sid_.empty() || !::IsValidSid(sid_.data())) return nullptr;
        const DWORD aclSize =
            sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid_.data());
        acl_.resize(aclSize / sizeof(std::uint32_t) + 1);
        auto* acl = reinterpret_cast<ACL*>(acl_.data());
        if (!::InitializeAcl(acl, aclSize, ACL_REVISION) ||
            !::AddAccessAllowedAce(acl, ACL_REVISION, kLockAccess | FILE_GENERIC_READ,
                                   sid_.data()) ||
            !::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
            !::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
            // Protected, so that Windows adds none of the folder's inheritable entries to it.
            !::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
            return nullptr;
        }
        attributes_ = {sizeof(SECURITY_ATTRIBUTES), &descriptor_, FALSE};
        return &attributes_;
    }

private:
    std::vector<std::uint32_t> sid_, acl_;  // 32-bit words keep the SID and the ACL aligned
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

void Close(std::intptr_t handle) { ::CloseHandle(reinterpret_cast<HANDLE>(handle)); }

TFile Open(const fs::path& path, TOpen how, TError& error) {
    DWORD access = GENERIC_READ, disposition = OPEN_EXISTING, share = kShareAll;
    SECURITY_ATTRIBUTES* security = nullptr;
    TUserOnly userOnly;
    switch (how) {
        case TOpen::kLock:
        case TOpen::kNewLock:
            // Shared with readers, so that one who keeps it open never keeps a writer out, but
            // never with a delete: nobody renames or removes it while a writer has it open.
            access = kLockAccess;
            share = FILE_SHARE_READ | FILE_SHARE_WRITE;
            if (how == TOpen::kNewLock) {
                disposition = CREATE_NEW;
                security = userOnly.Make();
                if (!security) {
                    error = TError::kDenied;
                    return TFile();
                }
            }
            break;
        case TOpen::kRead:
            break;
        case TOpen::kCreateNew:
            access = GENERIC_READ | GENERIC_WRITE;
            disposition = CREATE_NEW;
            share = 0;
            break;
        case TOpen::kAttributes:
            access = FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
            break;
    }
    TFile file(
        reinterpret_cast<std::intptr_t>(OpenName(path, access, share, disposition, 0, security)));
    if (!file.ok() && how == TOpen::kAttributes && ::GetLastError() == ERROR_ACCESS_DENIED) {
        // Wine opens the Unix file for writing to change its attributes, which a read-only
        // mode refuses to all but root, and changes them through a handle that may only read
        // them. Windows refuses a change through such a handle, so this lets nothing through
        // there; under wine the owner may, as the Unix file's mode has it.
        file = TFile(reinterpret_cast<std::intptr_t>(
            OpenName(path, FILE_READ_ATTRIBUTES, share, disposition)));
    }
    if (!file.ok()) {
        error = OpenError(how);
        return file;
    }
    if (!IsRegular(Handle(file)) || !IsTheNameItself(Handle(file), path).value_or(false)) {
        error = TError::kNotRegular;
        return TFile();
    }
    error = TError::kNone;
    return file;
}

long long ReadSome(const TFile& file, void* data, std::size_t size) {
    DWORD n = 0;
    return ::ReadFile(Handle(file), data, static_cast<DWORD>(size), &n, nullptr)
               ? static_cast<long long>(n)
               : -1;
}

long long WriteSome(const TFile& file, const void* data, std::size_t size) {
    DWORD n = 0;
    return ::WriteFile(Handle(file), data, static_cast<DWORD>(size), &n, nullptr)
               ? static_cast<long long>(n)
               : -1;
}

bool Rewind(const TFile& file) {
    return ::SetFilePointer(Handle(file), 0, nullptr, FILE_BEGIN) == 0;
}

bool Sync(const TFile& file) { return ::FlushFileBuffers(Handle(file)) != 0; }

std::optional<bool> IsReadOnly(const TFile& file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(Handle(file), &info)) return std::nullopt;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool SetReadOnly(const TFile& file, bool readOnly) {
    // Never a file with another name, which could stand outside the folder: the attribute
    // belongs to the file, whichever name it is reached by.
    BY_HANDLE_FILE_INFORMATION links{};
    FILE_BASIC_INFO info{};
    if (!::GetFileInformationByHandle(Handle(file), &links) || links.nNumberOfLinks != 1 ||
        !::GetFileInformationByHandleEx(Handle(file), FileBasicInfo, &info, sizeof info)) {
        return false;
    }
    info.FileAttributes = readOnly ? info.FileAttributes | FILE_ATTRIBUTE_READONLY
                                   : info.FileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
    if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return ::SetFileInformationByHandle(Handle(file), FileBasicInfo, &info, sizeof info) != 0;
}

// A new file takes its access from its folder, as the one it replaces did; under wine, the
// mode of the wineserver's umask (sim/README.md, promise 7).
bool CopyMode(const TFile&, const TFile&) { return true; }

TError Place(const fs::path& from, const fs::path& to, bool replace) {
    // Replacing takes the name itself, whatever stood there; without it nothing is replaced.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    return ::MoveFileExW(Extended(from).c_str(), Extended(to).c_str(), flags)
               ? TError::kNone
               : FromError(::GetLastError());
}

bool Remove(const fs::path& path) {
    // By handle on the name itself, and only a regular file: what stands there in its place,
    // a link among them, is left alone. (Under wine, removing a Unix link removes what it
    // leads to.)
    const HANDLE file = OpenName(path, DELETE | FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS);
    if (file == INVALID_HANDLE_VALUE) return false;
    FILE_DISPOSITION_INFO disposition{TRUE};
    const bool removed = IsRegular(file) && IsTheNameItself(file, path).value_or(false) &&
                         ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                                      sizeof disposition) != 0;
    ::CloseHandle(file);
    return removed;
}

TError ListFolder(const fs::path& folder, std::vector<std::string>& names) {
    names.clear();
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileExW(Extended(folder / L"*").c_str(), FindExInfoBasic,
                                             &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return FromError(::GetLastError());
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const int size = ::WideCharToMultiByte(
            CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<std::size_t>(size), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), utf8.data(),
                              size, nullptr, nullptr);
        names.push_back(std::move(utf8));
    } while (::FindNextFileW(search, &found));
    const DWORD code = ::GetLastError();
    ::FindClose(search);
    if (code == ERROR_NO_MORE_FILES) return TError::kNone;
    // Cut short: never to be taken for a folder that is not there.
    names.clear();
    return TError::kOther;
}

TError KindOf(const fs::path& path, TKind& kind) {
    // Asked of the name itself, as Open would find it: under wine a link shows as the file
    // it leads to, so only its handle tells.
    const HANDLE file =
        OpenName(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (file == INVALID_HANDLE_VALUE) return FromError(::GetLastError());
    const std::optional<bool> itself =
        IsRegular(file) ? IsTheNameItself(file, path) : std::optional<bool>(false);
    ::CloseHandle(file);
    if (!itself) return TError::kOther;
    kind = *itself ? TKind::kRegular : TKind::kOther;
    return TError::kNone;
}

TError MakeFolder(const fs::path& folder) {
    return ::CreateDirectoryW(Extended(folder).c_str(), nullptr) ? TError::kNone
                                                                 : FromError(::GetLastError());
}

// MOVEFILE_WRITE_THROUGH has made the name durable; wine does not write a rename through, so
// under wine a name is as durable as the host's file system makes it (sim/README.md, promise 1).
bool SyncFolder(const fs::path&) { return true; }

TLock LockFile(const TFile& file) {
    // Under wine the wineserver holds it as a classic lock on the Unix file, so that it holds
    // against other wineservers and the Linux library as well.
    OVERLAPPED start{};
    if (::LockFileEx(Handle(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                     &start)) {
        return TLock::kTaken;
    }
    return ::GetLastError() == ERROR_LOCK_VIOLATION ? TLock::kHeld : TLock::kFailed;
}

bool IsNamed(const TFile& file, const fs::path& path) {
    // Asked of what the name leads to now, not of the handle's own idea of its name: under
    // wine another wineserver, or the Linux library, may have taken the name meanwhile.
    const HANDLE named =
        OpenName(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (named == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION open{}, found{};
    const bool same = ::GetFileInformationByHandle(Handle(file), &open) &&
                      ::GetFileInformationByHandle(named, &found) &&
                      open.dwVolumeSerialNumber == found.dwVolumeSerialNumber &&
                      open.nFileIndexHigh == found.nFileIndexHigh &&
                      open.nFileIndexLow == found.nFileIndexLow;
    ::CloseHandle(named);
    return same;
}

std::chrono::nanoseconds Now() {
    // Milliseconds are fine enough for waits bounded in seconds, and this clock never wraps.
    return std::chrono::milliseconds(::GetTickCount64());
}

void Sleep(std::chrono::microseconds pause) {
    // The system sleeps whole milliseconds: a shorter pause is rounded up to one.
    ::Sleep(static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(pause).count()));
}

}  // namespace

const TSystem& Native() {
    static constexpr TSystem kNative{
        .close = &Close,
        .open = &Open,
        .readSome = &ReadSome,
        .writeSome = &WriteSome,
        .rewind = &Rewind,
        .sync = &Sync,
        .isReadOnly = &IsReadOnly,
        .setReadOnly = &SetReadOnly,
        .copyMode = &CopyMode,
        .place = &Place,
        .remove = &Remove,
        .listFolder = &ListFolder,
        .kindOf = &KindOf,
        .makeFolder = &MakeFolder,
        .syncFolder = &SyncFolder,
        .lockFile = &LockFile,
        .isNamed = &IsNamed,
        .userSid = &UserSid,
        .now = &Now,
        .sleep = &Sleep,
    };
    return kNative;
}

bool IsAbsolute(const fs::path& path) {
    if (InExtendedForm(path)) {
        const fs::path rest = path.native().substr(4);
        return rest.is_absolute() || rest.native().starts_with(L"UNC\\");
    }
    // A share's path, "\\server\share\...", which std::filesystem here takes for relative;
    // not a device's ("\\.\..."), nor a server's without a share.
    const std::wstring& text = path.native();
    if (text.size() > 2 && (text.starts_with(L"\\\\") || text.starts_with(L"//"))) {
        const std::size_t slash = text.find_first_of(L"\\/", 2);
        return text[2] != L'\\' && text[2] != L'/' && text[2] != L'.' && text[2] != L'?' &&
               slash != std::wstring::npos && slash + 1 < text.size();
    }
    return path.is_absolute();
}

fs::path Normal(const fs::path& path) {
    // std::filesystem would take the "?" of the "\\?\" form for a folder's name.
    return InExtendedForm(path) ? path : path.lexically_normal();
}

bool IsRoot(const fs::path& path) {
    // The extended forms, "\\?\C:\" and "\\?\UNC\server\share", read as the plain ones.
    std::wstring text = path.native();
    if (text.starts_with(L"\\\\?\\UNC\\")) {
        text = L"\\\\" + text.substr(8);
    } else if (InExtendedForm(path)) {
        text = text.substr(4);
    }
    std::replace(text.begin(), text.end(), L'/', L'\\');
    while (!text.empty() && text.back() == L'\\') text.pop_back();
    if (text.starts_with(L"\\\\")) {
        return std::count(text.begin() + 2, text.end(), L'\\') <= 1;  // the server, its share
    }
    return text.size() <= 2 && (text.size() < 2 || text[1] == L':');  // "C:", or nothing
}

bool KeepsItsNames(const fs::path& folder) {
    for (const fs::path& part : folder.relative_path()) {
        const std::wstring& name = part.native();
        if (!name.empty() && name != L"." && name != L".." &&
            (name.back() == L' ' || name.back() == L'.')) {
            return false;
        }
    }
    return true;
}

fs::path EnvironmentPath(const char* name) {
    const std::wstring wide(name, name + std::char_traits<char>::length(name));
    const DWORD size = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(wide.c_str(), value.data(), size);
    if (length == 0 || length >= size) return {};
    value.resize(length);
    return fs::path(value);
}

fs::path UserStateFolder() {
    const fs::path local = EnvironmentPath("LOCALAPPDATA");
    return IsAbsolute(local) ? local : fs::path();
}

}  // namespace zonbrel_sim::os
