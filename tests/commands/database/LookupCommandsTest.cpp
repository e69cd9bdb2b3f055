// The lookup Input's query and the record lookup over a handle, on real files.
#include "CommandTestSupport.h"

#include "actions/NameLookups.h"
#include "commands/database/LookupCommands.h"
#include "commands/database/TableCommands.h"
#include "runtime/TableHandle.h"

namespace command_tests {
namespace {

// Checks two kinds of lookup over the same few rows. FillInputFromQuery takes a table, a result
// column, a key column and a key expression and returns a text, while CmdTableLookup moves the row
// position of a handle kept in m_page. SetUp fills the tables, binds three controls and then
// builds the handles from them. The position outlives a lookup, so the record cases depend on
// their order.
class LookupCommandsTest : public DatabaseCommandTest {
protected:
    void SetUp() override
    {
        m_fixture.AddDataTable(1, u"CLI", {{u"CODE", 1, u"10", u"0", true}, {u"NAME", 1}, {u"QTY", 3}});
        m_fixture.AddDataTable(2, u"ITEMS", {{u"ID", 2, u"10", u"0", true}, {u"NOTE", 1}});
        m_fixture.InsertDataRow(u"CLI", {{u"CODE", u"A1"}, {u"NAME", u"Ana"}, {u"QTY", u"5"}});
        // Written as 5.0 while the record lookup asks for 5, so a match needs QTY treated as a
        // number.
        m_fixture.InsertDataRow(u"CLI", {{u"CODE", u"O'B"}, {u"NAME", u"O'Brien"}, {u"QTY", u"5.0"}});
        m_fixture.InsertDataRow(u"CLI", {{u"CODE", u"C3"}, {u"NAME", u"O'Brien"}, {u"QTY", u"7"}});
        m_fixture.InsertDataRow(u"ITEMS", {{u"ID", u"12"}, {u"NOTE", u"twelve"}});
        m_fixture.AddPage(1, u"Clients", true);
        for (const auto& [id, column] : {std::pair{1, u"CODE"}, std::pair{2, u"NAME"}, std::pair{3, u"QTY"}}) {
            m_fixture.AddControl(1, id, testing_support::kInputControl, column,
                                 {{u"PGDSID", u"CLI"}, {u"PGDDFD", column}});
            BoundControl& control = m_page.AddControl(id, column);
            control.sourceTable = u"CLI";
            control.dataField = column;
        }
        OpenDatabases();
        // The handles are built from m_page.controls, so the loop above must have run. Its order
        // gives CODE index 0, NAME 1 and QTY 2.
        m_page.handles = CreateTableHandles(&m_host, u"1", u"", m_page.controls, {});
    }

    CString Current(int column) { return ResultGetCell(&m_page.handles.at(0).rows, column, -1); }
};

TEST_F(LookupCommandsTest, LookupInputsShowTheFirstMatch)
{
    EXPECT_EQ(FillInputFromQuery(m_page, u"CLI", u"NAME", u"CODE", u"\"O'B\""), CString(u"O'Brien"));
    EXPECT_EQ(FillInputFromQuery(m_page, u"ITEMS", u"NOTE", u"ID", u"12"), CString(u"twelve"));
    // Pasted unchanged into a condition, this key would hold for every row and bring back
    // "twelve".
    EXPECT_EQ(FillInputFromQuery(m_page, u"ITEMS", u"NOTE", u"ID", u"0 Or 1=1"), CString()) << "not a number";
    EXPECT_EQ(FillInputFromQuery(m_page, u"CLI", u"NAME", u"CODE", u"\"x' Or '1'='1\""), CString());
    EXPECT_TRUE(m_page.messages.empty());
    EXPECT_EQ(FillInputFromQuery(m_page, u"GONE", u"NAME", u"CODE", u"\"A1\""), CString());
    ASSERT_EQ(m_page.messages.size(), 2u);
    EXPECT_EQ(m_page.messages[0], CString(kColumnTypeMissingTable)) << "the key goes on as a text";
    EXPECT_TRUE(m_page.messages[1].Left(29) == CString(u"Error filling an input box!\r\n"));
}

TEST_F(LookupCommandsTest, RecordLookupMovesTheCursor)
{
    struct Case {
        const char16_t* parameters;
        int32_t error;
        const char16_t* location;
        const char16_t* code;  // current CODE afterwards
    };
    // Order matters: a failed search leaves the cursor alone, so both -301 rows still show the C3
    // reached before them. QTY 5 also fits A1 and the NAME also fits C3, but only O'B meets both
    // conditions. The handle has no column NOPE, which matches 0 or an empty text but not 3; such
    // a match gives the first row, as does an empty condition list.
    const Case cases[] = {
        {u"TBL(cli)¤NAME§1§\"O'Brien\"", 0, u"", u"O'B"},
        {u"TBL(CLI)¤QTY§2§5¦NAME§1§\"O'Brien\"", 0, u"", u"O'B"},
        {u"TBL(CLI)¤QTY§2§7", 0, u"", u"C3"},
        {u"TBL(CLI)¤NAME§1§\"o'brien\"", -301, u"1.1493", u"C3"},
        {u"TBL(CLI)¤NOPE§2§3", -301, u"1.1493", u"C3"},
        {u"TBL(CLI)¤NOPE§2§0", 0, u"", u"A1"},
        {u"TBL(CLI)¤NOPE§1§\"\"", 0, u"", u"A1"},
        {u"TBL(CLI)¤QTY§2§7", 0, u"", u"C3"},
        {u"TBL(CLI)¤", 0, u"", u"A1"},
        {u"TBL(NONE)¤QTY§2§7", 0, u"", u"A1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Fields(c.parameters).ToUtf8());
        ClearError(&m_page.errors);
        CmdTableLookup(m_page, Args(Fields(c.parameters)));
        EXPECT_EQ(Error().code, c.error);
        EXPECT_EQ(Error().location, CString(c.location));
        EXPECT_EQ(Current(0), CString(c.code));
    }
    // Table and column names match in any letter case.
    EXPECT_EQ(FindBoundColumnIndex(m_page, u"cli", u"qty"), 2);
    EXPECT_EQ(FindBoundColumnIndex(m_page, u"CLI", u"NOPE"), -1);
}

}  // namespace
}  // namespace command_tests
