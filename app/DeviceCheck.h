// DeviceCheck.h: the start-up check that exactly one board is attached, and its warning.
#pragma once

namespace tarvik {

// The warning box that the check shows, the same on every platform.
inline constexpr char16_t kDeviceWarningTitle[] = u"ERROR";
inline constexpr char16_t kDeviceWarningText[] =
    u"This program requires exactly one Velmont USB device be attached to the computer";

// Asks the device library whether exactly one device is attached. Returns true if so.
// Otherwise shows a modal warning box with no owner, kDeviceWarningTitle and
// kDeviceWarningText, a warning sign and one OK button, and returns false once the user has
// dismissed it; the caller must then end without showing its window.
bool RequireSingleDevice();

}  // namespace tarvik
