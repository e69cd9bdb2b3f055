// Project opening on real keyed project folders, with a scripted first page in place of
// the page window and a recording launcher: every close code (globals, stack, update
// dialog, configuration program), the stack order, the failures that drop a project,
// linked projects attached exactly while the project runs, and the parameters the run
// sees.
#include "runtime/OpenProject.h"

#include "runtime/AppState.h"
#include "runtime/Database.h"
#include "runtime/FirstPage.h"
#include "runtime/LinkedProjects.h"
#include "runtime/ProjectParameters.h"
#include "runtime/Query.h"
#include "support/ProjectFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

namespace {

using testing_support::ProjectFixture;

// The first page: runs the test's script and closes with its code.
class ScriptedPage : public FirstPage {
public:
    // The state is held by reference and must outlive the page; the script is taken over by move.
    ScriptedPage(AppState& state, std::function<int(AppState&)> script) : m_state(state), m_script(std::move(script))
    {
    }
    // The prefix lets a test tell a text that was evaluated from one that was passed on as it
    // stood.
    CString EvaluateText(const CString& expression) override { return u"evaluated " + expression; }
    // The script's return value is the close code that OpenProject acts on. A page made without a
    // script closes normally, since calling an empty std::function would throw.
    int RunModal() override { return m_script ? m_script(m_state) : kCloseNormal; }

private:
    AppState& m_state;
    std::function<int(AppState&)> m_script;
};

// The launcher's side, recorded.
class RecordingHost : public ProjectLoopHost {
public:
    // The state belongs to the host rather than to the run, so a test can prepare the stack and
    // globals before OpenProject and inspect them after it.
    AppState state;
    Database terminal;
    std::vector<CString> messages;
    std::vector<SyncDialogRequest> syncRequests;
    std::vector<std::pair<CString, CString>> programs;
    std::vector<SplashSettings> splashes;
    // Counters rather than flags, so that hiding or showing the launcher twice in one run is
    // noticed.
    int hidden = 0;
    int shown = 0;
    bool ended = false;

    AppState& State() override { return state; }
    Database& TerminalDatabase() override { return terminal; }
    void ShowMessage(const CString& text) override { messages.push_back(text); }
    void HideLauncher() override { ++hidden; }
    void ShowLauncher() override { ++shown; }
    void EndLauncher() override { ended = true; }
    void RunSyncDialog(const SyncDialogRequest& request) override { syncRequests.push_back(request); }
    bool StartProgram(const CString& program, const CString& argument) override
    {
        programs.emplace_back(program, argument);
        // Reports that the program did not start. The configurator cases still expect the launcher
        // to end, so that step must not depend on this result.
        return false;
    }
    void RunSplash(const SplashSettings& splash) override { splashes.push_back(splash); }
};

class OpenProjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factory is set globally and captures this fixture. It records the settings of every
        // page asked for, including pages that have no script.
        SetFirstPageFactory([this](AppState& state, const FirstPageSettings& settings) {
            pages.push_back(settings);
            std::function<int(AppState&)> script;
            // One script is used up per page, from the front, so the list follows the order in
            // which projects run. When it is empty the page gets an empty script and closes with
            // kCloseNormal.
            if (!scripts.empty()) {
                script = scripts.front();
                scripts.erase(scripts.begin());
            }
            return std::make_unique<ScriptedPage>(state, script);
        });
    }
    // Without this the factory would keep a pointer to a fixture that no longer exists.
    void TearDown() override { SetFirstPageFactory(nullptr); }

    // A project with a first page titled after it.
    std::unique_ptr<ProjectFixture> MakeProject(const CString& name)
    {
        // The caller keeps the returned fixture for as long as it needs the project's files and
        // paths.
        auto project = std::make_unique<ProjectFixture>(name);
        project->AddPage(1, u"First of " + name, true);
        return project;
    }
    // Another project in the same device root: made in a root of its own, then copied.
    void AddProject(const std::filesystem::path& root, const CString& name)
    {
        const std::filesystem::path target = root / name.ToUtf8();
        ProjectFixture other(name);
        other.AddPage(1, u"First of " + name, true);
        // Closed before copying, so that the copies are not taken from databases still in use. The
        // fixture itself goes at the end of this method and only the copies remain.
        other.Close();
        std::filesystem::create_directories(target);
        std::filesystem::copy_file(other.ProjectFile(), target / (name.ToUtf8() + ".QPR"));
        std::filesystem::copy_file(other.DataFile(), target / (name.ToUtf8() + ".QDB"));
    }

    std::vector<std::function<int(AppState&)>> scripts;
    // Grows across all runs of a test; a test that loops over cases has to clear it between them.
    std::vector<FirstPageSettings> pages;
    RecordingHost host;
};

TEST_F(OpenProjectTest, AnEmptyStackEndsTheLoop)
{
    // False means there was nothing to run, which is what ends a loop around OpenProject. A
    // project that fails to open still gives true.
    EXPECT_FALSE(OpenProject(host));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(OpenProjectTest, EveryCloseCodeSteersTheLoopAndTheGlobals)
{
    struct Case {
        int code;
        bool keepGlobals;
        bool globalsKept;
        bool reopened;      // the same project pushed again (update)
        int updateMode;     // of the update dialog, 0 for none
        bool configurator;
    };
    // A normal close and a switch to another project keep the globals even with keepGlobals false.
    // Closing all pages and the configurator clear them unless the flag is set. The two update
    // codes and code 3 are run without the flag and clear them.
    const Case cases[] = {
        {kCloseNormal, false, true, false, 0, false},      {kCloseAllPages, false, false, false, 0, false},
        {kCloseAllPages, true, true, false, 0, false},      {kCloseUpdateRepair, false, false, true, 1, false},
        {kCloseUpdateReplace, false, false, true, 2, false}, {kCloseOtherProject, false, true, false, 0, false},
        {kCloseConfigurator, false, false, false, 0, true}, {kCloseConfigurator, true, true, false, 0, true},
        {3, false, false, false, 0, false},
    };
    // One project on disk serves all cases, since none of them damages it. It is closed first
    // because OpenProject has to open the same files.
    auto project = MakeProject(u"Main");
    project->Close();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "close code " << c.code << (c.keepGlobals ? " keeping globals" : ""));
        // A fresh host for each case, so counters, stack and globals do not carry over.
        RecordingHost run;
        // Both text and flag are set away from their cleared values: after clearing, slot 7 reads
        // as an empty text with kVariableText, and otherwise as "kept?" with kVariableNumber.
        run.state.globals.MainTable().Set(7, u"kept?", true, kVariableNumber);
        // Pushed first, so it lies under Main and is not opened here. It serves as a marker: what
        // becomes of it shows how far the close code reached into the stack.
        run.state.PushProject(u"Below");
        run.state.PushProject(u"Main");
        run.state.keepGlobals = c.keepGlobals;
        bool ran = false;
        // The lambda refers to locals of this iteration, which is sound because OpenProject runs
        // it before the iteration ends. Assigning the list also drops a script left by an earlier
        // case.
        scripts = {[&](AppState& state) {
            ran = true;
            EXPECT_NE(state.projectDatabase, nullptr);
            EXPECT_NE(state.dataDatabase, nullptr);
            return c.code;
        }};
        ASSERT_TRUE(OpenProject(run));
        // Needed because the checks inside the script would pass unnoticed if no page ever ran.
        EXPECT_TRUE(ran);
        EXPECT_TRUE(run.messages.empty()) << run.messages.front().ToUtf8();
        EXPECT_EQ(run.hidden, 1);
        EXPECT_EQ(run.shown, 1);
        // The pointers were set while the page ran and must be null again, so nothing can reach a
        // closed database through the state.
        EXPECT_EQ(run.state.projectDatabase, nullptr);
        EXPECT_EQ(run.state.dataDatabase, nullptr);
        EXPECT_EQ(run.state.globals.MainTable().GetValue(7), CString(c.globalsKept ? u"kept?" : u""));
        EXPECT_EQ(run.state.globals.MainTable().GetFlag(7), c.globalsKept ? kVariableNumber : kVariableText);

        CString next;
        if (c.configurator) {
            // The configurator discards the projects still waiting too, so even Below is gone.
            EXPECT_TRUE(run.state.projectStack.IsEmpty());
            EXPECT_TRUE(run.ended);
            ASSERT_EQ(run.programs.size(), 1u);
            EXPECT_EQ(run.programs[0].first, CString(u"\\ROzedor.exe"));
            // No command left an argument in this run, so the program receives the project's name.
            EXPECT_EQ(run.programs[0].second, CString(u"Main"));
            // The checks below pop a project, and here the stack is empty.
            continue;
        }
        EXPECT_FALSE(run.ended);
        EXPECT_TRUE(run.programs.empty());
        ASSERT_TRUE(run.state.PopProject(next));
        // An update puts Main back on top of Below, so the first pop gives Main and the second, at
        // the end of this branch, gives Below. Without an update the first pop already gives
        // Below.
        if (c.reopened) {
            EXPECT_EQ(next, CString(u"Main"));
            ASSERT_EQ(run.syncRequests.size(), 1u);
            // Mode 1 belongs to kCloseUpdateRepair and mode 2 to kCloseUpdateReplace.
            EXPECT_EQ(run.syncRequests[0].updateMode, c.updateMode);
            EXPECT_EQ(run.syncRequests[0].projectName, CString(u"Main"));
            EXPECT_TRUE(run.syncRequests[0].packageMissing);
            EXPECT_TRUE(run.syncRequests[0].importData);
            EXPECT_FALSE(run.syncRequests[0].importWithoutAsking);
            ASSERT_TRUE(run.state.PopProject(next));
        } else {
            EXPECT_TRUE(run.syncRequests.empty());
        }
        EXPECT_EQ(next, CString(u"Below"));
    }
}

TEST_F(OpenProjectTest, ConfiguratorGetsTheArgumentACommandLeft)
{
    auto project = MakeProject(u"Main");
    project->Close();
    host.state.PushProject(u"Main");
    // Takes the place of the project name that would otherwise be passed, and must arrive
    // unchanged, inner quotes and blank included.
    host.state.configuratorArgument = u"--setup \"x y\"";
    scripts = {[](AppState&) { return kCloseConfigurator; }};
    ASSERT_TRUE(OpenProject(host));
    ASSERT_EQ(host.programs.size(), 1u);
    EXPECT_EQ(host.programs[0].second, CString(u"--setup \"x y\""));
}

TEST_F(OpenProjectTest, TheLastPushedProjectRunsFirstAndTheLoopEndsOnAnEmptyStack)
{
    auto project = MakeProject(u"A");
    project->Close();
    // Copied beside A, so that both projects are found under the same device root.
    AddProject(project->DeviceRoot(), u"B");
    host.state.PushProject(u"A");
    host.state.PushProject(u"B");
    std::vector<CString> order;
    auto record = [&](AppState& state) {
        order.push_back(state.mainProjectName);
        // The folder must follow the project that is running: \B in the first run, then \A.
        EXPECT_EQ(state.folders.applicationFolder, u"\\" + state.mainProjectName);
        return kCloseNormal;
    };
    // The same recorder serves both pages; each run uses up one copy.
    scripts = {record, record};
    // Returns once the stack is empty, so a project that was not taken off the stack would keep
    // this test from ending normally.
    RunProjectLoop(host);
    EXPECT_EQ(order, (std::vector<CString>{u"B", u"A"}));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].title, CString(u"First of B"));
}

TEST_F(OpenProjectTest, AnotherProjectWithComeBackKeepsTheGlobalsAndReturns)
{
    // Command 17 while A runs: B with come-back; A's globals kept when asked.
    auto project = MakeProject(u"A");
    project->Close();
    AddProject(project->DeviceRoot(), u"B");
    host.state.PushProject(u"A");
    std::vector<CString> order;
    // Stack by run, top last: A is taken off and asks for B with both flags true, which leaves A,
    // B. B then runs and asks for A with both flags false, which leaves A, A. The third run takes
    // one A and leaves the other for the configurator to discard.
    scripts = {[&](AppState& state) {
                   order.push_back(state.mainProjectName);
                   state.globals.MainTable().Set(1, u"from A", true, kVariableText);
                   // The request prepares the state and returns the close code, which the page
                   // hands on as its own.
                   return RequestOtherProject(state, u"B", true, true, CString());
               },
               [&](AppState& state) {
                   order.push_back(state.mainProjectName);
                   EXPECT_EQ(state.globals.MainTable().GetValue(1), CString(u"from A"));
                   // Without keeping, the run's globals go at once and B does not come back.
                   return RequestOtherProject(state, u"A", false, false, CString());
               },
               [&](AppState& state) {
                   order.push_back(state.mainProjectName);
                   EXPECT_EQ(state.globals.MainTable().GetValue(1), CString(u""));
                   return RequestConfigurator(state, u"--from-a");
               }};
    // The third run empties the stack, so the next call returns false and the loop stops.
    while (OpenProject(host)) {
    }
    EXPECT_EQ(order, (std::vector<CString>{u"A", u"B", u"A"}));
    // The stack still held A (pushed to come back after B): the configurator empties it.
    EXPECT_TRUE(host.state.projectStack.IsEmpty());
    ASSERT_EQ(host.programs.size(), 1u);
    EXPECT_EQ(host.programs[0].second, CString(u"--from-a"));
    EXPECT_TRUE(host.ended);
}

TEST_F(OpenProjectTest, ProjectsThatCannotOpenAreReportedAndDropped)
{
    struct Case {
        const char* name;
        // Runs while the fixture is still open, because several cases change the project through
        // its queries and parameters.
        std::function<void(ProjectFixture&)> spoil;
        CString message;
        // The data database was missing: the one the open made is gone again.
        bool dataMade = false;
    };
    const Case cases[] = {
        {"missing project database",
         [](ProjectFixture& p) { std::filesystem::remove(p.ProjectFile()); },
         CString(kProjectNotFoundMessage) + u"Main"},
        {"project database that is no database",
         [](ProjectFixture& p) {
             // A folder of the same name exists but cannot be opened as a database, which
             // separates the open error from the message for a missing file.
             std::filesystem::remove(p.ProjectFile());
             std::filesystem::create_directory(p.ProjectFile());
         },
         kProjectOpenError},
        {"data database that cannot be opened",
         [](ProjectFixture& p) {
             std::filesystem::remove(p.DataFile());
             std::filesystem::create_directory(p.DataFile());
         },
         kDataOpenError},
        {"no first page", [](ProjectFixture& p) { p.QueryProject(u"Update MFPAG Set PAGFPG = 0"); },
         kNoFirstPageError},
        {"no page table", [](ProjectFixture& p) { p.QueryProject(u"Drop Table MFPAG"); }, kFirstPageReadError},
        {"missing required link",
         [](ProjectFixture& p) { p.SetParameter(u"LINKED_PROJECTS", u"Gone.QPR\x0005" u"1\x0002"); },
         CString(kLinkedAttachError) + u"\r\nFile \"\\Main\\Gone.QPR\" not found!"},
        {"missing required link and data database",
         [](ProjectFixture& p) {
             // The literal is split because \x takes every hex digit that follows: written
             // together, \x0005 and the 1 would become one character. The link entry is the file
             // name, \x0005, 1 and \x0002.
             p.SetParameter(u"LINKED_PROJECTS", u"Gone.QPR\x0005" u"1\x0002");
             // With the data file gone, the open creates a new one before the link fails, and that
             // new file has to be removed again.
             std::filesystem::remove(p.DataFile());
         },
         CString(kLinkedAttachError) + u"\r\nFile \"\\Main\\Gone.QPR\" not found!", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new project for every case, since each one leaves its files damaged.
        auto project = MakeProject(u"Main");
        c.spoil(*project);
        project->Close();
        RecordingHost run;
        run.state.PushProject(u"Main");
        bool ran = false;
        scripts = {[&](AppState&) {
            ran = true;
            return kCloseNormal;
        }};
        // True although nothing ran: the failure is reported and the loop may go on with the next
        // project. The second call below gives false, which shows that Main was dropped and not
        // tried again.
        EXPECT_TRUE(OpenProject(run));
        EXPECT_FALSE(ran);
        ASSERT_EQ(run.messages.size(), 1u);
        EXPECT_EQ(run.messages[0], c.message);
        EXPECT_EQ(run.state.projectDatabase, nullptr);
        // A link that fails must not leave a half-registered project behind in the globals.
        EXPECT_EQ(run.state.globals.GetLinkedProjectCount(), 0);
        EXPECT_FALSE(OpenProject(run));
        // The script was not used up, and it refers to locals that end with this iteration.
        scripts.clear();
        if (c.dataMade) {
            EXPECT_FALSE(std::filesystem::exists(project->DataFile()));
        }
        // The files are free again: nothing holds them open.
        if (std::filesystem::is_regular_file(project->ProjectFile())) {
            // Tried only where the project file is still a regular file; in the first two cases it
            // was removed or replaced by a folder.
            Database again;
            EXPECT_TRUE(again.Open(project->ProjectDevicePath(), ProjectDatabaseKey(), 0, true));
        }
    }
}

// A data database that is no database of the project's data key is refused before the
// first page: the box, the project dropped with its databases closed, and the file byte
// for byte as it was. The fault: the open read nothing, so the project ran on an empty
// data database and every statement of its pages failed.
TEST_F(OpenProjectTest, ADataDatabaseThatIsNoDatabaseOfItsKeyIsRefusedUntouched)
{
    struct Case {
        const char* name;
        std::function<void(ProjectFixture&)> spoil;
    };
    const Case cases[] = {
        {"text in place of the database",
         [](ProjectFixture& p) {
             std::filesystem::remove(p.DataFile());
             std::ofstream(p.DataFile(), std::ios::binary) << std::string(5000, 'x') << "\nnot a database\n";
         }},
        {"a database written with another key",
         [](ProjectFixture& p) {
             Database other;
             std::filesystem::remove(p.DataFile());
             // A failed ASSERT leaves just this lambda, not the test, so the case would go on with
             // whatever file is there.
             ASSERT_TRUE(other.Open(p.DataDevicePath(), u"another-key", 0, false));
             // SQLite writes a new database to disk only when something is stored in it, so the
             // table is what gives the file its contents. Query and database are destroyed at the
             // end of the lambda, in that order, before the bytes are read for comparison.
             Query create(&other);
             ASSERT_TRUE(create.Execute(u"Create Table T (A Text)"));
         }},
        {"a plain database where the key enciphers",
         [](ProjectFixture& p) {
             Database plain;
             std::filesystem::remove(p.DataFile());
             ASSERT_TRUE(plain.Open(p.DataDevicePath(), CString(), 0, false));
             Query create(&plain);
             ASSERT_TRUE(create.Execute(u"Create Table T (A Text)"));
         }},
        {"a database whose first page is cut short",
         [](ProjectFixture& p) {
             // The bytes are read before the stream is opened, because trunc empties the file at
             // once. 100 bytes is less than the smallest SQLite page of 512, so not even the first
             // page is whole.
             const std::string bytes = testing_support::ReadBytes(p.DataFile());
             std::ofstream(p.DataFile(), std::ios::binary | std::ios::trunc) << bytes.substr(0, 100);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto project = MakeProject(u"Main");
        // Gives the data database some contents of its own before a case replaces it or cuts it
        // short.
        project->QueryData(u"Create Table Kept (A Text)");
        project->Close();
        // Unlike the test above, the fixture is closed before the spoiling, so closing it cannot
        // alter the file afterwards.
        c.spoil(*project);
        // Taken after the spoiling: the damaged file is what must survive unchanged.
        const std::string before = testing_support::ReadBytes(project->DataFile());
        RecordingHost run;
        run.state.PushProject(u"Main");
        bool ran = false;
        scripts = {[&](AppState&) {
            ran = true;
            return kCloseNormal;
        }};
        EXPECT_TRUE(OpenProject(run));
        EXPECT_FALSE(ran) << "no page opens";
        // Stronger than the script not running: the factory was not even asked for a page.
        EXPECT_TRUE(pages.empty());
        // Comparing the whole list also rules out a second message box.
        EXPECT_EQ(run.messages, std::vector<CString>{kDataOpenError});
        EXPECT_EQ(run.state.projectDatabase, nullptr);
        EXPECT_EQ(run.state.dataDatabase, nullptr);
        EXPECT_FALSE(OpenProject(run)) << "the project is dropped from the stack";
        EXPECT_EQ(testing_support::ReadBytes(project->DataFile()), before);
        // SQLite keeps its rollback journal under this name, so one left here would mean that a
        // write to the refused file had begun and not been finished.
        EXPECT_FALSE(std::filesystem::exists(project->DataFile().string() + "-journal"));
        // The project database is free again: its exclusive transaction has ended.
        Database again;
        EXPECT_TRUE(again.Open(project->ProjectDevicePath(), ProjectDatabaseKey(), 0, true));
        scripts.clear();
        // The list belongs to the fixture, so a page opened wrongly in one case would otherwise
        // fail the following cases too.
        pages.clear();
    }
}

TEST_F(OpenProjectTest, LinkedProjectsAreAttachedExactlyWhileTheProjectRuns)
{
    auto project = MakeProject(u"Main");
    // Split for the same reason as the link entries above: the 1 would otherwise be read as part
    // of the \x escape.
    project->SetParameter(u"LINKED_PROJECTS", u"Sub.QPR\x0005" u"1\x0002");
    project->Close();
    {
        // The linked project is built in a root of its own; the block ends its fixture once the
        // copies are made.
        ProjectFixture sub(u"Sub");
        sub.SetParameter(u"MARK", u"sub project");
        sub.Close();
        // The link names only Sub.QPR, but its data file is placed beside it under the same base
        // name, because the run expects Sub on both connections.
        std::filesystem::copy_file(sub.ProjectFile(), project->DeviceRoot() / "Main" / "Sub.QPR");
        std::filesystem::copy_file(sub.DataFile(), project->DeviceRoot() / "Main" / "Sub.QDB");
    }
    host.state.PushProject(u"Main");
    scripts = {[](AppState& state) {
        // The list holds the name without its extension, and the same name serves as the schema in
        // the queries below.
        EXPECT_EQ(state.globals.GetLinkedProjects(), CString(u"Sub"));
        EXPECT_EQ(state.globals.GetLinkedProjectCount(), 1);
        EXPECT_NE(state.globals.Resolve(u"Sub"), nullptr);
        Query query(state.projectDatabase);
        EXPECT_TRUE(query.Execute(u"Select TERVAL From Sub.MFTER Where TERPAR = 'MARK'"));
        // Reading the marker proves that the linked project's own parameter table answers, not
        // Main's.
        EXPECT_TRUE(query.MoveFirst());
        EXPECT_EQ(query.GetField(0), CString(u"sub project"));
        Query data(state.dataDatabase);
        // Every SQLite database has sqlite_master, so this statement succeeds only if Sub is
        // attached to the data connection as well, whatever tables it holds.
        EXPECT_TRUE(data.Execute(u"Select Count(*) From Sub.sqlite_master"));
        return kCloseNormal;
    }};
    ASSERT_TRUE(OpenProject(host));
    EXPECT_TRUE(host.messages.empty());
    // Checked after the run because the globals outlive it: a leftover entry would point the next
    // project at a database that is no longer attached.
    EXPECT_EQ(host.state.globals.GetLinkedProjectCount(), 0);
    EXPECT_TRUE(host.state.globals.GetLinkedProjects().IsEmpty());
    // Closed and committed: another connection takes the exclusive lock at once.
    Database again;
    EXPECT_TRUE(again.Open(project->ProjectDevicePath(), ProjectDatabaseKey(), 0, true));
}

TEST_F(OpenProjectTest, TheRunSeesTheProjectParametersAndTheyAreUndoneAfterIt)
{
    auto project = MakeProject(u"Main");
    project->SetParameter(u"QRV_PRODUCT_CODE", u"ZZ99");
    project->SetParameter(u"DECIMAL_SEPARATOR", u",");
    project->SetParameter(u"QVERSION", u"4.1.0.0");
    project->SetParameter(u"PRJ_SPLASH", u"\\splash.bmp");
    // An expression, not plain text: it has to pass through EvaluateText before the splash is
    // shown.
    project->SetParameter(u"PRJ_SPLASH_TEXT", u"'Welcome'");
    project->SetParameter(u"PRJ_SPLASH_DUR", u"0");
    project->AddControl(1, 1, testing_support::kLabelControl, u"lbl");
    project->Close();
    host.state.PushProject(u"Main");
    // Stands for the list a previous run left behind; it must be emptied before the page starts.
    host.state.attachedDatabases = u"\x0002" u"Stale\x0003";
    scripts = {[](AppState& state) {
        EXPECT_EQ(state.flags.productCode, CString(u"ZZ99"));
        EXPECT_EQ(state.numbers.decimalSeparator, CString(u","));
        EXPECT_TRUE(state.flags.exifRotation);
        EXPECT_TRUE(state.attachedDatabases.IsEmpty());
        // The message tables start out empty, so a text here shows that the defaults were set
        // before the page ran.
        EXPECT_FALSE(state.messages.GetCommMessage(0).IsEmpty());
        return kCloseNormal;
    }};
    ASSERT_TRUE(OpenProject(host));
    // The code was ZZ99 during the run, so this value shows that the project's parameter does not
    // leak into the next one.
    EXPECT_EQ(host.state.flags.productCode, CString(u"QC40"));
    ASSERT_EQ(host.splashes.size(), 1u);
    EXPECT_EQ(host.splashes[0].picture, CString(u"\\splash.bmp"));
    // The quotes remain because the scripted page only adds its prefix and does not interpret the
    // expression.
    EXPECT_EQ(host.splashes[0].text, CString(u"evaluated 'Welcome'"));
    ASSERT_EQ(pages.size(), 1u);
    // The page that MakeProject added as number 1 and marked as the first.
    EXPECT_EQ(pages[0].pageId, 1);
    EXPECT_TRUE(pages[0].fullScreen);
}

}  // namespace
