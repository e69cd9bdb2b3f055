// Opening and closing pages: the page row of MFPAG and how a page takes it, the
// open-page command (action 1) that runs another page's modal loop nested inside the
// executor, the close-page command (action 23), and the runner of a project's first
// page.
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <array>
#include <cstdint>
#include <functional>

class AppState;
class CMyFormDlg;
class ExecutionContext;
struct CommandCall;

// Shown when the page row cannot be read, and when the page does not exist.
inline constexpr const char16_t* kPageReadErrorMessage = u"Error reading the page of the Data Base!";
inline constexpr const char16_t* kPageNotFoundMessage = u"Page not found!";

// The columns of the page row, by position.
enum PageColumn : int {
    kPageId, kPageUnused, kPageFullScreen, kPageWidth, kPageHeight, kPageDescription, kPageFirst, kPageTitle,
    kPageCentred, kPageLeft, kPageTop, kPageBackColor, kPageSql, kPageImage, kPagePath, kPageImageLeft,
    kPageImageTop, kPageImageWidth, kPageImageHeight, kPageShown, kPageImageMode, kPageEvents, kPageLeft2,
    kPageTop2, kPageWidth2, kPageHeight2, kPageVerticalScroll, kPageHorizontalScroll, kPageTitleBar,
    kPageTaskBar,
};
constexpr int kPageColumnCount = 30;

struct PageRow {
    std::array<CString, kPageColumnCount> columns;
    const CString& Text(PageColumn column) const { return columns[column]; }
    int32_t Int(PageColumn column) const;
    bool Flag(PageColumn column) const { return Int(column) == 1; }
};

enum class PageRowResult { Read, Failed, NotFound };
// Reads the row of page `pageNumber` from MFPAG of the project prefix.
PageRowResult ReadPageRow(AppState* state, const CString& projectPrefix, int32_t pageNumber, PageRow& row);

// Fills a constructed page from its row (everything the open-page command and the
// first-page runner set alike): scrolling, rectangle, image position, full screen,
// bars, the other orientation's geometry by the rotation mode, event flags, centring,
// title, background colour and image, shown flag. `openerTaskBarShown` is the
// opener's task-bar flag (true for the root page).
void ApplyPageRow(CMyFormDlg& page, const PageRow& row, bool openerTaskBarShown);

// Action 1. Returns the close code of the opened page when it is 5 to 10, else 0 (also
// when the page cannot be read; the two messages above are shown then).
int32_t CmdOpenPage(CMyFormDlg* page, CommandArgs args);
// Action 23: CloseForm with the action's arguments; the rule hands the end-dialog flag.
int32_t CmdCloseForm(CMyFormDlg* page, CommandArgs args, const CommandCall& call);

// Runs the first page of a project (PAGFPG = 1 found by the caller as `pageNumber`) as
// the root page: read, filled, made current, run modally and destroyed. Returns its
// close code; -1 when the page could not be read (the message has been shown).
int32_t RunRootPage(AppState& state, int32_t pageNumber);

// The reference assignment of the page commands (values into a new page and back into
// its opener). AssignToReference unless another is installed; an empty one restores it.
using ReferenceAssigner = int32_t (*)(CMyFormDlg* page, const CString& reference, const CString& value,
                                      bool setType, bool isText, ExecutionContext* context);
void SetReferenceAssigner(ReferenceAssigner assigner);

// Installs what the page subsystem offers the others: the condition evaluator of IF and
// WHILE and the evaluators of action-set calls (on the page as the expression
// environment), the message box of event raising, and the page window as the first
// page that project opening runs.
// `rootPageShown`, when given, is called on the root page once it is up (the program's
// start-up picture).
using RootPageShown = std::function<void(CMyFormDlg& page)>;
void InstallPageServices(RootPageShown rootPageShown = {});
