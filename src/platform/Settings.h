// The program's fixed keys and passwords, as named settings. Each has a built-in value
// that makers and readers of the program's files share; the device settings file may
// replace it (section "Keys", key = the setting's name). These values are secrets:
// never write them to a log or a message.
#pragma once

#include "platform/CString.h"

namespace platform {

enum class SecretSetting {
    StoredPasswordKey,  // 20 characters: the key of the stored-password cipher
    ProjectKey,         // the cipher key of the project databases
    RequestFieldKey,    // the key of the request fields exchanged with the companion product
    ContainerFixedValues,   // four digits written into every cipher container's header
    ContainerKeyCaseTable,  // sixteen 0/1 digits: the case of each byte of a container key text
    BufferCipherSignature,  // nineteen digits: the signature of the link's buffer cipher
};

// The setting's name in the settings file.
const char16_t* GetSecretSettingName(SecretSetting setting);
// The setting's value: the settings file's when present and not empty, else the built-in one.
CString GetSecretSetting(SecretSetting setting);
// The built-in value, for callers that fall back to it when a configured value is malformed.
CString GetSecretSettingDefault(SecretSetting setting);

// Any named fixed value of the program kept the same way (section "Keys"): the settings
// file's value when present and not empty, else the given default. For values whose
// defaults live with their users (the cipher container's fixed values, for example).
CString GetKeySetting(const CString& name, const CString& defaultValue);

}  // namespace platform
