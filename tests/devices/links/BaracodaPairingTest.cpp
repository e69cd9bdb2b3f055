// The Baracoda pairing commands (284, 285, 286, 289) as a project runs them, over the
// simulated "BaracodaDLL.dll", whose handle the test puts into the application state as
// the initialise command does: refusals before the initialisation and for each missing
// export, the texts the library is given, and its answers.
#include "NetCommandsTestSupport.h"

#include "platform/Library.h"
#include "support/BuildPaths.h"

namespace {

using namespace net_test;

// Runs the same four pairing commands in rounds inside one project case and compares the recorded
// errors and reported variables with expected lists. Check rows carry code that changes the
// library handle, the hidden exports or the simulated result while the run is under way. The
// fixture loads the library itself and resolves the simulation's control functions from that
// handle, so a test can steer and question the copy the commands use. The teardown clears the
// handle in the application state before it frees the library.
class BaracodaPairingTest : public NetCommandsTest {
protected:
    void SetUp() override
    {
        NetCommandsTest::SetUp();
        previousPath = platform::GetLibraryPath();
        platform::SetLibraryPath({std::filesystem::path(testing_support::build_paths::qclient_scanner_sim_dir)});
        platform::SetHiddenExports({});
        library = platform::LoadLibrary(u"BaracodaDLL.dll");
        ASSERT_NE(library, nullptr);
        // Result 0 is the answer the commands take as success, so a test starts from a library
        // that agrees.
        Sim<void (*)(int32_t)>("Sim_SetPairingResult")(0);
    }
    void TearDown() override
    {
        state.baracodaLibrary = nullptr;
        platform::FreeLibrary(library);
        platform::SetHiddenExports({});
        platform::SetLibraryPath(previousPath);
        NetCommandsTest::TearDown();
    }

    // The cast checks nothing: the name must be exported by the simulation and Function must match
    // its signature.
    template <typename Function>
    Function Sim(const char* name)
    {
        return reinterpret_cast<Function>(platform::GetProcAddress(library, name));
    }
    int32_t Calls() { return Sim<int32_t (*)()>("Sim_PairingCalls")(); }

    // One run of each command: 286 and 289 into LVAR(1) and LVAR(2).
    std::vector<Row> EachCommand()
    {
        // Each command is followed by an Error row, so one round yields four error entries in the
        // order 286, 284, 285, 289.
        return {{286, Fields(u"\"00:11:22:33:44:55\"¤LVAR(1)")}, Error(),
                {284, Fields(u"\"00:11:22:33:44:55\"¤\"1234\"")}, Error(),
                {285, Fields(u"\"00:11:22:33:44:55\"")}, Error(),
                {289, Fields(u"LVAR(2)¤\"ignored\"")}, Error()};
    }

    platform::ModuleHandle library = nullptr;
    std::vector<std::filesystem::path> previousPath;
};

TEST_F(BaracodaPairingTest, RefusedBeforeTheInitialisationAndForMissingExports)
{
    const CString notInitialized(u"Baracoda not initialized!\r\nCall BaracodaInitialize() first!");
    const CString missing(u"Error loading BaracodaDLL.dll functions!");
    std::vector<Row> rows = EachCommand();
    // Switches the refusal between the two rounds: with the handle set, the commands pass the
    // initialisation check and then stop at the hidden exports. 286, for one, moves from message
    // 1.940 to 1.941.
    rows.push_back(Check(u"initialised", [this](CMyFormDlg&) {
        state.baracodaLibrary = library;
        platform::SetHiddenExports({"IIsDevicePaired", "IPairDevice", "IUnpairDevice", "IIsDeviceConnected"});
    }));
    for (const Row& row : EachCommand())
        rows.push_back(row);
    rows.push_back(Report({u"LVAR(1)", u"LVAR(2)"}));
    AddCasePage(1, rows);
    OpenProjectAndData();
    const auto reports = RunCase(1);
    EXPECT_EQ(errors, (std::vector<ErrorRow>{
                          Expect(-909, notInitialized, u"1.940"), Expect(-909, notInitialized, u"1.942"),
                          Expect(-909, notInitialized, u"1.945"), Expect(-909, notInitialized, u"1.948"),
                          Expect(-804, missing, u"1.941"), Expect(-804, missing, u"1.943"),
                          Expect(-804, missing, u"1.946"), Expect(-804, missing, u"1.949")}));
    // The counter's own export is not among the hidden names, so it can still be read here.
    EXPECT_EQ(Calls(), 0);
    EXPECT_EQ(LastReport(reports), (std::vector<CString>{u"", u""}));  // nothing stored
}

TEST_F(BaracodaPairingTest, LibraryAnswersDecideResultsAndFailures)
{
    state.baracodaLibrary = library;
    struct Case {
        int32_t result;
        std::vector<CString> stored;  // 286, 289
        std::vector<ErrorRow> errors;
    };
    // Result 3 is no error for 286 and 289, which store 0 and succeed; 284 and 285 have no
    // variable to store into and report their own errors instead.
    const Case cases[] = {
        {0, {u"1", u"1"}, {Success(), Success(), Success(), Success()}},
        {3, {u"0", u"0"},
         {Success(), Expect(-910, u"Error pairing device!", u"1.944"), Expect(-911, u"Error unpairing device!", u"1.947"),
          Success()}},
    };
    std::vector<Row> rows;
    int index = 0;
    for (const Case& c : cases) {
        const int32_t result = c.result;
        rows.push_back(Check(u"result" + IntToString(index++), [this, result](CMyFormDlg&) {
            Sim<void (*)(int32_t)>("Sim_SetPairingResult")(result);
        }));
        for (const Row& row : EachCommand())
            rows.push_back(row);
        rows.push_back(Report({u"LVAR(1)", u"LVAR(2)"}));
    }
    AddCasePage(1, rows);
    OpenProjectAndData();
    const auto reports = RunCase(1);
    std::vector<ErrorRow> expectedErrors;
    std::vector<std::vector<CString>> expectedReports;
    for (const Case& c : cases) {
        expectedErrors.insert(expectedErrors.end(), c.errors.begin(), c.errors.end());
        expectedReports.push_back(c.stored);
    }
    EXPECT_EQ(errors, expectedErrors);
    EXPECT_EQ(reports, expectedReports);
}

TEST_F(BaracodaPairingTest, AddressAsWrittenAndThePinCutToSixteen)
{
    state.baracodaLibrary = library;
    std::vector<std::string> given;
    // The texts are copied into strings at once, because the next command gives the library new
    // ones.
    const auto keep = [this, &given](CMyFormDlg&) {
        given.push_back(Sim<const char* (*)()>("Sim_PairingAddress")());
        given.push_back(Sim<const char* (*)()>("Sim_PairingPin")());
    };
    // The 20 digits of the first PIN arrive as 1234567890123456. In the second command é arrives
    // as the single byte E9 and the empty PIN as an empty text.
    AddCasePage(1, {{284, Fields(u"\"00:11:22:33:44:55\"¤\"12345678901234567890\"")}, Error(), Check(u"first", keep),
                    {284, Fields(u"\"0011223344\u00E9\"¤\"\"")}, Error(), Check(u"second", keep)});
    OpenProjectAndData();
    RunCase(1);
    EXPECT_EQ(errors, (std::vector<ErrorRow>{Success(), Success()}));
    EXPECT_EQ(given, (std::vector<std::string>{"00:11:22:33:44:55", "1234567890123456", "0011223344\xE9", ""}));
}

}  // namespace
