// The DecodeAPI scanner (kind 7, decode-device interface) against its simulated
// libraries and a decoding device registered with the platform's driver host, as a
// project runs it: commands 472 to 478 as MFACT rows on fixture pages. Decoded texts
// arrive as message 1039 posted from the library's own thread, which the page takes back
// from the driver; messages whose lengths leave no room or overstate the text are
// refused; reads wait on event requests; symbology lists become the decoder parameter
// table.
#include "ScannerSims.h"

#include "devices/scanners/DecodeApiScanner.h"
#include "platform/DriverHost.h"
#include "platform/Threads.h"
#include "sim/SimHost.h"

namespace scanner_test {
namespace {

// The decoding device: it only has to open.
class DecodingDevice : public platform::StreamDriver {
public:
    // Each request succeeds with nothing written, and the byte count stays as the caller passed
    // it.
    bool IoControl(uint32_t, std::span<const std::byte>, std::span<std::byte>, uint32_t&) override { return true; }
};

class DecodeApiScannerTest : public ScannerPageTest {
protected:
    // The driver library is installed before the device that names it is registered. The device
    // model stays as the reset leaves it, which makes the driver use DecodeAPI.DLL and not the
    // class interface.
    void SetUp() override
    {
        ScannerPageTest::SetUp();
        platform::InstallDriverLibrary(u"decodedev.dll", [] { return std::make_unique<DecodingDevice>(); });
        m_device = platform::RegisterDevice(u"DCD", 4, u"decodedev.dll", 0);
        // A registration of 0 means that the device was not registered; the assertion ends the
        // set-up there, before a page could fail for a less obvious reason.
        ASSERT_NE(m_device, 0u);
        device.Reset();
        decode.Reset();
        decode.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(&kPostAndEventHost);
    }
    // Undone from the top down: the page that may still hold the device, then the host calls, then
    // the device, and last the driver library it was registered from.
    void TearDown() override
    {
        ScannerPageTest::TearDown();
        decode.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(nullptr);
        platform::DeregisterDevice(m_device);
        platform::RemoveDriverLibrary(u"decodedev.dll");
    }

    // A nonzero firstParameter replaces the size the message announces, to forge one that does not
    // fit the text. With 0 the simulation supplies its own: a 13-digit text then arrives whole,
    // although the driver refuses a first parameter below 2.
    void InjectDecoded(const char16_t* text, uint32_t symbology, uint32_t firstParameter = 0)
    {
        const std::vector<uint16_t> units = Units(text);
        decode.Get<void (*)(const uint16_t*, uint32_t, uint32_t, uint32_t)>("Sim_InjectDecoded")(
            units.data(), static_cast<uint32_t>(units.size()), symbology, firstParameter);
    }
    // Prepared ahead of the page, for the 476 row to find; InjectDecoded in contrast needs a
    // window that 474 has already put on request.
    void AnswerRead(const char16_t* text, uint32_t symbology)
    {
        const std::vector<uint16_t> units = Units(text);
        decode.Get<void (*)(const uint16_t*, uint32_t, uint32_t)>("Sim_AnswerRead")(
            units.data(), static_cast<uint32_t>(units.size()), symbology);
    }
    std::vector<std::string> Calls(const SimLibrary& library, const char* prefix)
    {
        return library.CallsStartingWith(prefix);
    }

    SimLibrary device{u"DeviceApi.DLL"};
    SimLibrary decode{u"DecodeAPI.DLL"};
    platform::DeviceRegistration m_device = 0;
};

TEST_F(DecodeApiScannerTest, DecodedTextsReachThePageAndMalformedMessagesAreRefused)
{
    // The check is only named here. Its function is entered under the same name below, which has
    // to happen before RunCase reaches the row.
    AddScanPage(1,
                {
                    {472, u""},
                    {474, Fields(u"CTRL(10)¤LVAR(2)")},
                    {kReportCode, Fields(u"ERRORCODE")},
                    {kCheckCode, u"inject"},
                },
                {{kReportCode, Fields(u"CTRL(10)¤LVAR(2)")}, {473, u""}, {kCloseFormCode, u""}}, true);
    OpenProjectAndData();
    // Three messages go out from one row, and only the last may reach OnScanned. The first
    // parameter 1 is below 2 and leaves no room; 6 has room for two characters while "too long"
    // has eight; the 13 digits fit and are stored with 11 turned into type 1.
    CheckFunctions()[u"inject"] = [&](CMyFormDlg&) {
        // No room for a text (the library's own message with a first parameter below 2).
        ui::PostMessage(state.redirector->GetSafeHwnd(), scanners::kDecodeApiScanMessage, 1, 11);
        InjectDecoded(u"too long", 1, 6);     // room for two characters, eight announced
        InjectDecoded(u"4006381333931", 11);  // EAN-13
    };
    const Reports reports = RunCase(1);
    // One report from the opening rows and one from OnScanned. A refused message that got through
    // would add reports or close the form before the sound one came.
    ASSERT_EQ(reports.size(), 2u) << "OnScanned only for the sound message";
    EXPECT_EQ(reports[0], std::vector<CString>{u"0"});
    EXPECT_EQ(reports[1], (std::vector<CString>{u"4006381333931", u"1"}));
    EXPECT_TRUE(decode.WaitIdle());
    EXPECT_EQ(Calls(device, "DeviceSetTriggerType").size(), 4u) << "the four trigger masks";
    EXPECT_EQ(Calls(device, "DeviceSetTriggerType")[0], "DeviceSetTriggerType(65536,4096)");
}

// Message and event requests take turns: a read on an enabled scanner cancels the message request,
// waits on an event request, and posts the message request again at the end. The event request is
// cancelled on a time-out as well, so none stays pending.
TEST_F(DecodeApiScannerTest, ReadsWaitForTheirEventRequest)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<Row> rows;
        std::vector<CString> report;
        std::vector<std::string> calls;
    };
    // The text is read in two steps, DecodeReadString(0,0) first and then a call with the length,
    // 3 for XYZ and 1 for Q. Requests are numbered from 11 after a reset: in the second case 11 is
    // the message request and 12 the event request, each cancelled by its own number.
    // DecodeSoftTrigger appears only when the last field of 476 is 1, and is given the same
    // time-out.
    const std::vector<Case> cases = {
        {"a soft-triggered read", [&] { AnswerRead(u"XYZ", 8); },
         {{476, Fields(u"LVAR(1)¤LVAR(2)¤3000¤1")}},
         {u"XYZ", u"23", u"0", u""},
         {"DecodePostRequestEventEx(257)", "DecodeSoftTrigger(4096,3000)", "DecodeReadString(0,0)",
          "DecodeReadString(1,3)", "DecodeCancelRequest(11)"}},
        {"a read of an enabled scanner suspends its message request", [&] { AnswerRead(u"Q", 31); },
         {{474, Fields(u"LVAR(5)¤LVAR(6)")}, {476, Fields(u"LVAR(1)¤LVAR(2)¤3000¤0")}},
         {u"Q", u"41", u"0", u""},
         {"DecodePostRequestMsgEx(1,257,1039,1039)", "DecodeCancelRequest(11)", "DecodePostRequestEventEx(257)",
          "DecodeReadString(0,0)", "DecodeReadString(1,1)", "DecodeCancelRequest(12)",
          "DecodePostRequestMsgEx(1,257,1039,1039)"}},
        {"no decode within the time-out", [] {},
         {{476, Fields(u"LVAR(1)¤LVAR(2)¤0¤0")}},
         {u"", u"", u"-916", u"1.1409"},
         {"DecodePostRequestEventEx(257)", "DecodeCancelRequest(11)"}},
    };
    int pageId = 0;
    for (const Case& c : cases) {
        // The open makes calls beginning with Decode too, so the log is emptied once it is done.
        std::vector<Row> rows{{472, u""}, Check(u"clear " + IntToString(pageId + 1), [&](CMyFormDlg&) { decode.ClearLog(); })};
        rows.insert(rows.end(), c.rows.begin(), c.rows.end());
        rows.push_back(Report({u"LVAR(1)", u"LVAR(2)", u"ERRORCODE", u"IERRORCODE"}));
        // The list is copied into the check, which runs in the second loop. Only lines beginning
        // with Decode are compared, in the order they were made.
        rows.push_back(Check(u"calls " + IntToString(pageId + 1),
                             [this, calls = c.calls](CMyFormDlg&) { EXPECT_EQ(Calls(decode, "Decode"), calls); }));
        rows.push_back({473, u""});
        AddCasePage(++pageId, rows);
    }
    OpenProjectAndData();
    pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset also starts the request numbers afresh, without which the expected 11 and 12
        // would hold for the first case only. The host calls are given again after it, and the
        // answer is arranged last so that it survives.
        decode.Reset();
        decode.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(&kPostAndEventHost);
        c.arrange();
        const Reports reports = RunCase(++pageId);
        EXPECT_EQ(LastReport(reports), c.report) << Describe(LastReport(reports));
        EXPECT_TRUE(decode.WaitIdle());
    }
}

// A list becomes one write of decoder parameters: an entry is on when a listed number serves it,
// off when it is supported and none does, and left out when it is neither supported nor served.
TEST_F(DecodeApiScannerTest, SymbologyListsSwitchTheDecodersParameters)
{
    auto setParam = decode.Get<void (*)(uint32_t, int32_t)>("Sim_SetParam");
    auto getParam = decode.Get<int32_t (*)(uint32_t)>("Sim_GetParam");
    // Supported: entries 0 (0x300), 1 (0x100), 2 (0x105), 6 (0x408), 9 (0x510), 12 (0x518), 15 (0x51C).
    for (uint32_t identifier : {0x300u, 0x100u, 0x105u, 0x408u, 0x510u, 0x518u, 0x51Cu})
        setParam(identifier, 1);
    // The blank between the two CRs is skipped. The get returns 1,5,13,60 and a count of 4, so 257
    // is accepted in the list without coming back as a number of its own.
    const Reports reports = RunRows({
        {472, u""},
        {477, Fields(u"\"257\r5\r\r13\r60\"")},
        Report({u"ERRORCODE"}),
        {478, Fields(u"LVAR(1)¤LVAR(2)¤\"<44>\"")},
        Report({u"ERRORCODE", u"LVAR(1)", u"LVAR(2)"}),
        {473, u""},
    });
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], std::vector<CString>{u"0"});
    EXPECT_EQ(reports[1], (std::vector<CString>{u"0", u"1,5,13,60", u"4"}))
        << "60's entry 10 was reported unsupported but a listed number served it";
    EXPECT_EQ(getParam(0x300), 0) << "a supported entry no number served goes off";
    EXPECT_EQ(getParam(0x51C), 1);
    EXPECT_EQ(getParam(0x514), 1) << "an entry reported as -1 is written when a listed number serves it";
    EXPECT_EQ(getParam(0x515), -1) << "an unsupported entry no number serves is left out";
    // Eight entries are written: the seven supported ones and 0x514, which 60 brings in. The
    // numbers after the semicolon are those switched on, 0x100, 0x105, 0x510, 0x514 and 0x51C; the
    // other three, 0x300, 0x408 and 0x518, go off.
    EXPECT_EQ(Calls(decode, "DecodeSetParams"), std::vector<std::string>{"DecodeSetParams(8;256,261,1296,1300,1308)"});
}

// The same code can come from different commands, and the location separates them: -915 is
// reported at 1.1404 when the slots cannot be enumerated and at 1.1407 when the message request is
// refused.
TEST_F(DecodeApiScannerTest, FailuresReportTheirCodeTextAndLocation)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<Row> rows;
        std::vector<CString> report;
    };
    // Slots holding 1 or 2 do not count as decoders, so open finds none here and gives -910. The
    // case below refers to this array, which must therefore live until the cases have run.
    const uint32_t noDecoder[DECODEAPI_DEVICE_SLOTS] = {0, 1, 2, 0, 0, 0, 0, 0, 0};
    const std::vector<Case> cases = {
        {"enable before connect", [] {}, {{474, Fields(u"LVAR(1)¤LVAR(2)")}},
         {u"-912", u"API not initialized!", u"1.1407"}},
        {"close before connect", [] {}, {{473, u""}}, {u"-912", u"API not initialized!", u"1.1405"}},
        {"no usable decoder slot",
         [&] { decode.Get<void (*)(const uint32_t*)>("Sim_SetSlots")(noDecoder); },
         {{472, u""}}, {u"-910", u"No barcode scanning decoder found!", u"1.1404"}},
        {"the slots cannot be enumerated", [&] { decode.FailNext("DecodeEnumDevices", 1); },
         {{472, u""}}, {u"-915", u"Unable to enumerate decoding devices!", u"1.1404"}},
        {"the message request is refused", [&] { decode.FailNext("DecodePostRequestMsgEx", 1); },
         {{472, u""}, {474, Fields(u"LVAR(1)¤LVAR(2)")}},
         {u"-915", u"Error posting request for decode message!", u"1.1407"}},
        {"the parameters cannot be read", [&] { decode.FailNext("DecodeGetParams", 1); },
         {{472, u""}, {478, Fields(u"LVAR(1)¤LVAR(2)¤\"\"")}},
         {u"-905", u"Error getting enabled decoders!", u"1.1411"}},
    };
    AddErrorCasePages(cases);
    int pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.Reset();
        // Each case starts from new libraries, so a failure prepared for one cannot hit the next.
        // No case here delivers a decode, so none depends on the host calls.
        decode.Reset();
        c.arrange();
        const Reports reports = RunCase(++pageId);
        EXPECT_EQ(LastReport(reports), c.report) << Describe(LastReport(reports));
        // Most of these pages leave the driver as the failure left it, so it is closed and then
        // unloaded by hand, and the next case starts from a fresh load.
        Drivers().decodeApi.Close();
        Drivers().decodeApi.Unload();
    }
}

// The driver binds from two libraries, and the message has to name the right one as well as the
// function. Pages and cases are matched by position, so a new export needs only a new entry in the
// table.
TEST_F(DecodeApiScannerTest, EachMissingExportNamesItself)
{
    struct Case {
        const char* hidden;
        const char16_t* message;
    } cases[] = {
        {"DeviceGetModel", u"Error loading DeviceApi.DLL function DeviceGetModel!"},
        {"DeviceSetTriggerType", u"Error loading DeviceApi.DLL function DeviceSetTriggerType!"},
        {"DecodeEnumDevices", u"Error loading DecodeAPI.DLL function DecodeEnumDevices!"},
        {"DecodeCancelRequest", u"Error loading DecodeAPI.DLL function DecodeCancelRequest!"},
        {"DecodePostRequestMsgEx", u"Error loading DecodeAPI.DLL function DecodePostRequestMsgEx!"},
        {"DecodePostRequestEventEx", u"Error loading DecodeAPI.DLL function DecodePostRequestEventEx!"},
        {"DecodeSoftTrigger", u"Error loading DecodeAPI.DLL function DecodeSoftTrigger!"},
        {"DecodeReadString", u"Error loading DecodeAPI.DLL function DecodeReadString!"},
        {"DecodeSetParams", u"Error loading DecodeAPI.DLL function DecodeSetParams!"},
        {"DecodeGetParams", u"Error loading DecodeAPI.DLL function DecodeGetParams!"},
    };
    int pageId = 0;
    for (size_t i = 0; i < std::size(cases); ++i)
        AddCasePage(++pageId, {{472, u""}, ErrorReport()});
    OpenProjectAndData();
    pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hidden);
        // One export is hidden per round, so the name in the message can only be that one.
        platform::SetHiddenExports({c.hidden});
        const Reports reports = RunCase(++pageId);
        EXPECT_EQ(LastReport(reports), (std::vector<CString>{u"-804", c.message, u"1.1403"}));
        // One missing function is enough for the driver to let go of what it loaded, and the next
        // round binds from the start.
        EXPECT_FALSE(Drivers().decodeApi.IsLoaded());
    }
    // Hidden names outlive the fixture, so they are cleared for the tests that follow.
    platform::SetHiddenExports({});
}

}  // namespace
}  // namespace scanner_test
