// The first-page factory and the caption page that stands in for the page windows until
// they register their own factory.
#include "runtime/FirstPage.h"

#include "foundation/Conversions.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "runtime/AppState.h"

#include <mutex>

namespace {

// One above CaptionPageDialog::kCloseMessage (WM_USER + 0x200), so the two private messages of the
// page stay distinct in its WindowProc.
constexpr ui::UINT kShownMessage = ui::WM_USER + 0x201;

std::mutex g_factoryLock;
FirstPageFactory g_factory;

std::unique_ptr<FirstPage> MakeCaptionPage(AppState& state, const FirstPageSettings& settings)
{
    return std::make_unique<CaptionFirstPage>(std::make_unique<CaptionPageDialog>(state, settings));
}

}  // namespace

void SetFirstPageFactory(FirstPageFactory factory)
{
    std::lock_guard lock(g_factoryLock);
    g_factory = std::move(factory);
}

std::unique_ptr<FirstPage> MakeFirstPage(AppState& state, const FirstPageSettings& settings)
{
    // The factory is copied under the lock and called after the lock is released: building a page
    // may take long, and a factory that itself calls SetFirstPageFactory would otherwise block on
    // this non-recursive mutex.
    FirstPageFactory factory;
    {
        std::lock_guard lock(g_factoryLock);
        factory = g_factory;
    }
    return factory ? factory(state, settings) : MakeCaptionPage(state, settings);
}

CaptionPageDialog::CaptionPageDialog(AppState& state, const FirstPageSettings& settings)
    : m_state(state), m_settings(settings)
{
    const ui::ScreenProfile screen = ui::GetScreenProfile();
    SetTemplate(ui::RECT{0, 0, screen.width, screen.height - screen.taskBarHeight}, ui::WS_POPUP | ui::WS_CAPTION,
                settings.title);
}

ui::BOOL CaptionPageDialog::OnInitDialog()
{
    Dialog::OnInitDialog();
    m_state.currentPageWindow = m_hWnd;
    // Posted, not sent, so that it is handled by the message loop after the initialisation has
    // returned and OnShown meets a page that is up.
    PostMessage(kShownMessage);
    return ui::TRUE;
}

ui::LRESULT CaptionPageDialog::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    switch (message) {
    case ui::WM_PAINT: {
        ui::PAINTSTRUCT paint{};
        const ui::HDC dc = ui::BeginPaint(m_hWnd, &paint);
        ui::RECT client = GetClientRect();
        const ui::HBRUSH brush = ui::CreateSolidBrush(ColorFromStringOrWhite(m_settings.backColor));
        ui::FillRect(dc, &client, brush);
        ui::DeleteObject(brush);
        ui::SetBkMode(dc, ui::TRANSPARENT);
        ui::SetTextColor(dc, ui::RGB(0, 0, 0));
        ui::DrawText(dc, m_settings.title, -1, &client, ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE);
        ui::EndPaint(m_hWnd, &paint);
        return 0;
    }
    case kShownMessage:
        // Forces the pending WM_PAINT through at once; without it OnShown could run before the
        // title has been drawn.
        UpdateWindow();
        OnShown();
        return 0;
    case kCloseMessage:
        // The sender's close code travels in wParam, becomes the result of DoModal and so the
        // return value of CaptionFirstPage::RunModal. WM_CLOSE below carries no code and ends as
        // kCloseNormal.
        EndDialog(static_cast<int>(wParam));
        return 0;
    case ui::WM_CLOSE:
        EndDialog(kCloseNormal);
        return 0;
    default:
        return Dialog::WindowProc(message, wParam, lParam);
    }
}

int CaptionFirstPage::RunModal()
{
    return static_cast<int>(m_dialog->DoModal());
}
