// The terminal identification of the second protocol version as every caller of the
// sync client sends it: a server that knows its devices by their QRV-CBD parameter
// refuses any other field 4, and answers the ping and server-information commands, a
// service request, a table synchronisation and the installation run's file exchange only
// when each identifies the terminal by that parameter. Before, every one of them sent
// the last 14 characters of the device identifier, the first version's field.
#include "SyncTestSupport.h"

#include "platform/ui/ListView.h"
#include "sync/control/SyncProfileDialog.h"

namespace sync_control_test {
namespace {

constexpr char kTerminal[] = "CBD-7781";

class TerminalIdentificationTest : public SyncPageTest {
protected:
    void SetUp() override
    {
        SyncPageTest::SetUp();
        state.terminalIdentification = CString::FromUtf8(kTerminal);
        peer.SetPassword(kMakerPassword);
        peer.ExpectTerminalId(kTerminal);
        peer.SetHandler("60", [](testing_support::SyncPeerSession& session, const std::string&) {
            return session.Send("61", "OK\x08" "a\x02" "b");
        });
        ASSERT_TRUE(peer.StartTcp());
        AddProfile(u"1", u"3", CString(std::to_string(peer.Port())));
    }

    // Field 4 of every identification the server received.
    std::vector<std::string> TerminalFields() const
    {
        std::vector<std::string> fields;
        for (const std::string& identification : peer.Identifications()) {
            std::vector<std::string> parts;
            size_t start = 0;
            for (size_t at; (at = identification.find('\x08', start)) != std::string::npos; start = at + 1)
                parts.push_back(identification.substr(start, at - start));
            parts.push_back(identification.substr(start));
            fields.push_back(parts.size() > 4 ? parts[4] : std::string("<none>"));
        }
        return fields;
    }

    testing_support::SyncPeer peer;
};

TEST_F(TerminalIdentificationTest, EveryCallerOfTheClientSendsTheTerminalParameter)
{
    // The commands, each on a page of the project, each answered only when identified.
    const auto results = RunPages(
        {
            {{304, Fields(u"SYN(1)¤VAR(1)¤1¤")}},
            {{305, Fields(u"SYN(1)¤VAR(2)¤VAR(3)¤VAR(4)¤VAR(5)¤\"\"¤1¤")}},
            {{404, Fields(u"SYN(1)¤") + ScrambleText(u"\"svc\"", StoredPasswordKey()) +
                       Fields(u"¤VAR(6)¤VAR(7)¤\"<44>\"¤")}},
            {{3, Fields(u"1¤SYN(1)¤1¤¤¤¤")}},
        },
        {u"VAR(1)", u"VAR(2)", u"VAR(7)"});
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0], (std::vector<CString>{u"1", u"", u"", u"0", u"", u""})) << "ping answered";
    EXPECT_EQ(results[1][1], u"Server") << "server information answered";
    EXPECT_EQ(results[1][3], u"0");
    EXPECT_EQ(results[2][2], u"2") << "service request answered";
    EXPECT_EQ(results[2][3], u"0");
    EXPECT_EQ(results[3][3], u"0") << "table synchronisation: " << results[3][4].ToUtf8();

    // The launcher's synchronisation dialog: its run exchanges files with the server first.
    SyncProfileDialog dialog;
    ui::ListViewControl list;
    ASSERT_TRUE(dialog.Create(u"SyncProfileDialog", u"", ui::WS_POPUP, ui::RECT{0, 0, 240, 320}, ui::HWND(), 0));
    ASSERT_TRUE(list.Create(ui::LVS_REPORT, ui::RECT{0, 0, 240, 200}, dialog.GetSafeHwnd(), 1105));
    dialog.appState = &state;
    dialog.logList = &list;
    dialog.automaticStart = true;
    dialog.existingProjectMode = 0;
    dialog.profile.linkKind = u"3";
    dialog.profile.port = CString(std::to_string(peer.Port()));
    dialog.profile.server = u"127.0.0.1";
    dialog.profile.timeout = u"2";
    dialog.profile.tries = u"0";
    dialog.profile.makerPassword = kMakerPassword;
    const int before = static_cast<int>(peer.Identifications().size());
    dialog.RunSynchronization();
    list.DestroyWindow();
    dialog.DestroyWindow();
    EXPECT_GT(static_cast<int>(peer.Identifications().size()), before) << "the dialog reached the server";
    EXPECT_FALSE(dialog.errorFlag);

    const auto fields = TerminalFields();
    ASSERT_GE(fields.size(), 5u);
    for (const std::string& field : fields)
        EXPECT_EQ(field, kTerminal);
}

}  // namespace
}  // namespace sync_control_test
