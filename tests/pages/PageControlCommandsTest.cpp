// The plane reset, focus moves, stop-filling and voice stops; the small page commands
// (page reset, connections taken down, popup, discovery stop) and their shared
// routines; the control reference commands (tags, text, Input selection, blink, Draw
// clear, entry selection) and the value commands (selection, count, device id, GS1
// texts, popup menu) on running fixture pages.
#include "PageCommandSupportForTests.h"
#include "RecordingDrivers.h"

#include "pages/PageCommands.h"
#include "platform/Device.h"
#include "platform/Sockets.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Input.h"
#include "platform/ui/Paint.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/Display.h"
#include "runtime/DeviceIdentity.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>

namespace pages_test {
namespace {

using testing_support::kButtonControl;
using testing_support::kInputControl;
using testing_support::kLabelControl;
using FieldValues = testing_support::FieldValues;

class PageControlCommandsTest : public PageCommandTest {
protected:
    // One page that runs the probe "run" once it is up (AfterOpenForm), then closes.
    void AddProbePage(const FieldValues& extra = {})
    {
        FieldValues fields = {{u"PAGEVN", EventList({u"X13"})}};
        fields.insert(fields.end(), extra.begin(), extra.end());
        project.AddPage(1, u"Controls", true, fields);
        project.AddAction(1, -2, u"X13", 1, kCommandProbe, u"run");
        project.AddAction(1, -2, u"X13", 2, 23, u"");
    }
};

// A connection that counts its closes and its destruction.
class CountingConnection : public HeldConnection {
public:
    CountingConnection(int& closes, int& destroyed) : m_closes(closes), m_destroyed(destroyed) {}
    ~CountingConnection() override { ++m_destroyed; }
    void Close() override { ++m_closes; }

private:
    int& m_closes;
    int& m_destroyed;
};

class FailingVoice : public VoiceStops {
public:
    CString StopSpeaking() override { return CString(); }
    CString StopRecognition() override { return u"ASR not initialized!"; }
    CString StopAudioRecording() override { return u"Recorder busy"; }
    int32_t ErrorCode() const override { return -1103; }
    CString ErrorLocation() const override { return u"5.101"; }
};

TEST_F(PageControlCommandsTest, ResetsPutInputsBackByKindAndPlane)
{
    AddProbePage();
    project.AddControl(1, 10, kInputControl, u"Plain", {{u"PGDIPT", u"1"}, {u"PGDDFV", u"42"}});
    project.AddControl(1, 11, kInputControl, u"Empty", {{u"PGDIPT", u"1"}, {u"PGDYPS", u"40"}});
    project.AddControl(1, 12, kInputControl, u"Terminal", {{u"PGDIPT", u"6"}, {u"PGDYPS", u"70"}});
    project.AddControl(1, 14, kInputControl, u"Typed", {{u"PGDIPT", u"1"}, {u"PGDATF", u"1"}, {u"PGDYPS", u"130"}});
    project.AddControl(1, 15, kInputControl, u"Plane one", {{u"PGDPLN", u"1"}, {u"PGDDFV", u"p1"}, {u"PGDYPS", u"160"}});
    project.AddControl(1, 16, kInputControl, u"Plane two", {{u"PGDPLN", u"2"}, {u"PGDDFV", u"p2"}, {u"PGDYPS", u"190"}});
    project.AddControl(1, 17, 3, u"Check", {{u"PGDYPS", u"220"}});
    project.AddControl(1, 18, kLabelControl, u"Label", {{u"PGDYPS", u"250"}, {u"PGDTXT", u"label"}});
    OpenProject();
    state.terminalCode = u"T-7";
    Probe(u"run", [&](CMyFormDlg& page) {
        ControlContainer& controls = *page.Controls();
        auto fill = [&] {
            for (int id : {10, 11, 12, 14, 15, 16, 17, 18})
                controls.SetControlValueById(id, u"typed");
        };
        auto value = [&](int id) { return controls.GetControlValueById(id); };
        // Plane 2 (keyword in any case): plane 2 and plane 0 go back, plane 1 keeps.
        for (const char16_t* parameter : {u"PLANE(2)", u"plane(2)", u"2"}) {
            SCOPED_TRACE(CString(parameter).ToUtf8());
            fill();
            Run(page, 42, parameter);
            EXPECT_EQ(value(10), CString(u"42"));
            EXPECT_EQ(value(11), CString());
            EXPECT_EQ(value(12), CString(u"T-7"));
            EXPECT_EQ(value(14), CString(u"typed")) << "an automatic text keeps what was typed";
            EXPECT_EQ(value(15), CString(u"typed")) << "plane 1 is not reset";
            EXPECT_EQ(value(16), CString(u"p2"));
            EXPECT_EQ(value(17), CString()) << "the check stand-in is cleared";
            EXPECT_EQ(value(18), CString(u"typed")) << "labels are not touched";
        }
        // The page reset covers every plane.
        fill();
        Run(page, 2, u"");
        EXPECT_EQ(value(15), CString(u"p1"));
        EXPECT_EQ(value(16), CString(u"p2"));
        EXPECT_EQ(value(12), CString(u"T-7"));
    });
    EXPECT_EQ(RunRoot(), 0);
}

TEST_F(PageControlCommandsTest, FocusMovesAlongTheFocusOrderAndToAControl)
{
    AddProbePage();
    project.AddControl(1, 10, kInputControl, u"First");
    project.AddControl(1, 11, kButtonControl, u"Second", {{u"PGDYPS", u"40"}});
    project.AddControl(1, 12, kInputControl, u"Third", {{u"PGDYPS", u"70"}});
    project.AddControl(1, 13, kLabelControl, u"Label", {{u"PGDYPS", u"100"}});
    OpenProject();
    Probe(u"run", [&](CMyFormDlg& page) {
        auto focused = [&](int id) {
            return ui::GetFocus() == page.Controls()->FindControlById(id)->GetWindow()->GetSafeHwnd();
        };
        ASSERT_EQ(page.Controls()->FocusOrder(), (std::vector<int32_t>{10, 11, 12}));
        ui::SetFocus(page.GetSafeHwnd());
        Run(page, 36, u"2");
        EXPECT_TRUE(focused(10)) << "nothing focused: the first entry";
        Run(page, 36, u"2");
        EXPECT_TRUE(focused(12)) << "previous from the first: the last";
        Run(page, 36, u"1");
        EXPECT_TRUE(focused(10)) << "next from the last: the first";
        Run(page, 36, u"1");
        EXPECT_TRUE(focused(11));
        Run(page, 36, u"CTRL(12)");
        EXPECT_TRUE(focused(12));
        Run(page, 36, u"CTRL(x7)");  // id 0: no such control, the focus stays
        EXPECT_TRUE(focused(12));
        Run(page, 36, u"CTRL(13)");  // a Label takes no focus
        EXPECT_TRUE(focused(12));
        Run(page, 36, u"CTRL(10)");
    });
    EXPECT_EQ(RunRoot(), 0);
}

TEST_F(PageControlCommandsTest, AFocusChosenInOpenFormStaysAfterTheStart)
{
    project.AddPage(1, u"Focus", true, {{u"PAGEVN", EventList({u"X4", u"X13"})}});
    project.AddControl(1, 10, kInputControl, u"First");
    project.AddControl(1, 11, kInputControl, u"Second", {{u"PGDYPS", u"40"}});
    project.AddAction(1, -2, u"X4", 1, 36, u"CTRL(11)");
    project.AddAction(1, -2, u"X13", 1, kCommandProbe, u"after");
    project.AddAction(1, -2, u"X13", 2, 23, u"");
    OpenProject();
    Probe(u"after", [&](CMyFormDlg& page) {
        EXPECT_EQ(ui::GetFocus(), page.Controls()->FindControlById(11)->GetWindow()->GetSafeHwnd());
    });
    EXPECT_EQ(RunRoot(), 0);
    EXPECT_EQ(ProbesRun(), std::vector<CString>{u"after"});
}

TEST_F(PageControlCommandsTest, ConnectionsAndDevicesAreTakenDown)
{
    AddProbePage();
    OpenProject();
    // Static: the application state, and the connections it still holds, outlive this
    // function's frame.
    static int closes[6];
    static int destroyed[6];
    std::fill(std::begin(closes), std::end(closes), 0);
    std::fill(std::begin(destroyed), std::end(destroyed), 0);
    state.ftpSession = std::make_unique<CountingConnection>(closes[0], destroyed[0]);
    state.rfidReaderDll = std::make_unique<CountingConnection>(closes[1], destroyed[1]);
    state.rfidReaderAcgDll = std::make_unique<CountingConnection>(closes[2], destroyed[2]);
    state.smtpClient = std::make_unique<CountingConnection>(closes[3], destroyed[3]);
    state.pop3Client = std::make_unique<CountingConnection>(closes[4], destroyed[4]);
    state.serverLinks = std::make_unique<CountingConnection>(closes[5], destroyed[5]);
    state.rfidTextSocket = platform::CreateTcpSocket();
    ASSERT_NE(state.rfidTextSocket, platform::kInvalidSocket);
    Probe(u"run", [&](CMyFormDlg& page) {
        struct Case {
            int code;
            int slot;
            bool released;  // the holder lets the object go
        } cases[] = {{114, 0, true}, {140, 1, true}, {191, 2, true}, {163, 3, false}, {168, 4, false}, {299, 5, false}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.code);
            Run(page, c.code, u"");
            EXPECT_EQ(closes[c.slot], 1);
            EXPECT_EQ(destroyed[c.slot], c.released ? 1 : 0);
            Run(page, c.code, u"");  // again: a released one is not there any more
            EXPECT_EQ(closes[c.slot], c.released ? 1 : 2);
        }
        EXPECT_EQ(state.ftpSession, nullptr);
        EXPECT_NE(state.smtpClient, nullptr);

        Run(page, 149, u"");
        EXPECT_EQ(state.rfidTextSocket, -1);
        Run(page, 149, u"");  // nothing held: stays -1
        EXPECT_EQ(state.rfidTextSocket, -1);

        const uint32_t before = platform::GetKeepActiveCount();
        Run(page, 138, u"");
        EXPECT_EQ(platform::GetKeepActiveCount(), before + 1);

        // 578 sets the discovery's stop flag and clears the record; 530 and 545 do nothing.
        state.sharedError.code = -5;
        Run(page, 578, u"");
        EXPECT_EQ(state.deviceDiscoveryStop.load(), 1);
        EXPECT_EQ(state.sharedError.code, 0);
        state.sharedError.code = -5;
        EXPECT_EQ(CallCommand(*FindCommandEntry(545), &page, CommandArgs{}, CommandCall{}), 0);
        EXPECT_EQ(state.sharedError.code, -5);

        // 255 without a popup still brings the page to the front; nothing fails.
        Run(page, 255, u"");
    });
    EXPECT_EQ(RunRoot(), 0);
}

TEST_F(PageControlCommandsTest, StopsOfFillingVoiceAndLogging)
{
    AddProbePage();
    project.AddControl(1, 10, kButtonControl, u"Button");
    OpenProject();
    FailingVoice voice;
    Probe(u"run", [&](CMyFormDlg& page) {
        // 432 on a control that is no Table or Looper does nothing and reports nothing.
        state.sharedError.code = -3;
        Run(page, 432, u"CTRL(10)");
        EXPECT_EQ(state.sharedError.code, -3);

        // Without the voice libraries the stops clear the record.
        for (int code : {92, 85, 337}) {
            state.sharedError.code = -3;
            Run(page, code, u"");
            EXPECT_EQ(state.sharedError.code, 0) << code;
        }
        state.voiceEngine = &voice;
        state.ttsLoaded = true;
        state.asrLoaded = true;
        state.sharedError.code = -3;
        Run(page, 92, u"");
        EXPECT_EQ(state.sharedError.code, 0) << "the stop succeeded";
        Run(page, 85, u"");
        EXPECT_EQ(state.sharedError.code, -1103);
        EXPECT_EQ(state.sharedError.message, CString(u"ASR not initialized!"));
        EXPECT_EQ(state.sharedError.location, CString(u"1.352;5.101"));
        EXPECT_EQ(state.sharedError.actionId, 77);
        Run(page, 337, u"");
        EXPECT_EQ(state.sharedError.message, CString(u"Recorder busy"));
        EXPECT_EQ(state.sharedError.location, CString(u"1.1190;5.101"));
        state.voiceEngine = nullptr;

        // 98 asks the logging to stop and stops the drivers once it is no longer busy:
        // the logging driver first, then the capture port.
        RecordingDrivers drivers;
        Run(page, 98, u"");
        EXPECT_TRUE(state.netLogStopRequest.load());
        EXPECT_EQ(drivers.calls, (std::vector<std::string>{"netlog:2", "cxport:1001"}));
    });
    EXPECT_EQ(RunRoot(), 0);
}

TEST_F(PageControlCommandsTest, SharedRoutines)
{
    AddProbePage();
    OpenProject();
    Probe(u"run", [&](CMyFormDlg& page) {
        state.globals.MainTable().Set(3, u"it's", true, kVariableText);
        state.globals.MainTable().Set(4, u"12.5", true, kVariableNumber);
        page.localVariables.Set(5, u"local", true, kVariableText);
        ExecutionContext temporary;
        temporary.SetTemporary(6, u"7", true, kVariableNumber);
        struct Case {
            const char16_t* index;
            bool local;
            bool fromContext;
            const char16_t* sql;
        } cases[] = {
            {u"3", false, false, u"'it''s'"},  // a quote inside is doubled: the literal stays one literal
            {u"4", false, false, u"12.5"},
            {u"5", true, false, u"'local'"},
            {u"6", false, true, u"7"},
            {u"1000", false, false, u""},
            {u"-1", true, false, u""},
            {u"100", false, true, u""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(CString(c.index).ToUtf8());
            EXPECT_EQ(VariableAsSqlText(page, c.index, c.local, c.fromContext, &temporary), CString(c.sql));
        }
        EXPECT_EQ(VariableAsSqlText(page, u"6", false, true, nullptr), CString()) << "TVAR without a context";
        EXPECT_EQ(SumTableColumn(page, u"5", 1), 0.0) << "no Table of that id";
    });
    EXPECT_EQ(RunRoot(), 0);
    const std::pair<int, const char16_t*> errors[] = {
        {1, u"Non-Contiguous Read Failed"}, {7, u"Tag Search Operation Failed"}, {8, u"Unknown Error"},
        {0x21, u"Syntax Error"}, {0x37, u"Configuration Not Read"}, {0x38, u"Unknown Error"}, {0, u"Unknown Error"}};
    for (const auto& [code, text] : errors)
        EXPECT_EQ(GetRfidReaderErrorText(nullptr, code), CString(text)) << code;
}

TEST_F(PageControlCommandsTest, TagsTextsAndInputSelection)
{
    AddProbePage();
    project.AddControl(1, 10, kInputControl, u"Amount", {{u"PGDDFV", u"abcdefgh"}});
    project.AddControl(1, 11, kLabelControl, u"Caption", {{u"PGDYPS", u"40"}, {u"PGDTXT", u"Shown text"}});
    project.AddControl(1, 12, kButtonControl, u"Ok", {{u"PGDYPS", u"70"}});
    OpenProject();
    Probe(u"run", [&](CMyFormDlg& page) {
        // A new page starts with empty tags; 403 then 402 reads back what was stored.
        SetVar(1, u"old");
        Run(page, 402, CString(u"CTRL(10)") + kSeparator + u"VAR(1)");
        EXPECT_EQ(Var(1), CString());
        EXPECT_EQ(state.sharedError.code, 0);
        Run(page, 403, CString(u"DYN_CTRL(\"amount\")") + kSeparator + u"\"note\"");
        Run(page, 402, CString(u"CTRL(10)") + kSeparator + u"VAR(1)");
        EXPECT_EQ(Var(1), CString(u"note"));
        EXPECT_EQ(state.globals.MainTable().GetFlag(1), kVariableText);
        Run(page, 403, CString(u"currentctrl") + kSeparator + u"\"own\"", 12);
        EXPECT_EQ(page.Controls()->FindControlById(12)->tagText, CString(u"own"));

        struct Failure {
            int code;
            const char16_t* parameters;
            const char16_t* message;
            const char16_t* location;
        } failures[] = {
            {403, u"CURRENTCTRL\x02\"x\"", u"Control \"CTRL(-2)\"not found!", u"1.1446"},
            {402, u"DYN_CTRL(\"nothing\")\x02VAR(1)", u"Control \"nothing\"not found!", u"1.1885"},
            {403, u"DYN_CTRL(\"nothing\")\x02\"x\"", u"Control \"nothing\"not found!", u"1.1884"},
            {402, u"CTRL(99)\x02VAR(1)", u"Control \"CTRL(99)\"not found!", u"1.1446"},
        };
        for (const Failure& f : failures) {
            SCOPED_TRACE(CString(f.parameters).ToUtf8());
            SetVar(1, u"kept");
            Run(page, f.code, f.parameters);
            EXPECT_EQ(state.sharedError.code, -17);
            EXPECT_EQ(state.sharedError.message, CString(f.message));
            EXPECT_EQ(state.sharedError.location, CString(f.location));
            EXPECT_EQ(state.sharedError.actionId, 77);
            EXPECT_EQ(Var(1), CString(u"kept"));
        }

        // 531: the shown text of a control; nothing for a missing one.
        Run(page, 531, CString(u"CTRL(11)") + kSeparator + u"VAR(2)");
        EXPECT_EQ(Var(2), CString(u"Shown text"));
        SetVar(2, u"kept");
        Run(page, 531, CString(u"CTRL(50)") + kSeparator + u"VAR(2)");
        EXPECT_EQ(Var(2), CString(u"kept"));

        // 135 selects characters 2 to 5 of the Input and gives it the focus; on a Button
        // it does nothing.
        ui::Window* input = page.Controls()->FindControlById(10)->GetWindow();
        ui::SetFocus(page.GetSafeHwnd());
        Run(page, 135, CString(u"CTRL(12)") + kSeparator + u"1" + kSeparator + u"3");
        EXPECT_NE(ui::GetFocus(), input->GetSafeHwnd());
        Run(page, 135, CString(u"CTRL(10)") + kSeparator + u"2" + kSeparator + u"5");
        EXPECT_EQ(ui::GetFocus(), input->GetSafeHwnd());
        ui::DWORD start = 0;
        ui::DWORD end = 0;
        input->SendMessage(ui::EM_GETSEL, reinterpret_cast<ui::WPARAM>(&start), reinterpret_cast<ui::LPARAM>(&end));
        EXPECT_EQ(start, 2u);
        EXPECT_EQ(end, 5u);

        // 14 without a Draw control and 45 with a single separator do nothing.
        EXPECT_EQ(Run(page, 14, CString(u"CTRL(10)") + kSeparator + u"0" + kSeparator + u"0" + kSeparator + u"0" +
                                    kSeparator + u"0"),
                  0);
        EXPECT_EQ(Run(page, 45, CString(u"CTRL(10)") + kSeparator + u"1"), 0);
    });
    EXPECT_EQ(RunRoot(), 0);
}

TEST_F(PageControlCommandsTest, PageBlinkRestartsStopsAndEndsOnTheSavedColour)
{
    AddProbePage({{u"PAGBCR", u"000128255"}});
    OpenProject();
    Probe(u"run", [&](CMyFormDlg& page) {
        // A long blink, started twice: the second restarts it, one thread runs.
        const CString start = CString(u"FORM") + kSeparator + u"1" + kSeparator + u"\"255000000\"" + kSeparator +
                              u"\"000255000\"" + kSeparator + u"5000" + kSeparator + u"0";
        Run(page, 94, start);
        EXPECT_TRUE(page.IsPageBlinkStarted());
        EXPECT_TRUE(page.IsPageBlinkRunning());
        Run(page, 94, start);
        EXPECT_TRUE(page.IsPageBlinkRunning());
        // Switch 0 stops it and waits for the thread.
        Run(page, 94, CString(u"form") + kSeparator + u"0");
        EXPECT_FALSE(page.IsPageBlinkRunning());

        // Four changes, then the page's own colour again.
        Run(page, 94, CString(u"FORM") + kSeparator + u"1" + kSeparator + u"\"255000000\"" + kSeparator +
                          u"\"000255000\"" + kSeparator + u"1" + kSeparator + u"4");
        for (int i = 0; i < 2000 && page.IsPageBlinkRunning(); ++i)
            ui::SleepServingSent(1);
        EXPECT_FALSE(page.IsPageBlinkRunning());
        ui::PumpMessages();
        page.UpdateWindow();
        ui::POINT corner{100, 150};
        ui::ClientToScreen(page.GetSafeHwnd(), &corner);
        EXPECT_EQ(ui::GetScreenPixel(corner.x, corner.y), ui::RGB(0, 128, 255));
    });
    EXPECT_EQ(RunRoot(), 0);
}

TEST_F(PageControlCommandsTest, ValueCommands)
{
    AddProbePage();
    project.AddControl(1, 10, kButtonControl, u"Ok");
    OpenProject();
    Probe(u"run", [&](CMyFormDlg& page) {
        // No List, Combo, Radio, Table or Looper has the id: -1, stored as a number.
        Run(page, 127, CString(u"CTRL(10)") + kSeparator + u"VAR(1)");
        EXPECT_EQ(Var(1), CString(u"-1"));
        EXPECT_EQ(state.globals.MainTable().GetFlag(1), kVariableNumber);
        Run(page, 128, CString(u"CTRL(99)") + kSeparator + u"VAR(2)");
        EXPECT_EQ(Var(2), CString(u"-1"));

        Run(page, 133, CString(u"VAR(3)") + kSeparator + u"\"3.0.0\"");
        EXPECT_EQ(Var(3), GetDeviceIdText(u"3.0.0"));
        EXPECT_EQ(state.globals.MainTable().GetFlag(3), kVariableText);

        struct Gs1Case {
            const char16_t* elements;
            const char16_t* separator;
            const char16_t* text;
        } gs1[] = {
            // Fixed-length GTIN, then a batch: no separator after the fixed one.
            {u"01\x05\"9501234567890\"\x05" u"0\x04" u"10\x05\"AB12\"\x05" u"0", u"0", u"0109501234567890" u"10AB12"},
            // Variable batch, then a fixed expiry: the separator stands between them.
            {u"10\x05\"AB12\"\x05" u"0\x04" u"17\x05\"261231\"\x05" u"0", u"0", u"10AB12\x1D" u"17261231"},
            {u"10\x05\"AB12\"\x05" u"0\x04" u"17\x05\"261231\"\x05" u"0", u"300", u"10AB12\x1D" u"17261231"},
            {u"10\x05\"AB12\"\x05" u"0\x04" u"17\x05\"261231\"\x05" u"0", u"35", u"10AB12#17261231"},
            // A decimal AI: "Y" becomes the number of decimals, the value loses its point.
            {u"310y\x05\"1.5\"\x05" u"3", u"0", u"3103001500"},
            // An empty group and an unknown AI are passed over.
            {u"10\x05\"X\"\x05" u"0\x04\x04" u"ZZ\x05\"1\"\x05" u"0\x04" u"21\x05\"S1\"\x05" u"0", u"0", u"10X\x1D" u"21S1"},
            // The last element gets no separator after it.
            {u"21\x05\"S1\"\x05" u"0", u"0", u"21S1"},
        };
        for (const Gs1Case& c : gs1) {
            SCOPED_TRACE(CString(c.text).ToUtf8());
            Run(page, 408, CString(c.elements) + kSeparator + u"VAR(4)" + kSeparator + c.separator);
            EXPECT_EQ(Var(4), CString(c.text));
        }

        // The popup menu: A, a separator line and B; choosing B gives 2, dismissing 0.
        const CString items = CString(u"\"A\"") + kItem + u"\"\"" + kItem + u"\"B\"";
        ui::QueueMenuAnswer(2);
        Run(page, 35, items);
        EXPECT_EQ(state.popupResult, 2);
        ui::QueueMenuAnswer(0);
        Run(page, 35, items);
        EXPECT_EQ(state.popupResult, 0);
        // One expression cut at CR.
        ui::QueueMenuAnswer(3);
        Run(page, 35, u"\"one\rtwo\rthree\"");
        EXPECT_EQ(state.popupResult, 3);
    });
    EXPECT_EQ(RunRoot(), 0);
}

}  // namespace
}  // namespace pages_test
