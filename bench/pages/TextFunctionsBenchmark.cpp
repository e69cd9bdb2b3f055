// Text functions over a long variable, as a project walks a text character by character:
// MID(VAR(3), i, 1) for every i of a text of n characters (n of 20,000 and 200,000),
// evaluated by the page as an action's parameter is, with i in TVAR(2) of the run. A
// function reads the variable's stored text where it is, so each call costs the character
// it returns and the walk grows with n (each call copied the whole text before: 100,000
// characters took about a second, 300,000 seven).
#include "../support/BenchProjectPage.h"

#include "actions/ExecutionContext.h"
#include "actions/ReferenceAssignment.h"
#include "controls/Controls.h"
#include "expressions/EvaluateExpression.h"
#include "expressions/StoredExpression.h"
#include "foundation/Conversions.h"

#include <benchmark/benchmark.h>

namespace {

void MidOverEveryCharacterOfLongVariable(benchmark::State& state)
{
    const int length = static_cast<int>(state.range(0));
    BenchProjectPage::SetUpTestSuite();
    BenchProjectPage page;
    page.SetUp();
    RegisterControlClasses();
    page.project.AddPage(1, u"Walk", true, {{u"PAGEVN", u"X13"}});
    page.project.AddAction(1, -2, u"X13", 1, pages_test::kProbeCode, u"opened");
    page.project.AddAction(1, -2, u"X13", 2, 23, u"");
    page.OpenProject();
    CString text;
    for (int index = 0; index < length; ++index)
        text += static_cast<char16_t>(u'a' + index % 26);
    // MID(VAR(3)¤201TVAR(2)¤2011), the marker U+0011 standing for "¤".
    const CString mid = CString(u"MID(VAR(3)\x11" u"201TVAR(2)\x11" u"2011)");
    bool readBack = true;
    page.Probe(u"opened", [&](CMyFormDlg& form) {
        ExecutionContext run;
        readBack = AssignToReference(form, u"VAR(3)", text, true, true, &run) == 1;
        for (auto _ : state) {
            for (int at = 1; at <= length && readBack; ++at) {
                run.SetTemporary(2, IntToString(at), true, kVariableNumber);
                const CString character = EvaluateExpression(form.Expressions(), mid, &run, 1, kEvaluateText);
                readBack = character.GetLength() == 1 && character[0] == text[at - 1];
            }
        }
    });
    if (page.RunRoot(1) != 0 || !readBack)
        state.SkipWithError("the page did not open, or MID gave another character");
    state.SetItemsProcessed(state.iterations() * length);
    state.SetLabel("MID over each of " + std::to_string(length) + " characters");
    page.TearDown();
}
BENCHMARK(MidOverEveryCharacterOfLongVariable)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
