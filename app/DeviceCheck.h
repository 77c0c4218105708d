// DeviceCheck.h: the start-up check that exactly one board is attached.
#pragma once

namespace tarvik {

// Asks the device library whether exactly one device is attached. Returns true if so.
// Otherwise shows a modal "ERROR" warning box with no owner, and returns false once the user
// has dismissed it; the caller must then end without showing its window.
bool RequireSingleDevice();

}  // namespace tarvik
