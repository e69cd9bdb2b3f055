// Reference assignment as one table of cases over a page with controls, LVAR, the
// project's VAR table and declared variable names in a real project database; and the
// name and schema lookups that serve it.
#include "actions/NameLookups.h"
#include "actions/ReferenceAssignment.h"
#include "platform/Settings.h"
#include "runtime/Database.h"
#include "support/FakeCommandPage.h"
#include "support/ProjectFixture.h"

#include <gtest/gtest.h>

namespace {

using testing_support::FakeCommandPage;
using testing_support::ProjectFixture;

// Runs AssignToReference over a table of references and reads the target back from the page, the
// run's context or the variable tables, then exercises the lookups that turn names into indices
// and column names into types. SetUp writes the project database, closes it and opens it again
// through m_database, which the fake page then uses to resolve DYN_VAR and DYN_LVAR names. The
// tests share that database and page, so the table test empties the variable stores and restores
// the controls before each case. The last test needs no fixture: it edits SQL text only.
class ReferenceAssignmentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The index a name resolves to is what the cases expect: total gives 12. O'Brien carries
        // an apostrophe, so a lookup that pasted the name unescaped into SQL would break on it.
        // far points at 1000, one past the last index the VAR cases accept.
        m_project.Insert(u"MFVAR", {{u"VARNOM", u"total"}, {u"VARIDV", u"12"}});
        m_project.Insert(u"MFVAR", {{u"VARNOM", u"O'Brien"}, {u"VARIDV", u"13"}});
        m_project.Insert(u"MFVAR", {{u"VARNOM", u"far"}, {u"VARIDV", u"1000"}});
        // LVRIDJ ties a local name to a page. On page 1 the name line gives 4, while other belongs
        // to page 2 and must not be found from page 1.
        m_project.Insert(u"MFLVR", {{u"LVRIDJ", u"1"}, {u"LVRNOM", u"line"}, {u"LVRIDV", u"4"}});
        m_project.Insert(u"MFLVR", {{u"LVRIDJ", u"2"}, {u"LVRNOM", u"other"}, {u"LVRIDV", u"5"}});
        // The second value of each column is its type: CODE is 1 and QTY is 2, the numbers
        // GetColumnType must return.
        m_project.AddDataTable(1, u"ORDERS", {{u"CODE", 1, u"10", u"0", true}, {u"QTY", 2}});
        // The fixture finishes with the file here, before m_database opens the same path.
        m_project.Close();
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // database that did not open.
        ASSERT_TRUE(m_database.Open(m_project.ProjectDevicePath(),
                                    platform::GetSecretSetting(platform::SecretSetting::ProjectKey),
                                    kDatabaseBusyTimeoutMs, false));
        m_page.environment.projectDatabase = &m_database;
        m_page.AddControl(7, u"Amount", u"old");
        // Control 0 is there to catch a refused reference that falls back to id 0: its value would
        // no longer be old.
        m_page.AddControl(0, u"Zero", u"old");
        m_context = m_page.MakeContext();
    }

    // Members are destroyed in reverse order: the context goes before the page, and the page,
    // which holds a plain pointer to m_database, before the database. Keep this order when adding
    // members.
    ProjectFixture m_project;
    Database m_database;
    FakeCommandPage m_page;
    std::unique_ptr<ExecutionContext> m_context;
};

// Where a case's value must land (or must not).
enum class Slot { None, Run, Control, Global, Local };

// Each case makes one assignment and reads one slot back; a refused case is also checked for side
// effects in the other stores.
TEST_F(ReferenceAssignmentTest, EveryReferenceKind)
{
    struct Case {
        const char16_t* reference;
        const char16_t* value;
        bool isText;
        // False passes a null context. TVAR(3) is then refused, whereas VAR(4) still succeeds
        // because its value goes to the page's main table.
        bool withContext;
        int32_t result;
        Slot slot;
        // Unused when the slot is None.
        int index;                  // slot index or control id
        const char16_t* stored;     // what the slot reads afterwards
        uint8_t flag;               // its type flag (variables only)
    };
    // With isText false, yes, true, no and false in any of the spellings listed become 1 or 0, but
    // only as the exact word: "yes " with its trailing blank is stored unchanged, still flagged as
    // a number. With isText true, yes stays yes. The limits come in pairs: 99 is stored and 100
    // refused for TVAR and LVAR, 999 and 1000 for VAR. VAR(abc) counts as index 0.
    const Case cases[] = {
        {u"TVAR(5)", u"abc", true, true, 1, Slot::Run, 5, u"abc", kVariableText},
        {u"tvar(6)", u"Yes", false, true, 1, Slot::Run, 6, u"1", kVariableNumber},
        {u"TVAR(7)", u"TRUE", false, true, 1, Slot::Run, 7, u"1", kVariableNumber},
        {u"TVAR(8)", u"no", false, true, 1, Slot::Run, 8, u"0", kVariableNumber},
        {u"TVAR(9)", u"yes ", false, true, 1, Slot::Run, 9, u"yes ", kVariableNumber},
        {u"TVAR(10)", u"yes", true, true, 1, Slot::Run, 10, u"yes", kVariableText},
        {u"TVAR(99)", u"last", true, true, 1, Slot::Run, 99, u"last", kVariableText},
        {u"TVAR(100)", u"x", true, true, 0, Slot::None, 0, u"", kVariableText},
        {u"TVAR(-1)", u"x", true, true, 0, Slot::None, 0, u"", kVariableText},
        {u"TVAR(3)", u"x", true, false, 0, Slot::Run, 3, u"", kVariableText},
        {u"CTRL(7)", u"O'Brien", true, true, 1, Slot::Control, 7, u"O'Brien", 0},
        {u"ctrl(7)", u"false", false, true, 1, Slot::Control, 7, u"0", 0},
        {u"CTRL(8)", u"x", true, true, 0, Slot::None, 0, u"", 0},
        {u"VAR(999)", u"v", true, true, 1, Slot::Global, 999, u"v", kVariableText},
        {u"VAR(1000)", u"v", true, true, 0, Slot::None, 0, u"", 0},
        {u"VAR(abc)", u"zero", true, true, 1, Slot::Global, 0, u"zero", kVariableText},
        {u"VAR(4)", u"3.5", false, false, 1, Slot::Global, 4, u"3.5", kVariableNumber},
        {u"LVAR(99)", u"l", true, true, 1, Slot::Local, 99, u"l", kVariableText},
        {u"LVAR(100)", u"l", true, true, 0, Slot::None, 0, u"", 0},
        {u"DYN_CTRL(\"Amount\")", u"dyn", true, true, 1, Slot::Control, 7, u"dyn", 0},
        {u"DYN_CTRL(\"Missing\")", u"dyn", true, true, 0, Slot::None, 0, u"", 0},
        {u"DYN_VAR(\"total\")", u"42", false, true, 1, Slot::Global, 12, u"42", kVariableNumber},
        {u"DYN_VAR(\"O'Brien\")", u"q", true, true, 1, Slot::Global, 13, u"q", kVariableText},
        {u"DYN_VAR(\"nothing\")", u"42", true, true, 0, Slot::None, 0, u"", 0},
        {u"DYN_VAR(\"far\")", u"42", true, true, 0, Slot::None, 0, u"", 0},
        {u"DYN_LVAR(\"line\")", u"l4", true, true, 1, Slot::Local, 4, u"l4", kVariableText},
        {u"DYN_LVAR(\"other\")", u"l5", true, true, 0, Slot::None, 0, u"", 0},
        {u"", u"x", true, true, 0, Slot::None, 0, u"", 0},
        {u"FIELD(1)", u"x", true, true, 0, Slot::None, 0, u"", 0},
        {u"RVAR(1)", u"x", true, true, 0, Slot::None, 0, u"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.reference).ToUtf8());
        // A new context gives each case empty temporaries; the resets below do the same for the
        // page's own stores, so a value read back can only come from this case.
        auto context = m_page.MakeContext();
        m_page.globals.MainTable().Reset();
        m_page.localVariables.Reset();
        for (BoundControl& control : m_page.controls)
            control.value = u"old";

        // The fourth argument asks for the type flag to be set along with the value; the next test
        // passes false there.
        EXPECT_EQ(AssignToReference(m_page, c.reference, c.value, true, c.isText,
                                    c.withContext ? context.get() : nullptr),
                  c.result);

        switch (c.slot) {
        case Slot::Run:
            // This reads the context even when the call was given none: for TVAR(3) it shows that
            // slot 3 stayed empty.
            EXPECT_EQ(context->GetTemporary(c.index), CString(c.stored));
            EXPECT_EQ(context->GetTemporaryType(c.index), c.flag);
            break;
        case Slot::Control: EXPECT_EQ(m_page.ControlValue(c.index), CString(c.stored)); break;
        case Slot::Global:
            EXPECT_EQ(m_page.globals.MainTable().GetValue(c.index), CString(c.stored));
            EXPECT_EQ(m_page.globals.MainTable().GetFlag(c.index), c.flag);
            break;
        case Slot::Local:
            EXPECT_EQ(m_page.localVariables.GetValue(c.index), CString(c.stored));
            EXPECT_EQ(m_page.localVariables.GetFlag(c.index), c.flag);
            break;
        case Slot::None: break;
        }
        if (c.result == 0) {
            // A refusal changes nothing anywhere.
            EXPECT_EQ(m_page.ControlValue(7), CString(u"old"));
            EXPECT_EQ(m_page.ControlValue(0), CString(u"old"));
            // Index 0 would reveal a fallback, 12 and 13 are the declared names' targets and 999
            // is the last slot.
            for (int index : {0, 12, 13, 999})
                EXPECT_TRUE(m_page.globals.MainTable().GetValue(index).IsEmpty());
            for (int index : {0, 4, 5, 99})
                EXPECT_TRUE(m_page.localVariables.GetValue(index).IsEmpty());
        }
    }
}

// The slot starts as a number, so storing text without asking for the type must change the value
// and leave kVariableNumber in place.
TEST_F(ReferenceAssignmentTest, WithoutSetTypeTheFlagStays)
{
    m_context->SetTemporary(2, u"", true, kVariableNumber);
    EXPECT_EQ(AssignToReference(m_page, u"TVAR(2)", u"text", false, true, m_context.get()), 1);
    EXPECT_EQ(m_context->GetTemporary(2), CString(u"text"));
    EXPECT_EQ(m_context->GetTemporaryType(2), kVariableNumber);
}

// The context's prefix decides which VAR table is written. It is given as "ORDERS." with the dot,
// while Resolve takes the bare name; index 3 of the main table must stay empty.
TEST_F(ReferenceAssignmentTest, ALinkedProjectsContextStoresIntoItsOwnVarTable)
{
    m_page.globals.SetLinkedProjects(u"ORDERS");
    auto linked = MakeExecutionContext(m_page.globals, u"ORDERS.");
    EXPECT_EQ(AssignToReference(m_page, u"VAR(3)", u"linked", true, true, linked.get()), 1);
    EXPECT_EQ(m_page.globals.Resolve(u"ORDERS")->GetValue(3), CString(u"linked"));
    EXPECT_TRUE(m_page.globals.MainTable().GetValue(3).IsEmpty());
}

// The flag picks the table: false searches the project's variables, true the local ones of the
// page given as text. A miss, an unknown schema prefix and a null database each come back as -1.
TEST_F(ReferenceAssignmentTest, VariableNamesAreLookedUpPerPageAndProject)
{
    EXPECT_EQ(FindVariableIndexByName(&m_database, u"1", u"total", false, u""), 12);
    EXPECT_EQ(FindVariableIndexByName(&m_database, u"1", u"line", true, u""), 4);
    EXPECT_EQ(FindVariableIndexByName(&m_database, u"1", u"other", true, u""), -1) << "declared for page 2 only";
    EXPECT_EQ(FindVariableIndexByName(&m_database, u"2", u"other", true, u""), 5);
    EXPECT_EQ(FindVariableIndexByName(&m_database, u"1", u"O'Brien", false, u""), 13);
    EXPECT_EQ(FindVariableIndexByName(&m_database, u"1", u"total", false, u"ORDERS."), -1) << "no such schema";
    EXPECT_EQ(FindVariableIndexByName(nullptr, u"1", u"total", false, u""), -1);
}

TEST_F(ReferenceAssignmentTest, ColumnTypesAndTheirMessages)
{
    Database& project = m_database;
    std::vector<CString> shown;
    // Messages are collected in call order, so the three failing calls below line up with shown[0]
    // to shown[2].
    const ShowMessageFunction show = [&shown](const CString& text) { shown.push_back(text); };
    EXPECT_EQ(GetColumnType(&project, u"ORDERS", u"QTY", u"", show), 2);
    EXPECT_EQ(GetColumnType(&project, u"ORDERS", u"CODE", u"", show), 1);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(GetColumnType(&project, u"ORDERS", u"NOPE", u"", show), -1);
    EXPECT_EQ(GetColumnType(&project, u"NOPE", u"QTY", u"", show), -1);
    EXPECT_EQ(GetColumnType(&project, u"ORDERS", u"QTY", u"GONE.", show), -1);
    ASSERT_EQ(shown.size(), 3u);
    // A missing column and a missing table give the same message; an unknown schema prefix gives
    // the read error instead.
    EXPECT_EQ(shown[0], CString(kColumnTypeMissingTable));
    EXPECT_EQ(shown[1], CString(kColumnTypeMissingTable));
    EXPECT_EQ(shown[2], CString(kColumnTypeReadError));
}

// The table is looked for after the last FROM, ignoring case, so b is found in "A, B" and nothing
// is added. Otherwise a comma, the prefix, the name and the optional lock hint are appended: B
// with quotes, prefix P. and noLock gives , P."B"(nolock). A statement with no FROM gets the same
// addition at its end.
TEST(AddTableToFromClauseTest, JoinsATableOnceToTheLastFromClause)
{
    struct Case {
        const char16_t* statement;
        const char16_t* table;
        bool quote;
        bool noLock;
        const char16_t* prefix;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"SELECT A.X FROM A", u"B", false, false, u"", u"SELECT A.X FROM A, B"},
        {u"SELECT A.X FROM A, B", u"b", false, false, u"", u"SELECT A.X FROM A, B"},
        {u"SELECT A.X FROM A", u"A", false, false, u"", u"SELECT A.X FROM A"},
        {u"Select \"A\".\"X\" From \"A\"", u"B", true, true, u"P.", u"Select \"A\".\"X\" From \"A\", P.\"B\"(nolock)"},
        {u"Select \"A\".\"X\" From \"a\"", u"A", true, false, u"", u"Select \"A\".\"X\" From \"a\""},
        // B is named only in the outer select list, before the last FROM: joined again.
        {u"SELECT (SELECT B.Y FROM C) FROM D", u"B", false, false, u"", u"SELECT (SELECT B.Y FROM C) FROM D, B"},
        {u"SELECT X", u"B", false, true, u"dbo.", u"SELECT X, dbo.B(nolock)"},
    };
    for (const Case& c : cases) {
        CString statement = c.statement;
        AddTableToFromClause(&statement, c.table, c.quote, c.noLock, c.prefix);
        EXPECT_EQ(statement, CString(c.expected)) << CString(c.statement).ToUtf8();
    }
    // A null statement must simply return; with no result to compare, a crash would be the
    // failure.
    AddTableToFromClause(nullptr, u"B", true, false, u"");
}

}  // namespace
