// The remote-controller key: the key under which the profile password travels to the
// remote-controller program in its INI file (`ScrambleText` with the group flag). The
// program holds the same key; the device reads it from the setting
// "RemoteControllerKey" of the "Keys" section of the device settings, here and nowhere
// else. There is no built-in value: until the setting names a key, the command that
// writes the INI file fails.
#pragma once

#include "platform/CString.h"

namespace sync_commands {

// The setting's name in the "Keys" section.
inline constexpr const char16_t* kRemoteControllerKeySetting = u"RemoteControllerKey";
// How many characters the key has.
inline constexpr int kRemoteControllerKeyLength = 21;

// The configured key, or false with the reason in error ("... is not configured!" when
// the setting is missing or empty, another text when it is not 21 characters). The key
// itself never appears in the reason.
bool ReadRemoteControllerKey(CString& key, CString& error);

}  // namespace sync_commands
