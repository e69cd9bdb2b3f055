// The installation's data transfer object on the hosted dial-up service and real files:
// the connection activation (destinations, RAS dials, failures hung up, over-long fields
// refused), the text files it writes, \LogSinc.txt and the deletion of the installation's
// files.
#include "TransferTestSupport.h"

#include "platform/DialUp.h"
#include "platform/ui/MessageBox.h"
#include "sync/transfer/DataTransfer.h"

namespace sync_transfer_test {
namespace {

namespace dialup = platform::dialup;

class DataTransferTest : public TransferTest {};

std::string Calls()
{
    std::string text;
    for (const std::string& call : dialup::CallLog())
        text += call + ";";
    return text;
}

TEST_F(DataTransferTest, ConnectionActivation)
{
    struct Case {
        const char* name;
        CString connection;
        CString phone;
        dialup::DialOutcome outcome;
        bool result;
        std::string message;  // the message box shown
        bool dialled;
        bool hungUp;  // activation and deactivation leave no connection up
    };
    const std::vector<Case> cases = {
        {"empty name", u"", u"1", dialup::DialOutcome::Connect, true, "", false, true},
        {"internet destination", u"iid_destnetINTERNET", u"1", dialup::DialOutcome::Connect, true, "", false, true},
        {"corporate destination", u"IID_DestNetCorp", u"1", dialup::DialOutcome::Connect, true, "", false, true},
        {"RAS entry", u"Office", u"555", dialup::DialOutcome::Connect, true, "", true, true},
        {"failed dial", u"Office", u"555", dialup::DialOutcome::Fail, false, "Error connecting to: Office\n", true,
         true},
        // The failed dial's handle is hung up, so no half-open connection stays behind.
        {"failed dial with a handle", u"Office", u"555", dialup::DialOutcome::FailWithHandle, false,
         "Error connecting to: Office\n", true, true},
        // Cut to 20 characters the entry would name another one: refused without a dial.
        {"entry name too long", u"Office-entry-name-21c", u"555", dialup::DialOutcome::Connect, false,
         "Error connecting to: Office-entry-name-21c\n", false, true},
        {"phone too long", u"Office", CString(u'9', 129), dialup::DialOutcome::Connect, false,
         "Error connecting to: Office\n", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialup::ResetService();
        dialup::AddPhoneBookEntry(u"Office");
        dialup::AddPhoneBookEntry(u"Office-entry-name-21c");
        dialup::AddPhoneBookEntry(u"Office-entry-name-21");
        dialup::ScriptNextDial(c.outcome);
        ui::QueueMessageBoxAnswer(ui::IDOK);
        int32_t line = 0;
        dialup::ConnectionHandle handle = 0;
        EXPECT_EQ(DataTransfer::ActivateConnection(nullptr, line, nullptr, handle, c.connection, c.phone, u"user",
                                                   kDialPassword),
                  c.result);
        std::string messages;
        for (const auto& box : ui::TakeMessageBoxLog())
            messages += box.text.ToUtf8() + "\n";
        ui::ClearMessageBoxScript();
        EXPECT_EQ(messages, c.message);
        if (c.result) {
            EXPECT_TRUE(DataTransfer::DeactivateConnection(handle, c.connection));
        }
        const std::string calls = Calls();
        EXPECT_EQ(calls.find("Dial ") != std::string::npos, c.dialled) << calls;
        EXPECT_EQ(calls.find("d1al-Secret"), std::string::npos);
        EXPECT_FALSE(dialup::IsConnected(u"Office"));
        EXPECT_FALSE(dialup::IsConnected(u"Office-entry-name-21"));
        EXPECT_EQ(line, 0);  // no list: no lines
    }
}

TEST_F(DataTransferTest, FilesOfTheRun)
{
    Open();
    state.folders.syncLogFile = u"\\QClient\\LogSinc.txt";
    DataTransfer transfer(nullptr, nullptr);
    transfer.appState = &state;

    // Text files: one byte per character, or two without a byte-order mark.
    for (const bool unicode : {false, true}) {
        state.unicodeIni = unicode;
        ASSERT_TRUE(transfer.WriteTextFile(u"\\QClient\\ToPC\\project.sinc", u"Ab"));
        EXPECT_EQ(ReadBytes(Host("QClient/ToPC/project.sinc")), unicode ? std::string("A\0b\0", 4) : "Ab");
    }
    EXPECT_FALSE(transfer.WriteTextFile(u"\\QClient\\Missing\\x.txt", u"A"));

    transfer.AppendSyncLog(u"one\r\n");
    transfer.AppendSyncLog(u"two");
    EXPECT_EQ(ReadBytes(Host("QClient/LogSinc.txt")), "one\r\ntwo");

    // The installation's files go; empty paths delete nothing.
    WriteBytes(Host("QClient/ToPDA/Pack.QDF"), "x");
    WriteBytes(Host("QClient/ToPDA/Pack.QZP"), "x");
    WriteBytes(Host("QClient/ToPDA/Other.QZP"), "x");
    state.folders.transferFile.Empty();
    state.folders.transferPackageFile.Empty();
    EXPECT_TRUE(transfer.DeleteSynchronizedFiles());
    EXPECT_TRUE(std::filesystem::exists(Host("QClient/ToPDA/Pack.QDF")));
    state.folders.transferFile = u"\\QClient\\ToPDA\\Pack.QDF";
    state.folders.transferPackageFile = u"\\QClient\\ToPDA\\Pack.QZP";
    EXPECT_TRUE(transfer.DeleteSynchronizedFiles());
    EXPECT_FALSE(std::filesystem::exists(Host("QClient/ToPDA/Pack.QDF")));
    EXPECT_FALSE(std::filesystem::exists(Host("QClient/ToPDA/Pack.QZP")));
    EXPECT_TRUE(std::filesystem::exists(Host("QClient/ToPDA/Other.QZP")));
}

// The file exchange of an installation against the test server: project.sinc written
// empty, the package fetched into ToPDA; a failed dial stops before any session.
TEST_F(DataTransferTest, TransferFilesAgainstTheServer)
{
    if (!testing_support::HasTool("xz"))
        GTEST_SKIP() << "xz is not installed";
    testing_support::SyncPeer peer;
    peer.SetPassword(kMakerPassword);
    ASSERT_TRUE(peer.StartTcp());
    peer.QueueDownload({"R", "Shop.QZP.LZM", testing_support::PackWithXz("package"), 0});
    Open();
    DataTransfer transfer(nullptr, nullptr);
    transfer.appState = &state;
    transfer.profile.linkKind = u"3";
    transfer.profile.server = u"127.0.0.1";
    transfer.profile.port = CString(std::to_string(peer.Port()));
    transfer.profile.timeout = u"2";
    transfer.profile.makerPassword = kMakerPassword;
    EXPECT_TRUE(transfer.TransferFiles(u"_INST"));
    EXPECT_TRUE(peer.WaitForSessions(1, 5000));
    EXPECT_EQ(ReadBytes(Host("QClient/ToPDA/Shop.QZP")), "package");
    // The empty project.sinc went to the server with the outgoing files.
    std::string sent;
    for (const auto& upload : peer.Uploads())
        sent += upload.name + ":" + testing_support::UnpackWithXz(upload.data) + ";";
    EXPECT_EQ(sent, "project.sinc.LZM:;");

    std::filesystem::remove(Host("QClient/ToPC/project.sinc"));
    dialup::AddPhoneBookEntry(u"Office");
    dialup::ScriptNextDial(dialup::DialOutcome::Fail);
    transfer.profile.connection = u"Office";
    ui::QueueMessageBoxAnswer(ui::IDOK);
    EXPECT_FALSE(transfer.TransferFiles(u"_INST"));
    ui::ClearMessageBoxScript();
    EXPECT_EQ(peer.Sessions(), 1) << "a failed dial reaches no server";
    EXPECT_EQ(ReadBytes(Host("QClient/ToPC/project.sinc")), "");
    EXPECT_TRUE(std::filesystem::exists(Host("QClient/ToPC/project.sinc")));
}

}  // namespace
}  // namespace sync_transfer_test
