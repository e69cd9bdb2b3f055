// The local schema synchronisation of an installation on a fixture project's data
// database: tables created, rebuilt with their rows, kept; indexes created, replaced and
// dropped; hostile names and broken sizes; a failing run leaves the data database as it
// was, and a second run after a good one changes nothing.
#include "TransferTestSupport.h"

#include "platform/ui/MessageBox.h"
#include "sync/transfer/DataTransfer.h"
#include "platform/TextRules.h"

#include <cctype>
#include <functional>
#include <utility>

namespace sync_transfer_test {
namespace {

// Runs the local schema synchronisation against a fixture data database and compares what it
// leaves behind: the statements in sqlite_master, the rows of a table and the texts of the message
// boxes. A case first brings the database into step with the definitions by one good run, then
// makes its change and runs again. After a good run another one must leave the schema alone; after
// a failed one the schema must equal the text taken before it. Box texts pile up in m_messages
// until Messages() takes them.
class LocalSchemaTest : public TransferTest {
protected:
    bool Sync()
    {
        DataTransfer transfer(nullptr, nullptr);
        transfer.appState = &state;
        ui::QueueMessageBoxAnswer(ui::IDOK);  // a failure shows one box
        const bool result = transfer.SyncLocalSchema(state.projectDatabase, state.dataDatabase);
        // Texts are appended with a line end, so several runs add up until Messages() is called,
        // and an expected message in the cases ends in a line end too.
        for (const auto& box : ui::TakeMessageBoxLog())
            m_messages += box.text.ToUtf8() + "\n";
        // A good run shows no box and leaves the queued answer unused; cleared here, it cannot
        // answer a box of a later run.
        ui::ClearMessageBoxScript();
        return result;
    }

    // Every object of the data database with its statement, by name.
    std::string Schema()
    {
        std::string text;
        // The sqlite_autoindex entries are made by SQLite itself for keys, so they are left out,
        // as is the temporary table named here. The order by name makes two results comparable as
        // plain text.
        for (const auto& row :
             project.QueryData(u"Select type, name, sql From sqlite_master Where name Not Like 'sqlite_autoindex%' "
                               u"And name <> '_Quorvel_Temp_Table_For_Data_Transfer_' Order By name"))
            text += Describe(row) + "\n";
        return text;
    }

    // The message boxes shown since the last call.
    std::string Messages() { return std::exchange(m_messages, std::string()); }

    // SQLite keeps the leading words of a statement in capitals: texts compared in capitals.
    static std::string Upper(std::string text)
    {
        for (char& c : text)
            c = ToUpperAscii(c);
        return text;
    }

    // Adds one column of an index to the definitions. Way 1 becomes Asc and 2 becomes Desc; table
    // T with index id 7 gives the name INDEX_T_7.
    void AddIndex(int tableId, int indexId, const CString& table, const CString& column, int way, int order)
    {
        ASSERT_TRUE(project.Insert(u"MFIND", {{u"INDIDO", IntToString(tableId)},
                                              {u"INDIDI", IntToString(indexId)},
                                              {u"INDTBL", table},
                                              {u"INDCOL", column},
                                              {u"INDWAY", IntToString(way)},
                                              {u"INDORD", IntToString(order)}}));
    }

    std::string m_messages;
};

// One case's own fixture, run inside the table loop.
class LocalSchemaCases : public LocalSchemaTest {
public:
    using LocalSchemaTest::AddIndex;
    using LocalSchemaTest::AddRemoteProfile;
    using LocalSchemaTest::Marks;
    using LocalSchemaTest::Messages;
    using LocalSchemaTest::Open;
    using LocalSchemaTest::project;
    using LocalSchemaTest::Schema;
    using LocalSchemaTest::SetUp;
    using LocalSchemaTest::Sync;
    using LocalSchemaTest::TearDown;
    // GoogleTest declares TestBody pure virtual; this empty body lets the table loop create
    // objects of the class itself and call SetUp and TearDown on them.
    void TestBody() override {}
};

// Table T: key A (text 10), B (integer); index 7 on B; one row ('a', 5) not yet sent.
struct SchemaCase {
    const char* name;
    // Called after the first good run. QueryProject and Insert change the definitions, while
    // QueryData works on the data database itself.
    std::function<void(LocalSchemaCases&)> change;  // what the new project definitions change
    bool result;
    std::vector<std::string> present;  // parts of the schema after the run
    std::vector<std::string> absent;
    std::string rows;     // the rows of T after the run
    std::string message;  // message boxes shown
};


const std::vector<SchemaCase>& Cases()
{
    static const std::vector<SchemaCase> cases = {
        {"unchanged", [](LocalSchemaCases&) {}, true,
         {"Create Table \"T\" (\"A\" NVARCHAR(10), \"B\" INT, M_SYN NVARCHAR(1),PRIMARY KEY (\"A\"))",
          "Create Index \"INDEX_T_7\" On \"T\" (\"B\" Asc)"},
         {}, "[a][5][N]", ""},
        {"column added",
         [](LocalSchemaCases& t) {
             // The order number 3 puts C behind B and before M_SYN. The existing row has no value
             // for it; a NUMERIC column then gets 0, which turns [a][5][N] into [a][5][0][N].
             t.project.Insert(u"MFTBC", {{u"TBCIDO", u"1"}, {u"TBCCOL", u"C"}, {u"TBCTYP", u"3"}, {u"TBCSIZ", u"8"},
                                         {u"TBCDEC", u"2"}, {u"TBCORD", u"3"}});
         },
         true,
         {"\"B\" INT, \"C\" NUMERIC(8,2), M_SYN", "Create Index \"INDEX_T_7\" On \"T\" (\"B\" Asc)"}, {}, "[a][5][0][N]",
         ""},
        {"column removed",
         [](LocalSchemaCases& t) {
             t.project.QueryProject(u"Delete From MFTBC Where TBCCOL = 'B'");
             // Index 7 is on B, so its definition has to leave together with the column.
             t.project.QueryProject(u"Delete From MFIND");
         },
         true, {"Create Table \"T\" (\"A\" NVARCHAR(10), M_SYN NVARCHAR(1),PRIMARY KEY (\"A\"))"}, {"INDEX_T_7"},
         "[a][N]", ""},
        {"case-only rename kept",
         [](LocalSchemaCases& t) { t.project.QueryProject(u"Update MFTBC Set TBCCOL = 'b' Where TBCCOL = 'B'"); },
         true, {"\"B\" INT"}, {}, "[a][5][N]", ""},
        {"index direction changed",
         [](LocalSchemaCases& t) { t.project.QueryProject(u"Update MFIND Set INDWAY = 2"); }, true,
         {"Create Index \"INDEX_T_7\" On \"T\" (\"B\" Desc)"}, {"(\"B\" Asc)"}, "[a][5][N]", ""},
        {"removed index dropped", [](LocalSchemaCases& t) { t.project.QueryProject(u"Delete From MFIND"); }, true,
         {"Create Table \"T\""}, {"INDEX_T_7"}, "[a][5][N]", ""},
        {"stray index with a name that holds no id dropped",
         [](LocalSchemaCases& t) { t.project.QueryData(u"Create Index \"INDEX_T_x\" On \"T\" (\"A\")"); }, true,
         {"INDEX_T_7"}, {"INDEX_T_x"}, "[a][5][N]", ""},
        {"other index kept with its table",
         [](LocalSchemaCases& t) { t.project.QueryData(u"Create Index \"Mine\" On \"T\" (\"A\")"); }, true,
         {"[index][Mine]"}, {}, "[a][5][N]", ""},
        {"other index dropped when the table is rebuilt",
         [](LocalSchemaCases& t) {
             t.project.QueryData(u"Create Index \"Mine\" On \"T\" (\"A\")");
             // The index Mine survives in the case above, where T is not rebuilt. Here the new
             // size forces a rebuild; dropping a table in SQLite drops its indexes, and only
             // INDEX_T_7 has a definition to be created from again.
             t.project.QueryProject(u"Update MFTBC Set TBCSIZ = '20' Where TBCCOL = 'A'");
         },
         true, {"\"A\" NVARCHAR(20)", "INDEX_T_7"}, {"Mine"}, "[a][5][N]", ""},
        {"empty and broken decimal sizes written 0",
         [](LocalSchemaCases& t) {
             t.project.Insert(u"MFTBC", {{u"TBCIDO", u"1"}, {u"TBCCOL", u"C"}, {u"TBCTYP", u"3"}, {u"TBCSIZ", u""},
                                         {u"TBCDEC", u""}, {u"TBCORD", u"3"}});
             // The size is no number and becomes 0, so its bracket and comma cannot close the type
             // and add a column X. The decimals 010 are all digits and are written as they stand,
             // hence NUMERIC(0,010).
             t.project.Insert(u"MFTBC", {{u"TBCIDO", u"1"}, {u"TBCCOL", u"D"}, {u"TBCTYP", u"3"},
                                         {u"TBCSIZ", u"1),X INT"}, {u"TBCDEC", u"010"}, {u"TBCORD", u"4"}});
         },
         true, {"\"C\" NUMERIC(0,0), \"D\" NUMERIC(0,010), M_SYN"}, {"X INT"}, "[a][5][0][0][N]", ""},
        {"text sizes 255 and 256",
         [](LocalSchemaCases& t) {
             // A size of 255 is still written as NVARCHAR, 256 gives NTEXT. Both start as empty
             // text in the existing row.
             t.project.Insert(u"MFTBC", {{u"TBCIDO", u"1"}, {u"TBCCOL", u"C"}, {u"TBCTYP", u"1"},
                                         {u"TBCSIZ", u"255"}, {u"TBCORD", u"3"}});
             t.project.Insert(u"MFTBC", {{u"TBCIDO", u"1"}, {u"TBCCOL", u"D"}, {u"TBCTYP", u"1"},
                                         {u"TBCSIZ", u"256"}, {u"TBCORD", u"4"}});
         },
         true, {"\"C\" NVARCHAR(255), \"D\" NTEXT, M_SYN"}, {}, "[a][5][][][N]", ""},
        {"type 7 rolls everything back",
         [](LocalSchemaCases& t) {
             // A valid index change goes along with the bad column type, to show that the good
             // part of a failed run is not kept either.
             t.project.QueryProject(u"Update MFIND Set INDWAY = 2");
             t.project.Insert(u"MFTBC", {{u"TBCIDO", u"1"}, {u"TBCCOL", u"C"}, {u"TBCTYP", u"7"}, {u"TBCORD", u"3"}});
         },
         false, {"\"B\" INT, M_SYN", "(\"B\" Asc)"}, {"Desc"}, "[a][5][N]", "Invalid column type!\n"},
        {"hostile names stay names",
         [](LocalSchemaCases& t) {
             t.project.Insert(u"MFTAB", {{u"TABIDO", u"2"}, {u"TABTAB", u"Q\"T'x"}, {u"TABIDP", u"0"}});
             // Quoted without doubling, this name would read as two columns, c and d. With each
             // inner quotation mark doubled it stays one column, also in the primary key and in
             // the index.
             t.project.Insert(u"MFTBC", {{u"TBCIDO", u"2"}, {u"TBCCOL", u"c\" INT, \"d"},
                                         {u"TBCTYP", u"2"}, {u"TBCKEY", u"1"}, {u"TBCORD", u"1"}});
             t.AddIndex(2, 3, u"Q\"T'x", u"c\" INT, \"d", 2, 1);
         },
         true,
         {"Create Table \"Q\"\"T'x\" (\"c\"\" INT, \"\"d\" INT, M_SYN NVARCHAR(1),PRIMARY KEY "
          "(\"c\"\" INT, \"\"d\"))",
          "Create Index \"INDEX_Q\"\"T'x_3\" On \"Q\"\"T'x\" (\"c\"\" INT, \"\"d\" Desc)"},
         {}, "[a][5][N]", ""},
        {"table of a remote profile left alone",
         [](LocalSchemaCases& t) {
             t.AddRemoteProfile();
             // R carries this profile number in TABIDP, the local tables carry 0. R has a proper
             // column, so only its profile keeps it out of the data database.
             t.project.QueryProject(u"Update MFODB Set ODBNUM = 1");
             t.project.Insert(u"MFTAB", {{u"TABIDO", u"2"}, {u"TABTAB", u"R"}, {u"TABIDP", u"1"}});
             t.project.Insert(u"MFTBC", {{u"TBCIDO", u"2"}, {u"TBCCOL", u"Z"}, {u"TBCTYP", u"2"}, {u"TBCORD", u"1"}});
         },
         true, {"Create Table \"T\""}, {"\"R\""}, "[a][5][N]", ""},
        {"table without columns fails",
         [](LocalSchemaCases& t) {
             t.project.QueryProject(u"Update MFIND Set INDWAY = 2");
             t.project.Insert(u"MFTAB", {{u"TABIDO", u"2"}, {u"TABTAB", u"E"}, {u"TABIDP", u"0"}});
         },
         false, {"(\"B\" Asc)"}, {"\"E\""}, "[a][5][N]", "Error creating table E!\n"},
    };
    return cases;
}

// SetUp and TearDown are called by hand, because GoogleTest calls them only for the outer fixture.
// A failed assertion ends the whole loop, a failed expectation lets the next case run.
TEST_F(LocalSchemaTest, CasesOfChangedDefinitions)
{
    for (const SchemaCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        LocalSchemaCases test;
        test.SetUp();
        test.project.AddDataTable(1, u"T", {{u"A", 1, u"10", u"0", true}, {u"B", 2}});
        test.AddIndex(1, 7, u"T", u"B", 1, 1);
        ASSERT_TRUE(test.project.InsertDataRow(u"T", {{u"A", u"a"}, {u"B", u"5"}, {u"M_SYN", u"N"}}));
        test.Open();
        ASSERT_TRUE(test.Sync()) << test.Messages();  // the index of the fixture table comes in
        test.Messages();
        // Takes back the marks of the first run, so that the count below tells what the second run
        // itself has marked.
        test.project.QueryProject(u"Update MFTAB Set TABSYN = 'N'");

        c.change(test);
        // Taken after the change, since a change may itself create an index in the data database.
        const std::string before = test.Schema();
        EXPECT_EQ(test.Sync(), c.result);
        EXPECT_EQ(test.Messages(), c.message);
        const std::string schema = LocalSchemaTest::Upper(test.Schema());
        for (const std::string& part : c.present)
            EXPECT_NE(schema.find(LocalSchemaTest::Upper(part)), std::string::npos) << part << "\n" << schema;
        for (const std::string& part : c.absent)
            EXPECT_EQ(schema.find(LocalSchemaTest::Upper(part)), std::string::npos) << part << "\n" << schema;
        std::string rows;
        for (const auto& row : test.project.QueryData(u"Select * From T"))
            rows += Describe(row);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(rows.empty() ? "" : test.Marks(u"T"), "N");
        if (c.result) {
            EXPECT_EQ(test.project.QueryProject(u"Select Count(*) From MFTAB Where TABSYN <> 'Y'")[0][0], u"0");
            // A second run finds every table and index equal and changes nothing.
            EXPECT_TRUE(test.Sync());
            EXPECT_EQ(LocalSchemaTest::Upper(test.Schema()), schema);
            EXPECT_EQ(test.Messages(), "");
        } else {
            EXPECT_EQ(schema, LocalSchemaTest::Upper(before));
        }
        test.TearDown();
    }
}

TEST_F(LocalSchemaTest, MissingTablesAreCreatedAndAnEmptyProjectSucceeds)
{
    project.AddDataTable(1, u"Old", {{u"K", 2}});
    Open();
    EXPECT_TRUE(Sync());
    EXPECT_EQ(Upper(Schema()), Upper("[table][Old][Create Table \"Old\" (\"K\" INT, M_SYN NVARCHAR(1))]\n"));
    ASSERT_TRUE(project.Insert(u"MFTAB", {{u"TABIDO", u"3"}, {u"TABTAB", u"New"}, {u"TABIDP", u"0"}}));
    // The text size 010 is written as the number 10, unlike the decimals 010 in the cases above,
    // which keep their zero.
    ASSERT_TRUE(project.Insert(u"MFTBC", {{u"TBCIDO", u"3"}, {u"TBCCOL", u"K"}, {u"TBCTYP", u"1"},
                                          {u"TBCSIZ", u"010"}, {u"TBCKEY", u"1"}, {u"TBCORD", u"1"}}));
    AddIndex(3, 4, u"New", u"K", 2, 1);
    EXPECT_TRUE(Sync());
    EXPECT_EQ(Upper(Schema()),
              Upper("[index][INDEX_New_4][Create Index \"INDEX_New_4\" On \"New\" (\"K\" Desc)]\n"
                    "[table][New][Create Table \"New\" (\"K\" NVARCHAR(10), M_SYN NVARCHAR(1),PRIMARY KEY (\"K\"))]\n"
                    "[table][Old][Create Table \"Old\" (\"K\" INT, M_SYN NVARCHAR(1))]\n"));
    EXPECT_EQ(Messages(), "");
}

// The expression supplies a column of a rebuilt table: the old column when one of that name
// exists, otherwise a constant that suits the new type.
TEST(DataTransferColumns, OldColumnExpressions)
{
    const std::vector<CString> old = {u"A", u"Q\"x", u"M_SYN"};
    // Names match without regard to letter case, but the result has the spelling of the old
    // column, quoted.
    EXPECT_EQ(DataTransfer::OldColumnExpression(old, u"a", u"NVARCHAR(5)"), u"\"A\"");
    EXPECT_EQ(DataTransfer::OldColumnExpression(old, u"q\"X", u"INT"), u"\"Q\"\"x\"");
    for (const char16_t* type : {u"INT", u"numeric(5,2)", u"Real", u"DECIMAL"})
        EXPECT_EQ(DataTransfer::OldColumnExpression(old, u"C", type), u"0") << CString(type).ToUtf8();
    // These types get an empty text. BIGINT is among them, so a type that merely contains INT does
    // not count as a number here.
    for (const char16_t* type : {u"NTEXT", u"NVARCHAR(1)", u"", u"BIGINT"})
        EXPECT_EQ(DataTransfer::OldColumnExpression(old, u"C", type), u"''") << CString(type).ToUtf8();
}

}  // namespace
}  // namespace sync_transfer_test
