// BoardFolder.cpp: board files, kept whole by a folder lock and atomic, durable replacement.
#include "sim/BoardFolder.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "sim/Storage.h"

namespace zonbrel_sim {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kBoardSuffix = ".board";
constexpr std::string_view kFailSuffix = ".fail";
constexpr std::string_view kCorruptSuffix = ".corrupt";
constexpr std::size_t kMaxNameLength = ZONBREL_NAME_SIZE - 1;

bool IsLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A file of a board's that the library writes: NAME.board, NAME.fail or NAME.corrupt.
bool IsBoardFile(std::string_view file) {
    for (const std::string_view suffix : {kBoardSuffix, kFailSuffix, kCorruptSuffix}) {
        if (file.ends_with(suffix) &&
            IsValidBoardName(file.substr(0, file.size() - suffix.size()))) {
            return true;
        }
    }
    return false;
}

// A name that Windows keeps for a device in every folder, whatever follows its dot: no file
// can take it there.
bool IsDeviceName(std::string_view name) {
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    for (const std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
        if (upper == device) return true;
    }
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
           upper[3] >= '1' && upper[3] <= '9';
}

std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

const char* FolderNameFault(const fs::path& folder) {
    if (!os::IsAbsolute(folder)) return "must name the folder by an absolute path";
    if (!os::KeepsItsNames(folder)) {
        return "must name no folder whose name ends in a space or a dot, which Windows cannot open";
    }
    return nullptr;
}

fs::path DefaultFolder() {
    // A ".." is a step up, taken in the name before anything is made: the folders the name
    // passes through on its way are never made.
    if (const fs::path dir = os::EnvironmentPath("ZONBREL_SIM_DIR"); !dir.empty())
        return FolderNameFault(dir) ? fs::path() : os::Normal(dir);
    const fs::path state = os::UserStateFolder();
    return state.empty() ? state : os::Normal(state / "zonbrel-sim");
}

bool IsValidBoardName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxNameLength && IsLetterOrDigit(name.front()) &&
           std::all_of(name.begin(), name.end(),
                       [](char c) { return IsLetterOrDigit(c) || c == '-' || c == '_'; }) &&
           !IsDeviceName(name);
}

fs::path BoardFolder::File(const std::string& name, std::string_view suffix) const {
    return folder_ / (name + std::string(suffix));
}

void BoardFolder::RemoveFaults(const std::string& name) const {
    RemoveFile(File(name, kFailSuffix));
    RemoveFile(File(name, kCorruptSuffix));
}

std::uint32_t BoardFolder::List(std::vector<std::string>& names) const {
    names.clear();
    if (folder_.empty()) return ZONBREL_SUCCESS;
    std::vector<std::string> files;
    if (const os::TError error = os::System().listFolder(folder_, files);
        error != os::TError::kNone)
        return error == os::TError::kNotFound ? ZONBREL_SUCCESS : ZONBREL_READ_FAULT;
    // A list cut short would pass for a complete one: any error fails the whole listing, a
    // board whose type cannot be told among them. Only a board's name is asked its type:
    // another may be one that the system cannot even open, and no board.
    for (const std::string& file : files) {
        if (!file.ends_with(kBoardSuffix)) continue;
        std::string name = file.substr(0, file.size() - kBoardSuffix.size());
        if (!IsValidBoardName(name)) continue;
        // A name gone since the listing was detached meanwhile, and is no board.
        os::TKind kind = os::TKind::kOther;
        if (const os::TError error = os::System().kindOf(folder_ / file, kind);
            error != os::TError::kNone && error != os::TError::kNotFound) {
            names.clear();
            return ZONBREL_READ_FAULT;
        }
        if (kind == os::TKind::kRegular) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return ZONBREL_SUCCESS;
}

std::uint32_t BoardFolder::Attach(const std::string& name) {
    if (!IsValidBoardName(name)) return ZONBREL_INVALID_PARAMETER;
    std::string wanted = name;
    return AttachLocked(wanted);
}

std::uint32_t BoardFolder::AttachNext(std::string& name) {
    name.clear();
    return AttachLocked(name);
}

std::uint32_t BoardFolder::AttachLocked(std::string& name) {
    if (folder_.empty()) return ZONBREL_NO_DEVICE;
    MakeFolders(folder_);
    const FolderLock lock(folder_);
    if (!lock.ok()) return lock.status();
    std::vector<std::string> boards;
    if (const std::uint32_t status = List(boards); status != ZONBREL_SUCCESS) return status;
    RemoveStaleTemporaries(folder_, IsBoardFile);
    // Chosen under the lock, so two attaches at once never pick the same name.
    for (int i = 1; name.empty(); ++i) {
        if (const std::string candidate = "board" + std::to_string(i);
            std::find(boards.begin(), boards.end(), candidate) == boards.end()) {
            name = candidate;
        }
    }
    RemoveFaults(name);
    Eeprom erased;
    erased.fill(0xFF);
    return WriteWholeFile(File(name, kBoardSuffix), erased, erased, TReplace::kNever);
}

std::uint32_t BoardFolder::Detach(const std::string& name) {
    if (!IsValidBoardName(name)) return ZONBREL_INVALID_PARAMETER;
    const FolderLock lock(folder_);
    if (!lock.ok()) return lock.status();
    // A protected board is kept, as it is by a write, on every platform alike.
    os::TFile board;
    if (const std::uint32_t status = OpenUnprotected(File(name, kBoardSuffix), board);
        status != ZONBREL_SUCCESS) {
        return status;
    }
    if (!board.ok()) return ZONBREL_NO_DEVICE;
    board = os::TFile();
    if (!RemoveFile(File(name, kBoardSuffix))) return ZONBREL_NO_DEVICE;
    RemoveFaults(name);
    return ZONBREL_SUCCESS;
}

std::uint32_t BoardFolder::Read(const std::string& name, Eeprom& eeprom) const {
    if (!IsValidBoardName(name) || folder_.empty()) return ZONBREL_INVALID_PARAMETER;
    return ReadExactly(File(name, kBoardSuffix), eeprom);
}

std::uint32_t BoardFolder::FailNextWrite(const std::string& name, std::uint32_t code) {
    if (code == ZONBREL_SUCCESS) return ZONBREL_INVALID_PARAMETER;
    return MarkFault(name, kFailSuffix, std::to_string(code) + "\n");
}

std::uint32_t BoardFolder::CorruptNextWrite(const std::string& name) {
    return MarkFault(name, kCorruptSuffix, "");
}

std::uint32_t BoardFolder::Protect(const std::string& name, bool readOnly) {
    if (!IsValidBoardName(name) || folder_.empty()) return ZONBREL_INVALID_PARAMETER;
    const FolderLock lock(folder_);
    if (!lock.ok()) return lock.status();
    return zonbrel_sim::Protect(File(name, kBoardSuffix), readOnly);
}

bool BoardFolder::IsProtected(const std::string& name) const {
    os::TFile board;
    return IsValidBoardName(name) && !folder_.empty() &&
           OpenUnprotected(File(name, kBoardSuffix), board) != ZONBREL_SUCCESS;
}

std::uint32_t BoardFolder::MarkFault(const std::string& name, std::string_view suffix,
                                     const std::string& content) {
    if (!IsValidBoardName(name)) return ZONBREL_INVALID_PARAMETER;
    const FolderLock lock(folder_);
    if (!lock.ok()) return lock.status();
    os::TKind kind = os::TKind::kOther;
    if (const os::TError error = os::System().kindOf(File(name, kBoardSuffix), kind);
        error != os::TError::kNone || kind != os::TKind::kRegular) {
        return error == os::TError::kNone || error == os::TError::kNotFound ? ZONBREL_NO_DEVICE
                                                                            : ZONBREL_READ_FAULT;
    }
    return WriteWholeFile(File(name, suffix), Bytes(content), Bytes(content), TReplace::kAlways);
}

// An injected failure is used up by the write it fails, which changes nothing. Returns the
// code to fail with, or ZONBREL_SUCCESS when none is pending.
std::uint32_t BoardFolder::UseFailure(const std::string& name) const {
    std::optional<std::string> text;
    if (const std::uint32_t status = ReadSmallFile(File(name, kFailSuffix), 16, text);
        status != ZONBREL_SUCCESS) {
        return status;
    }
    if (!text) return ZONBREL_SUCCESS;
    RemoveFile(File(name, kFailSuffix));
    const unsigned long long code = std::strtoull(text->c_str(), nullptr, 10);
    return code == 0 || code > 0xFFFFFFFFull ? std::uint32_t{ZONBREL_WRITE_FAULT}
                                             : static_cast<std::uint32_t>(code);
}

std::uint32_t BoardFolder::WriteOnlyBoard(std::uint32_t address, std::uint32_t size,
                                          const std::uint8_t* data) {
    // 64-bit sum, so no address and size can wrap round to pass.
    if (address >= ZONBREL_CUSTOM_EEPROM_SIZE ||
        std::uint64_t{address} + size > ZONBREL_CUSTOM_EEPROM_SIZE || (size != 0 && !data)) {
        return ZONBREL_INVALID_PARAMETER;
    }
    const FolderLock lock(folder_);
    if (!lock.ok()) return lock.status();
    std::vector<std::string> boards;
    if (const std::uint32_t status = List(boards); status != ZONBREL_SUCCESS) return status;
    if (boards.empty()) return ZONBREL_NO_DEVICE;
    if (boards.size() > 1) return ZONBREL_MORE_THAN_ONE_DEVICE;
    RemoveStaleTemporaries(folder_, IsBoardFile);
    const std::string& name = boards.front();
    if (size == 0) return ZONBREL_SUCCESS;
    if (const std::uint32_t status = UseFailure(name); status != ZONBREL_SUCCESS) return status;

    Eeprom eeprom;
    if (const std::uint32_t status = Read(name, eeprom); status != ZONBREL_SUCCESS) return status;
    std::copy(data, data + size, eeprom.begin() + address);
    Eeprom stored = eeprom;
    if (RemoveFile(File(name, kCorruptSuffix))) stored[0] ^= 0x01;
    return WriteWholeFile(File(name, kBoardSuffix), stored, eeprom, TReplace::kAlways);
}

}  // namespace zonbrel_sim
