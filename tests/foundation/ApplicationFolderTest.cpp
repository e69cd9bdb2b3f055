// The application folder: the program's device path up to its last backslash.
#include "foundation/ApplicationFolder.h"

#include "platform/DevicePath.h"

#include <gtest/gtest.h>

namespace {

TEST(ApplicationFolder, IsTheProgramPathUpToItsLastBackslash)
{
    const CString previous = platform::GetModuleFileName();
    struct Case {
        const char16_t* program;
        const char16_t* folder;
    } cases[] = {
        {u"\\Program Files\\App\\app.exe", u"\\Program Files\\App"},
        {u"\\app.exe", u""},
        {u"app.exe", u"app.exe"},  // no backslash: the path whole
        {u"", u"\\"},              // no path: the root
    };
    for (const Case& c : cases) {
        platform::SetModuleFileName(c.program);
        EXPECT_EQ(GetApplicationFolder(), CString(c.folder)) << CString(c.program);
    }
    platform::SetModuleFileName(previous);
}

}  // namespace
