// The value commands: list selections and counts, the device identifier, GS1-128 texts
// and the popup menu.
#include "actions/ValueCommands.h"

#include "actions/ReferenceAssignment.h"
#include "controls/PopupMenuWindow.h"
#include "foundation/Conversions.h"
#include "foundation/TextSearch.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"
#include "pages/PageControlQueries.h"
#include "pages/PageScaling.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/PopupMenu.h"
#include "runtime/AppState.h"
#include "runtime/DeviceIdentity.h"
#include "symbols/Gs1AiTable.h"

#include <vector>

namespace {

// The page commands here share one route: the parameter text is cut at U+0002 into fields, fields
// that hold expressions are evaluated in the run's context, and the result goes through
// AssignToReference into the target that another field names. The popup command departs from this:
// it takes its whole parameter text as the item list and delivers the chosen number through the
// context's popup result. Each command returns 0, also for a null page or a store that is refused,
// so the return value tells nothing about success.
constexpr char16_t kFieldSeparator = u'\x02';
constexpr char16_t kItemSeparator = u'\x04';
constexpr char16_t kPartSeparator = u'\x05';

// Command 408 refuses a decimal AI whose decimals are not one digit.
constexpr int32_t kGs1DecimalsError = -4081;
// differs: import-values-checked
constexpr const char16_t* kGs1DecimalsLocation = u"1.4081";

CString Field(const CString& parameters, int n, char16_t separator = kFieldSeparator)
{
    return GetDelimitedField(parameters, n, separator);
}

int32_t ControlIdField(const CString& field)
{
    // A field such as "CTRL(12)" gives 12.
    return StringToInt(ExtractBetween(u"CTRL(", field, u")", true));
}

// The popup's items: each U+0004 part evaluated, or with none the whole text evaluated
// and cut at every CR (an LF after it stays at the start of the next item). The project's
// own popup cuts the parts so that a part opening a single quote runs to its closing
// quote; the system menu cuts at every U+0004.
std::vector<CString> PopupItems(CMyFormDlg& page, const CString& parameters, ExecutionContext* context,
                                bool quotedParts)
{
    std::vector<CString> items;
    if (CountChar(parameters, kItemSeparator) == 0) {
        const CString text = EvaluateTextField(page, parameters, context);
        // "A\r\nB" gives the items "A" and "\nB". A text that ends in CR gives a last empty item,
        // and an empty text gives one empty item.
        int start = 0;
        for (;;) {
            const int end = text.Find(u'\r', start);
            items.push_back(end < 0 ? text.Mid(start) : text.Mid(start, end - start));
            if (end < 0)
                break;
            start = end + 1;
        }
        return items;
    }
    // In both branches below the cut comes before the evaluation, so a separator or CR that an
    // expression produces stays inside its own item.
    if (!quotedParts) {
        int start = -1;
        int end = -1;
        while (end < parameters.GetLength())
            items.push_back(EvaluateTextField(page, NextDelimitedPartByChar(parameters, kItemSeparator, start, end),
                                              context));
        return items;
    }
    QuotedTokenizer parts(parameters);
    parts.SetSeparator(CString(u"\x04"));
    while (parts.HasMoreTokens())
        items.push_back(EvaluateTextField(page, parts.NextToken(), context));
    return items;
}

// The system menu: an empty item is a separator, the others are numbered from 1.
int32_t TrackSystemMenu(CMyFormDlg& page, const std::vector<CString>& items, int x, int y)
{
    const ui::OwnedMenu menu = ui::CreatePopupMenu();
    // Only text items take a number: "A", "", "B" become 1, a separator line and 2.
    ui::UINT_PTR number = 0;
    for (const CString& item : items) {
        if (item.IsEmpty())
            ui::AppendMenu(menu.get(), ui::MF_SEPARATOR, 0, CString());
        else
            ui::AppendMenu(menu.get(), ui::MF_STRING, ++number, item);
    }
    // TPM_RETURNCMD makes the call return the chosen item's number instead of posting a command
    // message to the page; 0 means the menu was closed without a choice.
    return ui::TrackPopupMenu(menu.get(), ui::TPM_RETURNCMD, x, y, 0, page.GetSafeHwnd(), nullptr);
}

}  // namespace

std::int32_t CmdGetSelectedIndex(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const int32_t index = GetSelectedIndexById(*page, ControlIdField(Field(args.parameters, 0)));
    AssignToReference(*page, Field(args.parameters, 1), IntToString(index), true, false, args.context);
    return 0;
}

std::int32_t CmdGetItemCount(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const int32_t count = GetItemCountById(*page, ControlIdField(Field(args.parameters, 0)));
    AssignToReference(*page, Field(args.parameters, 1), IntToString(count), true, false, args.context);
    return 0;
}

// The field order differs from the two list commands: field 0 is the target and field 1 the
// expression. The result is stored as text.
std::int32_t CmdGetDeviceId(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CString version = EvaluateTextField(*page, Field(args.parameters, 1), args.context);
    AssignToReference(*page, Field(args.parameters, 0), GetDeviceIdText(version), true, true, args.context);
    return 0;
}

std::int32_t CmdBuildGs1String(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CString list = Field(args.parameters, 0);
    const int32_t code = StringToInt(EvaluateNumericField(*page, Field(args.parameters, 2), args.context));
    // Codes 1 to 255 are used as given; anything else, such as 0 or 300, falls back to U+001D.
    const char16_t separator = code >= 1 && code <= 255 ? static_cast<char16_t>(code) : u'\x1D';
    const Gs1AiTable table;

    CString text;
    // Tells whether the element appended last must be closed by a separator before another one
    // follows.
    bool needsSeparator = false;
    Tokenizer groups(list, kItemSeparator);
    while (!list.IsEmpty() && groups.HasMoreTokens()) {
        const CString group = groups.NextToken();
        if (group.IsEmpty())
            continue;
        // A group holds the AI, the value expression and the decimals expression, in that order.
        const CString ai = Field(group, 0, kPartSeparator);
        const CString value = EvaluateTextField(*page, Field(group, 1, kPartSeparator), args.context);
        const int32_t decimals =
            StringToInt(EvaluateNumericField(*page, Field(group, 2, kPartSeparator), args.context));
        // BuildElement works on a copy, so an element that comes back empty and is skipped leaves
        // the state of the last appended element untouched.
        bool elementNeedsSeparator = needsSeparator;
        bool decimalsRefused = false;
        const CString element = table.BuildElement(ai, value, decimals, elementNeedsSeparator, &decimalsRefused);
        // One refused group ends the whole command: the text built so far is dropped and the
        // target keeps its earlier value.
        if (decimalsRefused) {
            // A second digit in place of "Y" would turn the element into another AI.
            ErrorRecord* record = args.context != nullptr ? args.context->GetErrorRecord() : nullptr;
            // differs: import-values-checked
            SetError(record, kGs1DecimalsError,
                     u"Invalid number of decimals (" + IntToString(decimals) + u") for the GS1 AI " + ai + u"!",
                     kGs1DecimalsLocation, args.actionId);
            return 0;
        }
        if (element.IsEmpty())
            continue;
        // The separator is written in front of the next element, never after the last one. If A
        // needs one, B does not and C does, the text is A, separator, B, C.
        if (needsSeparator)
            text += separator;
        text += element;
        needsSeparator = elementNeedsSeparator;
    }
    AssignToReference(*page, Field(args.parameters, 1), text, true, true, args.context);
    return 0;
}

std::int32_t CmdPopupMenu(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    // The result is set to -1 before any item is evaluated, so it stays -1 if a refused expression
    // unwinds out of the command.
    int32_t* popup = args.context != nullptr ? args.context->GetPopupResult() : nullptr;
    if (popup != nullptr)
        *popup = -1;

    const ui::DWORD position = ui::GetMessagePos();
    // The halves of the position are unsigned; the cast restores negative coordinates on a monitor
    // left of or above the primary one, so 0xFFF6 becomes -10 and not 65526.
    int x = static_cast<int16_t>(ui::LOWORD(position));
    int y = static_cast<int16_t>(ui::HIWORD(position));
    const ui::RECT window = page->GetWindowRect();
    // The last message may have come while the pointer was elsewhere; the menu then opens 10
    // pixels inside the window's top left corner. The right and bottom edges count as outside.
    if (x < window.left || x >= window.right || y < window.top || y >= window.bottom) {
        x = window.left + 10;
        y = window.top + 10;
    }

    int32_t chosen = 0;
    bool shown = false;
    if (page->appState != nullptr && page->appState->popupMenu.custom) {
        const std::vector<CString> items = PopupItems(*page, args.parameters, args.context, true);
        // Held by reference, because clearing the custom flag below must reach the application
        // state and not a copy.
        PopupMenuSettings& settings = page->appState->popupMenu;
        CMyPopupWnd::Look look;
        look.width = ScaleToScreen(*page, settings.itemWidth, kAxisHorizontal);
        look.itemHeight = ScaleToScreen(*page, settings.itemHeight, kAxisVertical);
        look.fontFace = settings.font;
        look.fontSize = settings.fontSize;
        look.fontStyle = settings.fontProperties;
        look.backColor = settings.backColor;
        look.textColor = settings.fontColor;
        look.selectionBackColor = settings.selectedBackColor;
        look.selectionTextColor = settings.selectedFontColor;
        CMyPopupWnd window;
        int result = -1;
        CMyFormDlg& owner = *page;
        if (window.Show(&result, items, page->GetSafeHwnd(), x, y, look,
                        [&owner](int size) { return ScaleFontSize(owner, size); }) != 0) {
            // The window's result counts from 0 and starts at -1, so adding 1 gives 0 for no
            // choice and 3 for index 2, in line with the system menu's 0 for no choice.
            chosen = result + 1;
            shown = true;
        } else {
            // The custom popup cannot be made: the system menu for the rest of the run.
            settings.custom = false;
        }
    }
    // The items are built again rather than reused, since the system menu cuts quoted parts
    // differently. After a failed custom popup the item expressions are therefore evaluated a
    // second time.
    if (!shown)
        chosen = TrackSystemMenu(*page, PopupItems(*page, args.parameters, args.context, false), x, y);
    if (popup != nullptr)
        *popup = chosen;
    return 0;
}
