// BoardFolder.cpp: board files, kept whole by a folder lock and atomic, durable replacement.
#include "BoardFolder.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "Storage.h"

namespace zonbrel_sim {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kBoardSuffix = ".board";
constexpr std::string_view kFailSuffix = ".fail";
constexpr std::string_view kCorruptSuffix = ".corrupt";
constexpr std::size_t kMaxNameLength = ZONBREL_NAME_SIZE - 1;

}  // namespace

fs::path DefaultFolder() {
    if (const char* dir = std::getenv("ZONBREL_SIM_DIR"); dir && *dir) return dir;
    return UserStateFolder() / "zonbrel-sim";
}

bool IsValidBoardName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxNameLength &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
           });
}

fs::path BoardFolder::File(const std::string& name, std::string_view suffix) const {
    return folder_ / (name + std::string(suffix));
}

void BoardFolder::RemoveFaults(const std::string& name) const {
    RemoveFile(File(name, kFailSuffix));
    RemoveFile(File(name, kCorruptSuffix));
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
    if (!lock.ok()) return lock.status();
    if (fs::exists(File(name, kBoardSuffix), ec)) return ZONBREL_INVALID_PARAMETER;
    Eeprom erased;
    erased.fill(0xFF);
    RemoveFaults(name);
    return WriteBoard(name, erased);
}

std::uint32_t BoardFolder::Detach(const std::string& name) {
    if (!IsValidBoardName(name)) return ZONBREL_INVALID_PARAMETER;
    const FolderLock lock(folder_);
    if (!lock.ok()) return lock.status();
    if (!RemoveFile(File(name, kBoardSuffix))) return ZONBREL_NO_DEVICE;
    RemoveFaults(name);
    return ZONBREL_SUCCESS;
}

std::uint32_t BoardFolder::Read(const std::string& name, Eeprom& eeprom) const {
    if (!IsValidBoardName(name)) return ZONBREL_INVALID_PARAMETER;
    std::error_code ec;
    if (!fs::exists(File(name, kBoardSuffix), ec)) return ZONBREL_NO_DEVICE;
    return ReadExactly(File(name, kBoardSuffix), eeprom.data(), eeprom.size()) ? ZONBREL_SUCCESS
                                                                               : ZONBREL_READ_FAULT;
}

std::uint32_t BoardFolder::FailNextWrite(const std::string& name, std::uint32_t code) {
    if (code == ZONBREL_SUCCESS) return ZONBREL_INVALID_PARAMETER;
    return MarkFault(name, kFailSuffix, std::to_string(code) + "\n");
}

std::uint32_t BoardFolder::CorruptNextWrite(const std::string& name) {
    return MarkFault(name, kCorruptSuffix, "");
}

std::uint32_t BoardFolder::MarkFault(const std::string& name, std::string_view suffix,
                                     const std::string& content) {
    if (!IsValidBoardName(name)) return ZONBREL_INVALID_PARAMETER;
    const FolderLock lock(folder_);
    if (!lock.ok()) return lock.status();
    std::error_code ec;
    if (!fs::exists(File(name, kBoardSuffix), ec)) return ZONBREL_NO_DEVICE;
    return WriteWholeFile(File(name, suffix), content.data(), content.size());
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
    const std::vector<std::string> boards = List();
    if (boards.empty()) return ZONBREL_NO_DEVICE;
    if (boards.size() > 1) return ZONBREL_MORE_THAN_ONE_DEVICE;
    const std::string& name = boards.front();

    // An injected failure is used up by the write it fails, which changes nothing.
    if (const std::optional<std::string> text = ReadSmallFile(File(name, kFailSuffix), 16)) {
        RemoveFile(File(name, kFailSuffix));
        const unsigned long long code = std::strtoull(text->c_str(), nullptr, 10);
        if (code == 0 || code > 0xFFFFFFFFull) return ZONBREL_WRITE_FAULT;
        return static_cast<std::uint32_t>(code);
    }
    if (size == 0) return ZONBREL_SUCCESS;

    Eeprom eeprom;
    if (const std::uint32_t status = Read(name, eeprom); status != ZONBREL_SUCCESS) return status;
    std::copy(data, data + size, eeprom.begin() + address);
    const bool corrupt = RemoveFile(File(name, kCorruptSuffix));
    return WriteBoard(name, eeprom, corrupt);
}

std::uint32_t BoardFolder::WriteBoard(const std::string& name, const Eeprom& eeprom, bool corrupt) {
    Eeprom stored = eeprom;
    if (corrupt) stored[0] ^= 0x01;
    if (const std::uint32_t status =
            WriteWholeFile(File(name, kBoardSuffix), stored.data(), stored.size());
        status != ZONBREL_SUCCESS) {
        return status;
    }
    // Storage can fail silently: only what reads back counts as written.
    Eeprom readBack;
    if (!ReadExactly(File(name, kBoardSuffix), readBack.data(), readBack.size()) ||
        readBack != eeprom) {
        return ZONBREL_WRITE_FAULT;
    }
    return ZONBREL_SUCCESS;
}

}  // namespace zonbrel_sim
