// The page flow commands: go to a page further down the page stack (253), hand values
// back to the caller of an action set (491), close the innermost page with a close code
// (16 and the executor's close after a nested page ended with 5 to 9), switch the plane
// (30) and the message box whose answer goes into a reference (5). None of them writes
// the error record. The assign-value command (33, 46, 371) lives with the reference
// commands of the action interpreter.
#include "pages/PageCommands.h"

#include "actions/CommandTable.h"
#include "actions/ExecutionContext.h"
#include "actions/ReferenceAssignment.h"
#include "pages/PageCommandSupport.h"
#include "pages/PagesInternal.h"
#include "platform/ui/MessageBox.h"
#include "runtime/AppState.h"

#include <utility>

using namespace page_commands;

namespace {

// The style bits of the message box's icon code and button set.
ui::UINT MessageBoxIcon(int32_t code)
{
    switch (code) {
    case 1: return 0;
    case 2: return ui::MB_ICONHAND;
    case 3: return ui::MB_ICONQUESTION;
    case 4: return ui::MB_ICONEXCLAMATION;
    default: return ui::MB_ICONASTERISK;
    }
}

ui::UINT MessageBoxButtons(int32_t set)
{
    switch (set) {
    case 2: return ui::MB_ABORTRETRYIGNORE;
    case 3: return ui::MB_OKCANCEL;
    case 4: return ui::MB_RETRYCANCEL;
    case 5: return ui::MB_YESNO;
    case 6: return ui::MB_YESNOCANCEL;
    default: return ui::MB_OK;
    }
}

// The default button that an answer code names within a button set; first otherwise.
ui::UINT MessageBoxDefault(int32_t set, int32_t answer)
{
    switch (set) {
    case 2: return answer == 6 ? ui::MB_DEFBUTTON2 : answer == 4 ? ui::MB_DEFBUTTON3 : 0;
    case 3:
    case 4: return answer == 3 ? ui::MB_DEFBUTTON2 : 0;
    case 5: return answer == 5 ? ui::MB_DEFBUTTON2 : 0;
    case 6: return answer == 5 ? ui::MB_DEFBUTTON2 : answer == 3 ? ui::MB_DEFBUTTON3 : 0;
    default: return 0;
    }
}

// The answer code stored for the button chosen.
int32_t MessageBoxAnswer(int result)
{
    switch (result) {
    case ui::IDABORT: return 2;
    case ui::IDCANCEL: return 3;
    case ui::IDIGNORE: return 4;
    case ui::IDNO: return 5;
    case ui::IDRETRY: return 6;
    case ui::IDYES: return 7;
    default: return 1;
    }
}

}  // namespace

std::int32_t CmdGoToPage(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    ClosePopupMessage(*page, true);
    StopBlinkingForClose(*page);

    const std::vector<CString> fields = SplitFields(args.parameters, 3);
    const CString pageIdText = NumberField(*page, ExtractBetween(u"FORM(", fields[0], u")", true), args.context);
    CString prefix;
    const CString projectName = ExtractBetween(u"PRJ(", fields[2], u")", true);
    if (!projectName.IsEmpty())
        prefix = projectName == MainProjectNameOf(page->appState) ? CString() : projectName + u".";
    else
        prefix = args.context != nullptr ? args.context->GetProjectPrefix() : page->projectPrefix;
    if (!fields[1].IsEmpty())
        FillValueList(*page, fields[1], args.context, page->returnValues);

    if (page->appState != nullptr) {
        page->appState->pendingPage = pageIdText;
        page->appState->pendingPageProject = prefix;
    }
    const std::weak_ptr<const void> lifetime = page->LifetimeToken();
    page->CloseForm(false, CommandArgs{});
    if (!lifetime.expired())
        page->EndDialog(kCloseCodeGoToPage);
    return 0;
}

std::int32_t CmdReturnValues(CMyFormDlg* page, CommandArgs args, const CommandCall& call)
{
    if (page == nullptr || call.returnValues == nullptr || args.parameters.IsEmpty())
        return 0;
    const CString list = SplitFields(args.parameters, 1)[0];
    if (list.IsEmpty())
        return 0;
    FillValueList(*page, list, args.context, *call.returnValues);
    return 0;
}

void CloseCurrentPage(CMyFormDlg& page, int32_t closeCode, const CommandArgs& args)
{
    ClosePopupMessage(page, true);
    StopBlinkingForClose(page);
    // The innermost page of the stack is the one that ends, also when a timer or an
    // action set of a page below it runs the command.
    if (page.childPage != nullptr) {
        CloseCurrentPage(*page.childPage, closeCode, args);
        return;
    }
    const std::weak_ptr<const void> lifetime = page.LifetimeToken();
    page.CloseForm(false, CommandArgs{});
    if (!lifetime.expired())
        page.EndDialog(closeCode);
}

std::int32_t CmdCloseCurrentPage(CMyFormDlg* page, CommandArgs args, const CommandCall& call)
{
    if (page != nullptr)
        CloseCurrentPage(*page, call.number, args);
    return 0;
}

std::int32_t CmdSetPlane(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    CString field = args.parameters;
    field.TrimLeft();
    SwitchToPlane(*page, PlaneField(*page, field, args.context));
    return 0;
}

std::int32_t CmdMessageBox(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    ClosePopupMessage(*page, true);
    const std::vector<CString> fields = SplitFields(args.parameters, 6);
    const CString caption = TextField(*page, fields[0], args.context);
    const CString message = TextField(*page, fields[1], args.context);
    const int32_t icon = IntField(*page, fields[2], args.context);
    const int32_t buttons = IntField(*page, fields[3], args.context);
    const int32_t defaultAnswer = IntField(*page, fields[4], args.context);
    const ui::UINT style = MessageBoxIcon(icon) | MessageBoxButtons(buttons) | MessageBoxDefault(buttons, defaultAnswer);
    const std::weak_ptr<const void> lifetime = page->LifetimeToken();
    const int result = ui::MessageBox(page->GetSafeHwnd(), message, caption, style);
    if (lifetime.expired())
        return 0;
    AssignToReference(*page, fields[5], IntToString(MessageBoxAnswer(result)), true, false, args.context);
    return 0;
}
