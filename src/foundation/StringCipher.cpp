// Scrambling of stored passwords (shift by key units, five-digit groups) and the two
// buffer operations of the synchronisation link over the cipher container.
#include "foundation/StringCipher.h"

#include "foundation/CipherContainer.h"
#include "foundation/Conversions.h"

#include <string>

namespace {

// ScrambleText adds a key unit to each text unit modulo 65536, and UnscrambleText subtracts the
// unit at the same position, so both need the same key and form. In group form each sum takes five
// decimal digits, enough for 65535: "A" (65) with key "B" (66) gives 131, written "00131". The
// buffer functions are separate from this and pass their work to the cipher container, all with
// the same password bytes and signature.
constexpr int kGroupDigits = 5;

// A group read the way the C library reads a long from wide text: leading blanks and a
// sign, then digits up to the first other character; 0 without digits.
long ReadGroup(std::u16string_view group)
{
    size_t i = 0;
    while (i < group.size() && IsSpaceUnit(group[i]))
        ++i;
    bool negative = false;
    if (i < group.size() && (group[i] == u'+' || group[i] == u'-'))
        negative = group[i++] == u'-';
    long value = 0;
    // UnscrambleText passes at most five units, so the value stays within 99999 and cannot
    // overflow a long.
    for (; i < group.size() && group[i] >= u'0' && group[i] <= u'9'; ++i)
        value = value * 10 + (group[i] - u'0');
    return negative ? -value : value;
}

char16_t KeyUnit(const CString& key, size_t position)
{
    // The key repeats along the text: with a key of two units, position 2 uses the first again. An
    // empty key shifts by 0, which leaves the units unchanged.
    return key.IsEmpty() ? char16_t{0} : key.View()[position % static_cast<size_t>(key.GetLength())];
}

std::string PasswordBytes(const CString& password)
{
    std::string bytes = StringToUtf8(password);
    // The limit counts UTF-8 bytes, not characters, so the cut may fall inside a character.
    // Encryption and decryption both come through here and therefore cut alike.
    if (bytes.size() > 32)
        bytes.resize(32);
    return bytes;
}

}  // namespace

CString ScrambleText(const CString& text, const CString& key, bool groupForm)
{
    std::u16string result;
    result.reserve(static_cast<size_t>(text.GetLength()) * (groupForm ? kGroupDigits : 1));
    const std::u16string_view units = text.View();
    for (size_t i = 0; i < units.size(); ++i) {
        const auto shifted = static_cast<char16_t>((units[i] + KeyUnit(key, i)) & 0xFFFF);
        if (!groupForm) {
            result += shifted;
            continue;
        }
        char16_t digits[kGroupDigits];
        unsigned value = shifted;
        // Filling from the last digit backwards keeps the leading zeros, without which the groups
        // could not be split by position.
        for (int d = kGroupDigits - 1; d >= 0; --d, value /= 10)
            digits[d] = static_cast<char16_t>(u'0' + value % 10);
        result.append(digits, kGroupDigits);
    }
    return CString(std::move(result));
}

CString UnscrambleText(const CString& text, const CString& key, bool groupForm)
{
    const std::u16string_view units = text.View();
    std::u16string result;
    // An incomplete group at the end is dropped: 12 units give 2 groups.
    const size_t count = groupForm ? units.size() / kGroupDigits : units.size();
    result.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const unsigned value = groupForm ? static_cast<unsigned>(ReadGroup(units.substr(i * kGroupDigits, kGroupDigits)))
                                         : units[i];
        // The mask undoes a sum that wrapped: 65500 shifted by 65 was stored as 29, and 29 - 65
        // masked to 16 bits is 65500 again.
        result += static_cast<char16_t>((value - KeyUnit(key, i)) & 0xFFFF);
    }
    return CString(std::move(result));
}

bool EncryptBufferWithPassword(const CString& password, const unsigned char* data, int64_t length,
                               std::vector<unsigned char>& output, bool textForm, bool fullHeader)
{
    FileCipher cipher;
    // Every status other than kSuccess becomes false, so the caller does not learn which failure
    // occurred.
    return cipher.EncryptBuffer(data, length, PasswordBytes(password), BufferCipherSignature(), output, textForm,
                                fullHeader) == FileCipher::kSuccess;
}

std::unique_ptr<ContainerStreamReader> BufferStreamReaderWithPassword(const CString& password, int64_t length,
                                                                      bool fullHeader)
{
    return std::make_unique<ContainerStreamReader>(PasswordBytes(password), BufferCipherSignature(), length,
                                                   fullHeader);
}

bool DecryptBufferWithPassword(const CString& password, const unsigned char* data, int64_t length,
                               std::vector<unsigned char>& output, int64_t& outputLength, bool textForm,
                               bool fullHeader)
{
    FileCipher cipher;
    return cipher.Decrypt(PasswordBytes(password), BufferCipherSignature(), nullptr, data, length, output,
                          outputLength, textForm, fullHeader) == FileCipher::kSuccess;
}
