// Reads the cipher values of the program from the platform's secret settings, falling
// back to their built-in values when a configured value is malformed.
#include "foundation/CipherSettings.h"

#include "platform/Settings.h"

namespace {

bool IsDigitText(const CString& text, int length)
{
    if (text.GetLength() != length)
        return false;
    for (char16_t unit : text.View())
        if (unit < u'0' || unit > u'9')
            return false;
    return true;
}

// The setting's N digits; a configured value of another form gives the built-in one.
template <size_t N>
std::array<int, N> DigitsSetting(platform::SecretSetting setting)
{
    CString text = platform::GetSecretSetting(setting);
    if (!IsDigitText(text, static_cast<int>(N)))
        text = platform::GetSecretSettingDefault(setting);
    std::array<int, N> digits{};
    for (size_t i = 0; i < N; ++i)
        digits[i] = text[static_cast<int>(i)] - u'0';
    return digits;
}

}  // namespace

CString StoredPasswordKey()
{
    return platform::GetSecretSetting(platform::SecretSetting::StoredPasswordKey);
}

std::array<int, 4> ContainerFixedValues()
{
    return DigitsSetting<4>(platform::SecretSetting::ContainerFixedValues);
}

std::array<bool, 16> ContainerKeyCaseTable()
{
    const std::array<int, 16> digits = DigitsSetting<16>(platform::SecretSetting::ContainerKeyCaseTable);
    std::array<bool, 16> lowerCase{};
    for (size_t i = 0; i < digits.size(); ++i)
        lowerCase[i] = digits[i] != 0;
    return lowerCase;
}

std::array<int, 19> BufferCipherSignature()
{
    return DigitsSetting<19>(platform::SecretSetting::BufferCipherSignature);
}
