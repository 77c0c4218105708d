// SimFolder.h: a fresh folder of simulated boards for one test, which the device library uses.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/BoardFolder.h"

namespace tarvik_test {

// The bytes of the board file at `path`, read as a plain file, not through the library under
// test: empty unless it is a regular file of exactly the EEPROM's size.
inline std::optional<zonbrel_sim::Eeprom> RawBoard(const std::filesystem::path& path) {
    std::error_code failed;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, failed)) ||
        std::filesystem::file_size(path, failed) != zonbrel_sim::Eeprom().size()) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    zonbrel_sim::Eeprom eeprom{};
    if (!in.read(reinterpret_cast<char*>(eeprom.data()), static_cast<std::streamsize>(eeprom.size())))
        return std::nullopt;
    return eeprom;
}

inline zonbrel_sim::Eeprom Filled(std::uint8_t value) {
    zonbrel_sim::Eeprom eeprom;
    eeprom.fill(value);
    return eeprom;
}

// Points the device library at `folder`; an empty one sends it back to its default.
inline void UseSimFolder(const std::filesystem::path& folder) {
#ifdef _WIN32
    ::_wputenv_s(L"ZONBREL_SIM_DIR", folder.c_str());
#else
    if (folder.empty()) {
        ::unsetenv("ZONBREL_SIM_DIR");
    } else {
        ::setenv("ZONBREL_SIM_DIR", folder.c_str(), 1);
    }
#endif
}

// Makes `folder` the working folder for as long as it lives, so that what a test makes by a
// relative name, should it fail, lands there and goes with it.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path& folder)
        : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder() { std::filesystem::current_path(before_); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path before_;
};

class SimFolder {
public:
    SimFolder() : boards_(MakeFolder()) { UseSimFolder(boards_.folder()); }
    ~SimFolder() {
        UseSimFolder({});
        std::error_code ec;
        std::filesystem::remove_all(boards_.folder(), ec);
    }
    SimFolder(const SimFolder&) = delete;
    SimFolder& operator=(const SimFolder&) = delete;

    zonbrel_sim::BoardFolder& boards() { return boards_; }
    const std::filesystem::path& path() const { return boards_.folder(); }

    // Attaches `count` boards named board1, board2 ...; throws, failing the test, when one
    // cannot be attached.
    void Attach(int count) {
        for (int i = 1; i <= count; ++i) {
            const std::string name = "board" + std::to_string(i);
            Expect(boards_.Attach(name), "attach " + name);
        }
    }

    // The attached boards; a listing that fails fails the test.
    std::vector<std::string> Boards() const {
        std::vector<std::string> names;
        if (boards_.List(names) != 0) names = {"(listing failed)"};
        return names;
    }

    // The names in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& file : std::filesystem::directory_iterator(path()))
            names.push_back(file.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The board's bytes, read as a plain file; throws, failing the test, when there is no
    // such board file of the EEPROM's size.
    zonbrel_sim::Eeprom Read(const std::string& name) const {
        const std::optional<zonbrel_sim::Eeprom> eeprom = RawBoard(path() / (name + ".board"));
        if (!eeprom) throw std::runtime_error("cannot read " + name + " as a plain file");
        return *eeprom;
    }

private:
    static void Expect(std::uint32_t status, const std::string& what) {
        if (status != 0)
            throw std::runtime_error("cannot " + what + ": status " + std::to_string(status));
    }

    static std::filesystem::path MakeFolder() {
        std::random_device random;
        for (;;) {
            const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                                 ("tarvik-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(folder)) return folder;
        }
    }

    zonbrel_sim::BoardFolder boards_;
};

}  // namespace tarvik_test
