// What the pages read and write of the application state, gathered in one file: the
// layout settings of the scaling, the project's database, names and folders, the page
// stack, the go-to-page target, the popup message window and the environment of the
// action runs.
#include "actions/ActionPage.h"
#include "pages/CMyFormDlg.h"
#include "pages/PageScaling.h"
#include "pages/PagesInternal.h"
#include "runtime/AppState.h"

// A null state gives a default-constructed layout, so callers need no test of their own. The
// result is a snapshot: later changes to the scaling or screen settings reach a page only through
// another call.
PageLayoutSettings LayoutOf(const AppState* state)
{
    PageLayoutSettings layout;
    if (state == nullptr)
        return layout;
    const PageScaling& scaling = state->scaling;
    layout.scalingMode = scaling.coordinateScaling;
    // The five factors: the global one, then horizontal for orientations 0 and 1 and
    // vertical for orientations 0 and 1.
    layout.globalFactor = scaling.scaleFactors[0];
    layout.projectHorizontal[0] = scaling.scaleFactors[1];
    layout.projectHorizontal[1] = scaling.scaleFactors[2];
    layout.projectVertical[0] = scaling.scaleFactors[3];
    layout.projectVertical[1] = scaling.scaleFactors[4];
    layout.rotationMode = scaling.rotationMode;
    layout.designWidth = scaling.designWidth;
    layout.designHeight = scaling.designHeight;
    layout.designUpperBar = scaling.upperBarHeight;
    layout.designLowerBar = scaling.lowerBarHeight;
    layout.fontSizeMode = scaling.fontSizeMode;
    // A stored 0 counts as unset and becomes axis 2, while any other value passes through, so 1
    // stays 1.
    layout.fontAxis = scaling.fontScaling == 0 ? 2 : scaling.fontScaling;
    layout.screenDpi = scaling.screenDpi;
    layout.screenWidth = state->screen.width;
    layout.screenHeight = state->screen.height;
    layout.captionHeight = state->screen.captionHeight;
    layout.taskBarHeight = state->screen.taskBarHeight;
    return layout;
}

// The state's own pointer is handed out and is null without a state, so callers test it before
// use, as ReadColumnTypeAndMask does.
Database* ProjectDatabaseOf(const AppState* state)
{
    return state != nullptr ? state->projectDatabase : nullptr;
}

CString MainProjectNameOf(const AppState* state)
{
    return state != nullptr ? state->mainProjectName : CString();
}

CString ProjectFolderOf(const AppState* state)
{
    return state != nullptr ? state->folders.applicationFolder : CString();
}

CString TerminalCodeOf(const AppState* state)
{
    return state != nullptr ? state->terminalCode : CString();
}

bool AlphaClearOf(const AppState* state)
{
    return state != nullptr && state->flags.alphaClear;
}

bool ImagePreloadOf(const AppState* state)
{
    return state != nullptr && state->flags.imagePreloading;
}

// The result points into the state itself and is usable only while that state lives.
GlobalVariables* GlobalsOf(AppState* state)
{
    return state != nullptr ? &state->globals : nullptr;
}

// The implicit conversion to the base class keeps null as null, so no test is needed here.
DataSourceHost* HostOf(AppState* state)
{
    return state;
}

// Keeps the page pointer, its window handle and the watched copy of the handle in step. A null
// page clears all three, while a null state leaves nothing to do.
void SetCurrentPage(AppState* state, CMyFormDlg* page)
{
    if (state == nullptr)
        return;
    state->currentPage = page;
    state->currentPageWindow = page != nullptr ? page->GetSafeHwnd() : ui::HWND();
    // Taken from currentPageWindow, so this must follow the assignment above or the previous
    // page's window would be stored.
    state->watchedPageWindow.store(state->currentPageWindow.Value());
}

CMyFormDlg* GetCurrentPage(const AppState* state)
{
    return state != nullptr ? state->currentPage : nullptr;
}

void SetRootPage(AppState* state, CMyFormDlg* page)
{
    if (state != nullptr)
        state->rootPage = page;
}

// Moves only the window handles and leaves currentPage alone, so the two can refer to different
// pages until SetCurrentPage runs. A null page is ignored here rather than clearing the handles.
void SetLastInitialisedPage(AppState* state, CMyFormDlg* page)
{
    // The window of the page most recently initialised is the current page window.
    if (state != nullptr && page != nullptr) {
        state->currentPageWindow = page->GetSafeHwnd();
        state->watchedPageWindow.store(state->currentPageWindow.Value());
    }
}

// Both outputs are emptied first, so a null state never leaves a caller's old text in place.
// Reading does not consume the target: the pending values stay in the state.
void GetGoToTarget(const AppState* state, CString& pageId, CString& projectPrefix)
{
    pageId.Empty();
    projectPrefix.Empty();
    if (state == nullptr)
        return;
    pageId = state->pendingPage;
    projectPrefix = state->pendingPageProject;
}

// The task bar is hidden only when a popup was really running; otherwise the call changes nothing.
void ClosePopupIfShown(AppState* state, const CMyFormDlg& page)
{
    if (state == nullptr || !state->popup.IsRunning())
        return;
    state->popup.Close();
    HideTaskBar(page);
}

// Most entries are addresses inside the state, so the environment must not be used after the state
// is gone. A null state leaves the environment exactly as the caller passed it.
void FillActionEnvironment(AppState* state, ActionEnvironment& environment)
{
    if (state == nullptr)
        return;
    environment.globals = &state->globals;
    environment.sharedErrors = state->flags.globalKeywordState;
    environment.errorRecord = &state->sharedError;
    environment.recordCount = &state->recordCount;
    environment.popupResult = &state->popupResult;
    environment.projectDatabase = state->projectDatabase;
    environment.mainProjectName = state->mainProjectName;
    environment.dataDatabase = state->dataDatabase;
    environment.dataSources = state;
    environment.projectFlags = &state->flags;
    environment.numberFormats = &state->numbers;
    environment.attachedDatabases = &state->attachedDatabases;
    environment.profileStamp = &state->profileStamp;
    // The lambda holds the bare state pointer and does not keep the state alive.
    environment.noteLostAtEnd = [state](const CString& what) { state->NoteLostAtEnd(what); };
}

platform::ModuleHandle IconModuleOf(AppState* state, const CString& projectPrefix)
{
    if (state == nullptr)
        return platform::ModuleHandle();
    // Only the part before the first dot names the module: "SALES.X." has its dot at 5 and gives
    // "SALES". A prefix without a dot is used whole.
    const int dot = projectPrefix.Find(u'.');
    return state->GetIconModule(dot >= 0 ? projectPrefix.Left(dot) : projectPrefix);
}
