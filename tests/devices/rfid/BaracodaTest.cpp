// The Baracoda reader commands (283, 287, 290 to 292) as a project runs them, over the
// simulated "BaracodaDLL.dll", whose handle the test puts into the application state as
// the initialise command does: refusals before the initialisation, the inquiry texts,
// the tag data with its types counted from 0, and the result tables.
#include "ActionRowsOnPage.h"

#include "platform/DevicePath.h"
#include "platform/Library.h"
#include "runtime/ErrorRecord.h"
#include "support/BuildPaths.h"

#include <cstring>

namespace {

using namespace on_page_test;
using Reports = std::vector<std::vector<CString>>;

// Loads the library for each test but leaves the application state without its handle. A test that
// needs an initialised reader sets state.baracodaLibrary itself.
class BaracodaTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        // Saved before the path is replaced, so that TearDown can restore it for the tests that
        // follow.
        previousPath = platform::GetLibraryPath();
        platform::SetLibraryPath({std::filesystem::path(testing_support::build_paths::qclient_scanner_sim_dir)});
        platform::SetHiddenExports({});
        library = platform::LoadLibrary(u"BaracodaDLL.dll");
        ASSERT_NE(library, nullptr);
    }
    void TearDown() override
    {
        // The state borrows the handle that the fixture owns. It is cleared before the library is
        // freed, so the base class's TearDown does not meet a stale handle.
        state.baracodaLibrary = nullptr;
        platform::FreeLibrary(library);
        platform::SetHiddenExports({});
        platform::SetLibraryPath(previousPath);
        ActionRowsPageTest::TearDown();
    }

    // Nothing checks the requested type against the export. The function pointer type given here
    // must match the export's real signature, or the call is undefined.
    template <typename Function>
    Function Sim(const char* name)
    {
        return reinterpret_cast<Function>(platform::GetProcAddress(library, name));
    }

    // Makes a row that copies the error record at the moment the row runs, so it belongs directly
    // behind the command it observes. The entries in errors follow the order of these rows, and
    // the counter gives each row its own name.
    Row Error()
    {
        return Check(u"error" + IntToString(++checks), [this](CMyFormDlg&) {
            ErrorRecord copy = state.sharedError;
            errors.push_back({IntToString(copy.code), copy.message, copy.location});
        });
    }

    platform::ModuleHandle library = nullptr;
    std::vector<std::filesystem::path> previousPath;
    std::vector<std::vector<CString>> errors;
    int checks = 0;
};

// Builds the same three columns that Error() records, so whole lists can be compared at once.
std::vector<CString> Expect(int code, const char16_t* message, const char16_t* location)
{
    return {IntToString(code), message, location};
}

// The record as it stands after a command that succeeded: code 0 with empty message and location.
std::vector<CString> Success()
{
    return {u"0", u"", u""};
}

TEST_F(BaracodaTest, EveryCommandRefusesToWorkBeforeTheInitialisation)
{
    // The library is loaded, but its handle is not in the state, so all five commands must refuse
    // although their parameters are filled in. The code and text are the same for each; only the
    // location tells which command refused.
    AddCasePage(1, {{283, Fields(u"1¤LVAR(1)¤LVAR(2)¤LVAR(3)¤")}, Error(), {287, Fields(u"\"00:11\"¤1¤0")}, Error(),
                    {290, u"1"}, Error(), {291, Fields(u"0¤4¤0¤LVAR(4)¤LVAR(5)")}, Error(),
                    {292, Fields(u"0¤0¤\"AB\"¤0")}, Error()});
    OpenProjectAndData();
    RunCase(1);
    const CString text(u"Baracoda not initialized!\r\nCall BaracodaInitialize() first!");
    const std::vector<std::vector<CString>> expected = {
        {u"-909", text, u"1.937"}, {u"-909", text, u"1.950"}, {u"-909", text, u"1.957"},
        {u"-909", text, u"1.960"}, {u"-909", text, u"1.969"}};
    EXPECT_EQ(errors, expected);
}

TEST_F(BaracodaTest, InquiryConnectAndTagDataReachTheProject)
{
    // Stands in for the initialise command. TearDown takes the handle out again.
    state.baracodaLibrary = library;
    Sim<void (*)(int32_t, const char*, const char*, int32_t)>("Sim_Set")(0, "Reader A", "00:11:22", 1);
    // A carriage return and a zero byte in the middle show that the data travels by length. A
    // string function would stop after two of these four bytes.
    const char tag[] = {'A', '\r', '\0', 'B'};
    Sim<void (*)(int32_t, const char*, int32_t, int32_t)>("Sim_SetTag")(2, tag, 4, -1);
    // The first field, -5, must reach the library as 1. Each check row sits directly behind its
    // command, because the next call to the library may replace the recorded arguments.
    AddCasePage(1, {{283, Fields(u"-5¤LVAR(1)¤LVAR(2)¤LVAR(3)¤")}, Error(),
                    Check(u"inquiry", [this](CMyFormDlg&) { EXPECT_EQ(Sim<int32_t (*)(int32_t)>("Sim_Argument")(0), 1); }),
                    {287, Fields(u"\"00:11:22\"¤1¤2")}, Error(),
                    Check(u"connect",
                          [this](CMyFormDlg&) {
                              // The address arrives unchanged, while the fields 1 and 2 arrive as
                              // the arguments 1 and 0.
                              EXPECT_STREQ(Sim<const char* (*)()>("Sim_Given")(), "00:11:22");
                              EXPECT_EQ(Sim<int32_t (*)(int32_t)>("Sim_Argument")(0), 1);
                              EXPECT_EQ(Sim<int32_t (*)(int32_t)>("Sim_Argument")(1), 0);
                          }),
                    {287, Fields(u"\"\"¤1¤1")}, Error(), {290, u"1"}, Error(),
                    {291, Fields(u"8¤4¤1¤LVAR(4)¤LVAR(5)")}, Error(), {291, Fields(u"8¤4¤0¤LVAR(6)¤LVAR(7)")}, Error(),
                    {291, Fields(u"8¤-1¤0¤LVAR(8)¤LVAR(9)")}, Error(), {292, Fields(u"0¤16¤\"A<13>\"¤1")}, Error(),
                    Check(u"write",
                          [this](CMyFormDlg&) {
                              // With the last field at 1, the text A<13> is decoded to the letter
                              // and a carriage return, hence the length 2 below. The project's tag
                              // type 0 reaches the library as 1.
                              EXPECT_STREQ(Sim<const char* (*)()>("Sim_Given")(), "A\r");
                              EXPECT_EQ(Sim<int32_t (*)(int32_t)>("Sim_Argument")(0), 1);
                              EXPECT_EQ(Sim<int32_t (*)(int32_t)>("Sim_Argument")(1), 16);
                              EXPECT_EQ(Sim<int32_t (*)(int32_t)>("Sim_Argument")(2), 2);
                          }),
                    Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)", u"LVAR(4)", u"LVAR(5)", u"LVAR(6)", u"LVAR(7)"})});
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    // One entry for each Error() row, in order. The third is the connect with an empty address and
    // the seventh the read of -1 bytes.
    const std::vector<std::vector<CString>> expected = {
        Success(), Success(), Expect(-6, u"No address specified!", u"1.952"), Success(), Success(), Success(),
        Expect(-905, u"Invalid number of bytes!", u"1.2631"), Success()};
    EXPECT_EQ(errors, expected);
    ASSERT_EQ(reports.size(), 1u);
    // Tag type 2 from the library is reported as 1, since the project counts from 0. The same four
    // bytes appear twice: as A<13><0>B when the flag is 1 and raw when it is 0. The raw text is
    // built with an explicit length, because a plain literal would end at its zero.
    EXPECT_EQ(reports[0], (std::vector<CString>{u"Reader A", u"00:11:22", u"1", u"1", u"A<13><0>B", u"1",
                                                CString(std::u16string(u"A\r\0B", 4))}));
}

TEST_F(BaracodaTest, LibraryResultsMapToTheirMessages)
{
    state.baracodaLibrary = library;
    // Each case gives a command, the result the library returns for it and the error expected. The
    // messages are compared character by character, spelling included. The results 9 and -9 have
    // no text of their own and show the general message.
    const struct {
        int code;
        int32_t result;
        std::vector<CString> error;
    } cases[] = {
        {283, 4, Expect(-915, u"Unable to lauch inquiry!", u"1.939")},
        {287, 1, Expect(-910, u"Error connecting device!", u"1.953")},
        {290, -1, Expect(-915, u"Error sending acknowledgment!", u"1.959")},
        {291, -1, Expect(-915, u"Error reading tag data!\r\nDevice is not RFID type!", u"1.962")},
        {291, -2, Expect(-915, u"Error reading tag data!\r\nInvalid TAG readed!", u"1.963")},
        {291, -3, Expect(-915, u"Error reading tag data!\r\nInvalid address specified!", u"1.964")},
        {291, 1, Expect(-915, u"Error reading tag data!\r\nInvalid address specified or number of bytes too long!", u"1.965")},
        {291, 2, Expect(-915, u"Error reading tag data!\r\nData could not be sent to reader!", u"1.966")},
        {291, 3, Expect(-915, u"Error reading tag data!\r\nProblem in data reception from reader!", u"1.967")},
        {291, 9, Expect(-915, u"Error reading tag data!", u"1.968")},
        {292, -1, Expect(-915, u"Error writing tag data!\r\nDevice is not RFID type!", u"1.971")},
        {292, -2, Expect(-915, u"Error writing tag data!\r\nInvalid TAG Type specified!", u"1.972")},
        {292, -3, Expect(-915, u"Error writing tag data!\r\nInvalid address specified or data too long!", u"1.973")},
        {292, 1, Expect(-915, u"Error writing tag data!\r\n!Invalid TAG Type specified or data too long!", u"1.974")},
        {292, 2, Expect(-915, u"Error writing tag data!\r\nInvalid address specified or data too long!", u"1.975")},
        {292, 3, Expect(-915, u"Error writing tag data!\r\nCommunicatino problem with reader!", u"1.976")},
        {292, -9, Expect(-915, u"Error writing tag data!", u"1.977")},
    };
    // One fixed parameter set per command, so that only the library's result varies. The lookup
    // uses at(), which throws when a case names a command that has no entry here.
    const std::map<int, CString> parameters = {{283, Fields(u"1¤LVAR(1)¤LVAR(2)¤LVAR(3)¤")},
                                               {287, Fields(u"\"00:11\"¤1¤0")},
                                               {290, u"1"},
                                               {291, Fields(u"0¤4¤0¤LVAR(4)¤LVAR(5)")},
                                               {292, Fields(u"0¤0¤\"AB\"¤0")}};
    std::vector<Row> rows;
    int index = 0;
    for (const auto& c : cases) {
        // Copied by value because the row runs later, inside RunCase, when the loop's reference no
        // longer exists.
        const int32_t result = c.result;
        rows.push_back(Check(u"set" + IntToString(++index), [this, result](CMyFormDlg&) {
            Sim<void (*)(int32_t, const char*, const char*, int32_t)>("Sim_Set")(result, "", "", 0);
        }));
        rows.push_back({c.code, parameters.at(c.code)});
        rows.push_back(Error());
    }
    rows.push_back(Report({u"LVAR(1)", u"LVAR(4)", u"LVAR(5)"}));
    AddCasePage(1, rows);
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    // Each case adds exactly one Error() row, so errors[i] belongs to cases[i]. The size is
    // asserted first to keep the indexing below in range.
    ASSERT_EQ(errors.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(errors[i], cases[i].error) << cases[i].code << " " << cases[i].result;
    // A failed command stores nothing.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"", u"", u""}));
}

}  // namespace
