// The RFID manager reader commands (452 to 461) as a project runs them: MFACT rows of a
// fixture page drive the CAEN reader driver against the simulated "CaenRfidLib.dll" and an
// RFID manager "RFD1:" hosted as a stream driver that records its control codes. Shown:
// the manager's codes and COM port on connect and disconnect, each connect step's failure,
// the lock payloads, the library's error texts, tag lists, memory, passwords and properties,
// and the refusal of lock and kill without a tag id.
#include "ActionRowsOnPage.h"

#include "devices/rfid/Rfid.h"
#include "devices/rfid/caen/CaenReader.h"
#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"
#include "platform/DevicePath.h"
#include "platform/DriverHost.h"
#include "platform/LastError.h"
#include "platform/Library.h"
#include "runtime/ErrorRecord.h"
#include "support/BuildPaths.h"

#include <cstring>
#include <string>

namespace {

using namespace on_page_test;

// What the RFID manager saw, and how it answers.
struct ManagerRecord {
    // In order of arrival, including a code that was then made to fail.
    std::vector<uint32_t> codes;
    // Counts successful opens, so opens minus closes is the number of connections to the manager
    // open now.
    int opens = 0;
    int closes = 0;
    // The number the manager reports for its port; 4 makes the driver open COM4.
    int32_t port = 4;
    uint32_t openError = 0;    // Open fails with this error when not 0
    // The default 0 equals none of the control codes the driver is expected to send.
    uint32_t failingCode = 0;  // this control code fails with failingError
    uint32_t failingError = 0;
};

// Writes into a record owned by the fixture and not into itself, so the codes and counts can still
// be read after the driver object is gone.
class RecordingManager : public platform::StreamDriver {
public:
    explicit RecordingManager(ManagerRecord& record) : m_record(record) {}
    bool Open(uint32_t access, uint32_t shareMode) override
    {
        EXPECT_EQ(access, rfid::kRfidManagerAccess);
        EXPECT_EQ(shareMode, 0u);
        // Fails before the open is counted. A refused open gets no matching close, and counting it
        // would upset the comparison of opens with closes.
        if (m_record.openError != 0) {
            platform::SetLastError(m_record.openError);
            return false;
        }
        ++m_record.opens;
        return true;
    }
    void Close() override { ++m_record.closes; }
    bool IoControl(uint32_t code, std::span<const std::byte>, std::span<std::byte> output, uint32_t& returned) override
    {
        // Recorded ahead of the failure check, so a test can see that a failing code was sent at
        // all.
        m_record.codes.push_back(code);
        if (code == m_record.failingCode) {
            platform::SetLastError(m_record.failingError);
            return false;
        }
        // Answers the port only into a buffer of exactly four bytes. It is copied with memcpy
        // because a span of bytes promises no alignment for an int32_t. Other codes succeed and
        // leave the output and returned untouched.
        if (code == rfid::kRfidManagerComPort && output.size() == sizeof(int32_t)) {
            std::memcpy(output.data(), &m_record.port, sizeof(int32_t));
            returned = sizeof(int32_t);
        }
        return true;
    }

private:
    // The record must outlive the driver. The tests reset it by assigning a fresh value to the
    // same object, which keeps this reference valid.
    ManagerRecord& m_record;
};

constexpr const char16_t* kManagerLibrary = u"rfidmanager.dll";

// Sets up both sides the driver talks to: the library, found through the library path, and the
// manager, registered as a device. The tests then compare opens with closes, the open reader count
// and the library's reference count to see that nothing stays open.
class CaenReaderTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        previousPath = platform::GetLibraryPath();
        platform::SetLibraryPath({std::filesystem::path(testing_support::build_paths::qclient_scanner_sim_dir)});
        platform::SetHiddenExports({});
        // This is the test's own reference, so the library's count is 1 whenever the driver holds
        // none and 2 while it is connected.
        sim = platform::LoadLibrary(u"CaenRfidLib.dll");
        ASSERT_NE(sim, nullptr);
        Sim<void (*)()>("Sim_Reset")();
        // The factory captures the fixture, so TearDown has to remove this entry before the
        // fixture is destroyed.
        platform::InstallDriverLibrary(kManagerLibrary, [this] { return std::make_unique<RecordingManager>(manager); });
        registration = platform::RegisterDevice(u"RFD", 1, kManagerLibrary, 0);
        ASSERT_NE(registration, 0u);
    }
    void TearDown() override
    {
        // Goes first because ending a live connection still calls the library and sends a code to
        // the manager. Both must be there until the reader is gone.
        state.caenReader.reset();
        // TearDown also runs after a failed assertion in SetUp, so the registration and the
        // library handle may still be zero or null here.
        if (registration != 0)
            platform::DeregisterDevice(registration);
        platform::RemoveDriverLibrary(kManagerLibrary);
        platform::SetHiddenExports({});
        if (sim != nullptr)
            platform::FreeLibrary(sim);
        platform::SetLibraryPath(previousPath);
        ActionRowsPageTest::TearDown();
    }

    // The given type has to match the export's signature exactly; the cast hides a mismatch.
    template <typename Function>
    Function Sim(const char* name)
    {
        return reinterpret_cast<Function>(platform::GetProcAddress(sim, name));
    }
    // Returns a copy, so a log kept by a test is not affected by a later ClearLog().
    std::string Log() { return Sim<const char* (*)()>("Sim_Log")(); }
    void ClearLog() { Sim<void (*)()>("Sim_ClearLog")(); }
    void AddTag(const char* id, int32_t type) { Sim<void (*)(const char*, int32_t)>("Sim_AddTag")(id, type); }
    void Fail(const char* name, int32_t code) { Sim<void (*)(const char*, int32_t)>("Sim_Fail")(name, code); }
    int32_t OpenReaders() { return Sim<int32_t (*)()>("Sim_OpenReaders")(); }
    rfid::CaenReader& Reader() { return rfid::GetCaenReader(state); }

    // A row that records the error record as code, message, location.
    Row Error()
    {
        return Check(u"error" + IntToString(++checks), [this](CMyFormDlg&) {
            const ErrorRecord copy = state.sharedError;
            errors.push_back({IntToString(copy.code), copy.message, copy.location});
        });
    }
    // Runs the given code between two commands of the page. The function object is copied, but
    // what it captures by reference must live until RunCase returns, so the tests declare such
    // variables before the page.
    Row Do(std::function<void()> action)
    {
        return Check(u"do" + IntToString(++checks), [action](CMyFormDlg&) { action(); });
    }

    // Password fields carry scrambled text. The tests build it with the same key, and the
    // library's log then shows whether the driver recovered the plain number.
    static CString Scrambled(const char16_t* password)
    {
        return ScrambleText(CString(password), StoredPasswordKey(), true);
    }

    ManagerRecord manager;
    platform::DeviceRegistration registration = 0;
    platform::ModuleHandle sim = nullptr;
    std::vector<std::filesystem::path> previousPath;
    std::vector<std::vector<CString>> errors;
    int checks = 0;
};

std::vector<CString> Expect(int code, const CString& message, const char16_t* location)
{
    return {IntToString(code), message, location};
}
// The error record after a command that succeeded.
const std::vector<CString> kCleared = {u"0", u"", u""};

// A row whose parameter is built at run time ("¤" stands for the field separator).
Row Built(int code, const CString& text)
{
    return {code, Fields(text.GetString())};
}

// Connection type 0 with an empty address, which makes the driver ask the manager for the COM
// port.
const Row kConnectByManagerPort = {452, Fields(u"0¤0¤\"\"")};

// Follows one page through connect, reconnect, disconnect, a disconnect without a connection, and
// two connects that need no port. Each log is taken and cleared between stages, so each entry in
// logs covers its own stage.
TEST_F(CaenReaderTest, ConnectAndDisconnectDriveTheManagerAndTheLibrary)
{
    std::vector<std::string> logs;
    AddCasePage(1, {kConnectByManagerPort, Error(),
                    Do([&] {
                        // Enabling the connection comes first, then the question for the port.
                        EXPECT_EQ(manager.codes, (std::vector<uint32_t>{0x82002807, 0x8200280F}));
                        EXPECT_TRUE(Reader().IsConnected());
                        EXPECT_EQ(OpenReaders(), 1);
                        EXPECT_EQ(platform::GetLibraryReferences(sim), 2) << "the test's and the driver's";
                        logs.push_back(Log());
                        ClearLog();
                    }),
                    // A second connect ends the first connection before it makes its own.
                    {452, Fields(u"0¤0¤\"\"")}, Error(),
                    Do([&] {
                        // The third code ends the first connection, and only then are the enable
                        // and port codes sent again. Without it the first connection to the
                        // manager would stay open.
                        EXPECT_EQ(manager.codes, (std::vector<uint32_t>{0x82002807, 0x8200280F, 0x8200280B,
                                                                        0x82002807, 0x8200280F}));
                        // Two opens and one close: the manager is held once, not twice.
                        EXPECT_EQ(manager.opens - manager.closes, 1);
                        EXPECT_EQ(OpenReaders(), 1);
                        EXPECT_EQ(platform::GetLibraryReferences(sim), 2);
                        logs.push_back(Log());
                        ClearLog();
                    }),
                    {453, u""}, Error(),
                    Do([&] {
                        EXPECT_EQ(manager.codes.back(), 0x8200280Bu);
                        EXPECT_EQ(manager.opens, manager.closes);
                        EXPECT_EQ(OpenReaders(), 0);
                        EXPECT_EQ(platform::GetLibraryReferences(sim), 1);
                        EXPECT_FALSE(Reader().IsConnected());
                        // Emptied so that the next comparison starts from nothing. The disconnect
                        // that follows has no connection to end: it reports no error and adds no
                        // code.
                        manager.codes.clear();
                    }),
                    {453, u""}, Error(),
                    // Connection types other than 0 and 1, and a given address, ask for no port.
                    {452, Fields(u"1¤2¤\"\"")}, {453, u""}, {452, Fields(u"0¤0¤\"COM9\"")}, {453, u""},
                    Do([&] {
                        // Just enable and disconnect, twice. The port code 0x8200280F is missing
                        // for connection type 2 and for the given address COM9.
                        EXPECT_EQ(manager.codes, (std::vector<uint32_t>{0x82002807, 0x8200280B, 0x82002807,
                                                                        0x8200280B}));
                        logs.push_back(Log());
                    })});
    manager.port = 4;
    OpenProjectAndData();
    RunCase(1);
    EXPECT_EQ(errors, (std::vector<std::vector<CString>>{kCleared, kCleared, kCleared, kCleared}));
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[0], "CAENRFID_Init 0 [COM4]\n");
    // The library's old connection is ended before the new one is initialised.
    EXPECT_EQ(logs[1], "CAENRFID_End\nCAENRFID_Init 0 [COM4]\n");
    // The leading CAENRFID_End belongs to the first disconnect, which ran after the previous log
    // was taken. Type 2 is passed on with an empty address, and COM9 replaces the manager's port.
    EXPECT_EQ(logs[2], "CAENRFID_End\nCAENRFID_Init 2 []\nCAENRFID_End\nCAENRFID_Init 0 [COM9]\nCAENRFID_End\n");
}

TEST_F(CaenReaderTest, AFailedDisconnectKeepsTheConnectionAndTheEndOfTheRunClosesIt)
{
    // The failure is armed after the connect, so it strikes the disconnect command. The inventory
    // behind it then works only if the connection survived.
    AddCasePage(1, {kConnectByManagerPort, Do([&] {
                        AddTag("E2001234", 3);
                        Fail("CAENRFID_End", -7);
                    }),
                    {453, u""}, Error(), {454, Fields(u"LVAR(1)¤LVAR(2)¤LVAR(3)")}, Error(),
                    Report({u"LVAR(1)", u"LVAR(3)"})});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], Expect(-911, u"Error disconnecting from RFID device!", u"1.1604"));
    EXPECT_EQ(errors[1], kCleared) << "still connected";
    // The tag's id and the count of 1 prove that the inventory really reached the library.
    EXPECT_EQ(LastReport(reports), (std::vector<CString>{u"E2001234", u"1"}));
    // The disable code 0x8200280B is absent: a failure from the library stops the disconnect
    // before the manager is told.
    EXPECT_EQ(manager.codes, (std::vector<uint32_t>{0x82002807, 0x8200280F})) << "not disabled";
    // The application state's end ends the connection.
    Fail("CAENRFID_End", 0);
    // Destroying the reader performs the disconnect that failed before. The armed failure is
    // lifted first so that the library accepts it.
    state.caenReader.reset();
    EXPECT_EQ(manager.codes.back(), 0x8200280Bu);
    EXPECT_EQ(manager.opens, manager.closes);
    EXPECT_EQ(OpenReaders(), 0);
    EXPECT_EQ(platform::GetLibraryReferences(sim), 1);
}

TEST_F(CaenReaderTest, EachFailedConnectStepIsReportedAndLeavesNothingOpen)
{
    // Each entry arms one failure, so the connect stops at a different step each time. Where the
    // system supplies the reason, only the start of the message and the error number in brackets
    // are fixed; an empty reason means the whole message is compared.
    const struct {
        const char* name;
        std::function<void()> arm;
        CString message;  // the start of the message
        CString reason;   // what follows it, when the system's text
    } cases[] = {
        {"manager", [&] { manager.openError = 2; }, u"Error connecting to RFID manager!\r\n", u"(2)"},
        {"enable", [&] { manager.failingCode = 0x82002807, manager.failingError = 5; },
         u"Error enabling RFID connection!\r\n", u"(5)"},
        {"port", [&] { manager.failingCode = 0x8200280F, manager.failingError = 31; },
         u"Error retrieving RFID COM port number!\r\n", u"(31)"},
        {"init", [&] { Fail("CAENRFID_Init", -2); }, u"Error conneting to RFID device!\r\n-2:Error on selected port!",
         u""},
        {"export", [] { platform::SetHiddenExports({"CAENRFID_Lock_C1G2"}); },
         u"Error loading CAENRFID_Lock_C1G2 from CaenRfidLib.dll!", u""},
    };
    std::vector<Row> rows;
    for (const auto& c : cases) {
        // Each case adds the same six rows: arm, connect, record, check and restore, inventory,
        // record. That gives two recorded errors per case.
        rows.push_back(Do(c.arm));
        rows.push_back(kConnectByManagerPort);
        rows.push_back(Error());
        // The name is copied into the row, because the loop's reference is gone by the time the
        // row runs.
        rows.push_back(Do([&, name = c.name] {
            EXPECT_FALSE(Reader().IsConnected()) << name;
            EXPECT_EQ(manager.opens, manager.closes) << name;
            EXPECT_EQ(OpenReaders(), 0) << name;
            EXPECT_EQ(platform::GetLibraryReferences(sim), 1) << name;
            // Restored only after the counts above were checked. Without the three resets the next
            // case would still meet this failure and could stop at the wrong step.
            manager = ManagerRecord{};
            Sim<void (*)()>("Sim_Reset")();
            platform::SetHiddenExports({});
        }));
        // A following command finds the reader not connected.
        rows.push_back({454, Fields(u"LVAR(1)¤LVAR(2)¤LVAR(3)")});
        rows.push_back(Error());
    }
    AddCasePage(1, rows);
    OpenProjectAndData();
    RunCase(1);
    // Asserted before the loop, which relies on two errors for each case.
    ASSERT_EQ(errors.size(), 2 * std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The failed connect is at 2 * i and the refused inventory right behind it; the case
        // "init", at index 3, has errors 6 and 7.
        const auto& error = errors[2 * i];
        EXPECT_EQ(error[0], CString(u"-910")) << cases[i].name;
        EXPECT_EQ(error[2], CString(u"1.1603")) << cases[i].name;
        // For the case "enable" the text must begin with "Error enabling RFID connection!" and end
        // with "(5)". The system's wording in between is left open.
        EXPECT_EQ(error[1].Left(cases[i].message.GetLength()), cases[i].message) << cases[i].name;
        if (cases[i].reason.IsEmpty())
            EXPECT_EQ(error[1], cases[i].message) << cases[i].name;
        else
            EXPECT_EQ(error[1].Right(cases[i].reason.GetLength()), cases[i].reason) << error[1].ToUtf8();
        EXPECT_EQ(errors[2 * i + 1], Expect(-912, u"Reader not initialized!", u"1.1605")) << cases[i].name;
    }
}

// The text function is static, so this test needs neither a page nor a connection.
TEST_F(CaenReaderTest, TheLibrarysCodesHaveTheirTexts)
{
    // The last two codes, 5 and -14, have no text of their own and show the fallback, which still
    // carries the number in front.
    const struct {
        int32_t code;
        const char16_t* text;
    } cases[] = {
        {0, u"0:Operation completed successfully!"}, {-1, u"-1:To many clients open!"},
        {-2, u"-2:Error on selected port!"},        {-3, u"-3:Can't open winsock 2.2 Library!"},
        {-4, u"-4:Can't open socket!"},             {-5, u"-5:Invalid Handle!"},
        {-6, u"-6:Out of memory!"},                 {-7, u"-7:Communication error!"},
        {-8, u"-8:Communication timeout!"},         {-9, u"-9:Channel exist!"},
        {-10, u"-10:Generic error!"},               {-11, u"-11:Invalid parameter!"},
        {-12, u"-12:Reader busy!"},                 {-13, u"-13:End of file!"},
        {102, u"102:Unknown error!"},               {127, u"127:Invalid command!"},
        {183, u"183:Power out of range!"},          {202, u"202:Tag not preset!"},
        {203, u"203:Error writing to tag!"},        {206, u"206:Invalid function!"},
        {209, u"209:Locked!"},                      {210, u"210:Failed!"},
        {5, u"5:Undocumented error description!"},  {-14, u"-14:Undocumented error description!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rfid::CaenReader::GetErrorText(c.code), CString(c.text)) << c.code;
}

TEST_F(CaenReaderTest, TheInventoryListsTagsInLibraryOrderWithTheSeparator)
{
    std::vector<std::string> logs;
    // Ends with a separator so that each row can append the fourth field, the text placed between
    // the list entries, and the optional filter fields behind it.
    const CString targets = u"LVAR(1)¤LVAR(2)¤LVAR(3)¤";
    AddCasePage(1, {kConnectByManagerPort,
                    Built(454, targets + u"\"\""),  // no tags yet
                    Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)"}),
                    Do([&] {
                        // The mixed case and lengths are deliberate test data: 3000aa has to come
                        // back as 3000AA, and the order stays as added, not sorted. Clearing the
                        // log afterwards drops the connect and the first, empty inventory.
                        AddTag("E20011112222333344445555", 3);
                        AddTag("3000aa", 3);
                        AddTag("0102", 3);
                        ClearLog();
                    }),
                    Built(454, targets + u"\",\""), Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)"}),
                    Built(454, targets + u"\"\""), Report({u"LVAR(1)"}),
                    Built(454, targets + u"\"<13><10>\"¤2¤\"E2\"¤0¤8"), Report({u"LVAR(2)"}),
                    Built(454, targets + u"\",\"¤1¤\"E20011\"¤3¤40"), Report({u"LVAR(1)", u"LVAR(3)"}),
                    Do([&] { logs.push_back(Log()); }),
                    Do([&] { Fail("CAENRFID_InventoryTag", -8); }), Built(454, targets + u"\",\""), Error(),
                    Report({u"LVAR(1)", u"LVAR(3)"})});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), 6u);
    // With no tags the lists are empty, while the count is still written, as 0.
    EXPECT_EQ(reports[0], (std::vector<CString>{u"", u"", u"0"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"E20011112222333344445555,3000AA,0102", u"3,3,3", u"3"}));
    // An empty separator field does not join the ids directly; a carriage return stands between
    // them.
    EXPECT_EQ(reports[2], (std::vector<CString>{u"E20011112222333344445555\r3000AA\r0102"}));
    // The row also gives E2 as a filter, which would match just one of the three tags. Three types
    // in the list show that it was not applied.
    EXPECT_EQ(reports[3], (std::vector<CString>{u"3\r\n3\r\n3"})) << "field 5 = 2 is unfiltered";
    // With field 5 at 1 the filter applies, and the one tag that matches remains.
    EXPECT_EQ(reports[4], (std::vector<CString>{u"E20011112222333344445555", u"1"}));
    // The failed inventory leaves the targets as they were.
    EXPECT_EQ(reports[5], reports[4]);
    ASSERT_EQ(logs.size(), 1u);
    // The row asked for 40 bits, but E20011 is six hex digits of 4 bits each, so the length is cut
    // to 24. The start, 3, is passed on as given.
    EXPECT_EQ(logs[0], "CAENRFID_InventoryTag Source_0\nCAENRFID_InventoryTag Source_0\n"
                       "CAENRFID_InventoryTag Source_0\n"
                       "CAENRFID_FilteredInventoryTag Source_0 E20011 bits 24 at 3\n");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], Expect(-903, u"Error reading tags\r\n-8:Communication timeout!", u"1.1606"));
}

TEST_F(CaenReaderTest, LockPayloadsFollowAreaAndStates)
{
    // Read from the table, a payload has ten mask bits above ten action bits, two of each per
    // area. A state of 0 sets neither bit, 1 sets the mask bit alone, and 2 sets both. For area 1
    // with states 2 and 0 that is bit 15 and bit 5, so 0x08020. Area 0 joins -1 and -2: 0xC0300
    // with 0x300C0 gives 0xF03C0. Unknown areas or states give 0.
    const struct {
        int32_t area, lockState, permalockState;
        const char* payload;
    } cases[] = {
        {0, 2, 2, "0xF03C0"},  {1, 2, 0, "0x08020"},  {5, 2, 2, "0x00000"}, {-2, 1, 1, "0x30000"},
        {-2, 2, 2, "0x300C0"}, {-1, 2, 1, "0xC0200"}, {-1, 1, 2, "0xC0100"}, {1, 1, 1, "0x0C000"},
        {2, 2, 2, "0x0300C"},  {3, 1, 2, "0x00C01"},  {3, 2, 0, "0x00802"}, {0, 1, 0, "0xA0000"},
        {2, 3, 7, "0x00000"},  {-3, 2, 2, "0x00000"},
    };
    // The inventory fills the driver's tag list, so the lock commands need no search of their own.
    // The log is cleared to leave only their lines.
    std::vector<Row> rows = {kConnectByManagerPort, Do([&] { AddTag("E2001234", 3); }),
                             {454, Fields(u"LVAR(1)¤LVAR(2)¤LVAR(3)")}, Do([&] { ClearLog(); })};
    for (const auto& c : cases) {
        // The id is given in lower case and must still find the tag. The password field is empty,
        // which selects the plain lock call.
        rows.push_back(Built(460, u"\"e2001234\"¤¤" + IntToString(c.area) + u"¤" + IntToString(c.lockState) + u"¤" +
                                      IntToString(c.permalockState)));
        rows.push_back(Error());
    }
    // With an access password the secure lock carries it; "-1" is the password 0xFFFFFFFF.
    rows.push_back(Built(460, u"\"E2001234\"¤" + Scrambled(u"123456") + u"¤1¤2¤0"));
    // The scrambled -1 is read as an unsigned 32-bit number and appears in the log as 4294967295.
    rows.push_back(Built(460, u"\"E2001234\"¤" + Scrambled(u"-1") + u"¤1¤2¤0"));
    AddCasePage(1, rows);
    OpenProjectAndData();
    RunCase(1);
    std::string expected;
    for (const auto& c : cases)
        expected += std::string("CAENRFID_Lock_C1G2 E2001234 ") + c.payload + "\n";
    expected += "CAENRFID_SecureLock_C1G2 E2001234 0x08020 password 123456\n"
                "CAENRFID_SecureLock_C1G2 E2001234 0x08020 password 4294967295\n";
    EXPECT_EQ(Log(), expected) << "the tag came from the inventory's list, no inventory ran again";
    // The cases with payload 0x00000 succeed as well: the library is called with that value and no
    // error is set.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(errors[i], kCleared) << i;
    // Calls the function directly to show that nothing reaches the bits above the payload, which
    // the five digits in the log could not make plain.
    for (int32_t area : {-2, 0, 3})
        EXPECT_EQ(rfid::CaenLockPayload(area, 2, 2) & 0xFFF00000u, 0u) << "20 bits";
}

TEST_F(CaenReaderTest, LockAndKillWithoutATagIdAreRefusedBeforeTheReaderIsAsked)
{
    // The start value differs from an empty log, so the test also fails if the row that stores the
    // log never runs.
    std::string log = "unset";
    // These two rows name a tag but come before the connect, so the missing connection is what
    // they report.
    AddCasePage(1, {{460, Fields(u"\"E2\"¤¤0¤2¤2")}, Error(), {461, Fields(u"\"E2\"")}, Error(),
                    kConnectByManagerPort, Do([&] {
                        AddTag("E2001234", 3);
                        ClearLog();
                    }),
                    {460, Fields(u"\"\"¤¤0¤2¤2")}, Error(), {461, Fields(u"\"\"¤")}, Error(),
                    {460, u""}, Error(), Do([&] { log = Log(); }),
                    // Named tags: a kill without password sends 0, a failed kill its code text.
                    {461, Fields(u"\"E2001234\"")}, Error(), Do([&] { Fail("CAENRFID_KillTag_C1G2", 209); }),
                    Built(461, u"\"E2001234\"¤" + Scrambled(u"99")), Error()});
    OpenProjectAndData();
    RunCase(1);
    // Taken after three refusals: an empty id for lock and for kill, and a lock with no fields at
    // all.
    EXPECT_EQ(log, "") << "no inventory, no lock and no kill";
    ASSERT_EQ(errors.size(), 7u);
    EXPECT_EQ(errors[0], Expect(-912, u"Reader not initialized!", u"1.1625"));
    EXPECT_EQ(errors[1], Expect(-912, u"Reader not initialized!", u"1.1627"));
    EXPECT_EQ(errors[2], Expect(-904, u"No tag ID specified for locking!", u"1.1626"));
    EXPECT_EQ(errors[3], Expect(-904, u"No tag ID specified for killing!", u"1.1628"));
    EXPECT_EQ(errors[4], Expect(-904, u"No tag ID specified for locking!", u"1.1626"));
    EXPECT_EQ(errors[5], kCleared);
    // A failed kill uses the same code and location as a kill without an id; only the message
    // differs.
    EXPECT_EQ(errors[6], Expect(-904, u"Error killing tag\r\n209:Locked!", u"1.1628"));
    // The single search covers 32 bits, the eight hex digits of the id. The second kill finds the
    // tag already listed and searches no more.
    EXPECT_EQ(Log(), "CAENRFID_FilteredInventoryTag Source_0 E2001234 bits 32 at 0\n"
                     "CAENRFID_KillTag_C1G2 E2001234 password 0\n"
                     "CAENRFID_KillTag_C1G2 E2001234 password 99\n");
}

TEST_F(CaenReaderTest, TagMemoryIsReadAndWrittenByTagType)
{
    // The zero byte tests that data is handled by length, and 0x3C is the character "<", which
    // opens the escaped form and so must itself be escaped.
    const uint8_t bytes[] = {0x41, 0x00, 0x3C};
    // Three tag types, because the type picks the library call: 3 uses the C1G2 functions, 0 the
    // plain ones, and 1 has no interface for reading or writing.
    AddCasePage(1, {kConnectByManagerPort, Do([&] {
                        AddTag("E2001234", 3);
                        AddTag("0000AA", 0);
                        AddTag("0000BB", 1);
                        Sim<void (*)(const uint8_t*, int32_t)>("Sim_SetReadData")(bytes, 3);
                    }),
                    {454, Fields(u"LVAR(1)¤LVAR(2)¤LVAR(3)")}, Do([&] { ClearLog(); }),
                    {455, Fields(u"1¤\"e2001234\"¤2¤3¤LVAR(1)¤1")}, Error(),
                    {455, Fields(u"1¤\"E2001234\"¤2¤3¤LVAR(2)¤0")}, Error(),
                    Built(455, u"3¤\"0000aa\"¤4¤2¤LVAR(3)¤0¤" + Scrambled(u"5")), Error(),
                    Built(455, u"3¤\"E2001234\"¤4¤2¤LVAR(4)¤0¤" + Scrambled(u"5")), Error(),
                    {455, Fields(u"1¤\"0000BB\"¤0¤2¤LVAR(5)")}, Error(),
                    {455, Fields(u"1¤\"E2001234\"¤0¤-1¤LVAR(5)")}, Error(),
                    {456, Fields(u"3¤\"E2001234\"¤0¤\"A<0>B\"¤1")}, Error(),
                    Built(456, u"3¤\"0000AA\"¤1¤\"Z\"¤0¤" + Scrambled(u"7")), Error(),
                    Built(456, u"3¤\"E2001234\"¤1¤\"<0>\"¤0¤" + Scrambled(u"7")), Error(),
                    {456, Fields(u"3¤\"0000BB\"¤0¤\"Z\"")}, Error(),
                    Do([&] { Fail("CAENRFID_Read_C1G2", -8); }), {455, Fields(u"1¤\"E2001234\"¤2¤3¤LVAR(5)")},
                    Error(), Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)", u"LVAR(4)", u"LVAR(5)"})});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), 1u);
    // The bytes 41 00 3C become A<0><60> with the conversion flag at 1 and stay raw at 0. The raw
    // texts carry explicit lengths because of the zero inside. LVAR(5) was the target of the three
    // failed reads and stays empty.
    EXPECT_EQ(reports[0], (std::vector<CString>{u"A<0><60>", CString(u"A\0<", 3), CString(u"A\0", 2), CString(u"A\0", 2), u""}));
    ASSERT_EQ(errors.size(), 11u);
    // The remaining entries are errors: 4 and 9 for tag type 1, 5 for the length -1, and 10 for
    // the armed failure.
    for (size_t i : {0, 1, 2, 3, 6, 7, 8})
        EXPECT_EQ(errors[i], kCleared) << i;
    EXPECT_EQ(errors[4], Expect(-903, u"Interface for reading data from tags of type 1 not available", u"1.1608"));
    EXPECT_EQ(errors[5], Expect(-903, u"Invalid read length -1!", u"1.1608"));
    EXPECT_EQ(errors[9], Expect(-904, u"Interface for writing data to tags of type 1 not available", u"1.1610"));
    EXPECT_EQ(errors[10], Expect(-903, u"Error reading tag\r\n-8:Communication timeout!", u"1.1608"));
    // The refused commands left no line, so they never reached the library. A password switches
    // tag type 3 to the secure calls but changes nothing for type 0. In the writes, A<0>B with
    // flag 1 is decoded to 41 00 42, while <0> with flag 0 is written as its three characters, 3C
    // 30 3E.
    EXPECT_EQ(Log(), "CAENRFID_Read_C1G2 E2001234 bank 1 at 2 length 3\n"
                     "CAENRFID_Read_C1G2 E2001234 bank 1 at 2 length 3\n"
                     "CAENRFID_Read 0000AA at 4 length 2\n"
                     "CAENRFID_SecureRead_C1G2 E2001234 bank 3 at 4 length 2 password 5\n"
                     "CAENRFID_Write_C1G2 E2001234 bank 3 at 0 data 410042\n"
                     "CAENRFID_Write 0000AA at 1 data 5A\n"
                     "CAENRFID_SecureWrite_C1G2 E2001234 bank 3 at 1 password 7 data 3C303E\n"
                     "CAENRFID_Read_C1G2 E2001234 bank 1 at 2 length 3\n");
}

TEST_F(CaenReaderTest, PasswordsAreWrittenMostSignificantByteFirstAndNeverShown)
{
    // The fields are the tag id, the current access password, the new access password and the new
    // kill password. An empty new password is not written, so the first command succeeds without a
    // write.
    AddCasePage(1, {kConnectByManagerPort, Do([&] {
                        AddTag("E2001234", 3);
                        ClearLog();
                    }),
                    {459, Fields(u"\"E2001234\"¤¤¤")}, Error(),
                    Built(459, u"\"E2001234\"¤¤" + Scrambled(u"305419896") + u"¤" + Scrambled(u"-2")),
                    Error(),
                    Do([&] { Fail("CAENRFID_SecureWrite_C1G2", 209); }),
                    Built(459, u"\"E2001234\"¤" + Scrambled(u"123456") + u"¤" + Scrambled(u"654321") + u"¤" +
                                  Scrambled(u"1")),
                    Error()});
    OpenProjectAndData();
    RunCase(1);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], kCleared);
    EXPECT_EQ(errors[1], kCleared);
    // The secure write is used because a current password was given, so the armed failure hits the
    // first write of this command.
    EXPECT_EQ(errors[2], Expect(-904, u"Error writing access password to tag\r\n209:Locked!", u"1.1624"));
    // The message must contain neither the password used for access nor the new one.
    EXPECT_EQ(errors[2][1].Find(u"123456"), -1);
    EXPECT_EQ(errors[2][1].Find(u"654321"), -1);
    // The tag is found with an inventory filtered by its id (at most 96 bits of it).
    EXPECT_EQ(Log(), "CAENRFID_FilteredInventoryTag Source_0 E2001234 bits 32 at 0\n"
                     "CAENRFID_Write_C1G2 E2001234 bank 0 at 4 data 12345678\n"
                     "CAENRFID_Write_C1G2 E2001234 bank 0 at 0 data FFFFFFFE\n"
                     "CAENRFID_SecureWrite_C1G2 E2001234 bank 0 at 4 password 123456 data 0009FBF1\n")
        << "the kill password is not written after the access password failed";
}

TEST_F(CaenReaderTest, PropertiesAreReadAndSetByTheirIds)
{
    // Both commands run before the connect. They share code and text, and the location tells
    // setting from reading.
    AddCasePage(1, {{458, Fields(u"1¤5")}, Error(), {457, Fields(u"1¤LVAR(9)")}, Error(),
                    kConnectByManagerPort, Do([&] {
                        // The values show the signs: 65535 must not come back as -1, and the power
                        // -3 must stay negative.
                        Sim<void (*)(uint16_t, int32_t, uint16_t, int32_t)>("Sim_SetProperties")(65535, -3, 2, 4);
                        ClearLog();
                    }),
                    {457, Fields(u"1¤LVAR(1)")}, {457, Fields(u"2¤LVAR(2)")}, {457, Fields(u"3¤LVAR(3)")},
                    {457, Fields(u"4¤LVAR(4)")}, Error(), {457, Fields(u"7¤LVAR(5)")}, Error(),
                    {458, Fields(u"1¤65537")}, {458, Fields(u"2¤-20")}, {458, Fields(u"3¤3")}, {458, Fields(u"4¤9")},
                    Error(), {458, Fields(u"7¤1")}, Error(),
                    Do([&] { Fail("CAENRFID_GetPower", 183); }), {457, Fields(u"2¤LVAR(5)")}, Error(),
                    Do([&] { Fail("CAENRFID_SetQ_C1G2", -12); }), {458, Fields(u"4¤1")}, Error(),
                    Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)", u"LVAR(4)", u"LVAR(5)"})});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), 1u);
    // LVAR(5) was the target of the unknown property 7 and of the failed power reading, so it
    // stays empty.
    EXPECT_EQ(reports[0], (std::vector<CString>{u"65535", u"-3", u"2", u"4", u""}));
    ASSERT_EQ(errors.size(), 8u);
    EXPECT_EQ(errors[0], Expect(-912, u"Reader not initialized!", u"1.1622"));
    EXPECT_EQ(errors[1], Expect(-912, u"Reader not initialized!", u"1.1611"));
    EXPECT_EQ(errors[2], kCleared);
    EXPECT_EQ(errors[3], Expect(-905, u"Invalid property ID specifyed", u"1.1616"));
    EXPECT_EQ(errors[4], kCleared);
    EXPECT_EQ(errors[5], Expect(-905, u"Invalid property ID specifyed", u"1.1621"));
    EXPECT_EQ(errors[6], Expect(-905, u"Error reading power\r\n183:Power out of range!", u"1.1613"));
    EXPECT_EQ(errors[7], Expect(-905, u"Error setting C1G2 Q value\r\n-12:Reader busy!", u"1.1620"));
    // The ids 1 to 4 select regulation, power, LBT mode and Q. The regulation is cut to 16 bits:
    // 65537 is 0x10001 and arrives as 1. Property 7 leaves no line, for it is refused before a
    // library call, while the two armed failures do appear at the end.
    EXPECT_EQ(Log(), "CAENRFID_GetRFRegulation\nCAENRFID_GetPower\nCAENRFID_GetLBTMode\nCAENRFID_GetQ_C1G2\n"
                     "CAENRFID_SetRFRegulation 1\nCAENRFID_SetPower -20\nCAENRFID_SetLBTMode 3\n"
                     "CAENRFID_SetQ_C1G2 9\nCAENRFID_GetPower\nCAENRFID_SetQ_C1G2 1\n");
}

}  // namespace
