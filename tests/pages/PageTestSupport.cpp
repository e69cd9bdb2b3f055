// The page tests' display, fixture project, variable assignment and probes.
#include "PageTestSupport.h"

#include "actions/CommandTable.h"
#include "actions/ExecutionContext.h"
#include "actions/Executor.h"
#include "foundation/Conversions.h"
#include "platform/Settings.h"
#include "platform/ui/Display.h"
#include "platform/ui/MessageBox.h"
#include "support/BuildPaths.h"

#include <filesystem>

namespace pages_test {

namespace {

// Puts the tests between a page and its commands: SetUp installs TestCaller, which answers the
// probe code and, unless told otherwise, the close-current-page code, and passes other codes to
// CallCommand. A test fills the project, registers probes, calls OpenProject and then RunRoot, and
// reads the recorded names and results. TestCaller is a free function with no fixture to reach, so
// what it needs and records lives at file scope, and SetUp resets it for each test. The display
// flag is kept across tests.
bool g_displayStarted = false;
std::map<CString, std::function<void(CMyFormDlg&)>> g_probes;
std::vector<int32_t> g_openPageResults;
std::vector<CString> g_probesRun;
int g_probeCode = kProbeCode;
bool g_realCloseCurrentPage = false;

class StopDisplayAtEnd : public testing::Environment {
public:
    void TearDown() override
    {
        if (g_displayStarted)
            ui::StopDisplay();
        g_displayStarted = false;
    }
};
// GoogleTest takes ownership of the environment, so nothing here may delete it. The variable
// exists so that the registration runs during static initialisation.
[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new StopDisplayAtEnd);

int32_t TestCaller(const CommandEntry& entry, CMyFormDlg* page, CommandArgs args, const CommandCall& call)
{
    if (entry.code == g_probeCode) {
        // The name is recorded even when no function is registered for it, so a test can check the
        // order alone.
        g_probesRun.push_back(args.parameters);
        auto probe = g_probes.find(args.parameters);
        if (probe != g_probes.end() && page != nullptr)
            probe->second(*page);
        return 0;
    }
    if (entry.code == kCloseCurrentPageCode && !g_realCloseCurrentPage) {
        // Stands in for the close-current-page command: ends the page with its code.
        if (page != nullptr)
            page->EndDialog(call.number);
        return 0;
    }
    // A result is stored once the command has returned, so when page 1 opens 2 and 2 opens 3, the
    // code of 3 comes first.
    const int32_t result = CallCommand(entry, page, std::move(args), call);
    if (entry.code == 1)
        g_openPageResults.push_back(result);
    return result;
}

}  // namespace

bool EnsureHeadlessDisplay()
{
    // A failed start leaves the flag false, so the next call tries again.
    if (g_displayStarted)
        return true;
    ui::DisplayOptions options;
    options.backEnd = ui::DisplayBackEnd::Headless;
    g_displayStarted = ui::StartDisplay(options);
    return g_displayStarted;
}

std::string TestOutputPath(const std::string& name)
{
    const std::filesystem::path folder = QCLIENT_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

void PageProjectTest::SetUpTestSuite()
{
    ASSERT_TRUE(EnsureHeadlessDisplay());
    InstallPageServices();
}

void PageProjectTest::SetUp()
{
    g_probes.clear();
    g_openPageResults.clear();
    g_probesRun.clear();
    g_probeCode = kProbeCode;
    g_realCloseCurrentPage = false;
    SetCommandCaller(TestCaller);
    ui::ClearMessageBoxScript();
    ui::TakeMessageBoxLog();
}

void PageProjectTest::TearDown()
{
    SetCommandCaller(nullptr);
    // Cleared first, so the state does not point at a closed database.
    state.projectDatabase = nullptr;
    database.Close();
    ui::ClearMessageBoxScript();
}

void PageProjectTest::OpenProject(int designWidth, int designHeight)
{
    project.Close();
    // A failure here leaves only OpenProject; the test itself carries on, with projectDatabase not
    // set.
    ASSERT_TRUE(database.Open(project.ProjectDevicePath(),
                              platform::GetSecretSetting(platform::SecretSetting::ProjectKey),
                              kDatabaseBusyTimeoutMs, false));
    state.projectDatabase = &database;
    state.mainProjectName = project.Name();
    state.ReadScreenMetrics();
    state.scaling.designWidth = designWidth;
    state.scaling.designHeight = designHeight;
}

int32_t PageProjectTest::RunRoot(int pageId)
{
    return RunRootPage(state, pageId);
}

void PageProjectTest::Probe(const CString& name, std::function<void(CMyFormDlg&)> function)
{
    // A second probe under the same name replaces the first.
    g_probes[name] = std::move(function);
}

const std::vector<int32_t>& PageProjectTest::OpenPageResults() const
{
    return g_openPageResults;
}

const std::vector<CString>& PageProjectTest::ProbesRun() const
{
    return g_probesRun;
}

void PageProjectTest::SetProbeCode(int code)
{
    g_probeCode = code;
}

void PageProjectTest::UseRealCloseCurrentPage(bool on)
{
    g_realCloseCurrentPage = on;
}

}  // namespace pages_test
