// The XML element model: construction from start tags, array growth, the decode-or-raw
// getters, formatting options, duplication with canonical escaping and the size estimate.
#include "foundation/XmlDocument.h"
#include "foundation/XmlElement.h"

#include <gtest/gtest.h>

namespace {

std::string Written(const XmlElement& element)
{
    std::string out;
    element.Write(out);
    return out;
}

TEST(XmlElement, ConstructionFromStartTags)
{
    struct Case {
        std::string startTag;
        std::string name;
        std::vector<std::pair<std::string, std::string>> attributes;
    };
    // Start tags are read leniently: the angle brackets may be missing, a doubled "<" is skipped,
    // and a ">" inside a quoted value stays in it. An attribute whose quote never closes is
    // dropped, and a word without "=" joins the next name, giving "flag x". A name is escaped when
    // stored, so a&b becomes a&amp;b, while a value keeps its escapes as written.
    const Case cases[] = {
        {"<root />", "root", {}},
        {"root", "root", {}},
        {"<<item a=\"1\" b = '2'>", "item", {{"a", "1"}, {"b", "2"}}},
        {"<ns:tag\tx='a>b'/>", "ns:tag", {{"x", "a>b"}}},
        {"<v x=\"&amp;\" y='no end>", "v", {{"x", "&amp;"}}},
        {"<w flag x=\"1\">", "w", {{"flag x", "1"}}},
        {"<a&b/>", "a&amp;b", {}},
    };
    for (const Case& c : cases) {
        XmlElement element(nullptr, c.startTag);
        EXPECT_EQ(element.GetRawName(), c.name) << c.startTag;
        // The count must hold before the loop runs, because the loop indexes the attributes by the
        // expected number.
        ASSERT_EQ(element.GetAttributeCount(), static_cast<int>(c.attributes.size())) << c.startTag;
        for (size_t i = 0; i < c.attributes.size(); ++i) {
            EXPECT_EQ(element.GetAttributes()[i]->GetRawName(), c.attributes[i].first) << c.startTag;
            EXPECT_EQ(element.GetAttributes()[i]->GetRawValue(), c.attributes[i].second) << c.startTag;
        }
    }
    XmlElement byDefault;
    EXPECT_EQ(byDefault.GetName(), "root");
    EXPECT_EQ(byDefault.GetAttributeCount(), 0);
    EXPECT_EQ(byDefault.GetParent(), nullptr);
}

TEST(XmlElement, ArraysGrowOneSlotAtATimeAndKeepTheirCapacity)
{
    XmlElement element;
    for (XmlItemKind kind : {XmlItemKind::Children, XmlItemKind::Attributes, XmlItemKind::Comments,
                             XmlItemKind::Contents, XmlItemKind::CData})
        EXPECT_EQ(element.GetCapacity(kind), 1);
    // The add returns the new count. The first item fits the initial slot; three items then give
    // capacity 3, where doubling would give 4.
    EXPECT_EQ(element.AddAttribute("a", "1"), 1);
    EXPECT_EQ(element.GetCapacity(XmlItemKind::Attributes), 1);
    element.AddAttribute("b", "2");
    element.AddAttribute("c", "3");
    EXPECT_EQ(element.GetCapacity(XmlItemKind::Attributes), 3);
    EXPECT_EQ(element.AddAttribute("d", "4"), 4);
    EXPECT_EQ(element.GetCapacity(XmlItemKind::Attributes), 4);
    // Removal drops the items but not the slots, and the slots still count in EstimateSize.
    element.RemoveAllAttributes();
    EXPECT_EQ(element.GetAttributeCount(), 0);
    EXPECT_EQ(element.GetCapacity(XmlItemKind::Attributes), 4);
}

TEST(XmlElement, GettersDecodeUnlessAskedForTheRawText)
{
    XmlDocument document("<?xml?><e n=\"a&amp;b\" m='&#x41;&#66;'>x &lt; y</e>");
    const XmlElement* e = document.GetRootElement();
    ASSERT_NE(e, nullptr);
    const XmlAttribute& n = *e->GetAttributes()[0];
    EXPECT_EQ(n.GetValue(), "a&b");
    EXPECT_EQ(n.GetValue(true), "a&amp;b");
    std::string out;
    EXPECT_EQ(n.GetValue(nullptr, false), 7);  // the stored length sizes the caller's buffer
    EXPECT_EQ(n.GetValue(&out, false), 3);
    EXPECT_EQ(out, "a&b");
    EXPECT_EQ(e->GetAttributes()[1]->GetValue(), "AB");
    EXPECT_EQ(e->GetContents()[0]->GetText(), "x < y");
    EXPECT_EQ(e->GetContents()[0]->GetText(true), "x &lt; y");

    // The setters take plain text and escape it themselves, unlike the parser above, which stores
    // what it reads. Blanks at the end of an attribute name are cut off.
    XmlElement built;
    built.SetName("a<b");
    EXPECT_EQ(built.GetRawName(), "a&lt;b");
    EXPECT_EQ(built.GetName(), "a<b");
    built.AddAttribute("key  ", "it's");
    EXPECT_EQ(built.GetAttributes()[0]->GetRawName(), "key");
    EXPECT_EQ(built.GetAttributes()[0]->GetRawValue(), "it&apos;s");
}

TEST(XmlElement, ContentRecordsForTheExport)
{
    XmlElement element(nullptr, "<row>");
    // A record made on its own has no text and position -1; attaching it sets its owner and
    // position. The true passed to SetText stores the text as it stands, so the <b> markup reaches
    // the output unescaped.
    auto record = std::make_unique<XmlContent>();
    EXPECT_FALSE(record->HasText());
    EXPECT_EQ(record->GetPosition(), -1);
    record->SetText("<b>bold</b>", true);
    EXPECT_EQ(element.AttachContent(std::move(record), 0), 1);
    EXPECT_EQ(element.GetContents()[0]->GetOwner(), &element);
    EXPECT_EQ(element.GetContents()[0]->GetPosition(), 0);
    EXPECT_EQ(Written(element), "<row>\r\n\t<b>bold</b>\r\n</row>\r\n");
}

TEST(XmlElement, SetFormattingCapsTheIndentInEveryDescendant)
{
    XmlDocument document("<?xml?><a><b><c/></b></a>");
    XmlElement* a = document.GetRootElement();
    const XmlFormatting wide{true, 80, false};
    a->SetFormatting(&wide);
    // Following first children reaches all three elements, since none here has a second child.
    for (const XmlElement* e = a; e; e = e->GetChild(0)) {
        EXPECT_EQ(e->GetFormatting().indentCount, 50);
        EXPECT_TRUE(e->GetFormatting().indentWithBlanks);
    }
    // "<a>" and its line end take 5 of the 9 characters, so this compares only the first 4 blanks
    // of the indent, enough to tell blanks from tabs.
    EXPECT_EQ(Written(*a).substr(0, 9), "<a>\r\n" + std::string(50, ' ').substr(0, 4));
}

TEST(XmlElement, DuplicateKeepsOrderAndCanonicalisesEscapes)
{
    XmlDocument document("<?xml?><p x=\"&#65;'\" y='&lt;'>intro &#66;<a k='1'>t</a><b/><!--end--></p>");
    const XmlElement* source = document.GetRootElement();
    ASSERT_NE(source, nullptr);
    XmlElement parent;
    // The copy points to its parent but is not added to it; the caller owns the copy and has to
    // add it.
    auto copy = source->Duplicate(&parent);
    EXPECT_EQ(copy->GetParent(), &parent);
    EXPECT_EQ(parent.GetChildCount(), 0);
    // Texts are decoded and escaped again: &#65;' becomes A' and then A&apos;.
    EXPECT_EQ(copy->GetAttributes()[0]->GetRawValue(), "A&apos;");
    EXPECT_EQ(copy->GetAttributes()[1]->GetRawValue(), "&lt;");
    EXPECT_EQ(copy->GetContents()[0]->GetRawText(), "intro B");
    EXPECT_EQ(copy->GetChild(0)->GetParent(), copy.get());

    EXPECT_EQ(Written(*copy),
              "<p x=\"A&apos;\" y=\"&lt;\">\r\n"
              "\tintro B\r\n"
              "\t<a k=\"1\">\r\n\t\tt\r\n\t</a>\r\n"
              "\t<b/>\r\n"
              "\t<!--end-->\r\n"
              "</p>\r\n");

    // A copy gets the formatting of a new element, whatever the source had.
    XmlElement* editable = document.GetRootElement();
    // An indent count of 0 differs from a new element's 1, so formatting taken over from the
    // source would show.
    const XmlFormatting inlined{true, 0, true};
    editable->SetFormatting(&inlined);
    EXPECT_EQ(source->Duplicate(nullptr)->GetFormatting().indentCount, 1);
}

TEST(XmlElement, EstimateSizeCountsStoredTextsAndCapacities)
{
    XmlElement element(nullptr, "<ab x=\"12\">");  // name 2, attribute 1 + 2
    element.AddContent("hello", 0);                // 5
    element.AddComment("", 0);                      // 0
    auto child = std::make_unique<XmlElement>(nullptr, "<c/>");
    const int childSize = child->EstimateSize();
    // A fixed 112, 4 for the single slot in each of the five arrays, and 1 for the name: 133.
    EXPECT_EQ(childSize, 112 + 4 * 5 + 1);
    element.AddChild(std::move(child));
    // Each kind holds at most one item, so the slots still add 4 * 5, the empty CData array
    // included. With the child's 133 the sum is 112 + 19 + 17 + 12 + 133 + 20 + 2 = 315.
    EXPECT_EQ(element.EstimateSize(), 112 + (1 + 2 + 16) + (5 + 12) + (0 + 12) + childSize + 4 * 5 + 2);
}

}  // namespace
