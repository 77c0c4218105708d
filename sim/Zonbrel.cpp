// Zonbrel.cpp: the stand-in device library, answering for the simulated boards.
#include "device/Zonbrel.h"

#include <algorithm>
#include <cstring>

#include "sim/BoardFolder.h"

namespace {

// No exception may cross the C boundary.
template <typename Body>
std::uint32_t Guarded(Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return ZONBREL_INTERNAL_ERROR;
    }
}

// The simulated boards report a USB id set aside for testing, so they pass for no real product.
constexpr std::uint16_t kVendorId = 0x1209;
constexpr std::uint16_t kProductId = 0x0001;

}  // namespace

extern "C" ZONBREL_API uint32_t QueryDeviceInfo(uint32_t deviceIndex, uint16_t* vendorId,
                                                uint16_t* productId, uint32_t* eepromSize,
                                                char* name, uint32_t* deviceCount) {
    return Guarded([&]() -> std::uint32_t {
        std::vector<std::string> boards;
        if (const std::uint32_t status =
                zonbrel_sim::BoardFolder(zonbrel_sim::DefaultFolder()).List(boards);
            status != ZONBREL_SUCCESS) {
            return status;
        }
        // How many are attached is told whatever the index and whatever the answer, once the
        // boards could be counted: it is the one detail that needs no device chosen, and a
        // caller learns it before it knows an index to ask for.
        if (deviceCount) *deviceCount = static_cast<std::uint32_t>(boards.size());
        if (deviceIndex != OnlyDeviceIndex) return ZONBREL_INVALID_PARAMETER;
        if (boards.empty()) return ZONBREL_NO_DEVICE;
        if (boards.size() > 1) return ZONBREL_MORE_THAN_ONE_DEVICE;
        if (vendorId) *vendorId = kVendorId;
        if (productId) *productId = kProductId;
        if (eepromSize) *eepromSize = ZONBREL_CUSTOM_EEPROM_SIZE;
        if (name) {
            const std::string& board = boards.front();
            const std::size_t length = std::min<std::size_t>(board.size(), ZONBREL_NAME_SIZE - 1);
            std::memcpy(name, board.data(), length);
            name[length] = '\0';
        }
        return ZONBREL_SUCCESS;
    });
}

extern "C" ZONBREL_API uint32_t CustomEEPROMWrite(uint32_t deviceIndex, uint32_t address,
                                                  uint32_t size, const uint8_t* data) {
    return Guarded([&]() -> std::uint32_t {
        if (deviceIndex != OnlyDeviceIndex) return ZONBREL_INVALID_PARAMETER;
        return zonbrel_sim::BoardFolder(zonbrel_sim::DefaultFolder())
            .WriteOnlyBoard(address, size, data);
    });
}
