// XML text functions: names with prefixes, attribute and element search by name without
// regard to case, elements and contents as text, and the plain-text helpers (root wrapping,
// character references, tag text, escaping), with absent elements accepted everywhere.
#include "foundation/XmlText.h"

#include "foundation/XmlDocument.h"
#include "support/TextCases.h"

#include <gtest/gtest.h>

namespace {

using testing_support::ExpectTextCases;

TEST(XmlText, NamesAndAttributes)
{
    XmlDocument document("<?xml?><soap:Envelope><soap:Body Kind=\"caf&#233; &amp; co\" x='1'/></soap:Envelope>");
    const XmlElement* envelope = document.GetRootElement();
    ASSERT_NE(envelope, nullptr);
    const XmlElement* body = envelope->GetChild(0);
    EXPECT_EQ(GetXmlElementName(body, false), u"soap:Body");
    EXPECT_EQ(GetXmlElementName(body, true), u"Body");
    EXPECT_EQ(GetXmlElementName(envelope, true), u"Envelope");
    EXPECT_EQ(GetXmlElementName(nullptr, true), u"");

    const XmlAttribute* kind = FindXmlAttribute(body, u"KIND");
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(GetXmlAttributeName(kind), u"Kind");
    EXPECT_EQ(GetXmlAttributeValue(kind), u"caf\u00e9 & co");
    EXPECT_EQ(FindXmlAttribute(body, u"missing"), nullptr);
    EXPECT_EQ(FindXmlAttribute(nullptr, u"x"), nullptr);
    EXPECT_EQ(GetXmlAttributeValue(nullptr), u"");
}

TEST(XmlText, FindXmlElementCountsMatchesAndSearchesSubtrees)
{
    XmlDocument document("<?xml?><r><Item n='1'/><other/><ITEM n='2'/><item n='3'/>"
                         "<group><x:deep n='4'/><deep n='5'/></group></r>");
    const XmlElement* r = document.GetRootElement();
    ASSERT_NE(r, nullptr);
    auto n = [](const XmlElement* e) { return GetXmlAttributeValue(FindXmlAttribute(e, u"n")); };

    EXPECT_EQ(n(FindXmlElement(r, 0, u"item", false, false)), u"1");
    EXPECT_EQ(n(FindXmlElement(r, 1, u"item", false, false)), u"2");
    EXPECT_EQ(n(FindXmlElement(r, 2, u"item", false, false)), u"3");
    EXPECT_EQ(FindXmlElement(r, 3, u"item", false, false), nullptr);
    EXPECT_EQ(FindXmlElement(r, 0, u"deep", false, false), nullptr);
    // In the subtree n counts afresh; the prefix is left out only when asked.
    EXPECT_EQ(n(FindXmlElement(r, 0, u"deep", false, true)), u"5");
    EXPECT_EQ(n(FindXmlElement(r, 0, u"deep", true, true)), u"4");
    EXPECT_EQ(n(FindXmlElement(r, 1, u"deep", true, true)), u"5");
    EXPECT_EQ(FindXmlElement(nullptr, 0, u"item", false, true), nullptr);
}

// The walk must give, turn by turn, exactly what a search from the root gives: matches
// among the root's children first, then subtree by subtree with the count taken afresh,
// also where subtrees run out at different counts and names repeat at several depths.
TEST(XmlText, XmlElementWalkGivesWhatTheSearchFromTheRootGives)
{
    const char* const trees[] = {
        "<r><i n='1'/><x/><I n='2'/><i n='3'/></r>",
        "<r><g><i n='1'/><i n='2'/></g><g><i n='3'/><i n='4'/><i n='5'/></g><i n='6'/></r>",
        "<r><a><b><i n='1'/><i n='2'/><i n='3'/></b><i n='4'/></a><c><i n='5'/><d><i n='6'/>"
        "<i n='7'/><i n='8'/><i n='9'/></d></c></r>",
        "<r><i n='1'><i n='2'/><i n='3'/><i n='4'/></i><g><p:i n='5'/><i n='6'/></g></r>",
        "<r><x/><y><z/></y></r>",
        "<r/>",
    };
    for (const char* tree : trees) {
        for (const bool withoutPrefix : {false, true}) {
            SCOPED_TRACE(std::string(tree) + (withoutPrefix ? " without prefix" : ""));
            XmlDocument document(tree);
            const XmlElement* root = document.GetRootElement();
            ASSERT_NE(root, nullptr);
            XmlElementWalk walk(root, u"i", withoutPrefix);
            for (int n = 0; n < 12; ++n)
                EXPECT_EQ(walk.Find(n), FindXmlElement(root, n, u"i", withoutPrefix, true)) << "n = " << n;
            // Going back starts again.
            EXPECT_EQ(walk.Find(1), FindXmlElement(root, 1, u"i", withoutPrefix, true));
        }
    }
    EXPECT_EQ(XmlElementWalk(nullptr, u"i", false).Find(0), nullptr);
}

TEST(XmlText, FindNextXmlElementWalksTheMatchesInOrder)
{
    XmlDocument document("<?xml?><r><a n='1'/><b/><A n='2'/><a n='3'/><b/></r>");
    const XmlElement* r = document.GetRootElement();
    int position = 0;
    int matches = 0;
    std::vector<CString> found;
    for (int call = 0; call < 4; ++call) {
        const XmlElement* e = FindNextXmlElement(r, 0, u"a", false, false, position, matches);
        found.push_back(e ? GetXmlAttributeValue(FindXmlAttribute(e, u"n")) : CString(u"none"));
    }
    EXPECT_EQ(found, (std::vector<CString>{u"1", u"2", u"3", u"none"}));
    EXPECT_EQ(position, 4);
    EXPECT_EQ(matches, 3);
}

TEST(XmlText, ElementsAndContentsAsText)
{
    XmlDocument document("<?xml?><r>\r\n"
                         "  <two>first &lt;1&gt;<sep/>second</two>\r\n"
                         "  <parent a=\"&amp;\"><c>x</c><d/></parent>\r\n"
                         "  <data><![CDATA[<raw>]]><![CDATA[ more]]></data>\r\n"
                         "  <none/>\r\n"
                         "  <uni>\u20ac</uni>\r\n"
                         "</r>");
    XmlElement* r = document.GetRootElement();
    ASSERT_NE(r, nullptr);
    XmlElement* two = r->GetChild(0);
    XmlElement* parent = r->GetChild(1);

    EXPECT_EQ(GetXmlElementXml(parent, 0), u"<parent a=\"&amp;\"><c>x</c>\r\n<d/>\r\n</parent>\r\n");
    EXPECT_EQ(parent->GetChild(0)->GetFormatting().indentCount, 0);  // a lasting change
    EXPECT_TRUE(parent->GetChild(0)->GetFormatting().inlineText);
    EXPECT_EQ(GetXmlElementXml(r->GetChild(4), 10), u"<uni>\u20ac</uni>\r\n");

    EXPECT_EQ(GetXmlElementContent(two, 0), u"first <1>\r\nsecond");  // texts win over children
    EXPECT_EQ(GetXmlElementContent(parent, 0), u"<c>x</c>\r\n<d/>\r\n");
    EXPECT_EQ(GetXmlElementContent(r->GetChild(2), 0), u"<raw> more");
    EXPECT_EQ(GetXmlElementContent(r->GetChild(3), 0), u"");
    EXPECT_EQ(GetXmlElementContent(nullptr, 0), u"");
    EXPECT_EQ(GetXmlElementXml(nullptr, 0), u"");

    // Bounded: an element's XML or content is judged by the units it would make before it
    // is made; exactly at the bound it is the text above, one unit short it is refused
    // (lines ends, escapes, a character outside the BMP counted as they come out).
    XmlDocument wide("<w><k a=\"&quot;x\">\xF0\x9D\x84\x9E<m>t</m><!--c--><![CDATA[d]]></k><e/></w>");
    for (XmlElement* element : {parent, two, r->GetChild(2), r->GetChild(4), wide.GetRootElement()}) {
        for (const bool content : {false, true}) {
            const CString whole = content ? GetXmlElementContent(element, 0) : GetXmlElementXml(element, 0);
            SCOPED_TRACE(whole.ToUtf8());
            for (const int less : {0, 1}) {
                bool pastBound = true;
                const auto bound = static_cast<uint64_t>(whole.GetLength() - less);
                const CString made = content ? GetXmlElementContent(element, 0, bound, pastBound)
                                             : GetXmlElementXml(element, 0, bound, pastBound);
                EXPECT_EQ(pastBound, less == 1);
                EXPECT_EQ(made, less == 1 ? CString() : whole);
            }
        }
    }

    // The estimate leaves room for a line end after every tag.
    const CString text = u"<a><b>x</b></a>";
    EXPECT_EQ(EstimateXmlBufferSize(text), 15 + 2 * 4 + 1000);
    EXPECT_EQ(EstimateXmlBufferSizeNarrow("<a>\xC3\xA9</a>"), 9 + 2 * 2 + 1000);
}

TEST(XmlText, WrapInXmlRoot)
{
    ExpectTextCases(WrapInXmlRoot, {
        {u"<a/>", u"<quorvel:root><a/></quorvel:root>"},
        {u"<?xml version=\"1.0\"?>\r\n<?xml-stylesheet href=\"s\"?><a/><b/>",
         u"<?xml version=\"1.0\"?>\r\n<?xml-stylesheet href=\"s\"?><quorvel:root><a/><b/></quorvel:root>"},
        {u"<?xml?><a/><?pi?>", u"<?xml?><quorvel:root><a/><?pi?></quorvel:root>"},
        {u"<?broken <a/>", u"<quorvel:root><?broken <a/></quorvel:root>"},
        {u"text <?pi?>", u"text <?pi?><quorvel:root></quorvel:root>"},
        {u"", u"<quorvel:root></quorvel:root>"},
    });
}

TEST(XmlText, DecodeCharacterReferences)
{
    ExpectTextCases(DecodeCharacterReferences, {
        {u"&#x41;&#66;&#x41;-&#66;", u"ABA-B"},
        {u"caf&#xe9; &#8364;", u"caf\u00e9 \u20ac"},
        {u"&amp; &lt; &#38;", u"&amp; &lt; &"},
        {u"a&#0;b&#x10000;c", u"abc"},             // value 0 is removed
        {u"&#38;#65;", u"A"},                      // a replacement may complete a reference
        {u"no end &#65", u"no end &#65"},
        // Regression: a reference that is no number used to be removed with its text.
        {u"Tom &# Jerry; &#65;", u"Tom &# Jerry; A"},
        {u"&#X41; &#x4G; &#1a;", u"&#X41; &#x4G; &#1a;"},
        {u"&#xZ;&#x42;", u"&#xZ;B"},
        {u"", u""},
    });
}

TEST(XmlText, GetXmlTagTextAndXmlEscapeText)
{
    struct TagCase {
        CString text;
        CString tag;
        CString inside;
    };
    const TagCase tags[] = {
        {u"<r><id>42</id><id>43</id></r>", u"id", u"42"},
        {u"<r><id/></r>", u"id", u""},
        {u"<r><ID>1</ID></r>", u"id", u""},
        {u"</id>x<id>", u"id", u""},
        {u"<id></id>", u"id", u""},
        {u"<a><b>x</b></a>", u"a", u"<b>x</b>"},
    };
    for (const TagCase& c : tags)
        EXPECT_EQ(GetXmlTagText(c.text, c.tag), c.inside) << c.text;

    EXPECT_EQ(XmlEscapeText(u"&amp;"), u"&amp;amp;");
    EXPECT_EQ(XmlEscapeText(u"<a href='x'>\"&#65;\"</a>"),
              u"&lt;a href=&apos;x&apos;&gt;&quot;&amp;#65;&quot;&lt;/a&gt;");
    EXPECT_EQ(XmlEscapeText(u""), u"");
}

}  // namespace
