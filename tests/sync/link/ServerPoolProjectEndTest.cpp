// The end of a project ends the sessions of the application state's server connection
// pool: a project run by the runtime's project opening, whose first page (scripted) opens
// a session through the pool, leaves the test server with "16" and "90" and the pool
// with empty slots; the pool itself stays for the next project.
#include "runtime/AppState.h"
#include "runtime/Database.h"
#include "runtime/FirstPage.h"
#include "runtime/OpenProject.h"
#include "support/ProjectFixture.h"
#include "support/RemoteSqlPeer.h"
#include "sync/link/ServerConnectionPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using testing_support::ProjectFixture;
using testing_support::RemoteSqlPeer;

// The same value goes into the client's qclient.ini and to the peer through SetRequestFieldKey, so
// both ends work with one key.
constexpr char kFieldKey[] = "Qm7Tz2Lr9VkX4pWc8NbY3HsJ6FdG1aKe5RtU0yPiOoQlZxMnBvCw2E";

// A page that needs no user: RunModal runs the script against the state and returns kCloseNormal
// at once, so the modal call ends as soon as the script has done its work.
class ScriptedPage : public FirstPage {
public:
    ScriptedPage(AppState& state, std::function<void(AppState&)> script) : m_state(state), m_script(std::move(script)) {}
    CString EvaluateText(const CString& expression) override { return expression; }
    int RunModal() override
    {
        if (m_script)
            m_script(m_state);
        return kCloseNormal;
    }

private:
    // Held by reference, so the state must outlive the page; here it belongs to the host, which
    // lives until the end of the test.
    AppState& m_state;
    std::function<void(AppState&)> m_script;
};

class QuietHost : public ProjectLoopHost {
public:
    AppState state;
    Database terminal;
    AppState& State() override { return state; }
    Database& TerminalDatabase() override { return terminal; }
    void ShowMessage(const CString&) override {}
    void HideLauncher() override {}
    void ShowLauncher() override {}
    void EndLauncher() override {}
    void RunSyncDialog(const SyncDialogRequest&) override {}
    bool StartProgram(const CString&, const CString&) override { return false; }
    void RunSplash(const SplashSettings&) override {}
};

TEST(ServerPoolProjectEnd, TheEndOfAProjectEndsEverySession)
{
    ProjectFixture project(u"Main");
    project.AddPage(1, u"First", true);
    project.Close();
    std::filesystem::create_directories(project.DeviceRoot() / "Windows");
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before anything reads it.
    std::ofstream(project.DeviceRoot() / "Windows" / "qclient.ini")
        << "[Keys]\r\nSyncRequestFieldKey=" << kFieldKey << "\r\n";
    RemoteSqlPeer peer(project.DeviceRoot() / "server.db");
    peer.SetRequestFieldKey(CString(kFieldKey));
    ASSERT_TRUE(peer.Start());

    QuietHost host;
    ASSERT_NE(host.state.ServerPool(), nullptr) << "the application state owns a pool from the start";
    // Declared outside the script because the slot number is needed again after the project has
    // ended.
    int32_t lent = -1;
    SetFirstPageFactory([&](AppState& state, const FirstPageSettings&) {
        return std::make_unique<ScriptedPage>(state, [&](AppState& running) {
            RemoteConnectionProfile profile;
            profile.serverPort = peer.Port();
            profile.serverAddress = u"127.0.0.1";
            profile.timeout = 5;
            profile.profileType = 1;
            profile.databaseName = u"ShopDb";
            CString error;
            // The script never closes this slot. The messages that end the session can therefore
            // come from nothing the page does.
            EXPECT_EQ(running.ServerPool()->Open(lent, profile, error), 0) << error.ToUtf8();
            EXPECT_EQ(running.ServerPool()->Execute(lent, u"SELECT 1"), 0);
        });
    });
    host.state.PushProject(u"Main");
    EXPECT_TRUE(OpenProject(host));
    // The factory's lambdas capture locals of this test by reference, so it must not stay set once
    // they are gone.
    SetFirstPageFactory(nullptr);

    // The whole sequence is compared, so a session ended twice, or not at all, fails as well.
    const auto codes = peer.Codes();
    EXPECT_EQ(codes, (std::vector<std::string>{"01", "19", "13", "16", "90"}));
    EXPECT_EQ(host.state.ServerPool()->GetRowCount(lent), synclink::kPoolEmptySlot) << "the slot is stale";
}

}  // namespace
