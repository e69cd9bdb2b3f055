// The mail program of the device settings, started through the process layer, else the
// host's handler of "mailto:" links.
#include "platform/MailProgram.h"

#include "platform/DeviceSettings.h"
#include "platform/HostApplications.h"
#include "platform/LastError.h"
#include "platform/Processes.h"

namespace platform {

bool OpenWithMailProgram(const CString& link)
{
    CString program = GetDeviceSetting(u"Shell", u"MailProgram");
    program.Trim();
    if (program.IsEmpty())
        return OpenUrlWithHostApplication(link.ToUtf8());
    // The program runs by itself; the process object only lets it go.
    Process process;
    return process.Start(program, {link});
}

}  // namespace platform
