// XML text functions: names, attributes and contents of the UTF-8 tree turned into CString,
// element search by name, elements written back as text, and plain-text helpers used on
// web-service answers and import files without building a tree.
#include "foundation/XmlText.h"

#include "foundation/Conversions.h"
#include "foundation/TextEscapes.h"
#include "foundation/Tokenizer.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

bool IsDigitOfBase(char16_t unit, bool hexadecimal)
{
    if (unit >= u'0' && unit <= u'9')
        return true;
    return hexadecimal && ((unit >= u'a' && unit <= u'f') || (unit >= u'A' && unit <= u'F'));
}

bool IsNumberOfBase(const CString& digits, bool hexadecimal)
{
    if (digits.IsEmpty())
        return false;
    return std::all_of(digits.Str().begin(), digits.Str().end(),
                       [hexadecimal](char16_t unit) { return IsDigitOfBase(unit, hexadecimal); });
}

// Replaces every occurrence of the first well-formed reference that begins with the
// prefix ("&#x" or "&#"); false when there is none.
// differs: xml-reference-end
bool ReplaceFirstReference(CString& text, const CString& prefix, bool hexadecimal)
{
    int from = 0;
    for (;;) {
        const int start = text.Find(prefix, from);
        if (start < 0)
            return false;
        const int semicolon = text.Find(u';', start + prefix.GetLength());
        if (semicolon < 0)
            return false;
        const CString digits = text.Mid(start + prefix.GetLength(), semicolon - start - prefix.GetLength());
        if (IsNumberOfBase(digits, hexadecimal)) {
            const int value = hexadecimal ? HexToInt(digits) : StringToInt(digits);
            const char16_t unit = static_cast<char16_t>(value & 0xFFFF);
            text.Replace(text.Mid(start, semicolon - start + 1), unit == 0 ? CString() : CString(unit));
            return true;
        }
        // Not a number: the reference stays as it stands.
        // differs: char-references-numbers-only
        from = start + 1;
    }
}

const XmlFormatting kTextFormatting{false, 0, true};

}  // namespace

CString GetXmlElementName(const XmlElement* element, bool withoutPrefix)
{
    if (!element)
        return CString();
    const CString name = CString::FromUtf8(element->GetName(false));
    if (withoutPrefix && name.Find(u':') >= 0)
        return TextAfter(name, u":");
    return name;
}

CString GetXmlAttributeName(const XmlAttribute* attribute)
{
    return attribute ? CString::FromUtf8(attribute->GetName(false)) : CString();
}

CString GetXmlAttributeValue(const XmlAttribute* attribute)
{
    return attribute ? CString::FromUtf8(attribute->GetValue(false)) : CString();
}

XmlAttribute* FindXmlAttribute(const XmlElement* element, const CString& name)
{
    if (!element)
        return nullptr;
    for (const auto& attribute : element->GetAttributes())
        if (GetXmlAttributeName(attribute.get()).CompareNoCase(name) == 0)
            return attribute.get();
    return nullptr;
}

XmlElement* FindXmlElement(const XmlElement* element, int n, const CString& name, bool withoutPrefix,
                           bool recursive)
{
    if (!element)
        return nullptr;
    int matches = 0;
    for (const auto& child : element->GetChildren()) {
        if (GetXmlElementName(child.get(), withoutPrefix).CompareNoCase(name) == 0) {
            if (matches == n)
                return child.get();
            ++matches;
        }
    }
    if (recursive) {
        for (const auto& child : element->GetChildren())
            if (XmlElement* found = FindXmlElement(child.get(), n, name, withoutPrefix, true))
                return found;
    }
    return nullptr;
}

XmlElement* FindNextXmlElement(const XmlElement* element, int n, const CString& name, bool withoutPrefix,
                               bool /*recursive*/, int& position, int& matchCount)
{
    if (!element)
        return nullptr;
    int matches = matchCount;
    for (int index = std::max(position, 0); index < element->GetChildCount(); ++index) {
        XmlElement* child = element->GetChild(index);
        if (GetXmlElementName(child, withoutPrefix).CompareNoCase(name) != 0)
            continue;
        if (++matches > n) {
            position = index + 1;
            matchCount = matches;
            return child;
        }
    }
    return nullptr;
}

XmlElementWalk::XmlElementWalk(const XmlElement* element, const CString& name, bool withoutPrefix)
    : m_name(name), m_withoutPrefix(withoutPrefix)
{
    if (element != nullptr)
        m_frames.push_back(Frame{element});
}

bool XmlElementWalk::Matches(const XmlElement* child) const
{
    return GetXmlElementName(child, m_withoutPrefix).CompareNoCase(m_name) == 0;
}

XmlElement* XmlElementWalk::Find(int n)
{
    if (m_frames.empty() || n < 0)
        return nullptr;
    if (n < m_last) {
        const XmlElement* root = m_frames.front().element;
        m_frames.assign(1, Frame{root});
    }
    m_last = n;
    return FindFrom(0, n);
}

// A subtree that holds no match for n holds none for any larger n (by induction over its
// depth), so the child searched only moves forward and each frame's scan only forward:
// every element is looked at a bounded number of times over the whole walk.
XmlElement* XmlElementWalk::FindFrom(size_t depth, int n)
{
    const XmlElement* element = m_frames[depth].element;
    const int count = element->GetChildCount();
    if (m_frames[depth].matching < 0) {
        int matching = 0;
        for (int index = 0; index < count; ++index)
            matching += Matches(element->GetChild(index)) ? 1 : 0;
        m_frames[depth].matching = matching;
    }
    if (n < m_frames[depth].matching) {
        Frame& frame = m_frames[depth];
        for (; frame.scan < count; ++frame.scan) {
            XmlElement* child = element->GetChild(frame.scan);
            if (!Matches(child))
                continue;
            if (frame.scanned == n)
                return child;
            ++frame.scanned;
        }
        return nullptr;
    }
    for (; m_frames[depth].descend < count; ++m_frames[depth].descend) {
        if (m_frames.size() == depth + 1)
            m_frames.push_back(Frame{element->GetChild(m_frames[depth].descend)});
        if (XmlElement* found = FindFrom(depth + 1, n))
            return found;
        m_frames.resize(depth + 1);
    }
    return nullptr;
}

CString GetXmlElementXml(XmlElement* element, int size)
{
    bool pastBound = false;
    return GetXmlElementXml(element, size, UINT64_MAX, pastBound);
}

CString GetXmlElementXml(XmlElement* element, int, uint64_t maxUnits, bool& pastBound)
{
    pastBound = false;
    if (!element)
        return CString();
    element->SetFormatting(&kTextFormatting);
    if (maxUnits != UINT64_MAX && element->WrittenUnits() > maxUnits) {
        pastBound = true;
        return CString();
    }
    std::string out;
    element->Write(out);
    return CString::FromUtf8(out);
}

CString GetXmlElementContent(XmlElement* element, int size)
{
    bool pastBound = false;
    return GetXmlElementContent(element, size, UINT64_MAX, pastBound);
}

CString GetXmlElementContent(XmlElement* element, int, uint64_t maxUnits, bool& pastBound)
{
    pastBound = false;
    if (!element)
        return CString();
    element->SetFormatting(&kTextFormatting);
    // Hands the content's pieces to `take`, in order, until it gives false: the texts
    // (UTF-8) joined by line ends, else the children (whose XML is the piece), else the
    // CDATA sections.
    const auto eachPiece = [element](const auto& take) {
        if (element->GetContentCount() > 0) {
            bool first = true;
            for (const auto& content : element->GetContents()) {
                const std::string text = content->GetText(false);
                if (!take(&text, nullptr, !first))
                    return;
                first = first && text.empty();
            }
        } else if (element->GetChildCount() > 0) {
            for (const auto& child : element->GetChildren()) {
                child->SetFormatting(&kTextFormatting);
                if (!take(nullptr, child.get(), false))
                    return;
            }
        } else {
            for (const auto& cdata : element->GetCData())
                if (!take(&cdata->GetRawText(), nullptr, false))
                    return;
        }
    };
    // Counted first, in the UTF-16 units the pieces make (a child's XML counted as it would
    // be written, not made), so that a content past the bound is refused before any of it
    // is made, and one within it is made in one allocation.
    uint64_t units = 0;
    if (maxUnits != UINT64_MAX)
        eachPiece([&](const std::string* text, const XmlElement* child, bool lineEnd) {
            XmlOutput count(nullptr);
            if (text != nullptr)
                count += *text;
            units += (lineEnd ? 2 : 0) + (child != nullptr ? child->WrittenUnits() : count.Units());
            pastBound = units > maxUnits;
            return !pastBound;
        });
    if (pastBound)
        return CString();
    std::u16string result;
    result.reserve(static_cast<size_t>(units));
    eachPiece([&](const std::string* text, const XmlElement* child, bool lineEnd) {
        if (lineEnd)
            result += u"\r\n";
        if (text != nullptr) {
            result += CString::FromUtf8(*text).Str();
        } else {
            std::string out;
            child->Write(out);
            result += CString::FromUtf8(out).Str();
        }
        return true;
    });
    return CString(std::move(result));
}

int EstimateXmlBufferSize(const CString& text)
{
    const auto closers = std::count(text.Str().begin(), text.Str().end(), u'>');
    return text.GetLength() + 2 * static_cast<int>(closers) + 1000;
}

int EstimateXmlBufferSizeNarrow(std::string_view text)
{
    const auto closers = std::count(text.begin(), text.end(), '>');
    return static_cast<int>(text.size()) + 2 * static_cast<int>(closers) + 1000;
}

CString WrapInXmlRoot(const CString& text)
{
    int insertion = -1;
    int tag = text.Find(u'<');
    while (tag >= 0 && text.Mid(tag, 2) == u"<?") {
        const int end = text.Find(u"?>", tag);
        if (end < 0)
            break;
        insertion = end + 2;
        tag = text.Find(u'<', insertion);
    }
    if (insertion < 0)
        return u"<quorvel:root>" + text + u"</quorvel:root>";
    return text.Left(insertion) + u"<quorvel:root>" + text.Mid(insertion) + u"</quorvel:root>";
}

void WrapInXmlRootUtf8(std::string& utf8)
{
    size_t insertion = 0;
    size_t tag = utf8.find('<');
    while (tag != std::string::npos && utf8.compare(tag, 2, "<?") == 0) {
        const size_t end = utf8.find("?>", tag);
        if (end == std::string::npos)
            break;
        insertion = end + 2;
        tag = utf8.find('<', insertion);
    }
    utf8.insert(insertion, "<quorvel:root>");
    utf8 += "</quorvel:root>";
}

CString DecodeCharacterReferences(const CString& text)
{
    CString result = text;
    // Each pass removes every occurrence of one reference, so the text gets shorter and
    // the repetition ends; a replacement may complete a new reference, which a later
    // pass decodes.
    while (ReplaceFirstReference(result, u"&#x", true) || ReplaceFirstReference(result, u"&#", false)) {
    }
    return result;
}

CString GetXmlTagText(const CString& text, const CString& tag)
{
    const CString startTag = u"<" + tag + u">";
    const int start = text.Find(startTag);
    const int end = text.Find(u"</" + tag + u">");
    if (start < 0 || end < 0)
        return CString();
    const int inside = start + startTag.GetLength();
    if (end < inside)
        return CString();
    return text.Mid(inside, end - inside);
}

CString XmlEscapeText(const CString& text)
{
    CString result = text;
    result.Replace(u"&", u"&amp;");
    result.Replace(u"'", u"&apos;");
    result.Replace(u">", u"&gt;");
    result.Replace(u"<", u"&lt;");
    result.Replace(u"\"", u"&quot;");
    return result;
}
