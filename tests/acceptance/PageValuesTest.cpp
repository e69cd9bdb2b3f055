// Acceptance: pages on a stack. The first page opens a second page (1) with values for
// its local variables and references for its return values; the second page sees the
// project's VAR table but neither the opener's LVAR nor its TVAR, calls an action set
// that hands a value back with 491, and closes (23) with two return values, the second a
// number; the opener's own variables come through the visit unchanged. Closing every
// page (16) from the innermost page ends every page's list; going to the first page
// (253) hands values down the stack.
#include "AcceptanceHarness.h"

namespace acceptance {
namespace {

using PageValuesAcceptance = AcceptanceTest;

constexpr int kOpenPageCode = 1;
constexpr int kClosePageCode = 23;
constexpr int kCloseAllPagesCode = 16;
constexpr int kCallActionSetCode = 47;
constexpr int kGoToPageCode = 253;
constexpr int kReturnValuesCode = 491;

TEST_F(PageValuesAcceptance, VariablesCrossAPageOpenedWithReturnValues)
{
    project.AddPage(2, u"Second", false, {{u"PAGEVN", u"X4"}});
    OpenForm()
        .Assign(u"VAR(10)", true, Text(u"global"))
        .Assign(u"VAR(11)", true, Text(u"before"))
        .Assign(u"LVAR(1)", true, Text(u"root local"))
        .Assign(u"TVAR(1)", true, Text(u"root temp"))
        .Add(kOpenPageCode,
             Fields({u"FORM(2)",
                     Items({Parts({u"LVAR(5)", u"1", Calc({Text(u"handed "), u"+", u"LVAR(1)"})}),
                            Parts({u"LVAR(6)", u"2", Calc({u"6", u"*", u"7"})})}),
                     Items({u"LVAR(2)", u"TVAR(2)", u"VAR(11)"}), CString(), CString()}))
        .Note(u"returned text", u"LVAR(2)")
        .Note(u"returned number", u"TVAR(2)")
        .Note(u"third reference", u"VAR(11)")
        // As a number 85 is above 9; as a text it would not be.
        .If(Compare(u"TVAR(2)", u">", u"9"))
        .Note(u"compared as", Text(u"number"))
        .EndIf()
        .Note(u"root LVAR(1)", u"LVAR(1)")
        .Note(u"root TVAR(1)", u"TVAR(1)")
        .Note(u"root VAR(10)", u"VAR(10)")
        .CloseAllPages();

    ActionList(project, 2)
        .Note(u"second VAR(10)", u"VAR(10)")
        .Note(u"second LVAR(1)", u"LVAR(1)")
        .Note(u"second TVAR(1)", u"TVAR(1)")
        .Note(u"second LVAR(5)", u"LVAR(5)")
        .Note(u"second LVAR(6)", u"LVAR(6)")
        .Assign(u"VAR(10)", true, Text(u"changed on the second page"))
        // ASET(1), synchronous, TVAR(1) of the set = LVAR(6); its one value into LVAR(7).
        .Add(kCallActionSetCode, Fields({u"ASET(1)", u"0", Items({Parts({u"TVAR(1)", u"2", u"LVAR(6)"})}),
                                         Items({u"LVAR(7)"}), CString()}))
        .Note(u"set returned", u"LVAR(7)")
        .Add(kClosePageCode, Fields({Items({Parts({u"1", Calc({Text(u"back: "), u"+", u"LVAR(5)"})}),
                                            Parts({u"2", Calc({u"LVAR(7)", u"+", u"1"})})})}));
    ActionList(project, 2, u"P_1")
        .Note(u"set TVAR(1)", u"TVAR(1)")
        .Add(kReturnValuesCode, Fields({Items({Parts({u"2", Calc({u"TVAR(1)", u"*", u"2"})})})}))
        .Note(u"never", Text(u"491 ends the set's list"));
    RunToEnd();

    EXPECT_EQ(ReadFindings(), (Findings{{"second VAR(10)", "global"},
                                        {"second LVAR(1)", ""},
                                        {"second TVAR(1)", ""},
                                        {"second LVAR(5)", "handed root local"},
                                        {"second LVAR(6)", "42"},
                                        {"set TVAR(1)", "42"},
                                        {"set returned", "84"},
                                        {"returned text", "back: handed root local"},
                                        {"returned number", "85"},
                                        {"third reference", ""},
                                        {"compared as", "number"},
                                        {"root LVAR(1)", "root local"},
                                        {"root TVAR(1)", "root temp"},
                                        {"root VAR(10)", "changed on the second page"}}));
}

// Opens page n with return references and nothing handed over.
CString OpenPage(int page, const CString& returnReferences = CString())
{
    return Fields({CString::Formatted(u"FORM(%d)", page), CString(), returnReferences, CString(), CString()});
}

TEST_F(PageValuesAcceptance, ClosingEveryPageFromTheInnermostEndsEveryList)
{
    project.AddPage(2, u"Second", false, {{u"PAGEVN", u"X4"}});
    project.AddPage(3, u"Third", false, {{u"PAGEVN", u"X4"}});
    OpenForm().Note(u"first", Text(u"opens")).Add(kOpenPageCode, OpenPage(2)).Note(u"first", Text(u"goes on"));
    ActionList(project, 2)
        .Note(u"second", Text(u"opens"))
        .Add(kOpenPageCode, OpenPage(3))
        .Note(u"second", Text(u"goes on"))
        .Add(kClosePageCode, CString());
    ActionList(project, 3).Note(u"third", Text(u"closes all")).Add(kCloseAllPagesCode, CString()).Note(u"third", u"1");
    RunToEnd();

    EXPECT_EQ(ReadFindings(),
              (Findings{{"first", "opens"}, {"second", "opens"}, {"third", "closes all"}}));
}

TEST_F(PageValuesAcceptance, GoingToTheFirstPageHandsValuesDownTheStack)
{
    project.AddPage(2, u"Second", false, {{u"PAGEVN", u"X4"}});
    project.AddPage(3, u"Third", false, {{u"PAGEVN", u"X4"}});
    OpenForm()
        .Add(kOpenPageCode, OpenPage(2, Items({u"LVAR(1)", u"LVAR(2)"})))
        .Note(u"text", u"LVAR(1)")
        .Note(u"number", u"LVAR(2)")
        .CloseAllPages();
    ActionList(project, 2).Add(kOpenPageCode, OpenPage(3)).Note(u"second", Text(u"goes on"));
    ActionList(project, 3)
        .Add(kGoToPageCode, Fields({u"FORM(1)", Items({Parts({u"1", Text(u"from the third page")}),
                                                     Parts({u"2", Calc({u"6", u"*", u"7"})})}),
                                    CString()}))
        .Note(u"third", Text(u"goes on"));
    RunToEnd();

    EXPECT_EQ(ReadFindings(), (Findings{{"text", "from the third page"}, {"number", "42"}}));
}

}  // namespace
}  // namespace acceptance
