// DeviceCheck.cpp: the one-time device presence check and its warning box, on Windows.
#include "app/DeviceCheck.h"

#include <windows.h>

#include "device/Zonbrel.h"

namespace tarvik {

bool RequireSingleDevice() {
    // Which failure it was is of no use on the line: the remedy is the same.
    if (QueryDeviceInfo(OnlyDeviceIndex, nullptr, nullptr, nullptr, nullptr, nullptr) == 0) {
        return true;
    }
    ::MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(kDeviceWarningText),
                  reinterpret_cast<const wchar_t*>(kDeviceWarningTitle), MB_OK | MB_ICONWARNING);
    return false;
}

}  // namespace tarvik
