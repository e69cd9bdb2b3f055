// The application folder from the program's module path.
#include "foundation/ApplicationFolder.h"

#include "platform/DevicePath.h"

CString GetApplicationFolder()
{
    const CString path = platform::GetModuleFileName();
    if (path.IsEmpty())
        return CString(u"\\");
    const int slash = path.ReverseFind(u'\\');
    return slash < 0 ? path : path.Left(slash);
}
