// The top-window message redirector: which messages reach the root page, hot keys, the
// blocking scan request, and what happens with no project open.
#include "runtime/MessageRedirector.h"

#include "WindowDisplay.h"

#include "platform/ui/MessageQueue.h"

#include <vector>

namespace {

// One recorded call, kept as an aggregate so both overrides can push it with a braced list.
struct Received {
    ui::UINT message;
    ui::WPARAM wParam;
    ui::LPARAM lParam;
};

class RecordingPage : public RedirectedMessageTarget {
public:
    ui::LRESULT DispatchSystemMessage(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override
    {
        messages.push_back({message, wParam, lParam});
        // The 77 must not come back to the sender: the forwarding test expects SendMessage to give
        // 1, so a redirector that passed on the page's result would fail there.
        return 77;
    }
    ui::LRESULT HandleHotKey(int hotKeyId, ui::LPARAM lParam) override
    {
        // The hot key id is stored in the message slot and wParam is set to 0, so a test reads the
        // id back as hotKeys[0].message.
        hotKeys.push_back({static_cast<ui::UINT>(hotKeyId), 0, lParam});
        // Unlike the 77 above, this value is expected to travel back through SendMessage as the
        // result of WM_HOTKEY.
        return 5;
    }
    std::vector<Received> messages;
    std::vector<Received> hotKeys;
};

class MessageRedirectorTest : public runtime_test::WindowLayerTest {
protected:
    RecordingPage page;
    // The redirector gets the address of this pointer, not the page itself, so a test can close
    // the project by setting it to null. Declaration order matters: page and slot are built before
    // the redirector and destroyed after it.
    RedirectedMessageTarget* rootPage = &page;
    CTopWindowMessageRedirector redirector{&rootPage};
};

TEST_F(MessageRedirectorTest, IsAHiddenTopLevelWindowNamedAfterItsClass)
{
    ASSERT_TRUE(ui::IsWindow(redirector));
    EXPECT_FALSE(ui::IsWindowVisible(redirector));
    EXPECT_EQ(ui::GetParent(redirector), ui::HWND());
    EXPECT_EQ(ui::GetWindowText(redirector), CString(u"CTopWindowMessageRedirector"));
}

TEST_F(MessageRedirectorTest, ForwardsApplicationMessagesOnlyToTheRootPage)
{
    struct Case {
        ui::UINT message;
        bool forwarded;
    };
    // The values sit on both sides of each edge: 1023 and 1024, 32767 and 32768. Above that range
    // 33118 alone is expected through, with its neighbours 33117 and 33119 held back.
    const Case cases[] = {
        {1023, false}, {1024, true},   {2000, true},   {32767, true},  {32768, false},
        {33117, false}, {33118, true}, {33119, false}, {ui::WM_PAINT + 0u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The page is shared by the whole loop, so without this a message from an earlier case
        // would be counted again.
        page.messages.clear();
        const ui::LRESULT result = redirector.SendMessage(c.message, 11, 22);
        if (c.forwarded) {
            ASSERT_EQ(page.messages.size(), 1u);
            EXPECT_EQ(page.messages[0].message, c.message);
            EXPECT_EQ(page.messages[0].wParam, 11u);
            EXPECT_EQ(page.messages[0].lParam, 22);
            EXPECT_EQ(result, 1);
        } else {
            EXPECT_TRUE(page.messages.empty());
        }
    }
}

TEST_F(MessageRedirectorTest, PostedMessagesFromAnotherThreadReachTheRootPage)
{
    platform::Thread driver;
    ASSERT_TRUE(driver.Start([this](std::stop_token) { ui::PostMessage(redirector, 4000, 1, 2); }));
    // Joining first guarantees that the message is already queued when the pump below runs;
    // otherwise the pump could find nothing to deliver.
    driver.Join();
    ui::PumpMessages();
    ASSERT_EQ(page.messages.size(), 1u);
    EXPECT_EQ(page.messages[0].message, 4000u);
}

TEST_F(MessageRedirectorTest, HotKeysGoToThePageHotKeyHandler)
{
    EXPECT_EQ(redirector.SendMessage(ui::WM_HOTKEY, 9, 0x00410002), 5);
    ASSERT_EQ(page.hotKeys.size(), 1u);
    EXPECT_EQ(page.hotKeys[0].message, 9u);
    EXPECT_EQ(page.hotKeys[0].lParam, 0x00410002);
    EXPECT_TRUE(page.messages.empty());
}

TEST_F(MessageRedirectorTest, WithNoProjectOpenNothingIsForwardedAndHotKeysGiveZero)
{
    // The slot changes after the redirector was built, so this passes only if the pointer is read
    // when a message arrives.
    rootPage = nullptr;
    for (ui::UINT message : {1024u, 32767u, 33118u})
        redirector.SendMessage(message, 1, 2);
    EXPECT_EQ(redirector.SendMessage(ui::WM_HOTKEY, 9, 0), 0);
    EXPECT_TRUE(page.messages.empty());
    EXPECT_TRUE(page.hotKeys.empty());

    // Built with no slot address at all, which is a different case from a slot that holds null.
    CTopWindowMessageRedirector withoutSlot;
    EXPECT_EQ(withoutSlot.SendMessage(ui::WM_HOTKEY, 9, 0), 0);
    withoutSlot.SendMessage(2000, 0, 0);
    EXPECT_TRUE(page.messages.empty());
}

TEST_F(MessageRedirectorTest, APendingScanRequestIsCompletedOnlyByItsParameter)
{
    // The event starts unsignalled, and a successful wait uses up its signal. That is why the last
    // wait of this test can time out with no reset in between.
    platform::Event requestDone(false, false);
    redirector.requestEvent = &requestDone;
    redirector.awaitedParameter = 5;
    redirector.awaitedMessage = 2500;

    // Another parameter: forwarded as usual, the request stays open.
    redirector.SendMessage(2500, 4, 0);
    ASSERT_EQ(page.messages.size(), 1u);
    EXPECT_EQ(platform::WaitForSingleObject(requestDone, 0), platform::kWaitTimeout);

    // The awaited parameter: only the event, nothing forwarded.
    EXPECT_EQ(redirector.SendMessage(2500, 5, 0), 1);
    // Still the one message from parameter 4: the awaited one was answered with 1 but did not
    // reach the page.
    EXPECT_EQ(page.messages.size(), 1u);
    EXPECT_EQ(platform::WaitForSingleObject(requestDone, 0), platform::kWaitObject0);

    // Once the driver has put the awaited message back to 0, parameter 5 is forwarded.
    redirector.awaitedMessage = 0;
    redirector.SendMessage(2500, 5, 0);
    EXPECT_EQ(page.messages.size(), 2u);
    EXPECT_EQ(platform::WaitForSingleObject(requestDone, 0), platform::kWaitTimeout);
}

}  // namespace
