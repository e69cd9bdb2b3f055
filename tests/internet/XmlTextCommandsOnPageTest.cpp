// The XML text commands as a project runs them: each case is a page whose rows take an
// XML text from a variable apart and report what they stored, with text contents also
// selected by xmllint from the same text.
#include "ActionRowsOnPage.h"

#include "support/Tools.h"

#include <fstream>

namespace on_page_test {
namespace {

using Reports = std::vector<std::vector<CString>>;

// Fragment codes take the same field layout as their plain counterparts, so GetElement and
// ListElements build rows for either when given the code.
constexpr int kGetElement = 271;
constexpr int kListElements = 272;
constexpr int kRootName = 276;
constexpr int kFragmentGetElement = 277;
constexpr int kFragmentListElements = 278;
constexpr int kSetVariable = 33;

// Doubles each quote inside the text before wrapping it, because the field is evaluated as an
// expression: a="u:a" goes in as a=""u:a"". With single inner quotes the literal would end at the
// first attribute.
CString Literal(const CString& text)
{
    // Replace edits in place, so it works on a copy of the const argument.
    CString quoted = text;
    quoted.Replace(u"\"", u"\"\"");
    return u"\"" + quoted + u"\"";
}

// Puts the XML text into VAR(9) through an assignment that evaluates the literal.
Row SetXml(const CString& xml)
{
    return {kSetVariable, Fields((u"VAR(9)¤1¤" + Literal(xml)).GetString())};
}

// The result goes to VAR(1). As the cases below show, nameForm 1 compares names without their
// prefix and 0 compares them as written; scope 0 looks at the children of the root and 1 also
// looks deeper; resultForm 2 stores the content and 1 the element with its tags.
Row GetElement(int code, const CString& name, int occurrence, int nameForm, int scope, int resultForm)
{
    return {code, Fields((u"VAR(9)¤" + Literal(name) + u"¤" + IntToString(occurrence) + u"¤" + IntToString(nameForm) +
                          u"¤" + IntToString(scope) + u"¤VAR(1)¤" + IntToString(resultForm))
                             .GetString())};
}

// Names go to VAR(1), joined by the separator, and their count to VAR(2). The separator is put in
// unquoted, so a caller passes an expression with its own quotes, or nothing at all.
Row ListElements(int code, int nameForm, const CString& separator)
{
    return {code, Fields((u"VAR(9)¤" + IntToString(nameForm) + u"¤VAR(1)¤VAR(2)¤" + separator).GetString())};
}

// The order of these expressions fixes the indexes the test reads: values[0] to values[3] are
// compared with a Case, while ERRORMSG is not compared.
Row Result()
{
    return Report({u"VAR(1)", u"VAR(2)", u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"});
}

class XmlTextCommandsOnPageTest : public ActionRowsPageTest {};

// One command on one text; the four expectations stand in the order of the first four expressions
// in Result.
struct Case {
    CString xml;
    Row command;
    const char16_t* value;
    const char16_t* count;
    const char16_t* code;
    const char16_t* location;
};

TEST_F(XmlTextCommandsOnPageTest, CommandsStoreWhatTheyFindOrSayWhy)
{
    // Both children have the local name item under different prefixes, so occurrence 2 exists only
    // when prefixes are left out of the comparison.
    const CString prefixed = u"<r xmlns:a=\"u:a\" xmlns:b=\"u:b\"><a:item>1</a:item><b:item>2</b:item></r>";
    // The items lie one level below the children of the root, so the same request finds the third
    // one with scope 1 and fails with scope 0.
    const CString nested = u"<r><list><item>x</item><item>y</item><item>z</item></list></r>";
    // An element that is not found gives -1003, with a location that differs between the plain and
    // the fragment command, and leaves "old" in VAR(1). An empty text is no error for the other
    // commands: the root name comes out as "root", and a list is empty with the count 0.
    const Case cases[] = {
        {u"", {kRootName, Fields(u"VAR(9)¤0¤VAR(1)")}, u"root", u"", u"0", u""},
        {u"", ListElements(kListElements, 0, u"\",\""), u"", u"0", u"0", u""},
        {u"", GetElement(kGetElement, u"x", 1, 0, 0, 1), u"old", u"", u"-1003", u"1.895"},
        {u"", ListElements(kFragmentListElements, 0, u"\",\""), u"", u"0", u"0", u""},
        {u"", GetElement(kFragmentGetElement, u"x", 1, 0, 0, 1), u"old", u"", u"-1003", u"1.909"},
        {u"<r><ITEM>a</ITEM></r>", GetElement(kGetElement, u"item", 1, 0, 0, 2), u"a", u"", u"0", u""},
        {prefixed, GetElement(kGetElement, u"item", 2, 1, 0, 2), u"2", u"", u"0", u""},
        {prefixed, GetElement(kGetElement, u"item", 1, 0, 0, 2), u"old", u"", u"-1003", u"1.895"},
        {prefixed, GetElement(kGetElement, u"b:item", 1, 0, 0, 2), u"2", u"", u"0", u""},
        {prefixed, {kRootName, Fields(u"VAR(9)¤1¤VAR(1)")}, u"r", u"", u"0", u""},
        {prefixed, ListElements(kListElements, 1, u"\";\""), u"item;item", u"2", u"0", u""},
        {prefixed, ListElements(kListElements, 0, u"\";\""), u"a:item;b:item", u"2", u"0", u""},
        {nested, GetElement(kGetElement, u"item", 3, 0, 1, 2), u"z", u"", u"0", u""},
        {nested, GetElement(kGetElement, u"item", 3, 0, 0, 2), u"old", u"", u"-1003", u"1.895"},
        {nested, GetElement(kGetElement, u"list", 1, 0, 0, 2), u"<item>x</item>\r\n<item>y</item>\r\n<item>z</item>\r\n", u"",
         u"0", u""},
        {u"<r><t>a &amp; b</t></r>", GetElement(kGetElement, u"t", 1, 0, 0, 2), u"a & b", u"", u"0", u""},
        {u"<r><t>a</t></r>", GetElement(kGetElement, u"t", 1, 0, 0, 1), u"<t>a</t>\r\n", u"", u"0", u""},
        {u"<a>1</a><b>2</b>", ListElements(kFragmentListElements, 0, u"\"<13>\"°101+°101\"<10>\""), u"a\r\nb", u"2",
         u"0", u""},
        {u"<a>1</a><b>2</b>", ListElements(kFragmentListElements, 0, u""), u"a\rb", u"2", u"0", u""},
        {u"<?xml version=\"1.0\"?><a>1</a><b>2</b>", GetElement(kFragmentGetElement, u"b", 1, 0, 0, 2), u"2", u"",
         u"0", u""},
        {u"<r></r>", ListElements(kListElements, 0, u"\",\""), u"", u"0", u"0", u""},
    };
    std::vector<std::vector<Row>> pages;
    for (const Case& item : cases) {
        // VAR(1) starts as "old" so that a command which stores nothing can be told from one which
        // stores an empty text. VAR(2) starts empty, which is why commands without a count expect
        // "" there.
        pages.push_back({{kSetVariable, Fields(u"VAR(1)¤1¤\"old\"")}, {kSetVariable, Fields(u"VAR(2)¤1¤\"\"")},
                         SetXml(item.xml), item.command, Result()});
    }
    // Page ids start at 1 and follow the order of the cases, so case 0 is page 1; RunCase below
    // adds the same 1.
    int pageId = 0;
    for (const std::vector<Row>& rows : pages)
        AddCasePage(++pageId, rows);
    OpenProjectAndData();
    for (size_t index = 0; index < std::size(cases); ++index) {
        const Case& item = cases[index];
        // Several cases share one XML text, so the index is needed to tell which of them failed.
        SCOPED_TRACE(item.xml.ToUtf8() + " case " + std::to_string(index));
        const Reports reports = RunCase(static_cast<int>(index) + 1);
        // Each page has a single report row. The assertion stops the test before reports[0] is
        // read from an empty list.
        ASSERT_EQ(reports.size(), 1u);
        const std::vector<CString>& values = reports[0];
        EXPECT_EQ(values[0], item.value) << Describe(values);
        EXPECT_EQ(values[1], item.count) << Describe(values);
        EXPECT_EQ(values[2], item.code) << Describe(values);
        EXPECT_EQ(values[3], item.location) << Describe(values);
    }
}

// The text content the command stores is the one xmllint selects from the same answer.
TEST_F(XmlTextCommandsOnPageTest, ContentsAgreeWithXmllint)
{
    if (!testing_support::HasTool("xmllint"))
        GTEST_SKIP() << "xmllint is not installed";
    // The first V holds letters outside ASCII and escaped angle brackets, so the comparison covers
    // both the decoding of entities and the conversion to UTF-8.
    const CString xml =
        u"<s:Envelope xmlns:s=\"urn:s\"><s:Body><m:R xmlns:m=\"urn:m\"><m:V>Grüße &lt;1&gt;</m:V><m:V>two</m:V>"
        u"</m:R></s:Body></s:Envelope>";
    // The second V is fetched first, and the first one under the lower-case name v, so the second
    // request also needs names to match without regard to case.
    AddCasePage(1, {SetXml(xml), GetElement(kGetElement, u"V", 2, 1, 1, 2), Report({u"VAR(1)"}),
                    GetElement(kGetElement, u"v", 1, 1, 1, 2), Report({u"VAR(1)"})});
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    ASSERT_EQ(reports.size(), 2u);
    const std::string file = (project.DeviceRoot() / "answer.xml").string();
    // The stream is a temporary that closes at the end of this statement, so the whole text is on
    // disk before xmllint reads it. Without an XML declaration the parser assumes UTF-8, which is
    // what is written.
    std::ofstream(file, std::ios::binary) << xml.ToUtf8();
    for (int occurrence = 1; occurrence <= 2; ++occurrence) {
        // The inner parentheses make the index count over all matches in the document rather than
        // within each parent, and local-name() avoids having to bind the prefix m.
        const std::string path = "string((//*[local-name()='V'])[" + std::to_string(occurrence) + "])";
        const testing_support::ToolResult selected = testing_support::RunTool({"xmllint", "--xpath", path, file});
        ASSERT_EQ(selected.exitCode, 0);
        std::string expected = selected.output;
        // xmllint ends its output with a line break that is not part of the selected text.
        if (!expected.empty() && expected.back() == '\n')
            expected.pop_back();
        // The page reported the occurrences in reverse: occurrence 1 is in reports[1] and
        // occurrence 2 in reports[0].
        EXPECT_EQ(reports[static_cast<size_t>(2 - occurrence)][0].ToUtf8(), expected);
    }
}

}  // namespace
}  // namespace on_page_test
