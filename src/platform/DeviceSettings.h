// The device's own settings file "\Windows\qclient.ini" under the device root: plain
// UTF-8 lines of "[Section]" and "key=value" ("#" or ";" begin a comment line), names
// compared without regard to case, keys and values trimmed. It stands in for what the
// handheld's hardware layer and build would report (identifiers, platform texts) and
// holds the program's fixed keys when they are to differ from the built-in ones.
#pragma once

#include "platform/CString.h"

namespace platform {

constexpr char16_t kDeviceSettingsFile[] = u"\\Windows\\qclient.ini";

// The value of a key, or the default when the file, the section or the key is missing.
// The file is parsed at the first call and again only after it changed (its size,
// modification time or identity); callers on any thread may ask.
CString GetDeviceSetting(const CString& section, const CString& key, const CString& defaultValue = CString());

}  // namespace platform
