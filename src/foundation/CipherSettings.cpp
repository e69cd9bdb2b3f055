// Reads the cipher values of the program by their setting names from the "Keys" section
// of the device settings, falling back to the defaults below when a setting is missing
// or malformed. The stored-password key is one of the platform's secret settings; the
// container's values have their defaults here and nowhere else.
#include "foundation/CipherSettings.h"

#include "platform/DeviceSettings.h"
#include "platform/Settings.h"

namespace {

constexpr const char16_t* kKeysSection = u"Keys";
constexpr const char16_t* kContainerFixedValuesDefault = u"8105";
constexpr const char16_t* kContainerKeyCaseTableDefault = u"1001101001011100";
constexpr const char16_t* kBufferCipherSignatureDefault = u"6607269218284841092";

CString ReadSetting(const char16_t* name, const char16_t* defaultValue)
{
    return platform::GetDeviceSetting(kKeysSection, name, defaultValue);
}

bool IsDigitText(const CString& text, int length)
{
    if (text.GetLength() != length)
        return false;
    for (char16_t unit : text.View())
        if (unit < u'0' || unit > u'9')
            return false;
    return true;
}

template <size_t N>
std::array<int, N> DigitsSetting(const char16_t* name, const char16_t* defaultValue)
{
    CString text = ReadSetting(name, defaultValue);
    if (!IsDigitText(text, static_cast<int>(N)))
        text = defaultValue;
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
    return DigitsSetting<4>(u"ContainerFixedValues", kContainerFixedValuesDefault);
}

std::array<bool, 16> ContainerKeyCaseTable()
{
    const std::array<int, 16> digits = DigitsSetting<16>(u"ContainerKeyCaseTable", kContainerKeyCaseTableDefault);
    std::array<bool, 16> lowerCase{};
    for (size_t i = 0; i < digits.size(); ++i)
        lowerCase[i] = digits[i] != 0;
    return lowerCase;
}

std::array<int, 19> BufferCipherSignature()
{
    return DigitsSetting<19>(u"BufferCipherSignature", kBufferCipherSignatureDefault);
}
