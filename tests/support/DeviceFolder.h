// A temporary folder that is also the device root for one test: files written below it
// are reached by device paths ("\data.bin"), as the runtime names them.
#pragma once

#include "platform/CString.h"
#include "platform/DevicePath.h"
#include "support/TempDir.h"

#include <string>

namespace testing_support {

class DeviceFolder : public TempDir {
public:
    // The device path of a file below the folder ("a/b.txt" gives "\a\b.txt").
    CString Device(const std::string& relative) const
    {
        CString path = CString("\\" + relative);
        path.Replace(u'/', u'\\');
        return path;
    }

private:
    platform::ScopedDeviceRoot m_root{Path()};
};

}  // namespace testing_support

using testing_support::DeviceFolder;
