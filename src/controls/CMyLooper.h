// The Looper control (type 13): a scrolling area that repeats one small layout of
// controls (the item layout, the MFPGD rows whose parent is the Looper) once per row of
// an SQL result. Each repetition is an item page, a control container of its own; the
// row's values reach its controls through the column bindings of MFPTD. A fill reads
// the rows page by page (200 rows a statement on local databases) on a worker thread
// the Looper owns or in the caller's thread. Only the item pages in view (and the
// current one) have windows; the layout pass gives and takes them as the view scrolls.
// The statement texts are composed by StatementComposer; events go through RaiseEvent.
#pragma once

#include "controls/FillGate.h"
#include "controls/StatementComposer.h"
#include "foundation/CommandArgs.h"
#include "pages/ControlBase.h"
#include "pages/ControlContainer.h"
#include "platform/Threads.h"
#include "platform/ui/Dialog.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class DataSource;
class ExecutionContext;
class Query;

// Messages the fill posts to the Looper's window; lParam is the fill's generation, so
// that a message of a replaced fill is dropped.
constexpr ui::UINT kLooperLayoutMessage = ui::WM_USER + 5;          // wParam items so far
constexpr ui::UINT kLooperItemAddedMessage = ui::WM_USER + 6;       // wParam the new item
constexpr ui::UINT kLooperNestedRefreshMessage = ui::WM_USER + 0x220;  // wParam the item, -1 option off
constexpr ui::UINT kLooperFillErrorMessage = ui::WM_USER + 0x221;   // a later page failed

// Texts the Looper reports.
inline constexpr const char16_t* kLooperColumnsError = u"Error reading the columns from the Looper!";
inline constexpr const char16_t* kLooperConnectError = u"Error connecting to database!\r\n";
inline constexpr const char16_t* kLooperQueryError = u"Error executing query!\r\n";
inline constexpr const char16_t* kLooperAddError = u"Error adding records to table control!";
inline constexpr const char16_t* kLooperPageError = u"Error filling a Looper!";

// Fill modes: a worker thread; the caller's thread with layout passes as it goes; the
// caller's thread with one layout pass at the end.
constexpr int32_t kLooperFillInBackground = 1;
constexpr int32_t kLooperFillInline = 2;
constexpr int32_t kLooperFillInlineQuiet = 3;

// The default mark colour of the current item (selection colour "-2").
inline constexpr const char16_t* kLooperDefaultMarkColor = u"041164204";

class CMyLooper : public ui::Dialog, public ControlBase, public LooperItems, public BackgroundFilling,
                  public SelectableControl {
public:
    CMyLooper();
    // Stops a running fill and joins its thread before anything it uses goes.
    ~CMyLooper() override;

    static const char16_t* RuntimeClassName() { return u"CMyLooper"; }

    // ---- Settings (the loader) -------------------------------------------------------------------
    // Reads the item layout (two queries kept for the Looper's life) and the column
    // bindings of MFPTD. False (after a message box) when either read failed.
    bool LoadItemLayout();

    // ---- Filling --------------------------------------------------------------------------------
    // Empty text on success or when nothing is bound, else the error. Mode 1 fills on the
    // worker thread (2 instead when the Looper has ItemAdded). With the first refresh
    // option set, the data-bound controls of each new item are refreshed with the item
    // current (on the page's thread, before the next item is made: a background fill
    // runs until the page has refreshed every item it made); in the caller's thread their
    // failures are the result, in the background the first is shown in a message box.
    CString FillItems(int32_t mode, int32_t second = 0) override;
    // One fill, under the fill gate.
    CString FillOnce(int32_t mode);
    CString PrepareSource();
    // Makes the item pages from the executed statement; 0 only when a later page failed.
    // The nested refresh and the ItemAdded event are the Looper's settings as the page's
    // thread read them when the fill began: the page may change them while a fill runs.
    int32_t FillLoop(int32_t mode, bool nestedRefresh, bool itemAdded);
    void WaitFillingEnd();
    void StopFillingAndWait() override;
    // The page commands' view (ControlCommandHooks.cpp): every item deleted, the filling
    // asked to stop.
    void ResetToStartState() override;
    void RequestStopFilling() override;
    bool IsFilling() const { return m_filling.load(); }
    uint32_t FillGeneration() const { return m_fillGeneration.load(); }
    // The statement of the last fill without paging, and the page statements it ran.
    const CString& QueryText() const { return m_baseQuery; }
    std::vector<CString> ExecutedStatements();
    // Background fills yield (1 ms an item, 10 ms a layout request); off for benchmarks.
    static void SetBackgroundYield(bool on);

    // ---- Items ----------------------------------------------------------------------------------
    // Item count after waiting for the fill to end.
    int32_t GetItemCount() override;
    // Items made so far, without waiting.
    int32_t StoredItemCount() const { return m_itemCount.load(); }
    void WaitForItem(int32_t index);
    ControlContainer* GetCurrentItem() override;
    ControlContainer* GetItem(int32_t index) override;
    int32_t GetCurrentIndex() override { return m_currentIndex.load(); }
    int32_t GetItemPageCount() override { return GetItemCount(); }
    void RelayoutItems() override { RefreshLayout(); }
    int32_t GetSelectedIndex() override { return m_currentIndex.load(); }
    // An empty item page at the position (appended when out of range); the position used.
    int32_t AddItem(int32_t position);
    // 1 when the value went to the control bound to column k of item n.
    int32_t SetItemColumnValue(int32_t itemIndex, int32_t column, const CString& text);
    // One item, or with -1 every item.
    void DeleteItem(int32_t index);
    void StopItemBlinking();
    int32_t ColumnCount() const { return static_cast<int32_t>(m_columnControlIds.size()); }
    int32_t ColumnControlId(int32_t column) const { return m_columnControlIds[static_cast<size_t>(column)]; }

    // ---- Events ---------------------------------------------------------------------------------
    int32_t SelectionChanged(int32_t index, bool scroll);
    void SelectAtPoint(int32_t x, int32_t y);
    void ItemAdded(int32_t index);
    void Click();

    // ---- Layout ---------------------------------------------------------------------------------
    void LayoutItems(int32_t count);
    void RefreshLayout();
    void EnsureVisible(int32_t index);
    void ClampScroll();
    // Repaints the data-bound labels (kind 14) of the items that have windows, when the
    // first of n items has such labels.
    void RepaintItemLabels(int32_t count);
    void OnScroll(int32_t code, int32_t position);
    // Pixel positions along the scroll direction are 64-bit: lines × step exceeds 32 bits
    // for many rows of tall cells.
    int64_t ScrollPosition() const { return m_scrollPosition; }
    int64_t ScrollDivisor() const { return m_scrollDivisor; }
    int64_t TotalExtent() const { return m_totalExtent; }
    int32_t VisibleExtent() const { return m_visibleExtent; }
    int32_t Step() const { return m_step; }
    int32_t FirstLaidOut() const { return m_firstLaidOut; }
    int32_t LastLaidOut() const { return m_lastLaidOut; }
    // The pixel origin of item i's cell with the current scroll position.
    ui::POINT CellOrigin(int32_t index) const;
    bool IsHorizontal() const;
    int32_t CellsPerLine() const;

    // ---- ControlBase ----------------------------------------------------------------------------
    void Show(bool show) override;
    void RecreateGdiObjects() override {}
    void SetBackColor(const CString& color) override;
    void SetBorder(int32_t kind) override;
    void Enable(bool enable) override;
    ui::Window* GetWindow() override { return GetSafeHwnd() ? static_cast<ui::Window*>(this) : nullptr; }
    void Relayout() override;
    void SetValue(const CString& newValue) override { value = newValue; }
    CString GetValue() override { return value; }
    void SetText(const CString& newText) override { text = newText; }
    CString GetText() override { return text; }
    void SetWidth(int32_t width) override;
    void SetHeight(int32_t height) override;
    int32_t CreateControl(ui::HWND parent, int32_t windowId) override;
    void DestroyControl() override;
    void LoadClassSettings(const ControlDefinitionRow& row, const ControlLoadContext& context) override;
    void SetEventFlags(const CString& events) override;
    // The page refresh: FillItems with the fill option (DataControlRefresh.cpp).
    CString RefreshContent(int32_t fillOption, int32_t first, int32_t second) override;
    // Waits for item n - 1 and makes it current (X6 when it changes); 0: no item.
    void SelectEntry(int32_t position) override;

    // ---- Window ---------------------------------------------------------------------------------
    ui::BOOL OnInitDialog() override;
    ui::BOOL OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) override;
    bool PreTranslateMessage(ui::MSG* msg) override;
    bool EnterToCurrentItem(ui::MSG* msg);
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

    // ---- Settings (MFPGD) -----------------------------------------------------------------------
    std::array<int32_t, 2> cellWidth{};      // PGDCWP, PGDCWL (design units)
    std::array<int32_t, 2> cellHeight{};     // PGDCHP, PGDCHL
    std::array<int32_t, 2> direction{};      // PGDLOP, PGDLOL: 2 horizontal, else vertical
    std::array<int32_t, 2> cellsPerLine{1, 1};  // PGDNCP, PGDNCL, at least 1
    CString selectionColor;                  // PGDSRB; "-2" the default mark
    int32_t selectionMode = 0;               // PGDSLT: 2 framed, 3 filled
    CString formatMarker;                    // PGDFVR
    CString filterText;                      // PGDFLT
    CString orderText;                       // PGDORB
    int32_t sourceType = 0;                  // PGDTOS: 2 MFPTD tables, 3 the SQL text
    CString sqlText;                         // PGDSQA
    CString tableText;                       // PGDIDP
    CString databasePrefix;                  // from PGDDBP
    bool hasClick = true, hasSelectionChanged = true, hasRClick = true, hasItemAdded = true;

private:
    // A new item page; in a fill that takes over the items of the last fill, the next of
    // them (its windows kept) when one is left.
    std::unique_ptr<ControlContainer> MakePanel(ui::HWND parent);
    // Whether this fill may take over the items of the last one instead of making them
    // anew: they were made in the page's thread from the same layout for the same
    // orientation, hold Labels and Images only (whose whole state is their layout row and
    // what the fill gives them), and no command has run since that fill but the one that
    // asks for this (so none can have changed them).
    bool CanTakeOverItems() const;
    // The items become the spare ones a fill takes over (their windows stay).
    void TakeOverItems();
    // The spare items no fill took over go, with their windows.
    void DropSpareItems();
    // What a fill in the page's thread leaves for the next to take over.
    void NoteItemsMade(int32_t mode);
    void PublishPanel(int32_t position, std::unique_ptr<ControlContainer> panel);
    void ApplyColumns(ControlContainer& panel, DataSource& source);
    // Marks the controls of item page `index` for a refresh and runs the page's refresh
    // over them with that item current; the failures' text.
    CString RefreshItemControls(int32_t index);
    // A background fill shows the first failure of its items' refresh in a message box.
    void ReportItemFailures(const CString& failures, uint32_t generation);
    void StartBackgroundFill();
    void Post(ui::UINT message, int32_t wParam, uint32_t generation);
    // Hands the message to the fill's window and waits until it is handled.
    void Send(ui::UINT message, int32_t wParam, uint32_t generation);
    // Waits until `done` (which reads atomics only), serving the page's sent work.
    void WaitUntil(const std::function<bool()>& done);
    // Runs the paged statement of the current offset.
    bool ExecutePage();
    void NoteStatement(const CString& sql);
    CString BuildStatement(ExecutionContext& context);
    void ClearItems();
    void ComputeExtents();
    void SetBarPosition();
    // Pixels along the scroll direction in scroll-bar units.
    int32_t BarUnits(int64_t pixels) const;
    // The items in view for `count` items (a step above 0): first and last, at most count - 1.
    void VisibleRange(int32_t count, int32_t& first, int32_t& last) const;
    // Invalidates the kind-14 labels of the given panels (RepaintItemLabels' work).
    void RepaintLabelsOf(int32_t count, const std::vector<ControlContainer*>& panels);
    ui::RECT CellRect(int32_t index) const;
    // Paints the background, the current item's fill (selection mode 3), the window-less
    // elements of the items in view and, with `marks`, the frame of selection mode 2;
    // Looper client point `shift` lands on (0, 0) of the device context. With `marks`
    // (the Looper's own paint) every item in view is drawn; without (the brush of one
    // item control) only the items whose cells, widened by the reach of the items'
    // Shapes beyond their cells, meet the area: the pixels are the same.
    void PaintUnderItems(ui::HDC dc, const ui::RECT& area, ui::POINT shift, bool marks);
    // The brush of a transparent item control: what the Looper paints under its client
    // area. The caller owns it.
    ui::HBRUSH MakeItemControlBrush(ui::HWND control);
    // How far the Shapes and radio groups of the items first to last reach beyond their
    // cells (pixels left, top, right, bottom; at least 0). Kept while the items, the
    // cells and the window-less controls' places stay as they were.
    using ItemReach = std::array<int64_t, 4>;
    const ItemReach& ReachOfItems(int32_t first, int32_t last);
    // The item page whose control owns the window (a radio group's button included);
    // null for a window of none of this Looper's items.
    ControlContainer* ItemOfWindow(ui::HWND window);
    std::vector<ControlContainer*> Snapshot(int32_t count);
    ui::LRESULT ControlColor(ui::UINT message, ui::HDC dc, ui::HWND control);
    void Paint();
    bool RaiseLooperEvent(const char16_t* code, const CString& openingTrace, const CString& closingTrace);

    // Item layout and bindings: the layout's rows read once, each item page built from
    // them.
    std::unique_ptr<Query> m_layoutCounts;
    std::unique_ptr<Query> m_layoutRows;
    std::shared_ptr<const ControlContainer::Layout> m_layout;
    std::vector<int32_t> m_columnControlIds;
    std::vector<int32_t> m_columnProperties;
    std::vector<int32_t> m_columnSources;

    // Items: the fill thread appends, the UI thread reads; both under m_itemsLock. A change
    // of the count or of m_filling is told through platform::NotifyConditionChanged.
    std::mutex m_itemsLock;
    std::vector<std::unique_ptr<ControlContainer>> m_items;
    // The items of the last fill while a fill in the page's thread takes them over (page's
    // thread only), the next to take, and what the last fill's items were made under.
    std::vector<std::unique_ptr<ControlContainer>> m_spareItems;
    size_t m_spareTaken = 0;
    struct ItemsMade {
        bool reusable = false;   // made by a fill in the page's thread that ended
        uint64_t commands = 0;   // CommandCallCount() as it ended
        int32_t orientation = 0;
        const ControlContainer::Layout* layout = nullptr;
    };
    ItemsMade m_itemsMade;
    std::atomic<int32_t> m_itemCount{0};
    std::atomic<int32_t> m_currentIndex{-1};  // written on the UI thread only

    // Fill state.
    std::atomic<bool> m_filling{false};
    std::atomic<uint32_t> m_threadServingFill{0};  // the thread refreshing an item the fill waits for
    std::atomic<bool> m_stopRequest{false};
    FillGate m_fillGate;
    std::atomic<uint32_t> m_fillGeneration{0};
    std::unique_ptr<DataSource> m_source;
    bool m_sourcePrepared = false;
    CString m_sourceStamp;
    CString m_baseQuery;
    CString m_joinCondition;
    CString m_tableList;
    CString m_columnList;
    int32_t m_pageOffset = 0;
    CString m_pagedQuery;
    bool m_sourceLocal = true;
    bool m_pagesFromOneStatement = false;  // the pages may come from one statement (DataSource::ExecutePage)
    ui::HWND m_fillWindow;
    CString m_itemFailures;              // refresh failures of the new items (inline fills)
    uint32_t m_reportedGeneration = 0;   // the background fill whose failure was shown
    std::mutex m_statementLock;
    std::vector<CString> m_executedStatements;

    // Window and layout (UI thread).
    bool m_shown = false;
    int32_t m_creationNumber = 0;
    int32_t m_firstLaidOut = -1;
    int32_t m_lastLaidOut = -1;
    std::vector<ControlContainer*> m_windowedPanels;  // the panels the last pass gave windows
    // What the cells of the last pass were placed by; a pass of the same placement whose
    // range only grows at its end (a fill step) gives windows to the new items alone.
    struct LayoutShape {
        int64_t scrollPosition = 0;
        int32_t step = 0;
        int32_t across = 0;
        int32_t perLine = 0;
        int32_t orientation = 0;
        bool horizontal = false;
        ui::HWND window;
        int32_t current = -1;
        bool operator==(const LayoutShape&) const = default;
    };
    LayoutShape m_layoutShape;
    bool m_layoutShapeValid = false;
    // What the kept reach of the items' Shapes was worked out for.
    struct ReachKey {
        uint64_t epoch = 0;
        uint64_t itemOrder = 0;
        int32_t first = -1;
        int32_t last = -1;
        int64_t scrollPosition = 0;
        int32_t step = 0;
        int32_t across = 0;
        int32_t perLine = 0;
        int32_t width = 0;
        int32_t height = 0;
        int32_t orientation = 0;
        bool horizontal = false;
        uint32_t fillGeneration = 0;
        bool operator==(const ReachKey&) const = default;
    };
    ReachKey m_reachKey;
    // Counts the insertions before the last item and the deletions: the items after them
    // change places while their Shapes stay where they were drawn.
    std::atomic<uint64_t> m_itemOrder{0};
    bool m_reachValid = false;
    ItemReach m_reach{};
    int32_t m_laidOutEnd = -1;  // the last item of the range in view that has windows
    bool m_layoutCurrentWindowed = false;  // the current item's panel has its windows
    int32_t m_visibleExtent = 0;
    int32_t m_step = 0;
    int32_t m_across = 0;
    int64_t m_totalExtent = 0;
    int32_t m_childIdCounter = kFirstItemWindowId;
    int64_t m_scrollDivisor = 1000;  // at least 1
    int64_t m_scrollPosition = 0;
    ui::POINT m_pressPoint;

    // Last member: stopped and joined first when the Looper goes.
    platform::Thread m_fillThread;
};

// Action 538: inserts a line into a Looper of the page and fills its bound controls.
int32_t CmdLooperAddLine(CMyFormDlg* page, CommandArgs args);
// Action 539: deletes a line, the selected line (0) or every line (-1) of a Looper.
int32_t CmdLooperDeleteLine(CMyFormDlg* page, CommandArgs args);
