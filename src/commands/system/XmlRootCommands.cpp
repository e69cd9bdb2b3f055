// The XML root element commands: each parses its text into a fresh in-memory document,
// reads the root and lets the document go; nothing is written back.
#include "commands/system/XmlRootCommands.h"

#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/Conversions.h"
#include "foundation/TextEscapes.h"
#include "foundation/XmlDocument.h"
#include "foundation/XmlText.h"
#include "pages/CMyFormDlg.h"

#include <memory>
#include <new>
#include <vector>

namespace {

using namespace command_support;

struct RootSites {
    const char16_t* noDocument;
    const char16_t* noRoot;
};

// The document of the text's UTF-8 form; null after the error was reported (-9995 for a
// text of more values than the settings allow, where the parser stopped).
std::unique_ptr<XmlDocument> LoadDocument(const CString& text, const CommandArgs& args, const RootSites& sites)
{
    std::unique_ptr<XmlDocument> document(new (std::nothrow) XmlDocument(StringToUtf8(text)));
    if (document == nullptr) {
        Fail(args, -1001, u"Error loading XML structure!", sites.noDocument);
        return nullptr;
    }
    if (RefuseValuesPastBound(args, document->ValuesPastBound()))
        return nullptr;
    // differs: xml-nesting-limit
    // A text nested deeper than the parser goes would be read from a cut tree: refused as
    // a text without its root element.
    if (document->GetRootElement() == nullptr || document->NestedPastBound()) {
        Fail(args, -1002, u"Error loading root element from XML structure!", sites.noRoot);
        return nullptr;
    }
    return document;
}

}  // namespace

int32_t CmdXmlRootAttribute(CMyFormDlg* page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString text = EvaluateTextField(*page, FieldAt(fields, 0), args.context);
    const CString name = EvaluateTextField(*page, FieldAt(fields, 1), args.context);
    const std::unique_ptr<XmlDocument> document = LoadDocument(text, args, {u"1.898", u"1.899"});
    if (document == nullptr)
        return 0;
    const XmlAttribute* attribute = FindXmlAttribute(document->GetRootElement(), name);
    if (attribute == nullptr) {
        Fail(args, -1004, u"Attribute not found!", u"1.900");
        return 0;
    }
    AssignToReference(*page, FieldAt(fields, 2), GetXmlAttributeValue(attribute), false, true, args.context);
    Succeed(args);
    return 0;
}

int32_t CmdXmlRootContent(CMyFormDlg* page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString text = EvaluateTextField(*page, FieldAt(fields, 0), args.context);
    const std::unique_ptr<XmlDocument> document = LoadDocument(text, args, {u"1.901", u"1.902"});
    if (document == nullptr)
        return 0;
    const CString content = GetXmlElementContent(document->GetRootElement(), EstimateXmlBufferSize(text));
    AssignToReference(*page, FieldAt(fields, 1), content, false, true, args.context);
    Succeed(args);
    return 0;
}

int32_t CmdXmlRootAttributeNames(CMyFormDlg* page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString text = EvaluateTextField(*page, FieldAt(fields, 0), args.context);
    CString separator = DecodeControlCodes(EvaluateTextField(*page, FieldAt(fields, 3), args.context));
    if (separator.IsEmpty())
        separator = u"\r";
    const std::unique_ptr<XmlDocument> document = LoadDocument(text, args, {u"1.903", u"1.904"});
    if (document == nullptr)
        return 0;
    CString names;
    int count = 0;
    for (const std::unique_ptr<XmlAttribute>& attribute : document->GetRootElement()->GetAttributes()) {
        const CString name = GetXmlAttributeName(attribute.get());
        names = names.IsEmpty() ? name : names + separator + name;
        ++count;
    }
    AssignToReference(*page, FieldAt(fields, 1), names, false, true, args.context);
    AssignToReference(*page, FieldAt(fields, 2), IntToString(count), false, false, args.context);
    Succeed(args);
    return 0;
}
