// Reading one key of the device settings file.
#include "platform/DeviceSettings.h"

#include "platform/DevicePath.h"

#include <fstream>
#include <string>

namespace platform {

CString GetDeviceSetting(const CString& section, const CString& key, const CString& defaultValue)
{
    std::ifstream in(ResolvePath(kDeviceSettingsFile), std::ios::binary);
    if (!in)
        return defaultValue;
    std::string line;
    bool inSection = false;
    bool first = true;
    while (std::getline(in, line)) {
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        first = false;
        CString text = CString::FromUtf8(line);
        text.Trim();
        if (text.IsEmpty() || text[0] == u'#' || text[0] == u';')
            continue;
        if (text[0] == u'[' && text[text.GetLength() - 1] == u']') {
            CString name = text.Mid(1, text.GetLength() - 2);
            inSection = name.Trim().CompareNoCase(section) == 0;
            continue;
        }
        const int equals = text.Find(u'=');
        if (!inSection || equals < 0)
            continue;
        CString name = text.Left(equals);
        if (name.Trim().CompareNoCase(key) == 0) {
            CString value = text.Mid(equals + 1);
            return value.Trim();
        }
    }
    return defaultValue;
}

}  // namespace platform
