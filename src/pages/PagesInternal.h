// Internals shared by the files of the page subsystem; other folders include Pages.h.
#pragma once

#include "platform/ui/Messages.h"
#include "platform/ui/Types.h"

// The page window applies a control's blink colour on its own thread when it receives
// this message (sent by the control's blink thread; lParam names the request).
constexpr ui::UINT kApplyBlinkColorMessage = ui::WM_USER + 0x3F0;
void ApplyBlinkColorRequest(ui::LPARAM lParam);
// The page blink thread posts each colour to the page (wParam the colour, lParam 1;
// lParam 0: the page's own background again).
constexpr ui::UINT kPageBlinkColorMessage = ui::WM_USER + 0x3F1;
// A list of the page that ran on another thread (an asynchronous action set) posts the
// refresh after it to the page, which does it on its own thread.
constexpr ui::UINT kPageRefreshAfterActionsMessage = ui::WM_USER + 0x3F2;
// A list that runs on another thread sends the page a command that works on the page's
// windows; the page runs it on its own thread (wParam: the work, a std::function<void()>).
constexpr ui::UINT kRunOnPageThreadMessage = ui::WM_USER + 0x3F3;
// An event raised while the page's thread served work inside a wait runs when the page
// reads this message, behind what was queued before it (wParam: the run, a
// std::function<void()> the message carries).
constexpr ui::UINT kRunAfterWaitMessage = ui::WM_USER + 0x3F4;

#include "platform/CString.h"

#include <cstdint>

class AppState;
class Database;
class GlobalVariables;
class DataSourceHost;

// What the pages read of the application state, in one place.
Database* ProjectDatabaseOf(const AppState* state);
CString MainProjectNameOf(const AppState* state);
CString ProjectFolderOf(const AppState* state);
CString TerminalCodeOf(const AppState* state);
bool AlphaClearOf(const AppState* state);
bool ImagePreloadOf(const AppState* state);
GlobalVariables* GlobalsOf(AppState* state);
DataSourceHost* HostOf(AppState* state);

class CMyFormDlg;
// TBCTYP and TBCMSK of a table's column from the design tables of the given project
// prefix; type 1 and an empty mask when a name is empty or nothing is found.
void ReadColumnTypeAndMask(CMyFormDlg& page, const CString& schemaPrefix, const CString& table,
                           const CString& column, int32_t& type, CString& mask);

struct ActionEnvironment;
// The page stack of the application state.
void SetCurrentPage(AppState* state, CMyFormDlg* page);
CMyFormDlg* GetCurrentPage(const AppState* state);
void SetRootPage(AppState* state, CMyFormDlg* page);
void SetLastInitialisedPage(AppState* state, CMyFormDlg* page);
// The pending go-to-page target: page id text and project prefix (empty when none).
void GetGoToTarget(const AppState* state, CString& pageId, CString& projectPrefix);
// Closes the popup message window when it shows; the task bar is then hidden again
// unless the page shows it.
void ClosePopupIfShown(AppState* state, const CMyFormDlg& page);
// The application state's part in the page's action runs.
void FillActionEnvironment(AppState* state, ActionEnvironment& environment);

// The icon module of the page's project (an empty prefix: the main project).
#include "platform/Library.h"
platform::ModuleHandle IconModuleOf(AppState* state, const CString& projectPrefix);
