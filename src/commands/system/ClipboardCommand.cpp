// Opens the clipboard for the page's window, empties it (the page becomes its owner),
// hands over one terminated block and closes it; after a failure in between the
// clipboard is closed before the command ends.
#include "commands/system/ClipboardCommand.h"

#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "pages/CMyFormDlg.h"
#include "platform/ui/Clipboard.h"

#include <vector>

using namespace command_support;

// Both fields are evaluated before the clipboard is opened, so it is held only while it is emptied
// and filled. Field 0 is the text, and field 1 picks the format: 1 gives UTF-16 units, another
// number 8-bit text. The outcome is reported through Fail or Succeed, while the return value is 0
// on every path.
int32_t CmdClipboardSetText(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString text = EvaluateTextField(*page, FieldAt(fields, 0), args.context);
    const bool unicode = StringToInt(EvaluateNumericField(*page, FieldAt(fields, 1), args.context)) == 1;
    if (!ui::OpenClipboard(page->GetSafeHwnd())) {
        Fail(args, -1, u"Error opening clipboard!\r\n" + GetLastErrorText(false), u"1.1101");
        return 0;
    }
    // The error text is built before CloseClipboard runs, since closing could replace the system's
    // last error.
    auto failOpen = [&](int32_t code, const char16_t* message, const char16_t* location) {
        Fail(args, code, message + GetLastErrorText(false), location);
        ui::CloseClipboard();
        return 0;
    };
    if (!ui::EmptyClipboard())
        return failOpen(-1, u"Error emptying clipboard!\r\n", u"1.1102");
    bool set = false;
    if (unicode) {
        std::u16string block = text.Str();
        block.push_back(u'\0');
        // The size is in bytes and counts the terminator: "AB" makes three units and a size of 6.
        set = ui::SetClipboardData(ui::CF_UNICODETEXT, block.data(), block.size() * 2) != ui::FALSE;
        if (!set)
            return failOpen(-1, u"Error setting clipboard data!\r\n", u"1.1104");
    } else {
        std::vector<uint8_t> block;
        block.reserve(static_cast<size_t>(text.GetLength()) + 1);
        // U+20AC is stored as 0xAC, and U+0100 becomes a zero byte, at which a reader of
        // terminated text stops.
        for (int index = 0; index < text.GetLength(); ++index)
            block.push_back(static_cast<uint8_t>(text[index] & 0xFF));
        block.push_back(0);
        set = ui::SetClipboardData(ui::CF_TEXT, block.data(), block.size()) != ui::FALSE;
        if (!set)
            return failOpen(-1, u"Error setting clipboard data!\r\n", u"1.1106");
    }
    // The block has already been handed over, so a failure here is reported although the text was
    // set.
    if (!ui::CloseClipboard()) {
        Fail(args, -1, u"Error closing clipboard!\r\n" + GetLastErrorText(false), u"1.1107");
        return 0;
    }
    Succeed(args);
    return 0;
}
