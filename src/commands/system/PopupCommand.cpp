// Hands the 17 evaluated fields to the run's one popup window. When the window closes,
// the page hides the task bar again (unless it keeps it) and comes to the foreground.
#include "commands/system/PopupCommand.h"

#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"
#include "pages/PageScaling.h"
#include "platform/ui/Window.h"
#include "runtime/AppState.h"

using namespace command_support;

// Turns one parameter string into a popup request and passes it on in a single call. The fields
// are evaluated strictly in order: position and size, background, then two text blocks of the same
// layout. The block texts, the page's screen rectangle and a font scaling callback then go to the
// popup held by the application state, so both the page and that state must exist.
int32_t CmdPopupMessage(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    auto number = [&](size_t index) { return StringToInt(EvaluateNumericField(*page, FieldAt(fields, index), args.context)); };
    auto text = [&](size_t index) { return EvaluateTextField(*page, FieldAt(fields, index), args.context); };
    const int x = number(0);
    const int y = number(1);
    const int width = number(2);
    const int height = number(3);
    const CString background = text(4);
    PopupMessageWindow::TextBlock blocks[2];
    for (size_t block = 0; block < 2; ++block) {
        // Each block takes six fields after the five shared ones: block 0 reads fields 5 to 10,
        // block 1 fields 11 to 16.
        const size_t first = 5 + block * 6;
        blocks[block].text = text(first);
        blocks[block].fontName = text(first + 1);
        blocks[block].fontSize = number(first + 2);
        blocks[block].fontStyle = number(first + 3);
        blocks[block].alignmentCode = number(first + 4);
        blocks[block].color = ColorFromString(text(first + 5));
    }
    ui::RECT pageRect;
    ui::GetWindowRect(page->GetSafeHwnd(), &pageRect);
    const FontHeightScaling scaling = [page](int size) { return ScaleFontSize(*page, size); };
    const int shown = page->appState->popup.Show(pageRect, x, y, width, height, background, blocks[0], blocks[1],
                                                 false, page->taskBarShown, scaling);
    // Only a result of 0 touches the task bar and the foreground window; any other result leaves
    // both as they are.
    if (shown == 0) {
        HideTaskBar(*page);
        ui::SetForegroundWindow(page->GetSafeHwnd());
    }
    return 0;
}
