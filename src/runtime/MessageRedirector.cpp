// The top-window message redirector's window and its procedure: the blocking scan
// request first, then the application messages for the root page, then hot keys; all
// else goes to the default procedure.
#include "runtime/MessageRedirector.h"

namespace {

constexpr ui::UINT kFirstApplicationMessage = 1024;
constexpr ui::UINT kLastApplicationMessage = 32767;
constexpr ui::UINT kExtraForwardedMessage = 33118;

}  // namespace

CTopWindowMessageRedirector::CTopWindowMessageRedirector(RedirectedMessageTarget* const* rootPageSlot)
    : m_rootPageSlot(rootPageSlot)
{
    CreateEx(0, CString(u"CTopWindowMessageRedirector"), CString(u"CTopWindowMessageRedirector"), 0,
             ui::RECT{0, 0, 0, 0}, ui::HWND(), 0);
}

CTopWindowMessageRedirector::~CTopWindowMessageRedirector()
{
    DestroyWindow();
}

bool CTopWindowMessageRedirector::IsForwardedMessage(ui::UINT message)
{
    return (message >= kFirstApplicationMessage && message <= kLastApplicationMessage) ||
           message == kExtraForwardedMessage;
}

ui::LRESULT CTopWindowMessageRedirector::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    if (awaitedMessage != 0 && awaitedMessage == message && wParam == awaitedParameter) {
        if (requestEvent)
            requestEvent->Set();
        return 1;
    }
    RedirectedMessageTarget* page = RootPage();
    if (page && IsForwardedMessage(message)) {
        page->DispatchSystemMessage(message, wParam, lParam);
        return 1;
    }
    if (message == ui::WM_HOTKEY)
        return page ? page->HandleHotKey(static_cast<int>(wParam), lParam) : 0;
    return Window::WindowProc(message, wParam, lParam);
}
