// Text functions over a long variable, as a project walks a text character by character:
// MID(VAR(3), i, 1) for every i of a text of n characters (n of 20,000 and 200,000),
// evaluated by the page as an action's parameter is, with i in TVAR(2) of the run. A
// function reads the variable's stored text where it is, so each call costs the character
// it returns and the walk grows with n (each call copied the whole text before: 100,000
// characters took about a second, 300,000 seven). And the searching text functions with
// a part half the text's length that is never found: n "a" searched for n/2 "a" and a "b"
// by FIND, STRINGCOUNT, REPLACE and EXTRACTSTRING (its separator), n of 20,000 and 200,000
// (each search compared the part at every position: 400,000 characters took 26 s).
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

// One search of VAR(4) (n/2 "a" and a "b") in VAR(3) (n "a") by the function, evaluated by
// the page as an action's parameter is; the marker U+0011 stands for "¤".
void SearchForHalfTheText(benchmark::State& state, const char16_t* expression, const char16_t* expected)
{
    const int length = static_cast<int>(state.range(0));
    BenchProjectPage::SetUpTestSuite();
    BenchProjectPage page;
    page.SetUp();
    RegisterControlClasses();
    page.project.AddPage(1, u"Search", true, {{u"PAGEVN", u"X13"}});
    page.project.AddAction(1, -2, u"X13", 1, pages_test::kProbeCode, u"opened");
    page.project.AddAction(1, -2, u"X13", 2, 23, u"");
    page.OpenProject();
    const CString text(u'a', length);
    const CString part = CString(u'a', length / 2) + u"b";
    CString answer;
    bool stored = false;
    page.Probe(u"opened", [&](CMyFormDlg& form) {
        ExecutionContext run;
        stored = AssignToReference(form, u"VAR(3)", text, true, true, &run) == 1 &&
                 AssignToReference(form, u"VAR(4)", part, true, true, &run) == 1;
        for (auto _ : state) {
            if (!stored)
                break;
            answer = EvaluateExpression(form.Expressions(), CString(expression), &run, 1, kEvaluateText);
        }
    });
    // No expected answer: the text's length.
    const CString want = expected == nullptr ? IntToString(length) : CString(expected);
    if (page.RunRoot(1) != 0 || !stored || answer != want)
        state.SkipWithError("the page did not open, or the function gave another answer");
    state.SetItemsProcessed(state.iterations() * length);
    page.TearDown();
}
BENCHMARK_CAPTURE(SearchForHalfTheText, FIND, u"FIND(VAR(3)\x11" u"201VAR(4)\x11" u"2011)", u"0")
    ->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SearchForHalfTheText, STRINGCOUNT, u"STRINGCOUNT(VAR(3)\x11" u"201VAR(4))", u"0")
    ->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
// REPLACE finds nothing and gives the text back: its length stands for it (the arguments
// of a call inside a call are separated at the second level, "¤202").
BENCHMARK_CAPTURE(SearchForHalfTheText, REPLACE, u"LENGTH(REPLACE(VAR(3)\x11" u"202VAR(4)\x11" u"202\"c\"))", nullptr)
    ->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SearchForHalfTheText, EXTRACTSTRING, u"EXTRACTSTRING(VAR(3)\x11" u"2012\x11" u"201VAR(4))", u"")
    ->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
