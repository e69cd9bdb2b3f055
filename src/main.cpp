// The qclient executable: applies the platform's start-up options (device root, program
// path, library path), then follows start-up as far as this build reaches: the working
// folder, the start project named by the command line or QClient.ini, and its files.
#include "foundation/IniFile.h"
#include "foundation/SystemHelpers.h"
#include "platform/DevicePath.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

void Say(const CString& text)
{
    std::printf("%s\n", text.ToUtf8().c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments = platform::ApplyStartupOptions(argc, argv);

    Say(u"QClient 4.0.0");
    Say(CString(u"Device root: ") + CString(platform::GetDeviceRoot().string()));
    const CString workingFolder = platform::GetWorkingFolder();
    Say(CString(u"Working folder: ") + (workingFolder.IsEmpty() ? CString(u"\\") : workingFolder));

    IniFile settings;
    settings.SetFileName(workingFolder + u"\\QClient.ini");
    CString project = arguments.size() > 1 ? CString(arguments[1]) : CString();
    if (project.IsEmpty())
        project = settings.GetString(u"ROzedor", u"StartProject", u"");
    if (project.IsEmpty()) {
        Say(u"No project named on the command line or by StartProject in QClient.ini.");
        return 0;
    }

    const CString projectFile = workingFolder + u"\\" + project + u"\\" + project + u".QPR";
    Say(CString(u"Start project: ") + project);
    if (FileExists(projectFile))
        Say(CString(u"Project database found: ") + projectFile);
    else
        Say(CString(u"Project database not found yet: ") + projectFile);
    Say(u"Opening projects and showing pages come with the runtime core.");
    return 0;
}
