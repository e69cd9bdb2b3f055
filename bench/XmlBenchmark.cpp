// Cost of the XML library on an import-sized document: parsing a generated 5 MB export
// (rows with attributes, escaped texts, comments and CDATA), writing the tree back, and
// turning rows into CString text the way the XML data loops do; and parsing deeply nested
// documents from 400 KB to 4 MB, whose time per element stays flat as they grow.
#include "foundation/XmlDocument.h"
#include "foundation/XmlText.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// About targetBytes of XML: a declaration, one root, rows of five fields.
std::string MakeDocument(size_t targetBytes)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<export table=\"ARTICLES\">\r\n";
    for (int row = 0; text.size() < targetBytes; ++row) {
        const std::string n = std::to_string(row);
        text += "  <row id=\"" + n + "\" status='N'>\r\n";
        text += "    <code>ART" + n + "</code>\r\n";
        text += "    <description>Caf\xC3\xA9 &amp; cr\xC3\xA8me &#8364; " + n + "</description>\r\n";
        text += "    <price currency=\"EUR\">" + std::to_string(row % 997) + ".50</price>\r\n";
        if (row % 10 == 0)
            text += "    <!-- checked on import -->\r\n";
        text += "    <note><![CDATA[<b>free</b> text " + n + "]]></note>\r\n";
        text += "    <empty/>\r\n";
        text += "  </row>\r\n";
    }
    text += "</export>\r\n";
    return text;
}

const std::string& Document()
{
    static const std::string document = MakeDocument(5 * 1024 * 1024);
    return document;
}

void BM_XmlParse5MB(benchmark::State& state)
{
    const std::string& text = Document();
    for (auto _ : state) {
        XmlDocument document(text);
        benchmark::DoNotOptimize(document.GetRootElement());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_XmlParse5MB)->Unit(benchmark::kMillisecond);

void BM_XmlWrite5MB(benchmark::State& state)
{
    const XmlDocument document(Document());
    for (auto _ : state) {
        std::string out;
        document.GetRootElement()->Write(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Document().size()));
}
BENCHMARK(BM_XmlWrite5MB)->Unit(benchmark::kMillisecond);

void BM_XmlRowsAsText(benchmark::State& state)
{
    XmlDocument document(Document());
    XmlElement* root = document.GetRootElement();
    for (auto _ : state) {
        int position = 0;
        int matches = 0;
        size_t total = 0;
        while (XmlElement* row = FindNextXmlElement(root, 0, u"ROW", false, false, position, matches)) {
            total += static_cast<size_t>(GetXmlElementContent(FindXmlElement(row, 0, u"description", false, false), 0)
                                             .GetLength());
            total += static_cast<size_t>(GetXmlAttributeValue(FindXmlAttribute(row, u"id")).GetLength());
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_XmlRowsAsText)->Unit(benchmark::kMillisecond);

// About targetBytes of elements nested `depth` deep, chain after chain under one root
// (depth 0: one chain as deep as the size allows); the element count through `elements`.
std::string MakeNested(size_t targetBytes, size_t depth, int64_t& elements)
{
    std::string text = "<?xml version=\"1.0\"?><root>";
    if (depth == 0)
        depth = (targetBytes - text.size() - 8) / 7;
    elements = 1;
    while (text.size() + depth * 7 < targetBytes) {
        for (size_t i = 0; i < depth; ++i)
            text += "<e>";
        text += "x";
        for (size_t i = 0; i < depth; ++i)
            text += "</e>";
        elements += static_cast<int64_t>(depth);
    }
    text += "</root>";
    return text;
}

// Element ends found by one walk: the time per element is the same for a tenth of the
// document as for all of it. One chain far past the parser's nesting bound (its content
// is refused past the bound, but the whole text is still walked once), and chains of 900
// levels, each parsed whole.
void BM_XmlParseDeeplyNested(benchmark::State& state)
{
    int64_t elements = 0;
    const size_t depth = static_cast<size_t>(state.range(1));
    const std::string text = MakeNested(static_cast<size_t>(state.range(0)), depth, elements);
    for (auto _ : state) {
        XmlDocument document(text);
        benchmark::DoNotOptimize(document.GetRootElement());
    }
    state.SetItemsProcessed(state.iterations() * elements);
    state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK(BM_XmlParseDeeplyNested)
    ->ArgsProduct({{400 * 1024, 1024 * 1024, 2 * 1024 * 1024, 4 * 1024 * 1024}, {900, 0}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
