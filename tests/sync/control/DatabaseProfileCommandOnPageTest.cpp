// The database connection profile command (134) on real pages of a project whose
// database is held in an exclusive transaction, as a run holds it: each property code
// stored in its MFODB column and read back through the raw library after the run, the
// secrets stored scrambled, an apostrophe kept as a value, the checks before any change
// and the profile stamp under a clock that stands still.
#include "LocalCommandsTestSupport.h"

#include "foundation/TimeStamps.h"

namespace sync_control_test {
namespace {

// Milliseconds since the Unix epoch, a whole number of seconds.
constexpr int64_t kStillUtcMs = 1'781'000'000'000;
// The columns stand in the order of the property codes: property n is at index n - 1, so 7 (the
// port 1433) is row[6]. ODBNOM, at index 11, is written by no row here and shows that a change
// leaves its neighbours alone.
constexpr const char16_t* kProfileColumns =
    u"Select ODBODB, ODBOUS, ODBOPW, ODBDBN, ODBPTH, ODBPRF, ODBPRT, ODBCST, ODBTYP, ODBNUM, ODBOLP, ODBNOM "
    u"From MFODB Where ODBIDP = ?";

// Joins the four fields of the command with the character 2. Property 7 with 1433 gives
// "DBPRF(3)", "7", "1433" and an empty project, whose separator is still written. The value must
// come already encoded, by Fields or ScrambleText.
CString Update(const CString& profile, int property, const CString& value, const CString& project = CString())
{
    return profile + u'\x02' + IntToString(property) + u'\x02' + value + u'\x02' + project;
}

class DatabaseProfileCommandTest : public LocalCommandsTest {
protected:
    void SetUp() override
    {
        LocalCommandsTest::SetUp();
        // Profile 4 takes the malformed synchronization value, so that it cannot overwrite the
        // result in profile 3. The "old" makes a change to ODBODB visible after a refusal.
        for (const char16_t* number : {u"3", u"4"})
            ASSERT_TRUE(project.Insert(u"MFODB", {{u"ODBIDP", number}, {u"ODBNOM", u"Remote"}, {u"ODBODB", u"old"}}));
    }
    // The profile's columns as stored, once the run's connection let go of the file.
    std::vector<CString> Stored(const char16_t* number)
    {
        // The run holds the database exclusively, so its connection must be closed before the
        // second one reads. The state's pointer is cleared first, so it does not outlast the open
        // connection. Call this only after the run; no row gives an empty vector.
        state.projectDatabase = nullptr;
        database.Close();
        const Rows rows = project.QueryProject(kProfileColumns, {number});
        return rows.empty() ? std::vector<CString>{} : rows.front();
    }
};

TEST_F(DatabaseProfileCommandTest, EachPropertyLandsInItsColumnAndRenewsTheStamp)
{
    // The quotes are scrambled along with the text because the parameter is an expression. The
    // stored value unscrambles to the text without them, so it is the evaluated result that is
    // kept.
    const CString password = ScrambleText(u"\"s3cret'pw\"", StoredPasswordKey());
    const CString connection = ScrambleText(u"\"Server=db;Pwd=x\"", StoredPasswordKey());
    CString stamp;
    CString date;
    CString time;
    // The clock stands still only around property 11, so the stamp compared below has to come from
    // that last change, not from an earlier row.
    const PageReports reports = RunOne({
        {134, Update(u"DBPRF(3)", 1, Fields(u"\"server-1\""))},
        {134, Update(u"DBPRF(3)", 2, Fields(u"\"O'Brien\""))},
        {134, Update(u"DBPRF(3)", 3, password)},
        {134, Update(u"DBPRF(3)", 4, Fields(u"\"Stock\""))},
        {134, Update(u"DBPRF(3)", 5, Fields(u"\"\\Data\\x.db\""))},
        {134, Update(u"DBPRF(3)", 6, Fields(u"\"dbo.\""))},
        {134, Update(u"DBPRF(3)", 7, Fields(u"1433"))},
        {134, Update(u"DBPRF(3)", 8, connection)},
        {134, Update(u"DBPRF(3)", 9, Fields(u"2"))},
        {134, Update(u"DBPRF(3)", 10, Fields(u"\"SYN(3)\""), u"PRJ(Shop)")},
        {134, Update(u"DBPRF(4)", 10, Fields(u"\"3\""))},
        FreezeClock(kStillUtcMs),
        {134, Update(u"DBPRF(3)", 11, Fields(u"1"))},
        Check(u"stamp", [&](CMyFormDlg&) {
            // Both readings happen before the clock thaws; afterwards a passing second could make
            // them differ.
            stamp = state.profileStamp.Text();
            GetCurrentDateTime(&date, &time);
        }),
        ThawClock(),
        ReportError(),
    }, true);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], kNoError) << Describe(reports[0]);

    EXPECT_EQ(stamp, date + time) << "the local date and time of the change";
    EXPECT_EQ(stamp.GetLength(), 14);

    const std::vector<CString> row = Stored(u"3");
    ASSERT_EQ(row.size(), 12u);
    EXPECT_EQ(row[0], CString(u"server-1"));
    EXPECT_EQ(row[1], CString(u"O'Brien")) << "an apostrophe is a value, not SQL";
    EXPECT_EQ(UnscrambleText(row[2], StoredPasswordKey()), CString(u"s3cret'pw"));
    EXPECT_EQ(row[2].Find(CString(u"s3cret")), -1) << "never plain text";
    EXPECT_EQ(row[3], CString(u"Stock"));
    EXPECT_EQ(row[4], CString(u"\\Data\\x.db"));
    EXPECT_EQ(row[5], CString(u"dbo."));
    EXPECT_EQ(row[6], CString(u"1433"));
    EXPECT_EQ(UnscrambleText(row[7], StoredPasswordKey()), CString(u"Server=db;Pwd=x"));
    EXPECT_EQ(row[7].Find(CString(u"Server")), -1);
    EXPECT_EQ(row[8], CString(u"2"));
    EXPECT_EQ(row[9], CString(u"3")) << "SYN(3) gives its number";
    EXPECT_EQ(row[10], CString(u"1"));
    EXPECT_EQ(row[11], CString(u"Remote"));
    EXPECT_EQ(Stored(u"4")[9], CString(u"")) << "a bare 3 is not of the form SYN(n)";
}

// The first case has both a missing profile and a bad property and reports -402, so the profile is
// looked up before the property is checked. Codes 0 and 12 lie just outside the range 1 to 11. "3
// Or 1=1" is rejected as a profile number and does not act as a condition.
TEST_F(DatabaseProfileCommandTest, RefusalsComeBeforeAnyChangeAndKeepTheStamp)
{
    struct Case {
        CString parameter;
        const char16_t* code;
        const char16_t* message;  // the beginning of the message
        const char16_t* location;
    };
    const Case cases[] = {
        {Update(u"DBPRF(9)", 12, Fields(u"\"x\"")), u"-402", u"Data base connection profile configuration not found!",
         u"1.455"},
        {Update(u"DBPRF(3)", 12, Fields(u"\"x\"")), u"-6", u"Invalid Parameter Specified!", u"1.456"},
        {Update(u"DBPRF(3)", 0, Fields(u"\"x\"")), u"-6", u"Invalid Parameter Specified!", u"1.456"},
        {Update(u"DBPRF(3)", 1, Fields(u"\"\"")), u"-6",
         u"Invalid Parameter Specified! ODBC Name / Server can't be set to empty!", u"1.1276"},
        {Update(u"DBPRF(3", 2, Fields(u"\"x\"")), u"-401",
         u"Error reading data base connection profile configuration!\r\nInvalid data base connection profile number!",
         u"1.454"},
        {Update(u"DBPRF(3 Or 1=1)", 2, Fields(u"\"x\"")), u"-401",
         u"Error reading data base connection profile configuration!\r\nInvalid data base connection profile number!",
         u"1.454"},
        {Update(u"DBPRF(3)", 2, Fields(u"\"x\""), u"PRJ(Other)"), u"-401",
         u"Error reading data base connection profile configuration!\r\nno such table: Other.MFODB", u"1.454"},
    };
    // A report follows each command, so report i belongs to case i.
    std::vector<Row> rows;
    for (const Case& c : cases) {
        rows.push_back({134, c.parameter});
        rows.push_back(ReportError());
    }
    // The starting text tells a stamp that was read as empty from a check that never ran.
    CString stamp = u"unread";
    rows.push_back(Check(u"stamp", [&](CMyFormDlg&) { stamp = state.profileStamp.Text(); }));
    const PageReports reports = RunOne(rows, true);
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].parameter.ToUtf8());
        ASSERT_EQ(reports[i].size(), 3u);
        EXPECT_EQ(reports[i][0], CString(cases[i].code));
        // Position 0 means the message begins with the expected text; more may follow.
        EXPECT_EQ(reports[i][1].Find(CString(cases[i].message)), 0) << reports[i][1].ToUtf8();
        EXPECT_EQ(reports[i][2], CString(cases[i].location));
    }
    EXPECT_EQ(stamp, CString());
    // The refused rows with a valid property aim at ODBODB (1) and ODBOUS (2), so these two
    // columns would show a change.
    const std::vector<CString> row = Stored(u"3");
    ASSERT_EQ(row.size(), 12u);
    EXPECT_EQ(row[0], CString(u"old"));
    EXPECT_EQ(row[1], CString(u""));
}

}  // namespace
}  // namespace sync_control_test
