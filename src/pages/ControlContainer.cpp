// Building, owning, finding and changing the controls of a page or of a Looper's item
// page.
#include "pages/ControlContainer.h"

#include "foundation/Conversions.h"
#include "foundation/RuntimeHelpers.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlDefinitionRow.h"
#include "pages/ControlFactory.h"
#include "pages/PagesInternal.h"
#include "platform/Threads.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/ThreadCheck.h"
#include "runtime/Query.h"

#include <algorithm>

namespace {

// A Shape row is remembered during a build and handed to the loads that follow it, so this code
// must match the index of the Shapes in `typed`.
constexpr int32_t kShapeType = 10;
constexpr int32_t kDrawType = 7;
constexpr int32_t kInputType = 2;

// The repaint walk's order of the typed arrays.
constexpr int32_t kRepaintOrder[] = {2, 5, 3, 6, 11, 1, 8, 9, 13, 10, 7, 4, 12, 14};

// The key of a name in the container's index: names are compared without regard to case.
CString NameKey(const CString& name)
{
    // Names go through this function both when a control is indexed and when one is looked up; a
    // lookup that skipped it would miss names holding capitals.
    CString key = name;
    key.MakeLower();
    return key;
}

}  // namespace

// Controls of the other types are still built, indexed and given a window id; only their ids are
// left out of the focus order.
bool TakesPartInFocusOrder(int32_t controlType)
{
    switch (controlType) {
    case 2: case 3: case 4: case 5: case 6: case 8: case 9: case 14: return true;
    default: return false;
    }
}

// Frees the controls without calling DestroyControl on them; that step belongs to DestroyControls.
ControlContainer::~ControlContainer()
{
    const platform::RunEndNoUnwinding noUnwinding;
    ReleaseControls();
}

// Page, parent window and window flag are stored first because AddControlFromRow reads them from
// the container. A failed read returns before BeginBuild, so the controls already held stay as
// they were, though these three fields have changed by then.
CString ControlContainer::BuildControls(CMyFormDlg* owner, int32_t parentId, ui::HWND parent, bool withWindows,
                                        Query* counts, Query* rows)
{
    page = owner;
    parentWindow = parent;
    createWindows = withWindows;
    if (page == nullptr)
        return kControlsReadError;

    // Declared outside the block because `counts` and `rows` point into them until the last row
    // has been read.
    std::unique_ptr<Query> ownCounts;
    std::unique_ptr<Query> ownRows;
    // One null query is enough to replace both, so the counts and the rows come from the same
    // read.
    if (counts == nullptr || rows == nullptr) {
        Database* database = ProjectDatabaseOf(page->appState);
        ownCounts = std::make_unique<Query>(database);
        ownRows = std::make_unique<Query>(database);
        counts = ownCounts.get();
        rows = ownRows.get();
        const CString error = ReadControlDefinitionRows(*page, parentId, *counts, *rows);
        if (!error.IsEmpty())
            return error;
    }
    // The count pass sizes the typed arrays; the row pass fills them in focus order, one
    // row read at a time (a page may hold tens of thousands of controls).
    size_t total = 0;
    // Field 0 is the type and field 1 the number of controls of it: the rows (2, 5) and (10, 3)
    // give 8. A negative count is taken as 0, since cast to size_t it would become a huge
    // reservation.
    for (bool more = counts->MoveFirst(); more; more = counts->MoveNext()) {
        const int32_t controlType = StringToInt(counts->GetField(0));
        if (IsControlType(controlType))
            total += static_cast<size_t>(std::max(0, StringToInt(counts->GetField(1))));
    }
    // The total only reserves room. A count that differs from the rows costs reallocations or
    // spare memory and does not change which controls are built.
    BeginBuild(total);
    BuildState state;
    for (bool more = rows->MoveFirst(); more; more = rows->MoveNext())
        AddControlFromRow(ControlDefinitionRow::FromQuery(*rows), state);
    return CString();
}

// Touches no container, so one layout can serve many builds. It is handed out as shared and const,
// which lets item pages use it together without one of them altering it for the rest.
std::shared_ptr<const ControlContainer::Layout> ControlContainer::ReadLayout(Query& counts, Query& rows)
{
    auto layout = std::make_shared<Layout>();
    // The count pass sizes the typed arrays; the row pass gives the rows in focus order.
    for (bool more = counts.MoveFirst(); more; more = counts.MoveNext()) {
        const int32_t controlType = StringToInt(counts.GetField(0));
        if (IsControlType(controlType))
            layout->controlCount += static_cast<size_t>(std::max(0, StringToInt(counts.GetField(1))));
    }
    // Rows of unknown types are kept here and dropped later by AddControlFromRow, so `rows` can be
    // longer than `controlCount`.
    for (bool more = rows.MoveFirst(); more; more = rows.MoveNext())
        layout->rows.push_back(ControlDefinitionRow::FromQuery(rows));
    return layout;
}

// Unlike the overload that reads the rows, this one reports nothing: with a null page it returns
// silently and builds no controls.
void ControlContainer::BuildControls(CMyFormDlg* owner, ui::HWND parent, bool withWindows, const Layout& layout)
{
    page = owner;
    parentWindow = parent;
    createWindows = withWindows;
    if (page == nullptr)
        return;
    BeginBuild(layout.controlCount);
    BuildState state;
    for (const ControlDefinitionRow& row : layout.rows)
        AddControlFromRow(row, state);
}

void ControlContainer::BeginBuild(size_t total)
{
    controls.clear();
    focusOrder.clear();
    ClearIndexes();
    controls.reserve(total);
    m_byId.reserve(total);
    m_idByName.reserve(total);
}

// Makes the object, stores it, loads it from the row and then indexes it. The build state carries
// the next window id and the latest Shape from row to row, so the order of the rows affects the
// result.
void ControlContainer::AddControlFromRow(const ControlDefinitionRow& row, BuildState& state)
{
    const int32_t controlType = row.Int(PGDTIP);
    // A row of an unknown type has no array and takes no window id.
    bool placeholder = false;
    std::unique_ptr<ControlBase> control = MakeControl(controlType, &placeholder);
    if (!control)
        return;
    if (placeholder)
        PageTrace(CString::Formatted(u"Page %s: control %s (%s) of kind %d (%s) is shown by a placeholder: "
                                     u"its class is not available in this build",
                                     page->pageId, row.Text(PGDIDC), row.Text(PGDNOM), controlType,
                                     ControlTypeName(controlType)));
    // Taken before the move, which leaves `control` empty. `typed` owns the object while the other
    // lists hold plain pointers; these stay valid when a vector grows, because only the unique_ptr
    // moves and not the control.
    ControlBase* raw = control.get();
    typed[static_cast<size_t>(controlType)].push_back(std::move(control));
    controls.push_back(raw);
    // Set before the context is filled, so a Shape receives itself as the last Shape. For the rows
    // Shape A, Input B, Input C, both B and C receive A, until another Shape replaces it.
    if (controlType == kShapeType)
        state.lastShape = raw;

    ControlLoadContext context;
    context.page = page;
    context.container = this;
    context.createWindows = createWindows;
    context.parentWindow = parentWindow;
    // Each build starts a new BuildState, so the first control gets 1000, the second 1001 and so
    // on.
    context.windowId = state.windowId;
    context.lastShape = state.lastShape;
    // For an item page, `ownerLooper` has to be set before the build, or its controls are loaded
    // as those of an ordinary page.
    context.looperItem = ownerLooper != nullptr;
    LoadControlFromRow(*raw, row, context);
    raw->LoadFinished();
    // The id and name are the keys of the indexes, so this has to follow the load that fills them
    // from the row.
    IndexControl(*raw, controlType);

    ++state.windowId;
    if (TakesPartInFocusOrder(controlType))
        focusOrder.push_back(raw->id);
}

void ControlContainer::CheckThread() const
{
    // A container without a page has no owner thread to compare with, so the check is passed over.
    if (ui::WrongThreadChecksOn() && page != nullptr)
        ui::CheckOwnerThread(page->ownerThread, "controls");
}

// Ids may repeat: `m_byId` keeps all their controls in build order, while the other two indexes
// keep the first. With "Total" as id 5 and then "TOTAL" as id 9, the name finds 5.
void ControlContainer::IndexControl(ControlBase& control, int32_t controlType)
{
    if (controlType == kDrawType)
        m_drawById.try_emplace(control.id, &control);
    m_byId[control.id].push_back(&control);
    m_idByName.try_emplace(NameKey(control.name), control.id);
}

void ControlContainer::ClearIndexes()
{
    m_byId.clear();
    m_drawById.clear();
    m_idByName.clear();
}

// The indexes and lists of plain pointers are emptied before the owning arrays, so none of them
// refers to a control already freed. The controls are freed type by type, not in build order.
void ControlContainer::ReleaseControls()
{
    ClearIndexes();
    controls.clear();
    focusOrder.clear();
    for (auto& list : typed)
        list.clear();
}

// The control objects stay in the container and in its indexes; ReleaseControls is what frees
// them.
void ControlContainer::DestroyControls()
{
    for (ControlBase* control : controls)
        control->DestroyControl();
}

// The counter belongs to the caller and keeps running from one item page to the next. The offsets
// are stored before CreateControl is called, so that they are in place when the window is made.
void ControlContainer::CreateControlsAt(int32_t offsetX, int32_t offsetY, int32_t& windowIdCounter)
{
    for (ControlBase* control : controls) {
        control->itemOffsetX = offsetX;
        control->itemOffsetY = offsetY;
        // The id is taken before the counter advances: at 59999 the control gets 59999 and the
        // counter goes back to 10000 for the next one.
        const int32_t windowId = windowIdCounter;
        ++windowIdCounter;
        if (windowIdCounter > kLastItemWindowId)
            windowIdCounter = kFirstItemWindowId;
        control->CreateControl(parentWindow, windowId);
    }
}

void ControlContainer::RelayoutControls()
{
    for (ControlBase* control : controls)
        control->Relayout();
}

const std::vector<std::unique_ptr<ControlBase>>& ControlContainer::ControlsOfType(int32_t controlType) const
{
    CheckThread();
    // The result is a reference, so an unknown type needs an empty list that outlives the call.
    static const std::vector<std::unique_ptr<ControlBase>> none;
    return IsControlType(controlType) ? typed[static_cast<size_t>(controlType)] : none;
}

// There is no way to end the walk early. A search must test in its visitor whether it already has
// a result, or a later Looper would overwrite it. Entries that do not implement LooperItems are
// passed over.
void ControlContainer::ForEachLooper(const std::function<void(ControlBase&, LooperItems&)>& visit) const
{
    CheckThread();
    for (const auto& looper : typed[13]) {
        if (auto* items = dynamic_cast<LooperItems*>(looper.get()))
            visit(*looper, *items);
    }
}

ControlBase* ControlContainer::FindOwnControl(int32_t id) const
{
    const std::vector<ControlBase*>& found = OwnControlsWithId(id);
    return found.empty() ? nullptr : found.front();
}

// The reference points into the index, so it must not be kept across a new build or a release,
// both of which clear the index.
const std::vector<ControlBase*>& ControlContainer::OwnControlsWithId(int32_t id) const
{
    CheckThread();
    static const std::vector<ControlBase*> none;
    const auto found = m_byId.find(id);
    return found != m_byId.end() ? found->second : none;
}

// The container's own controls win over those in item pages. After them, the current item page of
// each Looper is searched in turn, and the recursion covers Loopers nested inside it. Controls of
// item pages that are not current are not found here.
ControlBase* ControlContainer::FindControlById(int32_t id)
{
    if (ControlBase* control = FindOwnControl(id))
        return control;
    ControlBase* found = nullptr;
    ForEachLooper([&](ControlBase&, LooperItems& items) {
        if (found == nullptr)
            if (ControlContainer* item = items.GetCurrentItem())
                found = item->FindControlById(id);
    });
    return found;
}

ControlBase* ControlContainer::FindControlByIdAndType(int32_t id, int32_t controlType)
{
    // All own controls with the id are tried, because the first one may be of another type.
    for (ControlBase* control : OwnControlsWithId(id)) {
        if (control->type == controlType)
            return control;
    }
    ControlBase* found = nullptr;
    ForEachLooper([&](ControlBase&, LooperItems& items) {
        if (found == nullptr)
            if (ControlContainer* item = items.GetCurrentItem())
                found = item->FindControlByIdAndType(id, controlType);
    });
    return found;
}

// The index applies to each Looper in turn: 2 searches item page 2 of every one until a control is
// found, and a negative index means the current item page. Loopers nested deeper are searched
// through FindControlById, thus in their current item page.
ControlBase* ControlContainer::FindControlInLooperItem(int32_t id, int32_t itemIndex)
{
    if (ControlBase* control = FindOwnControl(id))
        return control;
    ControlBase* found = nullptr;
    ForEachLooper([&](ControlBase&, LooperItems& items) {
        if (found != nullptr)
            return;
        ControlContainer* item = itemIndex < 0 ? items.GetCurrentItem() : items.GetItem(itemIndex);
        if (item != nullptr)
            found = item->FindControlById(id);
    });
    return found;
}

ControlBase* ControlContainer::FindDrawControlById(int32_t id)
{
    CheckThread();
    if (const auto own = m_drawById.find(id); own != m_drawById.end())
        return own->second;
    ControlBase* found = nullptr;
    ForEachLooper([&](ControlBase&, LooperItems& items) {
        if (found == nullptr)
            if (ControlContainer* item = items.GetCurrentItem())
                found = item->FindDrawControlById(id);
    });
    return found;
}

// Gives an id, or -1 when the name is unknown. Loopers are asked for their first item page instead
// of the current one, so a name is found even when no item is current.
int32_t ControlContainer::FindControlIdByName(const CString& controlName)
{
    CheckThread();
    if (const auto own = m_idByName.find(NameKey(controlName)); own != m_idByName.end())
        return own->second;
    int32_t found = -1;
    ForEachLooper([&](ControlBase&, LooperItems& items) {
        if (found == -1)
            if (ControlContainer* item = items.GetItem(0))
                found = item->FindControlIdByName(controlName);
    });
    return found;
}

ui::Window* ControlContainer::GetControlWindowById(int32_t id)
{
    ControlBase* control = FindControlById(id);
    return control != nullptr ? control->GetWindow() : nullptr;
}

ui::HWND ControlContainer::GetControlHandleById(int32_t id)
{
    ui::Window* window = GetControlWindowById(id);
    return window != nullptr ? window->GetSafeHwnd() : ui::HWND();
}

// An id that is not found gives 0, which a caller cannot tell from a control whose value kind is
// 0.
int32_t ControlContainer::GetControlValueKindById(int32_t id)
{
    ControlBase* control = FindControlById(id);
    return control != nullptr ? control->valueKind : 0;
}

CString ControlContainer::GetControlValueById(int32_t id)
{
    ControlBase* control = FindControlById(id);
    return control != nullptr ? control->GetValue() : CString();
}

CString ControlContainer::GetControlValueById(const CString& id)
{
    return GetControlValueById(StringToInt(id));
}

CString ControlContainer::GetControlValueForSqlById(int32_t id)
{
    ControlBase* control = FindControlById(id);
    return control != nullptr ? control->GetValueForSql(true) : CString();
}

// An id that is not found is ignored without a report.
void ControlContainer::SetControlValueById(int32_t id, const CString& text)
{
    if (ControlBase* control = FindControlById(id))
        control->SetValue(text);
}

void ControlContainer::SetControlPropertyById(int32_t id, int32_t property, const CString& text)
{
    if (ControlBase* control = FindControlById(id))
        ApplyControlProperty(*control, property, text);
}

// A control may have a caption shape framing it, so changes of visibility, colour, place, border
// and plane are passed on to that shape as well. The page area is invalidated at the end for every
// property.
void ControlContainer::ApplyControlProperty(ControlBase& target, int32_t property, const CString& text)
{
    ControlBase* control = &target;
    ControlBase* shape = control->captionShape;
    const int32_t number = StringToInt(text);
    // Properties 7 to 10 move or resize the control. Its old area must be invalidated while the
    // old place is still known; the call at the end covers the new one.
    if (property >= 7 && property <= 10)
        control->InvalidatePageArea();

    switch (property) {
    case 0: control->SetValue(text); break;
    case 1:
        control->SetVisible(text == u"1");
        // Border kind 2 is what property 11 sets when a caption shape serves as the border. With
        // another kind the shape stays as it is, so showing the control does not bring back a
        // frame that was switched off.
        if (shape != nullptr && control->borderKind == 2)
            shape->SetVisible(text == u"1");
        break;
    case 2:
        // "1" enables, "3" enables but makes an Input read-only, and other text disables. Going
        // from "3" to "1" also clears the read-only state, since it is set anew each time.
        control->Enable(text == u"1" || text == u"3");
        if (control->type == kInputType)
            control->SetReadOnly(text == u"3");
        break;
    case 3: control->mandatory = text == u"1"; break;
    case 4: control->SetText(text); break;
    case 5: control->SetForeColor(text); break;
    case 6:
        if (shape != nullptr) {
            // The control takes the colour itself only when it has no border; otherwise the colour
            // goes to the shape alone.
            if (control->borderKind == 0)
                control->SetBackColor(text);
            shape->SetBackColor(text);
            if (ui::Window* window = control->GetWindow())
                window->Invalidate(ui::TRUE);
        } else {
            control->SetBackColor(text);
        }
        break;
    // The shape gets the same number as the control in these four cases, which keeps the two
    // aligned.
    case 7: control->SetLeft(number); if (shape) shape->SetLeft(number); break;
    case 8: control->SetTop(number); if (shape) shape->SetTop(number); break;
    case 9: control->SetWidth(number); if (shape) shape->SetWidth(number); break;
    case 10: control->SetHeight(number); if (shape) shape->SetHeight(number); break;
    case 11:
        if (text == u"1") {
            if (shape != nullptr) {
                // A hidden control must not get a visible frame, so the shape is shown only along
                // with it. The border kind changes either way.
                if (control->visible)
                    shape->SetVisible(true);
                control->SetBorder(2);
                if (ui::Window* window = control->GetWindow())
                    window->Invalidate(ui::TRUE);
            } else {
                control->SetBorder(1);
            }
        } else {
            control->SetBorder(0);
            if (shape != nullptr) {
                shape->SetVisible(false);
                if (ui::Window* window = control->GetWindow())
                    window->Invalidate(ui::TRUE);
            }
        }
        break;
    case 13: {
        // Planes are held to 0 to 99: "150" becomes 99 and "-3" becomes 0.
        const int16_t plane = static_cast<int16_t>(std::clamp(number, 0, 99));
        control->plane = plane;
        if (shape != nullptr)
            shape->plane = plane;
        const int16_t current = page != nullptr ? page->currentPlane : 0;
        // Plane 0 shows on every plane. With the page on plane 2, visible controls of planes 0 and
        // 2 are shown and those of plane 3 are not. Without a page the current plane counts as 0.
        const bool show = control->visible && (plane == 0 || plane == current);
        control->Show(show);
        if (shape != nullptr && control->borderKind == 2)
            shape->Show(show);
        break;
    }
    case 14:
        if (control->type == kInputType)
            control->SetHintText(text);
        break;
    case 15: control->SetFont(text, control->fontSize[0], control->fontSize[1], control->fontStyle); break;
    case 16: {
        // There is one font size per orientation, and only the one in use changes. With sizes 9
        // and 12, orientation 1 and the number 14, the result is 9 and 14.
        std::array<int32_t, 2> sizes = control->fontSize;
        sizes[control->Orientation() == 1 ? 1 : 0] = number;
        control->SetFont(control->fontName, sizes[0], sizes[1], control->fontStyle);
        break;
    }
    case 17: control->SetFont(control->fontName, control->fontSize[0], control->fontSize[1], number); break;
    case 19: control->tagText = text; break;
    case 20: control->SetAlignment(number); break;
    default:
        // 18 (Image picture) and 49 to 52 (Input limits) belong to those classes, which
        // take them through their own property handling.
        control->SetClassProperty(property, text);
        break;
    }
    // The page shows the change at once, also while the action list goes on: a Shape has
    // no window of its own to repaint, and a caption shape frames its control from
    // outside the control's window.
    control->InvalidatePageAreaWithFrame();
}

// Without `all` the walk ends at the first match in repaint order, not build order: if an Input
// (2) and a Shape (10) share an id, only the Input is repainted.
void ControlContainer::RepaintControls(int32_t id, bool all)
{
    bool matched = false;
    for (int32_t controlType : kRepaintOrder) {
        for (const auto& control : typed[static_cast<size_t>(controlType)]) {
            if (!all && control->id != id)
                continue;
            matched = true;
            if (ui::Window* window = control->GetWindow()) {
                // Invalidate only marks the window; UpdateWindow then has it painted now instead
                // of when the message queue gets to it.
                window->Invalidate(ui::TRUE);
                window->UpdateWindow();
            }
            control->AfterRepaint();
            if (auto* items = dynamic_cast<LooperItems*>(control.get()))
                items->RelayoutItems();
            if (page != nullptr)
                page->UnmarkControlChanged(control->id);
            if (!all)
                return;
        }
    }
    if (matched)
        return;
    // Reached only when nothing here matched. Loopers are part of the walk above, so with `all`
    // set a container that has one never gets this far; the descent serves a single id that lies
    // in item pages, and each Looper's current one is tried.
    ForEachLooper([&](ControlBase&, LooperItems& items) {
        if (ControlContainer* item = items.GetCurrentItem())
            item->RepaintControls(id, all);
    });
}

// The container's own controls are all told to stop before the first wait, so their threads wind
// down side by side instead of one after another.
void ControlContainer::StopBlinkingControls()
{
    for (ControlBase* control : controls)
        control->Blink(false, CString(), CString(), 0, 0);
    ForEachLooper([&](ControlBase&, LooperItems& items) {
        // All item pages are visited, not just the current one, since a control may still be
        // blinking in a page that is no longer current.
        const int32_t count = items.GetItemPageCount();
        for (int32_t index = 0; index < count; ++index)
            if (ControlContainer* item = items.GetItem(index))
                item->StopBlinkingControls();
    });
    // Every thread was told to stop; each is waited for and joined.
    for (ControlBase* control : controls)
        control->StopBlinkAndWait();
}

void ControlContainer::StopFillingControls()
{
    // Tables (9) and Loopers (13) are stopped one at a time, each waited for before the next is
    // told. This covers the container's own controls and does not descend into item pages.
    for (int32_t controlType : {9, 13}) {
        for (const auto& control : typed[static_cast<size_t>(controlType)]) {
            if (auto* filling = dynamic_cast<BackgroundFilling*>(control.get()))
                filling->StopFillingAndWait();
        }
    }
}
