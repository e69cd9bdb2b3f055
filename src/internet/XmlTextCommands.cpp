// The XML text commands: fields read and evaluated in order, the text parsed into a
// document of its own (fragments wrapped in a marker root first), results stored through
// references, failures in the run's error record with the targets left alone.
#include "internet/XmlTextCommands.h"

#include "actions/CommandSupport.h"
#include "actions/ExecutionContext.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/Conversions.h"
#include "foundation/TextEscapes.h"
#include "foundation/XmlDocument.h"
#include "foundation/XmlText.h"
#include "pages/CMyFormDlg.h"
#include "runtime/ErrorRecord.h"
#include "runtime/TextLimits.h"

#include <memory>
#include <vector>

namespace {

// The location texts of one command: no document, no root, element not found.
struct Locations {
    const char16_t* noDocument;
    const char16_t* noRoot;
    const char16_t* notFound;
};

using command_support::Fail;
using command_support::FieldAt;
using command_support::SplitPlain;
using command_support::Succeed;
using command_support::kFieldSeparator;

// The document of the text and its root; null after the error was set (-9995 for a text
// of more values than the settings allow, where the parser stopped).
std::unique_ptr<XmlDocument> Load(const CString& text, const CommandArgs& args, const Locations& where)
{
    auto document = std::make_unique<XmlDocument>(StringToUtf8(text));
    if (command_support::RefuseValuesPastBound(args, document->ValuesPastBound()))
        return nullptr;
    // A text nested deeper than the parser goes would be read from a cut tree: refused as
    // a text without its root element.
    if (document->GetRootElement() == nullptr || document->NestedPastBound()) {
        Fail(args, -1002, u"Error loading root element from XML structure!", where.noRoot);
        return nullptr;
    }
    return document;
}

int32_t GetElement(CMyFormDlg* page, const CommandArgs& args, bool fragment, const Locations& where)
{
    if (page == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    CString xml = EvaluateTextField(*page, FieldAt(fields, 0), args.context);
    const CString name = EvaluateTextField(*page, FieldAt(fields, 1), args.context);
    const int occurrence = StringToInt(EvaluateNumericField(*page, FieldAt(fields, 2), args.context));
    const bool withoutPrefix = StringToInt(EvaluateNumericField(*page, FieldAt(fields, 3), args.context)) == 1;
    const bool subtree = StringToInt(EvaluateNumericField(*page, FieldAt(fields, 4), args.context)) == 1;
    const CString target = FieldAt(fields, 5);
    const bool content = StringToInt(EvaluateNumericField(*page, FieldAt(fields, 6), args.context)) == 2;
    if (fragment)
        xml = WrapInXmlRoot(xml);
    const int size = EstimateXmlBufferSize(xml);
    const std::unique_ptr<XmlDocument> document = Load(xml, args, where);
    if (document == nullptr)
        return 0;
    XmlElement* element =
        FindXmlElement(document->GetRootElement(), occurrence > 1 ? occurrence - 1 : 0, name, withoutPrefix, subtree);
    if (element == nullptr) {
        Fail(args, -1003, u"Element not found!", where.notFound);
        return 0;
    }
    // A content or XML past the cap on texts is refused before it is built, with the cap's
    // error.
    bool pastCap = false;
    const CString value = content ? GetXmlElementContent(element, size, kMaxTextLength, pastCap)
                                  : GetXmlElementXml(element, size, kMaxTextLength, pastCap);
    if (pastCap && command_support::RefuseTextPastCap(args, uint64_t{kMaxTextLength} + 1))
        return 0;
    AssignToReference(*page, target, value, true, true, args.context);
    Succeed(args);
    return 0;
}

int32_t ListElements(CMyFormDlg* page, const CommandArgs& args, bool fragment, const Locations& where)
{
    if (page == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    CString xml = EvaluateTextField(*page, FieldAt(fields, 0), args.context);
    const bool withoutPrefix = StringToInt(EvaluateNumericField(*page, FieldAt(fields, 1), args.context)) == 1;
    const CString listTarget = FieldAt(fields, 2);
    const CString countTarget = FieldAt(fields, 3);
    CString separator = DecodeControlCodes(EvaluateTextField(*page, FieldAt(fields, 4), args.context));
    if (separator.IsEmpty())
        separator = u"\r";
    if (fragment)
        xml = WrapInXmlRoot(xml);
    const std::unique_ptr<XmlDocument> document = Load(xml, args, where);
    if (document == nullptr)
        return 0;
    const XmlElement* root = document->GetRootElement();
    const int count = root->GetChildCount();
    CString list;
    for (int index = 0; index < count; ++index) {
        if (index > 0)
            list += separator;
        list += GetXmlElementName(root->GetChild(index), withoutPrefix);
    }
    AssignToReference(*page, listTarget, list, true, true, args.context);
    AssignToReference(*page, countTarget, IntToString(count), true, false, args.context);
    Succeed(args);
    return 0;
}

}  // namespace

int32_t CmdXmlGetElement(CMyFormDlg* page, CommandArgs args)
{
    return GetElement(page, args, false, {u"1.893", u"1.894", u"1.895"});
}

int32_t CmdXmlListElements(CMyFormDlg* page, CommandArgs args)
{
    return ListElements(page, args, false, {u"1.896", u"1.897", nullptr});
}

int32_t CmdXmlGetRootName(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString xml = EvaluateTextField(*page, FieldAt(fields, 0), args.context);
    const bool withoutPrefix = StringToInt(EvaluateNumericField(*page, FieldAt(fields, 1), args.context)) == 1;
    const CString target = FieldAt(fields, 2);
    const std::unique_ptr<XmlDocument> document = Load(xml, args, {u"1.905", u"1.906", nullptr});
    if (document == nullptr)
        return 0;
    AssignToReference(*page, target, GetXmlElementName(document->GetRootElement(), withoutPrefix), true, true,
                      args.context);
    Succeed(args);
    return 0;
}

int32_t CmdXmlFragmentGetElement(CMyFormDlg* page, CommandArgs args)
{
    return GetElement(page, args, true, {u"1.907", u"1.908", u"1.909"});
}

int32_t CmdXmlFragmentListElements(CMyFormDlg* page, CommandArgs args)
{
    return ListElements(page, args, true, {u"1.910", u"1.911", nullptr});
}
