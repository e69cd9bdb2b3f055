// The Table is looked for among the page's own Tables first, then by id among all its
// controls and the current item page of each Looper; only a Table counts. The message
// position goes from the screen to the page window, then to design units.
#include "commands/system/PositionCommands.h"

#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "controls/CMyListCtrl.h"
#include "foundation/Conversions.h"
#include "foundation/TextSearch.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlContainer.h"
#include "pages/PageScaling.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"

using namespace command_support;

namespace {

// Answers two position questions for the action list and stores each answer through two reference
// fields. The cell query resolves a control id to a Table, checks its selection mode and writes
// row and column. The message query takes a packed screen position, converts it in two steps and
// writes x and y. Neither keeps state between calls.
constexpr int32_t kCellSelection = 3;

// Returns null when the page has no controls, the id is unknown or the id belongs to another
// control type, so callers must test the result.
CMyListCtrl* FindTable(CMyFormDlg& page, int32_t id)
{
    ControlContainer* controls = page.Controls();
    if (controls == nullptr)
        return nullptr;
    for (const std::unique_ptr<ControlBase>& control : controls->ControlsOfType(static_cast<int32_t>(ControlType::Table)))
        if (control->id == id)
            return dynamic_cast<CMyListCtrl*>(control.get());
    ControlBase* found = controls->FindControlById(id);
    if (found == nullptr || found->type != static_cast<int32_t>(ControlType::Table))
        return nullptr;
    return dynamic_cast<CMyListCtrl*>(found);
}

}  // namespace

int32_t CmdGetSelectedCell(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const int32_t id = StringToInt(ExtractBetween(u"CTRL(", FieldAt(fields, 0), u")", true));
    CMyListCtrl* table = FindTable(*page, id);
    // An id without a Table counts as success, and both references keep their old values.
    if (table == nullptr) {
        Succeed(args);
        return 0;
    }
    // A Table in another selection mode is a failure, reported before anything is assigned.
    if (table->SelectionMode() != kCellSelection) {
        Fail(args, -1704, u"This table control does not have cell selection mode activated!", u"1.784");
        return 0;
    }
    // The references receive one-based numbers: index 0 is stored as 1, and an index of -1 would
    // be stored as 0.
    AssignToReference(*page, FieldAt(fields, 1), IntToString(table->GetSelectedRow() + 1), true, false, args.context);
    AssignToReference(*page, FieldAt(fields, 2), IntToString(table->SelectedColumn() + 1), true, false, args.context);
    Succeed(args);
    return 0;
}

int32_t CmdGetMessagePosition(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const ui::DWORD position = ui::GetMessagePos();
    ui::POINT point;
    point.x = static_cast<int>(position & 0xFFFF);
    point.y = static_cast<int>((position >> 16) & 0xFFFF);
    ui::ScreenToClient(page->GetSafeHwnd(), &point);
    // Scaling works on window coordinates, so it has to follow ScreenToClient; each axis is
    // converted separately with the page's orientation.
    const int32_t x = ScaleFromScreen(*page, point.x, kAxisHorizontal, page->geometry.orientation);
    const int32_t y = ScaleFromScreen(*page, point.y, kAxisVertical, page->geometry.orientation);
    AssignToReference(*page, FieldAt(fields, 0), IntToString(x), true, false, args.context);
    AssignToReference(*page, FieldAt(fields, 1), IntToString(y), true, false, args.context);
    return 0;
}
