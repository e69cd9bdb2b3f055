// The Looper control: settings and item layout, filling (worker or caller's thread),
// item pages, events, the two line commands, layout, scrolling and painting. The item
// array is shared by the fill thread (which appends finished pages) and the UI thread
// (which reads them and does all window work); a lock guards it.
#include "controls/CMyLooper.h"

#include "actions/CommandTable.h"
#include "actions/ExecutionContext.h"
#include "actions/RaiseEvent.h"
#include "controls/RadioGroup.h"
#include "controls/WindowlessGeometry.h"
#include "expressions/EvaluateExpression.h"
#include "expressions/NumericEvaluation.h"
#include "expressions/SqlReferences.h"
#include "expressions/StoredExpression.h"
#include "foundation/Conversions.h"
#include "foundation/TextSearch.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlDefinitionRow.h"
#include "pages/ControlKeyHandling.h"
#include "pages/PageControlQueries.h"
#include "pages/PageRefresh.h"
#include "pages/PageScaling.h"
#include "pages/PageShapes.h"
#include "platform/Threads.h"
#include "platform/ui/DeviceShell.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "runtime/AppState.h"
#include "runtime/DataSource.h"
#include "runtime/Query.h"

#include <algorithm>

namespace {

constexpr ui::UINT kOkCommand = 1;
constexpr int32_t kEnterKey = 13;
constexpr ui::UINT kCancelCommand = 2;
constexpr int32_t kSpareItems = 25;
// Pixel offset of a cell out of view: far away, with room for its controls' offsets.
constexpr int64_t kFarAway = 1'000'000'000;
// The nested refresh message without an item: the refresh option goes off.
constexpr int32_t kNoItem = -1;
// The refresh of a new item's controls: fills in the caller's thread, and the two
// values of a fill made outside a refresh command.
constexpr int32_t kItemRefreshFillOption = 0;
constexpr int32_t kItemRefreshValue = -1;

std::atomic<bool> g_backgroundYield{true};

CString DecimalText(int32_t value)
{
    return CString::Formatted(u"%d", value);
}

ui::COLORREF MarkColor(const CString& selectionColor)
{
    return ColorFromStringOrWhite(selectionColor == u"-2" ? CString(kLooperDefaultMarkColor) : selectionColor);
}

// Whether the page's refresh reloads anything of the control: the entries of a Radio
// group, Combo or List, the rows of a Table, Chart or Looper, a value from a table,
// a lookup or an expression, or an Input's automatic value.
// differs: looper-nested-refresh
bool IsRefreshedControl(const ControlBase& control)
{
    switch (static_cast<ControlType>(control.type)) {
    case ControlType::Radio:
    case ControlType::Combo:
    case ControlType::List:
    case ControlType::Table:
    case ControlType::Chart:
    case ControlType::Looper:
        return true;
    default:
        break;
    }
    if (!control.sourceTable.IsEmpty() || !control.valueExpression.IsEmpty())
        return true;
    const int32_t kind = control.valueKind;
    return control.type == static_cast<int32_t>(ControlType::Input) &&
           (kind == 3 || kind == 4 || kind == 5 || kind == 8);
}

// Appends the failures of one item page unless an earlier item failed the same way
// (the item pages of a Looper are alike).
void NoteItemFailures(CString& collected, const CString& failures)
{
    if (!failures.IsEmpty() && collected.Find(failures) < 0)
        collected += failures;
}

}  // namespace

void CMyLooper::SetBackgroundYield(bool on)
{
    g_backgroundYield.store(on);
}

// ---- Construction and settings ----------------------------------------------------------------------

CMyLooper::CMyLooper()
{
    type = 13;
    backColor = u"255255255";
}

CMyLooper::~CMyLooper()
{
    const platform::RunEndNoUnwinding noUnwinding;
    // The fill reads the layout queries, the source and the item array: stop it first.
    m_stopRequest.store(true);
    m_fillThread.Join();
    ClearItems();
    if (m_source)
        m_source->Close();
    if (GetSafeHwnd())
        DestroyWindow();
}

void CMyLooper::LoadClassSettings(const ControlDefinitionRow& row, const ControlLoadContext& context)
{
    CMyFormDlg& form = *context.page;
    direction[0] = row.Int(PGDLOP);
    cellWidth[0] = row.Int(PGDCWP);
    cellHeight[0] = row.Int(PGDCHP);
    cellsPerLine[0] = std::max(1, row.Int(PGDNCP));
    const int mode = form.appState != nullptr ? form.appState->scaling.coordinateScaling : 0;
    if (mode == 2) {
        direction[1] = direction[0];
        cellsPerLine[1] = cellsPerLine[0];
        cellWidth[1] = ScaleByFactorX(form, cellWidth[0]);
        cellHeight[1] = ScaleByFactorY(form, cellHeight[0]);
    } else if (mode == 3) {
        direction[1] = row.Int(PGDLOL);
        cellWidth[1] = row.Int(PGDCWL);
        cellHeight[1] = row.Int(PGDCHL);
        cellsPerLine[1] = std::max(1, row.Int(PGDNCL));
    }
    formatMarker = row.Text(PGDFVR);
    filterText = row.Text(PGDFLT);
    orderText = row.Text(PGDORB);
    sourceType = row.Int(PGDTOS);
    sqlText = row.Text(PGDSQA);
    tableText = row.Text(PGDIDP);
    databasePrefix = EntrySourcePrefix(form, row);
    selectionColor = row.Text(PGDSRB);
    selectionMode = row.Int(PGDSLT);
    page = context.page;
    LoadItemLayout();
}

bool CMyLooper::LoadItemLayout()
{
    if (page == nullptr || appState == nullptr)
        return false;
    m_layoutCounts = std::make_unique<Query>(appState->projectDatabase);
    m_layoutRows = std::make_unique<Query>(appState->projectDatabase);
    m_itemsMade.reusable = false;
    m_layout.reset();
    if (CString error = ReadControlDefinitionRows(*page, id, *m_layoutCounts, *m_layoutRows); !error.IsEmpty()) {
        m_layoutCounts.reset();
        m_layoutRows.reset();
        ui::MessageBox(ui::HWND(), error, CString(), ui::MB_OK);
        return false;
    }
    m_layout = ControlContainer::ReadLayout(*m_layoutCounts, *m_layoutRows);
    m_columnControlIds.clear();
    m_columnProperties.clear();
    m_columnSources.clear();
    Query columns(appState->projectDatabase);
    if (!columns.Execute(u"Select PTDTCT, PTDTPR, PTDIND From " + page->projectPrefix + u"MFPTD Where PTDIDC = " +
                             DecimalText(id) + u" And PTDPAR = 0 Order By PTDORD Asc",
                         true)) {
        ui::MessageBox(ui::HWND(), kLooperColumnsError, CString(), ui::MB_OK);
        return false;
    }
    int32_t i = 0;
    for (bool more = columns.MoveFirst(); more && !columns.IsEOF(); more = columns.MoveNext(), ++i) {
        m_columnControlIds.push_back(StringToInt(ExtractBetween(u"CTRL(", columns.GetField(0), u")", true)));
        m_columnProperties.push_back(StringToInt(columns.GetField(1)));
        m_columnSources.push_back(sourceType == 3 ? StringToInt(columns.GetField(2)) - 1 : i);
    }
    return true;
}

void CMyLooper::SetEventFlags(const CString& events)
{
    ControlBase::SetEventFlags(events);
    hasClick = hasSelectionChanged = hasRClick = hasItemAdded = false;
    Tokenizer tokens(events, u'\x02');
    while (tokens.HasMoreTokens()) {
        const CString code = tokens.NextToken();
        hasClick = hasClick || code.CompareNoCase(u"X1") == 0;
        hasSelectionChanged = hasSelectionChanged || code.CompareNoCase(u"X6") == 0;
        hasRClick = hasRClick || code.CompareNoCase(u"X18") == 0;
        hasItemAdded = hasItemAdded || code.CompareNoCase(u"X20") == 0;
    }
}

// ---- Control interface -------------------------------------------------------------------------------

void CMyLooper::Show(bool show)
{
    const bool wasShown = m_shown;
    m_shown = show;
    if (show && !wasShown) {
        m_firstLaidOut = m_lastLaidOut = -1;
        LayoutItems(m_itemCount.load());
    }
    if (GetSafeHwnd())
        ui::ShowWindow(GetSafeHwnd(), show ? ui::SW_SHOW : ui::SW_HIDE);
}

void CMyLooper::SetBackColor(const CString& color)
{
    // Painting reads the colour (and, when it is negative, the page under the Looper).
    backColor = color;
    if (GetSafeHwnd())
        ui::Dialog::Invalidate(ui::TRUE);
}

void CMyLooper::SetBorder(int32_t kind)
{
    borderKind = kind;
    if (GetSafeHwnd())
        ModifyStyle(kind == 1 ? 0 : ui::WS_BORDER, kind == 1 ? ui::WS_BORDER : 0, ui::SWP_FRAMECHANGED);
}

void CMyLooper::Enable(bool enable)
{
    enabled = enable;
    if (GetSafeHwnd())
        ui::EnableWindow(GetSafeHwnd(), enable ? ui::TRUE : ui::FALSE);
}

void CMyLooper::Relayout()
{
    if (!GetSafeHwnd())
        return;
    MoveWindow(ScaledRect(), ui::TRUE);
    LayoutItems(m_itemCount.load());
    for (ControlContainer* panel : Snapshot(m_itemCount.load()))
        panel->RelayoutControls();
}

void CMyLooper::SetWidth(int32_t width)
{
    ControlBase::SetWidth(width);
    LayoutItems(m_itemCount.load());
}

void CMyLooper::SetHeight(int32_t height)
{
    ControlBase::SetHeight(height);
    LayoutItems(m_itemCount.load());
}

int32_t CMyLooper::CreateControl(ui::HWND parent, int32_t windowId)
{
    if (GetSafeHwnd()) {
        Relayout();
        return 1;
    }
    SetParentWindow(parent);
    SetTemplate(ScaledRect(), ui::WS_CHILD | ui::WS_CLIPSIBLINGS, CString());
    if (!CreateModeless())
        return 0;
    ui::SetWindowLong(GetSafeHwnd(), ui::GWL_ID, windowId);
    m_creationNumber = windowId;
    SetWindowId(windowId);
    Enable(enabled);
    SetBorder(borderKind);
    MoveWindow(ScaledRect(), ui::TRUE);
    ui::SetWindowPos(GetSafeHwnd(), ui::HWND_TOP, 0, 0, 0, 0, ui::SWP_NOMOVE | ui::SWP_NOSIZE);
    Show(ShowsOnCurrentPlane());
    return 1;
}

void CMyLooper::DestroyControl()
{
    if (!GetSafeHwnd())
        return;
    for (ControlContainer* panel : Snapshot(m_itemCount.load()))
        panel->DestroyControls();
    m_windowedPanels.clear();
    DestroyWindow();
    m_creationNumber = 0;
    m_shown = false;
}

// ---- Filling ------------------------------------------------------------------------------------------

std::vector<CString> CMyLooper::ExecutedStatements()
{
    std::lock_guard lock(m_statementLock);
    return m_executedStatements;
}

void CMyLooper::NoteStatement(const CString& sql)
{
    std::lock_guard lock(m_statementLock);
    m_executedStatements.push_back(sql);
}

CString CMyLooper::PrepareSource()
{
    if (m_sourcePrepared && m_sourceStamp != appState->profileStamp.Version())
        m_sourcePrepared = false;
    if (m_sourcePrepared || sourceType == 1)
        return CString();
    if (m_source)
        m_source->Close();
    m_source = std::make_unique<DataSource>(appState);
    m_joinCondition.Empty();
    m_tableList.Empty();
    m_columnList.Empty();
    Database* project = appState->projectDatabase;
    const CString table = page->projectPrefix + u"MFPTD";
    const CString controlId = DecimalText(id);
    const CString columnsError = CString(kLooperColumnsError) + u"\r\n";
    if (sourceType == 2) {
        Query first(project);
        if (!first.Execute(u"Select PTDIDP From " + table + u" Where PTDIDC = " + controlId + u" And PTDPAR=0", true)) {
            m_source.reset();
            return columnsError + first.errorText;
        }
        if (first.GetRowCount() < 1 || !first.MoveFirst()) {
            m_source.reset();
            return columnsError + u"No table to use was found!";
        }
        if (!m_source->Connect(page->projectPrefix, CString(), first.GetField(0), true)) {
            const CString error = m_source->errorText;
            m_source.reset();
            return error;
        }
    } else if (!m_source->Connect(databasePrefix, tableText, CString(), true)) {
        const CString error = m_source->errorText;
        m_source.reset();
        return error;
    }
    if (sourceType == 2) {
        TableBinding binding({m_source->uaqFlag, m_source->noLock, m_source->tablePrefix});
        const CString error = binding.ReadBindingRows(project, table, controlId);
        if (!error.IsEmpty()) {
            m_source->Close();
            m_source.reset();
            return columnsError + error;
        }
        m_columnList = binding.SelectList();
        m_tableList = binding.FromList();
        m_joinCondition = binding.JoinCondition();
    }
    m_sourcePrepared = true;
    m_sourceStamp = appState->profileStamp.Version();
    return CString();
}

CString CMyLooper::BuildStatement(ExecutionContext& context)
{
    if (sourceType == 2) {
        CString statement = u"Select " + m_columnList + u" From " + m_tableList;
        const SqlNaming naming{m_source->uaqFlag, m_source->noLock, m_source->tablePrefix};
        const FilterAndOrder parts =
            ResolveFilterAndOrder(*page, &context, formatMarker, filterText, orderText, naming, statement);
        AppendJoinFilterOrder(statement, m_joinCondition, parts, IsSqlTextMarker(formatMarker));
        return statement;
    }
    return EvaluateSqlExpression(*page, sqlText, &context, ExpressionOptions{});
}

void CMyLooper::ClearItems()
{
    std::vector<std::unique_ptr<ControlContainer>> old;
    {
        std::lock_guard lock(m_itemsLock);
        old.swap(m_items);
        m_itemCount.store(0);
    }
    m_currentIndex.store(-1);
    m_firstLaidOut = m_lastLaidOut = -1;
    m_scrollPosition = 0;
    m_windowedPanels.clear();
    // The pages (and their windows) go outside the lock.
    old.clear();
}

CString CMyLooper::FillItems(int32_t mode, int32_t)
{
    // One fill at a time; one asked for by the fill's own item-added actions runs after it.
    return m_fillGate.Run(mode, [this](int32_t fillMode) { return FillOnce(fillMode); });
}

CString CMyLooper::FillOnce(int32_t mode)
{
    const bool itemAdded = hasItemAdded;

    if (sourceType == 0 || sourceType == 1 || page == nullptr || appState == nullptr)
        return CString();
    m_baseQuery.Empty();
    StopFillingAndWait();
    StopItemBlinking();
    m_stopRequest.store(false);

    std::unique_ptr<ExecutionContext> context = MakeExecutionContext(appState->globals, page->projectPrefix);
    // From here on posts of an earlier fill are stale.
    m_fillGeneration.fetch_add(1);
    if (CString error = PrepareSource(); !error.IsEmpty())
        return error;
    if (!m_source)
        return CString();

    // The items of the last fill go now, or, when this fill may take them over, as far
    // as it does not (DropSpareItems, also on every way out below).
    if (mode != kLooperFillInBackground && CanTakeOverItems())
        TakeOverItems();
    else
        ClearItems();
    m_itemsMade.reusable = false;
    struct DropSpares {
        CMyLooper& looper;
        bool armed = true;
        ~DropSpares()
        {
            if (armed)
                looper.DropSpareItems();
        }
    } dropSpares{*this};
    m_itemFailures.Empty();
    m_baseQuery = BuildStatement(*context);
    m_sourceLocal = m_source->isLocal;
    m_pageOffset = 0;
    m_pagedQuery = m_sourceLocal ? ComposePagedStatement(m_baseQuery, kFillPageSize, 0) : m_baseQuery;
    {
        std::lock_guard lock(m_statementLock);
        m_executedStatements.clear();
    }
    if (!m_source->Reconnect()) {
        const CString error = kLooperConnectError + m_source->errorText;
        m_source->Close();
        return error;
    }
    NoteStatement(m_pagedQuery);
    // A fill that does not yield reads on without a pause, so its pages may come one after
    // the other from one statement (no page steps again over the rows before it); a
    // yielding fill reads each page with its own statement, so that the database is free
    // between its pages.
    m_pagesFromOneStatement = !(mode == kLooperFillInBackground && g_backgroundYield.load());
    if (!ExecutePage()) {
        const CString error = kLooperQueryError + m_source->errorText;
        m_source->Close();
        return error;
    }
    if (mode == kLooperFillInBackground && itemAdded)
        mode = kLooperFillInline;
    m_fillWindow = GetSafeHwnd();
    if (mode == kLooperFillInBackground) {
        // From here on the spares belong to the fill, which drops them at its end.
        dropSpares.armed = false;
        StartBackgroundFill();
        return CString();
    }
    if (FillLoop(mode, copyPreviousItemContent, hasItemAdded) == 0)
        return kLooperAddError;
    NoteItemsMade(mode);
    // What failed in the refresh of the new items' controls, under the Looper's name.
    CString failures = m_itemFailures;
    if (failures.Left(2) == u"\r\n")
        failures = failures.Mid(2);
    return failures;
}

void CMyLooper::StartBackgroundFill()
{
    // The fill counts as running before its thread exists, so a stop request, a
    // deletion or the destructor that comes first is seen by the worker.
    m_filling.store(true);
    const bool nested = copyPreviousItemContent;
    const bool itemAdded = hasItemAdded;
    const bool started = m_fillThread.Start([this, nested, itemAdded](std::stop_token) {
        FillLoop(kLooperFillInBackground, nested, itemAdded);
        m_filling.store(false);
        platform::NotifyConditionChanged();
    });
    if (!started) {
        m_filling.store(false);
        FillLoop(kLooperFillInline, nested, itemAdded);
    }
}

bool CMyLooper::ExecutePage()
{
    if (m_pagesFromOneStatement && m_sourceLocal)
        return m_source->ExecutePage(m_pagedQuery, m_baseQuery, kFillPageSize, m_pageOffset);
    return m_source->Execute(m_pagedQuery);
}

void CMyLooper::Post(ui::UINT message, int32_t wParam, uint32_t generation)
{
    if (m_fillWindow)
        ui::PostMessage(m_fillWindow, message, static_cast<ui::WPARAM>(wParam), static_cast<ui::LPARAM>(generation));
}

void CMyLooper::Send(ui::UINT message, int32_t wParam, uint32_t generation)
{
    // The page's thread serves it in its message loop and in its waits (for this fill
    // too); a window gone meanwhile answers at once.
    if (m_fillWindow)
        ui::SendMessage(m_fillWindow, message, static_cast<ui::WPARAM>(wParam), static_cast<ui::LPARAM>(generation));
}

std::unique_ptr<ControlContainer> CMyLooper::MakePanel(ui::HWND parent)
{
    if (m_spareTaken < m_spareItems.size())
        return std::move(m_spareItems[m_spareTaken++]);
    auto panel = std::make_unique<ControlContainer>(appState);
    panel->ownerLooper = this;
    panel->page = page;
    if (m_layout)
        panel->BuildControls(page, parent, false, *m_layout);
    else
        panel->BuildControls(page, id, parent, false, m_layoutCounts.get(), m_layoutRows.get());
    panel->parentWindow = parent;
    return panel;
}

bool CMyLooper::CanTakeOverItems() const
{
    if (!m_itemsMade.reusable || !m_layout || m_itemsMade.layout != m_layout.get() || hasItemAdded ||
        copyPreviousItemContent || page == nullptr || Orientation() != m_itemsMade.orientation)
        return false;
    // The command that asks for this fill is the one command since the last (none when
    // no command asks).
    if (CommandCallCount() - m_itemsMade.commands != (InsideCommandOnThisThread() ? 1u : 0u))
        return false;
    // The item pages are alike: the first tells for all.
    const ControlContainer* first = nullptr;
    {
        std::lock_guard lock(const_cast<std::mutex&>(m_itemsLock));
        if (m_items.empty())
            return false;
        first = m_items.front().get();
    }
    return std::all_of(first->Controls().begin(), first->Controls().end(), [](const ControlBase* control) {
        const auto type = static_cast<ControlType>(control->type);
        return (type == ControlType::Label || type == ControlType::Image) && !IsRefreshedControl(*control);
    });
}

void CMyLooper::TakeOverItems()
{
    {
        std::lock_guard lock(m_itemsLock);
        m_spareItems.clear();
        m_spareItems.swap(m_items);
        m_itemCount.store(0);
    }
    m_spareTaken = 0;
    m_currentIndex.store(-1);
    m_firstLaidOut = m_lastLaidOut = -1;
    m_scrollPosition = 0;
    // The windows of the items in view stay where they are, listed as before: the layout
    // pass at the end of the fill moves those taken over and takes away the others'.
}

void CMyLooper::DropSpareItems()
{
    std::vector<std::unique_ptr<ControlContainer>> dropped;
    for (size_t i = m_spareTaken; i < m_spareItems.size(); ++i) {
        std::erase(m_windowedPanels, m_spareItems[i].get());
        dropped.push_back(std::move(m_spareItems[i]));
    }
    m_spareItems.clear();
    m_spareTaken = 0;
    // The pages (and their windows) go outside the bookkeeping.
    dropped.clear();
}

void CMyLooper::NoteItemsMade(int32_t mode)
{
    m_itemsMade.reusable = mode != kLooperFillInBackground;
    m_itemsMade.commands = CommandCallCount();
    m_itemsMade.orientation = Orientation();
    m_itemsMade.layout = m_layout.get();
}

void CMyLooper::PublishPanel(int32_t position, std::unique_ptr<ControlContainer> panel)
{
    {
        std::lock_guard lock(m_itemsLock);
        const auto at = m_items.begin() + std::clamp<ptrdiff_t>(position, 0, static_cast<ptrdiff_t>(m_items.size()));
        if (at != m_items.end())
            m_itemOrder.fetch_add(1);  // the items after it move on
        m_items.insert(at, std::move(panel));
        m_itemCount.store(static_cast<int32_t>(m_items.size()));
    }
    platform::NotifyConditionChanged();
}

void CMyLooper::ApplyColumns(ControlContainer& panel, DataSource& source)
{
    for (size_t j = 0; j < m_columnControlIds.size(); ++j) {
        const CString field = source.GetField(m_columnSources[j]);
        if (m_columnProperties[j] < 1)
            panel.SetControlValueById(m_columnControlIds[j], field);
        else
            panel.SetControlPropertyById(m_columnControlIds[j], m_columnProperties[j], field);
    }
}

CString CMyLooper::RefreshItemControls(int32_t index)
{
    ControlContainer* panel = nullptr;
    {
        std::lock_guard lock(m_itemsLock);
        if (index >= 0 && index < static_cast<int32_t>(m_items.size()))
            panel = m_items[static_cast<size_t>(index)].get();
    }
    if (panel == nullptr || page == nullptr)
        return CString();
    // The item's controls resolve CTRL(...) through the current item: it is the new
    // item while they refresh (on the UI thread only). They are marked as a refresh
    // command marks them, with the Looper's second option as their first, and refreshed
    // by the page's own pass.
    const int32_t remembered = m_currentIndex.exchange(index);
    ResetRefreshStateAll(*page, true, 1, secondRefreshOption ? 1 : 0, panel);
    const CString failures = RefreshContainerControls(*page, kItemRefreshFillOption, *panel, kItemRefreshValue,
                                                      kItemRefreshValue);
    m_currentIndex.store(remembered);
    return failures;
}

void CMyLooper::ReportItemFailures(const CString& failures, uint32_t generation)
{
    if (failures.IsEmpty() || m_reportedGeneration == generation)
        return;
    m_reportedGeneration = generation;
    ui::MessageBox(GetSafeHwnd(), kRefreshErrorMessage + failures, CString(), ui::MB_OK);
}

int32_t CMyLooper::FillLoop(int32_t mode, bool nestedRefresh, bool itemAdded)
{
    const bool background = mode == kLooperFillInBackground;
    const bool yield = background && g_backgroundYield.load();
    const uint32_t generation = m_fillGeneration.load();
    // Items taken over keep their windows until the pass at the end places them: no pass
    // before it (nothing paints during a fill in the page's thread anyway).
    const bool takingOver = !m_spareItems.empty();
    // The first refresh option: each new item's data-bound controls are refreshed.
    bool nested = nestedRefresh;
    DataSource& source = *m_source;
    int32_t rows = source.GetRowCount();
    {
        std::lock_guard lock(m_itemsLock);
        m_items.reserve(static_cast<size_t>(rows + kSpareItems));
    }
    int32_t i = 0;
    bool stopped = false;
    while (rows > 0 && !(stopped = m_stopRequest.load())) {
        for (bool more = source.MoveFirst(); more && !source.IsEOF(); more = source.MoveNext()) {
            if ((stopped = m_stopRequest.load()))
                break;
            if (yield)
                platform::Sleep(1);
            std::unique_ptr<ControlContainer> panel = MakePanel(m_fillWindow);
            // The item pages are alike: when the first has nothing to refresh, no later
            // one has and the option goes off (on the UI thread).
            if (i == 0 && nested &&
                std::none_of(panel->Controls().begin(), panel->Controls().end(),
                             [](ControlBase* control) { return IsRefreshedControl(*control); })) {
                nested = false;
                if (background)
                    Send(kLooperNestedRefreshMessage, kNoItem, generation);
                else
                    copyPreviousItemContent = false;
            }
            ApplyColumns(*panel, source);
            PublishPanel(i, std::move(panel));
            if (nested) {
                // The page refreshes the item before the next is made, also in a background
                // fill: the fill runs on until the page has done so.
                if (background)
                    Send(kLooperNestedRefreshMessage, i, generation);
                else
                    NoteItemFailures(m_itemFailures, RefreshItemControls(i));
            }
            if (itemAdded) {
                if (background)
                    Post(kLooperItemAddedMessage, m_itemCount.load() - 1, generation);
                else
                    ItemAdded(m_itemCount.load() - 1);
            }
            if ((stopped = m_stopRequest.load()))
                break;
            ++i;
            if (i < 10 || i % 10 == 0) {
                if (background) {
                    Post(kLooperLayoutMessage, i, generation);
                    if (yield)
                        platform::Sleep(10);
                } else if (mode != kLooperFillInlineQuiet && !takingOver) {
                    LayoutItems(i);
                }
            }
        }
        if (stopped || !HasNextPage(m_sourceLocal, m_baseQuery, rows, kFillPageSize))
            break;
        m_pageOffset += kFillPageSize;
        m_pagedQuery = ComposePagedStatement(m_baseQuery, kFillPageSize, m_pageOffset);
        NoteStatement(m_pagedQuery);
        if (!ExecutePage()) {
            // The worker shows no window: the UI thread shows the message.
            if (background)
                Post(kLooperFillErrorMessage, i, generation);
            else
                ui::MessageBox(m_fillWindow, kLooperPageError, CString(), ui::MB_OK);
            source.Close();
            DropSpareItems();
            return 0;
        }
        rows = source.GetRowCount();
    }
    source.Close();
    DropSpareItems();
    if (background)
        Post(kLooperLayoutMessage, i, generation);
    else
        LayoutItems(i);
    return 1;
}

void CMyLooper::WaitFillingEnd()
{
    WaitUntil([&] { return !m_filling.load(); });
}

void CMyLooper::WaitUntil(const std::function<bool()>& done)
{
    // A wait that serves what the fill hands the page's thread (its items' refreshes).
    // The thread that refreshes an item for the fill reads what there is: the fill waits
    // for it.
    if (!done() && m_threadServingFill.load() != platform::GetCurrentThreadId())
        platform::WaitForCondition(done, platform::kInfinite);
}

void CMyLooper::StopFillingAndWait()
{
    if (m_filling.load())
        m_stopRequest.store(true);
    WaitFillingEnd();
    m_fillThread.Join();
}

// ---- Items ------------------------------------------------------------------------------------------------

int32_t CMyLooper::GetItemCount()
{
    WaitFillingEnd();
    return m_itemCount.load();
}

void CMyLooper::WaitForItem(int32_t index)
{
    if (index < 0)
        return;
    WaitUntil([&] { return !m_filling.load() || index + 10 < m_itemCount.load(); });
}

ControlContainer* CMyLooper::GetItem(int32_t index)
{
    if (index < 0)
        return nullptr;
    WaitUntil([&] { return !m_filling.load() || index + 10 < m_itemCount.load(); });
    std::lock_guard lock(m_itemsLock);
    return index < static_cast<int32_t>(m_items.size()) ? m_items[static_cast<size_t>(index)].get() : nullptr;
}

ControlContainer* CMyLooper::GetCurrentItem()
{
    const int32_t index = m_currentIndex.load();
    if (index < 0)
        return nullptr;
    WaitUntil([&] { return !m_filling.load() || index < m_itemCount.load(); });
    std::lock_guard lock(m_itemsLock);
    return index < static_cast<int32_t>(m_items.size()) ? m_items[static_cast<size_t>(index)].get() : nullptr;
}

std::vector<ControlContainer*> CMyLooper::Snapshot(int32_t count)
{
    std::vector<ControlContainer*> panels;
    std::lock_guard lock(m_itemsLock);
    const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), m_items.size());
    panels.reserve(n);
    for (size_t i = 0; i < n; ++i)
        panels.push_back(m_items[i].get());
    return panels;
}

int32_t CMyLooper::AddItem(int32_t position)
{
    WaitFillingEnd();
    m_itemsMade.reusable = false;
    const int32_t count = m_itemCount.load();
    if (position < 0 || position >= count)
        position = count;
    if (m_currentIndex.load() >= position)
        m_currentIndex.fetch_add(1);
    PublishPanel(position, MakePanel(GetSafeHwnd()));
    return position;
}

int32_t CMyLooper::SetItemColumnValue(int32_t itemIndex, int32_t column, const CString& text)
{
    if (itemIndex < 0)
        return 0;
    if (itemIndex >= m_itemCount.load())
        WaitFillingEnd();
    if (itemIndex >= m_itemCount.load() || column < 0 || column >= ColumnCount())
        return 0;
    m_itemsMade.reusable = false;
    ControlContainer* panel = GetItem(itemIndex);
    if (panel == nullptr)
        return 0;
    const size_t k = static_cast<size_t>(column);
    if (m_columnProperties[k] < 1)
        panel->SetControlValueById(m_columnControlIds[k], text);
    else
        panel->SetControlPropertyById(m_columnControlIds[k], m_columnProperties[k], text);
    return 1;
}

void CMyLooper::DeleteItem(int32_t index)
{
    if (index == -1) {
        if (m_filling.load())
            m_stopRequest.store(true);
        WaitFillingEnd();
        m_fillThread.Join();
        StopItemBlinking();
        ClearItems();
        return;
    }
    if (index < -1)
        return;
    WaitFillingEnd();
    m_itemsMade.reusable = false;
    std::unique_ptr<ControlContainer> removed;
    {
        std::lock_guard lock(m_itemsLock);
        if (index >= static_cast<int32_t>(m_items.size()))
            return;
        removed = std::move(m_items[static_cast<size_t>(index)]);
        m_items.erase(m_items.begin() + index);
        m_itemOrder.fetch_add(1);
        m_itemCount.store(static_cast<int32_t>(m_items.size()));
    }
    const int32_t current = m_currentIndex.load();
    if (current == index)
        m_currentIndex.store(-1);
    else if (current > index)
        m_currentIndex.store(current - 1);
    removed->StopBlinkingControls();
    std::erase(m_windowedPanels, removed.get());
    m_layoutShapeValid = false;  // the items after it moved up
    removed.reset();
    ClampScroll();
}

void CMyLooper::StopItemBlinking()
{
    for (ControlContainer* panel : Snapshot(m_itemCount.load()))
        panel->StopBlinkingControls();
}

// ---- Events --------------------------------------------------------------------------------------------

// The Looper hands its two trace texts over in the reverse order of the other controls:
// the closing ">>" text first, then the opening "<<" one.
bool CMyLooper::RaiseLooperEvent(const char16_t* code, const CString& openingTrace, const CString& closingTrace)
{
    if (page == nullptr)
        return false;
    return RaiseEvent(*page, page->pageId, id, code, closingTrace, openingTrace, nullptr, true);
}

int32_t CMyLooper::SelectionChanged(int32_t index, bool scroll)
{
    if (index != m_currentIndex.load()) {
        m_currentIndex.store(index);
        if (scroll)
            EnsureVisible(index);
        if (hasSelectionChanged)
            RaiseLooperEvent(u"X6", u"Looper::SelectionChanged (" + name + u") <<",
                             u"Looper::SelectionChanged (" + name + u") >>");
    } else if (scroll) {
        EnsureVisible(index);
    }
    return 1;
}

void CMyLooper::SelectAtPoint(int32_t x, int32_t y)
{
    const int o = Orientation();
    const int32_t width = page != nullptr ? ScaleToScreen(*page, cellWidth[o], 1) : cellWidth[o];
    const int32_t height = page != nullptr ? ScaleToScreen(*page, cellHeight[o], 2) : cellHeight[o];
    const int32_t perLine = CellsPerLine();
    const int32_t count = m_itemCount.load();
    const int64_t lines = (int64_t{count} + perLine - 1) / perLine;
    int32_t index = -1;
    if (width > 0 && height > 0) {
        int64_t line = 0;
        int64_t cell = 0;
        if (IsHorizontal()) {
            line = (x + m_scrollPosition) / width;
            cell = y / height;
        } else {
            cell = x / width;
            line = (y + m_scrollPosition) / height;
        }
        if (x >= 0 && y >= 0 && cell < perLine && line < lines) {
            const int64_t at = line * perLine + cell;
            index = at < count ? static_cast<int32_t>(at) : -1;
        }
    }
    SelectionChanged(index, false);
    if (selectionMode == 2 || selectionMode == 3)
        RefreshLayout();
}

void CMyLooper::ItemAdded(int32_t index)
{
    if (!hasItemAdded || index < 0 || index >= m_itemCount.load())
        return;
    const int32_t remembered = m_currentIndex.exchange(index);
    const ui::HWND window = GetSafeHwnd();
    RaiseLooperEvent(u"X20", u"Looper::ItemAdded (" + name + u") <<", u"Looper::ItemAdded (" + name + u") >>");
    // The actions may have closed the page and with it this Looper's window.
    if (window && ui::IsWindow(window))
        m_currentIndex.store(remembered);
}

void CMyLooper::Click()
{
    if (hasClick)
        RaiseLooperEvent(u"X1", u"Looper::Click (" + name + u") <<", u"Looper::Click(" + name + u") >>");
}

bool CMyLooper::PreTranslateMessage(ui::MSG* msg)
{
    const ui::HWND self = GetSafeHwnd();
    const bool own = msg->hwnd == self;
    auto point = [&] {
        ui::POINT p;
        if (own) {
            p.x = ui::GET_X_LPARAM(msg->lParam);
            p.y = ui::GET_Y_LPARAM(msg->lParam);
        } else {
            const ui::DWORD position = ui::GetMessagePos();
            p.x = ui::GET_X_LPARAM(position);
            p.y = ui::GET_Y_LPARAM(position);
            ui::ScreenToClient(self, &p);
        }
        return p;
    };
    switch (msg->message) {
    case ui::WM_LBUTTONDOWN:
        m_pressPoint = point();
        break;
    case ui::WM_LBUTTONUP: {
        const ui::POINT p = point();
        if (!own || std::abs(p.x - m_pressPoint.x) + std::abs(p.y - m_pressPoint.y) <= 1)
            SelectAtPoint(p.x, p.y);
        break;
    }
    case ui::WM_RBUTTONDOWN: {
        const ui::POINT p = point();
        SelectAtPoint(p.x, p.y);
        break;
    }
    case ui::WM_RBUTTONUP: {
        const ui::POINT p = point();
        SelectAtPoint(p.x, p.y);
        if (hasRClick && own && ui::IsWindow(self)) {
            RaiseLooperEvent(u"X18", u"Looper::RClick (" + name + u") <<", u"Looper::RClick(" + name + u") >>");
            return true;
        }
        break;
    }
    case ui::WM_KEYDOWN:
        if (msg->wParam == kEnterKey && ui::GetFocus())
            return EnterToCurrentItem(msg);
        break;
    default:
        break;
    }
    if (!ui::IsWindow(self))
        return true;
    return ui::Dialog::PreTranslateMessage(msg);
}

// Enter with a focus window: the dialog's own handling first (its result is the
// filter's), then the key handling of the current item's Input or Table that has the
// focus, then, when that leaves the key unhandled or the focus is on none of them, the
// page's KeyPressed with 13.
bool CMyLooper::EnterToCurrentItem(ui::MSG* msg)
{
    const ui::HWND self = GetSafeHwnd();
    const ui::HWND focus = ui::GetFocus();
    const std::weak_ptr<const void> pageAlive =
        page != nullptr ? page->LifetimeToken() : std::weak_ptr<const void>();
    const bool filtered = ui::Dialog::PreTranslateMessage(msg);
    if (page == nullptr || pageAlive.expired() || !ui::IsWindow(self))
        return filtered;
    ControlContainer* item = GetCurrentItem();
    ControlBase* found = item != nullptr ? FocusedKeyControl(*item, focus) : nullptr;
    const bool unhandled = found == nullptr || RunControlKeyHandler(*found, kEnterKey);
    if (unhandled && !pageAlive.expired())
        page->RaiseKeyPressed(kEnterKey);
    return filtered;
}

// ---- Window ----------------------------------------------------------------------------------------------

ui::BOOL CMyLooper::OnInitDialog()
{
    ui::Dialog::OnInitDialog();
    m_scrollPosition = 0;
    return ui::TRUE;
}

ui::BOOL CMyLooper::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam)
{
    // Enter and Escape inside the Looper never end the Looper's dialog.
    const ui::UINT command = ui::LOWORD(wParam);
    const int notification = static_cast<int16_t>(ui::HIWORD(wParam));
    if ((command == kOkCommand && notification == 0) ||
        (command == kCancelCommand && (notification == 0 || notification == -1)))
        return ui::FALSE;
    return ui::Dialog::OnCommand(wParam, lParam);
}

ui::LRESULT CMyLooper::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    const bool current = static_cast<uint32_t>(lParam) == m_fillGeneration.load();
    switch (message) {
    case kLooperLayoutMessage:
        if (current)
            LayoutItems(static_cast<int32_t>(wParam));
        return 0;
    case kLooperItemAddedMessage:
        if (current)
            ItemAdded(static_cast<int32_t>(wParam));
        return 0;
    case kLooperNestedRefreshMessage:
        if (current) {
            const auto item = static_cast<int32_t>(wParam);
            if (item == kNoItem) {
                copyPreviousItemContent = false;
            } else {
                // The fill waits for this refresh: what the refresh reads of the Looper's
                // items is not waited for (RefreshItemControls, as an inline fill does).
                const uint32_t outer = m_threadServingFill.exchange(platform::GetCurrentThreadId());
                const CString failures = RefreshItemControls(item);
                m_threadServingFill.store(outer);
                ReportItemFailures(failures, static_cast<uint32_t>(lParam));
            }
        }
        return 0;
    case kLooperFillErrorMessage:
        if (current)
            ui::MessageBox(GetSafeHwnd(), kLooperPageError, CString(), ui::MB_OK);
        return 0;
    case ui::WM_VSCROLL:
    case ui::WM_HSCROLL:
        OnScroll(ui::LOWORD(wParam), static_cast<int16_t>(ui::HIWORD(wParam)));
        return 0;
    case ui::WM_LBUTTONUP: {
        const ui::HWND self = GetSafeHwnd();
        Click();
        if (!ui::IsWindow(self))
            return 0;
        break;
    }
    case ui::WM_KILLFOCUS: {
        const ui::LRESULT result = ui::Dialog::WindowProc(message, wParam, lParam);
        ui::ReleaseCapture();
        ui::SetCursor(ui::LoadCursor(nullptr, ui::IDC_ARROW));
        return result;
    }
    case ui::WM_SETCURSOR:
        // Over the Looper and its items the pointer is the arrow, whatever cursor was set
        // before (code 187's wait cursor); over its frame the default decides.
        if (ui::LOWORD(static_cast<uintptr_t>(lParam)) != ui::HTCLIENT)
            break;
        ui::SetCursor(ui::LoadCursor(nullptr, ui::IDC_ARROW));
        return 0;
    case ui::WM_CTLCOLORSTATIC:
    case ui::WM_CTLCOLOREDIT:
    case ui::WM_CTLCOLORLISTBOX:
    case ui::WM_CTLCOLORBTN:
        return ControlColor(message, reinterpret_cast<ui::HDC>(wParam), ui::HWND::FromParam(lParam));
    case ui::WM_PAINT:
        Paint();
        return 0;
    default:
        break;
    }
    return ui::Dialog::WindowProc(message, wParam, lParam);
}

// ---- Layout, scrolling, painting ---------------------------------------------------------------------

bool CMyLooper::IsHorizontal() const
{
    return direction[static_cast<size_t>(Orientation())] == 2;
}

int32_t CMyLooper::CellsPerLine() const
{
    return std::max(1, cellsPerLine[static_cast<size_t>(Orientation())]);
}

void CMyLooper::ComputeExtents()
{
    const size_t o = static_cast<size_t>(Orientation());
    const DesignRect& r = designRect[o];
    const int32_t width = page != nullptr ? ScaleToScreen(*page, cellWidth[o], 1) : cellWidth[o];
    const int32_t height = page != nullptr ? ScaleToScreen(*page, cellHeight[o], 2) : cellHeight[o];
    const int32_t viewWidth = page != nullptr ? ScaleToScreen(*page, r.right - r.left, 1) : r.right - r.left;
    const int32_t viewHeight = page != nullptr ? ScaleToScreen(*page, r.bottom - r.top, 2) : r.bottom - r.top;
    const int32_t perLine = CellsPerLine();
    const int64_t lines = (int64_t{m_itemCount.load()} + perLine - 1) / perLine;
    if (IsHorizontal()) {
        m_visibleExtent = viewWidth;
        m_step = width;
        m_across = height;
    } else {
        m_visibleExtent = viewHeight;
        m_step = height;
        m_across = width;
    }
    m_totalExtent = lines * m_step;
    // A negative cell size must not make the divisor 0.
    m_scrollDivisor = std::max<int64_t>(1, m_totalExtent / 32000 + 1);
}

ui::POINT CMyLooper::CellOrigin(int32_t index) const
{
    const int32_t perLine = CellsPerLine();
    const int64_t q = index / perLine;
    const int64_t r = index % perLine;
    // A cell far out of view (the current item keeps its windows) stays far out of view.
    auto pixels = [](int64_t value) {
        return static_cast<int32_t>(std::clamp<int64_t>(value, -kFarAway, kFarAway));
    };
    if (IsHorizontal())
        return ui::POINT{pixels(q * m_step - m_scrollPosition), pixels(r * m_across)};
    return ui::POINT{pixels(r * m_across), pixels(q * m_step - m_scrollPosition)};
}

int32_t CMyLooper::BarUnits(int64_t pixels) const
{
    return static_cast<int32_t>(std::clamp<int64_t>(pixels / m_scrollDivisor, INT32_MIN, INT32_MAX));
}

void CMyLooper::VisibleRange(int32_t count, int32_t& first, int32_t& last) const
{
    // In 64 bits: a thumb position times the divisor may lie far beyond the items.
    const int32_t perLine = CellsPerLine();
    const int64_t from = (m_scrollPosition / m_step) * perLine;
    const int64_t to = ((m_scrollPosition + m_visibleExtent) / m_step + 1) * perLine - 1;
    first = static_cast<int32_t>(std::min<int64_t>(from, count - 1));
    last = static_cast<int32_t>(std::min<int64_t>(to, count - 1));
}

void CMyLooper::SetBarPosition()
{
    if (GetSafeHwnd())
        ui::SetScrollPos(GetSafeHwnd(), IsHorizontal() ? ui::SB_HORZ : ui::SB_VERT, BarUnits(m_scrollPosition),
                         ui::TRUE);
}

void CMyLooper::LayoutItems(int32_t count)
{
    if (!m_shown)
        return;
    ComputeExtents();
    const ui::HWND window = GetSafeHwnd();
    if (window) {
        const int bar = IsHorizontal() ? ui::SB_HORZ : ui::SB_VERT;
        ui::SCROLLINFO info;
        info.fMask = ui::SIF_RANGE | ui::SIF_PAGE;
        info.nMax = std::max(0, BarUnits(m_totalExtent));
        info.nPage = static_cast<ui::UINT>(std::max(0, BarUnits(m_visibleExtent)));
        ui::SetScrollInfo(window, bar, &info, ui::TRUE);
        ui::SetScrollRange(window, IsHorizontal() ? ui::SB_VERT : ui::SB_HORZ, 0, 0, ui::TRUE);
    }
    // A cell of no pixels places nothing (and divides by nothing).
    if (m_step <= 0)
        return;
    const int32_t perLine = CellsPerLine();
    int32_t first = 0;
    int32_t last = 0;
    VisibleRange(count, first, last);
    const int64_t lines = (int64_t{count} + perLine - 1) / perLine;
    if (first == m_firstLaidOut && last == m_lastLaidOut && count != 0 && (lines < first || lines > last))
        return;
    const int32_t current = m_currentIndex.load();
    const LayoutShape shape{m_scrollPosition, m_step, m_across, perLine, Orientation(), IsHorizontal(), window, current};
    if (window && m_layoutShapeValid && shape == m_layoutShape && m_firstLaidOut >= 0 && first == m_firstLaidOut &&
        last >= m_lastLaidOut) {
        // The items laid out before stay where they are: only the items the range gained
        // (a fill step) get windows, and only their cells are drawn again.
        std::vector<std::pair<int32_t, ControlContainer*>> added;
        {
            std::lock_guard lock(m_itemsLock);
            const int32_t available = std::min(count, static_cast<int32_t>(m_items.size()));
            for (int32_t i = std::max(first, m_laidOutEnd + 1); i <= last && i < available; ++i) {
                m_laidOutEnd = i;
                if (i == current && m_layoutCurrentWindowed)
                    continue;
                added.emplace_back(i, m_items[static_cast<size_t>(i)].get());
                m_layoutCurrentWindowed = m_layoutCurrentWindowed || i == current;
            }
        }
        std::vector<ControlContainer*> panels;
        panels.reserve(added.size());
        ui::RECT cells{0, 0, 0, 0};
        for (const auto& [i, panel] : added) {
            const ui::POINT origin = CellOrigin(i);
            panel->parentWindow = window;
            panel->CreateControlsAt(origin.x, origin.y, m_childIdCounter);
            m_windowedPanels.push_back(panel);
            panels.push_back(panel);
            const ui::RECT cell{origin.x, origin.y, origin.x + (IsHorizontal() ? m_step : m_across),
                                origin.y + (IsHorizontal() ? m_across : m_step)};
            if (cells.left >= cells.right)
                cells = cell;
            else
                ui::UnionRect(&cells, &cells, &cell);
        }
        m_lastLaidOut = last;
        if (cells.left < cells.right)
            ui::InvalidateRect(window, &cells, ui::FALSE);
        RepaintLabelsOf(count, panels);
        return;
    }
    if (window)
        SendMessage(ui::WM_SETREDRAW, 0, 0);
    // The panels of this pass, in item order: the range in view and the current item.
    // Only they and the panels that have windows from the passes before are touched, so
    // a pass costs the items in view, not all items.
    std::vector<std::pair<int32_t, ControlContainer*>> laidOut;
    int32_t laidOutEnd = -1;
    {
        std::lock_guard lock(m_itemsLock);
        const int32_t available = std::min(count, static_cast<int32_t>(m_items.size()));
        auto take = [&](int32_t i) {
            if (i >= 0 && i < available)
                laidOut.emplace_back(i, m_items[static_cast<size_t>(i)].get());
        };
        if (current < first)
            take(current);
        for (int32_t i = std::max(0, first); i <= last && i < available; ++i) {
            take(i);
            laidOutEnd = i;
        }
        if (current > last)
            take(current);
    }
    std::vector<ControlContainer*> kept;
    kept.reserve(laidOut.size());
    for (const auto& entry : laidOut)
        kept.push_back(entry.second);
    std::sort(kept.begin(), kept.end());
    for (ControlContainer* panel : m_windowedPanels) {
        if (!std::binary_search(kept.begin(), kept.end(), panel))
            panel->DestroyControls();
    }
    m_windowedPanels.clear();
    if (window) {
        for (const auto& [i, panel] : laidOut) {
            const ui::POINT origin = CellOrigin(i);
            panel->parentWindow = window;
            panel->CreateControlsAt(origin.x, origin.y, m_childIdCounter);
            m_windowedPanels.push_back(panel);
        }
    }
    m_firstLaidOut = first;
    m_lastLaidOut = last;
    m_layoutShape = shape;
    m_layoutShapeValid = true;
    m_laidOutEnd = laidOutEnd;
    m_layoutCurrentWindowed = std::any_of(laidOut.begin(), laidOut.end(),
                                          [&](const auto& entry) { return entry.first == current; });
    if (window) {
        SendMessage(ui::WM_SETREDRAW, 1, 0);
        ui::Dialog::Invalidate(ui::FALSE);
    }
    RepaintItemLabels(count);
}

void CMyLooper::RefreshLayout()
{
    m_firstLaidOut = m_lastLaidOut = -1;
    LayoutItems(m_itemCount.load());
}

void CMyLooper::OnScroll(int32_t code, int32_t position)
{
    const int64_t max = m_totalExtent - m_visibleExtent;
    int64_t pos = m_scrollPosition;
    switch (code) {
    case ui::SB_LINEUP:
        if (pos >= 1)
            pos = std::max<int64_t>(0, pos - 5);
        break;
    case ui::SB_LINEDOWN:
        if (pos < max)
            pos = std::min(max, pos + 5);
        break;
    case ui::SB_PAGEUP:
        if (pos >= 1)
            pos = std::max<int64_t>(0, pos - m_step);
        break;
    case ui::SB_PAGEDOWN:
        if (pos < max)
            pos = std::min(max, pos + m_step);
        break;
    case ui::SB_THUMBPOSITION:
    case ui::SB_THUMBTRACK:
        pos = int64_t{position} * m_scrollDivisor;
        break;
    default:
        return;
    }
    m_scrollPosition = std::max<int64_t>(0, pos);
    m_firstLaidOut = m_lastLaidOut = -1;
    SetBarPosition();
    LayoutItems(m_itemCount.load());
}

void CMyLooper::EnsureVisible(int32_t index)
{
    if (index >= m_itemCount.load()) {
        WaitFillingEnd();
        if (index >= m_itemCount.load())
            index = -1;
    }
    if (index < 0) {
        if (selectionMode == 2 || selectionMode == 3)
            RefreshLayout();
        return;
    }
    ComputeExtents();
    const int64_t pos = int64_t{index / CellsPerLine()} * m_step;
    const int64_t cell = m_step;
    const int64_t before = m_scrollPosition;
    if (pos < m_scrollPosition)
        m_scrollPosition = pos;
    else if (pos + cell - 1 > m_scrollPosition + m_visibleExtent)
        m_scrollPosition = std::max<int64_t>(0, std::min(pos, pos + cell - m_visibleExtent - 1));
    if (m_scrollPosition != before)
        SetBarPosition();
    RefreshLayout();
}

void CMyLooper::ClampScroll()
{
    const int32_t count = m_itemCount.load();
    if (count < 1) {
        m_scrollPosition = 0;
        return;
    }
    if (int64_t{count / CellsPerLine()} * m_step < m_scrollPosition) {
        m_scrollPosition = 0;
        EnsureVisible(count - 1);
    }
}

ui::RECT CMyLooper::CellRect(int32_t index) const
{
    const int o = Orientation();
    const ui::POINT origin = CellOrigin(index);
    const int32_t width = page != nullptr ? ScaleToScreen(*page, cellWidth[o], 1) : cellWidth[o];
    const int32_t height = page != nullptr ? ScaleToScreen(*page, cellHeight[o], 2) : cellHeight[o];
    return ui::RECT{origin.x, origin.y, origin.x + width, origin.y + height};
}

namespace {

// Floor and ceiling of a quotient with a positive divisor.
int64_t FloorDivide(int64_t value, int64_t divisor)
{
    const int64_t quotient = value / divisor;
    return quotient * divisor > value ? quotient - 1 : quotient;
}

int64_t CeilDivide(int64_t value, int64_t divisor)
{
    return -FloorDivide(-value, divisor);
}

// The extent of the window-less elements of one item page that can be painted (created;
// visible or not), widened by what their lines may add around their rectangles; false
// when it has none.
bool InkOfItem(const ControlContainer& panel, std::array<int64_t, 4>& ink)
{
    bool any = false;
    auto take = [&](int64_t left, int64_t top, int64_t right, int64_t bottom, int64_t pad) {
        const std::array<int64_t, 4> box{std::min(left, right) - pad, std::min(top, bottom) - pad,
                                         std::max(left, right) + pad, std::max(top, bottom) + pad};
        if (!any) {
            ink = box;
            any = true;
            return;
        }
        ink = {std::min(ink[0], box[0]), std::min(ink[1], box[1]), std::max(ink[2], box[2]), std::max(ink[3], box[3])};
    };
    for (const auto& control : panel.ControlsOfType(static_cast<int32_t>(ControlType::Shape))) {
        const auto* shape = dynamic_cast<const PageShape*>(control.get());
        if (shape == nullptr || !shape->IsCreated())
            continue;
        // A pen is centred on the figure's outline and a line is drawn again a pixel
        // lower per unit of its width: twice the width (in pixels and in design units
        // scaled, whichever is larger) and a pixel around covers both.
        int64_t width = std::abs(int64_t{shape->lineWidth});
        if (control->page != nullptr)
            width = std::max(width, std::abs(int64_t{ScaleSizeToScreen(*control->page, shape->lineWidth)}));
        const int64_t left = shape->pixelLeft;
        const int64_t top = shape->pixelTop;
        take(left, top, left + shape->pixelWidth, top + shape->pixelHeight, 2 * width + 2);
    }
    for (const auto& control : panel.ControlsOfType(static_cast<int32_t>(ControlType::Radio))) {
        const auto* group = dynamic_cast<const WindowlessControl*>(control.get());
        if (group == nullptr || !group->IsCreated())
            continue;
        const ui::RECT rect = control->ScaledRect();
        take(rect.left, rect.top, rect.right, rect.bottom, 1);
    }
    return any;
}

}  // namespace

const CMyLooper::ItemReach& CMyLooper::ReachOfItems(int32_t first, int32_t last)
{
    const int o = Orientation();
    const int32_t width = page != nullptr ? ScaleToScreen(*page, cellWidth[o], 1) : cellWidth[o];
    const int32_t height = page != nullptr ? ScaleToScreen(*page, cellHeight[o], 2) : cellHeight[o];
    const ReachKey key{windowless_geometry::Epoch(), m_itemOrder.load(), first, last, m_scrollPosition, m_step,
                       m_across, CellsPerLine(), width, height, o, IsHorizontal(), m_fillGeneration.load()};
    if (m_reachValid && key == m_reachKey)
        return m_reach;
    std::vector<std::pair<int32_t, ControlContainer*>> panels;
    {
        std::lock_guard lock(m_itemsLock);
        const int32_t available = static_cast<int32_t>(m_items.size());
        for (int32_t i = std::max(0, first); i <= last && i < available; ++i)
            panels.emplace_back(i, m_items[static_cast<size_t>(i)].get());
    }
    ItemReach reach{0, 0, 0, 0};
    for (const auto& [i, panel] : panels) {
        std::array<int64_t, 4> ink{};
        if (!InkOfItem(*panel, ink))
            continue;
        // The cell as the painter places it (CellOrigin), in 64 bits.
        const int64_t line = i / key.perLine;
        const int64_t side = (i % key.perLine) * int64_t{m_across};
        const int64_t along = line * m_step - m_scrollPosition;
        const int64_t x = key.horizontal ? along : side;
        const int64_t y = key.horizontal ? side : along;
        reach[0] = std::max(reach[0], x - ink[0]);
        reach[1] = std::max(reach[1], y - ink[1]);
        reach[2] = std::max(reach[2], ink[2] - (x + width));
        reach[3] = std::max(reach[3], ink[3] - (y + height));
    }
    m_reach = reach;
    m_reachKey = key;
    m_reachValid = true;
    return m_reach;
}

void CMyLooper::PaintUnderItems(ui::HDC dc, const ui::RECT& area, ui::POINT shift, bool marks)
{
    const ui::COLORREF background = ColorFromStringOrWhite(backColor);
    const ui::COLORREF mark = MarkColor(selectionColor);
    ui::SetBkColor(dc, background);
    auto shifted = [&](ui::RECT rect) {
        rect.left -= shift.x;
        rect.right -= shift.x;
        rect.top -= shift.y;
        rect.bottom -= shift.y;
        return rect;
    };

    // The background: the page under a transparent Looper (nothing when it cannot be
    // had), the Looper's colour otherwise.
    if (StringToInt(backColor) < 0) {
        if (ui::HBRUSH under = MakePageBrushUnder(*this)) {
            ui::POINT previous{};
            ui::SetBrushOrgEx(dc, -shift.x, -shift.y, &previous);
            ui::FillRect(dc, &area, under);
            ui::SetBrushOrgEx(dc, previous.x, previous.y, nullptr);
            ui::DeleteObject(under);
        }
    } else {
        ui::HBRUSH brush = ui::CreateSolidBrush(background);
        ui::FillRect(dc, &area, brush);
        ui::DeleteObject(brush);
    }

    // The items in view: the mark of the current one and their window-less elements
    // (Shapes, radio-group backgrounds and frames) for the page's plane.
    const int32_t count = m_itemCount.load();
    if (count <= 0 || m_step <= 0)
        return;
    int32_t first = 0;
    int32_t last = 0;
    VisibleRange(count, first, last);
    first = std::max(0, first);
    const int32_t current = m_currentIndex.load();
    const int32_t plane = page != nullptr ? page->currentPlane : 0;

    // The items drawn, in item order (a later item paints over an earlier one).
    std::vector<std::pair<int32_t, ControlContainer*>> drawn;
    const int32_t perLine = CellsPerLine();
    const bool horizontal = IsHorizontal();
    // The lines and the places along a line whose cells can reach the area: the line
    // of item i starts at (i / perLine) * step - scroll along the scroll direction, its
    // place at (i % perLine) * across across it.
    int64_t fromLine = first / perLine;
    int64_t toLine = last / perLine;
    int64_t fromPlace = 0;
    int64_t toPlace = perLine - 1;
    if (!marks) {
        const ItemReach& reach = ReachOfItems(first, last);
        const int o = Orientation();
        const int64_t width = page != nullptr ? ScaleToScreen(*page, cellWidth[o], 1) : cellWidth[o];
        const int64_t height = page != nullptr ? ScaleToScreen(*page, cellHeight[o], 2) : cellHeight[o];
        // The area in Looper client coordinates, widened by how far items reach.
        const int64_t left = int64_t{area.left} + shift.x;
        const int64_t top = int64_t{area.top} + shift.y;
        const int64_t right = int64_t{area.right} + shift.x;
        const int64_t bottom = int64_t{area.bottom} + shift.y;
        if (left >= right || top >= bottom)
            return;
        // A cell at `start` of this size, reaching `before` and `after` beyond it, meets
        // [low, high) when start < high + before and start + size + after > low.
        struct Axis {
            int64_t low, high, before, after, size;
        };
        const Axis across = horizontal ? Axis{top, bottom, reach[1], reach[3], height}
                                       : Axis{left, right, reach[0], reach[2], width};
        const Axis along = horizontal ? Axis{left, right, reach[0], reach[2], width}
                                      : Axis{top, bottom, reach[1], reach[3], height};
        // Lines: start = line * step - scroll, step > 0.
        fromLine = std::max(fromLine, FloorDivide(along.low - along.size - along.after + m_scrollPosition, m_step) + 1);
        toLine = std::min(toLine, CeilDivide(along.high + along.before + m_scrollPosition, m_step) - 1);
        // Places: start = place * across; without a positive spacing every place is taken.
        if (m_across > 0) {
            fromPlace = std::max<int64_t>(0, FloorDivide(across.low - across.size - across.after, m_across) + 1);
            toPlace = std::min<int64_t>(perLine - 1, CeilDivide(across.high + across.before, m_across) - 1);
        }
    }
    {
        std::lock_guard lock(m_itemsLock);
        const int64_t available = std::min<int64_t>(int64_t{last} + 1, static_cast<int64_t>(m_items.size()));
        for (int64_t line = fromLine; line <= toLine; ++line) {
            for (int64_t place = fromPlace; place <= toPlace; ++place) {
                const int64_t i = line * perLine + place;
                if (i >= first && i < available)
                    drawn.emplace_back(static_cast<int32_t>(i), m_items[static_cast<size_t>(i)].get());
            }
        }
        // The current item's mark lies in its cell; it is drawn in its place in any case.
        const auto at = std::lower_bound(drawn.begin(), drawn.end(), current,
                                         [](const auto& entry, int32_t index) { return entry.first < index; });
        if (current >= first && current < available && (at == drawn.end() || at->first != current))
            drawn.emplace(at, current, m_items[static_cast<size_t>(current)].get());
    }
    for (const auto& [i, panel] : drawn) {
        const bool marked = i == current && (selectionMode == 2 || selectionMode == 3);
        const ui::RECT cell = marked ? shifted(CellRect(i)) : ui::RECT{};
        if (marked && selectionMode == 3) {
            ui::SetBkColor(dc, mark);
            ui::HBRUSH brush = ui::CreateSolidBrush(mark);
            ui::FillRect(dc, &cell, brush);
            ui::DeleteObject(brush);
            ui::SetBkColor(dc, background);
        }
        PaintShapes(*panel, dc, plane, shift.x, shift.y);
        if (marks && marked && selectionMode == 2) {
            if (selectionColor == u"-2") {
                ui::DrawFocusRect(dc, &cell);
            } else {
                ui::HBRUSH brush = ui::CreateSolidBrush(mark);
                ui::FrameRect(dc, &cell, brush);
                ui::DeleteObject(brush);
            }
        }
    }
}

void CMyLooper::Paint()
{
    ui::PAINTSTRUCT paint;
    ui::HDC dc = ui::BeginPaint(GetSafeHwnd(), &paint);
    if (dc == nullptr)
        return;
    if (m_shown) {
        ui::RECT client;
        ui::GetClientRect(GetSafeHwnd(), &client);
        PaintUnderItems(dc, client, ui::POINT{0, 0}, true);
    }
    ui::EndPaint(GetSafeHwnd(), &paint);
}

ui::HBRUSH CMyLooper::MakeItemControlBrush(ui::HWND control)
{
    // What the Looper paints under the control's client area, as a pattern of its size:
    // the control then looks transparent over the Looper, its item's Shapes and mark.
    // differs: looper-items-see-through
    ui::RECT client;
    ui::GetClientRect(control, &client);
    if (client.Width() <= 0 || client.Height() <= 0)
        return nullptr;
    ui::POINT shift{0, 0};
    ui::ClientToScreen(control, &shift);
    ui::ScreenToClient(GetSafeHwnd(), &shift);
    // A memory DC of the display: a DC of the Looper's window would clip its children
    // out, a region operation per item window at each request.
    ui::HDC memory = ui::CreateCompatibleDC(nullptr);
    ui::HBITMAP bitmap =
        memory != nullptr ? ui::CreateCompatibleBitmap(memory, client.Width(), client.Height()) : nullptr;
    ui::HBRUSH brush = nullptr;
    if (bitmap != nullptr) {
        ui::HGDIOBJ previous = ui::SelectObject(memory, static_cast<ui::HGDIOBJ>(bitmap));
        PaintUnderItems(memory, ui::RECT{0, 0, client.Width(), client.Height()}, shift, false);
        ui::SelectObject(memory, previous);
        brush = ui::CreatePatternBrush(bitmap);
        ui::DeleteObject(bitmap);
    }
    if (memory != nullptr)
        ui::DeleteDC(memory);
    return brush;
}

namespace {

// How an item control of each kind answers a colour message while its background colour
// is 0 or more.
enum class ItemColorRule {
    OwnBrush,          // its own brush
    ImageBrush,        // its own brush; without one the search goes on
    OpaqueWithBrush,   // opaque text background of its colour, its own brush; without one the search goes on
    OpaqueBrush,       // opaque text background of its colour, its own brush
    PageBrush,         // the page's background brush
};

struct ItemColorMember {
    int32_t type;
    ItemColorRule rule;
};

constexpr ItemColorMember kItemStaticMembers[] = {
    {1, ItemColorRule::OwnBrush},        {14, ItemColorRule::OwnBrush},      {2, ItemColorRule::OwnBrush},
    {11, ItemColorRule::ImageBrush},     {3, ItemColorRule::OpaqueWithBrush}, {7, ItemColorRule::PageBrush},
};
constexpr ItemColorMember kItemEditMembers[] = {
    {2, ItemColorRule::OwnBrush},
    {6, ItemColorRule::OpaqueBrush},
};
constexpr ItemColorMember kItemListBoxMembers[] = {
    {8, ItemColorRule::OwnBrush},
};
constexpr ItemColorMember kItemButtonMembers[] = {
    {5, ItemColorRule::OwnBrush},
    {3, ItemColorRule::OpaqueWithBrush},
};

ui::LRESULT BrushAnswer(ui::HBRUSH brush)
{
    return reinterpret_cast<ui::LRESULT>(brush);
}

}  // namespace

ControlContainer* CMyLooper::ItemOfWindow(ui::HWND window)
{
    ui::Window* object = ui::Window::FromHandle(window);
    ControlContainer* panel = nullptr;
    if (auto* control = dynamic_cast<ControlBase*>(object))
        panel = control->container;
    else if (auto* button = dynamic_cast<CMyRadioButton*>(object))
        panel = button->Group().container;
    // A page of this Looper's items: made by it, alive while its controls' windows are.
    if (panel == nullptr || panel->ownerLooper != static_cast<LooperItems*>(this))
        return nullptr;
    return panel;
}

ui::LRESULT CMyLooper::ControlColor(ui::UINT message, ui::HDC dc, ui::HWND control)
{
    auto byDefault = [&] {
        return ui::Dialog::WindowProc(message, reinterpret_cast<ui::WPARAM>(dc), static_cast<ui::LPARAM>(control.Value()));
    };
    ui::SetBkMode(dc, ui::TRANSPARENT);
    const int32_t count = m_itemCount.load();
    if (count <= 0 || !control)
        return byDefault();

    const ItemColorMember* first = nullptr;
    const ItemColorMember* last = nullptr;
    bool radioButtons = false;
    switch (message) {
    case ui::WM_CTLCOLORSTATIC: first = std::begin(kItemStaticMembers), last = std::end(kItemStaticMembers), radioButtons = true; break;
    case ui::WM_CTLCOLOREDIT: first = std::begin(kItemEditMembers), last = std::end(kItemEditMembers); break;
    case ui::WM_CTLCOLORLISTBOX: first = std::begin(kItemListBoxMembers), last = std::end(kItemListBoxMembers); break;
    case ui::WM_CTLCOLORBTN: first = std::begin(kItemButtonMembers), last = std::end(kItemButtonMembers), radioButtons = true; break;
    default: return byDefault();
    }

    // A transparent control's brush shows the Looper under it; the previous one goes.
    auto transparentBrush = [&](ui::HBRUSH* slot) {
        if (*slot != nullptr)
            ui::DeleteObject(*slot);
        *slot = MakeItemControlBrush(control);
        return BrushAnswer(*slot);
    };
    auto opaqueText = [&](const CString& color) {
        ui::SetBkColor(dc, ColorFromStringOrWhite(color));
        ui::SetBkMode(dc, ui::OPAQUE);
    };

    // Only the item page whose control owns the window can answer: it alone is searched
    // (a colour request of every item control searched all items before).
    ControlContainer* panel = ItemOfWindow(control);
    if (panel == nullptr)
        return byDefault();
    for (const ItemColorMember* member = first; member != last; ++member) {
        for (const auto& owned : panel->ControlsOfType(member->type)) {
            ControlBase& item = *owned;
            ui::Window* own = item.GetWindow();
            if (own == nullptr || own->GetSafeHwnd() != control)
                continue;
            if (member->type != 11 && member->type != 7)
                ui::SetTextColor(dc, ColorFromString(item.foreColor));
            ui::HBRUSH* slot = item.BackgroundBrushSlot();
            if (StringToInt(item.backColor) < 0)
                return transparentBrush(slot);
            switch (member->rule) {
            case ItemColorRule::OwnBrush: return BrushAnswer(*slot);
            case ItemColorRule::ImageBrush:
                if (*slot != nullptr)
                    return BrushAnswer(*slot);
                continue;
            case ItemColorRule::OpaqueWithBrush:
                opaqueText(item.backColor);
                if (*slot != nullptr)
                    return BrushAnswer(*slot);
                continue;
            case ItemColorRule::OpaqueBrush: opaqueText(item.backColor); return BrushAnswer(*slot);
            case ItemColorRule::PageBrush:
                return BrushAnswer(page != nullptr ? page->backgroundBrush : nullptr);
            }
        }
    }
    if (!radioButtons)
        return byDefault();
    // The buttons of a radio group are found by their window and take the group's
    // colours.
    for (const auto& owned : panel->ControlsOfType(static_cast<int32_t>(ControlType::Radio))) {
        auto* group = dynamic_cast<ControlButtonGroup*>(owned.get());
        ui::HBRUSH* slot = group != nullptr ? group->ButtonBrushSlot(control) : nullptr;
        if (slot == nullptr)
            continue;
        ui::SetTextColor(dc, ColorFromString(owned->foreColor));
        if (StringToInt(owned->backColor) < 0)
            return transparentBrush(slot);
        opaqueText(owned->backColor);
        if (*slot != nullptr)
            return BrushAnswer(*slot);
    }
    return byDefault();
}

void CMyLooper::RepaintItemLabels(int32_t count)
{
    // Only panels with windows have labels to repaint.
    RepaintLabelsOf(count, m_windowedPanels);
}

void CMyLooper::RepaintLabelsOf(int32_t count, const std::vector<ControlContainer*>& panels)
{
    const std::vector<ControlContainer*> first = Snapshot(std::min(count, 1));
    if (first.empty() || first.front()->ControlsOfType(static_cast<int32_t>(ControlType::BoundLabel)).empty())
        return;
    for (ControlContainer* panel : panels) {
        for (const auto& label : panel->ControlsOfType(static_cast<int32_t>(ControlType::BoundLabel))) {
            if (ui::Window* window = label->GetWindow())
                ui::InvalidateRect(window->GetSafeHwnd(), nullptr, ui::TRUE);
        }
    }
}

// ---- The line commands ----------------------------------------------------------------------------------

namespace {

CMyLooper* FindPageLooper(CMyFormDlg* page, const CString& reference)
{
    if (page == nullptr || page->Controls() == nullptr)
        return nullptr;
    const int32_t looperId = StringToInt(ExtractBetween(u"CTRL(", reference, u")", true));
    for (const auto& control : page->Controls()->ControlsOfType(13)) {
        if (control->id == looperId)
            return dynamic_cast<CMyLooper*>(control.get());
    }
    return nullptr;
}

ErrorRecord* ErrorRecordOf(const CommandArgs& args)
{
    return args.context != nullptr ? args.context->GetErrorRecord() : nullptr;
}

}  // namespace

int32_t CmdLooperAddLine(CMyFormDlg* page, CommandArgs args)
{
    Tokenizer fields(args.parameters, u'\x02');
    const CString reference = fields.NextToken();
    const CString lineExpression = fields.NextToken();
    const CString columns = fields.NextToken();
    CMyLooper* looper = FindPageLooper(page, reference);
    if (looper == nullptr)
        return 0;
    const int32_t line = std::max(0, StringToInt(EvaluateNumeric(*page, lineExpression, args.context, 1, kEvaluateNumeric)));
    const int32_t position = looper->AddItem(line > 0 ? line - 1 : looper->GetItemCount());
    Tokenizer entries(columns, u'\x04');
    while (entries.HasMoreTokens()) {
        const CString entry = entries.NextToken();
        const int separator = entry.Find(u'\x05');
        if (separator < 0)
            continue;
        const int32_t column = StringToInt(ExtractBetween(u"COL_IND(", entry.Left(separator), u")", true));
        const CString value = EvaluateExpression(*page, entry.Mid(separator + 1), args.context, 1, 1);
        looper->SetItemColumnValue(position, column - 1, value);
    }
    looper->MarkChanged();
    return 0;
}

int32_t CmdLooperDeleteLine(CMyFormDlg* page, CommandArgs args)
{
    Tokenizer fields(args.parameters, u'\x02');
    const CString reference = fields.NextToken();
    const CString lineExpression = fields.NextToken();
    ErrorRecord* record = ErrorRecordOf(args);
    CMyLooper* looper = FindPageLooper(page, reference);
    if (looper == nullptr) {
        ClearError(record);
        return 0;
    }
    int32_t line = StringToInt(EvaluateNumeric(*page, lineExpression, args.context, 1, kEvaluateNumeric));
    if (line == -1) {
        looper->DeleteItem(-1);
    } else {
        if (line == 0) {
            const int32_t current = looper->GetCurrentIndex();
            if (current == -1) {
                SetError(record, -1701, u"Trying to delete selected line, but there is no selected line!", u"1.778",
                         args.actionId);
                return 0;
            }
            line = current + 1;
        }
        if (line > 0) {
            if (line - 1 >= looper->GetItemCount()) {
                SetError(record, -1702,
                         u"Trying to delete line " + DecimalText(line) + u", but this line does not exist!", u"1.779",
                         args.actionId);
                return 0;
            }
            looper->DeleteItem(line - 1);
        }
    }
    looper->MarkChanged();
    ClearError(record);
    return 0;
}
