// URL, XML and JSON escapes: the edge lists, and the results checked against Python's
// urllib.parse, html and json modules.
#include "FunctionCalls.h"

#include "expressions/WebEscapeFunctions.h"
#include "foundation/TextEscapes.h"
#include "support/Tools.h"

#include <jansson.h>

#include <string>
#include <vector>

namespace {

using testing_support::HasTool;
using testing_support::RunTool;

// Checks the URL, XML and JSON escape functions in two ways: fixed calls with their expected
// results, and a list of texts compared with Python's own modules. For the second, PythonReference
// sends each text together with our three escapes of it through a single Python run and returns
// one row of cells per text. AgreeWithPython then reads those cells by position. The order of
// kTexts, the order of the list built in the Python program and the indices in the test therefore
// have to change together.
const CString kZero(u'\0');

TEST(WebEscapeFunctions, Cases)
{
    FakePage page;
    // Decoders leave what they cannot read as it stands: "%zz%4", "&nbsp;" and "bad\\q" come back
    // unchanged. The expected text with a zero character is given its length, 3, because a plain
    // literal would end at the zero.
    ExpectCalls(page, {
        {u"URLENCODE(", {u"a+b"}, u"a%2Bb"},
        {u"URLENCODE(", {u"a b"}, u"a%20b"},
        {u"URLENCODE(", {u"100%"}, u"100%25"},
        {u"URLENCODE(", {u"\u00e9"}, u"%C3%A9"},
        {u"URLENCODE(", {u"http://h/p?q=1&r=a;b"}, u"http://h/p?q=1&r=a;b"},
        {u"URLDECODE(", {u"a+b%2Bc"}, u"a b+c"},
        {u"URLDECODE(", {u"%C3%A9"}, u"\u00e9"},
        {u"URLDECODE(", {u"a%00b"}, CString(u"a\0b", 3)},
        {u"URLDECODE(", {u"100%"}, u"100%"},
        {u"URLDECODE(", {u"%zz%4"}, u"%zz%4"},
        {u"XMLENCODE(", {u"a<b & \"c\""}, u"a&lt;b &amp; &quot;c&quot;"},
        {u"XMLENCODE(", {u"&#65;"}, u"&#65;"},
        {u"XMLENCODE(", {u"&amp; '\u00e9'>"}, u"&amp;amp; &apos;\u00e9&apos;&gt;"},
        {u"XMLENCODE(", {u""}, u""},
        {u"XMLDECODE(", {u"&lt;p&gt;"}, u"<p>"},
        {u"XMLDECODE(", {u"&#65;&#x42;"}, u"AB"},
        {u"XMLDECODE(", {u"&#xe9;"}, u"\u00e9"},
        {u"XMLDECODE(", {u"a & b"}, u"a & b"},
        {u"XMLDECODE(", {u"&nbsp;"}, u"&nbsp;"},
        {u"XMLDECODE(", {u"&#65 b"}, u"A b"},  // only a ";" ends a reference
        {u"XMLDECODE(", {u"&#65<b/>"}, u"A<b/>"},
        {u"XMLDECODE(", {u""}, u""},
        {u"JSONENCODE(", {u"a\"b\n"}, u"a\\\"b\\n"},
        {u"JSONENCODE(", {u"\u00e9/\\\x01"}, u"\u00e9/\\\\\\u0001"},
        {u"JSONDECODE(", {u"a\\nb"}, u"a\nb"},
        {u"JSONDECODE(", {u"\\u00e9"}, u"\u00e9"},
        {u"JSONDECODE(", {u"a\"b"}, u"a\"b"},
        {u"JSONDECODE(", {u"bad\\q"}, u"bad\\q"},
    });
}

// A text added here must suit both sides. A numeric reference such as "&#65;" would not: XMLENCODE
// keeps it, while Python's html.escape turns its ampersand into "&amp;". A zero character would
// cut the text short, as json_string reads up to the first zero.
const CString kTexts[] = {
    u"plain", u"a b+c", u"100% & <tag attr=\"v\">", u"Gr\u00fc\u00dfe \u20ac", u"line\r\nbreak\ttab",
    u"quote ' and \" and \\", u"\u65e5\u672c\u8a9e ~^[]{}|`#", u"\U0001F600", u"a/b?c=d&e;f@g:h,i$j!k*l(m)n",
};

// One Python run: for each text, the reference escapes of the text and the decoding of
// our escapes, as a JSON array of arrays of strings.
std::vector<std::vector<CString>> PythonReference()
{
    // json_array_append_new takes over the reference it is given, so the single json_decref of
    // input releases all items and strings.
    json_t* input = json_array();
    for (const CString& text : kTexts) {
        json_t* item = json_array();
        json_array_append_new(item, json_string(text.ToUtf8().c_str()));
        json_array_append_new(item, json_string(UrlEncodeText(text).ToUtf8().c_str()));
        json_array_append_new(item, json_string(XmlEncodeText(text).ToUtf8().c_str()));
        json_array_append_new(item, json_string(JsonEscapeText(text).ToUtf8().c_str()));
        json_array_append_new(input, item);
    }
    // The dumped text is a separate allocation: it outlives input and is released with free once
    // the tool has run.
    char* dumped = json_dumps(input, 0);
    json_decref(input);
    // Our kept URL bytes: RFC 1738's safe, extra and reserved characters ("~" is unsafe
    // there, Python keeps it).
    const std::string program =
        "import sys, json, html, urllib.parse\n"
        "out = []\n"
        "for t, url, xml, js in json.load(sys.stdin):\n"
        "    out.append([urllib.parse.quote(t, safe=\"$-_.!*'(),;/?:@=&\").replace('~', '%7E'),\n"
        "                urllib.parse.unquote_plus(t), html.escape(t).replace('&#x27;', '&apos;'),\n"
        "                json.dumps(t, ensure_ascii=False)[1:-1],\n"
        "                urllib.parse.unquote(url), html.unescape(xml), json.loads('\"' + js + '\"')])\n"
        "print(json.dumps(out))\n";
    // Python's forms are adjusted to ours before they return: html.escape writes an apostrophe as
    // "&#x27;" where we write "&apos;", and json.dumps adds the outer quotes that [1:-1] removes.
    // For the way back, js gets its quotes again before json.loads.
    const auto result = RunTool({"python3", "-c", program}, dumped);
    free(dumped);
    std::vector<std::vector<CString>> rows;
    json_error_t error;
    // Output that is not JSON gives null here. The loop is then skipped, json_decref accepts the
    // null, and the empty result fails the size check in the test.
    json_t* parsed = json_loads(result.output.c_str(), 0, &error);
    for (size_t row = 0; parsed != nullptr && row < json_array_size(parsed); ++row) {
        std::vector<CString> cells;
        // Borrowed from parsed, so it is not released separately.
        json_t* item = json_array_get(parsed, row);
        for (size_t at = 0; at < json_array_size(item); ++at)
            cells.push_back(CString::FromUtf8(json_string_value(json_array_get(item, at))));
        rows.push_back(cells);
    }
    json_decref(parsed);
    return rows;
}

TEST(WebEscapeFunctions, AgreeWithPython)
{
    if (!HasTool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    const std::vector<std::vector<CString>> reference = PythonReference();
    // An assertion that ends the test, since the loop indexes reference by the position in kTexts.
    ASSERT_EQ(reference.size(), std::size(kTexts));
    FakePage page;
    for (size_t at = 0; at < std::size(kTexts); ++at) {
        const CString& text = kTexts[at];
        const std::vector<CString>& theirs = reference[at];
        // Four reference results for the text, then Python's decoding of our URL, XML and JSON
        // escapes.
        ASSERT_EQ(theirs.size(), 7u);
        EXPECT_EQ(Evaluate(page, Call(u"URLENCODE(", {text})), theirs[0]);
        // Here the raw text is decoded, not an escaped one: "a b+c" becomes "a b c", and a percent
        // sign without two hex digits stays.
        EXPECT_EQ(Evaluate(page, Call(u"URLDECODE(", {text})), theirs[1]);
        EXPECT_EQ(Evaluate(page, Call(u"XMLENCODE(", {text})), theirs[2]);
        EXPECT_EQ(Evaluate(page, Call(u"JSONENCODE(", {text})), theirs[3]);
        // Python decodes our escapes back to the text, and so do we.
        EXPECT_EQ(theirs[4], text);
        EXPECT_EQ(theirs[5], text);
        EXPECT_EQ(theirs[6], text);
        // URLDECODE turns "+" into a blank, yet "a b+c" survives the round trip because it is
        // escaped as "a%20b%2Bc".
        EXPECT_EQ(Evaluate(page, Call(u"URLDECODE(", {UrlEncodeText(text)})), text);
        EXPECT_EQ(Evaluate(page, Call(u"XMLDECODE(", {XmlEncodeText(text)})), text);
        EXPECT_EQ(Evaluate(page, Call(u"JSONDECODE(", {JsonEscapeText(text)})), text);
    }
}

}  // namespace
