// The value assignment command as a table of cases over a fake page: one or several
// targets, text or number, CURRENTCTRL, and a value evaluated only once.
#include "actions/ControlReferenceCommands.h"
#include "actions/ReferenceAssignment.h"
#include "support/FakeCommandPage.h"

#include <gtest/gtest.h>

namespace {

using testing_support::FakeCommandPage;

TEST(AssignValueTest, TargetsTypesAndCurrentControl)
{
    struct Case {
        const char16_t* parameters;
        int32_t controlId;
        const char16_t* control7;   // control 7 afterwards
        const char16_t* control3;   // control 3 afterwards
        const char16_t* var1;       // VAR(1) afterwards
        const char16_t* tvar2;      // TVAR(2) afterwards
    };
    const Case cases[] = {
        {u"VAR(1)\x02" u"0\x02" u"2\x11" u"101+\x11" u"1013", -2, u"old", u"old", u"5", u""},
        {u"VAR(1)\x02" u"1\x02" u"\"ab\"", -2, u"old", u"old", u"ab", u""},
        {u"CTRL(7)\x02" u"1\x02" u"\"x\"", -2, u"x", u"old", u"", u""},
        {u"currentctrl\x02" u"0\x02" u"4\x11" u"101*\x11" u"1012", 3, u"old", u"8", u"", u""},
        {u"CURRENTCTRL\x02" u"0\x02" u"1", -2, u"old", u"old", u"", u""},
        {u"VAR(1)\x04" u"CTRL(7)\x04" u"TVAR(2)\x02" u"1\x02" u"\"m\"", -2, u"m", u"old", u"m", u"m"},
        {u"VAR(1)\x04\x04" u"CTRL(7)\x02" u"1\x02" u"\"m\"", -2, u"old", u"old", u"m", u""},
        {u"\x02" u"1\x02" u"\"lost\"", -2, u"old", u"old", u"", u""},
        {u"CTRL(7)", -2, u"0", u"old", u"", u""},  // no value: an empty number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.parameters).ToUtf8());
        FakeCommandPage page;
        page.AddControl(7, u"Seven", u"old");
        page.AddControl(3, u"Three", u"old");
        auto context = page.MakeContext();
        RunAssignValue(page, {1, c.parameters, context.get()}, c.controlId);
        EXPECT_EQ(page.ControlValue(7), CString(c.control7));
        EXPECT_EQ(page.ControlValue(3), CString(c.control3));
        if (*c.var1 != 0) {
            EXPECT_EQ(page.globals.MainTable().GetValue(1), CString(c.var1));
        }
        EXPECT_EQ(context->GetTemporary(2), CString(c.tvar2));
    }
}

TEST(AssignValueTest, ANumberIsStoredAsANumberAndATextAsAText)
{
    FakeCommandPage page;
    auto context = page.MakeContext();
    RunAssignValue(page, {1, u"VAR(1)\x04VAR(2)\x02" u"0\x02" u"7", context.get()}, -2);
    RunAssignValue(page, {1, u"VAR(3)\x02" u"1\x02" u"\"7\"", context.get()}, -2);
    EXPECT_EQ(page.globals.MainTable().GetFlag(1), kVariableNumber);
    EXPECT_EQ(page.globals.MainTable().GetFlag(2), kVariableNumber);
    EXPECT_EQ(page.globals.MainTable().GetFlag(3), kVariableText);
    // The value reads its own target: VAR(1) = VAR(1) + 1 counts up.
    for (int i = 0; i < 3; ++i)
        RunAssignValue(page, {1, u"VAR(1)\x02" u"0\x02" u"VAR(1)\x11" u"101+\x11" u"1011", context.get()}, -2);
    EXPECT_EQ(page.globals.MainTable().GetValue(1), CString(u"10"));
}

// The fields of an assignment are cut once per parameter text and kept: the kept form
// must not keep the control of the event, the page or the value of an earlier run.
TEST(AssignValueTest, AKeptAssignmentTakesEachRunsPageAndControl)
{
    const CString parameters(u"CURRENTCTRL\x04VAR(2)\x02" u"1\x02" u"VAR(2)\x11" u"101+\x11" u"101\"x\"");
    FakeCommandPage first;
    first.AddControl(7, u"Seven", u"old");
    first.AddControl(3, u"Three", u"old");
    FakeCommandPage second;
    second.AddControl(3, u"Three", u"old");
    auto firstContext = first.MakeContext();
    auto secondContext = second.MakeContext();
    RunAssignValue(first, {1, parameters, firstContext.get()}, 7);
    RunAssignValue(first, {2, parameters, firstContext.get()}, 3);
    RunAssignValue(second, {1, parameters, secondContext.get()}, 3);
    EXPECT_EQ(first.ControlValue(7), CString(u"x"));
    EXPECT_EQ(first.ControlValue(3), CString(u"xx"));
    EXPECT_EQ(first.globals.MainTable().GetValue(2), CString(u"xx"));
    EXPECT_EQ(second.ControlValue(3), CString(u"x"));
    EXPECT_EQ(second.globals.MainTable().GetValue(2), CString(u"x"));
}

// A page whose expressions are cut at another marker.
class OtherMarkerPage : public FakeCommandPage {
public:
    char16_t GetMarker() const override { return u'\x12'; }
};

// A numeric assignment keeps its chain as the usual marker cuts it: a page of another
// marker reads the same text as its own evaluator does, whichever page ran it first.
TEST(AssignValueTest, AKeptChainServesOnlyPagesOfItsMarker)
{
    const CString usualChain(u"VAR(1)\x11" u"101+\x11" u"1011");
    const CString otherChain(u"VAR(1)\x12" u"101+\x12" u"1011");
    for (const CString& expression : {usualChain, otherChain}) {
        SCOPED_TRACE(expression.ToUtf8());
        const CString parameters = CString(u"VAR(1)\x02" u"0\x02") + expression;
        FakeCommandPage usual;
        OtherMarkerPage other;
        OtherMarkerPage twin;
        auto usualContext = usual.MakeContext();
        auto otherContext = other.MakeContext();
        auto twinContext = twin.MakeContext();
        for (int run = 0; run < 3; ++run) {
            RunAssignValue(usual, parameters, usualContext.get(), -2);
            RunAssignValue(other, parameters, otherContext.get(), -2);
            const CString expected = EvaluateNumericField(twin, expression, twinContext.get());
            twin.globals.MainTable().Set(1, expected, true, kVariableNumber);
            EXPECT_EQ(other.globals.MainTable().GetValue(1), expected) << run;
        }
        if (expression == usualChain) {
            EXPECT_EQ(usual.globals.MainTable().GetValue(1), CString(u"3"));
        }
    }
}

}  // namespace
