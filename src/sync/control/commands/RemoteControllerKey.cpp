// Reading the remote-controller key from the device settings.
#include "sync/control/commands/RemoteControllerKey.h"

#include "platform/Settings.h"

namespace sync_commands {

// Reads the key setting and accepts it only at its exact length, so the caller does not scramble
// with a missing or cut-off key. A refused key comes back empty, and success empties the error, so
// no text from an earlier call remains.
bool ReadRemoteControllerKey(CString& key, CString& error)
{
    key = platform::GetKeySetting(kRemoteControllerKeySetting, CString());
    if (key.IsEmpty()) {
        // differs: fixed-keys-configured
        error = CString(u"The remote controller key is not configured!\r\nSet ") + kRemoteControllerKeySetting +
                u" in the Keys section of the device settings.";
        return false;
    }
    if (key.GetLength() != kRemoteControllerKeyLength) {
        key.Empty();
        // differs: fixed-keys-configured
        error = CString(u"The remote controller key is not valid!\r\n") + kRemoteControllerKeySetting +
                u" in the Keys section of the device settings must be 21 characters.";
        return false;
    }
    error.Empty();
    return true;
}

}  // namespace sync_commands
