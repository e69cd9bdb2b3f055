// The Table control: construction from its definition, columns, window, and the fill
// from SQL with its worker thread and row cache. See CMyListCtrl.h.
#include "controls/CMyListCtrl.h"

#include "actions/ExecutionContext.h"
#include "actions/RaiseEvent.h"
#include "expressions/EvaluateExpression.h"
#include "expressions/NumericEvaluation.h"
#include "expressions/SqlReferences.h"
#include "expressions/StoredExpression.h"
#include "foundation/Conversions.h"
#include "foundation/DatePatterns.h"
#include "foundation/Fonts.h"
#include "foundation/NumberFormat.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlDefinitionRow.h"
#include "pages/PageScaling.h"
#include "pages/PagesInternal.h"
#include "platform/Threads.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Screen.h"
#include "runtime/AppState.h"
#include "runtime/DataSource.h"
#include "runtime/Query.h"

#include <algorithm>
#include <chrono>

namespace {

// The row cache starts at the first page's size plus this, and always keeps two rows
// free for the blank and totals rows.
constexpr int32_t kInitialSpareRows = 102;

// Shared by all Tables of the process and read on two threads: FillRowsOnce uses it to choose how
// pages are fetched, FillWorker to decide whether it pauses between rows. The atomic lets the
// setting change while a worker runs.
std::atomic<bool> g_backgroundYield{true};

// Keeps the low 16 bits and reads them as a signed number, so 65535 gives -1 and 70000 gives 4464.
// Going through unsigned types makes the cut explicit instead of leaving it to a signed narrowing.
int16_t ToInt16(int value)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}

CString DecimalText(int32_t value)
{
    return CString::Formatted(u"%d", value);
}

// In the colour fields of a Table definition a negative number asks for a system colour. Empty
// text is tested separately by the callers, because it can mean something else there.
bool IsNegativeText(const CString& text)
{
    return StringToInt(text) < 0;
}

}  // namespace

// Reaches fills that start later. A running worker took its copy of the setting when it began and
// keeps its pace to the end.
void CMyListCtrl::SetBackgroundYield(bool on)
{
    g_backgroundYield.store(on);
}

CMyListCtrl::CMyListCtrl()
{
    type = static_cast<int32_t>(ControlType::Table);
    backColor = u"255255255";
    m_header.SetOwner(this);
}

CMyListCtrl::~CMyListCtrl()
{
    const platform::RunEndNoUnwinding noUnwinding;
    // An editor still open reports nothing while the Table goes.
    m_editors.clear();
    m_pInPlaceEdit = nullptr;
    // The hook sits on the parent's window, which can outlive the Table or be gone already; the
    // window test covers the second case.
    if (m_parentHook != 0 && ui::IsWindow(m_hookedParent))
        ui::RemoveSubclass(m_hookedParent, m_parentHook);
    // The worker reads the columns and writes the row cache: it must have ended before
    // anything of the Table is released. It never waits for this thread, so joining is safe.
    StopFillingAndWait();
    // The Table owns the header font it made in RecreateGdiObjects, so it has to be deleted here.
    if (m_fontHeader != nullptr)
        ui::DeleteObject(m_fontHeader);
    // Closed only after the worker has been joined, since FillWorker reads its rows through this
    // same object.
    if (m_pDataSource)
        m_pDataSource->Close();
}

// ---- Configuration ------------------------------------------------------------------------------

void CMyListCtrl::SetHeaderStyle(bool shown, int32_t fontSize, const CString& textColor, int32_t fontStyle,
                                 const CString& backColorText)
{
    m_bShowHeader = shown;
    // A size below 1 counts as not given and becomes 10.
    m_nHeaderFontSize = fontSize < 1 ? 10 : fontSize;
    m_strHeaderTextColor = textColor;
    m_nHeaderFontStyle = fontStyle;
    m_strHeaderBackColor = backColorText;
}

// Only stores the values. CreateControl turns the advanced and direct-edit flags into window
// styles, so they have to be set before the window exists to have their effect on owner drawing
// and label editing.
void CMyListCtrl::SetAdvancedStyle(bool advanced, bool directEdit, int32_t rowHeight, bool transparent,
                                   ui::COLORREF rowColor0, ui::COLORREF rowColor1, ui::COLORREF selectedBack,
                                   ui::COLORREF selectedText, int32_t selectionMode, bool editOnClick,
                                   bool editOnDoubleClick, bool editOnEnter)
{
    m_bAdvancedStyle = advanced;
    m_bDirectEdit = directEdit;
    m_nRowHeight = rowHeight;
    m_bTransparent = transparent;
    m_crRowColor0 = rowColor0;
    m_crRowColor1 = rowColor1;
    m_crSelectedBack = selectedBack;
    m_crSelectedText = selectedText;
    m_nSelectionMode = selectionMode;
    m_bEditOnClick = editOnClick;
    m_bEditOnDoubleClick = editOnDoubleClick;
    m_bEditOnEnter = editOnEnter;
}

void CMyListCtrl::LoadClassSettings(const ControlDefinitionRow& row, const ControlLoadContext& context)
{
    SetHeaderStyle(row.Int(PGDSHD) != 0, row.Int(PGDSFS), row.Text(PGDSFC), row.Int(PGDSFP), row.Text(PGDSBC));
    if (row.Int(PGDADS) == 1) {
        // Empty or negative text selects the system highlight colour. The matching text colour
        // below treats the two cases differently: empty keeps the control's own font colour from
        // PGDFNC, negative takes the system highlight text colour.
        const CString& selectedBack = row.Text(PGDSRB);
        const ui::COLORREF back = selectedBack.IsEmpty() || IsNegativeText(selectedBack)
                                      ? ui::GetSysColor(ui::COLOR_HIGHLIGHT)
                                      : ColorFromString(selectedBack);
        const CString& selectedText = row.Text(PGDSTC);
        ui::COLORREF textColour = ColorFromString(row.Text(PGDFNC));
        if (!selectedText.IsEmpty())
            textColour = IsNegativeText(selectedText) ? ui::GetSysColor(ui::COLOR_HIGHLIGHTTEXT)
                                                      : ColorFromString(selectedText);
        // One number carries both the permission to edit and the ways to start it. Above 1 allows
        // direct editing; 2 and 4 start on a click, 3 and 5 on a double click, and 4 to 6 on
        // Enter. So 4 means click or Enter, 5 double click or Enter, and 6 Enter alone.
        const int32_t edit = row.Int(PGDDET);
        int32_t rowHeight = row.Int(PGDRHT);
        if (context.page != nullptr)
            rowHeight = ScaleToScreen(*context.page, rowHeight, 2);
        // Selection mode becomes 3 for PGDSLT 2 and 1 for any other value. SelectionChanged
        // compares against 3 to track the column as well as the row.
        SetAdvancedStyle(true, edit > 1, rowHeight, row.Int(PGDTPB) == 1, ColorFromString(row.Text(PGDORC)),
                         ColorFromString(row.Text(PGDERC)), back, textColour, row.Int(PGDSLT) == 2 ? 3 : 1,
                         edit == 2 || edit == 4, edit == 3 || edit == 5, edit >= 4 && edit <= 6);
    } else {
        SetAdvancedStyle(false, false, 0, false, 0, 0, 0, 0, 0, false, false, false);
    }
    m_strFormatMarker = row.Text(PGDFVR);
    m_strFilter = row.Text(PGDFLT);
    m_strOrderBy = row.Text(PGDORB);
    m_nSourceType = row.Int(PGDTOS);
    m_strQuery = row.Text(PGDSQA);
    m_strProfileId = row.Text(PGDIDP);
    if (context.page != nullptr)
        m_strDatabasePrefix = EntrySourcePrefix(*context.page, row);
    m_nGridLines = row.Int(PGDSGL);
    const CString& gridColour = row.Text(PGDLCR);
    // The definition's grid colour counts only in the advanced style, so SetAdvancedStyle must
    // have run before this line. In the plain style the list view draws its own grid lines.
    m_crGridLine = (!gridColour.IsEmpty() && !IsNegativeText(gridColour) && m_bAdvancedStyle)
                       ? ColorFromString(gridColour)
                       : ui::GetSysColor(ui::COLOR_ACTIVEBORDER);
    // The page has to be set before LoadColumns, which leaves the Table without columns when there
    // is none.
    page = context.page;
    LoadColumns();
}

// Returns the former state so that a caller can switch the X6 event off around its own selection
// changes and put it back afterwards. SelectionChanged still runs meanwhile and records the last
// selected cell; only the event is held back.
bool CMyListCtrl::SetChangeEventEnabled(bool enabled)
{
    const bool previous = m_bHasSelChange;
    m_bHasSelChange = enabled;
    return previous;
}

void CMyListCtrl::SetEventFlags(const CString& events)
{
    m_eventList = events;
    ControlBase::SetEventFlags(events);
    // Ties an event code to the member that remembers whether the page handles it. A new event
    // needs one more row in the table below and no further code here.
    struct Flag {
        const char16_t* code;
        bool CMyListCtrl::*flag;
    };
    static constexpr Flag kFlags[] = {
        {u"X1", &CMyListCtrl::m_bHasClick},          {u"X2", &CMyListCtrl::m_bHasGetFocus},
        {u"X3", &CMyListCtrl::m_bHasLoseFocus},      {u"X6", &CMyListCtrl::m_bHasSelChange},
        {u"X7", &CMyListCtrl::m_bHasDoubleClick},    {u"X15", &CMyListCtrl::m_bHasKeyPressed},
        {u"X16", &CMyListCtrl::m_bHasColumnHeaderClicked}, {u"X17", &CMyListCtrl::m_bHasCellValueModified},
        {u"X18", &CMyListCtrl::m_bHasRClick},
    };
    // Every flag in the table is assigned again, so nothing of an earlier event list survives,
    // including a state left by SetChangeEventEnabled.
    for (const Flag& entry : kFlags)
        this->*entry.flag = HasEvent(entry.code);
}

// ---- Events ----------------------------------------------------------------------------------------

bool CMyListCtrl::RaiseTableEvent(const char16_t* code, const char16_t* traceWord, bool nameInEndTrace)
{
    // An event needs a page to run its actions, so without one the result is false. The start
    // trace carries the name and the end trace the name or the id: a Table named List with id 12
    // writes "Table::Click (List) <<" and then "Table::Click (12) >>".
    if (page == nullptr)
        return false;
    const CString word(traceWord);
    const CString start = word + name + u") <<";
    const CString end = word + (nameInEndTrace ? name : DecimalText(id)) + u") >>";
    return RaiseEvent(*page, page->pageId, id, code, start, end, nullptr, true);
}

void CMyListCtrl::StoreRowInBoundVariables(int32_t row)
{
    // A row of -1, which means no selection, leaves the variables as they were instead of emptying
    // them. The blank and totals rows are part of the row count, so they pass this test like data
    // rows.
    if (page == nullptr || appState == nullptr || row < 0 || row >= m_nRowCount.load())
        return;
    for (int32_t c = 0; c < m_nColumnCount; ++c) {
        const TableColumn& column = m_columns[static_cast<size_t>(c)];
        // Global variables run from 0 to 999 and page variables from 0 to 99; an index outside its
        // range means the column is not bound that way. A column bound both ways writes its cell
        // to both.
        const bool global = column.globalVariable >= 0 && column.globalVariable <= 999;
        const bool local = column.pageVariable >= 0 && column.pageVariable <= 99;
        if (!global && !local)
            continue;
        // Dates and times go out laid out by the column's value mask, as GetCellValue
        // gives them.
        const CString cell = MaskedCellValue(row, c);
        const uint8_t flag = column.type == 2 ? kVariableNumber : kVariableText;
        if (global)
            SetVariable(appState->globals, nullptr, nullptr, column.globalVariable, cell, true, flag,
                        page->projectPrefix);
        if (local)
            page->localVariables.Set(column.pageVariable, cell, true, flag);
    }
}

void CMyListCtrl::SelectionChanged()
{
    // Rows without a background of their own: the page is painted again behind them.
    if (m_bAdvancedStyle && m_bTransparent && GetSafeHwnd())
        InvalidatePageUnderTable();
    // In mode 3 the same cell can be reported more than once, so a repeat of the last row and
    // column ends here without an event. FillRowsOnce sets both remembered values to -1, which
    // makes row 0 count as new after a refill. In other modes each call goes on to the event.
    if (m_bAdvancedStyle && m_nSelectionMode == 3) {
        const int32_t row = GetSelectedRow();
        if (row == m_nLastSelRow && m_nSelectedColumn == m_nLastSelColumn)
            return;
        m_nLastSelRow = row;
        m_nLastSelColumn = m_nSelectedColumn;
    }
    if (m_bHasSelChange)
        RaiseTableEvent(u"X6", u"Table::SelChange (", true);
}

bool CMyListCtrl::HandleNotification(const ui::NMHDR& header, ui::LPARAM lParam)
{
    // A true result tells OnChildNotify that the notification is finished with result 0; false
    // lets it look further and finally ask the base class.
    switch (header.code) {
    case ui::NM_CLICK:
        // The row's values go into the bound variables before the event is raised, so the actions
        // of X1 already read the clicked row.
        StoreRowInBoundVariables(GetSelectedRow());
        if (m_bHasClick)
            RaiseTableEvent(u"X1", u"Table::Click (", false);
        return true;
    case ui::NM_SETFOCUS:
        if (m_bHasGetFocus)
            RaiseTableEvent(u"X2", u"Table::Get Focus (", false);
        return true;
    case ui::NM_KILLFOCUS:
        if (m_bHasLoseFocus)
            RaiseTableEvent(u"X3", u"Table::Lose Focus (", false);
        return true;
    case ui::NM_DBLCLK: {
        // The handle is copied first because the actions of X7 may close the page. After the event
        // the window is tested through this copy before any member of the Table is used again.
        const ui::HWND self = GetSafeHwnd();
        if (m_bHasDoubleClick)
            RaiseTableEvent(u"X7", u"Table::Double Click (", false);
        if (!ui::IsWindow(self))
            return true;
        if (m_bAdvancedStyle && m_bDirectEdit && m_bEditOnDoubleClick)
            StartEditingSelectedCell();
        return true;
    }
    case ui::NM_RCLICK:
        if (m_bHasRClick)
            RaiseTableEvent(u"X18", u"Table::RClick (", false);
        return true;
    case ui::LVN_COLUMNCLICK: {
        const auto* list = reinterpret_cast<const ui::NMLISTVIEW*>(lParam);
        const ui::HWND self = GetSafeHwnd();
        // An open cell editor is ended before the column click is recorded. That can itself lead
        // to the window being destroyed, hence the same test of a copied handle as for the double
        // click.
        EndRunningEdit();
        if (!ui::IsWindow(self))
            return true;
        // The list view counts columns from 0, the application from 1: a click on the first header
        // gives 1. The number is also kept in the application state.
        m_nClickedColumn = list->iSubItem + 1;
        if (appState != nullptr)
            appState->clickedColumn = m_nClickedColumn;
        if (m_bHasColumnHeaderClicked)
            RaiseTableEvent(u"X16", u"Table::ColumnHeaderClicked (", false);
        return true;
    }
    case ui::LVN_ITEMCHANGED: {
        const auto* list = reinterpret_cast<const ui::NMLISTVIEW*>(lParam);
        // LVN_ITEMCHANGED also reports changes of text or image; only a change of state can alter
        // the selection.
        if ((list->uChanged & ui::LVIF_STATE) == 0)
            return true;
        // An item index of -1 speaks for all rows at once in a list with owner data.
        if (list->iItem == -1 && list->uNewState == 0) {
            // Every row lost its state: whether the selection stays empty is known once
            // the list view has done its work.
            PostMessage(kTableEmptySelectionMessage);
        } else if (list->uNewState == (ui::LVIS_FOCUSED | ui::LVIS_SELECTED)) {
            // Only a row that has gained focus and selection together gets here. Its variables are
            // filled before SelectionChanged, so the actions of X6 see the new row and not the
            // previous one.
            if (list->iItem >= 0)
                StoreRowInBoundVariables(list->iItem);
            SendMessage(ui::LVM_SETSELECTIONMARK, 0, list->iItem);
            SelectionChanged();
        }
        return true;
    }
    case ui::LVN_ENDLABELEDIT:
        OnEndLabelEdit(*reinterpret_cast<const ui::NMLVDISPINFO*>(lParam));
        return true;
    default:
        return false;
    }
}

void CMyListCtrl::LoadColumns()
{
    // Everything is emptied first, so each early return below leaves a Table with no columns
    // rather than a mix of old and new. FillRowsOnce does nothing when the column count is 0.
    m_pColumnOrder.clear();
    m_columns.clear();
    m_nColumnCount = 0;
    if (page == nullptr || appState == nullptr || appState->projectDatabase == nullptr)
        return;
    const CString table = page->projectPrefix + u"MFPTD";
    const CString controlId = DecimalText(id);
    Query count(appState->projectDatabase);
    if (!count.Execute(u"Select PTDLBL From " + table + u" Where PTDIDC = " + controlId + u" And PTDPAR=0", true)) {
        page->ShowMessage(kTableColumnsError);
        return;
    }
    m_nColumnCount = count.GetRowCount();
    m_columns.assign(static_cast<size_t>(m_nColumnCount), TableColumn{});
    for (int32_t j = 0; j < m_nColumnCount; ++j)
        m_pColumnOrder.push_back(j);
    {
        // The cache holds one vector of cells per column, and StoreCell and StoreRow index it
        // without checks, so its outer size has to follow the column count. The lock keeps a
        // reader in GetCellText away from the exchange.
        std::lock_guard lock(m_cacheLock);
        m_cells.assign(static_cast<size_t>(m_nColumnCount), {});
        m_nRowCapacity = 0;
    }
    if (m_nColumnCount == 0)
        return;
    // Columns start hidden. If the second query fails or returns fewer rows than were counted, the
    // ones left over are inserted with width 0 instead of appearing as unnamed columns.
    for (TableColumn& column : m_columns)
        column.visible = 0;

    Query rows(appState->projectDatabase);
    // The loop below reads these fields by position: 0 is PTDLBL, 7 the title PTDTXT, 22 the
    // suffix PTDSFX. A new field belongs at the end of the list, since one put in the middle
    // shifts every index after it.
    const CString sql = u"Select PTDLBL, PTDWDT, PTDORD, PTDVAR, '1', PTDALI, PTDRND, PTDTXT, PTDCAL, PTDCAT, PTDLVR, "
                        u"PTDIND, PTDIPT, PTDMXL, PTDMSK, PTDMKV, PTDMLT, PTDVSB, PTDSGN, PTDTSP, PTDDSP, PTDRZS, "
                        u"PTDSFX From " + table + u" Where PTDIDC = " + controlId + u" And PTDPAR=0 Order By PTDORD Asc";
    if (!rows.Execute(sql, true)) {
        page->ShowMessage(kTableColumnsError);
        return;
    }
    m_bAnyWrap = false;
    ExecutionContext* noContext = nullptr;
    const bool secondOrientation = Orientation() == 1;
    const int scalingMode = LayoutOf(appState).rotationMode;
    int32_t k = 0;
    // The bound on k protects the column vector, which was sized by the earlier count, should this
    // query return more rows than that one.
    for (bool more = rows.MoveFirst(); more && !rows.IsEOF() && k < m_nColumnCount; more = rows.MoveNext(), ++k) {
        TableColumn& c = m_columns[static_cast<size_t>(k)];
        c.title = rows.GetField(7);
        c.align = StringToInt(rows.GetField(5));
        c.designWidth = StringToInt(rows.GetField(1));
        // The design width stays unscaled in the column; only this local copy is adjusted for the
        // rotated layout and then converted to screen units.
        int32_t width = c.designWidth;
        if (secondOrientation && (scalingMode == 1 || scalingMode == 2))
            width = ScaleByFactorX(*page, width);
        c.width = ScaleToScreen(*page, width, 1);
        c.globalVariable = ToInt16(StringToInt(rows.GetField(3)));
        c.pageVariable = ToInt16(StringToInt(rows.GetField(10)));
        c.type = ToInt16(StringToInt(rows.GetField(12)));
        // Type 9 is handled as type 2 from here on, so such a column gets the number formats read
        // below and writes its bound variables with the number flag.
        if (c.type == 9)
            c.type = 2;
        c.decimals = 0;
        // -1 stands for no limit. A limit of 0 is a real one: FormatCellText then cuts the text to
        // nothing.
        c.maxLength = -1;
        if (c.type == 1) {
            const CString maxLength = rows.GetField(13);
            c.maxLength = maxLength.IsEmpty() ? -1 : StringToInt(maxLength);
        } else if (c.type == 2) {
            // Decimals and separators are kept as expressions. EvaluateColumnFormats turns them
            // into values once after loading and again at every fill that reaches the database, so
            // they can follow the variables they refer to.
            c.decimalsExpression = rows.GetField(6);
            c.thousandsExpression = rows.GetField(19);
            c.decimalExpression = rows.GetField(20);
            c.signMode = StringToInt(rows.GetField(18));
            c.padZeros = StringToInt(rows.GetField(21)) == 1;
        } else if (c.type == 3 || c.type == 4 || c.type == 8) {
            c.displayMask = rows.GetField(14);
            c.valueMask = rows.GetField(15);
        }
        c.calc = ToInt16(StringToInt(rows.GetField(8)));
        c.calcText = rows.GetField(9);
        c.total = 0;
        c.wrap = rows.GetField(16) == u"1";
        m_bAnyWrap = m_bAnyWrap || c.wrap;
        // The definition numbers the result's fields from 1 and GetField from 0, so 1 becomes 0.
        // FillWorker uses this index for source type 3; for the other types it takes the field at
        // the column's own position.
        if (m_nSourceType == 3)
            c.sourceIndex = StringToInt(rows.GetField(11)) - 1;
        c.visible = StringToInt(rows.GetField(17)) != 0 ? 1 : 0;
        c.suffixExpression = rows.GetField(22);
    }
    EvaluateColumnFormats(noContext);
    // Bound variables start empty (their type flags stay as they are).
    for (const TableColumn& c : m_columns) {
        if (c.globalVariable >= 0 && c.globalVariable <= 999)
            SetVariable(appState->globals, nullptr, nullptr, c.globalVariable, CString(), false, 0,
                        page->projectPrefix);
        if (c.pageVariable >= 0 && c.pageVariable <= 99)
            page->localVariables.Set(c.pageVariable, CString(), false, 0);
    }
}

void CMyListCtrl::EvaluateColumnFormats(ExecutionContext* context)
{
    if (page == nullptr)
        return;
    for (TableColumn& c : m_columns) {
        if (c.type == 2) {
            // Without an expression the value is -1, which FormatCellText reads as an order to
            // leave the digits as the database gave them, unlike 0, which rounds to whole numbers.
            c.decimals = c.decimalsExpression.IsEmpty()
                             ? int16_t(-1)
                             : ToInt16(StringToInt(EvaluateNumeric(*page, c.decimalsExpression, context, 1, kEvaluateNumeric)));
            c.thousandsSeparator = EvaluateExpression(*page, c.thousandsExpression, context, 1, 1);
            c.decimalSeparator = EvaluateExpression(*page, c.decimalExpression, context, 1, 1);
            // The default has to be in place before the two separators are compared. With no
            // decimal separator given and "." for the thousands, the comparison finds them equal
            // and drops the grouping, because 1.234.5 could not be read back as a number.
            if (c.decimalSeparator.IsEmpty())
                c.decimalSeparator = u".";
            if (c.thousandsSeparator == c.decimalSeparator)
                c.thousandsSeparator.Empty();
        }
        // Suffixes apply to columns of every type, so they are evaluated outside the number
        // branch.
        c.suffix = EvaluateExpression(*page, c.suffixExpression, context, 1, 1);
    }
}

// ---- Window --------------------------------------------------------------------------------------

int32_t CMyListCtrl::CreateControl(ui::HWND parent, int32_t windowId)
{
    // DestroyControl merely hides the window, so a page that is shown again arrives here with the
    // window still there. It is made visible if it belongs on the current plane and laid out anew,
    // with its rows and columns kept.
    if (GetSafeHwnd()) {
        if (ShowsOnCurrentPlane())
            ModifyStyle(0, ui::WS_VISIBLE);
        Relayout();
        return 1;
    }
    // With LVS_OWNERDATA the list view holds no texts. It knows only a row count, set through
    // ApplyItemCount, and asks for each text with LVN_GETDISPINFO, which OnChildNotify answers
    // from the row cache.
    ui::DWORD style = ui::WS_CHILD | ui::WS_TABSTOP | ui::LVS_REPORT | ui::LVS_SINGLESEL | ui::LVS_SHOWSELALWAYS |
                      ui::LVS_OWNERDATA;
    if (ShowsOnCurrentPlane())
        style |= ui::WS_VISIBLE;
    if (!m_bShowHeader)
        style |= ui::LVS_NOCOLUMNHEADER;
    if (m_bAdvancedStyle) {
        // Owner drawing makes Windows ask for the row height with WM_MEASUREITEM and for each row
        // with WM_DRAWITEM; OnChildNotify answers both, and only in the advanced style.
        style |= ui::LVS_OWNERDRAWFIXED;
        if (m_bDirectEdit)
            style |= ui::LVS_EDITLABELS;
    }
    if (!ui::ListViewControl::Create(style, ScaledRect(), parent, static_cast<ui::UINT>(windowId)))
        return 0;
    // The header paints in the Table's colours: our header object serves its window.
    if (GetHeaderWindow())
        m_header.SubclassWindow(GetHeaderWindow());
    HookParentNotifications(parent);
    // Before there is a window these setters only remember their value. Calling each with the
    // remembered value now hands it to the new window.
    SetForeColor(foreColor);
    SetBackColor(backColor);
    Enable(enabled);
    SetBorder(borderKind);
    ui::DWORD extended = ui::LVS_EX_FULLROWSELECT;
    if (!m_bAdvancedStyle && m_nGridLines != 0)
        extended |= ui::LVS_EX_GRIDLINES;
    SendMessage(ui::LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<ui::LPARAM>(extended));
    ui::SetWindowPos(GetSafeHwnd(), ui::HWND_TOP, 0, 0, 0, 0, ui::SWP_NOMOVE | ui::SWP_NOSIZE);
    for (int32_t k = 0; k < m_nColumnCount; ++k) {
        const TableColumn& c = m_columns[static_cast<size_t>(k)];
        ui::LVCOLUMN column;
        column.mask = ui::LVCF_FMT | ui::LVCF_WIDTH | ui::LVCF_TEXT | ui::LVCF_SUBITEM;
        column.fmt = c.align == 2 ? ui::LVCFMT_CENTER : c.align == 3 ? ui::LVCFMT_RIGHT : ui::LVCFMT_LEFT;
        // A hidden column is inserted with width 0 rather than left out, so a list view column
        // keeps the same index as its entry in m_columns.
        column.cx = c.width * c.visible;
        CString title = c.title;
        column.pszText = const_cast<char16_t*>(title.GetString());
        column.iSubItem = k;
        SendMessage(ui::LVM_INSERTCOLUMN, static_cast<ui::WPARAM>(k), reinterpret_cast<ui::LPARAM>(&column));
        // Remembers the first column's alignment in a numbering of its own: centre is 1 here but 2
        // in the definition, right is 2 instead of 3, and left is 0.
        if (k == 0)
            m_nFirstColumnAlign = c.align == 2 ? 1 : c.align == 3 ? 2 : 0;
    }
    RecreateGdiObjects();
    // Rows may have been read before the window existed. Their counts reached no list view then,
    // so the present count is announced now.
    ApplyItemCount(m_nRowCount.load(), ui::LVSICF_NOSCROLL);
    return 1;
}

void CMyListCtrl::HookParentNotifications(ui::HWND parent)
{
    // The layer reflects a control's notification to it only once at a time: one that
    // comes while the Table handles another of its own (a cell editor ended from a
    // header tap, a text asked for while X7 actions run, a selection changed by the
    // actions of X6) would reach the parent alone. The parent's window hands every
    // notification of the Table to the Table first, before reflection.
    const ui::HWND self = GetSafeHwnd();
    m_hookedParent = parent;
    m_parentHook = ui::AddSubclass(parent, [self](ui::HWND, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam,
                                                  const ui::NextProcedure& next) {
        if (message == ui::WM_NOTIFY && lParam != 0 && reinterpret_cast<const ui::NMHDR*>(lParam)->hwndFrom == self) {
            // The hook captures the window handle, not the object, and looks the Table up for each
            // notification. If the object no longer belongs to that handle, the cast gives null
            // and the message simply goes on to the next procedure.
            if (auto* table = dynamic_cast<CMyListCtrl*>(ui::Window::FromHandle(self))) {
                ui::LRESULT result = 0;
                if (table->OnChildNotify(message, wParam, lParam, &result))
                    return result;
            }
        }
        return next(message, wParam, lParam);
    });
}

// Gives the same text as the list view shows, because the LVN_GETDISPINFO answer uses the same two
// steps. A row not read yet gives empty text; nothing here waits for it.
CString CMyListCtrl::DisplayText(int32_t row, int32_t column)
{
    if (row < 0 || row >= m_nRowCount.load())
        return CString();
    return FormatCellText(row, column, GetCellText(row, column));
}

void CMyListCtrl::DestroyControl()
{
    // The window is only hidden, and rows, columns and a running fill stay as they are.
    // CreateControl shows the same window again.
    if (GetSafeHwnd())
        ModifyStyle(ui::WS_VISIBLE, 0);
}

void CMyListCtrl::Show(bool show)
{
    if (!GetSafeHwnd())
        return;
    ShowWindow(show ? ui::SW_SHOW : ui::SW_HIDE);
    if (show)
        ui::Window::Invalidate(ui::TRUE);
}

void CMyListCtrl::RecreateGdiObjects()
{
    ControlBase::RecreateGdiObjects();
    if (!GetSafeHwnd())
        return;
    ui::HFONT font = nullptr;
    const CMyFormDlg* owner = page;
    const FontHeightScaling scaling = [owner](int size) { return owner != nullptr ? ScaleFontSize(*owner, size) : size; };
    CreateStyledFont(scaling, fontName, m_nHeaderFontSize, m_nHeaderFontStyle, &font);
    // If no font could be made, the header keeps the one it has.
    if (font == nullptr)
        return;
    if (GetHeaderWindow())
        ui::SendMessage(GetHeaderWindow(), ui::WM_SETFONT, reinterpret_cast<ui::WPARAM>(font), ui::TRUE);
    // The old font is deleted only after the header has been given the new one, because a window
    // must not be left holding a deleted font.
    if (m_fontHeader != nullptr)
        ui::DeleteObject(m_fontHeader);
    m_fontHeader = font;
}

void CMyListCtrl::SetForeColor(const CString& color)
{
    foreColor = color;
    if (!GetSafeHwnd())
        return;
    SendMessage(ui::LVM_SETTEXTCOLOR, 0, static_cast<ui::LPARAM>(ColorFromString(color)));
    if (StringToInt(backColor) < 0)
        ControlBase::Invalidate();
    else
        MarkChanged();
}

void CMyListCtrl::SetBackColor(const CString& color)
{
    backColor = color;
    if (!GetSafeHwnd())
        return;
    // Any negative colour, -2 too, is transparent: no brush, the list's colours 0 (the
    // rows are drawn by the Table, its background by OnEraseBkgnd), and the control is
    // invalidated so that the page shows through at once.
    const bool transparent = StringToInt(color) < 0;
    ui::HBRUSH* brush = BackgroundBrushSlot();
    if (*brush != nullptr) {
        ui::DeleteObject(*brush);
        *brush = nullptr;
    }
    if (!transparent)
        *brush = ui::CreateSolidBrush(ColorFromStringOrWhite(color));
    const ui::COLORREF colour = transparent ? 0 : ColorFromStringOrWhite(color);
    SendMessage(ui::LVM_SETBKCOLOR, 0, static_cast<ui::LPARAM>(colour));
    SendMessage(ui::LVM_SETTEXTBKCOLOR, 0, static_cast<ui::LPARAM>(colour));
    if (transparent)
        ControlBase::Invalidate();
    else
        MarkChanged();
}

void CMyListCtrl::SetBorder(int32_t kind)
{
    borderKind = kind;
    if (!GetSafeHwnd())
        return;
    // Windows keeps the frame measurements of a window until it is told that they changed, so a
    // border style set without SWP_FRAMECHANGED would not show properly.
    if (kind == 1)
        ModifyStyle(0, ui::WS_BORDER, ui::SWP_FRAMECHANGED);
    else
        ModifyStyle(ui::WS_BORDER, 0, ui::SWP_FRAMECHANGED);
    ui::Window::Invalidate(ui::TRUE);
}

void CMyListCtrl::Enable(bool enable)
{
    enabled = enable;
    if (GetSafeHwnd())
        EnableWindow(enable ? ui::TRUE : ui::FALSE);
}

void CMyListCtrl::Relayout()
{
    if (!GetSafeHwnd())
        return;
    RecreateGdiObjects();
    MoveWindow(ScaledRect(), ui::TRUE);
    RescaleColumns();
}

void CMyListCtrl::ApplyItemCount(int32_t rows, ui::LPARAM flags)
{
    if (GetSafeHwnd())
        SendMessage(ui::LVM_SETITEMCOUNT, static_cast<ui::WPARAM>(rows), flags);
}

ui::LRESULT CMyListCtrl::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    ui::LRESULT handled = 0;
    // Display and selection handlers get each message first, and what they handle goes no further.
    // The Table's private messages come next, and the list view receives the rest.
    if (HandleDisplayMessage(message, wParam, lParam, &handled) ||
        HandleSelectionMessage(message, wParam, lParam, &handled))
        return handled;
    switch (message) {
    // Both carry the row count in wParam and the number of the fill in lParam. Counts during the
    // fill ask the list view not to repaint rows that did not change; the final one lets it
    // repaint everything, so the totals and the last rows appear.
    case kTableFillCountMessage:
    case kTableFillEndMessage:
        // A count of a replaced fill would show rows that are no longer there.
        if (static_cast<uint32_t>(lParam) == m_fillGeneration.load())
            ApplyItemCount(static_cast<int32_t>(wParam), message == kTableFillCountMessage
                                                             ? ui::LVSICF_NOINVALIDATEALL | ui::LVSICF_NOSCROLL
                                                             : ui::LVSICF_NOSCROLL);
        return 0;
    // Posted when all rows lost their state. By now a new row may have been selected, and then its
    // own notification has already reported the change.
    case kTableEmptySelectionMessage:
        if (GetSelectedRow() < 0)
            SelectionChanged();
        return 0;
    case kTableFillErrorMessage:
        // The worker hands its message box to the UI thread: a box on the worker would
        // block it while the UI thread may be waiting for the fill to end.
        if (static_cast<uint32_t>(lParam) == m_fillGeneration.load())
            ui::MessageBox(GetSafeHwnd(), kTablePageError, CString(), ui::MB_OK);
        return 0;
    default:
        return ui::ListViewControl::WindowProc(message, wParam, lParam);
    }
}

bool CMyListCtrl::OnChildNotify(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* result)
{
    if (message == ui::WM_NOTIFY) {
        auto* header = reinterpret_cast<ui::NMHDR*>(lParam);
        if (header->code == ui::LVN_GETDISPINFO) {
            auto* info = reinterpret_cast<ui::NMLVDISPINFO*>(lParam);
            if ((info->item.mask & ui::LVIF_TEXT) != 0 && info->item.pszText != nullptr && info->item.cchTextMax > 0 &&
                info->item.iItem < m_nRowCount.load()) {
                const CString cell = FormatCellText(info->item.iItem, info->item.iSubItem,
                                                    GetCellText(info->item.iItem, info->item.iSubItem));
                // One place of the list view's buffer is reserved for the terminator: with room
                // for 16 characters, a text of 20 is cut to 15. A row that is not published yet
                // leaves the buffer as it came.
                const int count = std::min(cell.GetLength(), info->item.cchTextMax - 1);
                std::copy_n(cell.GetString(), count, info->item.pszText);
                info->item.pszText[count] = u'\0';
            }
            *result = 0;
            return true;
        }
        if (header->code == ui::LVN_ODFINDITEM) {
            *result = FindItem(*reinterpret_cast<ui::NMLVFINDITEM*>(lParam));
            return true;
        }
        if (HandleNotification(*header, lParam)) {
            // Actions may have closed the page and destroyed the Table's window.
            *result = 0;
            return true;
        }
        if (header->code == ui::LVN_BEGINLABELEDIT) {
            *result = 1;  // cells are edited through the Table's own editor only
            return true;
        }
    }
    if (message == ui::WM_DRAWITEM && m_bAdvancedStyle) {
        DrawItem(*reinterpret_cast<const ui::DRAWITEMSTRUCT*>(lParam));
        *result = 1;
        return true;
    }
    if (message == ui::WM_MEASUREITEM && m_bAdvancedStyle) {
        auto* measure = reinterpret_cast<ui::MEASUREITEMSTRUCT*>(lParam);
        // A height from the definition wins. Otherwise the row takes the font's height and
        // external leading plus one pixel, so a font of 16 with no leading gives 17. The font is
        // measured in a memory device context, which needs no window to draw in.
        if (m_nRowHeight >= 1) {
            measure->itemHeight = static_cast<ui::UINT>(m_nRowHeight);
        } else {
            ui::HDC dc = ui::CreateCompatibleDC(nullptr);
            if (GetFont() != nullptr)
                ui::SelectObject(dc, static_cast<ui::HGDIOBJ>(GetFont()));
            ui::TEXTMETRIC metrics;
            ui::GetTextMetrics(dc, &metrics);
            ui::DeleteDC(dc);
            measure->itemHeight = static_cast<ui::UINT>(metrics.tmHeight + metrics.tmExternalLeading + 1);
        }
        *result = 1;
        return true;
    }
    return ui::ListViewControl::OnChildNotify(message, wParam, lParam, result);
}

// ---- Display texts ---------------------------------------------------------------------------------

CString CMyListCtrl::FormatCellText(int32_t row, int32_t columnIndex, CString cell)
{
    // A column index out of range returns the text untouched, so callers need no check of their
    // own.
    if (columnIndex < 0 || columnIndex >= m_nColumnCount)
        return cell;
    const TableColumn& column = m_columns[static_cast<size_t>(columnIndex)];
    // The blank row has to stay blank: number formatting would turn its empty text into a zero,
    // and a suffix would be added to it.
    if (row == m_nBlankRow.load())
        return cell;
    // In the totals row only columns with a computed number are laid out like data. Columns
    // without a calculation hold empty text and calculation 7 holds a fixed text, and neither may
    // be read as a number.
    if (row == m_nTotalsRow.load() && (column.calc < 2 || column.calc == 7))
        return cell;
    switch (column.type) {
    case 1:
        if (column.maxLength >= 0)
            cell = cell.Left(std::min(column.maxLength, cell.GetLength()));
        break;
    case 2: {
        if (column.decimals >= 0)
            cell = FormatNumber(StringToDouble(cell), 12, column.decimals, column.padZeros);
        // The sign is judged after rounding, so 0.004 shown with two decimals counts as zero and
        // gets no plus. Mode 2 puts a plus before positive numbers; mode 3 removes the minus, the
        // first character, from negative ones.
        const double number = StringToDouble(cell);
        if (column.signMode == 2 && number > 0)
            cell = u"+" + cell;
        else if (column.signMode == 3 && number < 0)
            cell = cell.Mid(1);
        // The sign is set aside before grouping, since -123456 would otherwise become -,123,456.
        // Groups are cut from the right: with a comma, -1234567.5 gives 567, then 234, then 1, and
        // ends as -1,234,567.5. The cell uses a point up to here, and the column's decimal
        // separator replaces it on joining.
        if (!column.thousandsSeparator.IsEmpty()) {
            CString sign;
            if (!cell.IsEmpty() && (cell[0] == u'-' || cell[0] == u'+')) {
                sign = cell.Left(1);
                cell = cell.Mid(1);
            }
            const int point = cell.Find(u'.');
            const CString integer = point < 0 ? cell : cell.Left(point);
            CString grouped;
            for (int end = integer.GetLength(); end > 0; end -= 3) {
                const int start = std::max(0, end - 3);
                const CString group = integer.Mid(start, end - start);
                grouped = grouped.IsEmpty() ? group : group + column.thousandsSeparator + grouped;
            }
            const CString fraction = point < 0 ? CString() : cell.Mid(point + 1);
            cell = sign + grouped;
            if (point >= 0)
                cell += column.decimalSeparator + fraction;
        } else {
            cell.Replace(CString(u"."), column.decimalSeparator);
        }
        break;
    }
    case 3:
    case 4:
    case 8: {
        // Two steps: the value mask tells how the database writes the date or time and brings it
        // to the internal form, then the display mask lays that out. With one mask empty its step
        // is skipped, so parsing or formatting can happen alone.
        if (!column.valueMask.IsEmpty())
            cell = column.type == 3   ? ParseDateByPattern(cell, column.valueMask)
                   : column.type == 4 ? ParseTimeByPattern(cell, column.valueMask)
                                      : ParseDateTimeByPattern(cell, column.valueMask);
        if (!column.displayMask.IsEmpty())
            cell = column.type == 3   ? FormatDate(cell, column.displayMask)
                   : column.type == 4 ? FormatTime(cell, column.displayMask)
                                      : FormatDateTime(cell, column.displayMask);
        break;
    }
    default:
        break;
    }
    // Appended last, so that neither the length limit nor the number and date steps see it. An
    // empty cell of a data row gets the suffix too.
    if (!column.suffix.IsEmpty())
        cell += column.suffix;
    return cell;
}

ui::LRESULT CMyListCtrl::FindItem(const ui::NMLVFINDITEM& request)
{
    // Serves the search by typing in the list, which a list with owner data cannot do itself. It
    // compares the cached text of column 0, not the formatted one, and ignores case; -1 means not
    // found.
    if (m_nColumnCount == 0 || (request.lvfi.flags & ui::LVFI_STRING) == 0 || request.lvfi.psz == nullptr)
        return -1;
    const CString wanted(request.lvfi.psz);
    if (wanted.IsEmpty())
        return -1;
    const bool partial = (request.lvfi.flags & ui::LVFI_PARTIAL) != 0;
    const bool wrap = (request.lvfi.flags & ui::LVFI_WRAP) != 0;
    // During a fill the end of the rows is not known yet, so a row beyond the present count is
    // waited for. False therefore means that the Table really ends before this row.
    auto reachable = [this](int32_t row) {
        if (row >= m_nRowCount.load()) {
            WaitForRow(row);
            if (row >= m_nRowCount.load())
                WaitFillingEnd();
        }
        return row < m_nRowCount.load();
    };
    int32_t start = request.iStart;
    if (start < 0 || !reachable(start))
        start = 0;
    if (m_nRowCount.load() == 0)
        return -1;
    // With wrapping, five rows and a start at 3, the order is 3, 4, 0, 1, 2, and the loop ends
    // when it is back at 3. Without wrapping it gives up after row 4.
    int32_t i = start;
    do {
        CString cell = GetCellText(i, 0);
        if (partial)
            cell = cell.Left(std::min(cell.GetLength(), wanted.GetLength()));
        if (cell.CompareNoCase(wanted) == 0)
            return i;
        ++i;
        if (!reachable(i)) {
            if (!wrap)
                return -1;
            i = 0;
        }
    } while (i != start);
    return -1;
}

// ---- Rows ------------------------------------------------------------------------------------------

CString CMyListCtrl::GetCellText(int32_t row, int32_t column)
{
    // The worker may resize these vectors at any moment, so the text is copied out under the lock.
    // Only rows below the published count can be read; the spare space behind them gives empty
    // text.
    std::lock_guard lock(m_cacheLock);
    if (row < 0 || column < 0 || row >= m_nRowCount.load() || static_cast<size_t>(column) >= m_cells.size())
        return CString();
    const std::vector<CString>& cells = m_cells[static_cast<size_t>(column)];
    return static_cast<size_t>(row) < cells.size() ? cells[static_cast<size_t>(row)] : CString();
}

// Clearing keeps each vector's memory for the fill that follows; swapping with an empty vector
// gives it back. The capacity drops to 0 either way, so space must be made again before a cell is
// stored.
void CMyListCtrl::ReleaseRowCache(bool keepStorage)
{
    std::lock_guard lock(m_cacheLock);
    for (auto& cells : m_cells) {
        if (keepStorage)
            cells.clear();
        else
            std::vector<CString>().swap(cells);
    }
    m_cellBack.clear();
    m_cellText.clear();
    m_nRowCapacity = 0;
}

void CMyListCtrl::GrowRowCache(bool fromWorker)
{
    // Another thread may only grow the cache between fills; the worker grows it itself.
    if (!fromWorker)
        WaitFillingEnd();
    std::lock_guard lock(m_cacheLock);
    // Growth is more than double each time, which keeps copying rare in long fills: 202 rows
    // become 1404, then 3808. The colour vectors must grow in step, as they are indexed by the
    // same rows; their new entries are 0.
    const int32_t capacity = (m_nRowCapacity + 500) * 2;
    for (auto& cells : m_cells)
        cells.resize(static_cast<size_t>(capacity));
    for (auto* colours : {&m_cellBack, &m_cellText}) {
        for (CellColours& column : *colours) {
            column.colour.resize(static_cast<size_t>(capacity), 0);
            column.set.resize(static_cast<size_t>(capacity), 0);
        }
    }
    m_nRowCapacity = capacity;
}

// The caller must have made room for the row first. The cell stays invisible to GetCellText until
// PublishRow raises the row count past it.
void CMyListCtrl::StoreCell(int32_t row, int32_t column, CString cellText)
{
    std::lock_guard lock(m_cacheLock);
    m_cells[static_cast<size_t>(column)][static_cast<size_t>(row)] = std::move(cellText);
}

void CMyListCtrl::PublishRow()
{
    bool wake = false;
    {
        std::lock_guard lock(m_cacheLock);
        // Waking threads for each row would be costly, so waiters leave the smallest count they
        // need in m_nWakeAtRows. With 50 there, the fiftieth row wakes them and the mark returns
        // to its maximum; whoever still needs more sets it again in WaitForRowsLocked.
        wake = m_nRowCount.fetch_add(1) + 1 >= m_nWakeAtRows;
        if (wake)
            m_nWakeAtRows = INT32_MAX;
    }
    if (wake)
        m_rowsChanged.notify_all();
}

void CMyListCtrl::StoreRow(int32_t row, std::vector<CString>& cells)
{
    bool wake = false;
    {
        std::lock_guard lock(m_cacheLock);
        // The texts are moved out, so the caller's row is left for reuse and has to be filled
        // again before the next call. Storing and counting share one lock, so a reader finds
        // either the whole row or none of it.
        for (size_t c = 0; c < cells.size(); ++c)
            m_cells[c][static_cast<size_t>(row)] = std::move(cells[c]);
        wake = m_nRowCount.fetch_add(1) + 1 >= m_nWakeAtRows;
        if (wake)
            m_nWakeAtRows = INT32_MAX;
    }
    if (wake)
        m_rowsChanged.notify_all();
}

void CMyListCtrl::WaitForRowsLocked(std::unique_lock<std::mutex>& lock, int32_t rows)
{
    // The page's thread runs the work handed to it and takes the host's events between
    // short looks while a long fill goes on (the lock is free meanwhile, as in the wait).
    constexpr auto kServeLook = std::chrono::milliseconds(2);
    // A thread with work of its own to serve must not sleep for the whole fill, so it alternates
    // between that work and short waits. Other threads simply sleep until woken.
    const bool serving = platform::ServesPendingWork();
    while (m_bFilling.load() && m_nRowCount.load() < rows) {
        // Taking the minimum keeps the nearer goal of another waiting thread. It is set anew in
        // every round, because each wake-up resets it.
        m_nWakeAtRows = std::min(m_nWakeAtRows, rows);
        if (!serving) {
            m_rowsChanged.wait(lock);
            continue;
        }
        // The work served here may read cells and so need this lock itself; holding it would block
        // the thread on its own mutex. Rows may arrive meanwhile, hence the second test before
        // waiting.
        lock.unlock();
        platform::ServePendingWork();
        lock.lock();
        if (m_bFilling.load() && m_nRowCount.load() < rows) {
            m_nWakeAtRows = std::min(m_nWakeAtRows, rows);
            m_rowsChanged.wait_for(lock, kServeLook);
        }
    }
}

void CMyListCtrl::ClearBoundVariables()
{
    if (page == nullptr || appState == nullptr)
        return;
    for (const TableColumn& c : m_columns) {
        // Unlike the emptying in LoadColumns, this one also sets the type flag, so after the start
        // of a fill a variable bound to a number column is an empty number.
        const uint8_t flag = c.type == 2 ? kVariableNumber : kVariableText;
        if (c.globalVariable >= 0 && c.globalVariable <= 999)
            SetVariable(appState->globals, nullptr, nullptr, c.globalVariable, CString(), true, flag,
                        page->projectPrefix);
        if (c.pageVariable >= 0 && c.pageVariable <= 99)
            page->localVariables.Set(c.pageVariable, CString(), true, flag);
    }
}

void CMyListCtrl::WaitFillingEnd()
{
    std::unique_lock lock(m_cacheLock);
    // No fill reaches this row count, so only its end releases the wait.
    WaitForRowsLocked(lock, INT32_MAX);
}

// Waits for the whole fill, so the result is final and includes the blank and totals rows. Code
// that only needs the rows read so far uses m_nRowCount directly.
int32_t CMyListCtrl::GetRowCount()
{
    WaitFillingEnd();
    return m_nRowCount.load();
}

void CMyListCtrl::WaitForRow(int32_t row)
{
    if (row < 0)
        return;
    std::unique_lock lock(m_cacheLock);
    // Asks for ten rows beyond the wanted one, so row 0 waits for 11 rows. A shorter Table does
    // not block, since the end of the fill also releases the wait. The comparison keeps row + 11
    // from overflowing near the largest integer.
    WaitForRowsLocked(lock, row < INT32_MAX - 10 ? row + 11 : INT32_MAX);
}

void CMyListCtrl::WaitForRowCount(int32_t rows)
{
    std::unique_lock lock(m_cacheLock);
    WaitForRowsLocked(lock, rows);
}

void CMyListCtrl::StopFillingAndWait()
{
    if (m_bFilling.load())
        m_bStopFill.store(true);
    // Waiting comes before joining because this wait can serve pending work on the calling thread,
    // which a join cannot. Once the filling flag is down the worker has only its last notification
    // left, so the join is short.
    WaitFillingEnd();
    m_fillThread.Join();
}

// Returns a copy, as the worker adds a statement for each further page while others may be reading
// the list.
std::vector<CString> CMyListCtrl::ExecutedStatements()
{
    std::lock_guard lock(m_statementLock);
    return m_executedStatements;
}

void CMyListCtrl::NoteStatement(const CString& sql)
{
    std::lock_guard lock(m_statementLock);
    m_executedStatements.push_back(sql);
}

// ---- Filling -----------------------------------------------------------------------------------------

CString CMyListCtrl::PrepareDataSource()
{
    // The binding is built again once a profile changed (the application state's stamp
    // differs from the one it was built under), so the new profile serves.
    if (m_bBindingReady && m_strBindingStamp != appState->profileStamp.Version())
        m_bBindingReady = false;
    // Empty text means that nothing failed, not that a source exists; FillRowsOnce tests the
    // pointer afterwards. A binding that is still valid is used again without a new connection.
    if (m_nColumnCount == 0 || m_bBindingReady)
        return CString();
    if (m_nSourceType == 1)
        return CString();
    if (m_pDataSource)
        m_pDataSource->Close();
    m_pDataSource = std::make_unique<DataSource>(appState);
    m_strJoinCondition.Empty();
    m_strFromList.Empty();
    m_strSelectList.Empty();
    Database* project = appState->projectDatabase;
    const CString table = page->projectPrefix + u"MFPTD";
    const CString controlId = DecimalText(id);
    const CString columnsError = CString(kTableColumnsError) + u"\r\n";
    // Source type 2 builds its statement from the columns' own tables, so the connection comes
    // from a column row's PTDIDP. Other types connect with the profile named in the Table's
    // definition.
    if (m_nSourceType == 2) {
        Query first(project);
        if (!first.Execute(u"Select PTDIDP From " + table + u" Where PTDIDC = " + controlId + u" And PTDPAR=0", true)) {
            m_pDataSource.reset();
            return columnsError + first.errorText;
        }
        if (first.GetRowCount() < 1 || !first.MoveFirst()) {
            m_pDataSource.reset();
            return columnsError + u"No table to use was found!";
        }
        const CString firstTable = first.GetField(0);
        if (!m_pDataSource->Connect(page->projectPrefix, CString(), firstTable, true)) {
            // The text belongs to the data source, so it is copied before the source is released.
            // With the source gone and the binding not marked ready, the next fill tries the whole
            // preparation again.
            const CString error = m_pDataSource->errorText;
            m_pDataSource.reset();
            return error;
        }
    } else if (!m_pDataSource->Connect(m_strDatabasePrefix, m_strProfileId, CString(), true)) {
        const CString error = m_pDataSource->errorText;
        m_pDataSource.reset();
        return error;
    }
    if (m_nSourceType == 2) {
        // The binding needs naming settings of the connected source, which is why it is built only
        // after the connection has succeeded.
        TableBinding binding({m_pDataSource->uaqFlag, m_pDataSource->noLock, m_pDataSource->tablePrefix});
        const CString error = binding.ReadBindingRows(project, table, controlId);
        if (!error.IsEmpty()) {
            m_pDataSource->Close();
            m_pDataSource.reset();
            return columnsError + error;
        }
        m_strSelectList = binding.SelectList();
        m_strFromList = binding.FromList();
        m_strJoinCondition = binding.JoinCondition();
    }
    // Marked ready only when every step has worked, together with the profile stamp that the next
    // fill compares.
    m_bBindingReady = true;
    m_strBindingStamp = appState->profileStamp.Version();
    return CString();
}

CString CMyListCtrl::BuildStatement(ExecutionContext& context)
{
    if (m_nSourceType == 2) {
        CString statement = u"Select " + m_strSelectList + u" From " + m_strFromList;
        const SqlNaming naming{m_pDataSource->uaqFlag, m_pDataSource->noLock, m_pDataSource->tablePrefix};
        const FilterAndOrder parts = ResolveFilterAndOrder(*page, &context, m_strFormatMarker, m_strFilter,
                                                           m_strOrderBy, naming, statement);
        // Type 2 assembles its statement from the lists kept by PrepareDataSource, while filter
        // and order are resolved anew for each fill. Other types evaluate the stored query text
        // instead.
        AppendJoinFilterOrder(statement, m_strJoinCondition, parts, IsSqlTextMarker(m_strFormatMarker));
        return statement;
    }
    return EvaluateSqlExpression(*page, m_strQuery, &context, ExpressionOptions{});
}

CString CMyListCtrl::CloseSourceAndFail(CString text)
{
    if (m_pDataSource)
        m_pDataSource->Close();
    return text;
}

CString CMyListCtrl::FillRows(int32_t mode, int32_t, int32_t)
{
    // One fill at a time; one asked for on the filling thread runs after it.
    return m_fillGate.Run(mode, [this](int32_t fillMode) { return FillRowsOnce(fillMode); });
}

CString CMyListCtrl::FillRowsOnce(int32_t mode)
{

    // These two source types get no rows from a statement. They leave before anything is cleared,
    // so rows already in the Table stay.
    if (m_nSourceType == 0 || m_nSourceType == 1)
        return CString();
    m_strQueryText.Empty();
    // The order matters: the earlier worker must have ended before the stop flag is lowered, or it
    // would miss the request and go on writing into the cache of the new fill.
    StopFillingAndWait();
    m_bStopFill.store(false);
    if (m_nColumnCount == 0 || page == nullptr || appState == nullptr)
        return CString();

    // From here on posts of an earlier fill are stale.
    m_fillGeneration.fetch_add(1);
    m_nRowCount.store(0);
    ApplyItemCount(0, 0);
    m_nLastSelRow = -1;
    m_nLastSelColumn = -1;

    std::unique_ptr<ExecutionContext> context = MakeExecutionContext(appState->globals, page->projectPrefix);
    ClearBoundVariables();
    if (CString error = PrepareDataSource(); !error.IsEmpty())
        return error;
    if (!m_pDataSource)
        return CString();

    const CString statement = BuildStatement(*context);
    // The storage is kept because the new fill will need it again at once. No worker is running
    // here, so nothing else writes to the cache.
    ReleaseRowCache(true);
    m_bHasTotals = false;
    // Both must be reset before new rows are published, or FormatCellText would treat an ordinary
    // row at the old position as the blank or totals row.
    m_nBlankRow.store(-1);
    m_nTotalsRow.store(-1);
    for (TableColumn& c : m_columns) {
        // Calculations above 1 need a totals row, and one such column is enough to get it,
        // together with the blank row above it.
        if (c.calc > 1) {
            c.total = 0;
            m_bHasTotals = true;
        }
    }
    EvaluateColumnFormats(context.get());
    m_strQueryText = statement;
    m_sourceLocal = m_pDataSource->isLocal;
    m_nPageOffset = 0;
    // Only a local source gets its statement cut into pages; any other receives it unchanged. The
    // whole statement stays in m_strQueryText, from which each later page is composed.
    m_strPagedQuery = m_sourceLocal ? ComposePagedStatement(statement, kFillPageSize, 0) : statement;
    {
        std::lock_guard lock(m_statementLock);
        m_executedStatements.clear();
    }
    NoteStatement(m_strPagedQuery);
    // A fill that does not yield reads on without a pause, so its pages may come one after
    // the other from one statement; a yielding fill reads each page with its own statement,
    // so that the database is free between its pages.
    m_bPagesFromOneStatement = !(mode == kFillInBackground && g_backgroundYield.load());
    // The first page runs in the calling thread even for a background fill, so an error in the
    // statement comes back as a text to the caller. The worker finds the first page ready to read.
    if (!ExecutePage(*m_pDataSource))
        return CloseSourceAndFail(kTableQueryError + m_pDataSource->errorText);

    if (mode == kFillInBackground) {
        StartBackgroundFill(GetSafeHwnd());
        return CString();
    }
    m_fillWindow = GetSafeHwnd();
    if (FillWorker(mode) == 0)
        return kTableAddError;
    return CString();
}

void CMyListCtrl::StartBackgroundFill(ui::HWND window)
{
    m_fillWindow = window;
    // The fill counts as running before its thread exists, so a stop request, a row
    // deletion or the destructor that comes first is seen by the worker.
    m_bFilling.store(true);
    const bool started = m_fillThread.Start([this](std::stop_token) {
        FillWorker(kFillInBackground);
        {
            // Lowered under the lock that waiters hold while they test it. Otherwise a thread
            // could see the flag still up, miss the notification and then sleep with nobody left
            // to wake it.
            std::lock_guard lock(m_cacheLock);
            m_bFilling.store(false);
        }
        m_rowsChanged.notify_all();
    });
    if (!started) {
        // No thread: read the rows here rather than leave the Table empty.
        {
            // Lowered before the rows are read here, because a wait started by this same thread
            // during the fill would be for rows that only it can bring.
            std::lock_guard lock(m_cacheLock);
            m_bFilling.store(false);
        }
        FillWorker(kFillInline);
        m_rowsChanged.notify_all();
    }
}

bool CMyListCtrl::ExecutePage(DataSource& source)
{
    // Both statements are handed over in this case, the page's own and the whole one, with page
    // size and offset. Otherwise the page's statement is simply executed by itself.
    if (m_bPagesFromOneStatement && m_sourceLocal)
        return source.ExecutePage(m_strPagedQuery, m_strQueryText, kFillPageSize, m_nPageOffset);
    return source.Execute(m_strPagedQuery);
}

void CMyListCtrl::PostToWindow(ui::HWND window, ui::UINT message, int32_t rows, uint32_t generation)
{
    // Without a window the count is dropped; CreateControl announces the rows that exist when it
    // makes one.
    if (window)
        ui::PostMessage(window, message, static_cast<ui::WPARAM>(rows), static_cast<ui::LPARAM>(generation));
}

int32_t CMyListCtrl::FillWorker(int32_t mode)
{
    const bool background = mode == kFillInBackground;
    const bool postCounts = mode != kFillInlineQuiet;
    // Read once, so the pace stays the same for the whole fill even if the setting changes
    // meanwhile.
    const bool yield = background && g_backgroundYield.load();
    const uint32_t generation = m_fillGeneration.load();
    const ui::HWND window = m_fillWindow;
    DataSource& source = *m_pDataSource;
    // The worker posts its counts (tagged with the fill's generation); a fill in the
    // caller's thread sets them at once, and mode 3 only the final one.
    auto report = [&](ui::UINT message, int32_t rows) {
        if (background)
            PostToWindow(window, message, rows, generation);
        else if (message == kTableFillEndMessage)
            ApplyItemCount(rows, ui::LVSICF_NOSCROLL);
        else if (postCounts)
            ApplyItemCount(rows, ui::LVSICF_NOINVALIDATEALL | ui::LVSICF_NOSCROLL);
    };

    int32_t n = source.GetRowCount();
    {
        std::lock_guard lock(m_cacheLock);
        // Sized from the first page: 100 rows give room for 202. Longer results grow it in the
        // loop below.
        m_nRowCapacity = n + kInitialSpareRows;
        for (auto& cells : m_cells)
            cells.assign(static_cast<size_t>(m_nRowCapacity), CString());
    }
    int32_t stored = 0;
    // Sums are gathered locally and written to the columns after the last row, so a half-finished
    // total does not show up in them.
    std::vector<double> totals(m_columns.size(), 0.0);
    // The cells of the row being read, stored and published under one lock.
    std::vector<CString> row(static_cast<size_t>(m_nColumnCount));
    bool stopped = false;
    // The outer loop goes once per page and is skipped for an empty result, which still reaches
    // the totals step below. The stop flag is tested here and around every row, so a stop takes
    // effect within a row or so.
    while (n > 0 && !(stopped = m_bStopFill.load())) {
        if (source.MoveFirst()) {
            while (!source.IsEOF()) {
                if ((stopped = m_bStopFill.load()))
                    break;
                if (yield)
                    platform::Sleep(1);
                // Two places are kept free behind the data: with a capacity of 202 the cache grows
                // when 200 rows are stored, before the next one is written.
                if (stored + 2 >= m_nRowCapacity)
                    GrowRowCache(true);
                for (int32_t c = 0; c < m_nColumnCount; ++c) {
                    const TableColumn& column = m_columns[static_cast<size_t>(c)];
                    const int32_t sourceColumn = m_nSourceType == 3 ? column.sourceIndex : c;
                    CString& cell = row[static_cast<size_t>(c)];
                    cell = source.GetField(sourceColumn);
                    if (column.calc > 1) {
                        const double number = StringToDouble(cell);
                        double& total = totals[static_cast<size_t>(c)];
                        // Minimum and maximum start from the first row's value, because a start at
                        // 0 would beat every positive number in the minimum. The other
                        // calculations add up here; 3, 4 and 7 are completed or replaced in the
                        // totals row.
                        if (column.calc == 5)
                            total = stored == 0 ? number : std::min(total, number);
                        else if (column.calc == 6)
                            total = stored == 0 ? number : std::max(total, number);
                        else
                            total += number;
                    }
                }
                StoreRow(stored, row);
                if ((stopped = m_bStopFill.load()))
                    break;
                ++stored;
                // The first nine rows are reported one by one, so the visible part fills at once;
                // after that every tenth is enough: 10, 20, 30. A yielding fill also rests after
                // each report, which leaves the UI thread time to paint.
                if (stored < 10 || stored % 10 == 0) {
                    report(kTableFillCountMessage, stored);
                    if (yield)
                        platform::Sleep(10);
                }
                source.MoveNext();
            }
        }
        if (stopped || !HasNextPage(m_sourceLocal, m_strQueryText, n, kFillPageSize))
            break;
        m_nPageOffset += kFillPageSize;
        m_strPagedQuery = ComposePagedStatement(m_strQueryText, kFillPageSize, m_nPageOffset);
        NoteStatement(m_strPagedQuery);
        // A later page that fails ends the fill without totals, but the rows already published
        // stay. The box is shown directly only when the fill runs in the caller's thread.
        if (!ExecutePage(source)) {
            if (background)
                PostToWindow(window, kTableFillErrorMessage, stored, generation);
            else
                ui::MessageBox(window, kTablePageError, CString(), ui::MB_OK);
            source.Close();
            return 0;
        }
        n = source.GetRowCount();
    }
    // Brings in the rows since the last multiple of ten: with 57 rows the loop reported 50.
    report(kTableFillCountMessage, stored);
    source.Close();
    for (size_t c = 0; c < m_columns.size(); ++c)
        m_columns[c].total = totals[c];

    // A stopped fill keeps its rows but gets no totals: they would sum a part only.
    if (m_bHasTotals && !stopped) {
        if (stored + 2 > m_nRowCapacity)
            GrowRowCache(true);
        const int32_t blank = m_nRowCount.load();
        for (int32_t c = 0; c < m_nColumnCount; ++c)
            StoreCell(blank, c, CString());
        // The position is set before the row is published, so FormatCellText knows it as the blank
        // row from the moment it can be seen. The totals row below follows the same order.
        m_nBlankRow.store(blank);
        PublishRow();
        const int32_t totalsRow = blank + 1;
        for (int32_t c = 0; c < m_nColumnCount; ++c) {
            TableColumn& column = m_columns[static_cast<size_t>(c)];
            CString cell;
            if (column.calc > 1) {
                // For the values 10, 20 and 60 calculation 3 gives the average 30 and 4 the number
                // of rows, 3. The test for stored rows avoids a division by zero in an empty
                // Table, whose average stays 0.
                if (column.calc == 3 && stored > 0)
                    column.total /= stored;
                else if (column.calc == 4)
                    column.total = stored;
                // The number is stored with up to nine decimals, and the column's own decimals,
                // separators and suffix are applied only when FormatCellText shows it. Calculation
                // 7 puts its fixed text here.
                cell = column.calc == 7 ? column.calcText : FormatNumber(column.total, 12, 9, false);
            }
            StoreCell(totalsRow, c, std::move(cell));
        }
        m_nTotalsRow.store(totalsRow);
        PublishRow();
        // The final count includes the blank and totals rows, so 57 data rows are announced as 59.
        stored += 2;
    }
    report(kTableFillEndMessage, stored);
    return 1;
}
