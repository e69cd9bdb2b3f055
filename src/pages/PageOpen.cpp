// The page row, the open-page and close-page commands, the first-page runner and the
// services the pages install for the action interpreter.
#include "pages/PageOpen.h"

#include "actions/ActionSets.h"
#include "actions/CommandTable.h"
#include "actions/Executor.h"
#include "actions/RaiseEvent.h"
#include "actions/ReferenceAssignment.h"
#include "expressions/Conditions.h"
#include "expressions/EvaluateExpression.h"
#include "expressions/NumericEvaluation.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextSearch.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlContainer.h"
#include "pages/ControlFactory.h"
#include "pages/PageCommands.h"
#include "pages/PageScaling.h"
#include "pages/PagesInternal.h"
#include "platform/ui/MessageBox.h"
#include "runtime/AppState.h"
#include "runtime/Database.h"
#include "runtime/ErrorRecord.h"
#include "runtime/FirstPage.h"
#include "runtime/OpenProject.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"

#include <atomic>


namespace {

// The separators nest: a command parameter splits into fields, a field holding a list into items,
// and an item of the value list into its parts.
constexpr char16_t kFieldSeparator = u'\x02';
constexpr char16_t kItemSeparator = u'\x04';
constexpr char16_t kPartSeparator = u'\x05';

// ReadPageRow copies result column n to columns[n], so the order here must stay in step with
// PageColumn. The '' literal holds the second place, which keeps the later columns at their
// indexes. The schema prefix and the table name are appended directly after "From ".
constexpr const char16_t* kPageSelect =
    u"Select PAGIDJ,     '', PAGFSC, PAGWDT, PAGHGT, PAGDSC, PAGFPG, PAGTIT, PAGPOS, PAGXPS, PAGYPS, PAGBCR, "
    u"PAGSQL, PAGIMG, PAGPTH, PAGBIX, PAGBIY, PAGBIW, PAGBIH, PAGHDD, PAGBIM, PAGEVN, PAGXP2, PAGYP2, PAGWD2, "
    u"PAGHG2, PAGVSC, PAGHSC, PAGTBR, PAGSBR From ";

void ShowPageMessage(const CString& text)
{
    // The box has no owner window, so it can be shown when there is no page, as before the first
    // page exists.
    ui::MessageBox(ui::HWND(), text, CString(), ui::MB_OK);
}

// Null until SetReferenceAssigner stores a replacement; Assign falls back to AssignToReference
// meanwhile.
std::atomic<ReferenceAssigner> g_assigner{nullptr};

int32_t Assign(CMyFormDlg* page, const CString& reference, const CString& value, bool setType, bool isText,
               ExecutionContext* context)
{
    if (page == nullptr)
        return 0;
    // The pointer is loaded once, so the test and the call use the same function even if another
    // thread replaces it in between.
    if (const ReferenceAssigner assigner = g_assigner.load())
        return assigner(page, reference, value, setType, isText, context);
    return AssignToReference(*page, reference, value, setType, isText, context);
}

// The value of a typed expression of a value list: type "1" text, any other a number.
CString EvaluateTyped(CMyFormDlg& page, const CString& kind, const CString& expression, ExecutionContext* context)
{
    if (kind == u"1")
        return EvaluateExpression(page, expression, context, 1, 1);
    return EvaluateNumeric(page, expression, context, 1, 2);
}

// Stops the background filling of the page's Tables and Loopers and waits, on the page's
// thread (an asynchronous set opens its pages on its own).
void StopFilling(CMyFormDlg& page)
{
    page.WithControls([&page] {
        if (ControlContainer* controls = page.Controls())
            controls->StopFillingControls();
    });
}

// The prefix of the new page: PRJ(name) names it (the main project is the empty
// prefix); without it, the running context's, else the opener's.
CString NewPagePrefix(const CMyFormDlg& opener, const CString& projectField, const ExecutionContext* context)
{
    const CString name = ExtractBetween(u"PRJ(", projectField, u")", true);
    if (name.IsEmpty())
        return context != nullptr ? context->GetProjectPrefix() : opener.projectPrefix;
    if (name == MainProjectNameOf(opener.appState))
        return CString();
    // A prefix carries its dot: PRJ(Orders) gives "Orders.", ready to be put before a table name.
    return name + u".";
}

bool OnlyStartsWithNoCase(const CString& text, const CString& keyword)
{
    return text.GetLength() >= keyword.GetLength() && text.Left(keyword.GetLength()).CompareNoCase(keyword) == 0;
}

}  // namespace

int32_t PageRow::Int(PageColumn column) const
{
    return StringToInt(columns[column]);
}

// The row is filled only when the result is Read; with Failed or NotFound it stays as the caller
// passed it.
PageRowResult ReadPageRow(AppState* state, const CString& projectPrefix, int32_t pageNumber, PageRow& row)
{
    Database* database = ProjectDatabaseOf(state);
    if (database == nullptr)
        return PageRowResult::Failed;
    Query query(database);
    // A schema name cannot be bound as a value, so the prefix goes into the text through
    // QuoteSchemaPrefix, while the page number is bound.
    const CString sql = kPageSelect + QuoteSchemaPrefix(projectPrefix) + u"MFPAG Where PAGIDJ = CAST(? AS INTEGER)";
    if (!query.ExecuteWithValues(sql, {IntToString(pageNumber)}, true))
        return PageRowResult::Failed;
    if (!query.MoveFirst())
        return PageRowResult::NotFound;
    for (int column = 0; column < kPageColumnCount; ++column)
        row.columns[column] = query.GetField(column);
    return PageRowResult::Read;
}

// The page's appState must be set before the call, since the layout settings and the project
// folder are taken from it. In the geometry, index 0 holds the place read from the row's main
// columns and index 1 the place for the turned screen, which is filled only in rotation modes 2
// and 3.
void ApplyPageRow(CMyFormDlg& page, const PageRow& row, bool openerTaskBarShown)
{
    page.pageId = row.Text(kPageId);
    page.verticalScrolling = row.Flag(kPageVerticalScroll);
    page.horizontalScrolling = row.Flag(kPageHorizontalScroll);
    PageGeometry& g = page.geometry;
    // Positions and sizes are pinned to the design range as they are read (see PageScaling.h).
    const auto designValue = [&row](PageColumn column) { return ClampDesignValue(int64_t{row.Int(column)}); };
    g.left[0] = designValue(kPageLeft);
    g.top[0] = designValue(kPageTop);
    g.height[0] = designValue(kPageHeight);
    g.width[0] = designValue(kPageWidth);
    page.backgroundImageX = designValue(kPageImageLeft);
    page.backgroundImageY = designValue(kPageImageTop);
    page.fullScreen = row.Flag(kPageFullScreen);
    page.titleBar = row.Flag(kPageTitleBar);
    page.taskBarShown = row.Flag(kPageTaskBar);
    page.designLowerBar = row.Flag(kPageTaskBar);
    g.orientation = 0;

    const PageLayoutSettings layout = LayoutOf(page.appState);
    // Mode 2 calculates the second place from the first; mode 3 reads it from columns of its own.
    // In any other mode the orientation stays 0.
    if (layout.rotationMode == 2) {
        const double w = layout.designWidth;
        const double h = layout.designHeight;
        // Both sizes are divisors below; when one is 0 the second place keeps its earlier values.
        if (w != 0.0 && h != 0.0) {
            g.left[1] = ClampDesignValue(g.left[0] * w / h);
            g.top[1] = ClampDesignValue(g.top[0] * h / w);
            if (!page.fullScreen) {
                // The sides scale with the screen's: for a design of 480 by 800, a height of 400
                // becomes 400 * 480 / 800 = 240 and a width of 300 becomes 300 * 800 / 480 = 500.
                // The factors are doubles, so no integer division cuts the result before it is
                // clamped.
                g.height[1] = ClampDesignValue(g.height[0] * w / h);
                g.width[1] = ClampDesignValue(g.width[0] * h / w);
            } else {
                // A full-screen page swaps its sides instead of scaling them. The bars keep their
                // thickness and stay horizontal, so each one shown is taken off the new height and
                // given back to the new width. A page 480 wide and 774 high with an upper bar of
                // 26 becomes 480 - 26 = 454 high and 774 + 26 = 800 wide.
                g.height[1] = g.width[0];
                g.width[1] = g.height[0];
                if (page.titleBar) {
                    g.height[1] -= layout.designUpperBar;
                    g.width[1] += layout.designUpperBar;
                }
                // This reads the flag set from the row above, so the flags have to be assigned
                // before the geometry is calculated.
                if (page.taskBarShown) {
                    g.height[1] -= layout.designLowerBar;
                    g.width[1] += layout.designLowerBar;
                }
            }
        }
        g.orientation = IsScreenRotated(layout.designWidth, layout.designHeight);
    } else if (layout.rotationMode == 3) {
        g.left[1] = designValue(kPageLeft2);
        g.top[1] = designValue(kPageTop2);
        g.width[1] = designValue(kPageWidth2);
        g.height[1] = designValue(kPageHeight2);
        g.orientation = IsScreenRotated(layout.designWidth, layout.designHeight);
    }

    page.SetEventList(row.Text(kPageEvents));
    page.parentTaskBarShown = openerTaskBarShown;
    page.centred = row.Flag(kPageCentred);
    page.pageTitle = row.Text(kPageTitle);
    page.backgroundColor = ColorFromStringOrWhite(row.Text(kPageBackColor));
    page.shown = row.Flag(kPageShown);
    page.backgroundImageMode = row.Int(kPageImageMode);

    // Without an image name the path is emptied, even if a folder is given. An image without a
    // folder is looked for in the project folder. Otherwise the two are joined with exactly one
    // added backslash when the folder lacks it: "D:\pics" and "a.bmp" give "D:\pics\a.bmp".
    const CString& image = row.Text(kPageImage);
    const CString& folder = row.Text(kPagePath);
    if (image.IsEmpty())
        page.backgroundImagePath.Empty();
    else if (folder.IsEmpty())
        page.backgroundImagePath = ProjectFolderOf(page.appState) + u"\\" + image;
    else
        page.backgroundImagePath = folder + (folder.Right(1) == u"\\" ? CString() : CString(u"\\")) + image;
}

// Opens a page modally and returns after it has closed. The page object lives on this function's
// stack, so pointers to it in the opener and the application state must be gone before the
// function ends. A page that cannot be read or is refused gives 0, the same result as an ordinary
// close.
int32_t CmdOpenPage(CMyFormDlg* opener, CommandArgs args)
{
    if (opener == nullptr)
        return 0;
    ExecutionContext* context = args.context;
    ClosePopupIfShown(opener->appState, *opener);
    StopFilling(*opener);

    // The fields come in a fixed order: FORM(number), the values to hand over, the references for
    // the returned values, the start plane and PRJ(name).
    Tokenizer fields(args.parameters, kFieldSeparator);
    const CString formField = fields.NextToken();
    const CString valuesField = fields.NextToken();
    const CString returnsField = fields.NextToken();
    CString planeField = fields.NextToken();
    const CString projectField = fields.NextToken();

    if (OnlyStartsWithNoCase(planeField, u"PLANE(")) {
        // The text inside starts at 6, the length of "PLANE(". For "PLANE(3)" the last parenthesis
        // is at 7, so Mid(6, 1) gives "3". Searching from the end keeps parentheses that belong to
        // the expression itself.
        const int close = planeField.ReverseFind(u')');
        planeField = close > 6 ? planeField.Mid(6, close - 6) : planeField.Mid(6);
    }
    const int16_t startPlane = static_cast<int16_t>(StringToInt(EvaluateNumeric(*opener, planeField, context, 1, 2)));

    const CString prefix = NewPagePrefix(*opener, projectField, context);
    const int32_t pageNumber = StringToInt(ExtractBetween(u"FORM(", formField, u")", true));

    PageRow row;
    // The row is read before a page object exists and before anything of the opener's page links
    // changes, so both failures can simply return.
    switch (ReadPageRow(opener->appState, prefix, pageNumber, row)) {
    case PageRowResult::Failed: ShowPageMessage(kPageReadErrorMessage); return 0;
    case PageRowResult::NotFound: ShowPageMessage(kPageNotFoundMessage); return 0;
    case PageRowResult::Read: break;
    }

    // The new page's modal loop runs on this thread's stack, inside the opener's, and its
    // lists inside the chain of the list that opens it.
    const NestedPage nested;
    // Tested before the page is constructed, so a refusal leaves no page to undo. The object stays
    // in scope until the command returns and thus covers the page's whole modal run.
    if (nested.Refused()) {
        ReportRefusedNesting(
            u"Too many pages open inside each other: page " + IntToString(pageNumber) + u" was not opened!",
            kNestedPagesLocation, context, args.actionId);
        return 0;
    }

    CMyFormDlg page(opener->GetSafeHwnd());
    // The project, the state and the id are set ahead of ApplyPageRow because the value
    // assignments below already work on this page.
    page.projectPrefix = prefix;
    page.appState = opener->appState;
    page.pageId = row.Text(kPageId);
    page.AttachEnvironment();

    // Values handed to the new page before it starts (only its variables exist yet).
    Tokenizer values(valuesField, kItemSeparator);
    // The first empty item ends the list.
    for (;;) {
        const CString item = values.NextToken();
        if (item.IsEmpty())
            break;
        Tokenizer parts(item, kPartSeparator);
        const CString reference = parts.NextToken();
        const CString kind = parts.NextToken();
        const CString expression = parts.NextToken();
        // The expression is evaluated on the opener, but its result is assigned on the new page.
        // The kind decides both steps: "1" evaluates as text and assigns as text, anything else is
        // treated as a number.
        const CString value = EvaluateTyped(*opener, kind, expression, context);
        Assign(&page, reference, value, true, kind == u"1", context);
    }

    ApplyPageRow(page, row, opener->taskBarShown);

    SetCurrentPage(opener->appState, &page);
    // The bar is brought back only when the opener hides it and a full-screen page wants it; once
    // the page has closed, an opener without a task bar hides it again.
    if (!opener->taskBarShown && page.fullScreen && page.taskBarShown)
        ShowTaskBarWindow(true);
    // This link forms the page stack: CloseCurrentPage follows it down to the innermost page, so
    // it must be set before the modal loop starts.
    opener->childPage = &page;
    page.currentPlane = startPlane;

    const std::weak_ptr<const void> openerLifetime = opener->LifetimeToken();
    // The run's end may unwind this command from inside the page's loop (and a value the
    // returns refuse from the assignments): the opener is the current page again and no
    // longer points at the page that goes.
    struct OpenerBack {
        CMyFormDlg* opener;
        const std::weak_ptr<const void>& lifetime;
        bool pending = true;
        // The guard is declared after the page, so it runs before the page is destroyed and the
        // opener's pointer is cleared while its target still exists. An expired token means the
        // opener itself is gone and must not be touched.
        ~OpenerBack()
        {
            if (!pending || lifetime.expired())
                return;
            opener->childPage = nullptr;
            SetCurrentPage(opener->appState, opener);
            if (!opener->taskBarShown)
                ShowTaskBarWindow(false);
        }
    } openerBack{opener, openerLifetime};
    const int32_t closeCode = static_cast<int32_t>(page.DoModal());
    // Actions run inside the nested loop can destroy the opener. Nothing of it may be used then,
    // so the returned values are dropped and only the close code is passed on.
    if (openerLifetime.expired())
        return closeCode >= 5 && closeCode <= 10 ? closeCode : 0;

    Tokenizer returns(returnsField, kItemSeparator);
    // References and returned values are paired by position. With three references and two values,
    // the first two receive the values and the third is assigned an empty text, with the setType
    // argument false. An empty field skips the loop altogether.
    for (int32_t index = 0; !returnsField.IsEmpty(); ++index) {
        const CString reference = returns.NextToken();
        if (reference.IsEmpty())
            break;
        if (index < page.returnValues.Count())
            Assign(opener, reference, page.returnValues.GetValue(index), true, page.returnValues.IsText(index),
                   context);
        else
            Assign(opener, reference, CString(), false, true, context);
    }

    opener->childPage = nullptr;
    SetCurrentPage(opener->appState, opener);
    if (!opener->taskBarShown)
        ShowTaskBarWindow(false);
    // The same restoring steps have just been done here, so the guard is switched off and does not
    // repeat them.
    openerBack.pending = false;

    // CmdGoToPage leaves its values on the page it closes. An opener that is not the page being
    // sought takes them over, so that its own opener finds them when this one closes in turn.
    if (closeCode == kCloseCodeGoToPage && !opener->IsGoToTarget())
        opener->returnValues = std::move(page.returnValues);
    // Codes 5 to 10 go on to the caller; any other ends here, so 7 stays 7 while 3 becomes 0.
    return closeCode >= 5 && closeCode <= 10 ? closeCode : 0;
}

// Closes the page that runs the command, not the innermost one as ClosePagesWithCode does. The
// number in the command call only selects the flag given to CloseForm.
int32_t CmdCloseForm(CMyFormDlg* page, CommandArgs args, const CommandCall& call)
{
    if (page != nullptr)
        page->CloseForm(call.number != 0, std::move(args));
    return 0;
}

namespace {

// Closes the innermost page of the page stack with a close code: its close handling
// (without ending it), then the end of its modal run with the code.
void ClosePagesWithCode(CMyFormDlg* page, int32_t closeCode)
{
    // The page must not be null, which both callers check. The close handling may destroy it, so
    // callers do not use the page afterwards.
    CloseCurrentPage(*page, closeCode, CommandArgs{});
}

// Field n of a parameter split at U+0002 (empty when missing).
CString ParameterField(const CString& parameters, int n)
{
    // Skips n separators, then takes the text up to the next one or to the end. With "a", "b" and
    // "c" separated by U+0002, n = 1 puts start at 2 and end at 3 and gives "b"; n = 2 finds no
    // further separator and gives "c"; n = 3 gives an empty text.
    int start = 0;
    for (int i = 0; i < n; ++i) {
        const int separator = parameters.Find(kFieldSeparator, start);
        if (separator < 0)
            return CString();
        start = separator + 1;
    }
    const int end = parameters.Find(kFieldSeparator, start);
    return end < 0 ? parameters.Mid(start) : parameters.Mid(start, end - start);
}

}  // namespace

// Does not switch projects itself: it records the request in the application state and closes the
// innermost page with the code the request returns. Everything that needs the page or the context
// is evaluated before that close.
int32_t CmdOpenOtherProject(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    const CString name = EvaluateExpression(*page, ParameterField(args.parameters, 0), args.context, 1, 1);
    // Only the value 1 means yes, here and for keeping the variables; 0, 2 or any other number
    // means no.
    const bool comeBack =
        StringToIntViaDouble(EvaluateNumeric(*page, ParameterField(args.parameters, 1), args.context, 1, 2)) == 1;
    const bool keepVariables =
        StringToIntViaDouble(EvaluateNumeric(*page, ParameterField(args.parameters, 2), args.context, 1, 2)) == 1;
    // Cleared after the three expressions were evaluated, so an error they left in this record
    // does not outlast the command.
    if (args.context != nullptr)
        ClearError(args.context->GetErrorRecord());
    CString variablesProject;
    if (args.context != nullptr) {
        variablesProject = args.context->GetProjectName();
    } else {
        // Without a context, the project comes from the page's prefix, cut at the dot: "Orders."
        // gives "Orders", and the main project's empty prefix stays empty.
        variablesProject = page->projectPrefix;
        const int dot = variablesProject.Find(u'.');
        if (dot >= 0)
            variablesProject = variablesProject.Left(dot);
    }
    const int closeCode = RequestOtherProject(*page->appState, name, comeBack, keepVariables, variablesProject);
    ClosePagesWithCode(page, closeCode);
    return 0;
}

int32_t CmdRunConfigurator(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    // The whole parameter is one expression here; it is not split into fields.
    const CString argument = EvaluateExpression(*page, args.parameters, args.context, 1, 1);
    ClosePagesWithCode(page, RequestConfigurator(*page->appState, argument));
    return 0;
}

namespace {

// A root page's loop has ended, also when the run's end unwinds a command that runs it:
// no page is current any more.
struct RootPageGone {
    AppState& state;
    ~RootPageGone()
    {
        SetCurrentPage(&state, nullptr);
        SetRootPage(&state, nullptr);
    }
};

}  // namespace

// Runs a page of the main project, which the empty prefix stands for, as the bottom of the page
// stack. Returns -1 after a message when the row cannot be read or is missing, otherwise the modal
// loop's close code.
int32_t RunRootPage(AppState& state, int32_t pageNumber)
{
    PageRow row;
    switch (ReadPageRow(&state, CString(), pageNumber, row)) {
    case PageRowResult::Failed: ShowPageMessage(kPageReadErrorMessage); return -1;
    case PageRowResult::NotFound: ShowPageMessage(kPageNotFoundMessage); return -1;
    case PageRowResult::Read: break;
    }
    CMyFormDlg page;
    page.appState = &state;
    page.rootPage = true;
    page.pageId = row.Text(kPageId);
    page.AttachEnvironment();
    // A root page has no opener, so the opener's task bar counts as shown.
    ApplyPageRow(page, row, true);
    SetCurrentPage(&state, &page);
    // Declared after the page, so it is destroyed first: the state's page pointers are cleared
    // before the page they could point to goes away.
    const RootPageGone gone{state};
    return static_cast<int32_t>(page.DoModal());
}

namespace {

// The project's first page as project opening runs it: the page window, built from the
// same MFPAG columns as a page the open-page command opens.
class RootPage : public FirstPage {
public:
    // Reads the row again rather than relying on the settings, which lack the events, the
    // positions and the scrolling flags used by ApplyPageRow. The state is set first because that
    // function needs it.
    RootPage(AppState& state, const FirstPageSettings& settings, RootPageShown shown) : m_page(std::move(shown))
    {
        m_page.appState = &state;
        m_page.rootPage = true;
        PageRow row;
        if (ReadPageRow(&state, CString(), settings.pageId, row) == PageRowResult::Read) {
            m_page.pageId = row.Text(kPageId);
            ApplyPageRow(m_page, row, true);
        } else {
            // The row was read a moment ago; keep what opening took from it.
            m_page.pageId = IntToString(settings.pageId);
            m_page.pageTitle = settings.title;
            m_page.fullScreen = settings.fullScreen;
            m_page.backgroundColor = ColorFromStringOrWhite(settings.backColor);
            m_page.geometry.width[0] = settings.geometry.width;
            m_page.geometry.height[0] = settings.geometry.height;
        }
        // Runs after both branches, when the page id is known either way.
        m_page.AttachEnvironment();
    }

    CString EvaluateText(const CString& expression) override
    {
        // There is no running action context at this point, so the expression is evaluated with
        // the page alone.
        return EvaluateExpression(m_page, expression, nullptr, 1, 1);
    }
    int RunModal() override
    {
        AppState* state = m_page.appState;
        SetCurrentPage(state, &m_page);
        // The window is a member and outlives the loop, so Page() remains valid after the run;
        // only the state's pointers to it are cleared.
        const RootPageGone gone{*state};
        return static_cast<int>(m_page.DoModal());
    }
    CMyFormDlg* Page() override { return &m_page; }
    void StopPageWork() override { m_page.StopActionSets(); }

private:
    // The page window that tells when it is up.
    class Window : public CMyFormDlg {
    public:
        explicit Window(RootPageShown shown) : m_shown(std::move(shown)) {}
        // The callback may be empty, hence the test before it is called with the window.
        void OnAfterOpen() override
        {
            if (m_shown)
                m_shown(*this);
        }

    private:
        RootPageShown m_shown;
    };

    Window m_page;
};

}  // namespace

// Passing null brings back AssignToReference, because Assign looks at the stored pointer on each
// call.
void SetReferenceAssigner(ReferenceAssigner assigner)
{
    g_assigner.store(assigner);
}

// Hands the action interpreter and project opening the functions through which they reach the
// pages. Those taking a page accept null and answer with a neutral value: a false condition, an
// empty text, the number "0", or 0 from an assignment.
void InstallPageServices(RootPageShown rootPageShown)
{
    SetConditionEvaluator([](CMyFormDlg* page, const CString& condition, ExecutionContext* context, int32_t depth) {
        return page != nullptr && EvaluateCondition(*page, condition, context, depth);
    });
    ActionSetValueFunctions functions;
    functions.evaluateText = [](CMyFormDlg* page, const CString& expression, ExecutionContext* context) {
        return page != nullptr ? EvaluateExpression(*page, expression, context, 1, 1) : CString();
    };
    functions.evaluateNumber = [](CMyFormDlg* page, const CString& expression, ExecutionContext* context) {
        return page != nullptr ? EvaluateNumeric(*page, expression, context, 1, 2) : CString(u"0");
    };
    // Assign itself is installed, not the current assigner, so a later SetReferenceAssigner takes
    // effect without installing the services again.
    functions.assign = Assign;
    SetActionSetValueFunctions(functions);
    SetActionMessageBox(ShowPageMessage);
    // The factory keeps its own copy of the callback and copies it into each page it makes, so it
    // can be used for more than one project opening.
    SetFirstPageFactory(
        [rootPageShown](AppState& state, const FirstPageSettings& settings) -> std::unique_ptr<FirstPage> {
            return std::make_unique<RootPage>(state, settings, rootPageShown);
        });
}
