// SimFolder.h: a fresh folder of simulated boards for one test, which the device library uses.
#pragma once

#include <BoardFolder.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace tarvik_test {

inline zonbrel_sim::Eeprom Filled(std::uint8_t value) {
    zonbrel_sim::Eeprom eeprom;
    eeprom.fill(value);
    return eeprom;
}

class SimFolder {
public:
    SimFolder() : boards_(MakeFolder()) {
        ::setenv("ZONBREL_SIM_DIR", boards_.folder().c_str(), 1);
    }
    ~SimFolder() {
        ::unsetenv("ZONBREL_SIM_DIR");
        std::error_code ec;
        std::filesystem::remove_all(boards_.folder(), ec);
    }
    SimFolder(const SimFolder&) = delete;
    SimFolder& operator=(const SimFolder&) = delete;

    zonbrel_sim::BoardFolder& boards() { return boards_; }
    const std::filesystem::path& path() const { return boards_.folder(); }

    // Attaches `count` boards named board1, board2 ...
    void Attach(int count) {
        for (int i = 1; i <= count; ++i) boards_.Attach("board" + std::to_string(i));
    }

    zonbrel_sim::Eeprom Read(const std::string& name) const {
        zonbrel_sim::Eeprom eeprom{};
        boards_.Read(name, eeprom);
        return eeprom;
    }

private:
    static std::filesystem::path MakeFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvik-test-XXXXXX");
        return ::mkdtemp(pattern.data());
    }

    zonbrel_sim::BoardFolder boards_;
};

}  // namespace tarvik_test
