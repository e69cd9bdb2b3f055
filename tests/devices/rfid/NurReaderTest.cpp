// The NUR reader driver and its commands (511 to 522) over the simulated "NURAPI.dll":
// binding and connection, the selection, inventory-read and module-setup values the
// library receives, refused kills and locks, read lengths, scrambled passwords, and the
// inventory stream whose tags the library's own thread reports to OnRFIDTagFound of a
// real page, stored there into the data database in the order the library gave them.
#include "ScannerSims.h"

#include "devices/rfid/Rfid.h"
#include "devices/rfid/nur/NurReader.h"
#include "foundation/StringCipher.h"
#include "runtime/ErrorRecord.h"
#include "support/Tools.h"

namespace {

using namespace scanner_test;
using Reports = std::vector<std::vector<CString>>;
using rfid::NurReader;

// The texts are compared whole, line break included, so a change of wording in the driver must be
// made here too.
const CString kRunning(u"Inventory is running!\r\nStop inventory first.");
const CString kNoSelection(u"No tag selected!\r\nLock and kill need a selection mask.");

// Tests either call the driver directly through Reader() or run command rows on a page. Both use
// the driver held in state, so a test can run rows and then ask the driver about the result. The
// simulated library logs each call with its arguments, and most expectations compare those log
// lines.
class NurReaderTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        sim.Reset();
    }
    // The order matters: the driver goes first, then the library's thread must come to rest, and
    // only then is the page fixture taken down. A notification still under way could otherwise
    // meet a page that no longer exists.
    void TearDown() override
    {
        state.nurReader.reset();
        EXPECT_TRUE(sim.WaitIdle());
        ActionRowsPageTest::TearDown();
    }

    NurReader& Reader() { return rfid::GetNurReader(state); }
    // Clearing the log drops the calls of binding and connecting, so later comparisons start with
    // the call under test. A failed ASSERT leaves only this helper, not the test that called it.
    void Connect()
    {
        ASSERT_EQ(Reader().Initialize(&state), 0) << Reader().errorText.ToUtf8();
        ASSERT_EQ(Reader().Connect(0, u"", 0), 0) << Reader().errorText.ToUtf8();
        sim.ClearLog();
    }
    void AddTag(const char* epc, int32_t rssi = -40, int32_t scaled = 60, uint32_t frequency = 866300)
    {
        sim.Get<void (*)(const char*, int32_t, int32_t, uint32_t)>("Sim_AddTag")(epc, rssi, scaled, frequency);
    }
    // Takes the tag by its position in the order of AddTag, from 0. The length is passed along
    // with the bytes, so a zero byte inside the bank does not cut it short.
    void SetBank(int32_t tag, int32_t bank, const std::string& bytes)
    {
        sim.Get<void (*)(int32_t, int32_t, const char*, int32_t)>("Sim_SetBank")(tag, bank, bytes.data(),
                                                                                 static_cast<int32_t>(bytes.size()));
    }
    // Has the library's thread report count tags. With ended at 1 the notification also tells the
    // driver that the module has ended the stream; count may be 0 to send the end alone.
    void StreamTags(int32_t count, int32_t ended, int32_t type = 11)
    {
        sim.Get<void (*)(int32_t, int32_t, int32_t)>("Sim_StreamTags")(count, ended, type);
    }
    uint32_t SetupField(int32_t offset) { return sim.Get<uint32_t (*)(int32_t)>("Sim_SetupField")(offset); }
    std::vector<std::string> Calls(const std::string& prefix) { return sim.CallsStartingWith(prefix); }
    // Gives the newest call with the prefix, or an empty string when there is none. Connection
    // checks are left out, since the driver may make them around any command and they would hide
    // the call of interest.
    std::string LastCall(const std::string& prefix = "NurApi")
    {
        std::vector<std::string> calls;
        // rfind with position 0 can match only at the start of the line, so this is a test for a
        // prefix.
        for (const std::string& line : Calls(prefix))
            if (line.rfind("NurApiIsConnected", 0) != 0)
                calls.push_back(line);
        return calls.empty() ? std::string() : calls.back();
    }
    Row Error()
    {
        return Check(u"error" + IntToString(++checks), [this](CMyFormDlg&) {
            // Copied while the row runs, because the next command may overwrite the shared record.
            const ErrorRecord copy = state.sharedError;
            errors.push_back({IntToString(copy.code), copy.message, copy.location});
        });
    }
    static bool Until(const std::function<bool()>& done) { return ui::WaitServingSent(done, 10000); }

    // Members are built in this order and destroyed in reverse, so the library path is in place
    // before sim opens the library and stays until sim has gone.
    SimulatedLibraryPath m_path;
    SimLibrary sim{u"NURAPI.dll"};
    std::vector<std::vector<CString>> errors;
    int checks = 0;
};

// With a pair of hex digits the count is a number of bytes: "A5" taken 70 times gives 140 digits,
// or 70 bytes.
std::string Repeat(const std::string& pair, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += pair;
    return text;
}

// ---- Binding and connection ----------------------------------------------------------------

TEST_F(NurReaderTest, BindingNamesTheMissingRequiredExportAndLetsTestedOnesBeMissing)
{
    // The second case hides five exports at once and must still bind; what they serve is refused
    // only when it is used. The last two cases each hide one export that binding insists on, and
    // the text must name it.
    const struct {
        std::vector<std::string> hidden;
        int32_t result;
        const char16_t* text;
    } cases[] = {
        {{}, 0, u""},
        {{"NurApiSetExtCarrier", "NurApiCustomExchange32", "NurApiInventoryRead", "NurApiInventoryReadCtl",
          "NurApiGetTagDataEx"},
         0, u""},
        {{"NurApiAddEBV32"}, -804, u"Error loading NURAPI.dll function NurApiAddEBV32!"},
        {{"NurApiSetLock"}, -804, u"Error loading NURAPI.dll function NurApiSetLock!"},
    };
    for (const auto& c : cases) {
        platform::SetHiddenExports(c.hidden);
        // A driver local to the turn starts unbound, and its destructor runs before the next case,
        // so no case inherits a handle or a notification target.
        NurReader reader;
        reader.errorText = u"";
        EXPECT_EQ(reader.Initialize(&state), c.result) << c.hidden.size();
        EXPECT_EQ(reader.errorText, CString(c.text));
        EXPECT_EQ(reader.IsBound(), c.result == 0);
        EXPECT_EQ(rfid::NurNotificationTarget.load(), c.result == 0 ? &reader : nullptr);
    }
    platform::SetHiddenExports({});
    EXPECT_EQ(rfid::NurNotificationTarget.load(), nullptr) << "a driver that goes clears the target";

    // Here the exports are all found and the library itself refuses, which gives -908 for the
    // create and -905 for the callback instead of the -804 of a missing export.
    sim.FailNext("NurApiCreate", 1);
    EXPECT_EQ(Reader().Initialize(&state), -908);
    EXPECT_EQ(Reader().errorText, u"Error loading Initializing NUR API!");
    // A refused callback leaves no target behind, so no notification reaches an unbound driver.
    sim.FailNext("NurApiSetNotificationCallback", 7);
    EXPECT_EQ(Reader().Initialize(&state), -905);
    EXPECT_EQ(Reader().errorText, u"Error setting notification callback!\r\nNUR error 7");
    EXPECT_EQ(rfid::NurNotificationTarget.load(), nullptr);
    EXPECT_FALSE(Reader().IsBound());
    uint8_t connected = 9;
    EXPECT_EQ(Reader().IsConnected(connected), -909);
    EXPECT_EQ(Reader().errorText, u"API not initialized!");

    platform::SetLibraryPath({});
    NurReader absent;
    EXPECT_EQ(absent.Initialize(&state), -801);
    // Only the start of the text is compared; what follows the line break is left open.
    EXPECT_TRUE(absent.errorText.Find(u"Error Loading DLL!\r\n") == 0) << absent.errorText.ToUtf8();
}

TEST_F(NurReaderTest, InitializingTwiceKeepsOneHandleAndConnectTypesReachTheirCalls)
{
    ASSERT_EQ(Reader().Initialize(&state), 0);
    ASSERT_EQ(Reader().Initialize(&state), 0);
    // Two creates against one free leave one live handle: the second Initialize gives back the
    // first handle, and the target still points to the same driver.
    EXPECT_EQ(Calls("NurApiCreate").size(), 2u);
    EXPECT_EQ(Calls("NurApiFree").size(), 1u);
    EXPECT_EQ(rfid::NurNotificationTarget.load(), &Reader());

    // Type 0 and the unlisted type 9 both lead to the integrated reader. The serial port takes its
    // number from port and ignores the address, and the integrated reader ignores both.
    const struct {
        int32_t type;
        const char16_t* address;
        int32_t port;
        std::string call;
    } cases[] = {
        {1, u"", 0, "NurApiSetUsbAutoConnect(1)"},
        {2, u"reader.local", 4333, "NurApiConnectSocket(reader.local,4333)"},
        {3, u"ignored", 4, "NurApiConnectSerialPort(4,115200)"},
        {0, u"ignored", 4, "NurApiConnectIntegratedReader()"},
        {9, u"", 0, "NurApiConnectIntegratedReader()"},
    };
    for (const auto& c : cases) {
        sim.ClearLog();
        // Plants 6 in the flags field at offset 48 before connecting. The driver must add bit 1 to
        // what it reads, 6 | 1 = 7, and not write a plain 1 over the other flags.
        sim.Get<void (*)(int32_t, uint32_t)>("Sim_SetSetupField")(48, 6);
        EXPECT_EQ(Reader().Connect(c.type, c.address, c.port), 0);
        const std::vector<std::string> lines = sim.CallLines();
        // Connecting makes three calls: the connection, the read of the whole setup and its write
        // back. The write is checked through the field at offset 48 and not by its text.
        ASSERT_EQ(lines.size(), 3u) << c.call;
        EXPECT_EQ(lines[0], c.call);
        EXPECT_EQ(lines[1], "NurApiGetModuleSetup(0x1FFFFFF,120)");
        EXPECT_EQ(SetupField(48), 7u) << "hop notifications on, the other flags kept";
    }
    sim.FailNext("NurApiConnectSocket", 3);
    EXPECT_EQ(Reader().Connect(2, u"reader.local", 1), -910);
    EXPECT_EQ(Reader().errorText, u"NUR error 3");

    // A disconnect while a stream runs stops it first; a second one reports the library's refusal.
    ASSERT_EQ(Reader().StartInventoryStream(u"LVAR(1)", 0, 0, 0, 0, 0, u"", 0, 0, -1, 0, 0, u"", u"", u""), 0);
    // Cleared after the start, so the stop found below can only come from Disconnect.
    sim.ClearLog();
    EXPECT_EQ(Reader().Disconnect(), 0);
    EXPECT_EQ(LastCall("NurApiStop"), "NurApiStopInventoryStream()");
    EXPECT_FALSE(Reader().InventoryRunning());
    sim.FailNext("NurApiDisconnect", 4);
    EXPECT_EQ(Reader().Disconnect(), -911);
    EXPECT_EQ(Reader().errorText, u"NUR error 4");
}

// ---- What the library receives -----------------------------------------------------------------

TEST_F(NurReaderTest, TagAccessSelectionCutsTheMaskTo61BytesAndClampsTheBitLength)
{
    AddTag("3000A1B2C3D4");
    AddTag(Repeat("A5", 70).c_str());
    Connect();
    // 70 bytes is longer than the 61 the driver sends, so the first case expects 61 bytes and 61 *
    // 8 = 488 bits.
    const std::string mask70 = Repeat("A5", 70);
    CString data;
    NurReader& reader = Reader();
    // How the mask goes out: a mask bank of -1 becomes bank 1 from bit 32, and a bit length of 0
    // means the whole mask. A length beyond the mask is cut to it, so 100 becomes 32 for A1B2C3D4
    // and 24 for 0F0F0F. A shorter one cuts the mask, so 8 bits of A1B2 leave A1. An odd number of
    // digits gets a leading zero, ABC becoming 0ABC. With selection 0 the mask is dropped.
    const struct {
        std::function<int32_t()> run;
        // Addresses come in bytes and go out in words, rounded down: 2 becomes 1, 5 becomes 2 and
        // 3 becomes 1, while lengths stay in bytes. A write with bank -1 at address 0 goes to
        // NurApiWriteEPC; at address 6 it is an ordinary write with bank 255. An empty password is
        // sent as 0,0 and a given one as its value followed by 1.
        std::string call;
    } cases[] = {
        {[&] { return reader.ReadData(3, 2, 4, data, u"", 1, -1, CString::FromUtf8(mask70.c_str()), 0, 0, 0, u"", 0, nullptr); },
         "NurApiReadSingulatedTag32(0,0,1,32,488," + Repeat("A5", 61) + ",3,1,4)"},
        {[&] { return reader.ReadData(2, 5, 2, data, u"", 1, 2, u"A1B2C3D4", 16, 100, 0, u"", 0, nullptr); },
         "NurApiReadSingulatedTag32(0,0,2,16,32,A1B2C3D4,2,2,2)"},
        {[&] { return reader.ReadData(1, 4, 2, data, u"", 0, -1, u"A1", 0, 0, 0, u"", 0, nullptr); },
         "NurApiReadTag32(0,0,1,2,2)"},
        {[&] { return reader.WriteData(-1, 0, u"\x12\x34", u"", 1, -1, u"ABC", 0, 0); },
         "NurApiWriteEPC(0,0,1,32,16,0ABC,1234,2)"},
        {[&] { return reader.WriteData(-1, 6, u"\x12", u"", 0, -1, u"ABC", 0, 0); },
         "NurApiWriteTag32(0,0,255,3,1,12)"},
        {[&] { return reader.WriteData(3, 3, u"AB", u"77", 1, 1, u"A1B2", 40, 8); },
         "NurApiWriteSingulatedTag32(77,1,1,40,8,A1,3,1,2,4142)"},
        {[&] { return reader.SetPasswords(u"5", u"1234", u"", 0, 4, u"A1B2", 32, 16); },
         "NurApiSetAccessPassword(5,1,4,0,0,null,1234)"},
        {[&] { return reader.LockTag(u"9", 2, 1, 1, 1, u"0F0F0F", 32, 100); },
         "NurApiSetLock(9,1,32,24,0F0F0F,2,1)"},
        {[&] { return reader.KillTag(u"", 1, -1, u"3000A1", 0, 0); }, "NurApiKillTag(0,1,32,24,3000A1)"},
    };
    // The cases share one connected driver and one log, so each call is compared right after it is
    // made.
    for (const auto& c : cases) {
        EXPECT_EQ(c.run(), 0) << c.call << " " << reader.errorText.ToUtf8();
        EXPECT_EQ(LastCall(), c.call);
    }
}

TEST_F(NurReaderTest, InventorySelectionAndInventoryReadWords)
{
    // The two tags differ in every value, and their banks differ in the high digit, so a mixed-up
    // record would show in the list.
    AddTag("E2000001", -50, 70, 866900);
    AddTag("E2000002", -45, 80, 867500);
    SetBank(0, 2, std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A", 10));
    SetBank(1, 2, std::string("\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A", 10));
    Connect();
    // Read types -1 and 5 arm no read, even with an address and length given. Type 12 lists the
    // identifier followed by the data, type 2 the data alone. Byte values become whole words:
    // address 4 and length 8 go out as 2 and 4, address 3 and length 5 as 1 and 2. In the type 12
    // case the bank ends after 10 bytes, so the 8 bytes from offset 4 are 05 to 0A and two zeros.
    const struct {
        uint8_t select;
        int32_t bank;
        const char16_t* mask;
        int32_t readType, readAddress, readLength;
        // The order counts as well as the calls: old tags are cleared first, a read is armed
        // before the inventory, and it is switched off with NurApiInventoryReadCtl(0) only after
        // the tags are fetched.
        std::vector<std::string> calls;
        const char16_t* list;
    } cases[] = {
        {0, 0, u"", -1, 4, 8, {"NurApiClearTags()", "NurApiInventory(1,2,0)", "NurApiFetchTags(1)"},
         u"E2000001,E2000002"},
        {0, 0, u"", 5, 4, 8, {"NurApiClearTags()", "NurApiInventory(1,2,0)", "NurApiFetchTags(1)"},
         u"E2000001,E2000002"},
        {1, -1, u"E2000002", -1, 0, 0,
         {"NurApiClearTags()", "NurApiInventorySelect32(1,2,0,0,1,32,32,E2000002)", "NurApiFetchTags(1)"},
         u"E2000002"},
        {0, 0, u"", 12, 4, 8,
         {"NurApiClearTags()", "NurApiInventoryRead(1,0,2,2,4)", "NurApiInventory(1,2,0)", "NurApiFetchTags(1)",
          "NurApiInventoryReadCtl(0)"},
         u"E200000105060708090A0000,E200000215161718191A0000"},
        {0, 0, u"", 2, 3, 5,
         {"NurApiClearTags()", "NurApiInventoryRead(1,1,2,1,2)", "NurApiInventory(1,2,0)", "NurApiFetchTags(1)",
          "NurApiInventoryReadCtl(0)"},
         u"03040506,13141516"},
    };
    for (const auto& c : cases) {
        sim.ClearLog();
        CString list, rssi;
        int32_t count = -1;
        EXPECT_EQ(Reader().Inventory(list, u",", count, 2, 0, 1, c.select, c.bank, c.mask, 0, 0, c.readType,
                                     c.readAddress, c.readLength, &rssi, nullptr, nullptr),
                  0)
            << Reader().errorText.ToUtf8();
        // Connection checks are dropped here too, so the lists above hold just the calls that do
        // the work.
        std::vector<std::string> calls;
        for (const std::string& line : sim.CallLines())
            if (line.rfind("NurApiIsConnected", 0) != 0)
                calls.push_back(line);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(list, CString(c.list));
    }
    // A record holds at most 64 identifier bytes, whatever length the library writes.
    sim.Reset();
    AddTag(Repeat("A5", 70).c_str());
    // The simulation was reset under the driver, so it is initialised and connected anew before
    // the next inventory.
    ASSERT_EQ(Reader().Initialize(&state), 0);
    ASSERT_EQ(Reader().Connect(0, u"", 0), 0);
    CString longList;
    int32_t longCount = 0;
    EXPECT_EQ(Reader().Inventory(longList, u",", longCount, 2, 0, 1, 0, 0, u"", 0, 0, -1, 0, 0, nullptr, nullptr,
                                 nullptr),
              0);
    // 64 of the 70 bytes remain, which is 128 hex digits in the list.
    EXPECT_EQ(longList, CString::FromUtf8(Repeat("A5", 64).c_str()));
    // No tag in the field: an empty list, a count of 0 and no fetch.
    sim.Reset();
    ASSERT_EQ(Reader().Initialize(&state), 0);
    ASSERT_EQ(Reader().Connect(0, u"", 0), 0);
    // Both outputs start with values that cannot be the right answer, so the checks pass only if
    // the driver writes them.
    CString list = u"stale";
    int32_t count = -1;
    EXPECT_EQ(Reader().Inventory(list, u",", count, 2, 0, 1, 0, 0, u"", 0, 0, -1, 0, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(list, u"");
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(Calls("NurApiFetchTags").empty());
}

TEST_F(NurReaderTest, InventoryReadRefusedWhenAnExportBoundWithoutATestIsMissing)
{
    // The exports are hidden before Connect, since that is where the driver binds. Binding
    // succeeds without them, and only an inventory with a read type that needs them, here 12, is
    // refused.
    for (const char* name : {"NurApiInventoryReadCtl", "NurApiGetTagDataEx", "NurApiInventoryRead"}) {
        platform::SetHiddenExports({name});
        sim.Reset();
        AddTag("E2000001");
        Connect();
        CString list;
        int32_t count = 0;
        EXPECT_EQ(Reader().Inventory(list, u",", count, 2, 0, 1, 0, 0, u"", 0, 0, 12, 0, 4, nullptr, nullptr, nullptr),
                  -804);
        EXPECT_EQ(Reader().errorText, CString(u"Error loading NURAPI.dll function ") + CString::FromUtf8(name) + u"!");
        // The open bracket belongs to the prefix: without it NurApiInventoryReadCtl would match as
        // well, and the next check would match every inventory call.
        EXPECT_TRUE(Calls("NurApiInventoryRead(").empty()) << name;
        EXPECT_TRUE(Calls("NurApiInventory(").empty()) << name;
        // The stream arms its read through the same exports, so it must be refused too and must
        // not leave the running flag set.
        EXPECT_EQ(Reader().StartInventoryStream(u"", 0, 0, 0, 0, 0, u"", 0, 0, 12, 0, 4, u"", u"", u""), -804);
        EXPECT_FALSE(Reader().InventoryRunning());
    }
    platform::SetHiddenExports({});
}

TEST_F(NurReaderTest, ReadLengthsPasswordsAndCustomExchange)
{
    AddTag("E2000001");
    // The explicit length of 6 keeps the zero byte; a plain literal would end after the first
    // byte.
    SetBank(0, 3, std::string("\x41\x00\x0D\x42\x43\x44", 6));
    Connect();
    CString data = u"stale";
    uint32_t frequency = 77;
    // A negative length counts as nothing to read: the result is 0, the data are emptied and the
    // frequency keeps its 77.
    EXPECT_EQ(Reader().ReadData(3, 0, -4, data, u"", 0, 0, u"", 0, 0, 0, u"", 0, &frequency), 0);
    EXPECT_EQ(data, u"");
    EXPECT_EQ(frequency, 77u);
    // A long read (the 8 KiB of a large tag's user memory) is the library's to answer,
    // not refused before it is asked.
    EXPECT_EQ(Reader().ReadData(3, 0, 8192, data, u"", 0, 0, u"", 0, 0, 0, u"", 0, &frequency), 0);
    EXPECT_EQ(LastCall(), "NurApiReadTag32(0,0,3,0,8192)");
    // The bank was given only 6 bytes, yet the whole answer of the library is kept, one character
    // for each byte.
    EXPECT_EQ(data.GetLength(), 8192);
    // Byte address 2 is word 1, so the 4 bytes read are the third to the sixth of the bank: 0D 42
    // 43 44.
    EXPECT_EQ(Reader().ReadData(3, 2, 4, data, u"", 0, 0, u"", 0, 0, 0, u"", 0, &frequency), 0);
    EXPECT_EQ(LastCall(), "NurApiReadTag32(0,0,3,1,4)");
    EXPECT_EQ(data, CString(std::u16string(u"\x0D\x42\x43\x44", 4)));
    EXPECT_EQ(Reader().ReadData(3, 0, 2, data, u"", 0, 0, u"", 0, 0, 0, u"", 0, &frequency), 0);
    EXPECT_EQ(data, CString(std::u16string(u"A\0", 2))) << "a zero byte stays in the data";

    // Both new passwords: access first, each its own value; a refused first stops there.
    EXPECT_EQ(Reader().SetPasswords(u"1", u"", u"", 0, 0, u"", 0, 0), 0);
    EXPECT_TRUE(Calls("NurApiSetAccess").empty());
    EXPECT_EQ(Reader().SetPasswords(u"1", u"22", u"33", 0, 0, u"", 0, 0), 0);
    // The log holds the two password calls and no other NurApiSet line, because Connect cleared it
    // and the call without new passwords added none.
    EXPECT_EQ(Calls("NurApiSet").size(), 2u);
    EXPECT_EQ(LastCall("NurApiSetKill"), "NurApiSetKillPassword(1,1,0,0,0,null,33)");
    sim.ClearLog();
    sim.FailNext("NurApiSetAccessPassword", 6);
    // The access password is refused, so the kill password must not follow; otherwise the tag
    // would be left with only one of the two changed.
    EXPECT_EQ(Reader().SetPasswords(u"1", u"22", u"33", 0, 0, u"", 0, 0), -904);
    EXPECT_TRUE(Calls("NurApiSetKill").empty());

    // The custom exchange switches the carrier off again when the tag refuses.
    sim.ClearLog();
    sim.FailNext("NurApiCustomExchange32", 9);
    // The two command bytes 81 02 are filled up with zeros to 81020000. The refusal gives -915,
    // and the carrier must still be switched off, or it would stay on after a failed exchange.
    EXPECT_EQ(Reader().ReadData(3, 0, 2, data, u"12", 0, 0, u"", 0, 0, 1, u"\x81\x02", 12, &frequency), -915);
    const std::vector<std::string> expected = {"NurApiSetExtCarrier(1)",
                                               "NurApiCustomExchange32(12,1,12,20,1,1,81020000,1024)",
                                               "NurApiSetExtCarrier(0)"};
    std::vector<std::string> calls;
    for (const std::string& line : sim.CallLines())
        if (line.rfind("NurApiIsConnected", 0) != 0)
            calls.push_back(line);
    EXPECT_EQ(calls, expected);
    // Hidden exports take effect when the driver binds, so it is initialised and connected again.
    // The missing carrier call then shows up as -804 when the exchange is asked for, not at the
    // binding.
    platform::SetHiddenExports({"NurApiSetExtCarrier"});
    ASSERT_EQ(Reader().Initialize(&state), 0);
    ASSERT_EQ(Reader().Connect(0, u"", 0), 0);
    EXPECT_EQ(Reader().ReadData(3, 0, 2, data, u"", 0, 0, u"", 0, 0, 1, u"", 0, &frequency), -804);
    EXPECT_EQ(Reader().errorText, u"Error loading NURAPI.dll function NurApiSetExtCarrier!");
    platform::SetHiddenExports({});
}

// ---- Commands on a page --------------------------------------------------------------------------

TEST_F(NurReaderTest, ModuleSetupCommandsSendOnlyTheFieldsGiven)
{
    // Planted before command 511 connects, so that the reads below have known values: 0 at offset
    // 44 and 3 at offset 16.
    sim.Get<void (*)(int32_t, uint32_t)>("Sim_SetSetupField")(44, 0);
    sim.Get<void (*)(int32_t, uint32_t)>("Sim_SetSetupField")(16, 3);
    std::vector<std::string> logged;
    // Each log row notes the newest call and clears the log, so an entry belongs to the command
    // row just before it. The names keep the rows apart.
    const auto log = [&](const char16_t* name) {
        return Check(name, [&](CMyFormDlg&) {
            logged.push_back(LastCall("NurApi") == "" ? "" : LastCall("NurApi"));
            sim.ClearLog();
        });
    };
    AddCasePage(1, {{511, u"0"},
                    log(u"connect"),
                    {521, Fields(u"¤¤¤¤¤LVAR(6)")},
                    log(u"get antenna"),
                    Report({u"LVAR(6)", u"ERRORCODE"}),
                    {521, Fields(u"LVAR(1)¤LVAR(2)¤LVAR(3)¤LVAR(4)¤LVAR(5)¤LVAR(6)")},
                    log(u"get all"),
                    Report({u"LVAR(1)", u"LVAR(6)"}),
                    {522, Fields(u"¤¤¤¤¤1")},
                    log(u"set antenna"),
                    {522, Fields(u"7¤¤20")},
                    log(u"set two"),
                    {513, u"LVAR(7)"},
                    {512, u""},
                    {513, u"LVAR(8)"},
                    Error(),
                    {512, u""},
                    Error(),
                    Report({u"LVAR(7)", u"LVAR(8)"})});
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    // The mask holds a bit for each field asked for or given: 0x800 for the sixth alone, 0x800 +
    // 0x1F = 0x81F for all six, and 0x10 + 0x04 = 0x14 for the first and third. An empty field
    // sets no bit, so the module keeps its value.
    const std::vector<std::string> expected = {
        "NurApiSetModuleSetup(0x1FFFFFF,0=0,4=0,8=0,12=0,16=3,44=0,48=1,120)", "NurApiGetModuleSetup(0x800,120)",
        "NurApiGetModuleSetup(0x81F,120)", "NurApiSetModuleSetup(0x800,44=0,120)",
        "NurApiSetModuleSetup(0x14,8=20,16=7,120)"};
    EXPECT_EQ(logged, expected);
    // The sixth value counts from 1 on the page and from 0 in the module: the planted 0 is read as
    // 1, and setting 1 sends 44=0. LVAR(8) stays empty because the query after the disconnect
    // fails.
    const Reports expectedReports = {{u"1", u"0"}, {u"3", u"1"}, {u"1", u""}};
    EXPECT_EQ(reports, expectedReports);
    // Only the query and the second disconnect after the first one are recorded; each is refused
    // at its own location.
    const std::vector<std::vector<CString>> expectedErrors = {{u"-909", u"API not initialized!", u"1.2011"},
                                                              {u"-909", u"API not initialized!", u"1.2009"}};
    EXPECT_EQ(errors, expectedErrors);
}

TEST_F(NurReaderTest, KillAndLockWithoutASelectedTagAreRefusedAndNothingIsSent)
{
    AddTag("3000E2000001");
    // The fields carry the password scrambled, and the expected calls show it plain, so the
    // commands must unscramble it before the driver sends it.
    const CString scrambled = ScrambleText(u"1234", StoredPasswordKey(), true);
    std::vector<std::string> killsAndLocks;
    // Moves the kill and lock calls out of the log and clears it. The same row stands twice in the
    // list, after the four refusals and at the end, and both add to one vector.
    const auto collect = Check(u"collect", [&](CMyFormDlg&) {
        for (const std::string& line : sim.CallLines())
            if (line.rfind("NurApiKillTag", 0) == 0 || line.rfind("NurApiSetLock", 0) == 0)
                killsAndLocks.push_back(line);
        sim.ClearLog();
    });
    // The first four commands must stop short of the library: a kill and a lock with selection 0
    // although a mask is given, a kill with selection 1 but an empty mask, and a lock of bank 4.
    // Without a mask a kill or lock could hit whichever tag answers.
    AddCasePage(1, {{511, u"0"},
                    {520, Fields(u"") + scrambled + Fields(u"¤0¤-1¤\"3000\"¤0¤0")},
                    Error(),
                    {520, Fields(u"") + scrambled + Fields(u"¤1¤-1¤\"\"¤0¤0")},
                    Error(),
                    {519, Fields(u"") + scrambled + Fields(u"¤1¤0¤0¤-1¤\"3000\"¤0¤0")},
                    Error(),
                    {519, Fields(u"") + scrambled + Fields(u"¤4¤0¤1¤-1¤\"3000\"¤0¤0")},
                    Error(),
                    collect,
                    {520, scrambled + Fields(u"¤1¤-1¤\"E2\"¤0¤0")},
                    Error(),
                    {519, scrambled + Fields(u"¤1¤3¤1¤-1¤\"E2\"¤0¤0")},
                    Error(),
                    Check(u"refused", [&](CMyFormDlg&) { sim.FailNext("NurApiKillTag", 11); }),
                    {520, scrambled + Fields(u"¤1¤-1¤\"E2\"¤0¤0")},
                    Error(),
                    collect});
    OpenProjectAndData();
    RunCase(1);
    // Three calls for seven commands: the first four sent none, and the last kill did reach the
    // library, which refused it. The page's bank 1 goes to the lock as 4, while the lock action 3
    // is passed as it is.
    const std::vector<std::string> expectedCalls = {"NurApiKillTag(1234,1,32,8,E2)",
                                                    "NurApiSetLock(1234,1,32,8,E2,4,3)",
                                                    "NurApiKillTag(1234,1,32,8,E2)"};
    EXPECT_EQ(killsAndLocks, expectedCalls);
    const std::vector<std::vector<CString>> expected = {
        {u"-905", kNoSelection, u"1.2018"}, {u"-905", kNoSelection, u"1.2018"},
        {u"-905", kNoSelection, u"1.2017"}, {u"-912", u"Invalid memory bank!", u"1.2017"},
        {u"0", u"", u""},                   {u"0", u"", u""},
        {u"-904", u"NUR error 11", u"1.2018"}};
    EXPECT_EQ(errors, expected);
    // The texts may reach the user or a record, so the plain password must appear in none of them.
    for (const auto& error : errors)
        EXPECT_EQ(error[1].Find(u"1234"), -1) << "no password in an error text";
}

TEST_F(NurReaderTest, SetPasswordsOnAPageSendsEachNewPasswordAndStopsAtARefusal)
{
    AddTag("3000E2000001");
    const auto password = [](const char16_t* plain) { return ScrambleText(plain, StoredPasswordKey(), true); };
    // The order of the fields is the current password, the new access password and the new kill
    // password, each scrambled on its own.
    const CString fields = password(u"1234") + Fields(u"¤") + password(u"22") + Fields(u"¤") + password(u"33");
    std::vector<std::string> sent;
    // Picks out only the calls that set a password and then clears the log, so no call is counted
    // twice by a later collect row.
    const auto collect = [&](const char16_t* name) {
        return Check(name, [&](CMyFormDlg&) {
            for (const std::string& line : sim.CallLines())
                if (line.rfind("NurApiSetAccessPassword", 0) == 0 || line.rfind("NurApiSetKillPassword", 0) == 0)
                    sent.push_back(line);
            sim.ClearLog();
        });
    };
    // The second 518 leaves the access password empty and must send the kill password alone. The
    // third gives both, but the armed refusal must end it after the first call.
    AddCasePage(1, {{511, u"0"},
                    collect(u"connected"),
                    {518, fields + Fields(u"¤1¤-1¤\"E2\"¤0¤0")},
                    Error(),
                    collect(u"both"),
                    {518, password(u"1234") + Fields(u"¤¤") + password(u"33")},
                    Error(),
                    collect(u"kill only"),
                    Check(u"refuse", [&](CMyFormDlg&) { sim.FailNext("NurApiSetAccessPassword", 6); }),
                    {518, fields},
                    Error(),
                    collect(u"refused")});
    OpenProjectAndData();
    RunCase(1);
    // Only the first command gives a selection, so only its two calls carry the mask E2; the
    // others go out with null and zero lengths.
    const std::vector<std::string> expectedCalls = {"NurApiSetAccessPassword(1234,1,1,32,8,E2,22)",
                                                    "NurApiSetKillPassword(1234,1,1,32,8,E2,33)",
                                                    "NurApiSetKillPassword(1234,1,0,0,0,null,33)",
                                                    "NurApiSetAccessPassword(1234,1,0,0,0,null,22)"};
    EXPECT_EQ(sent, expectedCalls) << "a refused access password sends no kill password";
    const std::vector<std::vector<CString>> expected = {
        {u"0", u"", u""}, {u"0", u"", u""}, {u"-904", u"NUR error 6", u"1.2016"}};
    EXPECT_EQ(errors, expected);
}

TEST_F(NurReaderTest, InventoryAndReadCommandsStoreListsAndCodedData)
{
    AddTag("E2000001", -50, 70, 866900);
    AddTag("E2000002", -45, 80, 867500);
    // A control character followed by a letter, so that the coded and the plain form of the data
    // differ.
    SetBank(0, 3, std::string("\x0D\x41", 2));
    // The field after LVAR(3) is left empty, and the inventory must pass over that value and still
    // fill LVAR(5).
    AddCasePage(1, {{511, u"0"},
                    {514, Fields(u"LVAR(1)¤LVAR(2)¤\"<44>\"¤2¤0¤1¤0¤0¤\"\"¤0¤0¤¤0¤0¤LVAR(3)¤¤LVAR(5)")},
                    Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)", u"LVAR(5)", u"ERRORCODE"}),
                    {514, Fields(u"LVAR(1)¤LVAR(2)¤\"\"¤2¤0¤1")},
                    Report({u"LVAR(1)"}),
                    {516, Fields(u"3¤0¤2¤LVAR(4)¤1¤¤0¤0¤\"\"¤0¤0¤0¤\"\"¤0¤LVAR(6)")},
                    Report({u"LVAR(4)", u"LVAR(6)", u"ERRORCODE"}),
                    {517, Fields(u"3¤0¤\"<65><66>\"¤1¤¤0")},
                    {516, Fields(u"3¤0¤2¤LVAR(4)¤0")},
                    Report({u"LVAR(4)", u"ERRORCODE"})});
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    // Code 44 is the comma that parts the first lists; an empty separator falls back to a carriage
    // return. With the coding field at 1 a read turns byte 0D into "<13>", and a write turns
    // "<65><66>" into the two bytes AB, which the last read returns uncoded.
    const Reports expected = {{u"E2000001,E2000002", u"2", u"-50,-45", u"866900,867500", u"0"},
                              {u"E2000001\rE2000002"},
                              {u"<13>A", u"0", u"0"},
                              {u"AB", u"0"}};
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(LastCall("NurApiWriteTag32"), "NurApiWriteTag32(0,0,3,0,2,4142)");
}

// ---- The inventory stream -----------------------------------------------------------------------

TEST_F(NurReaderTest, StreamTagsReachOnRfidTagFoundInOrderAndAStreamEndRestartsTheStream)
{
    // The stored rows are checked with a separate program at the end, so the test is skipped where
    // that program is not installed.
    if (!testing_support::HasTool("sqlite3"))
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    AddTag("E20000000001", -50, 70, 866900);
    AddTag("E20000000002", -45, 80, 867500);
    AddTag("E20000000003", -60, 40, 865700);
    project.AddDataTable(1, u"TAGS", {{u"ID", 1, u"40"}, {u"RSSI", 2, u"8"}, {u"SRSSI", 2, u"8"}, {u"FREQ", 2, u"10"}});
    // Raised by the last row of the tag event, so a count of 4 means that the rows before it have
    // run for four tags.
    int found = 0;
    // The page has two lists of actions: those under X13 start the stream and wait, and those
    // under S_(12) run for each tag reported.
    project.AddPage(1, u"Tags", true, {{u"PAGEVN", Fields(u"X13¤S_(12)")}});
    const std::vector<Row> rows = {
        {511, u"0"},
        {515, Fields(u"1¤LVAR(1)¤0¤0¤0¤0¤0¤\"\"¤0¤0¤¤0¤0¤LVAR(2)¤LVAR(3)¤LVAR(4)")},
        Check(u"stream",
              [&](CMyFormDlg&) {
                  // Three tags come before the end and one after it. The fourth report starts
                  // again with the first tag, and its other type, 12, must be taken like the 11 of
                  // the rest.
                  StreamTags(2, 0);
                  StreamTags(1, 1);  // the module ends the stream: the driver starts it again
                  StreamTags(1, 0, 12);
                  // The events must be done before row 515 stops the stream below, so the wait is
                  // for the count first and for the library's thread second.
                  EXPECT_TRUE(Until([&] { return found == 4; }));
                  EXPECT_TRUE(sim.WaitIdle());
                  EXPECT_TRUE(Reader().InventoryRunning());
                  EXPECT_EQ(Reader().NextTagIndex(), 4);
              }),
        {515, Fields(u"2")},
        Report({u"ERRORCODE"}),
        {kCloseFormCode, u""}};
    // The order numbers make the actions run as listed. They start again from 1 for the second
    // list, which belongs to another event.
    int order = 0;
    for (const Row& row : rows)
        project.AddAction(1, -2, u"X13", ++order, row.code, row.parameter);
    // The tag's values are read from the LVARs named in the start command, so the insert also
    // proves that they are set before the event runs and are not yet overwritten by the next tag.
    const std::vector<Row> tagRows = {
        {59, Fields(u"¤\"Insert Into TAGS(ID, RSSI, SRSSI, FREQ, M_SYN) Values('\"°101+°101LVAR(1)°101+°101\"', "
                    u"\"°101+°101LVAR(2)°101+°101\", \"°101+°101LVAR(3)°101+°101\", \"°101+°101LVAR(4)°101+°101\", "
                    u"'N')\"¤VAR(1)¤0")},
        Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)", u"LVAR(4)"}),
        Check(u"found", [&](CMyFormDlg&) { ++found; })};
    order = 0;
    for (const Row& row : tagRows)
        project.AddAction(1, -2, u"S_(12)", ++order, row.code, row.parameter);
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    // The four reports of the event come first, since the row that streams waits for them; the
    // last entry is the error code after the stop.
    const Reports expected = {{u"E20000000001", u"-50", u"70", u"866900"},
                              {u"E20000000002", u"-45", u"80", u"867500"},
                              {u"E20000000003", u"-60", u"40", u"865700"},
                              {u"E20000000001", u"-50", u"70", u"866900"},
                              {u"0"}};
    EXPECT_EQ(reports, expected);
    // One start comes from the command and one from the driver after the module ended the stream.
    EXPECT_EQ(Calls("NurApiStartInventoryStream").size(), 2u);
    EXPECT_EQ(Calls("NurApiClearTags").size(), 1u) << "a restart keeps the library's tags";
    EXPECT_FALSE(Reader().InventoryRunning());
    // The state's pointer is cleared together with the close, so nothing goes on using the closed
    // database.
    data.Close();
    state.dataDatabase = nullptr;

    // The data database is keyed: the shell reads a plain copy.
    const std::filesystem::path plain = project.DeviceRoot() / "Plain.db";
    project.QueryData(u"Attach Database ? As plain Key ''", {CString(plain.string())});
    // Copying by rowid keeps the order of the inserts, which is the order the shell output is
    // compared in.
    project.QueryData(u"Create Table plain.TAGS As Select * From TAGS Order By rowid");
    project.QueryData(u"Detach Database plain");
    const testing_support::ToolResult shell =
        testing_support::RunTool({"sqlite3", plain.string(), "Select ID, RSSI, SRSSI, FREQ From TAGS Order By rowid"});
    EXPECT_EQ(shell.exitCode, 0);
    EXPECT_EQ(shell.output, "E20000000001|-50|70|866900\nE20000000002|-45|80|867500\n"
                            "E20000000003|-60|40|865700\nE20000000001|-50|70|866900\n");
}

TEST_F(NurReaderTest, ADisconnectAmongTheEventsActionsEndsTheStreamWithoutWaitingOnItself)
{
    AddTag("E2000001");
    AddTag("E2000002");
    // Counts the events that ran to their last row, which stands after the disconnect.
    int found = 0;
    project.AddPage(1, u"Tags", true, {{u"PAGEVN", Fields(u"X13¤S_(12)")}});
    const std::vector<Row> rows = {
        {511, u"0"},
        {515, Fields(u"1¤LVAR(1)")},
        Check(u"stream",
              [&](CMyFormDlg&) {
                  // Three tags are reported, but the first event disconnects. The call must still
                  // come to rest, and the driver must then be unbound.
                  StreamTags(3, 0);
                  EXPECT_TRUE(sim.WaitIdle());
                  EXPECT_FALSE(Reader().IsBound());
              }),
        {kCloseFormCode, u""}};
    int order = 0;
    for (const Row& row : rows)
        project.AddAction(1, -2, u"X13", ++order, row.code, row.parameter);
    // Command 512 runs inside the event that the stream raised, and the rows after it must still
    // run: the error code is reported as 0 and the counter is raised.
    const std::vector<Row> tagRows = {Report({u"LVAR(1)"}), {512, u""}, Report({u"ERRORCODE"}),
                                      Check(u"found", [&](CMyFormDlg&) { ++found; })};
    order = 0;
    for (const Row& row : tagRows)
        project.AddAction(1, -2, u"S_(12)", ++order, row.code, row.parameter);
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    const Reports expected = {{u"E2000001"}, {u"0"}};
    EXPECT_EQ(reports, expected);
    // The second and third tags were reported by the library but must start no event once the
    // stream has ended.
    EXPECT_EQ(found, 1);
    // The disconnect gave the handle back once; the teardown of the fixture has not run yet at
    // this point.
    EXPECT_EQ(Calls("NurApiFree").size(), 1u);
}

TEST_F(NurReaderTest, StreamWithoutAPageConsumesTagsAndAFailedRestartClearsTheRunningFlag)
{
    AddTag("E2000001");
    AddTag("E2000002");
    Connect();
    // A precondition of the test: with a page window set, the tags would go to that page.
    ASSERT_EQ(state.watchedPageWindow.load(), 0u);
    // The values 1, 2, 3 go out as 3, 1, 2, and the two bytes of the mask E200 give 16 bits from
    // bit 32 of bank 1.
    ASSERT_EQ(Reader().StartInventoryStream(u"LVAR(1)", 1, 2, 3, 1, -1, u"E200", 0, 0, -1, 0, 0, u"", u"", u""), 0);
    EXPECT_EQ(LastCall("NurApiStart"), "NurApiStartInventorySelectStream(3,1,2,0,1,32,16,E200)");
    StreamTags(3, 0);
    ASSERT_TRUE(sim.WaitIdle());
    // The index moves on for each tag even though no page takes it, so the stream does not stall
    // on the first one.
    EXPECT_EQ(Reader().NextTagIndex(), 3);

    // The module ends the stream and the restart is refused: no stream runs, and the flag says so.
    sim.FailNext("NurApiStartInventorySelectStream", 8);
    // No tags, only the end: the driver tries to start again at once and meets the refusal armed
    // above.
    StreamTags(0, 1);
    ASSERT_TRUE(sim.WaitIdle());
    EXPECT_FALSE(Reader().InventoryRunning());
    EXPECT_EQ(Reader().errorText, u"NUR error 8");
    // After a stop the same end does not restart.
    ASSERT_EQ(Reader().StartInventoryStream(u"", 0, 0, 0, 0, 0, u"", 0, 0, -1, 0, 0, u"", u"", u""), 0);
    // A new start counts the tags from 0 again, whatever the stream before had reached.
    EXPECT_EQ(Reader().NextTagIndex(), 0);
    ASSERT_EQ(Reader().StopInventoryStream(), 0);
    // Without this the start just made would be found by the search for a restart.
    sim.ClearLog();
    StreamTags(0, 1);
    ASSERT_TRUE(sim.WaitIdle());
    EXPECT_TRUE(Calls("NurApiStart").empty());
    // A running stream refuses the synchronous inventory and tag access.
    ASSERT_EQ(Reader().StartInventoryStream(u"", 0, 0, 0, 0, 0, u"", 0, 0, -1, 0, 0, u"", u"", u""), 0);
    CString list;
    int32_t count = 0;
    EXPECT_EQ(Reader().Inventory(list, u",", count, 0, 0, 0, 0, 0, u"", 0, 0, -1, 0, 0, nullptr, nullptr, nullptr),
              -915);
    EXPECT_EQ(Reader().errorText, kRunning);
    // The selection is complete, so the refusal can only come from the running stream and not from
    // a missing mask.
    EXPECT_EQ(Reader().KillTag(u"", 1, 1, u"E2", 32, 8), -915);
}

}  // namespace
