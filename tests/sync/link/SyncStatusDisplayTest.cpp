// The sync client's status display on a headless progress window: the two status lines,
// the progress bar, error texts with and without message boxes, the message table's
// entries, and the second version's dialling texts shown through it by the link channel.
#include "sync/link/SyncStatusDisplay.h"

#include "platform/ui/Display.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Progress.h"
#include "platform/ui/Window.h"
#include "runtime/MessageTables.h"
#include "support/DeviceFolder.h"
#include "support/SharedDisplay.h"
#include "support/ScriptedPeer.h"
#include "support/SocatPair.h"
#include "sync/link/LinkChannel.h"

#include <gtest/gtest.h>

using namespace synclink;
using testing_support::PeerStep;
using testing_support::ScriptedPeer;

namespace {

// A progress window as the communication-client dialog makes it: two status lines
// (1000, 1001) and a progress bar.
class ProgressWindow : public ::testing::Test {
protected:
    // The lines start with the texts "old 1" and "old 2" so that a test can tell a line the
    // display has emptied from one that was empty all along.
    void SetUp() override
    {
        // A failed assertion here ends SetUp and GoogleTest skips the test body, so no test runs
        // on a half-built window.
        ASSERT_TRUE(testing_support::EnsureHeadlessDisplay());
        m_window = ui::CreateWindowEx(0, u"STATIC", u"", ui::WS_POPUP | ui::WS_VISIBLE, 0, 0, 240, 120, ui::HWND(), 0);
        ASSERT_TRUE(m_window);
        m_line1 = ui::CreateWindowEx(0, u"STATIC", u"old 1", ui::WS_CHILD | ui::WS_VISIBLE, 4, 4, 200, 20, m_window, 1000);
        m_line2 = ui::CreateWindowEx(0, u"STATIC", u"old 2", ui::WS_CHILD | ui::WS_VISIBLE, 4, 30, 200, 20, m_window, 1001);
        m_bar = ui::CreateWindowEx(0, ui::PROGRESS_CLASS, u"", ui::WS_CHILD | ui::WS_VISIBLE, 4, 60, 200, 14, m_window, 1002);
        // The range 0 to 10 differs on purpose from the 0 to 100 the first test expects: that
        // check passes only if the display sets the range itself.
        ui::SendMessage(m_bar, ui::PBM_SETRANGE, 0, ui::MAKELPARAM(0, 10));
        m_messages.SetDefaultCommMessages();
        // Queued answers and logged boxes live outside the fixture, so both are emptied here to
        // keep an earlier test's boxes out of this one's counts.
        ui::ClearMessageBoxScript();
        ui::TakeMessageBoxLog();
    }
    void TearDown() override
    {
        // TearDown also runs after SetUp has stopped at an assertion, when there may be no window
        // to destroy. The lines and the bar are children of this window and go with it.
        if (m_window)
            ui::DestroyWindow(m_window);
        ui::ClearMessageBoxScript();
    }

    MessageTables m_messages;
    ui::HWND m_window;
    ui::HWND m_line1;
    ui::HWND m_line2;
    ui::HWND m_bar;
};

TEST_F(ProgressWindow, SetUpEmptiesTheLinesAndSetsTheBarsRange)
{
    SyncStatusDisplay display(m_messages, m_window, m_bar, false);
    EXPECT_EQ(ui::GetWindowText(m_line1), CString());
    EXPECT_EQ(ui::GetWindowText(m_line2), CString());
    // PBM_GETRANGE returns one limit per call: the upper one for FALSE, the lower one for TRUE.
    EXPECT_EQ(ui::SendMessage(m_bar, ui::PBM_GETRANGE, ui::FALSE, 0), 100);
    EXPECT_EQ(ui::SendMessage(m_bar, ui::PBM_GETRANGE, ui::TRUE, 0), 0);
    display.SetProgress(42);
    EXPECT_EQ(ui::SendMessage(m_bar, ui::PBM_GETPOS, 0, 0), 42);
}

TEST_F(ProgressWindow, StatusTextsGoToTheirLinesAndErrorsBecomeTheLastError)
{
    struct Case {
        int line;
        const char16_t* text;
        bool asError;
        bool showErrors;
        const char16_t* line1;
        const char16_t* line2;
        size_t boxes;
        const char16_t* lastError;
    };
    const Case cases[] = {
        {1, u"Calling 42", false, true, u"Calling 42", u"", 0, u""},
        {2, u"Authorized!", false, true, u"", u"Authorized!", 0, u""},
        {3, u"Not shown", false, true, u"", u"", 0, u""},
        {2, u"Phone busy!", true, false, u"", u"Phone busy!", 0, u"Phone busy!"},
        {2, u"Phone busy!", true, true, u"", u"Phone busy!", 1, u"Phone busy!"},
        {3, u"Nowhere", true, true, u"", u"", 1, u"Nowhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.text).ToUtf8());
        SyncStatusDisplay display(m_messages, m_window, m_bar, c.showErrors);
        // The answer must be queued before ShowStatus, as nobody is there to press OK while the
        // box is up. It is queued only where a box is expected, so no unused answer is left for
        // the next case.
        if (c.boxes)
            ui::QueueMessageBoxAnswer(ui::IDOK);
        display.ShowStatus(c.line, CString(c.text), c.asError);
        EXPECT_EQ(ui::GetWindowText(m_line1), CString(c.line1));
        EXPECT_EQ(ui::GetWindowText(m_line2), CString(c.line2));
        EXPECT_EQ(display.LastError(), CString(c.lastError));
        // Taking the log also empties it, so the last two cases each count one box and not one and
        // then two.
        const auto boxes = ui::TakeMessageBoxLog();
        // This has to be an ASSERT, because boxes[0] is read below.
        ASSERT_EQ(boxes.size(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(boxes[0].text, CString(c.text));
            EXPECT_EQ(boxes[0].type, ui::MB_OK);
        }
    }
}

TEST_F(ProgressWindow, WithoutAWindowErrorsStillReachTheLastErrorAndTheBox)
{
    SyncStatusDisplay display(m_messages, ui::HWND(), ui::HWND(), true);
    ui::QueueMessageBoxAnswer(ui::IDOK);
    display.ShowStatus(2, u"Invalid phone number!", true);
    // With no bar there is nothing to read back; the call only has to return without harm.
    display.SetProgress(10);
    EXPECT_EQ(display.LastError(), CString(u"Invalid phone number!"));
    EXPECT_EQ(ui::TakeMessageBoxLog().size(), 1u);
}

TEST_F(ProgressWindow, MessagesComeFromTheCommunicationTable)
{
    SyncStatusDisplay display(m_messages, m_window, m_bar, false);
    EXPECT_EQ(display.GetMessage(0), CString(u"Establishing local connection..."));
    EXPECT_EQ(display.GetMessage(14), CString(u"Invalid phone number!"));
    EXPECT_EQ(display.GetMessage(47), CString(u"Establishing Bluetooth connection..."));
    // 55 has no default; 60 and beyond are outside the table.
    EXPECT_EQ(display.GetMessage(55), CString());
    EXPECT_EQ(display.GetMessage(60), CString());
    // The largest unsigned number would be -1 as a signed index, so it would slip past a check of
    // the upper limit alone.
    EXPECT_EQ(display.GetMessage(0xFFFFFFFFu), CString());
    // The table is changed after the display was made and the new text still comes back: the
    // display reads the table at each call and keeps no copy of its texts.
    m_messages.SetCommMessage(15, u"Besetzt!");
    EXPECT_EQ(display.GetMessage(15), CString(u"Besetzt!"));
}

// The second version's dialling reports on status line 2 with the table's texts; the
// first version leaves its English text as the link's last error and shows nothing.
TEST_F(ProgressWindow, DiallingShowsTheSecondVersionsTexts)
{
    struct Case {
        const char* name;
        ProtocolVersion version;
        std::string phone;
        std::vector<PeerStep> modem;
        int expected;
        const char16_t* shown;
    };
    const Case cases[] = {
        {"no number", ProtocolVersion::Second, "", {PeerStep::ExpectText("ATE0\r"), PeerStep::Silence()}, 10, u"Invalid phone number!"},
        {"busy", ProtocolVersion::Second, "555", {PeerStep::ExpectText("ATDT555\r"), PeerStep::Raw("BUSY\r\n")}, 12, u"Phone busy!"},
        {"no carrier", ProtocolVersion::Second, "555", {PeerStep::ExpectText("ATDT555\r"), PeerStep::Raw("NO CARRIER\r\n")}, 12, u"Phone busy!"},
        {"silence", ProtocolVersion::Second, "555", {PeerStep::ExpectText("ATDT555\r"), PeerStep::Silence()}, 13, u"TimeOut calling 555"},
        {"connect", ProtocolVersion::Second, "555", {PeerStep::ExpectText("ATDT555\r"), PeerStep::Raw("CONNECT\r\n")}, 0, u""},
        {"first version busy", ProtocolVersion::First, "555", {PeerStep::ExpectText("ATDT555\r"), PeerStep::Raw("BUSY\r\n")}, 12, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::SocatPair pair;
        ASSERT_TRUE(pair.Ready()) << pair.Error();
        DeviceFolder folder;
        // The link opens one end of the pair and the scripted modem holds the other. This entry
        // maps COM2: to the link's end, which is why portNumber is 2 below.
        folder.WriteFile("Windows/qclient.ini", "[SerialPorts]\r\nCOM2:=" + pair.First() + "\r\n");
        ScriptedPeer modem(false);
        ASSERT_TRUE(modem.UseTty(pair.Second()));
        // The modem is started before the link opens the port, so it is already listening when the
        // first command arrives.
        ASSERT_TRUE(modem.Start(c.modem));
        // Message boxes are off, so the error texts need no queued answers here.
        SyncStatusDisplay display(m_messages, m_window, m_bar, false);
        LinkParameters parameters;
        parameters.kind = static_cast<int>(LinkKind::Serial);
        parameters.portNumber = 2;
        // The silent case has to wait this timeout out before it gets its 13, so it is kept at one
        // second.
        parameters.timeoutSeconds = 1;
        parameters.phoneNumber = c.phone;
        parameters.version = c.version;
        LinkChannel link(parameters);
        link.SetStatusDisplay(&display);
        ASSERT_EQ(link.Open(), 1) << link.LastError();
        EXPECT_EQ(link.DialModem(), c.expected);
        EXPECT_EQ(ui::GetWindowText(m_line2), CString(c.shown));
        EXPECT_EQ(display.LastError(), CString(c.shown));
        if (c.version == ProtocolVersion::First) {
            EXPECT_EQ(link.LastError(), "Unable to establish GSM call!");
        }
        // Checks the modem's side as well: every script begins with the command text the link has
        // to send, such as ATDT555 and a carriage return.
        EXPECT_TRUE(modem.Finish(5000));
    }
}

}  // namespace
