// Reading the request-field key from the device settings.
#include "sync/link/RequestFieldKey.h"

#include "platform/Settings.h"

namespace synclink {

// Fetches the key from the device settings on each call and hands it out only after the length and
// character tests; on failure key is left empty and error says why.
bool ReadRequestFieldKey(CString& key, CString& error)
{
    key = platform::GetKeySetting(kRequestFieldKeySetting, CString());
    if (key.IsEmpty()) {
        // differs: fixed-keys-configured
        error = CString(u"The request-field key is not configured!\r\nSet ") + kRequestFieldKeySetting +
                u" in the Keys section of the device settings.";
        return false;
    }
    // A wrong length skips the loop, and the first unit outside the ASCII ranges ends it: 54 units
    // with one accented letter fail.
    bool wellFormed = key.GetLength() == kRequestFieldKeyLength;
    for (int i = 0; wellFormed && i < key.GetLength(); ++i) {
        const char16_t unit = key[i];
        wellFormed = (unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
    }
    if (!wellFormed) {
        key.Empty();
        // differs: fixed-keys-configured
        error = CString(u"The request-field key is not valid!\r\n") + kRequestFieldKeySetting +
                u" in the Keys section of the device settings must be 54 letters and digits.";
        return false;
    }
    error.Empty();
    return true;
}

}  // namespace synclink
