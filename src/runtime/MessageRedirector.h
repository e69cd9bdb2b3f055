// The top-window message redirector: one hidden top-level window that device drivers
// post their notifications to. It hands application messages to the project's root
// page, hot keys to that page's hot-key handler, and completes the one blocking scan
// request a scanner driver may have pending. The pages themselves are not known here.
#pragma once

#include "platform/Threads.h"
#include "platform/ui/Window.h"

// What the redirector needs of the root page (the page classes implement it).
class RedirectedMessageTarget {
public:
    virtual ~RedirectedMessageTarget() = default;
    virtual ui::LRESULT DispatchSystemMessage(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) = 0;
    virtual ui::LRESULT HandleHotKey(int hotKeyId, ui::LPARAM lParam) = 0;
};

class CTopWindowMessageRedirector : public ui::Window {
public:
    // Creates the hidden window. `rootPageSlot` is where the current root page is found
    // (the application state's `rootPage` member); the page in it may be null.
    explicit CTopWindowMessageRedirector(RedirectedMessageTarget* const* rootPageSlot = nullptr);
    ~CTopWindowMessageRedirector() override;

    void SetRootPageSlot(RedirectedMessageTarget* const* slot) { m_rootPageSlot = slot; }

    // The blocking scan request of a scanner driver: while `awaitedMessage` is not 0,
    // that message with first parameter `awaitedParameter` sets `requestEvent` and
    // goes no further.
    ui::UINT awaitedMessage = 0;
    ui::WPARAM awaitedParameter = 0;
    platform::Event* requestEvent = nullptr;

    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

    // The messages that go to the root page: 1024 to 32767 and 33118.
    static bool IsForwardedMessage(ui::UINT message);

private:
    RedirectedMessageTarget* RootPage() const { return m_rootPageSlot ? *m_rootPageSlot : nullptr; }

    RedirectedMessageTarget* const* m_rootPageSlot;
};
