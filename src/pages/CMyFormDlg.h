// The page window: one page of a project shown as a modal dialog. It holds the page's
// local variables LVAR(0..99), its controls (through its control container), its event
// flags, its return values and its geometry for both screen orientations, starts itself
// (geometry, controls, OpenForm) and closes itself (CloseForm). The action interpreter
// reaches it as an `ActionPage`, the expression evaluators as an
// `ExpressionEnvironment`. The open-page command and the project's first-page runner
// create it on their stack, run it and destroy it (PageOpen.h).
#pragma once

#include "actions/ActionPage.h"
#include "actions/ActionSets.h"
#include "actions/PageReturnValues.h"
#include "actions/PageThread.h"
#include "expressions/ExpressionEnvironment.h"
#include "foundation/CommandArgs.h"
#include "foundation/RuntimeHelpers.h"
#include "pages/SystemNotifications.h"
#include "platform/CString.h"
#include "platform/Threads.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/ImageList.h"
#include "runtime/Variables.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class AppState;
class ControlContainer;

// Close codes with which a page's modal loop ends.
constexpr int32_t kCloseCodeOrdinary = 0;
constexpr int32_t kCloseCodeAllPages = 5;     // 5 to 9 close every page and act on the project
constexpr int32_t kCloseCodeConfigurator = 9;
constexpr int32_t kCloseCodeGoToPage = 10;

// The page's own control number in events ("the page", not a control).
constexpr int32_t kPageControlId = -2;

// The page's geometry: per orientation (0 the design's, 1 the other one) its rectangle,
// in design units until `ScaleGeometry` converts it to pixels, and its factors.
struct PageGeometry {
    std::array<int32_t, 2> width{};
    std::array<int32_t, 2> height{};
    std::array<int32_t, 2> top{};
    std::array<int32_t, 2> left{};
    std::array<double, 2> horizontalFactor{1.0, 1.0};
    std::array<double, 2> verticalFactor{1.0, 1.0};
    double rotationFactorX = 1.0;
    double rotationFactorY = 1.0;
    int32_t orientation = 0;
};

// The page's preloaded key-bound actions (filled by the key-action preloading).
struct PageKeyActions {
    std::vector<CommandArgs> records;
    std::vector<int32_t> commandCodes;
    std::vector<int32_t> keyCodes;
};

// The page events that `ParseFormEventFlags` does not list: the voice event V_(2).
constexpr const char16_t* kVoiceEventCode = u"V_(2)";

class CMyFormDlg : public ui::Dialog, public ActionPage, public ExpressionEnvironment {
public:
    // The parent is the opening page's window (nested pages) or none (the root page).
    explicit CMyFormDlg(ui::HWND parent = ui::HWND());
    ~CMyFormDlg() override;

    // ---- Set by the opener before the modal loop ------------------------------------------
    AppState* appState = nullptr;
    CString projectPrefix;
    CString pageId;          // PAGIDJ
    CString pageTitle;       // PAGTIT
    bool rootPage = false;
    bool centred = false;           // PAGPOS = 1
    bool fullScreen = false;        // PAGFSC = 1
    bool titleBar = true;           // PAGTBR = 1
    bool taskBarShown = true;       // PAGSBR = 1
    bool designLowerBar = true;     // PAGSBR again, for the full-screen factors
    bool parentTaskBarShown = true; // the opener's task-bar flag
    bool shown = true;              // PAGHDD = 1: the window stays visible once open
    bool verticalScrolling = false; // PAGVSC
    bool horizontalScrolling = false;  // PAGHSC
    ui::COLORREF backgroundColor = ui::RGB(255, 255, 255);
    int32_t backgroundImageMode = 0;   // PAGBIM
    CString backgroundImagePath;
    int32_t backgroundImageX = 0;
    int32_t backgroundImageY = 0;
    PageGeometry geometry;
    int16_t currentPlane = 0;
    int16_t highestPlane = 0;
    // The page events with actions (PAGEVN): the 23 of ParseFormEventFlags and V_(2).
    // All set until the page's row fills them.
    PageEventFlags eventFlags;
    bool voiceEventFlag = true;
    // Fills both event flag sets from the PAGEVN list.
    void SetEventList(const CString& eventList);
    bool HasPageEvent(PageEvent event) const { return eventFlags.IsSet(event); }

    // ---- Run state --------------------------------------------------------------------------
    VariableTable localVariables{kLocalVariableCount};
    PageReturnValues returnValues;
    PageKeyActions keyActions;
    CMyFormDlg* childPage = nullptr;
    ui::Window* initialFocusControl = nullptr;
    bool closing = false;
    bool windowPlaced = false;
    bool initialised = false;
    bool afterOpenTimerStarted = false;
    uint32_t ownerThread = 0;
    int32_t horizontalScrollPosition = 0;
    int32_t verticalScrollPosition = 0;
    int32_t horizontalScrollMaximum = 0;
    int32_t verticalScrollMaximum = 0;
    CString propertyText;
    ui::HBRUSH backgroundBrush = nullptr;
    ui::HBRUSH whiteBrush = nullptr;

    // ---- Refresh after a list ------------------------------------------------------------
    // What the refresh after a list does (Take* above hand it out and clear it): commands
    // set it on whichever thread runs the page's lists, so it is kept under a lock.
    void RequestRepaint();
    void MarkControlChanged(int32_t controlId);
    void UnmarkControlChanged(int32_t controlId);
    bool IsRepaintRequested() const;
    CString ChangedControls() const;

    // ---- Controls ----------------------------------------------------------------------------
    ControlContainer* Controls() const { return m_controls.get(); }
    // Creates the container and builds the page's controls; on an error text shows it
    // and returns 0.
    int CreateControls();
    // The dialog start's reset of the per-run state (after the geometry is scaled).
    void ResetPageState();

    // ---- Geometry --------------------------------------------------------------------------
    void ScaleGeometry();
    void CenterOnScreen();
    void ApplyFrameStyle();

    // ---- Background ---------------------------------------------------------------------
    // Loads the background image into the page's own bitmap of its size, placed by the
    // image mode (2 stretched, 3 scaled keeping proportions, 4 centred, other at its x
    // and y); without a path, or when the file does not load, the page shows its colour.
    void PrepareBackgroundImage();
    bool IsBackgroundImageLoaded() const { return m_backgroundDc != nullptr; }
    // ---- Control colours and cut-outs (PageColors.cpp) ----------------------------------
    // The memory DC holding the prepared background image (null without one).
    ui::HDC BackgroundDc() const { return m_backgroundDc; }

    // ---- Closing -------------------------------------------------------------------------
    // Stops what still runs on the page, fixes the return values from the parameter's
    // field 1, raises CloseForm and, with endDialog, ends the modal loop with 0.
    void CloseForm(bool endDialog, CommandArgs args);

    // Asks the page's asynchronous action sets to stop and waits, serving sends, until
    // they have ended; no set starts on the page afterwards. The page's end does it, and
    // the project's end before it closes the databases the sets write.
    void StopActionSets();

    // ---- Page blink ------------------------------------------------------------------------
    // Alternates the background between two colours (count below 1: until stopped).
    void StartPageBlink(ui::COLORREF first, ui::COLORREF second, int32_t interval, int32_t count);
    void StopPageBlink();
    bool IsPageBlinkRunning() const { return m_blinkRunning.load(); }

    // ---- Page commands: planes, geometry, blink state -----------------------------------
    // The caption from the current plane's MFPLN title (the page title when it has none)
    // and, with raiseEvent and actions for it, the plane event S_(14).
    void PlaneChanged(bool raiseEvent);
    // Moves `window` (the page, or a window placed on it) for property 7 left, 8 top, 9
    // width or 10 height to the design value scaled as `scalingPage` scales; with
    // recordExtent, 9 and 10 also become the page's extent (both orientations).
    void SetGeometry(ui::Window& window, CMyFormDlg& scalingPage, int32_t property, int32_t designValue,
                     bool recordExtent, int32_t extraHeight);
    // Set by the blink command (for the page or a control): closing then stops blinking.
    bool IsPageBlinkStarted() const { return m_blinkStarted; }
    void MarkPageBlinkStarted() { m_blinkStarted = true; }

    // ---- Dialog -----------------------------------------------------------------------------
    // Called when the after-open timer has run (after AfterOpenForm); the page is up.
    // Nothing is due then; the root page's runner overrides it for the start-up picture.
    virtual void OnAfterOpen() {}
    ui::BOOL OnInitDialog() override;
    ui::BOOL OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) override;
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

    // ---- ActionPage -------------------------------------------------------------------------
    CMyFormDlg* CommandPage() override { return this; }
    ActionEnvironment& Environment() override { return m_environment; }
    CString GetPageIdText() const override { return pageId; }
    CString GetProjectPrefix() const override { return projectPrefix; }
    bool AreEventsEnabled() const override { return m_eventsEnabled.load(); }
    void SuspendIdleTimer() override;
    void ResumeIdleTimer() override;
    bool IsGoToTarget() const override;
    void EndDialog(int32_t closeCode) override { ui::Dialog::EndDialog(closeCode); }
    bool TakeRepaintRequest() override;
    CString TakeChangedControls() override;
    bool PostRefreshToPageThread() override;
    bool RunOnPageThread(const std::function<void()>& work) override;
    bool RunAfterWait(std::function<void()> run) override;
    // The door of the commands and evaluations that reach the page's controls: on another
    // thread than the page's (an asynchronous set's list), the page's thread runs `work`
    // and the caller waits, so the controls and their windows are only ever touched on
    // the thread that owns them. Nothing runs when the page's window is gone meanwhile.
    template <typename Work>
    void WithControls(Work&& work)
    {
        if (IsOwnThread()) {
            work();
            return;
        }
        if (!RunOnPageThreadForList(*this, [&work] { work(); }))
            work();
    }
    // Whether the calling thread is the page's (or the page has no thread of its own yet).
    bool IsOwnThread() const;
    void InvalidatePage() override;
    void RelayoutLoopers(int32_t controlId) override;
    void InvalidateControl(int32_t controlId) override;
    void SetActionSetTimerRunning(int32_t timerIndex) override;
    void ActionSetTimerFinished(int32_t timerIndex, const CString& eventCode) override;
    ExpressionEnvironment& Expressions() override { return *this; }
    VariableTable* LocalVariableTable() override { return &localVariables; }
    bool SetControlValue(int32_t controlId, const CString& value) override;
    std::vector<BoundControl> BoundControls() override;
    std::vector<TableHandle>* TableHandles() override { return &m_tableHandles; }
    // The first Table of the page's own controls with the id (the page's Tables in order).
    bool GetTableRows(int32_t controlId, int32_t& rowCount, bool& hasTotals) override;
    void SelectTableRow(int32_t controlId, int32_t row) override;
    CString ExpandSqlReferences(const CString& text, CString* sqlText, bool quoteNames, bool noLockHint,
                                const CString& tablePrefix, ExecutionContext* context) override;

    // ---- ExpressionEnvironment ---------------------------------------------------------
    const VariableTable* GetApplicationVariables() const override;
    const VariableTable* GetLocalVariables() const override { return &localVariables; }
    bool GetControlValue(int controlNumber, CString& value) override;
    int GetControlInputType(int controlNumber) override;
    int FindControlIdByName(const CString& name) override;
    int FindVariableIndexByName(const CString& name, bool local, const ExecutionContext* context) override;
    void AddTableToFromClause(CString* sqlText, const CString& table, bool quoteNames, bool noLockHint,
                              const CString& tablePrefix) override;
    CString GetEnvironmentValue(EnvironmentValue which) override;
    Database* GetProjectDatabase() override;
    DataSourceHost* GetDataSourceHost() override;
    bool AskYesNo(const CString& caption, const CString& message, bool yesIsDefault) override;
    // The cells of a column of every Table of the page's own controls with the id (SUM().
    std::vector<CString> GetTableColumnCells(int controlNumber, int column) override;
    void ShowMessage(const CString& text) override;

    // ---- System messages and notifications ------------------------------------------------
    // Turns a message of a driver, of the system or of a worker (1024 to 32767 and 33118)
    // into stored values and page events; true when the message was consumed.
    bool DispatchSystemMessage(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam);
    // The messages that arrive by direct send (the RFID tag notification and the
    // refresh requests of other threads), then the default procedure.
    ui::LRESULT DefWindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    // Scanned data: the focused Input's OnScanned actions, else the page's S_(6).
    void RaiseOnScanned();
    void RaiseRfidTagFound();
    // The root page's watcher of the network and wake-up notifications; null on other
    // pages and before the root page's start.
    const PageWatcher* Watcher() const { return m_watcher.get(); }
    // The root page's notification-area icon (id 1; its taps raise OnSysTrayClick):
    // added at the start when the page has actions for S_(2), removed when it closes.
    static constexpr ui::UINT kTrayIconId = 1;
    bool HasTrayIcon() const { return m_trayIconAdded; }

    // Raises a page event (control number -2) with the "Form::" trace texts.
    bool RaisePageEvent(PageEvent event);

    // ---- Keys, pointer input, timers and planes ------------------------------------------
    // Action-set timers TIMER(1) to TIMER(10): system timer id n + 99.
    static constexpr int32_t kActionSetTimerCount = 10;
    static constexpr ui::UINT_PTR kFirstActionSetTimerId = 100;
    static constexpr ui::UINT_PTR kIdleTimerId = 5;
    // A copy of one action-set timer entry (index n - 1).
    struct ActionSetTimerState {
        ui::UINT_PTR handle = 0;   // 0: not running
        CString reference;         // ASET(n) or GASET(n) as written
        int32_t period = 0;
        bool stop = false;
        bool running = false;
        bool asynchronous = false;
        CString fifthText;
    };
    ActionSetTimerState GetActionSetTimer(int32_t index) const;
    // Command 60: (re)starts timer `number` (1 to 10); false when the number is out of
    // range or the system refuses the timer ("Error setting the timer!" shown then).
    bool SetActionSetTimer(int32_t number, const CString& reference, int32_t period, bool asynchronous,
                           const CString& fifthText);
    // Command 61: stops timer `number`; a run in progress finishes and sets nothing again.
    // The result says whether the system timer was killed.
    bool StopActionSetTimer(int32_t number);
    // The page's timer messages: after-open, idle and action-set timers. True when the
    // id was one of them.
    bool OnTimer(ui::UINT_PTR timerId);
    bool IsIdleTimerRunning() const;
    int32_t IdleSuspensionCount() const;

    // Key handling: KEYPRESSED, the page's X15 and its preloaded key actions. True when
    // nothing handled the key. Controls forward their keys here.
    bool RaiseKeyPressed(int32_t keyCode);
    void OnKeyDown(int32_t keyCode);
    void OnKeyUp(int32_t keyCode);
    bool PreTranslateMessage(ui::MSG* msg) override;
    void OnWinIniChange();
    void OnScreenRotation(int32_t orientationIndex);
    ui::LRESULT OnSysTrayClick(ui::LPARAM lParam);

    // Scrolling and the scan-trigger hot keys.
    void OnVScroll(int scrollCode, int thumbPosition);
    void OnHScroll(int scrollCode, int thumbPosition);
    ui::LRESULT OnScanTriggerHotKey(int hotKeyId, ui::LPARAM keyData);

    // The environment of the action runs, from the application state.
    void AttachEnvironment();

    // ---- Refresh of data-bound controls (PageRefresh.cpp) -------------------------------------
    // A refresh command sent from another thread (wParam its CommandArgs): run here.
    ui::LRESULT RunRefreshRequest(ui::UINT request, ui::WPARAM wParam);

private:
    // The root page's services in the order of its start: the message router and the
    // network logging drivers before the project's speech is set up, the tray icon, the
    // system notifications and the watcher after it.
    void StartRootServices();
    void StartRootNotifications();
    void PlaceWindow();
    // Moves the window to the designed place of the current orientation (the title bar
    // added to its height), centred when the page asks for it.
    void MoveToDesignedPlace();
    void SetUpScrollBars();
    void PageBlinkThread(ui::COLORREF first, ui::COLORREF second, int32_t interval, int32_t count);
    ui::LRESULT OnControlColor(ui::UINT message, ui::HDC dc, ui::HWND control);
    void PaintPage();
    std::vector<BoundControl> BoundControlsHere();

    void ReleaseBackgroundImage();

    std::unique_ptr<ControlContainer> m_controls;
    // The handles of the project tables the controls read, built with the controls.
    std::vector<TableHandle> m_tableHandles;
    ui::HDC m_backgroundDc = nullptr;
    ui::HBITMAP m_backgroundBitmap = nullptr;
    ui::HGDIOBJ m_previousBitmap = nullptr;
    ActionEnvironment m_environment;
    mutable std::mutex m_refreshLock;  // guards the two below
    bool m_repaintRequested = true;
    ChangedControlList m_changedControls;
    std::atomic<bool> m_eventsEnabled{false};
    platform::CriticalSection m_pageSection;  // guards the idle timer and its count
    int32_t m_idleSuspensions = 0;
    ui::UINT_PTR m_idleTimer = 0;
    // Page blink.
    ui::COLORREF m_blinkSavedColor = 0;
    std::atomic<bool> m_blinkStop{false};
    std::atomic<bool> m_blinkRunning{false};
    std::atomic<ui::COLORREF> m_blinkColor{0};
    bool m_blinkShowing = false;  // the page's thread paints m_blinkColor
    bool m_blinkStarted = false;
    platform::Thread m_blinkThread;
    // System messages and notifications (the root page's services).
    void RegisterSystemNotifications();
    void StartNetlogDriver();
    void AddTrayIcon();
    void RemoveTrayIcon();
    bool m_trayIconAdded = false;
    ui::HWND m_trayWindow;           // the window the icon was added for
    ui::HICON m_trayIcon = nullptr;  // the area's picture of it, owned here
    // The project's icon as the window's small or large icon, as the icon size says (none
    // for another size). The window keeps the icon it was given and never frees it: the
    // page owns it until its end.
    void SetPageIcon();
    void ReleasePageIcon();
    ui::HICON m_pageIcon = nullptr;
    void SignalRootServicesStop();
    void StopRootServices();
    void StoreMonitorCharacter(ui::LPARAM lParam);
    std::unique_ptr<PageWatcher> m_watcher;
    std::unique_ptr<PageMessageRouter> m_messageRouter;

    // ---- Keys, pointer input, timers and planes ------------------------------------------
    void OnAfterOpenTimer();
    void OnIdleTimer();
    void OnActionSetTimer(int32_t index);
    void ResetActionSetTimers();
    void RearmActionSetTimer(int32_t index);
    void ActionSetThreadRefused(int32_t timerIndex, const CString& eventCode) override;
    void ScrollPage(bool vertical, int scrollCode, int thumbPosition);
    bool TranslateTabKey(const ui::MSG& msg);
    struct ActionSetTimerEntry {
        ui::UINT_PTR handle = 0;
        CString reference;
        int32_t period = 0;
        ui::UINT_PTR timerId = 0;
        std::atomic<bool> stop{false};
        std::atomic<bool> running{false};
        bool asynchronous = false;
        CString fifthText;
        bool refusalShown = false;  // one report per run of refused thread starts
    };
    mutable std::mutex m_timerLock;  // guards the entries' texts, handles and periods
    std::array<ActionSetTimerEntry, kActionSetTimerCount> m_actionSetTimers;
    // The threads of the page's asynchronous action sets (timer and command 47 calls).
    ActionSetThreads m_actionSetThreads;
    // Tab translation.
    bool m_tabReleased = true;
    bool m_injectedTabDown = false;
    bool m_injectedTabUp = false;
    bool m_injectedShiftUp = false;  // the Tab cycle released the user's Shift
    std::atomic<bool> m_timersEnded{false};  // the page is going away: no timer is set again
    int32_t m_shiftCount = 0;
};
