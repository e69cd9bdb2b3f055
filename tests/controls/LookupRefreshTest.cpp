// Lookup Inputs on a real page refreshed by the page's own actions: the one-control
// refresh (24) and the page refresh (21) run the lookup again for the key an Input
// holds now, a key with an apostrophe stays one value, and a key without a row empties
// the lookup.
#include "ListControlsSupport.h"

#include "platform/ui/MessageBox.h"

namespace controls_test {
namespace {

using testing_support::kInputControl;

constexpr int kAssignValueCode = 33;
constexpr int kRefreshPageCode = 21;
constexpr int kRefreshControlCode = 24;
constexpr int kCloseFormCode = 23;

CString Fields(std::initializer_list<CString> fields)
{
    CString text;
    for (const CString& field : fields)
        text += (text.IsEmpty() ? CString() : CString(kSeparator)) + field;
    return text;
}

class LookupRefreshTest : public ListControlsTest {};

TEST_F(LookupRefreshTest, TheRefreshCommandsLookTheKeyUpAgain)
{
    project.AddPage(1, u"Clients", true, {{u"PAGEVN", u"X13"}});
    project.AddDataTable(1, u"CLI", {DataColumn{u"CODE", 1, u"10", u"0", true}, DataColumn{u"NAME"}});
    for (const auto& [code, name] : std::vector<std::pair<CString, CString>>{
             {u"C1", u"Ana"}, {u"C'2", u"O'Brien"}})
        project.InsertDataRow(u"CLI", {{u"CODE", code}, {u"NAME", name}});
    project.AddControl(1, 1, kInputControl, u"Key");
    project.AddControl(1, 2, kInputControl, u"Name",
                       {{u"PGDSID", u"CLI"}, {u"PGDSFD", u"CODE"}, {u"PGDDFD", u"NAME"}, {u"PGDLEP", u"CTRL(1)"},
                        {u"PGDYPS", u"40"}});
    // Each step sets the key, refreshes and keeps what the lookup shows in a variable.
    const struct {
        const char16_t* key;
        CString refresh;
        int code;
        const char16_t* shown;
    } steps[] = {
        {u"C1", Fields({u"CTRL(2)", u"0", u"1", u"0", u"0", u"0"}), kRefreshControlCode, u"Ana"},
        {u"C'2", Fields({u"0", u"1", u"0"}), kRefreshPageCode, u"O'Brien"},
        {u"C3", Fields({u"0", u"1", u"0"}), kRefreshPageCode, u""},
    };
    int order = 0;
    int variable = 10;
    for (const auto& step : steps) {
        project.AddAction(1, -2, u"X13", ++order, kAssignValueCode,
                          Fields({u"CTRL(1)", u"1", Text(step.key)}));
        project.AddAction(1, -2, u"X13", ++order, step.code, step.refresh);
        project.AddAction(1, -2, u"X13", ++order, kAssignValueCode,
                          Fields({u"VAR(" + IntToString(variable++) + u")", u"1", u"CTRL(2)"}));
    }
    project.AddAction(1, -2, u"X13", ++order, kCloseFormCode, u"");
    OpenProject();
    ASSERT_TRUE(dataDatabase.Open(project.DataDevicePath(), project.DataKey(), 1000, false));
    state.dataDatabase = &dataDatabase;
    EXPECT_EQ(RunRoot(), 0);
    variable = 10;
    for (const auto& step : steps)
        EXPECT_EQ(state.globals.MainTable().GetValue(variable++), CString(step.shown)) << CString(step.key);
    EXPECT_TRUE(ui::TakeMessageBoxLog().empty());
}

}  // namespace
}  // namespace controls_test
