// Filters and orders written as expressions, on a real page refreshed by its own
// actions: a Combo, List or Radio group and a Table given the same filter read the same
// rows. FIELD( names and the clauses and IN lists a project keeps in variables stay SQL;
// values keep their apostrophes inside the designer's literals; a control's value never
// becomes SQL, and a variable's piece that would end the statement is only a text.
#include "ListControlsSupport.h"

#include "controls/CMyListCtrl.h"
#include "controls/RadioGroup.h"
#include "platform/ui/MessageBox.h"

namespace controls_test {
namespace {

using testing_support::kInputControl;
using testing_support::kTableControl;
using Codes = std::vector<CString>;

constexpr int kRadioControl = 4;
constexpr int kAssignValueCode = 33;
constexpr int kRefreshPageCode = 21;
constexpr int kCloseFormCode = 23;

// FIELD(table, column) as the designer stores it.
CString Field(const CString& table, const CString& column)
{
    return u"FIELD(" + table + BuildSeparator(u'\x11', kChainArguments, 1) + column + u")";
}

class SqlFilterExpressionTest : public ListControlsTest {
protected:
    void SetUp() override
    {
        ListControlsTest::SetUp();
        project.AddPage(1, u"Filters", true, {{u"PAGEVN", u"X13"}});
        project.AddDataTable(1, u"ITEMS", {DataColumn{u"CODE", 1, u"10", u"0", true}, DataColumn{u"NAME"},
                                           DataColumn{u"CAT"}});
        const std::vector<std::array<const char16_t*, 3>> rows = {{u"1", u"Bolt", u"HW"},
                                                                  {u"2", u"Saw", u"TOOL"},
                                                                  {u"3", u"Glue", u"MISC"},
                                                                  {u"4", u"O'Brien's hook", u"HW"},
                                                                  {u"5", u"Drill", u"TOOL"}};
        for (const auto& [code, name, category] : rows)
            project.InsertDataRow(u"ITEMS", {{u"CODE", code}, {u"NAME", name}, {u"CAT", category}});
    }

    // An answer-list control of `kind` over ITEMS (NAME shown, CODE its value).
    void AddAnswerList(int id, int kind, const CString& filter, const CString& order)
    {
        project.AddControl(1, id, kind, u"L" + IntToString(id),
                           {{u"PGDTOS", u"2"}, {u"PGDCTB", u"ITEMS"}, {u"PGDCCL", u"NAME"}, {u"PGDSFD", u"CODE"},
                            {u"PGDFLT", filter}, {u"PGDORB", order}, {u"PGDYPS", IntToString(id * 2)}});
    }
    // A Table over ITEMS with the columns CODE and NAME.
    void AddTable(int id, const CString& filter, const CString& order)
    {
        project.AddControl(1, id, kTableControl, u"T" + IntToString(id),
                           {{u"PGDTOS", u"2"}, {u"PGDFLT", filter}, {u"PGDORB", order}, {u"PGDWDT", u"200"},
                            {u"PGDHGT", u"60"}, {u"PGDYPS", IntToString(id * 2)}});
        int order_ = 0;
        for (const char16_t* column : {u"CODE", u"NAME"})
            project.Insert(u"MFPTD", {{u"PTDIDC", IntToString(id)}, {u"PTDPAR", u"0"},
                                      {u"PTDORD", IntToString(++order_)}, {u"PTDIDP", u"ITEMS"},
                                      {u"PTDSCI", column}, {u"PTDTXT", column}, {u"PTDWDT", u"80"},
                                      {u"PTDVSB", u"1"}, {u"PTDIPT", u"1"}});
    }
    // Action `order` of the page's X13: code 33 gives the reference the designer's text.
    void Assign(int order, const CString& reference, const CString& text)
    {
        project.AddAction(1, -2, u"X13", order, kAssignValueCode,
                          reference + kSeparator + u"1" + kSeparator + Text(text));
    }

    static Codes TableCodes(CMyListCtrl& table)
    {
        Codes codes;
        for (int32_t row = 0; row < table.GetRowCount(); ++row)
            codes.push_back(table.GetCellText(row, 0));
        return codes;
    }
    static Codes RadioCodes(RadioGroup& radio)
    {
        Codes codes;
        for (int32_t item = 1; item <= radio.GetItemCount(); ++item) {
            radio.SelectEntry(item);
            codes.push_back(radio.GetValue());
        }
        return codes;
    }
};

// Regression: the answer lists wrote every value that was not the designer's text as a
// quoted text, so a FIELD( name, an IN list or a clause kept in a variable became a
// string constant and the list stayed empty; the Table put values in as they stood, so a
// name with an apostrophe broke its statement.
TEST_F(SqlFilterExpressionTest, AnswerListsAndTablesGiveTheSameRowsForTheSameFilter)
{
    struct Case {
        int kind;
        CString filter;
        CString order;
        Codes codes;
        const char* what;
    };
    const CString byCode = Text(u"CODE");
    const std::vector<Case> cases = {
        {kComboControl, Concatenation({Field(u"ITEMS", u"CAT"), Text(u" IN ("), u"VAR(2)", Text(u")")}), byCode,
         {u"1", u"2", u"4", u"5"}, "FIELD( and an IN list kept in a variable"},
        {kListControl, Concatenation({Text(u"NAME = '"), u"VAR(3)", Text(u"'")}), byCode, {u"4"},
         "a value with an apostrophe inside the designer's literal"},
        {kRadioControl, Concatenation({Text(u"CODE > '1' And "), u"VAR(4)"}), byCode, {u"2", u"4", u"5"},
         "a clause kept in a variable"},
        {kComboControl, u"VAR(4)", Concatenation({Text(u"NAME")}), {u"1", u"5", u"4", u"2"}, "a variable as the whole filter"},
        {kComboControl, Concatenation({Text(u"NAME = "), u"CTRL(90)"}), byCode, {}, "a control's value is a value"},
        {kListControl, Concatenation({Text(u"NAME = "), u"CTRL(91)"}), byCode, {u"3"},
         "a control's value compared as a text"},
        {kComboControl, Concatenation({Text(u"CAT = 'HW'")}), u"VAR(5)", {u"1", u"4"},
         "a piece that would end the statement is a text"},
    };
    int id = 10;
    for (const Case& c : cases) {
        AddAnswerList(id, c.kind, c.filter, c.order);
        AddTable(id + 1, c.filter, c.order);
        id += 2;
    }
    project.AddControl(1, 90, kInputControl, u"Typed", {{u"PGDYPS", u"200"}});
    project.AddControl(1, 91, kInputControl, u"Name", {{u"PGDYPS", u"220"}});
    Assign(1, u"VAR(2)", u"'HW','TOOL'");
    Assign(2, u"VAR(3)", u"O'Brien's hook");
    Assign(3, u"VAR(4)", u"CAT <> 'MISC'");
    Assign(4, u"VAR(5)", u"NAME; Drop Table ITEMS");
    Assign(5, u"CTRL(90)", u"'' Or 1=1");
    Assign(6, u"CTRL(91)", u"Glue");
    project.AddAction(1, -2, u"X13", 7, kRefreshPageCode, u"1" + CString(kSeparator) + u"0" + kSeparator + u"0");
    project.AddAction(1, -2, u"X13", 8, kProbeCode, u"filled");
    project.AddAction(1, -2, u"X13", 9, kCloseFormCode, u"");
    OpenProject();
    ASSERT_TRUE(dataDatabase.Open(project.DataDevicePath(), project.DataKey(), 1000, false));
    state.dataDatabase = &dataDatabase;
    bool ran = false;
    Probe(u"filled", [&](CMyFormDlg& page) {
        ran = true;
        int at = 10;
        for (const Case& c : cases) {
            auto* table = ControlOf<CMyListCtrl>(page, at + 1);
            ASSERT_NE(table, nullptr) << c.what;
            EXPECT_EQ(TableCodes(*table), c.codes) << "Table: " << c.what;
            if (c.kind == kRadioControl) {
                auto* radio = ControlOf<RadioGroup>(page, at);
                ASSERT_NE(radio, nullptr) << c.what;
                EXPECT_EQ(RadioCodes(*radio), c.codes) << "Radio: " << c.what;
            } else {
                ItemListModel& items = c.kind == kComboControl ? ControlOf<CMyCombo>(page, at)->Items()
                                                               : ControlOf<CMyListBox>(page, at)->Items();
                EXPECT_EQ(items.Values(), c.codes) << "answer list: " << c.what;
                for (int32_t row = 0; row < table->GetRowCount() && row < items.Count(); ++row)
                    EXPECT_EQ(items.ItemText(row), table->GetCellText(row, 1)) << c.what;
            }
            at += 2;
        }
    });
    EXPECT_EQ(RunRoot(), 0);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(ui::TakeMessageBoxLog().empty());
    EXPECT_EQ(project.QueryData(u"Select Count(*) From ITEMS"), testing_support::Rows{{u"5"}});
}

}  // namespace
}  // namespace controls_test
