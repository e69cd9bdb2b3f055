// Fuzz target: the XML parser, the writer of what it parsed, element search and the XML
// text functions that work without a tree. A text that does not parse gives a status;
// every text and name stays inside the document. A small bound on values either keeps
// nothing or gives the same tree as the settings' bound.
#include "FuzzSupport.h"

#include "foundation/XmlDocument.h"
#include "foundation/XmlElement.h"
#include "foundation/XmlText.h"

#include <cstdlib>

namespace {

void Walk(XmlElement* element, int depth)
{
    if (element == nullptr || depth > 64)
        return;
    GetXmlElementName(element, depth % 2 == 0);
    for (const auto& attribute : element->GetAttributes()) {
        GetXmlAttributeName(attribute.get());
        GetXmlAttributeValue(attribute.get());
    }
    for (const auto& content : element->GetContents())
        content->GetText(false);
    for (int index = 0; index < element->GetChildCount(); ++index)
        Walk(element->GetChild(index), depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string name = input.ConsumeRandomLengthString(16);
    const std::string text = input.ConsumeRemainingBytesAsString();

    XmlDocument document{std::string_view(text)};
    const int status = document.GetStatus();
    if (status != XmlDocument::kStatusParsed && status != XmlDocument::kStatusNoDeclarationOrElement &&
        status != XmlDocument::kStatusElementWithoutEnd)
        std::abort();
    XmlElement* root = document.GetRootElement();
    XmlDocument bounded(text, static_cast<int64_t>(text.size() % 97));
    if (bounded.ValuesPastBound()) {
        if (bounded.GetRootElement() != nullptr || bounded.GetHeader().GetCommentCount() != 0)
            std::abort();
    } else {
        std::string whole;
        std::string within;
        if (root != nullptr)
            root->Write(whole);
        if (bounded.GetRootElement() != nullptr)
            bounded.GetRootElement()->Write(within);
        if (bounded.GetStatus() != status || within != whole)
            std::abort();
    }
    Walk(root, 0);
    if (root != nullptr) {
        const CString wanted = CString::FromUtf8(name);
        FindXmlAttribute(root, wanted);
        FindXmlElement(root, 1, wanted, true, true);
        int position = 0;
        int matches = 0;
        for (int guard = 0; guard < 64 && FindNextXmlElement(root, 0, wanted, false, false, position, matches); ++guard) {
        }
        const CString xml = GetXmlElementXml(root, 1);
        GetXmlElementContent(root, 1);
        // What the writer wrote parses again.
        const std::string xmlText = xml.ToUtf8();
        XmlDocument again{std::string_view(xmlText)};
        Walk(again.GetRootElement(), 0);
    }
    FindElementEnd(text);
    std::string unescaped;
    const int length = XmlUnescapeUtf8(text, &unescaped);
    if (length != static_cast<int>(unescaped.size()))
        std::abort();
    XmlUnescapeUtf8(XmlEscapeUtf8(text));

    const CString unicode = CString::FromUtf8(text);
    EstimateXmlBufferSize(unicode);
    EstimateXmlBufferSizeNarrow(text);
    WrapInXmlRoot(unicode);
    DecodeCharacterReferences(unicode);
    GetXmlTagText(unicode, CString::FromUtf8(name));
    XmlEscapeText(unicode);
    return 0;
}
