// The clipboard text command (125): the clipboard's Unicode text, else its 8-bit text
// with each byte as one character, stored raw into the reference that the whole
// parameter names. The clipboard is closed before anything is stored; a text past the
// cap on texts is not stored.
#include "devices/links/NetCommandFields.h"
#include "devices/links/NetCommands.h"
#include "foundation/SystemHelpers.h"
#include "pages/CMyFormDlg.h"
#include "platform/ui/Clipboard.h"

namespace links {

std::int32_t CmdClipboardGetText(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    if (!ui::OpenClipboard(page->GetSafeHwnd())) {
        command_support::Fail(args, -1, u"Error opening clipboard!\r\n" + GetLastErrorText(false), u"1.1108");
        return 0;
    }
    CString text;
    if (const ui::ClipboardBlock unicode = ui::GetClipboardData(ui::CF_UNICODETEXT)) {
        text = ui::ClipboardBlockText(ui::CF_UNICODETEXT, unicode);
    } else if (const ui::ClipboardBlock bytes = ui::GetClipboardData(ui::CF_TEXT)) {
        text = ui::ClipboardBlockText(ui::CF_TEXT, bytes);
    } else {
        const CString reason = GetLastErrorText(false);
        ui::CloseClipboard();
        command_support::Fail(args, -1, u"Unable to retrieve clipboard data or no data found!\r\n" + reason, u"1.1109");
        return 0;
    }
    if (!ui::CloseClipboard()) {
        command_support::Fail(args, -1, u"Error closing clipboard!\r\n" + GetLastErrorText(false), u"1.1110");
        return 0;
    }
    // The clipboard's text is in memory already: only a text past the cap is refused.
    if (command_support::RefuseTextPastCap(args, static_cast<uint64_t>(text.GetLength())))
        return 0;
    StoreRaw(*page, args.parameters, text, args);
    command_support::Succeed(args);
    return 0;
}

}  // namespace links
