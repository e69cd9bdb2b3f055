// Where the device root lies when no option names one. PrepareDeviceRoot (DevicePath.h)
// checks whichever root the program takes: besides what it says there, it refuses a root
// that belongs to another user or that its group or others may write in (what the device
// holds decides what the program runs and trusts), and makes a missing one readable and
// writable by this user alone.
#pragma once

#include <filesystem>

namespace platform {

// QCLIENT_DEVICE_ROOT, else $XDG_DATA_HOME/qclient/device, else .local/share/qclient/device
// in the home folder of HOME or, without it, of the password database's entry for this
// user (never a shared folder); empty when neither names a home.
std::filesystem::path DefaultDeviceRoot();

}  // namespace platform
