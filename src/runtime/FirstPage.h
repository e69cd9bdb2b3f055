// The first page of a project as project opening sees it: the settings taken from its
// MFPAG row and the project parameters, and a replaceable factory that builds the page
// window from them. The page windows register their own factory; until they do, the
// caption page here stands in: a window with the page's title that closes on request
// and hands back the close code it was closed with.
#pragma once

#include "foundation/RuntimeHelpers.h"
#include "platform/CString.h"
#include "platform/ui/Dialog.h"

#include <functional>
#include <memory>

class AppState;
class CMyFormDlg;
class RedirectedMessageTarget;

// Close codes of the first page's modal run.
constexpr int kCloseNormal = 0;
constexpr int kCloseAllPages = 5;
constexpr int kCloseUpdateRepair = 6;
constexpr int kCloseUpdateReplace = 7;
constexpr int kCloseOtherProject = 8;
constexpr int kCloseConfigurator = 9;

// The statement that finds the first page; its column numbers index the settings.
inline constexpr const char16_t* kFirstPageStatement =
    u"Select PAGIDJ,     '', PAGFSC, PAGWDT, PAGHGT, PAGDSC, PAGFPG, PAGTIT, PAGPOS, PAGXPS, PAGYPS, PAGBCR, "
    u"PAGSQL, PAGIMG, PAGPTH, PAGBIX, PAGBIY, PAGBIW, PAGBIH, PAGHDD, PAGBIM, PAGEVN, PAGXP2, PAGYP2, PAGWD2, "
    u"PAGHG2, PAGVSC, PAGHSC, PAGTBR, PAGSBR From MFPAG Where PAGFPG = 1";

struct PageRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// What the first page is built with.
struct FirstPageSettings {
    int pageId = 0;
    bool fullScreen = false;
    CString title;
    bool positioned = false;        // PAGPOS: left and top are used
    PageRect geometry;              // left, top, width, height (height with the allowance)
    CString backColor;              // nine digits RRRGGGBBB; any other length is white
    CString backgroundImage;        // full path, empty for none
    int imageX = 0;
    int imageY = 0;
    int imageMode = 0;
    bool hidden = false;
    PageEventFlags eventFlags;
    PageRect secondGeometry;        // PAGXP2..PAGHG2 as stored
    PageRect rotatedGeometry;       // by the rotation mode (modes 2 and 3)
    bool rotated = false;           // the screen's orientation differs from the design's
    bool verticalScroll = false;
    bool horizontalScroll = false;
    bool titleBar = false;
    bool bottomBar = false;
    bool taskBarVisible = false;    // whether the task bar window was visible
};

// The first page while the project runs.
class FirstPage {
public:
    virtual ~FirstPage() = default;
    // Evaluates an expression of the project language on this page (no execution
    // context); the splash text is one.
    virtual CString EvaluateText(const CString& expression) = 0;
    // Runs the page modally; the close code it ended with.
    virtual int RunModal() = 0;
    // Stops the work that still runs for the page after its modal run (its asynchronous
    // action sets) and waits for it; the project's end calls it before it closes the
    // databases that work uses.
    virtual void StopPageWork() {}
    // The page as the application state records it (null for a stand-in; the page
    // window's runner overrides it) and as the top-window message redirector reaches it
    // (null is right for the page window too: its start installs its own router).
    virtual CMyFormDlg* Page() { return nullptr; }
    virtual RedirectedMessageTarget* MessageTarget() { return nullptr; }
};

using FirstPageFactory = std::function<std::unique_ptr<FirstPage>(AppState& state, const FirstPageSettings& settings)>;
// Installs the factory project opening uses; an empty one brings the caption page back.
void SetFirstPageFactory(FirstPageFactory factory);
std::unique_ptr<FirstPage> MakeFirstPage(AppState& state, const FirstPageSettings& settings);

// The stand-in page: a full-screen window whose caption and text are the page title.
// It ends with WM_CLOSE (close code 0) or kCaptionPageCloseMessage (close code in
// wParam), from any thread through PostMessage.
class CaptionPageDialog : public ui::Dialog {
public:
    static constexpr ui::UINT kCloseMessage = ui::WM_USER + 0x200;

    CaptionPageDialog(AppState& state, const FirstPageSettings& settings);

    ui::BOOL OnInitDialog() override;
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    // Called once the page has been shown and painted: nothing is due then (tests and
    // subclasses look at the stand-in here).
    virtual void OnShown() {}

protected:
    AppState& m_state;
    FirstPageSettings m_settings;
};

// The caption page as a first page; `makeDialog` may build a subclass of it.
class CaptionFirstPage : public FirstPage {
public:
    explicit CaptionFirstPage(std::unique_ptr<CaptionPageDialog> dialog) : m_dialog(std::move(dialog)) {}
    // The stand-in evaluates nothing: an expression reads as its own text.
    CString EvaluateText(const CString& expression) override { return expression; }
    int RunModal() override;

private:
    std::unique_ptr<CaptionPageDialog> m_dialog;
};
