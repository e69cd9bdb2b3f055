// The small commands that stand beside the voice commands: repainting the page or one
// control at once, the TomTom navigator's initialisation and foreground calls through
// the application state, and closing the GPS receiver.
#include "voice/VoiceCommands.h"

#include "actions/CommandSupport.h"
#include "devices/links/GpsReceiver.h"
#include "foundation/Conversions.h"
#include "foundation/TextSearch.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlContainer.h"
#include "platform/ui/Paint.h"

namespace voice {

namespace {

// The failure code and location of a command over one operation's message.
int32_t Report(const CommandArgs& args, const CString& message, int32_t code, const char16_t* location)
{
    if (message.IsEmpty())
        command_support::Succeed(args);
    else
        command_support::Fail(args, code, message, location);
    return 0;
}

}  // namespace

int32_t CmdRepaint(CMyFormDlg* page, CommandArgs args)
{
    const CString& parameter = args.parameters;
    const bool wholePage = parameter.IsEmpty() || parameter.Left(4).CompareNoCase(CString(u"FORM")) == 0;
    if (wholePage) {
        ui::InvalidateRect(page->GetSafeHwnd(), nullptr, ui::TRUE);
        ui::UpdateWindow(page->GetSafeHwnd());
    }
    const int32_t control = StringToInt(ExtractBetween(CString(u"CTRL("), parameter, CString(u")"), true));
    if (page->Controls() != nullptr)
        page->Controls()->RepaintControls(control, wholePage);
    return 0;
}

int32_t CmdNavigatorInitialize(CMyFormDlg* page, CommandArgs args)
{
    return Report(args, page->appState->TomTomInitialize(), -1, u"1.549");
}

int32_t CmdNavigatorToForeground(CMyFormDlg* page, CommandArgs args)
{
    return Report(args, page->appState->TomTomPutOnForeground(), -1, u"1.551");
}

int32_t CmdGpsClose(CMyFormDlg* page, CommandArgs args)
{
    return Report(args, GetGpsReceiver(*page->appState).Close(), -604, u"1.558");
}

}  // namespace voice
