// The built-in values of the secret settings and their lookup. The built-in values must
// never change: files made with them must stay readable.
#include "platform/Settings.h"

#include "platform/DeviceSettings.h"

namespace platform {
namespace {

// One row ties an enumerator to its key in the settings section and to its built-in value, so the
// name lookup and both value lookups read the same row and cannot disagree.
struct SecretDefault {
    SecretSetting setting;
    const char16_t* name;
    const char16_t* value;
};

constexpr SecretDefault kSecrets[] = {
    {SecretSetting::StoredPasswordKey, u"StoredPasswordKey", u"4CZCHAvRuHlNqZUJw5Mo"},
    {SecretSetting::ProjectKey, u"ProjectKey", u"f1ikYdzjGSd_^7[+:vbP&Kt3*)fWpQTa"},
    {SecretSetting::RequestFieldKey, u"RequestFieldKey", u"+oV3[^2l&{nh^uW+w:h%M3we"},
    {SecretSetting::ContainerFixedValues, u"ContainerFixedValues", u"8105"},
    {SecretSetting::ContainerKeyCaseTable, u"ContainerKeyCaseTable", u"1001101001011100"},
    {SecretSetting::BufferCipherSignature, u"BufferCipherSignature", u"6607269218284841092"},
};

// Matches on the enumerator, not on the position, so the rows need not follow the enum's order.
// The returned reference stays valid because the table has static storage.
const SecretDefault& Find(SecretSetting setting)
{
    for (const SecretDefault& secret : kSecrets) {
        if (secret.setting == setting)
            return secret;
    }
    // Every enumerator has a row today. One added without a row would end here and get the first
    // row's name and value.
    return kSecrets[0];
}

}  // namespace

const char16_t* GetSecretSettingName(SecretSetting setting)
{
    return Find(setting).name;
}

CString GetSecretSetting(SecretSetting setting)
{
    const SecretDefault& secret = Find(setting);
    return GetKeySetting(secret.name, secret.value);
}

CString GetKeySetting(const CString& name, const CString& defaultValue)
{
    // A key present with an empty value counts as absent, so the settings file can replace a value
    // but not blank it.
    const CString value = GetDeviceSetting(u"Keys", name);
    return value.IsEmpty() ? defaultValue : value;
}

CString GetSecretSettingDefault(SecretSetting setting)
{
    return Find(setting).value;
}

}  // namespace platform
