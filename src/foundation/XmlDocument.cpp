// The XML parser and writer. Loading copies the text and parses it one nesting level at a
// time: each start tag's element end is found first (FindElementEnd), the inside is parsed
// as the next level, and parsing goes on at the closing tag. Closing tags are not compared
// with their start tags. Writing lays an element out by its formatting options and puts
// texts, comments and CDATA sections back between the children they stood between.
// Every tag and attribute is counted as it is met. The walk that finds an element's end
// runs over the element's tags before any of them is built, and counts them: a text with
// more tags than the bound allows is refused there, before its tree is made.
#include "foundation/XmlDocument.h"

#include "foundation/XmlParsing.h"

#include "platform/DeviceSettings.h"
#include "platform/Threads.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

constexpr size_t kNotFound = std::string_view::npos;

bool IsXmlBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

bool StartsWithAt(std::string_view text, size_t position, std::string_view prefix)
{
    return position <= text.size() && text.substr(position).starts_with(prefix);
}

// The text up to its first zero byte, as the parser sees it.
std::string_view UpToZero(std::string_view text)
{
    const size_t zero = text.find('\0');
    return zero == kNotFound ? text : text.substr(0, zero);
}

// One UTF-16 unit as UTF-8; a lone surrogate cannot be written and becomes U+FFFD.
void AppendUnitAsUtf8(std::string& out, unsigned unit)
{
    if (unit >= 0xD800 && unit <= 0xDFFF)
        unit = 0xFFFD;
    if (unit < 0x80) {
        out += static_cast<char>(unit);
    } else if (unit < 0x800) {
        out += static_cast<char>(0xC0 | (unit >> 6));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (unit >> 12));
        out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    }
}

}  // namespace

// ---- Entities --------------------------------------------------------------------

int XmlEscapeUtf8(std::string_view text, std::string* output)
{
    std::string escaped;
    std::string& out = output ? *output : escaped;
    out.clear();
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '&':
            // A numeric reference passes unchanged.
            out += (i + 1 < text.size() && text[i + 1] == '#') ? "&" : "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
            break;
        }
    }
    return static_cast<int>(out.size());
}

std::string XmlEscapeUtf8(std::string_view text)
{
    std::string out;
    XmlEscapeUtf8(text, &out);
    return out;
}

int XmlUnescapeUtf8(std::string_view text, std::string* output)
{
    if (!output)
        return static_cast<int>(text.size());
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}};
    std::string& out = *output;
    out.clear();
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        if (i + 1 < n && text[i + 1] == '#') {
            // The value is taken modulo 65536 as the digits come, so any number of
            // digits stays in range.
            unsigned value = 0;
            size_t j = i + 2;
            if (j + 1 < n && (text[j] == 'x' || text[j] == 'X') && IsHexDigit(text[j + 1])) {
                for (++j; j < n && IsHexDigit(text[j]); ++j)
                    value = (value * 16 + static_cast<unsigned>(HexValue(text[j]))) & 0xFFFF;
            } else {
                for (; j < n && text[j] >= '0' && text[j] <= '9'; ++j)
                    value = (value * 10 + static_cast<unsigned>(text[j] - '0')) & 0xFFFF;
            }
            // The ";" that ends the reference is consumed; anything else after the
            // digits is text of its own.
            // differs: xml-reference-end
            i = j < n && text[j] == ';' ? j + 1 : j;
            if (value != 0)
                AppendUnitAsUtf8(out, value);
            continue;
        }
        bool named = false;
        for (const auto& [entity, character] : kNamed) {
            if (text.substr(i).starts_with(entity)) {
                out += character;
                i += entity.size();
                named = true;
                break;
            }
        }
        if (!named)
            out += text[i++];
    }
    return static_cast<int>(out.size());
}

std::string XmlUnescapeUtf8(std::string_view text)
{
    std::string out;
    XmlUnescapeUtf8(text, &out);
    return out;
}

// ---- Element end -----------------------------------------------------------------

std::optional<size_t> FindElementEnd(std::string_view text)
{
    XmlElementEnds ends(text);
    return ends.Find(0);
}

// ---- Parsing ---------------------------------------------------------------------

bool XmlElement::ParseStartTag(std::string_view text, size_t maxAttributes)
{
    text = UpToZero(text);
    RemoveAllAttributes();
    size_t nameEnd = 0;
    m_name = XmlEscapeUtf8(StartTagName(text, nameEnd));
    bool whole = true;
    ForEachStartTagAttribute(text.substr(nameEnd), [&](std::string_view name, std::string_view value) {
        if (m_attributes.size() >= maxAttributes)
            return whole = false;
        Grow(XmlItemKind::Attributes, m_attributes.size());
        m_attributes.push_back(std::make_unique<XmlAttribute>(this, std::string(name), std::string(value)));
        return true;
    });
    return whole;
}

void XmlElement::AddTrimmedContent(std::string_view text, int position)
{
    while (!text.empty() && IsXmlBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsXmlBlank(text.back()))
        text.remove_suffix(1);
    if (text.empty())
        return;
    const int count = Grow(XmlItemKind::Contents, m_contents.size());
    (void)count;
    m_contents.push_back(std::make_unique<XmlContent>(this, position, text, true));
}

XmlDocument::XmlDocument()
{
    Load({});
}

XmlDocument::XmlDocument(std::string_view utf8)
{
    Load(utf8);
}

XmlDocument::XmlDocument(std::string_view utf8, int64_t maxValues)
{
    Load(utf8, maxValues);
}

XmlDocument::~XmlDocument()
{
    Close();
}

void XmlDocument::Close()
{
    m_root.reset();
    m_header = XmlHeader();
}

int XmlDocument::Load(std::string_view utf8)
{
    return Load(utf8, UpToZero(utf8).empty() ? 1 : platform::MaxImportValues());
}

bool XmlDocument::CountValues(size_t count)
{
    if (m_status == kStatusPastValueBound)
        return false;
    m_values += static_cast<int64_t>(count);
    if (m_values <= m_maxValues)
        return true;
    m_status = kStatusPastValueBound;
    return false;
}

int XmlDocument::Load(std::string_view utf8, int64_t maxValues)
{
    Close();
    m_status = kStatusParsed;
    m_nestedPastBound = false;
    m_values = 0;
    m_maxValues = std::max<int64_t>(maxValues, 0);
    utf8 = UpToZero(utf8);
    if (utf8.empty()) {
        m_header.SetDeclaration(std::string(kDefaultXmlDeclaration));
        m_root = std::make_unique<XmlElement>(nullptr, "root");
        return 1;
    }

    if (!CountValues(1))
        return 1;  // a bound below one value: not even the document
    m_text.assign(utf8);
    size_t start = 0;
    const size_t declarationEnd = m_text.find("?>");
    if (declarationEnd != kNotFound) {
        // A byte-order mark or blanks before the declaration stay in the header.
        start = declarationEnd + 2;
        m_header.SetDeclaration(m_text.substr(0, start));
    } else {
        m_status = kStatusNoDeclarationOrElement;
        m_header.SetDeclaration("\xEF\xBB\xBF" + std::string(kDefaultXmlDeclaration));
    }

    const size_t first = m_text.find('<', start);
    if (first != kNotFound) {
        // Every tag the walk passes is one the parser counts as well, after the document.
        XmlElementEnds ends(m_text, static_cast<size_t>(m_maxValues - 1));
        m_ends = &ends;
        struct Forget {
            XmlElementEnds*& ends;
            ~Forget() { ends = nullptr; }
        } forget{m_ends};
        m_root = ParseElements(nullptr, first, m_text.size());
        if (m_status == kStatusPastValueBound) {
            m_root.reset();
            m_header = XmlHeader(m_header.GetDeclaration());
        }
    } else {
        m_status = kStatusNoDeclarationOrElement;
        m_root = std::make_unique<XmlElement>(nullptr, "<root>");
    }
    m_text.clear();
    m_text.shrink_to_fit();
    return 1;
}

// Parses one nesting level, the text [position, end) inside the parent (none on the top
// level). Returns the level's result when this level owns it: on the top level the root,
// that is the last element with content, or else the first empty element.
std::unique_ptr<XmlElement> XmlDocument::ParseElements(XmlElement* parent, size_t position, size_t end)
{
    static thread_local int nesting = 0;
    struct NestingGuard {
        NestingGuard() { ++nesting; }
        ~NestingGuard() { --nesting; }
    } guard;

    const std::string_view text = std::string_view(m_text).substr(0, end);
    XmlElement* result = nullptr;
    std::unique_ptr<XmlElement> owned;  // the result while no parent holds it
    bool elementMet = false;
    auto levelResult = [&]() { return owned.get() == result ? std::move(owned) : nullptr; };

    if (nesting > kMaxXmlNestingDepth) {
        m_status = kStatusElementWithoutEnd;
        m_nestedPastBound = true;
        return nullptr;
    }

    size_t tag = text.find('<', position);
    while (tag != kNotFound) {
        if (!CountValues(1))
            return levelResult();
        // A text of a million tags is long work: the run's end is looked at every so many
        // of them (where it may unwind the caller; elsewhere the parse goes on).
        if ((m_values & 0x3FF) == 0)
            platform::ThrowIfRunEnding();
        if (parent)
            parent->AddTrimmedContent(text.substr(position, tag - position), parent->GetChildCount());

        size_t gt = kNotFound;
        const bool comment = StartsWithAt(text, tag, "<!--");
        if (StartsWithAt(text, tag, "<![CDATA")) {
            const size_t close = text.find("]]>", tag + 8);
            gt = close == kNotFound ? kNotFound : close + 2;
        } else if (comment) {
            const size_t close = text.find("-->", tag + 4);
            gt = close == kNotFound ? kNotFound : close + 2;
        } else {
            gt = text.find('>', tag + 1);
        }
        if (gt == kNotFound)
            return levelResult();

        const char second = tag + 1 < text.size() ? text[tag + 1] : '\0';
        size_t next = gt + 1;
        if (comment || second == '?') {
            // The tag from its fifth character on, without the two characters before ">".
            const size_t textStart = tag + 4;
            const size_t textEnd = gt - 2;
            const std::string_view body =
                textEnd > textStart ? text.substr(textStart, textEnd - textStart) : std::string_view();
            if (parent)
                parent->AddComment(body, parent->GetChildCount());
            else
                m_header.AddComment(body, elementMet ? 1 : 0);
        } else if (StartsWithAt(text, tag, "<![CDATA[") && tag + 9 < text.size()) {
            // Sections outside every element have no parent to keep them.
            const size_t textStart = tag + 9;
            const size_t textEnd = gt - 2;
            if (parent)
                parent->AddCData(textEnd > textStart ? text.substr(textStart, textEnd - textStart) : std::string_view(),
                                 parent->GetChildCount());
        } else if (second != '/') {
            bool empty = text[gt - 1] == '/';
            size_t closeTag = kNotFound;
            if (!empty) {
                // The end as the whole text gives it; one past this level's text is none.
                const std::optional<size_t> elementEnd = m_ends->Find(tag);
                if (m_ends->pastBound) {
                    m_status = kStatusPastValueBound;
                    return levelResult();
                }
                if (!elementEnd || *elementEnd > text.size()) {
                    m_status = kStatusElementWithoutEnd;
                    return levelResult();
                }
                // Step back to the "<" of the closing tag.
                const size_t last = text.rfind('<', *elementEnd - 1);
                if (last != kNotFound && last > gt)
                    closeTag = last;
                else
                    empty = true;  // no closing tag inside: kept like an empty element
            }
            // The name and attributes are read with the bound on what is left.
            const auto startElement = [&](std::string_view startTag) -> std::unique_ptr<XmlElement> {
                auto element = std::make_unique<XmlElement>(parent, std::string_view());
                const auto left = static_cast<size_t>(m_maxValues - m_values);
                const bool whole = element->ParseStartTag(startTag, left);
                if (!whole || !CountValues(static_cast<size_t>(element->GetAttributeCount()))) {
                    m_status = kStatusPastValueBound;
                    return nullptr;
                }
                return element;
            };
            if (empty) {
                auto element = startElement(text.substr(tag + 1, gt - tag));
                if (!element)
                    return levelResult();
                XmlElement* made = element.get();
                if (parent)
                    parent->AddChild(std::move(element));
                if (!result) {
                    result = made;
                    if (!parent)
                        owned = std::move(element);
                }
            } else {
                auto element = startElement(text.substr(tag, gt - tag + 1));
                if (!element)
                    return levelResult();
                ParseElements(element.get(), gt + 1, closeTag);
                if (m_status == kStatusPastValueBound)
                    return levelResult();
                result = element.get();
                owned = std::move(element);
                next = closeTag;  // parsing goes on at the closing tag
            }
            elementMet = true;
        } else if (parent && result && owned.get() == result) {
            // A closing tag: the level's result joins the parent unless it already has.
            parent->AddChild(std::move(owned));
        }
        position = next;
        tag = text.find('<', position);
    }
    if (parent)
        parent->AddTrimmedContent(text.substr(std::min(position, text.size())), parent->GetChildCount());
    return levelResult();
}

// ---- Writing ---------------------------------------------------------------------

void XmlElement::Write(std::string& output) const
{
    Export(0, output);
}

void XmlElement::Export(int depth, std::string& output) const
{
    XmlOutput text(&output);
    Export(depth, text);
}

uint64_t XmlElement::WrittenUnits() const
{
    XmlOutput count(nullptr);
    Export(0, count);
    return count.Units();
}

void XmlElement::Export(int depth, XmlOutput& output) const
{
    const std::string unit(static_cast<size_t>(std::max(m_formatting.indentCount, 0)),
                           m_formatting.indentWithBlanks ? ' ' : '\t');
    auto indent = [&](int levels) {
        for (int i = 0; i < levels; ++i)
            output += unit;
    };

    indent(depth);
    output += '<';
    output += m_name;
    for (const auto& attribute : m_attributes) {
        output += ' ';
        output += attribute->GetRawName();
        output += "=\"";
        // Values are written as stored, except that a double quote kept from a value the
        // source had in single quotes would end the value early: it is written escaped.
        // differs: xml-attribute-quote-escaped
        for (char c : attribute->GetRawValue()) {
            if (c == '"')
                output += "&quot;";
            else
                output += c;
        }
        output += '"';
    }
    if (m_children.empty() && m_contents.empty() && m_comments.empty() && m_cdata.empty()) {
        output += "/>\r\n";
        return;
    }
    const bool inlineText = m_formatting.inlineText;
    output += inlineText ? ">" : ">\r\n";

    auto writeComment = [&](const XmlContent& record) {
        indent(depth + 1);
        output += "<!--";
        output += record.GetRawText();
        output += "-->\r\n";
    };
    auto writeCData = [&](const XmlContent& record) {
        indent(depth + 1);
        output += "<![CDATA[";
        output += record.GetRawText();
        output += "]]>\r\n";
    };
    auto writeContent = [&](const XmlContent& record) {
        if (inlineText) {
            output += record.GetRawText();
        } else {
            indent(depth + 1);
            output += record.GetRawText();
            output += "\r\n";
        }
    };
    size_t comment = 0, content = 0, cdata = 0;
    for (size_t k = 0; k < m_children.size(); ++k) {
        const int child = static_cast<int>(k);
        for (; comment < m_comments.size() && m_comments[comment]->GetPosition() <= child; ++comment)
            writeComment(*m_comments[comment]);
        for (; content < m_contents.size() && m_contents[content]->GetPosition() <= child; ++content)
            writeContent(*m_contents[content]);
        for (; cdata < m_cdata.size() && m_cdata[cdata]->GetPosition() <= child; ++cdata)
            writeCData(*m_cdata[cdata]);
        m_children[k]->Export(depth + 1, output);
    }
    for (; comment < m_comments.size(); ++comment)
        writeComment(*m_comments[comment]);
    for (; cdata < m_cdata.size(); ++cdata)
        writeCData(*m_cdata[cdata]);
    for (; content < m_contents.size(); ++content)
        writeContent(*m_contents[content]);

    const bool oneLine = inlineText && m_contents.size() == 1 && m_children.empty() && m_comments.empty() &&
                         m_cdata.empty();
    if (!oneLine)
        indent(depth);
    output += "</";
    output += m_name;
    output += ">\r\n";
}
