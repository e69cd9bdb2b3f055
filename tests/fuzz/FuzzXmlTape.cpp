// Fuzz target: the compact XML document of the imports, against XmlDocument. Both parse
// the same text with the same bound on values: the same statuses, the same root, and of
// every element the same children, the same attribute values by name, the same content
// (GetXmlElementContent: texts, else the children's XML, else CDATA) and the same search
// results by name, with and without the namespace prefix.
#include "FuzzSupport.h"

#include "foundation/XmlDocument.h"
#include "foundation/XmlTape.h"
#include "foundation/XmlText.h"

#include <cstdlib>

namespace {

void Expect(bool condition)
{
    if (!condition)
        std::abort();
}

void Compare(const XmlTape& tape, XmlTape::Node node, XmlElement* element, const CString& name)
{
    Expect(tape.ChildCount(node) == static_cast<uint32_t>(element->GetChildCount()));
    Expect(tape.Content(node) == GetXmlElementContent(element, 1));
    for (const auto& attribute : element->GetAttributes()) {
        const CString attributeName = GetXmlAttributeName(attribute.get());
        Expect(tape.AttributeValue(node, attributeName) == GetXmlAttributeValue(FindXmlAttribute(element, attributeName)));
    }
    Expect(tape.AttributeValue(node, name) == GetXmlAttributeValue(FindXmlAttribute(element, name)));
    for (const bool local : {false, true}) {
        XmlTape::Node found = tape.FindChild(node, 1, name, local);
        XmlElement* expected = FindXmlElement(element, 1, name, local, false);
        Expect((found == XmlTape::kNone) == (expected == nullptr));
        int position = 0;
        int matches = 0;
        int theirPosition = 0;
        int theirMatches = 0;
        found = tape.FindNextChild(node, name, local, position, matches);
        expected = FindNextXmlElement(element, 0, name, local, false, theirPosition, theirMatches);
        Expect((found == XmlTape::kNone) == (expected == nullptr) && position == theirPosition && matches == theirMatches);
    }
    for (int i = 0; i < element->GetChildCount(); ++i)
        Compare(tape, tape.Child(node, static_cast<uint32_t>(i)), element->GetChild(i), name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const int64_t bound = input.ConsumeIntegralInRange<int64_t>(0, 400);
    const CString name = fuzzing::TakeText(input, 8);
    const std::string text = input.ConsumeRemainingBytesAsString();

    XmlDocument document(text, bound);
    XmlTape tape;
    tape.Load(text, bound);
    Expect(tape.ValuesPastBound() == document.ValuesPastBound());
    Expect(tape.NestedPastBound() == document.NestedPastBound());
    XmlElement* root = document.GetRootElement();
    Expect((tape.Root() == XmlTape::kNone) == (root == nullptr));
    if (root != nullptr)
        Compare(tape, tape.Root(), root, name);
    return 0;
}
