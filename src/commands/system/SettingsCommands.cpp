// Display, thread and recogniser settings. Each takes its whole parameter text as one
// number; the display result codes map to the system's own texts.
#include "commands/system/SettingsCommands.h"

#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "pages/CMyFormDlg.h"
#include "platform/Threads.h"
#include "platform/ui/DeviceShell.h"
#include "runtime/AppState.h"
#include "voice/VoiceEngine.h"

using namespace command_support;

// Returns 0 on every path: the outcome goes out through Succeed or Fail with the action's args, so
// the return value does not tell a caller whether the screen turned.
int32_t CmdDisplayMode(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    ui::DEVMODE mode;
    // dmFields names the members of the mode that count, so the change asks for an orientation and
    // leaves resolution and colour depth alone.
    mode.dmFields = ui::DM_DISPLAYORIENTATION;
    switch (StringToInt(EvaluateNumericField(*page, args.parameters, args.context))) {
    case 2: mode.dmDisplayOrientation = ui::DMDO_90; break;
    case 3: mode.dmDisplayOrientation = ui::DMDO_180; break;
    case 4: mode.dmDisplayOrientation = ui::DMDO_270; break;
    // 1 lands here, and so does any number outside 2 to 4: a 7 turns the screen to the unrotated
    // position instead of failing.
    default: mode.dmDisplayOrientation = ui::DMDO_0; break;
    }
    switch (ui::ChangeDisplaySettingsEx(nullptr, &mode, ui::HWND(), 0, nullptr)) {
    case ui::DISP_CHANGE_SUCCESSFUL: Succeed(args); break;
    case ui::DISP_CHANGE_RESTART: Fail(args, -1, u"Restart is required for changes to take effect", u"1.1188"); break;
    case ui::DISP_CHANGE_FAILED:
        Fail(args, -1, u"The display driver failed the specified graphics mode", u"1.1186");
        break;
    case ui::DISP_CHANGE_BADMODE: Fail(args, -1, u"Not suported", u"1.1184"); break;
    case ui::DISP_CHANGE_NOTUPDATED: Fail(args, -1, u"Unable to write settings to the registry", u"1.1187"); break;
    case ui::DISP_CHANGE_BADFLAGS: Fail(args, -1, u"Invalid Parameter", u"1.1183"); break;
    case ui::DISP_CHANGE_BADPARAM: Fail(args, -1, u"Invalid Parameter", u"1.1185"); break;
    default: break;
    }
    return 0;
}

int32_t CmdSetThreadPriority(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const int32_t level = StringToInt(EvaluateNumericField(*page, args.parameters, args.context));
    // Checked before the subtraction below, so the platform call receives 0 to 7: 1 goes down as 0
    // and 8 as 7, while 0 or 9 stops here.
    if (level < 1 || level > 8) {
        Fail(args, -1, u"Error setting thread priority!\r\nInvalid Priority Level Specifyed!", u"1.1378");
        return 0;
    }
    if (!platform::SetThreadPriority(level - 1)) {
        // The text describes the last system error, so no other system call may come between the
        // failed one and this line.
        Fail(args, -1, u"Error setting thread priority!\r\n" + GetLastErrorText(false), u"1.1379");
        return 0;
    }
    Succeed(args);
    return 0;
}

int32_t CmdSetRuntimeFlag(CMyFormDlg* page, CommandArgs args)
{
    // The engine is reached through appState, so a page without one ends the command with nothing
    // reported.
    if (page == nullptr || page->appState == nullptr)
        return 0;
    // The evaluated text is compared, not a number: exactly "1" sets the flag, and anything else,
    // an empty result included, clears it.
    const bool set = EvaluateNumericField(*page, args.parameters, args.context) == u"1";
    voice::EngineOf(*page->appState).acceptBelowThreshold = set;
    Succeed(args);
    return 0;
}

// Evaluates no parameter and reports neither success nor failure.
int32_t CmdNoOperation(CMyFormDlg*, CommandArgs)
{
    return 0;
}
