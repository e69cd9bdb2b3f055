// The online run around the tables: the communication profile (its number checked
// before it reaches SQL), the connection profile of each table looked up by a bound
// name, the order export then import, the first failure ending the run, and the dial-up
// connection dialled and hung up on the hosted dial-up service.
#include "OnlineTestSupport.h"

#include "platform/DialUp.h"

#include <algorithm>

namespace online_test {
namespace {

class OnlineRunTest : public OnlineTest {
protected:
    // Sets up one table for each direction, so that a statement seen by the server shows which
    // half of the run sent it. The dial-up service keeps its state outside the fixture and is
    // therefore reset both here and in TearDown.
    void SetUp() override
    {
        OnlineTest::SetUp();
        platform::dialup::ResetService();
        // NAME is sent but not received here, while INCOMING receives both of its columns and
        // sends neither.
        AddSyncTable(40, u"OUTGOING", {{u"ID", 2, true}, {u"NAME", 1, false, true, false}});
        AddSyncTable(41, u"INCOMING", {{u"ID", 2, true, false}, {u"NAME", 1, false, false}});
        peer->Query("CREATE TABLE OUTGOING(ID INTEGER, NAME TEXT)");
        peer->Query("CREATE TABLE INCOMING(ID INTEGER, NAME TEXT)");
        peer->Query("INSERT INTO INCOMING VALUES(1, 'in')");
        // The N mark makes this row due for export; a successful run turns it into Y.
        project.InsertDataRow(u"OUTGOING", {{u"ID", u"1"}, {u"NAME", u"out"}, {u"M_SYN", u"N"}});
    }
    void TearDown() override
    {
        platform::dialup::ResetService();
        OnlineTest::TearDown();
    }
};

TEST_F(OnlineRunTest, ExportsThenImportsThroughTheProfile)
{
    const Outcome outcome = RunOnline(TableList({{u"OUTGOING", u"0"}}), TableList({{u"INCOMING", u"0", u"0"}}));
    EXPECT_EQ(outcome.code, 0) << outcome.message.ToUtf8();
    // The order of the two statements proves that the export runs before the import. The integer
    // is written bare and the text in quotes.
    EXPECT_EQ(Statements(), (std::vector<std::string>{"Insert Into OUTGOING(ID, NAME) Values(1, 'out')",
                                                      "Select ID, NAME From INCOMING"}));
    EXPECT_EQ(ServerRows("SELECT ID, NAME FROM OUTGOING"), "1|out\n");
    EXPECT_EQ(project.QueryData(u"Select ID, NAME, M_SYN From INCOMING"), (Rows{{u"1", u"in", u"Y"}}));
    // Stops the test here when there was no login, because front() on an empty list is undefined.
    ASSERT_FALSE(peer->DatabaseLogins().empty());
    EXPECT_EQ(peer->DatabaseLogins().front().fields.at(1), u"Shop") << "the data source of the table's profile";
    EXPECT_EQ(peer->Connections(), 1) << "both tables use the one idle session of their profile";
}

TEST_F(OnlineRunTest, BothListsEmptyReadTheProfileAndSucceed)
{
    const Outcome outcome = RunOnline(CString(), CString());
    EXPECT_EQ(outcome.code, 0) << outcome.message.ToUtf8();
    // The run reads its profile without contacting the server; a session is opened only once a
    // table needs one.
    EXPECT_EQ(peer->Connections(), 0);
}

// The profile number reaches the statement only as a plain number; anything else fails
// as a statement that cannot run.
TEST_F(OnlineRunTest, ProfileNumbersAndTableNamesThatFailTheRun)
{
    struct Case {
        CString number;
        CString exports;
        CString imports;
        int32_t code;
        const char16_t* location;
        CString message;
    };
    const CString configuration = u"Error reading synchronization configuration!";
    const CString tables = u"Error reading the tables information from the Data Base!";
    // A number that is not plain digits, or is empty, gives -403, while 9 is well formed but has
    // no MFSYN row and gives -404. The table names carry quotes that would widen the condition if
    // they were pasted into it; as bound values they match no table and give -407, at 3.39 for an
    // export and 3.48 for an import.
    const Case cases[] = {
        {u"3 Or 1=1", CString(), CString(), -403, u"3.35", configuration},
        {u"3; Drop Table MFSYN", CString(), CString(), -403, u"3.35", configuration},
        {u"", CString(), CString(), -403, u"3.35", configuration},
        {u"9", CString(), CString(), -404, u"3.36", configuration},
        {u"3", TableList({{u"OUTGOING\" Or \"1\"=\"1", u"0"}}), CString(), -407, u"3.39", tables},
        {u"3", TableList({{u"X' Or 'a'='a", u"0"}}), CString(), -407, u"3.39", tables},
        {u"3", CString(), TableList({{u"INCOMING'; --", u"0"}}), -407, u"3.48", tables},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.number.ToUtf8() + " " + test.exports.ToUtf8() + test.imports.ToUtf8());
        const Outcome outcome = RunOnline(test.exports, test.imports, test.number);
        EXPECT_EQ(outcome.code, test.code);
        EXPECT_EQ(outcome.location, test.location);
        EXPECT_EQ(outcome.message, test.message);
    }
    // Checked once after the loop, since the peer collects the statements of all cases: none of
    // them may have reached the server or marked the local row.
    EXPECT_TRUE(Statements().empty());
    EXPECT_EQ(project.QueryData(u"Select M_SYN From OUTGOING"), (Rows{{u"N"}}));
}

// A table without a connection profile ends the run before any of its rows is sent; the
// table exported before it stays exported and no import runs.
TEST_F(OnlineRunTest, ATableWithoutConnectionProfileEndsTheRun)
{
    // Profile 99 has no MFODB row, so the lookup for LOST finds nothing.
    AddSyncTable(42, u"LOST", {{u"ID", 2, false}}, 99);
    project.InsertDataRow(u"LOST", {{u"ID", u"1"}, {u"M_SYN", u"N"}});

    // OUTGOING comes first in the list to show that its finished export survives the later
    // failure, and INCOMING is there to show that no import starts after it.
    const Outcome outcome = RunOnline(TableList({{u"OUTGOING", u"0"}, {u"LOST", u"0"}}), TableList({{u"INCOMING"}}));
    EXPECT_EQ(outcome.code, -407);
    EXPECT_EQ(outcome.location, u"3.39");
    EXPECT_EQ(Statements(), (std::vector<std::string>{"Insert Into OUTGOING(ID, NAME) Values(1, 'out')"}));
    EXPECT_EQ(project.QueryData(u"Select M_SYN From OUTGOING"), (Rows{{u"Y"}}));
    EXPECT_EQ(project.QueryData(u"Select M_SYN From LOST"), (Rows{{u"N"}}));
    EXPECT_TRUE(project.QueryData(u"Select ID From INCOMING").empty());
}

TEST_F(OnlineRunTest, AServerThatRefusesTheConnectionFailsTheFirstTable)
{
    // The peer answers the identification with a refusal, so the run fails while connecting,
    // before a row is sent or marked.
    peer->SetIdentificationAnswer("NOTOKTerminal unknown");
    const Outcome outcome = RunOnline(TableList({{u"OUTGOING", u"0"}}), CString());
    EXPECT_EQ(outcome.code, -201);
    EXPECT_EQ(outcome.location, u"3.40");
    // The 59 characters end just before the line break, so the detail that follows is not
    // compared.
    EXPECT_EQ(outcome.message.Left(59), CString(u"Error exporting table! Unable to connect to remote database\r\n").Left(59));
    EXPECT_EQ(project.QueryData(u"Select M_SYN From OUTGOING"), (Rows{{u"N"}}));
}

TEST_F(OnlineRunTest, TheDialUpConnectionIsDialledAndHungUp)
{
    namespace dialup = platform::dialup;
    // The fixture has a single MFSYN row, so no Where is needed. The name must equal the phone
    // book entry added below.
    project.QueryProject(u"Update MFSYN Set SYNNOM = 'Office', SYNTEL = '555'");
    dialup::AddPhoneBookEntry(u"Office");
    const Outcome outcome = RunOnline(TableList({{u"OUTGOING", u"0"}}), CString());
    EXPECT_EQ(outcome.code, 0) << outcome.message.ToUtf8();
    const auto log = dialup::CallLog();
    ASSERT_FALSE(log.empty());
    // A search with rfind from position 0 matches only at the start of an entry, so this counts
    // the entries that begin with the dial text and expects exactly one.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& entry) { return entry.rfind("Dial Office 555", 0) == 0; }), 1);
    EXPECT_EQ(log.back().rfind("HangUp ", 0), 0u) << log.back();
    EXPECT_FALSE(dialup::IsConnected(u"Office")) << "hung up after the run";

    // The scripted failure applies to the next dial only, so it is set after the successful run.
    // The second run then ends at the dialling step with its own code and location.
    dialup::ScriptNextDial(dialup::DialOutcome::Fail);
    const Outcome failed = RunOnline(TableList({{u"OUTGOING", u"0"}}), CString());
    EXPECT_EQ(failed.code, -18);
    EXPECT_EQ(failed.location, u"3.37");
    EXPECT_EQ(failed.message, u"Error connecting to: Office");
}

}  // namespace
}  // namespace online_test
