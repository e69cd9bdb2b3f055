// Acceptance: data entry on the main road. Inputs get their values from expressions (one
// writes it on into its bound variable); the row is saved by the statement builder (22:
// insert, update, select) and a free SQL text (59); failing statements are read back
// through ERRORCODE, ERRORMSG, IERRORCODE and ERRORACTIONID, the next statement that
// succeeds clears them, and an action set shares them with its caller unless the project
// turns sharing off.
#include "AcceptanceHarness.h"

namespace acceptance {
namespace {

using testing_support::DataColumn;
using testing_support::kInputControl;
using testing_support::Rows;

constexpr int kSqlStatementCode = 22;
constexpr int kCallActionSetCode = 47;
constexpr int kExecuteSqlCode = 59;
constexpr int kReturnValuesCode = 491;

class DataEntryAcceptance : public AcceptanceTest {
protected:
    void SetUp() override
    {
        AcceptanceTest::SetUp();
        project.AddDataTable(1, u"ITEMS", {DataColumn{u"CODE", 1, u"20", u"0", true}, DataColumn{u"QTY", 2, u"8"},
                                           DataColumn{u"NOTE", 1, u"50"}});
    }
};

TEST_F(DataEntryAcceptance, InputsSetByExpressionsAreSavedBy22And59)
{
    project.AddControl(1, 1, kInputControl, u"Code", {{u"PGDIPT", u"1"}});
    // A numeric Input that writes its value into VAR(7).
    project.AddControl(1, 2, kInputControl, u"Qty", {{u"PGDIPT", u"2"}, {u"PGDSVR", u"7"}, {u"PGDYPS", u"40"}});
    OpenForm()
        .Assign(u"VAR(1)", false, Calc({u"6", u"*", u"7"}))
        .Assign(u"CTRL(1)", true, Calc({Text(u"ITEM-"), u"+", u"VAR(1)"}))
        .Assign(u"CTRL(2)", false, Calc({u"VAR(1)", u"+", u"1"}))
        .Insert(u"ITEMS", {{u"CODE", kTextValue, u"CTRL(1)"}, {u"QTY", kNumberValue, u"CTRL(2)"}})
        .ExecuteSql(Calc({Text(u"Update ITEMS Set NOTE = 'saved by 59' Where CODE = '"), u"+", u"CTRL(1)", u"+",
                          Text(u"'")}))
        // 22 kind 2: QTY doubled from the Input's bound variable, the filter an SQL text
        // whose reference to the Input becomes a quoted value.
        .Add(kSqlStatementCode,
             Fields({u"2.4", u"2", u"TBL(ITEMS)",
                     Parts({u"COL(QTY)", kNumberValue, CString(), Calc({u"VAR(7)", u"*", u"2"})}),
                     u"CODE = CTRL(1)", u"0", u"1"}))
        // 22 kind 3: the row read back into TVAR(5) (text) and TVAR(6) (number).
        .Add(kSqlStatementCode, Fields({u"2.4", u"3",
                                        Parts({u"TBL(ITEMS)", u"COL(NOTE),COL(QTY)", u"1,2", u",", u",",
                                               u"TVAR(5),TVAR(6)"}),
                                        u"CODE = CTRL(1)", u"0", u"0"}))
        .ExecuteSql(Text(u"Select Count(*), Max(QTY) From ITEMS"), Items({u"TVAR(1)", u"TVAR(2)"}))
        .Note(u"code input", u"CTRL(1)")
        .Note(u"bound variable", u"VAR(7)")
        .Note(u"read note", u"TVAR(5)")
        .Note(u"read quantity", u"TVAR(6)")
        .Note(u"rows", u"TVAR(1)")
        .Note(u"largest", u"TVAR(2)")
        .Note(u"record count", u"RECORDCOUNT")
        .Note(u"error code", u"ERRORCODE")
        .CloseAllPages();
    RunToEnd();

    EXPECT_EQ(project.QueryData(u"Select CODE, QTY, NOTE, M_SYN From ITEMS"),
              (Rows{{u"ITEM-42", u"86", u"saved by 59", u"N"}}))
        << "the builder's insert and update mark the row unsent";
    EXPECT_EQ(ReadFindings(), (Findings{{"code input", "ITEM-42"},
                                        {"bound variable", "43"},
                                        {"read note", "saved by 59"},
                                        {"read quantity", "86"},
                                        {"rows", "1"},
                                        {"largest", "86"},
                                        {"record count", "1"},
                                        {"error code", "0"}}));
}

TEST_F(DataEntryAcceptance, AFailingStatementIsReadBackThroughTheErrorVariables)
{
    struct Case {
        const char* name;
        int code;
        CString parameter;
        const char* errorCode;
        const char* location;
        const char* message;  // the whole message, or its first line when `messageStart`
        bool messageStart;
    };
    const Case cases[] = {
        {"a free SQL text naming no column", kExecuteSqlCode,
         Fields({CString(), Text(u"Select Nope From ITEMS"), CString(), u"0"}),
         "-103", "1.174", "Error executing an SQL query!", true},
        {"an insert into a column the table lacks", kSqlStatementCode,
         Fields({u"3.0", u"1", u"TBL(ITEMS)", Parts({u"COL(Nope)", kTextValue, CString(), Text(u"x")}), u"0", u"1"}),
         "-103", "1.133", "Error executing an SQL query!", true},
        {"a delete without a filter where the project forbids it", kSqlStatementCode,
         Fields({u"3.0", u"4", u"TBL(ITEMS)", CString()}), "-104", "1.131",
         "Error executing an SQL query!\r\nThis is a safety feature from Quorvel to prevent a delete statment offline "
         "without a filter!\r\nPlease contact your software vendor.",
         false},
    };
    project.SetParameter(u"BLOCK_DEL_UP_NO_WHERE_OFF", u"1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is a project of its own: its opening actions, its data.
        project.QueryProject(u"Delete From MFACT");
        project.QueryData(u"Delete From FOUND");
        project.QueryData(u"Delete From ITEMS");
        project.InsertDataRow(u"ITEMS", {{u"CODE", u"KEEP"}, {u"QTY", u"1"}});
        ActionList actions = OpenForm();
        actions.Add(c.code, c.parameter);
        const int failingAction = actions.LastActionId();
        actions.Assign(u"TVAR(1)", false, u"ERRORCODE")
            .Assign(u"TVAR(2)", true, u"ERRORMSG")
            .Assign(u"TVAR(3)", true, u"IERRORCODE")
            .Assign(u"TVAR(4)", false, u"ERRORACTIONID")
            .ExecuteSql(Text(u"Select 1"))
            .Assign(u"TVAR(5)", false, u"ERRORCODE")
            .Note(u"code", u"TVAR(1)")
            .Note(u"message", u"TVAR(2)")
            .Note(u"location", u"TVAR(3)")
            .Note(u"action", u"TVAR(4)")
            .Note(u"after a success", u"TVAR(5)")
            .CloseAllPages();
        RunToEnd();

        const Findings findings = ReadFindings();
        ASSERT_EQ(findings.size(), 5u);
        EXPECT_EQ(findings[0].second, c.errorCode);
        const std::string message = findings[1].second;
        if (c.messageStart)
            EXPECT_EQ(message.substr(0, message.find("\r\n")), c.message) << message;
        else
            EXPECT_EQ(message, c.message);
        EXPECT_EQ(findings[2].second, c.location);
        EXPECT_EQ(findings[3].second, std::to_string(failingAction));
        EXPECT_EQ(findings[4].second, "0");
        EXPECT_EQ(project.QueryData(u"Select CODE From ITEMS"), (Rows{{u"KEEP"}})) << "the failure changed no row";
    }
}

TEST_F(DataEntryAcceptance, ErrorsCarryOverIntoAndOutOfAnActionSetUnlessTheProjectTurnsThatOff)
{
    // The caller's statement fails, then ASET(1) hands back the error action id it sees
    // at its start and fails a statement of its own; the caller then reads the id again.
    struct Case {
        const char* name;
        const char16_t* keywordState;  // GLOBAL_KEYWORD_STATE; empty: not set
        bool shared;
    };
    const Case cases[] = {{"shared by default", u"", true}, {"each list its own", u"0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project.QueryProject(u"Delete From MFACT");
        project.QueryProject(u"Delete From MFTER Where TERPAR = 'GLOBAL_KEYWORD_STATE'");
        project.QueryData(u"Delete From FOUND");
        if (*c.keywordState != u'\0')
            project.SetParameter(u"GLOBAL_KEYWORD_STATE", c.keywordState);
        ActionList caller = OpenForm();
        caller.ExecuteSql(Text(u"Select Nope From ITEMS"));
        const CString callerAction = CString::Formatted(u"%d", caller.LastActionId());
        caller.Add(kCallActionSetCode, Fields({u"ASET(1)", u"0", CString(), Items({u"TVAR(1)"}), CString()}))
            .Assign(u"TVAR(2)", false, u"ERRORACTIONID")
            .Note(u"the set saw", u"TVAR(1)")
            .Note(u"the caller sees", u"TVAR(2)")
            .CloseAllPages();
        ActionList set(project, 1, u"P_1");
        set.Assign(u"TVAR(1)", false, u"ERRORACTIONID").ExecuteSql(Text(u"Select Nope From ITEMS"));
        const CString setAction = CString::Formatted(u"%d", set.LastActionId());
        set.Add(kReturnValuesCode, Fields({Items({Parts({u"2", u"TVAR(1)"})})}));
        RunToEnd();

        const Findings findings = ReadFindings();
        ASSERT_EQ(findings.size(), 2u);
        EXPECT_EQ(findings[0].second, c.shared ? callerAction.ToUtf8() : "0");
        EXPECT_EQ(findings[1].second, (c.shared ? setAction : callerAction).ToUtf8());
    }
}

}  // namespace
}  // namespace acceptance
