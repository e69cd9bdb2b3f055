// XML documents: load status and root for well-formed and malformed texts, the tree the
// forgiving parser builds, element ends, the entity functions, the writer's layouts, and
// xmllint as an independent judge of what the writer produces.
#include "foundation/XmlDocument.h"

#include "support/TempDir.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

std::string Written(const XmlElement* element)
{
    std::string out;
    if (element)
        element->Write(out);
    return out;
}

std::string RootName(const XmlDocument& document)
{
    return document.GetRootElement() ? document.GetRootElement()->GetName(true) : "(none)";
}

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

TEST(XmlDocument, LoadStatusAndRoot)
{
    struct Case {
        const char* name;
        std::string text;
        int status;
        std::string root;
    };
    const Case cases[] = {
        {"empty text", "", 0, "root"},
        {"no declaration", "<a><b/></a>", 1, "a"},
        {"no element at all", kDeclaration + "just text", 1, "root"},
        {"document type declaration", kDeclaration + "<!DOCTYPE a><a/>", 2, "(none)"},
        {"root without closing tag", kDeclaration + "<a><b/>", 2, "(none)"},
        {"first tag without >", kDeclaration + "<a", 0, "(none)"},
        {"last element with content wins", kDeclaration + "<a/><b>x</b><c/>", 0, "b"},
        {"else the first empty element", kDeclaration + "<a/><c/>", 0, "a"},
        {"closing tags are not compared", kDeclaration + "<a><b>x</c></z>", 0, "a"},
        {"text ends inside a quoted value", kDeclaration + "<a x=\"1>", 2, "(none)"},
        {"text ends inside CDATA", kDeclaration + "<a><![CDATA[x</a>", 2, "(none)"},
        {"zero byte ends the text", std::string("<?xml?><a/>\0<b>x</b>", 20), 0, "a"},
    };
    for (const Case& c : cases) {
        XmlDocument document(c.text);
        EXPECT_EQ(document.GetStatus(), c.status) << c.name;
        EXPECT_EQ(RootName(document), c.root) << c.name;
    }
}

TEST(XmlDocument, HeaderKeepsDeclarationAndOuterComments)
{
    XmlDocument empty("");
    EXPECT_EQ(empty.GetHeader().GetDeclaration(), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>");
    EXPECT_EQ(empty.GetRootElement()->GetChildCount(), 0);

    XmlDocument none(static_cast<const char*>(nullptr));
    EXPECT_EQ(none.GetStatus(), 0);
    EXPECT_EQ(RootName(none), "root");

    XmlDocument bare("<a/>");
    EXPECT_EQ(bare.GetHeader().GetDeclaration(), "\xEF\xBB\xBF" + std::string(kDefaultXmlDeclaration));

    XmlDocument document("\xEF\xBB\xBF" + kDeclaration + "<?xml-stylesheet href='s.xsl'?><!--before--><a/><!--after-->");
    EXPECT_EQ(document.GetHeader().GetDeclaration(), "\xEF\xBB\xBF" + kDeclaration);
    const auto& comments = document.GetHeader().GetComments();
    ASSERT_EQ(comments.size(), 3u);
    EXPECT_EQ(comments[0].text, "l-stylesheet href='s.xsl");
    EXPECT_EQ(comments[0].place, 0);
    EXPECT_EQ(comments[1].text, "before");
    EXPECT_EQ(comments[1].place, 0);
    EXPECT_EQ(comments[2].text, "after");
    EXPECT_EQ(comments[2].place, 1);
}

TEST(XmlDocument, ParsesTreeWithPositionedTextsCommentsAndCData)
{
    XmlDocument document(kDeclaration +
                         "<order id=\"7\" note='a &amp; b'>\r\n"
                         "  head\r\n"
                         "  <line n=\"1\">first</line>\r\n"
                         "  <!-- between -->\r\n"
                         "  <line n=\"2\"/>\r\n"
                         "  <![CDATA[<raw> & ]]>\r\n"
                         "  tail &lt;x&gt;\r\n"
                         "  \t \r\n"
                         "</order>");
    ASSERT_EQ(document.GetStatus(), 0);
    const XmlElement* order = document.GetRootElement();
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->GetName(), "order");
    ASSERT_EQ(order->GetAttributeCount(), 2);
    EXPECT_EQ(order->GetAttributes()[0]->GetRawName(), "id");
    EXPECT_EQ(order->GetAttributes()[1]->GetValue(true), "a &amp; b");
    EXPECT_EQ(order->GetAttributes()[1]->GetValue(), "a & b");

    ASSERT_EQ(order->GetChildCount(), 2);
    EXPECT_EQ(order->GetChild(0)->GetContents()[0]->GetRawText(), "first");
    EXPECT_EQ(order->GetChild(1)->GetContentCount(), 0);

    // Texts are trimmed and kept escaped; each records how many children came before it.
    ASSERT_EQ(order->GetContentCount(), 2);
    EXPECT_EQ(order->GetContents()[0]->GetRawText(), "head");
    EXPECT_EQ(order->GetContents()[0]->GetPosition(), 0);
    EXPECT_EQ(order->GetContents()[1]->GetRawText(), "tail &lt;x&gt;");
    EXPECT_EQ(order->GetContents()[1]->GetText(), "tail <x>");
    EXPECT_EQ(order->GetContents()[1]->GetPosition(), 2);
    ASSERT_EQ(order->GetCommentCount(), 1);
    EXPECT_EQ(order->GetComments()[0]->GetRawText(), " between ");
    EXPECT_EQ(order->GetComments()[0]->GetPosition(), 1);
    ASSERT_EQ(order->GetCDataCount(), 1);
    EXPECT_EQ(order->GetCData()[0]->GetRawText(), "<raw> & ");
    EXPECT_EQ(order->GetCData()[0]->GetPosition(), 2);
}

TEST(XmlDocument, GreaterThanInsideQuotedValueEndsTheStartTag)
{
    XmlDocument document(kDeclaration + "<r><a x=\"1>2\" y=\"3\">t</a></r>");
    ASSERT_EQ(document.GetStatus(), 0);
    const XmlElement* a = document.GetRootElement()->GetChild(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetName(), "a");
    EXPECT_EQ(a->GetAttributeCount(), 0);
    ASSERT_EQ(a->GetContentCount(), 1);
    EXPECT_EQ(a->GetContents()[0]->GetRawText(), "2\" y=\"3\">t");
}

// Regression: an apostrophe inside a comment used to open a quoted stretch while the
// element's end was sought, so a well-formed document lost its root.
TEST(XmlDocument, QuotesInsideCommentsDoNotHideTheElementEnd)
{
    XmlDocument document(kDeclaration + "<a><!-- don't \"stop\" / here --><b>x</b></a>");
    EXPECT_EQ(document.GetStatus(), 0);
    ASSERT_NE(document.GetRootElement(), nullptr);
    EXPECT_EQ(document.GetRootElement()->GetChildCount(), 1);
    EXPECT_EQ(document.GetRootElement()->GetComments()[0]->GetRawText(), " don't \"stop\" / here ");
}

TEST(XmlDocument, DeepNestingIsRefusedWithoutExhaustingTheStack)
{
    std::string text = kDeclaration;
    for (int i = 0; i < 1100; ++i)
        text += "<e>";
    for (int i = 0; i < 1100; ++i)
        text += "</e>";
    XmlDocument document(text);
    EXPECT_EQ(document.GetStatus(), XmlDocument::kStatusElementWithoutEnd);

    std::string shallow = kDeclaration;
    for (int i = 0; i < 200; ++i)
        shallow += "<e>";
    for (int i = 0; i < 200; ++i)
        shallow += "</e>";
    XmlDocument ok(shallow);
    EXPECT_EQ(ok.GetStatus(), 0);
    int depth = 0;
    for (const XmlElement* e = ok.GetRootElement(); e; e = e->GetChild(0))
        ++depth;
    EXPECT_EQ(depth, 200);
}

// Every prefix of a document and a fixed series of byte mutations: the parser must stay
// inside its text whatever it is given (the sanitizer build checks the bounds).
TEST(XmlDocument, TruncatedAndMutatedTextsAreParsedSafely)
{
    const std::string sample = "\xEF\xBB\xBF" + kDeclaration +
                               "<?pi x?><!--c--><r a=\"1\" b='&amp;'>t&#x41;<c><![CDATA[<x>]]></c>"
                               "<d/><!-- don't --><e f=\"/>\">&#65</e><?p?></r><!--after-->";
    auto check = [](const std::string& text) {
        XmlDocument document(text);
        EXPECT_GE(document.GetStatus(), 0);
        EXPECT_LE(document.GetStatus(), 2);
        if (const XmlElement* root = document.GetRootElement()) {
            std::string out;
            root->Write(out);
            EXPECT_FALSE(out.empty());
            EXPECT_GT(root->EstimateSize(), 0);
            root->Duplicate(nullptr);
        }
    };
    for (size_t length = 0; length <= sample.size(); ++length)
        check(sample.substr(0, length));
    const char alphabet[] = "<>/!?-[]'\"=& x";
    unsigned seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 2000; ++round) {
        std::string text = sample;
        for (int edit = 0; edit < 3; ++edit) {
            const size_t at = next() % text.size();
            if (next() % 2)
                text[at] = alphabet[next() % (sizeof alphabet - 1)];
            else
                text.erase(at, 1);
        }
        check(text);
    }
}

TEST(XmlDocument, LoadAgainReplacesTheTree)
{
    XmlDocument document(kDeclaration + "<a><b/></a>");
    document.Load(kDeclaration + "<c/>");
    EXPECT_EQ(RootName(document), "c");
    EXPECT_EQ(document.GetStatus(), 0);
    document.Load("<x>");
    EXPECT_EQ(document.GetStatus(), 2);
    EXPECT_EQ(document.GetRootElement(), nullptr);
}

TEST(FindElementEnd, Cases)
{
    struct Case {
        std::string text;
        std::optional<size_t> end;
    };
    const Case cases[] = {
        {"<a>x</a>tail", 8},
        {"<a><b/><c>y</c></a>", 19},
        {"<a x='/>'>z</a>", 15},
        {"<a><!-- </a> --></a>", 20},
        {"<a><?pi ?></a>", 14},
        {"<a><![CDATA[</a>]]></a>", 23},
        {"<a/>rest", 3},
        {"<a><b></a>", std::nullopt},
        {"<a x=\"1", std::nullopt},
        {"<a><![CDATA[x", std::nullopt},
        {"<a></a", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindElementEnd(c.text), c.end) << c.text;
}

// The element end as a plain walk finds it, tag by tag from the start tag and counting
// the depth, with no memory of earlier walks: the judge of the remembering walk.
std::optional<size_t> PlainElementEnd(std::string_view text)
{
    const auto startsAt = [&](size_t at, std::string_view prefix) { return text.substr(at).starts_with(prefix); };
    int depth = 0;
    size_t tag = text.find('<');
    while (tag != std::string_view::npos) {
        size_t stop = 0;
        if (startsAt(tag, "</")) {
            const size_t gt = text.find('>', tag);
            if (gt == std::string_view::npos)
                return std::nullopt;
            if (depth == 1)
                return gt + 1;
            --depth;
            stop = gt;
        } else {
            bool empty = false;
            const bool cdata = startsAt(tag, "<![CDATA[");
            if (cdata || startsAt(tag, "<!--")) {
                const size_t close = text.find(cdata ? "]]>" : "-->", cdata ? tag : tag + 4);
                if (close == std::string_view::npos)
                    return std::nullopt;
                stop = close + 2;
                empty = !cdata;
            } else if (startsAt(tag, "<?")) {
                stop = text.find('>', tag);
                if (stop == std::string_view::npos)
                    return std::nullopt;
                empty = true;
            } else {
                char quote = 0;
                for (stop = tag;; ++stop) {
                    if (stop >= text.size())
                        return std::nullopt;
                    const char c = text[stop];
                    if (quote) {
                        quote = c == quote ? 0 : quote;
                    } else if (c == '"' || c == '\'') {
                        quote = c;
                    } else if (c == '/' || c == '>') {
                        empty = c == '/';
                        break;
                    }
                }
            }
            if (empty || cdata) {
                if (depth == 0)
                    return stop + 1;
            } else {
                ++depth;
            }
        }
        tag = text.find('<', stop + 1);
    }
    return std::nullopt;
}

// Texts made of pieces that end elements in every odd way (quotes holding "<", ">" and
// "/", comments, CDATA, instructions, stray and missing closing tags): from every "<",
// the remembering walk and the plain one agree.
TEST(FindElementEnd, AgreesWithAPlainWalkFromEveryTag)
{
    const char* const pieces[] = {"<a>", "</a>", "<b x='</a>'>", "<c/>", "<!-- <d> -->", "<![CDATA[</a>]]>",
                                  "<?p <e> ?>", "t", "<f y=\"/>\">", "</>", "<g", ">", "'", "<![CDATA[",
                                  "<!--", "<h>"};
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const int count = 1 + static_cast<int>(next() % 40);
        for (int i = 0; i < count; ++i)
            text += pieces[next() % std::size(pieces)];
        for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
            const std::string_view from = std::string_view(text).substr(at);
            ASSERT_EQ(FindElementEnd(from), PlainElementEnd(from)) << text << " at " << at;
        }
    }
}

// A document whose elements nest past the parser's bound says so, so that an import can
// refuse it rather than keep the part above the bound; one within the bound does not.
// Chains of nested elements side by side are each found whole.
TEST(XmlDocument, NestingPastTheBoundIsToldAndChainsWithinItParseWhole)
{
    const auto nested = [](int depth, int chains) {
        std::string text = kDeclaration + "<root>";
        for (int chain = 0; chain < chains; ++chain) {
            for (int i = 0; i < depth; ++i)
                text += "<e n='" + std::to_string(i) + "'>";
            text += std::to_string(chain);
            for (int i = 0; i < depth; ++i)
                text += "</e>";
        }
        return text + "</root>";
    };
    XmlDocument deep(nested(1001, 1));
    EXPECT_TRUE(deep.NestedPastBound());
    EXPECT_EQ(deep.GetStatus(), XmlDocument::kStatusElementWithoutEnd);

    XmlDocument within(nested(990, 3));
    EXPECT_FALSE(within.NestedPastBound());
    EXPECT_EQ(within.GetStatus(), XmlDocument::kStatusParsed);
    ASSERT_NE(within.GetRootElement(), nullptr);
    ASSERT_EQ(within.GetRootElement()->GetChildCount(), 3);
    for (int chain = 0; chain < 3; ++chain) {
        const XmlElement* e = within.GetRootElement()->GetChild(chain);
        int depth = 0;
        while (e->GetChildCount() > 0) {
            e = e->GetChild(0);
            ++depth;
        }
        EXPECT_EQ(depth, 989) << chain;
    }

    // Loading another text forgets the first one's depth.
    deep.Load(kDeclaration + "<a><b/></a>");
    EXPECT_FALSE(deep.NestedPastBound());
}

// The parser counts the document, every tag and every attribute as it meets them: a text
// of exactly the bound parses whole, one of a value more (whichever kind the last value
// is) keeps nothing and says so, apart from a malformed text.
TEST(XmlDocument, ValuesPastTheBoundKeepNothing)
{
    struct Case {
        const char* name;
        std::string text;
        int64_t values;
    };
    const Case cases[] = {
        {"one element", "<a/>", 2},
        {"attributes last", "<a x='1' y=\"2\"/>", 4},
        {"siblings", "<r><i/><i/></r>", 5},
        {"nested with text", kDeclaration + "<a><b><c>t</c></b></a>", 7},
        {"attributes inside", "<r><i a='1' b='2' c='3'/></r>", 7},
        {"comment and CDATA", "<r><!--c--><![CDATA[x]]>t</r>", 5},
        {"outer comments", kDeclaration + "<!--before--><r/><!--after-->", 4},
    };
    for (const Case& c : cases) {
        XmlDocument atBound(c.text, c.values);
        EXPECT_FALSE(atBound.ValuesPastBound()) << c.name;
        EXPECT_NE(atBound.GetStatus(), XmlDocument::kStatusPastValueBound) << c.name;
        EXPECT_NE(atBound.GetRootElement(), nullptr) << c.name;
        // Every smaller bound stops the parser, wherever it falls.
        for (int64_t bound = 0; bound < c.values; ++bound) {
            XmlDocument past(c.text, bound);
            EXPECT_TRUE(past.ValuesPastBound()) << c.name << " " << bound;
            EXPECT_EQ(past.GetStatus(), XmlDocument::kStatusPastValueBound) << c.name << " " << bound;
            EXPECT_EQ(past.GetRootElement(), nullptr) << c.name << " " << bound;
            EXPECT_EQ(past.GetHeader().GetCommentCount(), 0) << c.name << " " << bound;
        }
    }

    // Malformed texts keep their own status within the bound.
    XmlDocument noEnd("<a><b>", 100);
    EXPECT_EQ(noEnd.GetStatus(), XmlDocument::kStatusElementWithoutEnd);
    EXPECT_FALSE(noEnd.ValuesPastBound());
    XmlDocument noElement("just text", 100);
    EXPECT_EQ(noElement.GetStatus(), XmlDocument::kStatusNoDeclarationOrElement);

    // Loading again within the bound forgets the refusal.
    XmlDocument again("<r><i/><i/></r>", 4);
    ASSERT_TRUE(again.ValuesPastBound());
    again.Load("<r><i/><i/></r>", 5);
    EXPECT_FALSE(again.ValuesPastBound());
    EXPECT_EQ(again.GetRootElement()->GetChildCount(), 2);
}

// The walk that finds an element's end passes its tags before any is built, and holds the
// start tags it passes: for a text of start tags that never end it stops at the bound too,
// rather than holding them all, and the document tells it as values past the bound, not
// as an element without its end.
TEST(XmlDocument, TheEndWalkStopsAtTheBound)
{
    std::string open;
    for (int i = 0; i < 500; ++i)
        open += "<a k='" + std::to_string(i) + "'>";
    XmlDocument past(open, 100);
    EXPECT_TRUE(past.ValuesPastBound());
    EXPECT_EQ(past.GetRootElement(), nullptr);
    XmlDocument within(open, 100000);
    EXPECT_FALSE(within.ValuesPastBound());
    EXPECT_EQ(within.GetStatus(), XmlDocument::kStatusElementWithoutEnd);
}

TEST(XmlEntities, EscapeAndUnescape)
{
    struct Case {
        std::string text;
        std::string escaped;
    };
    const Case escapes[] = {
        {"a&b", "a&amp;b"},
        {"&#65; &#x41;", "&#65; &#x41;"},
        {"<\"'>", "&lt;&quot;&apos;&gt;"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"", ""},
    };
    for (const Case& c : escapes) {
        EXPECT_EQ(XmlEscapeUtf8(c.text), c.escaped) << c.text;
        EXPECT_EQ(XmlEscapeUtf8(c.text, nullptr), static_cast<int>(c.escaped.size())) << c.text;
    }

    const Case unescapes[] = {
        {"&#65;&#x41;&#X41;", "AAA"},
        {"&#233;", "\xC3\xA9"},
        {"&#x20AC;", "\xE2\x82\xAC"},
        {"&#65x", "Ax"},       // only a ";" after the digits belongs to the reference
        {"&#65<b", "A<b"},
        {"&#;b", "b"},         // no digits: value 0, nothing written
        {"&#x10041;", "A"},    // modulo 65536
        {"&#12345678901234567890;", "\xE0\xAB\x92"},
        {"&#65", "A"},
        {"&amp;&quot;&apos;&lt;&gt;", "&\"'<>"},
        {"&nbsp; & &amp", "&nbsp; & &amp"},
        {"&#xD800;", "\xEF\xBF\xBD"},
    };
    for (const Case& c : unescapes) {
        EXPECT_EQ(XmlUnescapeUtf8(c.text), c.escaped) << c.text;
        EXPECT_EQ(XmlUnescapeUtf8(c.text, nullptr), static_cast<int>(c.text.size())) << c.text;
    }
}

TEST(XmlWriter, LayoutsOfParsedAndFormattedElements)
{
    XmlDocument document(kDeclaration + "<r><a k=\"v\">text</a><e/></r>");
    const XmlElement* root = document.GetRootElement();
    ASSERT_NE(root, nullptr);
    const XmlElement* a = root->GetChild(0);

    // As parsed: tabs, indent count 1, text on its own line.
    std::string out;
    a->Export(2, out);
    EXPECT_EQ(out, "\t\t<a k=\"v\">\r\n\t\t\ttext\r\n\t\t</a>\r\n");
    EXPECT_EQ(Written(root->GetChild(1)), "<e/>\r\n");

    XmlElement* editable = document.GetRootElement();
    const XmlFormatting oneLine{false, 0, true};
    editable->SetFormatting(&oneLine);
    EXPECT_EQ(Written(a), "<a k=\"v\">text</a>\r\n");
    EXPECT_EQ(Written(root), "<r><a k=\"v\">text</a>\r\n<e/>\r\n</r>\r\n");

    const XmlFormatting blanks{true, 2, false};
    editable->SetFormatting(&blanks);
    EXPECT_EQ(Written(root), "<r>\r\n  <a k=\"v\">\r\n    text\r\n  </a>\r\n  <e/>\r\n</r>\r\n");
}

TEST(XmlWriter, WritesTextsCommentsAndCDataBetweenTheirChildren)
{
    const std::string source = kDeclaration +
                               "<r>one<!--c0--><a>x</a>two &amp; more<![CDATA[d1]]><b/><!--c2-->three</r>";
    XmlDocument document(source);
    ASSERT_EQ(document.GetStatus(), 0);
    EXPECT_EQ(Written(document.GetRootElement()),
              "<r>\r\n"
              "\t<!--c0-->\r\n"
              "\tone\r\n"
              "\t<a>\r\n\t\tx\r\n\t</a>\r\n"
              "\ttwo &amp; more\r\n"
              "\t<![CDATA[d1]]>\r\n"
              "\t<b/>\r\n"
              "\t<!--c2-->\r\n"
              "\tthree\r\n"
              "</r>\r\n");
}

TEST(XmlWriter, XmllintAcceptsWhatTheWriterProduces)
{
    if (!testing_support::HasTool("xmllint"))
        GTEST_SKIP() << "xmllint is not installed";

    // Built through the element interface, with every special character in names'
    // neighbours, values and texts.
    XmlElement root(nullptr, "<export version=\"2\">");
    root.AddAttribute("quote ", "say \"hi\" & 'bye' <now>");
    auto row = std::make_unique<XmlElement>(&root, "<row/>");
    row->AddAttribute("id", "1");
    row->AddContent("A&B <c> \"d\" 'e' caf\xC3\xA9 \xE2\x82\xAC", 0);
    row->AddComment(" comment ", 0);
    row->AddCData("<not> & markup", 0);
    root.AddChild(std::move(row));
    root.AddContent("after", 1);
    auto template_ = std::make_unique<XmlElement>(nullptr, "<empty a='1' />");
    root.AddChild(template_->Duplicate(&root));

    // And a parsed document written back.
    XmlDocument parsed(kDeclaration + "<a x='&lt;&#65;' y='say \"hi\"'>t<!--c--><b><![CDATA[<x>]]></b>&amp;&#x20AC;</a>");
    ASSERT_NE(parsed.GetRootElement(), nullptr);

    testing_support::TempDir folder;
    const XmlFormatting inlined{false, 0, true};
    int index = 0;
    for (XmlElement* element : {&root, parsed.GetRootElement()}) {
        for (bool asParsed : {true, false}) {
            if (!asParsed)
                element->SetFormatting(&inlined);
            const std::string name = "out" + std::to_string(index++) + ".xml";
            const auto path = folder.WriteFile(name, Written(element));
            const auto lint = testing_support::RunTool({"xmllint", "--noout", path.string()}, {},
                                                       testing_support::ToolErrors::kSeparate);
            EXPECT_EQ(lint.exitCode, 0) << folder.ReadFile(name) << lint.errors;
        }
    }
}

}  // namespace
