// BoardFolder.h: the simulated boards, one 512-byte file per attached board in one folder.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sim/ZonbrelStatus.h"

namespace zonbrel_sim {

using Eeprom = std::array<std::uint8_t, ZONBREL_CUSTOM_EEPROM_SIZE>;

// The folder named by ZONBREL_SIM_DIR, else zonbrel-sim under the user's state folder; empty
// when neither is set, for a folder anyone could create first is never a safe default, and
// when ZONBREL_SIM_DIR cannot be used (FolderNameFault).
[[nodiscard]] std::filesystem::path DefaultFolder();

// What is wrong with a folder named by ZONBREL_SIM_DIR, to follow "ZONBREL_SIM_DIR", or null
// when nothing is: it is not an absolute path, which would name another folder in every
// working folder; or, on Windows, a folder's name in it ends in a space or a dot, which
// Windows strips, so that such a folder, once made, could not be opened by its name.
[[nodiscard]] const char* FolderNameFault(const std::filesystem::path& folder);

// Board names are 1 to 64 ASCII letters, digits, '-' and '_', beginning with a letter or a
// digit, so a name can never reach outside the folder nor pass for an option or hidden file;
// never a name that Windows keeps for a device (CON, NUL, COM1 ...), which no file can take.
[[nodiscard]] bool IsValidBoardName(std::string_view name);

// The folder's owner, and whoever it shares it with, have a say over the boards in it and
// over nothing else: no name in it is followed through a link, and only regular files count.
// Every method returns a ZONBREL_* status. Changes are made under a lock on the folder and
// land atomically and durably: a process killed at any instant leaves each board whole, with
// its old or its new contents. An empty folder path has no boards and refuses every change.
class BoardFolder {
public:
    explicit BoardFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

    const std::filesystem::path& folder() const { return folder_; }

    // The attached boards, sorted by name; none when the folder does not exist.
    // ZONBREL_READ_FAULT, and no names, when the folder cannot be read to its end.
    [[nodiscard]] std::uint32_t List(std::vector<std::string>& names) const;

    // Attaches a new board whose EEPROM is erased (FF in every byte); never replaces a board.
    // Creates the folder. ZONBREL_INVALID_PARAMETER for a bad or taken name.
    [[nodiscard]] std::uint32_t Attach(const std::string& name);
    // The same, under the first free name board1, board2 ..., which it sets.
    [[nodiscard]] std::uint32_t AttachNext(std::string& name);
    // Detaches a board; never a protected one (ZONBREL_ACCESS_DENIED).
    [[nodiscard]] std::uint32_t Detach(const std::string& name);
    // ZONBREL_ACCESS_DENIED when the board's file may not be opened by this user,
    // ZONBREL_READ_FAULT when it cannot be read whole.
    [[nodiscard]] std::uint32_t Read(const std::string& name, Eeprom& eeprom) const;

    // Makes the board's next write fail with `code` (not 0), changing nothing.
    [[nodiscard]] std::uint32_t FailNextWrite(const std::string& name, std::uint32_t code);

    // Makes the board's next write store one bit wrong, as failing storage would; the write
    // finds the difference when it reads the new contents back, and fails, changing nothing.
    [[nodiscard]] std::uint32_t CorruptNextWrite(const std::string& name);

    // Makes the board write-protected, so that every write to it fails with
    // ZONBREL_ACCESS_DENIED and changes nothing, or writable again.
    [[nodiscard]] std::uint32_t Protect(const std::string& name, bool readOnly);
    // Whether the board is attached and protected, or cannot be asked whether it is: what a
    // write and a detach refuse it for.
    [[nodiscard]] bool IsProtected(const std::string& name) const;

    // Writes into the only attached board, reading the new contents back before they count.
    // Size 0 changes nothing, once exactly one board is attached.
    [[nodiscard]] std::uint32_t WriteOnlyBoard(std::uint32_t address, std::uint32_t size,
                                               const std::uint8_t* data);

private:
    // The board's EEPROM file, or one of the files that mark a fault for its next write.
    std::filesystem::path File(const std::string& name, std::string_view suffix) const;
    [[nodiscard]] std::uint32_t AttachLocked(std::string& name);
    [[nodiscard]] std::uint32_t MarkFault(const std::string& name, std::string_view suffix,
                                          const std::string& content);
    void RemoveFaults(const std::string& name) const;
    [[nodiscard]] std::uint32_t UseFailure(const std::string& name) const;

    std::filesystem::path folder_;
};

}  // namespace zonbrel_sim
