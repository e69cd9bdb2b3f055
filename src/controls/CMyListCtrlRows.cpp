// The Table's rows once loaded: the selection (by tap, by key in cell selection mode,
// by command), the bound variables, the key-bound actions and KeyPressed, the in-place
// cell editing and the row-cache operations (read, write, insert, delete, search).
// Operations that move or resize rows wait for the end of a fill first; readers and
// writers of one cell wait for their row (see CMyListCtrl.h).
#include "controls/CMyListCtrl.h"

#include "actions/Executor.h"
#include "actions/RaiseEvent.h"
#include "controls/ControlFrame.h"
#include "foundation/Conversions.h"
#include "foundation/DatePatterns.h"
#include "pages/CMyFormDlg.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "runtime/AppState.h"
#include "runtime/Query.h"

#include <algorithm>

namespace {

constexpr int32_t kEnterKey = 13;
constexpr const char16_t* kKeyActionsError = u"Error reading the actions of the page!";

// Callers test this before ParseByColumn or FormatByColumn: those two check for types 3 and 4 and
// treat every other type as date-time, so a text column must never reach them.
bool IsDateOrTimeColumn(const TableColumn& column)
{
    return column.type == 3 || column.type == 4 || column.type == 8;
}

// Turns text laid out by the pattern into the stored form; FormatByColumn is the way back. With
// DD/MM/YYYY, 15/01/2024 becomes 20240115.
CString ParseByColumn(const TableColumn& column, const CString& text, const CString& pattern)
{
    if (column.type == 3)
        return ParseDateByPattern(text, pattern);
    if (column.type == 4)
        return ParseTimeByPattern(text, pattern);
    return ParseDateTimeByPattern(text, pattern);
}

CString FormatByColumn(const TableColumn& column, const CString& value, const CString& pattern)
{
    if (column.type == 3)
        return FormatDate(value, pattern);
    if (column.type == 4)
        return FormatTime(value, pattern);
    return FormatDateTime(value, pattern);
}

}  // namespace

// ---- Selection -------------------------------------------------------------------------

void CMyListCtrl::PostItemState(int32_t row, ui::UINT state, ui::UINT mask)
{
    // Each posted change carries its own record: a later change posted before this one
    // is handled must not rewrite it.
    auto item = std::make_unique<ui::LVITEM>();
    item->state = state;
    item->stateMask = mask;
    // The message takes over the record. The row is widened through intptr_t so that -1 keeps its
    // sign: the list control reads index -1 as every item, which is how SelectRow clears the whole
    // selection.
    ui::PostMessageWithPayload(GetSafeHwnd(), ui::LVM_SETITEMSTATE, std::move(item), 1,
                               static_cast<uintptr_t>(static_cast<intptr_t>(row)));
}

// The bound variables are updated before the call returns, while the visible selection follows
// through posted messages. A caller can read the variables at once but may still find the old
// selection in the window. The result is 1 on every path.
int32_t CMyListCtrl::SelectRow(int32_t row)
{
    const ui::HWND window = GetSafeHwnd();
    if (row == -1) {
        ClearBoundVariables();
        if (window) {
            // The clearing is posted only when some row is selected, so repeated calls with -1 do
            // not queue needless state changes.
            if (SendMessage(ui::LVM_GETNEXTITEM, static_cast<ui::WPARAM>(-1), ui::LVNI_SELECTED) >= 0)
                PostItemState(-1, 0, ui::LVIS_FOCUSED | ui::LVIS_SELECTED);
            // The mark is set twice: now, for code that runs before the queue is served, and again
            // by a posted message that comes after the state change posted above.
            SendMessage(ui::LVM_SETSELECTIONMARK, 0, -1);
            ui::PostMessage(window, ui::LVM_SETSELECTIONMARK, 0, -1);
        }
        m_nSelectedColumn = -1;
        return 1;
    }
    // Another row outside the table, such as 5 in a table of 5 rows, only clears the variables;
    // the window's selection and the selected column stay as they are.
    if (row < 0 || row >= m_nRowCount.load()) {
        ClearBoundVariables();
        return 1;
    }
    StoreRowInBoundVariables(row);
    if (window) {
        ui::PostMessage(window, ui::LVM_ENSUREVISIBLE, static_cast<ui::WPARAM>(row), ui::FALSE);
        PostItemState(row, ui::LVIS_FOCUSED | ui::LVIS_SELECTED, ui::LVIS_FOCUSED | ui::LVIS_SELECTED);
        SendMessage(ui::LVM_SETSELECTIONMARK, 0, row);
        ui::PostMessage(window, ui::LVM_SETSELECTIONMARK, 0, row);
    }
    return 1;
}

// Totals count as present only when the flag is set and both special rows hold an index of 0 or
// more; DeleteRow stores -1 in them when they are removed.
int32_t CMyListCtrl::GetRowsAfterFilling(bool& hasTotals)
{
    const int32_t rows = GetRowCount();
    hasTotals = m_bHasTotals && m_nBlankRow.load() >= 0 && m_nTotalsRow.load() >= 0;
    return rows;
}

// True means the message is finished and *result holds the answer; false leaves *result untouched
// and the message to further handling.
bool CMyListCtrl::HandleSelectionMessage(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* result)
{
    switch (message) {
    case ui::WM_LBUTTONDOWN:
    case ui::WM_RBUTTONDOWN:
        if (!m_bAdvancedStyle)
            return false;
        if (OnButtonDown(message, lParam)) {
            *result = 0;
            return true;
        }
        return false;
    case ui::WM_KEYDOWN:
    case ui::WM_KEYUP:
        if (OnKeyMessage(message, static_cast<ui::UINT>(wParam))) {
            *result = 0;
            return true;
        }
        return false;
    case ui::WM_CONTEXTMENU:
        // The message is consumed whether or not the page has actions for the event.
        if (m_bHasRClick)
            RaiseTableEvent(u"X18", u"Table::RClick (", false);
        *result = 0;
        return true;
    case kTableReleaseEditorMessage:
        // OnEndLabelEdit posts this message, so the release runs from the queue and not inside the
        // call that reports the end of the edit.
        ReleaseFinishedEditors();
        *result = 0;
        return true;
    default:
        return false;
    }
}

// True stops the message: either the window is gone or a left tap has opened the editor. The
// actions raised here may destroy the Table, hence the IsWindow check after each step that can run
// them.
bool CMyListCtrl::OnButtonDown(ui::UINT message, ui::LPARAM lParam)
{
    const ui::HWND self = GetSafeHwnd();
    const int32_t remembered = m_nSelectedColumn;
    // The old column stays in remembered, because the hit test below writes the new one straight
    // into the member.
    m_nSelectedColumn = -1;
    const ui::POINT point{ui::GET_X_LPARAM(lParam), ui::GET_Y_LPARAM(lParam)};
    const int32_t row = HitTestCell(point, &m_nSelectedColumn);
    const bool columnChanged = m_nSelectedColumn != remembered;
    if (row >= 0) {
        const auto state = static_cast<ui::UINT>(
            SendMessage(ui::LVM_GETITEMSTATE, static_cast<ui::WPARAM>(row), ui::LVIS_FOCUSED));
        // A tap on the cell that is already current skips the state change. Another row, another
        // column or no column sets it again.
        if ((state & ui::LVIS_FOCUSED) == 0 || m_nSelectedColumn < 0 || columnChanged) {
            ui::LVITEM item;
            item.state = ui::LVIS_FOCUSED | ui::LVIS_SELECTED;
            item.stateMask = item.state;
            // Sent and not posted as in SelectRow: the row must be selected before EditCell opens
            // on it.
            SendMessage(ui::LVM_SETITEMSTATE, static_cast<ui::WPARAM>(row), reinterpret_cast<ui::LPARAM>(&item));
            if (!ui::IsWindow(self))
                return true;
        }
        RedrawFocusRows();
        if (m_bDirectEdit && m_bEditOnClick) {
            // The change is reported before the editor opens. This branch returns below, so the
            // same change is not reported a second time.
            if (columnChanged)
                SelectionChanged();
            if (!ui::IsWindow(self))
                return true;
            EditCell(row, m_nSelectedColumn);
            // A left tap that opened the editor ends here: no click (and no X1) follows.
            return message == ui::WM_LBUTTONDOWN;
        }
    }
    if (columnChanged)
        SelectionChanged();
    return !ui::IsWindow(self);
}

bool CMyListCtrl::PreTranslateMessage(ui::MSG* msg)
{
    const ui::HWND self = GetSafeHwnd();
    if (msg->hwnd == self && self && msg->message == ui::WM_KEYDOWN) {
        // Enter on the focused Table: its KeyPressed, then the page's when unhandled,
        // whatever the key event mode; the dialog handling never sees it.
        if (msg->wParam == ui::VK_RETURN) {
            // The page is remembered first, as the key's actions may release the Table. KeyPressed
            // answers 0 once the window is gone, so the page is then not called.
            CMyFormDlg* owner = page;
            if (KeyPressed(kEnterKey) == 1 && owner != nullptr)
                RaisePageKeyPressed(*owner, kEnterKey);
            return true;
        }
        if (m_bAdvancedStyle && m_nSelectionMode == 3 && !m_bEditing &&
            HandleCellSelectionKey(static_cast<ui::UINT>(msg->wParam)))
            return true;
    }
    return ui::ListViewControl::PreTranslateMessage(msg);
}

// True swallows the key. Left and right move the selected column here; up and down are only held
// back at the first and last row, and otherwise go on to the list control, which moves the row
// itself.
bool CMyListCtrl::HandleCellSelectionKey(ui::UINT key)
{
    const int32_t row = GetSelectedRow();
    const int32_t columns = GetHeaderCtrl().GetItemCount();
    switch (key) {
    case ui::VK_LEFT:
        if (row < 0 || m_nSelectedColumn <= 0)
            return true;
        --m_nSelectedColumn;
        break;
    case ui::VK_RIGHT:
        // Positions run from 0: with 4 columns, position 3 is the last, and a further right key is
        // swallowed without an event.
        if (row < 0 || m_nSelectedColumn >= columns - 1)
            return true;
        ++m_nSelectedColumn;
        break;
    case ui::VK_UP:
        return row <= 0;
    case ui::VK_DOWN:
        // In a list of 10 items, row 9 gives 10 >= 10 and the key ends here; row 8 lets it
        // through.
        return row + 1 >= static_cast<int32_t>(SendMessage(ui::LVM_GETITEMCOUNT));
    default:
        return false;
    }
    ScrollToSelectedColumn();
    RedrawFocusRows();
    SelectionChanged();
    return true;
}

void CMyListCtrl::ScrollToSelectedColumn()
{
    const int32_t row = GetSelectedRow();
    if (row < 0)
        return;
    int32_t x = 0;
    // m_pColumnOrder maps a display position to a column, so this adds the widths of the columns
    // shown to the left of the selected one.
    for (int32_t p = 0; p < m_nSelectedColumn && p < static_cast<int32_t>(m_pColumnOrder.size()); ++p)
        x += GetColumnWidth(m_pColumnOrder[static_cast<size_t>(p)]);
    ui::RECT bounds;
    // LVM_GETITEMRECT reads the wanted part of the item from the left field and then overwrites it
    // with the rectangle.
    bounds.left = ui::LVIR_BOUNDS;
    SendMessage(ui::LVM_GETITEMRECT, static_cast<ui::WPARAM>(row), reinterpret_cast<ui::LPARAM>(&bounds));
    // The row's left edge turns negative as the list scrolls right. With 180 pixels of columns
    // before the selected one and a left edge of -200, x is -20, and scrolling by -20 brings the
    // column to the window's edge.
    x += bounds.left;
    if (x < 0 || x > GetClientRect().right)
        SendMessage(ui::LVM_SCROLL, static_cast<ui::WPARAM>(x), 0);
}

// ---- Keys ---------------------------------------------------------------------------------

void CMyListCtrl::LoadKeyActions()
{
    // Leaving early, here or after a failed query, does not touch m_nKeyActionCount. While it is
    // negative, KeyPressed tries to load again at the next key.
    if (page == nullptr || appState == nullptr || appState->projectDatabase == nullptr)
        return;
    Query query(appState->projectDatabase);
    // Events starting with X, V or S are left out in either case; the ACTEVN of the remaining rows
    // is read as a key code. The field numbers used below follow the order of this Select list.
    const CString sql = u"Select ACTEVN, ACTACT, ACTPAR, ACTORD, ACTIDA From " + page->projectPrefix +
                        u"MFACT Where ACTIDJ = " + page->pageId + u" And ACTIDC = " + IntToString(id) +
                        u" And ACTEVN Not Like 'X%' COLLATE NOCASE And ACTEVN Not Like 'V%' COLLATE NOCASE And "
                        u"ACTEVN Not Like 'S%' COLLATE NOCASE Order By ACTORD Asc";
    if (!query.Execute(sql, true)) {
        page->ShowMessage(kKeyActionsError);
        return;
    }
    m_pKeyActions.clear();
    m_pKeyCodes.clear();
    m_pKeyCommands.clear();
    // The three lists run in parallel: entry i of each describes the same action, in ACTORD order.
    for (bool more = query.MoveFirst(); more && !query.IsEOF(); more = query.MoveNext()) {
        CommandArgs action;
        action.actionId = StringToInt(query.GetField(4));
        action.parameters = query.GetField(2);
        m_pKeyActions.push_back(action);
        m_pKeyCommands.push_back(StringToInt(query.GetField(1)));
        m_pKeyCodes.push_back(StringToInt(query.GetField(0)));
    }
    // A count of 0 means loaded but without actions, so KeyPressed does not query again.
    m_nKeyActionCount = static_cast<int32_t>(m_pKeyActions.size());
}

// Returns 1 when nothing ran, which tells the callers to offer the key to the page, and 0 when
// something ran or the window is gone. The Table's own event comes first, then the actions bound
// to the key; one key may run both.
int32_t CMyListCtrl::KeyPressed(int32_t keyCode)
{
    const ui::HWND self = GetSafeHwnd();
    if (m_nKeyActionCount < 0)
        LoadKeyActions();
    bool ran = false;
    if (m_bHasKeyPressed) {
        ran = RaiseTableEvent(u"X15", u"Table::KeyPressed (", false);
        if (!ui::IsWindow(self))
            return 0;
    }
    if (m_nKeyActionCount >= 1 && page != nullptr) {
        // The executor runs copies: the actions may reload or release the Table.
        std::vector<CommandArgs> records = m_pKeyActions;
        const std::vector<int32_t> commands = m_pKeyCommands;
        const std::vector<int32_t> keys = m_pKeyCodes;
        const bool keyRan = ExecuteActions(*page, records, commands, id, CString(), CString(), keyCode, keys, nullptr,
                                           nullptr, nullptr, true);
        if (!ui::IsWindow(self))
            return 0;
        ran = ran || keyRan;
    }
    return ran ? 0 : 1;
}

bool CMyListCtrl::OnKeyMessage(ui::UINT message, ui::UINT key)
{
    const ui::HWND self = GetSafeHwnd();
    // Mode 1 raises the key event on press, 2 on release and 3 on both; without an application
    // state it is on release.
    const int mode = appState != nullptr ? appState->flags.eventKeyMode : 2;
    // On release the bound variables are filled again from the row that is selected by then,
    // before any key action can read them.
    if (message == ui::WM_KEYUP) {
        const int32_t selected = GetSelectedRow();
        if (selected >= 0)
            StoreRowInBoundVariables(selected);
    }
    // Enter is left out because PreTranslateMessage has already run KeyPressed for it; handling it
    // here too would run its actions twice.
    if (key != static_cast<ui::UINT>(kEnterKey)) {
        const bool forKeyDown = message == ui::WM_KEYDOWN && (mode == 1 || mode == 3);
        const bool forKeyUp = message == ui::WM_KEYUP && (mode == 2 || mode == 3);
        if (forKeyDown || forKeyUp) {
            CMyFormDlg* owner = page;
            const int32_t unhandled = KeyPressed(static_cast<int32_t>(key));
            if (!ui::IsWindow(self))
                return true;
            if (unhandled == 1 && owner != nullptr && !ForwardKeyToPage(*this, message, static_cast<int32_t>(key)))
                return true;
        }
        return false;
    }
    if (message == ui::WM_KEYUP && m_bAdvancedStyle && m_bDirectEdit && m_bEditOnEnter && m_nSelectionMode == 3) {
        if (m_bSkipNextEnter)
            m_bSkipNextEnter = 0;  // the release of the Enter that closed the editor
        else
            StartEditingSelectedCell();
    }
    return false;
}

// ---- Editing -------------------------------------------------------------------------------

void CMyListCtrl::StartEditingSelectedCell()
{
    const int32_t row = GetSelectedRow();
    if (row >= 0 && m_nSelectedColumn >= 0)
        EditCell(row, m_nSelectedColumn);
}

void CMyListCtrl::EndRunningEdit()
{
    // Ends the edit through the editor itself and does nothing when none is running.
    if (m_bEditing && m_pInPlaceEdit != nullptr)
        m_pInPlaceEdit->EndEditing();
}

void CMyListCtrl::OnEndLabelEdit(const ui::NMLVDISPINFO& info)
{
    const ui::HWND self = GetSafeHwnd();
    // Writing the cell and raising the event may start another edit. The editor that ended is
    // remembered so that the cleanup below resets the state only if it is still the current one.
    CInPlaceEdit* ended = m_pInPlaceEdit;
    const int32_t position = info.item.iSubItem;
    // A null text means the edit was cancelled: nothing is written and no event is raised, but the
    // cleanup still runs. The subitem is a display position and goes through m_pColumnOrder.
    if (info.item.pszText != nullptr && position >= 0 && position < static_cast<int32_t>(m_pColumnOrder.size())) {
        const int32_t column = m_pColumnOrder[static_cast<size_t>(position)];
        CString edited(info.item.pszText);
        bool write = true;
        if (column >= 0 && column < m_nColumnCount) {
            const TableColumn& c = m_columns[static_cast<size_t>(column)];
            // The editor shows the display text: an edit that changed nothing keeps the
            // cell as stored, and a date or time goes back into its stored pattern.
            const CString shown = FormatCellText(info.item.iItem, column, GetCellText(info.item.iItem, column));
            if (edited == shown) {
                write = false;
            } else if (IsDateOrTimeColumn(c) && (!c.displayMask.IsEmpty() || !c.valueMask.IsEmpty())) {
                // Without a display mask the typed text is taken as it is; with one, it is first
                // read back from that layout.
                const CString canonical = c.displayMask.IsEmpty() ? edited : ParseByColumn(c, edited, c.displayMask);
                edited = c.valueMask.IsEmpty() ? canonical : FormatByColumn(c, canonical, c.valueMask);
            }
        }
        if (write)
            SetCellValue(info.item.iItem, column, edited, true, true);
        if (m_bHasCellValueModified) {
            RaiseTableEvent(u"X17", u"Table::CellValueModified (", false);
            if (!ui::IsWindow(self))
                return;
        }
    }
    if (m_pInPlaceEdit == ended) {
        m_bEditing = false;
        m_pInPlaceEdit = nullptr;
    }
    ui::PostMessage(self, kTableReleaseEditorMessage, 0, 0);
}

// ---- Cells and rows ------------------------------------------------------------------------

CString CMyListCtrl::GetCellValue(int32_t row, int32_t column)
{
    // The wait belongs here because MaskedCellValue does not wait: it returns what the cache holds
    // at that moment.
    WaitForRow(row);
    return MaskedCellValue(row, column);
}

// The cell as the project reads it: a date, time or date-time cell laid out by its
// column's value mask (a stored 20240115 with DD/MM/YYYY reads 15/01/2024); other cells,
// and those of a column without a value mask, as they are.
CString CMyListCtrl::MaskedCellValue(int32_t row, int32_t column)
{
    const CString cell = GetCellText(row, column);
    // The column must be a valid index; only the row is checked against the row count below.
    const TableColumn& c = m_columns[static_cast<size_t>(column)];
    if (!IsDateOrTimeColumn(c) || c.valueMask.IsEmpty() || row < 0 || row >= m_nRowCount.load())
        return cell;
    return FormatByColumn(c, cell, c.valueMask);
}

// Returns 1 when the text was stored and 0 when the row or column does not exist. The text goes in
// as given, without any mask.
int32_t CMyListCtrl::SetCellValue(int32_t row, int32_t column, const CString& cellText, bool redraw, bool reselect)
{
    WaitForRow(row);
    // A row still beyond the count may yet come with a later part of the fill, so it is refused
    // only after the fill has ended.
    if (row >= m_nRowCount.load())
        WaitFillingEnd();
    if (row < 0 || row >= m_nRowCount.load() || column < 0 || column >= m_nColumnCount)
        return 0;
    {
        // The lock covers the store alone; the redraw and the selection below run without it.
        std::lock_guard lock(m_cacheLock);
        std::vector<CString>& cells = m_cells[static_cast<size_t>(column)];
        if (static_cast<size_t>(row) >= cells.size())
            return 0;
        cells[static_cast<size_t>(row)] = cellText;
    }
    if (redraw && GetSafeHwnd()) {
        // This only marks the row as needing paint; UpdateWindow then paints it before the call
        // returns.
        SendMessage(ui::LVM_REDRAWITEMS, static_cast<ui::WPARAM>(row), static_cast<ui::LPARAM>(row));
        ui::UpdateWindow(GetSafeHwnd());
    }
    // Selecting the same row again refreshes the bound variables, which may show the changed cell.
    if (reselect)
        SelectRow(GetSelectedRow());
    return 1;
}

// The caller holds m_cacheLock. The row is copied, so the source keeps its content until it is
// overwritten or cleared; each colour travels with its set flag.
void CMyListCtrl::MoveRowLocked(int32_t from, int32_t to)
{
    for (auto& cells : m_cells)
        cells[static_cast<size_t>(to)] = cells[static_cast<size_t>(from)];
    for (auto* colours : {&m_cellBack, &m_cellText}) {
        for (CellColours& c : *colours) {
            c.colour[static_cast<size_t>(to)] = c.colour[static_cast<size_t>(from)];
            c.set[static_cast<size_t>(to)] = c.set[static_cast<size_t>(from)];
        }
    }
}

// The caller holds m_cacheLock. Clearing the set flags as well as the colours keeps a new row from
// taking over those of the row that was here before.
void CMyListCtrl::ClearRowLocked(int32_t row)
{
    for (auto& cells : m_cells)
        cells[static_cast<size_t>(row)].Empty();
    for (auto* colours : {&m_cellBack, &m_cellText}) {
        for (CellColours& c : *colours) {
            c.colour[static_cast<size_t>(row)] = 0;
            c.set[static_cast<size_t>(row)] = 0;
        }
    }
}

void CMyListCtrl::OpenRowGap(int32_t position)
{
    std::lock_guard lock(m_cacheLock);
    // Runs from the last row up so that no row is overwritten before it is copied: with 5 rows and
    // position 2, the copies are 4 to 5, 3 to 4, 2 to 3. Row 2 keeps its old content until
    // InsertRow clears it.
    for (int32_t r = m_nRowCount.load() - 1; r >= position; --r)
        MoveRowLocked(r, r + 1);
}

int32_t CMyListCtrl::InsertRow(int32_t position, bool reselect)
{
    WaitFillingEnd();
    const int32_t n = m_nRowCount.load();
    // The cache must have room for row n before OpenRowGap or ClearRowLocked writes there.
    if (n >= m_nRowCapacity)
        GrowRowCache(false);
    int32_t row = n;
    // Any other position, negative or at or past the end, appends the row at index n.
    if (position >= 0 && position < n) {
        row = position;
        OpenRowGap(position);
    }
    {
        std::lock_guard lock(m_cacheLock);
        // The new row starts empty, also where a deleted row's texts were kept.
        ClearRowLocked(row);
        m_nRowCount.store(n + 1);
        // The blank and totals rows move down with the rows behind the new one.
        for (auto* special : {&m_nBlankRow, &m_nTotalsRow}) {
            // A missing special row holds -1, which is below any row, and so stays -1. A totals
            // row at 7 moves to 8 when a row is inserted at 3.
            if (special->load() >= row)
                special->fetch_add(1);
        }
    }
    ApplyItemCount(n + 1, ui::LVSICF_NOINVALIDATEALL | ui::LVSICF_NOSCROLL);
    if (reselect)
        SelectRow(GetSelectedRow());
    return row;
}

void CMyListCtrl::DeleteRow(int32_t row)
{
    // Row -1 deletes all rows. A running fill is stopped instead of waited out, since its rows
    // would be thrown away.
    if (row == -1) {
        StopFillingAndWait();
        // The stop request is withdrawn only after the fill has ended, so that it does not carry
        // over to the next one.
        m_bStopFill.store(false);
        m_nRowCount.store(0);
        m_nBlankRow.store(-1);
        m_nTotalsRow.store(-1);
        ApplyItemCount(0, 0);
        m_nLastSelColumn = -1;
        m_nLastSelRow = -1;
        RedrawRows(false);
        if (GetSafeHwnd())
            SendMessage(ui::LVM_SETSELECTIONMARK, 0, -1);
        return;
    }
    WaitFillingEnd();
    const int32_t n = m_nRowCount.load();
    if (row < 0 || row >= n)
        return;
    {
        std::lock_guard lock(m_cacheLock);
        // Runs upwards, the reverse of OpenRowGap: deleting row 1 of 4 copies 2 to 1 and 3 to 2,
        // then clears row 3, which would otherwise remain as a duplicate.
        for (int32_t r = row; r < n - 1; ++r)
            MoveRowLocked(r + 1, r);
        ClearRowLocked(n - 1);
        m_nRowCount.store(n - 1);
        for (auto* special : {&m_nBlankRow, &m_nTotalsRow}) {
            const int32_t at = special->load();
            // A deleted special row becomes -1; one behind the deleted row moves up, for example
            // from 7 to 6 when row 3 goes.
            if (at == row)
                special->store(-1);
            else if (at > row)
                special->store(at - 1);
        }
    }
    if (n - 1 > 0)
        ApplyItemCount(n - 1, ui::LVSICF_NOINVALIDATEALL | ui::LVSICF_NOSCROLL);
    else
        ApplyItemCount(0, 0);
    // The selected index may now stand for the row that moved up, so the bound variables are
    // loaded again.
    SelectRow(GetSelectedRow());
    RedrawRows(true);
}

// Returns the first matching row at or after start, or -1. A negative start searches from row 0.
int32_t CMyListCtrl::FindText(int32_t start, int32_t column, bool exact, const CString& text)
{
    WaitFillingEnd();
    if (column < 0 || column >= m_nColumnCount)
        return -1;
    const int32_t count = m_nRowCount.load();
    // A date or time is looked for in its stored form: the text is read with the
    // column's value mask, the way GetCellValue lays the cell out.
    const TableColumn& c = m_columns[static_cast<size_t>(column)];
    // With the mask DD/MM/YYYY, a search for 15/01/2024 compares the cells with 20240115.
    const CString wanted = IsDateOrTimeColumn(c) && !c.valueMask.IsEmpty() ? ParseByColumn(c, text, c.valueMask) : text;
    for (int32_t row = std::max(0, start); row < count; ++row) {
        const CString cell = GetCellText(row, column);
        // Both ways compare the whole cell text; without exact only the case is ignored, and a
        // part of the text does not match.
        if (exact ? cell == wanted : cell.CompareNoCase(wanted) == 0)
            return row;
    }
    return -1;
}

void CMyListCtrl::SetAutoGesture(bool)
{
    // The window layer offers no automatic gesture handling: remembered as missing, as
    // on a device whose system lacks the function.
    m_bNoAutoGesture = true;
}
