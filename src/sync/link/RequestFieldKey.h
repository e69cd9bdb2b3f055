// The request-field key of the synchronisation server: the key under which password
// fields of requests travel scrambled (`ScrambleText` with the group flag). The server
// holds the same key; the device reads it from the setting "SyncRequestFieldKey" of the
// "Keys" section of the device settings, here and nowhere else. There is no built-in
// value: until the setting names a key, requests that need it fail.
#pragma once

#include "platform/CString.h"

namespace synclink {

// The setting's name in the "Keys" section.
inline constexpr const char16_t* kRequestFieldKeySetting = u"SyncRequestFieldKey";
// How many letters and digits the key has.
inline constexpr int kRequestFieldKeyLength = 54;

// The configured key, or false with the reason in error ("... is not configured!" when
// the setting is missing or empty, another text when it is not 54 letters and digits).
// The key itself never appears in the reason.
bool ReadRequestFieldKey(CString& key, CString& error);

}  // namespace synclink
