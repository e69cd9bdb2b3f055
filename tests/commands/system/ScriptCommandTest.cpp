// The script command (57) on a fixture project's page: a table of scripts run through the
// command and through node as the oracle (numbers compared after rounding to 15
// significant digits), the splicing of numeric and text values (quotes, backslashes and
// line breaks arrive whole), failures at 1.2030 that leave the reference as it was, and
// the site's own outcomes.
#include "ActionRowsOnPage.h"

#include "actions/ReferenceAssignment.h"
#include "commands/system/ScriptCommand.h"
#include "platform/TextRules.h"
#include "support/Tools.h"
#include "support/HostLocale.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace on_page_test {
namespace {

using testing_support::HasTool;
using testing_support::RunTool;
using Reports = std::vector<std::vector<CString>>;

constexpr int kRunScript = 57;

Row Script(const CString& target, const CString& script)
{
    return {kRunScript, u"\x02\x02" + target + u"\x02" + script + u"\x02"};
}

std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t index = 0; index + 1 < hex.size(); index += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(index, 2), nullptr, 16));
    return bytes;
}

// What node makes of a script: "n:<number>", "s:<text>", "b:true", "u:" or "e:" for a throw.
std::vector<std::string> NodeResults(const std::vector<std::string>& scripts)
{
    std::string program =
        "const lines=require('fs').readFileSync(0,'utf8').split('\\n').filter(l=>l.length);"
        "for(const l of lines){let r;try{const v=(0,eval)(JSON.parse(l));"
        "r=typeof v==='number'?'n:'+v.toPrecision(15):typeof v==='string'?'s:'+v:"
        "typeof v==='boolean'?'b:'+v:v===undefined||v===null?'u:':'s:'+String(v);}"
        "catch(e){r='e:'}console.log(Buffer.from(r,'utf8').toString('hex'));}";
    std::string input;
    for (const std::string& script : scripts) {
        std::string quoted = "\"";
        for (char character : script)
            quoted += character == '"' ? std::string("\\\"") : character == '\\' ? std::string("\\\\") : std::string(1, character);
        input += quoted + "\"\n";
    }
    const testing_support::ToolResult result = RunTool({"node", "-e", program}, input);
    std::vector<std::string> answers;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);)
        answers.push_back(FromHex(line));
    return answers;
}

double RoundTo15(double value)
{
    return testing_support::DoubleOf(DoubleText(value, 'e', 14));
}

class ScriptCommandTest : public ActionRowsPageTest {
protected:
    Row Preset(const CString& reference, const CString& value, bool text = true)
    {
        return Check(u"preset " + reference, [reference, value, text](CMyFormDlg& page) {
            AssignToReference(page, reference, value, true, text, nullptr);
        });
    }
};

TEST_F(ScriptCommandTest, ScriptsGiveWhatNodeGives)
{
    if (!HasTool("node"))
        GTEST_SKIP() << "node is not installed";
    const std::vector<std::string> scripts = {
        "1+2", "0.1+0.2", "7/2", "1/3", "-5 % 3", "2*3*7*11*13*17*19*23", "Math.pow(2, 53)", "1e21", "2.5e-7",
        "Math.sqrt(2)", "Math.PI", "Math.max(3, 9) - Math.min(-1, 4)", "Math.round(2.5)", "Math.floor(-1.5)",
        "parseInt('ff', 16)", "parseFloat('3.25abc')", "(255).toString(2)", "(3.14159).toFixed(2)",
        "'abc'.toUpperCase()", "'Hello'.charAt(1) + 'x'.length", "'a,b,c'.split(',').reverse().join('-')",
        "'  trim  '.replace(/^\\s+|\\s+$/g, '')", "String.fromCharCode(81, 67)", "'caf\\u00e9'.length",
        "JSON.stringify({a: [1, 2, 'x'], b: null})", "JSON.parse('{\"n\": 41}').n + 1", "[3, 1, 2].sort().join()",
        "var total = 0; for (var i = 1; i <= 10; i++) total += i; total", "(function (x) { return x * x; })(12)",
        "typeof undefined", "null", "undefined", "isNaN('z')", "new Date(0).getTime()", "[1, [2, 3]].toString()",
        "throw new Error('boom')", "missingName + 1", "1 +", "JSON.parse('{')",
    };
    const std::vector<std::string> expected = NodeResults(scripts);
    ASSERT_EQ(expected.size(), scripts.size());
    std::vector<Row> rows;
    for (size_t index = 0; index < scripts.size(); ++index) {
        const CString target = u"VAR(" + IntToString(static_cast<int>(index + 1)) + u")";
        rows.push_back(Preset(target, u"before"));
        rows.push_back(Script(target, CString::FromUtf8(scripts[index])));
        rows.push_back(Report({u"ERRORCODE", u"IERRORCODE", target.GetString()}));
    }
    const Reports reports = RunRows(rows);
    ASSERT_EQ(reports.size(), scripts.size());
    for (size_t index = 0; index < scripts.size(); ++index) {
        SCOPED_TRACE(scripts[index] + " -> node " + expected[index]);
        const std::vector<CString>& report = reports[index];
        const std::string kind = expected[index].substr(0, 2);
        const std::string value = expected[index].substr(2);
        if (kind == "e:") {
            EXPECT_EQ(report[0], u"-1");
            EXPECT_EQ(report[1], u"1.2030");
            EXPECT_EQ(report[2], u"before");
            continue;
        }
        EXPECT_EQ(report[0], u"0") << Describe(report);
        if (kind == "n:") {
            EXPECT_EQ(RoundTo15(testing_support::DoubleOf(report[2].ToUtf8())), RoundTo15(testing_support::DoubleOf(value))) << report[2].ToUtf8();
        } else if (kind == "b:") {
            EXPECT_EQ(report[2], value == "true" ? u"-1" : u"0");
        } else if (kind == "u:") {
            EXPECT_EQ(report[2], u"");
        } else {
            EXPECT_EQ(report[2].ToUtf8(), value);
        }
    }
}

// The numbers a script returns are written with a point under every host locale (a
// regression: "0,25" and "1234567,5" under a German or Turkish locale), also past 1e15,
// where the 15 digits are written out with zeros.
TEST_F(ScriptCommandTest, NumbersAreWrittenAlikeUnderEveryLocale)
{
    const struct {
        const char16_t* script;
        const char16_t* text;
    } cases[] = {{u"1/4", u"0.25"},           {u"1234567.5", u"1234567.5"}, {u"-0.000125", u"-0.000125"},
                 {u"1/3", u"0.333333333333333"}, {u"2.5e-7", u"2.5e-07"},   {u"123456789012345678", u"123456789012346000"}};
    const char* const locales[] = {"C", testing_support::kGermanLocale, testing_support::kTurkishLocale};
    for (const char* locale : locales) {
        testing_support::ScopedLocale probe(locale);
        if (!probe.Set())
            GTEST_SKIP() << testing_support::MissingLocale(locale);
    }
    // Each locale is set by a row of the page, after the page's start, and each is left in
    // force for the rows after it; the run ends with the locale it found.
    std::vector<std::unique_ptr<testing_support::ScopedLocale>> scoped;
    std::vector<std::string> met;
    std::vector<Row> rows;
    for (const char* locale : locales) {
        rows.push_back(Check(u"locale " + CString(locale), [&scoped, locale](CMyFormDlg&) {
            scoped.push_back(std::make_unique<testing_support::ScopedLocale>(locale));
        }));
        for (size_t index = 0; index < std::size(cases); ++index) {
            const CString target = u"VAR(" + IntToString(static_cast<int>(index + 1)) + u")";
            rows.push_back(Script(target, cases[index].script));
            rows.push_back(Report({u"ERRORCODE", target.GetString()}));
        }
        rows.push_back(Check(u"met " + CString(locale),
                             [&met](CMyFormDlg&) { met.push_back(testing_support::LocaleInForce(LC_NUMERIC)); }));
    }
    const Reports reports = RunRows(rows);
    while (!scoped.empty())
        scoped.pop_back();
    // The runs met their locales: the C library's own number texts followed them.
    EXPECT_EQ(met, std::vector<std::string>(std::begin(locales), std::end(locales)));
    ASSERT_EQ(reports.size(), std::size(locales) * std::size(cases));
    for (size_t index = 0; index < reports.size(); ++index) {
        const auto& c = cases[index % std::size(cases)];
        SCOPED_TRACE(std::string(locales[index / std::size(cases)]) + ": " + CString(c.script).ToUtf8());
        EXPECT_EQ(reports[index][0], u"0");
        EXPECT_EQ(reports[index][1], c.text);
    }
}

TEST_F(ScriptCommandTest, SplicedValuesArriveWholeAndFailuresKeepTheReference)
{
    const CString awkward = u"it's \"quoted\" \\ back\r\nnext\u2028line";
    const Reports reports = RunRows({
        Preset(u"VAR(10)", awkward), Preset(u"VAR(11)", u"4", false), Preset(u"VAR(20)", u"kept"),
        // The text value enters as a literal: its length and its own characters survive.
        Script(u"VAR(1)", u"\x05VAR(10)\x05"), Script(u"VAR(2)", u"\x05VAR(10)\x05.length"),
        // VAR(11) * 2 in the stored form of project expressions.
        Script(u"VAR(3)", u"\x06VAR(11)\x11" u"101*\x11" u"1012\x06 + 1"),
        Script(u"VAR(4)", u"'\x05VAR(11)\x05' + \x06VAR(11)\x06"),
        // A value that tries to end the literal and run code of its own stays a text.
        Preset(u"VAR(12)", u"\"; throw 'x'; \""), Script(u"VAR(5)", u"\x05VAR(12)\x05"),
        // A value that holds the markers is not taken for an expression of the project.
        Preset(u"VAR(13)", u"\x05VAR(20)\x05"), Script(u"VAR(6)", u"\x05VAR(13)\x05"),
        Report({u"ERRORCODE", u"VAR(1)", u"VAR(2)", u"VAR(3)", u"VAR(4)", u"VAR(5)", u"VAR(6)"}),
        // A lone marker reaches the engine, which refuses it.
        Script(u"VAR(20)", u"1 + \x06 2"), Report({u"ERRORCODE", u"IERRORCODE", u"ERRORMSG", u"VAR(20)"}),
        Script(u"VAR(20)", u"\n\nvar = ;"), Report({u"ERRORCODE", u"IERRORCODE", u"ERRORMSG", u"VAR(20)"}),
        Script(u"VAR(20)", u"throw new RangeError('out of range')"), Report({u"ERRORCODE", u"ERRORMSG", u"VAR(20)"}),
        Script(u"VAR(20)", u"'a'"), Report({u"ERRORCODE", u"VAR(20)"}),
    });
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[0][0], u"0") << Describe(reports[0]);
    EXPECT_EQ(reports[0][1], awkward);
    EXPECT_EQ(reports[0][2], IntToString(awkward.GetLength()));
    EXPECT_EQ(reports[0][3], u"9") << Describe(reports[0]);
    EXPECT_EQ(reports[0][4], u"\"4\"4");
    EXPECT_EQ(reports[0][5], u"\"; throw 'x'; \"");
    EXPECT_EQ(reports[0][6], u"\x05VAR(20)\x05");

    EXPECT_EQ(reports[1][0], u"-1");
    EXPECT_EQ(reports[1][1], u"1.2030");
    EXPECT_EQ(reports[1][2].Left(17), u"Line: 1 Char: 0\r\n") << reports[1][2].ToUtf8();
    EXPECT_EQ(reports[1][3], u"kept");
    EXPECT_EQ(reports[2][2].Left(17), u"Line: 3 Char: 0\r\n") << reports[2][2].ToUtf8();
    EXPECT_EQ(reports[2][3], u"kept");
    EXPECT_EQ(reports[3][0], u"-1");
    EXPECT_EQ(reports[3][1], u"out of range");
    EXPECT_EQ(reports[3][2], u"kept");
    EXPECT_EQ(reports[4][0], u"0");
    EXPECT_EQ(reports[4][1], u"a");
}

TEST(ScriptSiteTest, OutcomesOfTheSiteItself)
{
    ScriptSite unknown(u"VBScript");
    EXPECT_EQ(unknown.LastResult(), kScriptNoClass);
    CString result;
    CString error;
    EXPECT_EQ(unknown.Evaluate(u"1", result, error), 0);
    EXPECT_EQ(error, u"Error executing javascript(-2147221005)!");

    ScriptSite site(u"JScript");
    ASSERT_EQ(site.LastResult(), kScriptOk);
    // A script that outgrows the heap's cap fails instead of taking the device's memory.
    EXPECT_EQ(site.Evaluate(u"var s = 'x'; while (true) s = s + s; s.length", result, error), 0);
    EXPECT_FALSE(error.IsEmpty());
    // The heap stays usable after that, and values defined by one run stay in that run's
    // site only.
    EXPECT_EQ(site.Evaluate(u"var kept = 6; kept * 7", result, error), 1) << error.ToUtf8();
    EXPECT_EQ(result, u"42");
    ScriptSite next(u"JScript");
    EXPECT_EQ(next.Evaluate(u"typeof kept", result, error), 1);
    EXPECT_EQ(result, u"undefined");
    struct Case {
        const char16_t* script;
        const char16_t* text;
    };
    const Case cases[] = {
        {u"true", u"-1"}, {u"false", u"0"}, {u"null", u""}, {u"0.1 + 0.2", u"0.3"}, {u"1e15", u"1000000000000000"},
        {u"-0", u"0"}, {u"1/0", u"Infinity"}, {u"({toString: function () { return 'obj'; }})", u"obj"},
        {u"[1, 'a']", u"1,a"},
    };
    for (const Case& item : cases) {
        ASSERT_EQ(next.Evaluate(item.script, result, error), 1) << CString(item.script).ToUtf8();
        EXPECT_EQ(result, item.text) << CString(item.script).ToUtf8();
    }
}

}  // namespace
}  // namespace on_page_test
