// The RFIDJet reader commands (62 to 65) as a project runs them, over the simulated
// "RFIDJetDLL.dll" on the library path: every result of every export mapped to its code,
// message and location, the texts the library fills stored (coded on request), the data
// written decoded on request, and a missing export freeing the library.
#include "ActionRowsOnPage.h"

#include "platform/DevicePath.h"
#include "platform/Library.h"
#include "runtime/ErrorRecord.h"
#include "support/BuildPaths.h"

namespace {

using namespace on_page_test;
using Reports = std::vector<std::vector<CString>>;

// Commands run as rows of a project page. An Answer row prepares the simulation just before a
// command and an Error row copies the shared error right after it, so the order of rows in a page
// is part of each test. The copied errors are compared after RunCase has returned.
class RfidJetTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        // Saved before it is replaced, because TearDown has to put back the path that other tests
        // in the process expect.
        previousPath = platform::GetLibraryPath();
        platform::SetLibraryPath({std::filesystem::path(testing_support::build_paths::qclient_scanner_sim_dir)});
        platform::SetHiddenExports({});
    }
    void TearDown() override
    {
        // The handle is null when no command loaded the library or when a run has already freed
        // it, so only a library still held is freed here. It is then cleared so that nothing after
        // this frees it a second time.
        if (state.rfidJetLibrary != nullptr)
            platform::FreeLibrary(state.rfidJetLibrary);
        state.rfidJetLibrary = nullptr;
        platform::SetHiddenExports({});
        platform::SetLibraryPath(previousPath);
        ActionRowsPageTest::TearDown();
    }

    // The caller must give the exact pointer type of the export, since the cast is not checked.
    // The name is looked up through the handle held at the time of the call, because a command may
    // free the library and a later one load it again.
    template <typename Function>
    Function Sim(const char* name)
    {
        return reinterpret_cast<Function>(platform::GetProcAddress(state.rfidJetLibrary, name));
    }

    // A check row that makes the library answer the next call with the result and text.
    Row Answer(int32_t result, const char16_t* text = u"")
    {
        // The lambda runs during RunCase, long after Answer has returned, so result and text are
        // captured by value. For text that copies only the pointer; the string literals passed by
        // the tests outlive the run.
        return Check(u"answer" + IntToString(++checks), [this, result, text](CMyFormDlg&) {
            Sim<void (*)(int32_t, const char16_t*)>("Sim_Set")(result, text);
        });
    }

    Row Error()
    {
        return Check(u"error" + IntToString(++checks), [this](CMyFormDlg&) {
            // Copied while the page runs, because the next command overwrites the shared error.
            ErrorRecord copy = state.sharedError;
            errors.push_back({IntToString(copy.code), copy.message, copy.location});
        });
    }

    std::vector<std::filesystem::path> previousPath;
    // One entry for each Error row in run order, holding code, message and location. The tests
    // match entries to cases by index.
    std::vector<std::vector<CString>> errors;
    // Shared by Answer and Error so that row names do not repeat: the first pair is answer1 and
    // error2, the next answer3 and error4.
    int checks = 0;
};

// Builds the same three strings in the same order as an Error row, so whole entries can be
// compared at once.
std::vector<CString> Expect(int code, const char16_t* message, const char16_t* location)
{
    return {IntToString(code), message, location};
}

TEST_F(RfidJetTest, EveryExportResultMapsToItsMessage)
{
    // The meaning of a result depends on the command: -4 counts as success for 63 but is an
    // invalid parameter for 64. The results -4 for 63, -11 for 64 and -6 for 65 lie just past the
    // last mapped error and must give no error. Such rows follow failing ones, so they also show
    // that a command clears the previous error.
    const struct {
        int code;
        int32_t result;
        std::vector<CString> error;
    } cases[] = {
        {62, 7, {u"0", u"", u""}},
        {62, -1, Expect(-902, u"Label type not supported!", u"1.179")},
        {62, -2, Expect(-901, u"Invalid label type!", u"1.180")},
        {62, -3, Expect(-901, u"Invalid label type!", u"1.181")},
        {63, 0, Expect(-903, u"Error reading id!", u"1.184")},
        {63, -1, Expect(-905, u"Error setting read type!", u"1.185")},
        {63, -2, Expect(-903, u"Error reading id!", u"1.186")},
        {63, -3, Expect(-5, u"Error creating buffer for data!", u"1.187")},
        {63, -4, {u"0", u"", u""}},
        {64, 0, Expect(-903, u"Error reading text from TAG!", u"1.190")},
        {64, -1, Expect(-903, u"Error reading the label type!", u"1.191")},
        {64, -2, Expect(-905, u"Error setting read type!", u"1.192")},
        {64, -3, Expect(-905, u"Error changing addressing mode!", u"1.193")},
        {64, -4, Expect(-905, u"Invalid parameter!", u"1.198")},
        {64, -5, Expect(-905, u"Invalid parameter!", u"1.198")},
        {64, -6, Expect(-905, u"Error setting the address!", u"1.194")},
        {64, -7, Expect(-905, u"Invalid parameter!", u"1.198")},
        {64, -8, Expect(-905, u"Error setting the number of bytes!", u"1.195")},
        {64, -9, Expect(-903, u"Error reading text from TAG!", u"1.196")},
        {64, -10, Expect(-5, u"Error creating buffer for data!", u"1.197")},
        {64, -11, {u"0", u"", u""}},
        {64, 5, {u"0", u"", u""}},
        {65, 0, Expect(-904, u"Error writing to TAG!", u"1.201")},
        {65, -1, Expect(-903, u"Error reading the label type!", u"1.202")},
        {65, -2, Expect(-905, u"Error setting read type!", u"1.203")},
        {65, -3, Expect(-905, u"Invalid parameter!", u"1.205")},
        {65, -4, Expect(-905, u"Invalid parameter!", u"1.205")},
        {65, -5, Expect(-903, u"Seek error!", u"1.204")},
        {65, -6, {u"0", u"", u""}},
    };
    // Each command keeps the same parameters in all its cases, so only the simulated result
    // varies. A case whose code has no entry here makes at() throw.
    const std::map<int, CString> parameters = {{62, u"1"},
                                               {63, Fields(u"0¤LVAR(1)")},
                                               {64, Fields(u"0¤1¤2¤3¤LVAR(1)")},
                                               {65, Fields(u"0¤1¤2¤\"AB\"")}};
    // The first command loads the library; the checks reach the simulation after it.
    std::vector<Row> rows = {{62, u"1"}};
    // Each case becomes three rows: set the answer, run the command, copy the error. One Error row
    // per case keeps errors[i] in step with cases[i].
    for (const auto& c : cases) {
        rows.push_back(Answer(c.result));
        rows.push_back({c.code, parameters.at(c.code)});
        rows.push_back(Error());
    }
    AddCasePage(1, rows);
    OpenProjectAndData();
    RunCase(1);
    // Must stop the test on a mismatch, since the loop below indexes errors by the number of
    // cases.
    ASSERT_EQ(errors.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(errors[i], cases[i].error) << cases[i].code << " " << cases[i].result;
}

TEST_F(RfidJetTest, TextsAreStoredCodedOnRequestAndDataDecodedBeforeItIsWritten)
{
    // The first parameter joins 4 and 3 with a plus, and the library must receive 7, so it is
    // evaluated before the call. For 63 and 64 the leading field selects coding: with 1 the
    // carriage return in the ID is stored as <13>, with 0 it stays as it is. The answer 0 is an
    // error for 63, so LOST must not reach LVAR(3).
    AddCasePage(1, {{62, Fields(u"4°101+°1013")},
                    Check(u"label type", [this](CMyFormDlg&) { EXPECT_EQ(Sim<int32_t (*)(int32_t)>("Sim_Argument")(0), 7); }),
                    Answer(3, u"ID\r1"), {63, Fields(u"1¤LVAR(1)")}, Answer(3, u"ID\r1"),
                    {63, Fields(u"0¤LVAR(2)")}, Answer(0, u"LOST"), {63, Fields(u"0¤LVAR(3)")},
                    Answer(9, u"DATA"), {64, Fields(u"0¤2¤16¤8¤LVAR(4)")},
                    Check(u"read arguments",
                          [this](CMyFormDlg&) {
                              // The leading coding field is not passed on: of the fields 0, 2, 16
                              // and 8 the library sees 2, 16 and 8.
                              auto argument = Sim<int32_t (*)(int32_t)>("Sim_Argument");
                              EXPECT_EQ(argument(0), 2);
                              EXPECT_EQ(argument(1), 16);
                              EXPECT_EQ(argument(2), 8);
                          }),
                    Answer(1), {65, Fields(u"1¤5¤6¤\"A<13>B\"")},
                    Check(u"written",
                          [this](CMyFormDlg&) {
                              // With a leading 1, command 65 turns <13> into a carriage return
                              // before the call. Building a string compares the characters rather
                              // than the pointers.
                              EXPECT_EQ(std::u16string(Sim<const char16_t* (*)()>("Sim_Written")()), u"A\rB");
                              EXPECT_EQ(Sim<int32_t (*)(int32_t)>("Sim_Argument")(0), 5);
                              EXPECT_EQ(Sim<int32_t (*)(int32_t)>("Sim_Argument")(1), 6);
                          }),
                    Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)", u"LVAR(4)"})});
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"ID<13>1", u"ID\r1", u"", u"DATA"}));
}

TEST_F(RfidJetTest, AMissingExportFreesTheLibraryAndTheNextCommandLoadsItAgain)
{
    // The library is loaded with every export visible and the export is hidden afterwards, so the
    // failure of 63 shows that it is looked up when the command runs. The second 63 starts with a
    // null handle and must fail in the same way, which means it loaded the library again. Once the
    // export is visible, 62 leaves a loaded library and no error.
    AddCasePage(1, {{62, u"1"}, Check(u"hide", [](CMyFormDlg&) { platform::SetHiddenExports({"IReadIdFromTAG"}); }),
                    {63, Fields(u"0¤LVAR(1)")}, Error(),
                    Check(u"freed", [this](CMyFormDlg&) { EXPECT_EQ(state.rfidJetLibrary, nullptr); }),
                    {63, Fields(u"0¤LVAR(1)")}, Error(),
                    Check(u"show", [](CMyFormDlg&) { platform::SetHiddenExports({}); }), {62, u"1"}, Error(),
                    Check(u"loaded", [this](CMyFormDlg&) { EXPECT_NE(state.rfidJetLibrary, nullptr); })});
    OpenProjectAndData();
    RunCase(1);
    ASSERT_EQ(errors.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(errors[i][0], CString(u"-804"));
        const CString head(u"Error loading ReadIdFromTAG function from RFIDJetDLL.dll!\r\n");
        EXPECT_EQ(errors[i][1].Left(head.GetLength()), head);
        EXPECT_EQ(errors[i][2], CString(u"1.183"));
    }
    EXPECT_EQ(errors[2][0], CString(u"0"));
    // The check row inside the page saw a loaded library, so it was freed between that row and the
    // return of RunCase.
    EXPECT_EQ(state.rfidJetLibrary, nullptr) << "the root page's end frees it";
}

TEST_F(RfidJetTest, AnAbsentLibraryIsReportedWithTheReason)
{
    // Replaces the simulation's folder from SetUp before any command runs. TearDown still restores
    // the path saved before both changes.
    platform::SetLibraryPath({std::filesystem::path(testing_support::build_paths::qclient_test_output_dir)});
    AddCasePage(1, {{64, Fields(u"0¤1¤2¤3¤LVAR(1)")}, Error()});
    OpenProjectAndData();
    RunCase(1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0][0], CString(u"-801"));
    const CString head(u"Error loading RFIDJetDLL.dll\r\n");
    EXPECT_EQ(errors[0][1].Left(head.GetLength()), head);
    // The fixed head alone is not enough: some reason has to follow the line break, whatever its
    // wording.
    EXPECT_GT(errors[0][1].GetLength(), head.GetLength());
    EXPECT_EQ(errors[0][2], CString(u"1.188"));
}

}  // namespace
