// Reads the cipher values of the program by their setting names, falling back to the
// defaults below when a setting is missing or malformed. The defaults are the one place
// where these values are written down.
//
// Until the runtime's settings store (platform/Settings.h) is available, the defaults
// are used as they are: see ReadSetting.
#include "foundation/CipherSettings.h"

namespace {

constexpr const char16_t* kStoredPasswordKeyDefault = u"4CKLWMiOrRaLyRZSj5Wp";
constexpr const char16_t* kContainerFixedValuesDefault = u"8105";
constexpr const char16_t* kContainerKeyCaseTableDefault = u"1001101001011100";
constexpr const char16_t* kBufferCipherSignatureDefault = u"6607269218284841092";

// LOCAL DEFAULT: to be read through the settings store once it lands; the name is the
// setting's key.
CString ReadSetting(const char16_t* /*name*/, const char16_t* defaultValue)
{
    return CString(defaultValue);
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
    const CString key = ReadSetting(u"StoredPasswordKey", kStoredPasswordKeyDefault);
    return key.IsEmpty() ? CString(kStoredPasswordKeyDefault) : key;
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
