// Queries over the page's controls shared by the commands: refresh state, shallow find,
// selected index and entry count by id, column type and mask, bound column list.
#include "pages/PageControlQueries.h"

#include "pages/CMyFormDlg.h"
#include "pages/ControlContainer.h"
#include "pages/PagesInternal.h"
#include "runtime/DataSource.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"

#include "foundation/Conversions.h"

namespace {

// A null container stands for the page's own one. The result can still be null when the page has
// no controls, so each caller tests it again or passes it to SearchListLike, which does.
ControlContainer* ContainerOf(CMyFormDlg& page, ControlContainer* container)
{
    return container != nullptr ? container : page.Controls();
}

// Every List, Combo, Radio, Table and Looper of the container with the id, then the
// Loopers' current item pages, until one answers other than -1.
int32_t SearchListLike(ControlContainer* container, int32_t id, int32_t (*answer)(ControlBase&))
{
    // Also ends the recursion for a Looper without a current item.
    if (container == nullptr)
        return -1;
    // Kind by kind, so that with several list-like controls of one id the last kind
    // answers, as the kinds' own lists are walked.
    int32_t result = -1;
    // The order of the kinds decides the result: if a List and a Table share an id and answer 2
    // and 5, the Table comes later and 5 is returned.
    for (const ControlType kind : {ControlType::List, ControlType::Combo, ControlType::Radio, ControlType::Table,
                                   ControlType::Looper}) {
        for (const auto& control : container->ControlsOfType(static_cast<int32_t>(kind))) {
            if (control->id == id)
                result = answer(*control);
        }
    }
    if (result != -1)
        return result;
    // The callback cannot break off the walk, so it returns at once when an answer exists. Among
    // Loopers the first answer therefore wins, unlike the kinds above, where the last one does.
    container->ForEachLooper([&](ControlBase&, LooperItems& items) {
        if (result != -1)
            return;
        // The recursion also reaches Loopers nested inside the current item.
        result = SearchListLike(items.GetCurrentItem(), id, answer);
    });
    return result;
}

// Decides which controls count as columns of the table. BuildBoundColumnList and
// FindBoundColumnIndex both rely on it, which keeps their positions in agreement. Controls with a
// lookup field are left out, and an empty table name matches nothing.
bool ShowsRecordOf(const ControlBase& control, const CString& table)
{
    return !control.sourceTable.IsEmpty() && control.sourceTable.CompareNoCase(table) == 0 &&
           control.lookupField.IsEmpty();
}

}  // namespace

// Resets the controls of one container, then calls itself for the current item of each Looper; the
// other items are not touched.
void ResetRefreshStateAll(CMyFormDlg& page, bool resetValue, int32_t kind, int32_t copyFromPrevious,
                          ControlContainer* container)
{
    container = ContainerOf(page, container);
    if (container == nullptr)
        return;
    for (ControlBase* control : container->Controls())
        control->ResetRefreshState(resetValue, kind, copyFromPrevious);
    container->ForEachLooper([&](ControlBase&, LooperItems& items) {
        // This test is essential: a null item passed on would be replaced by the page's own
        // container, and the recursion would start over without end.
        if (ControlContainer* item = items.GetCurrentItem())
            ResetRefreshStateAll(page, resetValue, kind, copyFromPrevious, item);
    });
}

// Plane 0 belongs to every plane here: for plane 3 the controls of planes 3 and 0 are reset and
// those of plane 2 are left alone.
void ResetRefreshStateOfPlane(CMyFormDlg& page, int16_t plane, bool resetValue, int32_t kind,
                              int32_t copyFromPrevious, ControlContainer* container)
{
    container = ContainerOf(page, container);
    if (container == nullptr)
        return;
    for (ControlBase* control : container->Controls()) {
        if (control->plane == plane || control->plane == 0)
            control->ResetRefreshState(resetValue, kind, copyFromPrevious);
    }
    container->ForEachLooper([&](ControlBase& looper, LooperItems& items) {
        // A Looper on another plane is skipped with its whole content. Inside an accepted Looper
        // each control must still pass the plane test itself.
        if (looper.plane != plane && looper.plane != 0)
            return;
        if (ControlContainer* item = items.GetCurrentItem())
            ResetRefreshStateOfPlane(page, plane, resetValue, kind, copyFromPrevious, item);
    });
}

// The page's own controls take precedence over those in Looper items. The search goes one level
// deep, so a control in a Looper nested within an item is not found.
ControlBase* FindControlByIdShallow(CMyFormDlg& page, int32_t id)
{
    ControlContainer* container = page.Controls();
    if (container == nullptr)
        return nullptr;
    if (ControlBase* control = container->FindOwnControl(id))
        return control;
    ControlBase* found = nullptr;
    container->ForEachLooper([&](ControlBase&, LooperItems& items) {
        if (found != nullptr)
            return;
        if (ControlContainer* item = items.GetCurrentItem())
            found = item->FindOwnControl(id);
    });
    return found;
}

// Returns the selection counted from 1, 0 when nothing is selected or the control is not
// selectable, and -1 when no list-like control has the id.
int32_t GetSelectedIndexById(CMyFormDlg& page, int32_t id, ControlContainer* container)
{
    return SearchListLike(ContainerOf(page, container), id, [](ControlBase& control) -> int32_t {
        auto* selectable = dynamic_cast<SelectableControl*>(&control);
        const int32_t selected = selectable != nullptr ? selectable->GetSelectedIndex() : -1;
        // Index 2 becomes 3 and -1 becomes 0. The answer is thus never -1, which SearchListLike
        // would take for "not found" and go on into the Loopers.
        return selected < 0 ? 0 : selected + 1;
    });
}

// The control's count is passed on unchanged, so a count of -1 reads as no answer and the search
// continues in the Loopers.
int32_t GetItemCountById(CMyFormDlg& page, int32_t id, ControlContainer* container)
{
    return SearchListLike(ContainerOf(page, container), id,
                          [](ControlBase& control) -> int32_t { return control.GetItemCount(); });
}

// Type 1 and an empty mask are set first and remain the answer for an empty name, a missing
// database, a failed query or an unknown column.
void ReadColumnTypeAndMask(CMyFormDlg& page, const CString& schemaPrefix, const CString& table,
                           const CString& column, int32_t& type, CString& mask)
{
    type = 1;
    mask.Empty();
    if (table.IsEmpty() || column.IsEmpty())
        return;
    Database* database = ProjectDatabaseOf(page.appState);
    if (database == nullptr)
        return;
    // A schema prefix cannot be bound as a query value, so it is quoted and joined into the text;
    // the table and column names are bound.
    const CString prefix = QuoteSchemaPrefix(schemaPrefix);
    Query query(database);
    if (!query.ExecuteWithValues(u"Select TBCTYP, TBCMSK From " + prefix + u"MFTBC, " + prefix +
                                     u"MFTAB Where TABTAB = ? And TBCIDO = TABIDO And TBCCOL = ?",
                                 {table, column}, true))
        return;
    if (!query.MoveFirst())
        return;
    type = StringToInt(query.GetField(0));
    mask = query.GetField(1);
}

// Finds the schema prefix from the table name, then leaves the reading to ReadColumnTypeAndMask.
// The defaults are set here too because the early return skips that call.
void GetColumnTypeAndMask(CMyFormDlg& page, const CString& table, const CString& column, int32_t& type,
                          CString& mask)
{
    type = 1;
    mask.Empty();
    if (table.IsEmpty() || column.IsEmpty())
        return;
    ReadColumnTypeAndMask(page, GetTableSchemaPrefix(HostOf(page.appState), table), table, column, type, mask);
}

// Overwrites the caller's list and also returns it. Unquoted, table T with prefix "S." and fields
// A and B gives "S.T.A, S.T.B". Fields shown by two controls appear twice.
CString BuildBoundColumnList(CMyFormDlg& page, CString& list, const CString& table, bool quoteIdentifiers,
                             const CString& tablePrefix)
{
    list.Empty();
    ControlContainer* container = page.Controls();
    if (container == nullptr)
        return list;
    for (ControlBase* control : container->Controls()) {
        if (!ShowsRecordOf(*control, table))
            continue;
        if (!list.IsEmpty())
            list += u", ";
        // Only the table and field names are quoted; the prefix goes in as given, so the caller
        // supplies it in its final form.
        if (quoteIdentifiers)
            list += tablePrefix + QuoteIdentifier(table) + u"." + QuoteIdentifier(control->displayField);
        else
            list += tablePrefix + table + u"." + control->displayField;
    }
    return list;
}

// Gives the position, from 0, of a column in the list BuildBoundColumnList makes for the same
// table, or -1. With fields A, B, A, column B is at 1 and A at 0. The position holds only while
// the page's controls and their bindings stay the same.
int32_t FindBoundColumnIndex(CMyFormDlg& page, const CString& table, const CString& column)
{
    ControlContainer* container = page.Controls();
    if (container == nullptr)
        return -1;
    int32_t position = 0;
    for (ControlBase* control : container->Controls()) {
        if (!ShowsRecordOf(*control, table))
            continue;
        if (control->displayField.CompareNoCase(column) == 0)
            return position;
        // Counts only the controls that passed ShowsRecordOf, duplicates included, because each of
        // them has an entry in the list.
        ++position;
    }
    return -1;
}
