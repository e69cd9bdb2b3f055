// The Table control (type 9): a report list view with owner data whose rows live in the
// control's row cache. The columns come from MFPTD, the options from the control's MFPGD
// row; a fill reads the rows from SQL page by page (200 rows a statement on local
// databases), on a worker thread that the Table owns or in the caller's thread, keeps
// the column totals and tells the list view how many rows there are as it goes.
// Readers on the UI thread wait for the rows they need (WaitForRow, GetRowCount,
// WaitFillingEnd). The statement texts are composed by StatementComposer.
#pragma once

#include "controls/CMyHeaderListCtrl.h"
#include "controls/FillGate.h"
#include "controls/StatementComposer.h"
#include "controls/CInPlaceEdit.h"
#include "foundation/CommandArgs.h"
#include "pages/ControlBase.h"
#include "pages/ControlContainer.h"
#include "platform/Threads.h"
#include "platform/ui/ListView.h"
#include "platform/ui/OwnerDraw.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class DataSource;
class ExecutionContext;

// Messages the fill worker posts to the Table's window; lParam is the fill's generation,
// so that a message of a replaced fill is dropped.
constexpr ui::UINT kTableFillCountMessage = ui::WM_USER + 0x210;  // wParam rows so far
constexpr ui::UINT kTableFillEndMessage = ui::WM_USER + 0x211;    // wParam rows in all
constexpr ui::UINT kTableFillErrorMessage = ui::WM_USER + 0x212;  // a later page failed
// Posted when every row lost its state; X6 follows when the selection is still empty.
constexpr ui::UINT kTableEmptySelectionMessage = ui::WM_USER + 28;
// Posted by a cell editor that has ended: the Table releases the finished editors.
constexpr ui::UINT kTableReleaseEditorMessage = ui::WM_USER + 0x213;
// The child id of the cell editor in its Table.
constexpr ui::UINT kCellEditorId = 1002;

// Texts the fill reports.
inline constexpr const char16_t* kTableColumnsError = u"Error reading the columns from the ListView!";
inline constexpr const char16_t* kTableQueryError = u"Error executing query!\r\n";
inline constexpr const char16_t* kTableAddError = u"Error adding records to table control!";
inline constexpr const char16_t* kTablePageError = u"Error filling a ListView!";

// Fill modes: a worker thread; the caller's thread; the caller's thread with the count
// posted only at the end.
constexpr int32_t kFillInBackground = 1;
constexpr int32_t kFillInline = 2;
constexpr int32_t kFillInlineQuiet = 3;

// One column of the Table (an MFPTD row).
struct TableColumn {
    CString title;                // PTDTXT
    int32_t align = 0;            // PTDALI: 2 centre, 3 right, other left
    int32_t width = 0;            // pixels
    int32_t designWidth = 0;      // PTDWDT; -1 once a command set the width
    int32_t globalVariable = -1;  // PTDVAR: VAR(n) when 0 to 999
    int32_t pageVariable = -1;    // PTDLVR: LVAR(n) when 0 to 99
    int16_t type = 0;             // PTDIPT: 1 text, 2 number, 3 date, 4 time, 8 date and time
    int16_t decimals = 0;         // number column: -1 unformatted
    int32_t maxLength = -1;       // text column
    CString displayMask;          // PTDMSK
    CString valueMask;            // PTDMKV
    int16_t calc = 0;             // PTDCAL: 2 sum, 3 average, 4 count, 5 min, 6 max, 7 fixed text
    CString calcText;             // PTDCAT
    double total = 0;
    bool wrap = false;            // PTDMLT = "1"
    int32_t visible = 1;          // PTDVSB not 0
    int32_t signMode = 0;         // PTDSGN
    CString thousandsSeparator;
    CString decimalSeparator = u".";
    bool padZeros = false;        // PTDRZS = 1
    CString suffix;
    int32_t sourceIndex = 0;      // source type 3: the result column (PTDIND - 1)
    // The stored expressions, evaluated again at every fill.
    CString decimalsExpression;   // PTDRND
    CString thousandsExpression;  // PTDTSP
    CString decimalExpression;    // PTDDSP
    CString suffixExpression;     // PTDSFX
};

class CMyListCtrl : public ui::ListViewControl,
                    public ControlBase,
                    public BackgroundFilling,
                    public SelectableControl,
                    public TableRowAccess {
public:
    CMyListCtrl();
    ~CMyListCtrl() override;

    static const char16_t* RuntimeClassName() { return u"CMyListCtrl"; }

    // ---- Configuration (the loader) -----------------------------------------------------------
    void SetHeaderStyle(bool shown, int32_t fontSize, const CString& textColor, int32_t fontStyle,
                        const CString& backColor);
    void SetAdvancedStyle(bool advanced, bool directEdit, int32_t rowHeight, bool transparent, ui::COLORREF rowColor0,
                          ui::COLORREF rowColor1, ui::COLORREF selectedBack, ui::COLORREF selectedText,
                          int32_t selectionMode, bool editOnClick, bool editOnDoubleClick, bool editOnEnter);
    // Reads the columns from MFPTD; failures are shown in a message box.
    void LoadColumns();

    // ---- Filling ------------------------------------------------------------------------------
    // Stops a running fill, builds the data source and the statement, runs the first page
    // and reads the rows (mode 1 on the worker thread). The error text, empty on success
    // or when there is nothing to fill.
    CString FillRows(int32_t mode, int32_t first = -1, int32_t second = -1);
    // One fill, under the fill gate.
    CString FillRowsOnce(int32_t mode);
    CString PrepareDataSource();
    int32_t FillWorker(int32_t mode);
    void GrowRowCache(bool fromWorker);
    void ClearBoundVariables();
    void WaitFillingEnd();
    int32_t GetRowCount();
    void WaitForRow(int32_t row);
    // Waits while a fill runs and fewer than `rows` rows are loaded.
    void WaitForRowCount(int32_t rows);
    // Asks a running fill to stop and waits until it has ended.
    void StopFillingAndWait() override;
    // The page commands' view (ControlCommandHooks.cpp): every row deleted, the filling
    // asked to stop.
    void ResetToStartState() override;
    void RequestStopFilling() override;
    std::vector<CString> GetColumnCells(int32_t column) override;
    bool IsFilling() const { return m_bFilling.load(); }
    // The generation of the latest fill (grows with every FillRows that starts one).
    uint32_t FillGeneration() const { return m_fillGeneration.load(); }

    // ---- Events -------------------------------------------------------------------------------
    // Raises X6 (in cell selection only when the row or column changed).
    void SelectionChanged();
    // The selected row's cells into the bound VAR(n) and LVAR(n).
    void StoreRowInBoundVariables(int32_t row);
    // The selection mark when a row is selected, else -1; list messages still pending
    // after a posted selection change are handled first.
    int32_t GetSelectedRow();
    // The page's selected-index query (127) reads the selected row.
    int32_t GetSelectedIndex() override { return GetSelectedRow(); }
    // Raises X15 and runs the actions bound to the key; 1 when no action ran (the key
    // is unhandled), 0 when one ran or the window is gone afterwards.
    int32_t KeyPressed(int32_t keyCode);
    // Reads the key-bound actions of the Table (MFACT rows whose event is a key code).
    void LoadKeyActions();
    int32_t KeyActionCount() const { return m_nKeyActionCount; }
    // The column (from 1) of the last header tap.
    int32_t ClickedColumn() const { return m_nClickedColumn; }

    // ---- Display ------------------------------------------------------------------------------
    // The text a cell shows: the column's length limit, number, date and time formats and
    // suffix; the blank row and the totals row of text columns unchanged.
    CString FormatCellText(int32_t row, int32_t column, CString cell);
    // Column widths: in design units, or -1 (fit the cells) and -2 (the cells and the
    // title); the list view's result, 1 without a window.
    ui::LRESULT SetColumnWidth(int32_t column, int32_t width);
    ui::LRESULT SetColumnVisible(int32_t column, bool visible);
    int32_t GetColumnWidth(int32_t column);
    ui::LRESULT SetColumn(int32_t column, const ui::LVCOLUMN& record);
    ui::LRESULT SetColumnOrderArray(int32_t count, const int32_t* order);
    // Pixel widths again from the design widths (columns whose width a command set keep it).
    void RescaleColumns();
    // Cell colours (advanced style only): a negative row or column means all of them.
    // 1 done, 0 refused.
    int32_t SetCellColors(int32_t row, int32_t column, bool setBack, ui::COLORREF back, bool setText,
                          ui::COLORREF textColour, bool redraw);
    int32_t GetCellColors(int32_t row, int32_t column, ui::COLORREF* back, ui::COLORREF* textColour);
    // The rectangle of the cell at a display position: the whole cell or its text area.
    void GetCellRect(int32_t row, int32_t position, ui::RECT* rect, bool whole);
    // The row under a point (-1 none) and the display position of the column under it.
    int32_t HitTestCell(ui::POINT point, int32_t* position);
    // Opens the cell editor on a row and display position; null when refused.
    CInPlaceEdit* EditCell(int32_t row, int32_t position);
    CInPlaceEdit* CurrentEditor() const { return m_pInPlaceEdit; }
    int32_t FindRowByNumber(int32_t start, int32_t column, double number);
    void SetSelectedColumn(int32_t position);
    // The selection mode (3: cell selection) and the selected cell's column (-1 none).
    int32_t SelectionMode() const { return m_nSelectionMode; }
    int32_t SelectedColumn() const { return m_nSelectedColumn; }
    void RedrawFocusRows();
    void RedrawRows(bool wait);
    // Handles the Table's pending list and paint messages (after a container repaint).
    void PumpPendingMessages();
    void AfterRepaint() override { PumpPendingMessages(); }
    // Draws one row of an advanced-style Table.
    void DrawItem(const ui::DRAWITEMSTRUCT& draw);

    // ---- Rows ---------------------------------------------------------------------------------
    // The text of a stored cell; empty outside the rows stored so far.
    CString GetCellText(int32_t row, int32_t column);
    // Selects a row (-1: none) and stores it in the bound variables; the list view
    // reports the change (and X6 follows) once the message loop runs.
    int32_t SelectRow(int32_t row) override;
    // The rows once the filling has ended; the blank and totals rows follow the data rows
    // when the last fill completed with totals (a stopped fill, or rows deleted, leave none).
    int32_t GetRowsAfterFilling(bool& hasTotals) override;
    // A cell as the project reads it (waiting for its row): a date, time or date-time
    // laid out by its column's value mask; empty for a row that is not loaded.
    CString GetCellValue(int32_t row, int32_t column);
    // The same without waiting.
    CString MaskedCellValue(int32_t row, int32_t column);
    // Writes a cell as given; 1 stored, 0 refused (a row or column that does not exist).
    int32_t SetCellValue(int32_t row, int32_t column, const CString& cellText, bool redraw, bool reselect);
    // Inserts an empty row at a position (negative or past the end: appends); its index.
    int32_t InsertRow(int32_t position, bool reselect);
    // Deletes a loaded row, or every row (-1, which stops a running fill).
    void DeleteRow(int32_t row);
    // The first row from `start` whose cell equals the text (case ignored unless exact);
    // a date or time text is read with its column's value mask first.
    int32_t FindText(int32_t start, int32_t column, bool exact, const CString& text);
    void OpenRowGap(int32_t position);
    // The system's automatic gestures for the Table's window (once known missing, never again).
    void SetAutoGesture(bool flag);
    // Rows stored so far (blank and totals rows included), without waiting.
    int32_t StoredRowCount() const { return m_nRowCount.load(); }
    int32_t ColumnCount() const { return m_nColumnCount; }
    const TableColumn& Column(int32_t index) const { return m_columns[static_cast<size_t>(index)]; }
    int32_t BlankRow() const { return m_nBlankRow.load(); }
    int32_t TotalsRow() const { return m_nTotalsRow.load(); }
    // The statement of the last fill without paging, and the page statements it ran.
    const CString& QueryText() const { return m_strQueryText; }
    std::vector<CString> ExecutedStatements();

    // Background fills yield to the UI thread after each row (1 ms) and after each posted
    // count (10 ms); off, a fill reads as fast as it can (benchmarks, long test tables).
    static void SetBackgroundYield(bool on);

    // ---- ControlBase --------------------------------------------------------------------------
    void Show(bool show) override;
    void RecreateGdiObjects() override;
    void SetForeColor(const CString& color) override;
    void SetBackColor(const CString& color) override;
    void SetBorder(int32_t kind) override;
    void Enable(bool enable) override;
    ui::Window* GetWindow() override { return GetSafeHwnd() ? static_cast<ui::Window*>(this) : nullptr; }
    void Relayout() override;
    void SetValue(const CString& newValue) override { value = newValue; }
    CString GetValue() override { return value; }
    void SetText(const CString& newText) override { text = newText; }
    CString GetText() override { return text; }
    int32_t GetItemCount() override { return GetRowCount(); }
    // The page refresh: FillRows with the fill option (DataControlRefresh.cpp).
    CString RefreshContent(int32_t fillOption, int32_t first, int32_t second) override;
    // Waits for row n - 1 and selects it; 0 clears every selection (DataControlRefresh.cpp).
    void SelectEntry(int32_t position) override;
    int32_t CreateControl(ui::HWND parent, int32_t windowId) override;
    void DestroyControl() override;
    void LoadClassSettings(const ControlDefinitionRow& row, const ControlLoadContext& context) override;
    bool SetChangeEventEnabled(bool enabled) override;
    void SetEventFlags(const CString& events) override;

    // ---- Window -------------------------------------------------------------------------------
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    bool PreTranslateMessage(ui::MSG* msg) override;
    bool OnChildNotify(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* result) override;

    // Options read from the definition (public for the display and the commands).
    bool m_bShowHeader = false;
    int32_t m_nGridLines = 0;
    ui::COLORREF m_crGridLine = 0;
    bool m_bAdvancedStyle = false;
    bool m_bDirectEdit = false;
    int32_t m_nRowHeight = 0;
    int32_t m_nFirstColumnAlign = 0;
    bool m_bEditOnClick = false;
    bool m_bEditOnDoubleClick = false;
    bool m_bEditOnEnter = false;
    uint8_t m_bSkipNextEnter = 0;  // set by the cell editor that Enter ended
    ui::COLORREF m_crRowColor0 = 0;
    ui::COLORREF m_crRowColor1 = 0;
    ui::COLORREF m_crSelectedBack = 0;
    ui::COLORREF m_crSelectedText = 0;
    int32_t m_nSelectionMode = 0;
    int32_t m_nSelectedColumn = -1;
    int32_t m_nLastSelColumn = -1;
    int32_t m_nLastSelRow = -1;
    bool m_bTransparent = false;
    int32_t m_nHeaderFontSize = 10;
    CString m_strHeaderTextColor;
    int32_t m_nHeaderFontStyle = 0;
    CString m_strHeaderBackColor;
    std::vector<int32_t> m_pColumnOrder;
    // The order as the last column-order command wrote it, one entry per column: entries
    // may repeat or name no column (-1), and a short list leaves 0. The order shown,
    // m_pColumnOrder, is this one completed to hold every column once.
    std::vector<int32_t> m_writtenColumnOrder;
    bool m_bHasClick = true, m_bHasGetFocus = true, m_bHasLoseFocus = true, m_bHasSelChange = true,
         m_bHasDoubleClick = true, m_bHasKeyPressed = true, m_bHasColumnHeaderClicked = true,
         m_bHasCellValueModified = true, m_bHasRClick = true;
    CString m_strFormatMarker;
    CString m_strFilter;
    CString m_strOrderBy;
    int32_t m_nSourceType = 0;
    CString m_strQuery;
    CString m_strProfileId;
    CString m_strDatabasePrefix;
    bool m_bAnyWrap = false;
    bool m_bEditing = false;
    bool m_bNoAutoGesture = false;
    // The header's colours and font (the header draws with them).
    ui::HFONT HeaderFont() const { return m_fontHeader; }

private:
    void StartBackgroundFill(ui::HWND window);
    void PostToWindow(ui::HWND window, ui::UINT message, int32_t rows, uint32_t generation);
    // Runs the page statement of the fill (m_strPagedQuery at m_nPageOffset).
    bool ExecutePage(DataSource& source);
    CString BuildStatement(ExecutionContext& context);
    void EvaluateColumnFormats(ExecutionContext* context);
    // Drops the cached cells; a refill keeps the storage (`keepStorage`) to fill it again.
    void ReleaseRowCache(bool keepStorage = false);
    void StoreCell(int32_t row, int32_t column, CString cellText);
    void PublishRow();
    // Stores the cells of a row (moved from `cells`, one per column) and publishes it.
    void StoreRow(int32_t row, std::vector<CString>& cells);
    // Waits while a fill runs and fewer than `rows` rows are published (INT32_MAX: until
    // the fill ends); called with m_cacheLock held.
    void WaitForRowsLocked(std::unique_lock<std::mutex>& lock, int32_t rows);
    CString CloseSourceAndFail(CString text);
    void NoteStatement(const CString& sql);
    void ApplyItemCount(int32_t rows, ui::LPARAM flags);
    bool RaiseTableEvent(const char16_t* code, const char16_t* traceWord, bool nameInEndTrace);
    // The reflected notifications that raise events; true when handled.
    bool HandleNotification(const ui::NMHDR& header, ui::LPARAM lParam);
    // The type-ahead search of the list view (LVN_ODFINDITEM) over column 0.
    ui::LRESULT FindItem(const ui::NMLVFINDITEM& request);

    // Display handlers (the list view's messages adapted to the Table's options).
    bool HandleDisplayMessage(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* result);
    ui::LRESULT OnSetColumnWidth(ui::WPARAM column, ui::LPARAM width);
    void SendColumnWidth(int32_t column, int32_t width);
    void InvalidatePageUnderTable();
    void EraseBackground(ui::HDC dc);
    // Selection and editing handlers.
    bool HandleSelectionMessage(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* result);
    bool OnButtonDown(ui::UINT message, ui::LPARAM lParam);
    bool HandleCellSelectionKey(ui::UINT key);
    void ScrollToSelectedColumn();
    void OnEndLabelEdit(const ui::NMLVDISPINFO& info);
    void StartEditingSelectedCell();
    void EndRunningEdit();
    void ReleaseFinishedEditors();
    bool OnKeyMessage(ui::UINT message, ui::UINT key);
    void PostItemState(int32_t row, ui::UINT state, ui::UINT mask);
    // Row edits move the colours with the cells (called under m_cacheLock).
    void MoveRowLocked(int32_t from, int32_t to);
    void ClearRowLocked(int32_t row);
    // The text a cell shows, as the list view gets it.
    CString DisplayText(int32_t row, int32_t column);
    // The parent hands the Table its notifications itself (see CreateControl).
    void HookParentNotifications(ui::HWND parent);
    ui::HWND m_hookedParent;
    int m_parentHook = 0;

    std::vector<TableColumn> m_columns;
    int32_t m_nColumnCount = 0;

    // Binding of source type 2, and under which profile stamp it was built.
    CString m_strJoinCondition;
    CString m_strFromList;
    CString m_strSelectList;
    bool m_bBindingReady = false;
    CString m_strBindingStamp;

    // The fill. The flags are shared with the worker; the data source and the texts
    // below are touched by one thread at a time (FillRows starts no worker before the
    // previous one has ended).
    FillGate m_fillGate;
    std::atomic<bool> m_bFilling{false};
    std::atomic<bool> m_bStopFill{false};
    std::atomic<uint32_t> m_fillGeneration{0};
    std::unique_ptr<DataSource> m_pDataSource;
    bool m_sourceLocal = true;
    CString m_strQueryText;
    int32_t m_nPageOffset = 0;
    CString m_strPagedQuery;
    bool m_bPagesFromOneStatement = false;  // the pages may come from one statement (DataSource::ExecutePage)
    platform::Thread m_fillThread;
    ui::HWND m_fillWindow;

    // The row cache: per column a vector of cell texts. The worker stores and grows it
    // under m_cacheLock; readers take the lock too, and wait on m_rowsChanged.
    std::mutex m_cacheLock;
    std::condition_variable m_rowsChanged;
    std::vector<std::vector<CString>> m_cells;
    int32_t m_nRowCapacity = 0;
    std::atomic<int32_t> m_nRowCount{0};
    // The lowest row count a waiter waits for: a published row wakes the waiters only
    // once the count reaches it (the end of a fill wakes them always).
    int32_t m_nWakeAtRows = INT32_MAX;
    bool m_bHasTotals = false;
    std::atomic<int32_t> m_nBlankRow{-1};
    std::atomic<int32_t> m_nTotalsRow{-1};

    std::mutex m_statementLock;
    std::vector<CString> m_executedStatements;

    int32_t m_nClickedColumn = 0;
    CString m_eventList;
    ui::HFONT m_fontHeader = nullptr;

    // Cell colours of the advanced style, per column and row (each pair made on first
    // use, grown with the cells, dropped by the next fill); guarded by m_cacheLock.
    struct CellColours {
        std::vector<ui::COLORREF> colour;
        std::vector<uint8_t> set;
    };
    std::vector<CellColours> m_cellBack;
    std::vector<CellColours> m_cellText;

    // The key-bound actions, in ACTORD order; -1 until read.
    std::vector<CommandArgs> m_pKeyActions;
    std::vector<int32_t> m_pKeyCodes;
    std::vector<int32_t> m_pKeyCommands;
    int32_t m_nKeyActionCount = -1;

    // The open cell editor, and the editors whose editing ended (released once their
    // handlers have returned).
    CInPlaceEdit* m_pInPlaceEdit = nullptr;
    std::vector<std::unique_ptr<CInPlaceEdit>> m_editors;

    CMyHeaderListCtrl m_header;
};
