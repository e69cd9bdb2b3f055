// The SOAP call and the HTTP request command: fields read in order (passwords unscrambled
// just before use), the request run, the answer stored, and for the SOAP call the answer
// mapping over the XML library. An exception anywhere becomes error -1.
#include "internet/WebCommands.h"

#include "actions/CommandSupport.h"
#include "actions/ExecutionContext.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/CipherSettings.h"
#include "foundation/Conversions.h"
#include "foundation/StringCipher.h"
#include "foundation/TextEscapes.h"
#include "foundation/TextSearch.h"
#include "foundation/XmlDocument.h"
#include "foundation/XmlText.h"
#include "internet/InternetHttp.h"
#include "internet/WebRequest.h"
#include "pages/CMyFormDlg.h"
#include "runtime/ErrorRecord.h"
#include "runtime/TextLimits.h"

#include <algorithm>
#include <exception>
#include <new>
#include <stdexcept>
#include <vector>

namespace internet {
namespace {

using command_support::Fail;
using command_support::FieldAt;
using command_support::SplitPlain;
using command_support::Succeed;

// A field read as the commands read them.
class Fields {
public:
    // Splits the parameters once and keeps references to the page and the arguments, so both must
    // outlive this object. The commands meet this by holding it as a local beside their own args.
    Fields(CMyFormDlg& page, const CommandArgs& args)
        : m_page(page), m_args(args), m_fields(SplitPlain(args.parameters, command_support::kFieldSeparator))
    {
    }
    // Field numbers count from 1 while the split list counts from 0, so number must be at least 1:
    // a 0 would wrap to the largest size_t. Raw skips evaluation, which suits fields that name a
    // target to be assigned.
    CString Raw(size_t number) const { return FieldAt(m_fields, number - 1); }
    CString Text(size_t number) const { return EvaluateTextField(m_page, Raw(number), m_args.context); }
    int32_t Number(size_t number) const { return StringToInt(EvaluateNumericField(m_page, Raw(number), m_args.context)); }
    CString Password(size_t number) const
    {
        // The stored field is scrambled as a whole, so it has to be unscrambled first; evaluating
        // it earlier would work on the scrambled characters.
        return EvaluateTextField(m_page, UnscrambleText(Raw(number), StoredPasswordKey()), m_args.context);
    }

private:
    CMyFormDlg& m_page;
    const CommandArgs& m_args;
    std::vector<CString> m_fields;
};

// The connection, certificate, pin and proxy fields both commands share.
void ReadCommon(const Fields& fields, WebRequest& request, size_t certificate, size_t proxy)
{
    // The two arguments are the first numbers of two runs of fields: four from certificate on and
    // three from proxy on. The SOAP call passes 27 and 31, so it reads 27 to 30 and 31 to 33; the
    // HTTP request passes 20 and 24.
    request.certificateFile = fields.Text(certificate);
    request.certificatePassword = fields.Password(certificate + 1);
    request.pin1 = PinValue(fields.Text(certificate + 2));
    request.pin2 = PinValue(fields.Text(certificate + 3));
    request.proxyMode = fields.Number(proxy) == 1;
    request.proxyServer = fields.Text(proxy + 1);
    request.proxyPort = fields.Number(proxy + 2);
    // One pin is enough to make the request secure, even when the address does not ask for it. The
    // flag is only ever raised here, so a caller that sets it from the scheme must do so before
    // this call or must not clear it afterwards.
    if (!request.pin1.IsEmpty() || !request.pin2.IsEmpty())
        request.secure = true;
}

uint16_t PortOf(int32_t value, bool https)
{
    // Only the low 16 bits count, and a result of 0 selects the default of the scheme: 443 for
    // https, otherwise 80. A field of 8080 is kept as it is.
    const auto port = static_cast<uint16_t>(value & 0xFFFF);
    return port != 0 ? port : (https ? 443 : 80);
}

// The name between the marker and ")"; a component written with its occurrence inside
// the parentheses ("WS_PARN(Item;2)") has lost its ")" at the ";", so the rest is the name.
CString ElementNameOf(const CString& part, const char16_t* marker)
{
    const CString name = ExtractBetween(marker, part, u")", true);
    const int markerLength = CString(marker).GetLength();
    // For "WS_PARN(Item" the marker "WS_PARN(" is 8 characters long, so the name is the text from
    // index 8, "Item". The test for a missing ")" keeps a complete but empty "WS_PARN()" from
    // being taken for a cut one.
    if (name.IsEmpty() && part.Left(markerLength).CompareNoCase(marker) == 0 && part.Find(u')') < 0)
        return part.Mid(markerLength);
    return name;
}

// Refuses an answer whose bytes make a text past the cap on texts, before they are
// decoded: no encoding of an answer spends more than three bytes on a character.
bool RefuseLongAnswer(const CommandArgs& args, const WebResponse& response)
{
    // Adding 2 before dividing rounds up, so 10 bytes count as at least 4 characters. An answer
    // that is already text has no bytes to decode and skips the check.
    return !response.answerIsText && command_support::RefuseTextPastCap(args, (response.answerBytes.size() + 2) / 3);
}

void ReportException(const CommandArgs& args, const std::exception& exception, const char16_t* location)
{
    // The cut to 1024 characters applies to the exception's own text; the prefix comes on top of
    // it.
    CString message = CString::FromUtf8(exception.what());
    Fail(args, -1, u"General exception:" + message.Left(1024), location);
}

}  // namespace

// Walks each path of the mapping through the parsed answer and assigns what it finds to the path's
// target. Entries are separated by character 4 and their parts (path, target, raw flag) by
// character 5. When there is no usable root or starting element it returns before the loop, so no
// target is touched, not even with notFound.
void MapSoapAnswer(CMyFormDlg& page, const CommandArgs& args, const std::string& answerBytes, int kind,
                   const CString& mapping, const CString& notFound)
{
    XmlDocument document(std::string_view(answerBytes.c_str()));
    const int size = EstimateXmlBufferSizeNarrow(answerBytes);
    // An answer nested deeper than the parser goes maps nothing, as one without its root:
    // its values would come from a cut tree. One of more values than the settings allow
    // has no root either (the parser keeps nothing of it).
    XmlElement* root = document.NestedPastBound() ? nullptr : document.GetRootElement();
    if (root == nullptr)
        return;
    const bool fromRoot = kind == 2 || kind == 3;
    XmlElement* start = root;
    // Kinds 2 and 3 search from the root. For the others the loop goes down through first children
    // until it meets Envelope or an element without children; the check after it gives up on an
    // element without children, so the start is always an Envelope that has some.
    if (!fromRoot) {
        while (GetXmlElementName(start, true).CompareNoCase(u"Envelope") != 0 && start->GetChildCount() > 0)
            start = start->GetChild(0);
        if (start->GetChildCount() == 0)
            return;
    }
    for (const CString& entry : SplitPlain(mapping, u'\x04')) {
        const std::vector<CString> parts = SplitPlain(entry, u'\x05');
        const CString target = FieldAt(parts, 1);
        const bool raw = StringToInt(FieldAt(parts, 2)) == 1;
        // Every entry begins again at the start element, so a path that fails has no effect on the
        // next one.
        XmlElement* element = start;
        CString lastName;
        bool found = true;
        bool first = true;
        for (const CString& component : SplitPlain(FieldAt(parts, 0), u',')) {
            const int semicolon = component.Find(u';');
            const CString name = semicolon >= 0 ? component.Left(semicolon) : component;
            // The text after the semicolon is the occurrence, counted from 1 in the mapping, while
            // the search below takes an index from 0: 2 becomes 1, and both 0 and 1 give the first
            // match.
            const int occurrence = StringToInt(semicolon >= 0 ? component.Mid(semicolon + 1) : component);
            lastName = name;
            CString elementName;
            // An attribute component ends the path. The element reached so far stays selected, and
            // lastName tells the code after the loop to read the attribute from it.
            if (name.Left(7).CompareNoCase(u"WS_ATTN") == 0)
                break;
            // WS_PARNC must be tested before WS_PARN, because its first 7 characters also match
            // the shorter marker and the name would then be cut with the wrong one.
            if (name.Left(8).CompareNoCase(u"WS_PARNC") == 0)
                elementName = ElementNameOf(name, u"WS_PARNC(");
            else if (name.Left(7).CompareNoCase(u"WS_PARN") == 0)
                elementName = ElementNameOf(name, u"WS_PARN(");
            else
                break;
            // When the search starts at the root, a path may name the root as its first component.
            // That step is already done, so the element stays where it is instead of being looked
            // for below itself.
            if (!(first && fromRoot && GetXmlElementName(root, true) == elementName))
                element = FindXmlElement(element, occurrence > 1 ? occurrence - 1 : 0, elementName, true, false);
            first = false;
            if (element == nullptr) {
                found = false;
                break;
            }
        }
        // notFound remains the value when an element of the path or the final attribute is
        // missing. An element that is found replaces it, even with an empty content.
        CString value = notFound;
        if (found) {
            if (lastName.Left(7).CompareNoCase(u"WS_ATTN") == 0) {
                const XmlAttribute* attribute = FindXmlAttribute(element, ElementNameOf(lastName, u"WS_ATTN("));
                if (attribute != nullptr)
                    value = GetXmlAttributeValue(attribute);
            } else {
                // A content or XML past the cap on texts is refused before it is built, as
                // the store would refuse it.
                bool pastCap = false;
                // The last component decides the form: WS_PARNC takes the content of the element,
                // anything else its XML.
                value = lastName.Left(8).CompareNoCase(u"WS_PARNC") == 0
                            ? GetXmlElementContent(element, size, kMaxTextLength, pastCap)
                            : GetXmlElementXml(element, size, kMaxTextLength, pastCap);
                if (pastCap)
                    RefuseTextTooLong();
            }
        }
        AssignToReference(page, target, value, true, raw, args.context);
    }
}

}  // namespace internet

using namespace internet;

// Returns 0 on every path; the outcome is reported through Succeed and Fail, not through the
// result.
int32_t CmdSoapCall(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    try {
        const Fields fields(*page, args);
        WebRequest request;
        const int kind = StringToInt(fields.Raw(2));
        bool https = false;
        const CString address = RemoveScheme(fields.Text(4), https);
        // Assigned before ReadCommon runs, which may raise the flag for a pin; the other order
        // would drop that.
        request.secure = https;
        request.port = PortOf(fields.Number(5), https);
        request.encoding = StringToInt(fields.Raw(6));
        request.user = fields.Text(7);
        request.password = fields.Password(8);
        request.headers = fields.Text(9);
        request.body = fields.Text(10);
        const CString mapping = fields.Raw(11);
        const CString answerTarget = fields.Raw(12);
        const CString notFound = fields.Text(13);
        request.profile = ProfileOf(fields.Raw(17));
        request.silent = fields.Number(18) == 1;
        request.projectPrefix = command_support::ProjectPrefixOf(*page, args, fields.Raw(26));
        const CString headersTarget = fields.Raw(19);
        const CString statusTarget = fields.Raw(20);
        const CString statusTextTarget = fields.Raw(21);
        const bool requireSuccess = fields.Number(22) == 1;
        request.timeout = fields.Number(23);
        request.ignoreCertificateErrors = fields.Number(24) == 1;
        ReadCommon(fields, request, 27, 31);
        request.method = kind == 2 ? u"GET" : u"POST";
        // The first slash divides the address and stays with the path: "host/service/x" gives
        // "host" and "/service/x". Without a slash the path is empty.
        const int slash = address.Find(u'/');
        request.host = slash >= 0 ? address.Left(slash) : address;
        request.objectPath = slash >= 0 ? address.Mid(slash) : CString();
        WebResponse response;
        // The length check runs only after a successful request and before any decoding. On either
        // refusal the command ends without Succeed and without storing anything.
        if (!RunWebRequest(*page, args, request, response, WebCommandKind::Soap) || RefuseLongAnswer(args, response))
            return 0;
        if (!response.answerIsText)
            response.answer = Utf8ToString(response.answerBytes.c_str(), -1);
        if (!StoreWebResponse(*page, args, response, answerTarget, headersTarget, statusTarget, statusTextTarget,
                              requireSuccess, WebCommandKind::Soap))
            return 0;
        // The mapping works on the received bytes, not on the decoded answer, and runs only once
        // the response has been stored. Succeed comes after it, so an exception during the mapping
        // is not preceded by a success.
        if (!mapping.IsEmpty())
            MapSoapAnswer(*page, args, response.answerBytes, kind, mapping, notFound);
        Succeed(args);
    } catch (const std::bad_alloc&) {
        throw;  // the run records memory that ran out for every command alike
    } catch (const std::length_error&) {
        // Both rethrowing handlers must stand before the one for std::exception, from which their
        // types derive; otherwise these errors would be reported as -1 here.
        throw;
    } catch (const std::exception& exception) {
        ReportException(args, exception, u"1.2253");
    }
    return 0;
}

int32_t CmdHttpRequest(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    try {
        const Fields fields(*page, args);
        WebRequest request;
        const CString addressField = fields.Text(1);
        request.objectPath = fields.Text(2);
        const int32_t portField = fields.Number(3);
        request.encoding = fields.Number(4);
        request.user = fields.Text(5);
        request.password = fields.Password(6);
        const int32_t verb = fields.Number(7);
        request.headers = fields.Text(8);
        request.body = fields.Text(9);
        const CString answerTarget = fields.Raw(10);
        request.profile = ProfileOf(fields.Raw(11));
        request.silent = fields.Number(12) == 1;
        request.projectPrefix = command_support::ProjectPrefixOf(*page, args, fields.Raw(19));
        const CString headersTarget = fields.Raw(13);
        const CString statusTarget = fields.Raw(14);
        const CString statusTextTarget = fields.Raw(15);
        const bool requireSuccess = fields.Number(16) == 1;
        request.timeout = fields.Number(17);
        request.ignoreCertificateErrors = fields.Number(18) == 1;
        ReadCommon(fields, request, 20, 24);
        // Verb -2 sends no request: it ends the browser session and succeeds. The test stands
        // after the reading, so all fields have been evaluated by then.
        if (verb == -2) {
            InternetEndBrowserSession();
            Succeed(args);
            return 0;
        }
        static const char16_t* const kVerbs[] = {u"POST", u"PUT", u"DELETE", u"PATCH", u"HEAD",
                                                 u"CONNECT", u"OPTIONS", u"TRACE"};
        // Verbs 2 to 9 index the table from 0, so 2 is POST and 9 is TRACE; any other number means
        // GET. A new verb needs both a table entry and a wider range.
        request.method = verb >= 2 && verb <= 9 ? kVerbs[verb - 2] : u"GET";
        bool https = false;
        CString host = RemoveScheme(addressField, https);
        // Only raises the flag and never clears it, since ReadCommon has already run and may have
        // set it for a pin.
        if (https)
            request.secure = true;
        request.port = PortOf(portField, https);
        // One trailing slash is dropped because the path comes from its own field. The test for an
        // empty host keeps the index from becoming -1.
        if (!host.IsEmpty() && host[host.GetLength() - 1] == u'/')
            host = host.Left(host.GetLength() - 1);
        request.host = host;
        WebResponse response;
        if (!RunWebRequest(*page, args, request, response, WebCommandKind::Http) || RefuseLongAnswer(args, response))
            return 0;
        const std::string& bytes = response.answerBytes;
        const int count = static_cast<int>(bytes.size());
        // An answer that is already text is steered to the -1 case, so that response.answer is
        // kept and not overwritten by a decoding of the bytes.
        switch (response.answerIsText ? -1 : request.encoding) {
        case -1: break;  // decoded by the server route
        case kWebUtf7: response.answer = Utf7ToString(bytes.data(), count); break;
        case kWebCodePage: response.answer = MultiByteToString(bytes.data(), count, 1); break;
        case kWebUtf16: {
            CString text;
            // Pairs are read low byte first: 0x41 0x00 gives 0x0041. The condition needs a full
            // pair, so 5 bytes give 2 characters and the last byte is dropped. The casts to
            // unsigned char stop a byte from 0x80 up from being sign-extended into the high half.
            for (int index = 0; index + 1 < count; index += 2)
                text += static_cast<char16_t>(static_cast<unsigned char>(bytes[static_cast<size_t>(index)]) |
                                              static_cast<unsigned char>(bytes[static_cast<size_t>(index) + 1]) << 8);
            response.answer = text;
            break;
        }
        case kWebLowBytes: response.answer = MultiByteToString(bytes.data(), count, 0); break;
        // Any encoding number without a case of its own is decoded as UTF-8.
        default: response.answer = Utf8ToString(bytes.data(), count); break;
        }
        // Storing comes before Succeed, so an answer that could not be stored does not count as a
        // success.
        if (!StoreWebResponse(*page, args, response, answerTarget, headersTarget, statusTarget, statusTextTarget,
                              requireSuccess, WebCommandKind::Http))
            return 0;
        Succeed(args);
    } catch (const std::bad_alloc&) {
        throw;  // the run records memory that ran out for every command alike
    } catch (const std::length_error&) {
        throw;
    } catch (const std::exception& exception) {
        ReportException(args, exception, u"1.2252");
    }
    return 0;
}
