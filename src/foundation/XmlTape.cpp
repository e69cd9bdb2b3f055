// The compact XML document: XmlDocument's parser step for step (one nesting level at a
// time, each element's end found by the shared walk, closing tags not compared, the level's
// result joining its parent at the next closing tag), recording where start tags and texts
// stand instead of building objects; and the readers over that record, which decode
// names, attributes and texts as XmlElement does and write an element back as XmlElement's
// writer does with the formatting GetXmlElementContent sets.
#include "foundation/XmlTape.h"

#include "foundation/Tokenizer.h"
#include "foundation/XmlDocument.h"
#include "foundation/XmlParsing.h"
#include "platform/DeviceSettings.h"

#include <algorithm>

namespace {

constexpr size_t kNotFound = std::string_view::npos;

bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool StartsWithAt(std::string_view text, size_t position, std::string_view prefix)
{
    // The range test comes first because substr throws when the position lies past the end.
    return position <= text.size() && text.substr(position).starts_with(prefix);
}

// The result is a view into the same bytes, not a copy; ParseLevel relies on that to work out the
// offset of a trimmed text.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsXmlBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsXmlBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

}  // namespace

// ---- Parsing ---------------------------------------------------------------------

void XmlTape::Load(std::string utf8)
{
    const bool empty = utf8.empty() || utf8.front() == '\0';
    Load(std::move(utf8), empty ? 1 : platform::MaxImportValues());
}

// Every field is reset first, so one object can load several documents in turn. The text moves
// into m_text, and all elements and records refer to it by offset.
void XmlTape::Load(std::string utf8, int64_t maxValues)
{
    m_status = 0;
    m_nestedPastBound = false;
    m_values = 0;
    // A negative bound counts as 0, which the first CountValues call then refuses.
    m_maxValues = std::max<int64_t>(maxValues, 0);
    m_elements.clear();
    m_children.clear();
    m_records.clear();
    m_root = kNone;
    m_text = std::move(utf8);
    if (const size_t zero = m_text.find('\0'); zero != kNotFound)
        m_text.resize(zero);
    // A document of no text, or of no tag, has an empty root named "root".
    const auto standIn = [&]() {
        const size_t tag = m_text.size();
        m_text += "<root>";
        m_root = NewElement(tag, std::string_view(m_text).substr(tag));
    };
    if (m_text.empty()) {
        standIn();
        return;
    }
    // The record's offsets are 32 bits wide; the texts the imports read stay far below.
    if (m_text.size() >= UINT32_MAX - 16)
        m_maxValues = 0;
    // One value is taken before any tag is read, so a bound of 0 ends here with the status set and
    // no root.
    if (!CountValues(1))
        return;
    const size_t declarationEnd = m_text.find("?>");
    const size_t start = declarationEnd != kNotFound ? declarationEnd + 2 : 0;
    const size_t first = m_text.find('<', start);
    if (first == kNotFound) {
        standIn();
        return;
    }
    // The walk views m_text, so the text must not change until parsing is done. Its tag bound
    // leaves out the value counted above: a bound of 100 lets the walks pass 99 tags.
    XmlElementEnds ends(m_text, static_cast<size_t>(m_maxValues - 1));
    m_ends = &ends;
    m_root = ParseLevel(kNone, first, m_text.size(), 1);
    // The walk is a local object, so the pointer is cleared before it goes away.
    m_ends = nullptr;
    // Past the value bound nothing is kept, so no reader sees half a document. Status 2, by
    // contrast, leaves in place what was read up to then.
    if (m_status == kStatusPastValueBound) {
        m_root = kNone;
        m_elements.clear();
        m_children.clear();
        m_records.clear();
    }
}

// Reaching the bound exactly is accepted: with a bound of 5 the fifth value passes and the sixth
// fails. Once failed, each later call fails too, so all levels of the recursion unwind.
bool XmlTape::CountValues(size_t count)
{
    if (m_status == kStatusPastValueBound)
        return false;
    m_values += static_cast<int64_t>(count);
    if (m_values <= m_maxValues)
        return true;
    m_status = kStatusPastValueBound;
    return false;
}

// Records the element by its tag offset alone and counts its attributes. Callers come here while
// the count is within the bound, so the subtraction below cannot go negative.
XmlTape::Node XmlTape::NewElement(size_t tag, std::string_view startTag)
{
    // The attributes are counted with the bound on what is left, as the document reads them.
    const auto left = static_cast<size_t>(m_maxValues - m_values);
    size_t nameEnd = 0;
    StartTagName(startTag, nameEnd);
    size_t attributes = 0;
    bool whole = true;
    ForEachStartTagAttribute(startTag.substr(nameEnd), [&](std::string_view, std::string_view) {
        // Stops reading as soon as the bound is used up: with 2 values left and 3 attributes, two
        // are counted and the third clears whole.
        if (attributes >= left)
            return whole = false;
        ++attributes;
        return true;
    });
    if (!whole || !CountValues(attributes)) {
        m_status = kStatusPastValueBound;
        return kNone;
    }
    m_elements.push_back(Element{static_cast<uint32_t>(tag)});
    return static_cast<Node>(m_elements.size() - 1);
}

// Reads the tags from position up to end as the content of parent, or as the top level when parent
// is kNone. In "<a><b/></a>" the top level finds a, whose closing tag is at 7, and calls itself
// for 3 to 7; that level adds b to a's children. The top level then goes on at 7 and returns a.
XmlTape::Node XmlTape::ParseLevel(Node parent, size_t position, size_t end, int nesting)
{
    // Cut at the end of the level, so no search below runs into the parent's closing tag, while
    // offsets still count from the start of m_text.
    const std::string_view text = std::string_view(m_text).substr(0, end);
    Node result = kNone;
    Node owned = kNone;  // the result while no parent holds it
    const auto levelResult = [&]() { return owned != kNone && owned == result ? owned : kNone; };
    // The parent's children and texts, written out together on every way out (gathered
    // in blocks, never copied while they grow).
    std::deque<Node> children;
    std::deque<Record> records;
    // Declared after the two lists it refers to, so its destructor runs before theirs, on each
    // return and when an exception unwinds the level.
    struct Keep {
        XmlTape& tape;
        Node parent;
        std::deque<Node>& children;
        std::deque<Record>& records;
        ~Keep()
        {
            if (parent == kNone)
                return;
            // Looked up here and not earlier, because nested levels append to m_elements and may
            // move its storage.
            Element& element = tape.m_elements[parent];
            // Nested levels have written their links by now, so this element's links form one
            // unbroken run starting here.
            element.firstLink = static_cast<uint32_t>(tape.m_children.size());
            element.counts = static_cast<uint32_t>(children.size()) | (records.empty() ? 0 : kHasRecords);
            tape.m_children.insert(tape.m_children.end(), children.begin(), children.end());
            if (!records.empty()) {
                // Two more links follow the children: the index of the first record and the number
                // of records. An element with 2 children and 3 records thus takes four links.
                tape.m_children.push_back(static_cast<uint32_t>(tape.m_records.size()));
                tape.m_children.push_back(static_cast<uint32_t>(records.size()));
                tape.m_records.insert(tape.m_records.end(), records.begin(), records.end());
            }
        }
    } keep{*this, parent, children, records};
    // The position is the number of children joined so far, which puts the record before the child
    // of that index.
    const auto addRecord = [&](Kind kind, size_t offset, size_t length) {
        records.push_back(Record{static_cast<uint32_t>(offset), static_cast<uint32_t>(length),
                                 static_cast<uint32_t>(children.size()), kind});
    };
    const auto addContent = [&](size_t from, size_t to) {
        const std::string_view piece = Trimmed(text.substr(from, to - from));
        if (!piece.empty())
            addRecord(Kind::Content, static_cast<size_t>(piece.data() - m_text.data()), piece.size());
    };

    // The content of an element at depth 1000 would be level 1001 and is refused. That element
    // stays in the record without children, and its own level carries on after it.
    if (nesting > kMaxXmlNestingDepth) {
        m_status = 2;
        m_nestedPastBound = true;
        return kNone;
    }
    size_t tag = text.find('<', position);
    while (tag != kNotFound) {
        // Closing tags, comments and the like count as well as start tags: "<a><b/></a>" uses 3
        // values here and 1 in Load, 4 in all.
        if (!CountValues(1))
            return levelResult();
        if (parent != kNone)
            addContent(position, tag);

        // In each branch gt ends up on the closing ">" itself, so gt + 1 is where reading goes on.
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
            const size_t textStart = tag + 4;
            // For "<!--ab-->" at 0, gt is 8 and the text runs from 4 to 6. The length test below
            // gives 0 for shorter forms such as "<?x?>", where the unsigned subtraction would
            // wrap.
            const size_t textEnd = gt - 2;
            if (parent != kNone)
                addRecord(Kind::Comment, textStart, textEnd > textStart ? textEnd - textStart : 0);
        } else if (StartsWithAt(text, tag, "<![CDATA[") && tag + 9 < text.size()) {
            const size_t textStart = tag + 9;
            const size_t textEnd = gt - 2;
            if (parent != kNone)
                addRecord(Kind::CData, textStart, textEnd > textStart ? textEnd - textStart : 0);
        } else if (second != '/') {
            bool empty = text[gt - 1] == '/';
            size_t closeTag = kNotFound;
            if (!empty) {
                // The walk remembers the ends it passes, so asking again for each nested element
                // does not walk the same tags anew.
                const std::optional<size_t> elementEnd = m_ends->Find(tag);
                if (m_ends->pastBound) {
                    m_status = kStatusPastValueBound;
                    return levelResult();
                }
                // An end beyond this level's text lies outside the parent. The level stops there
                // and keeps the children gathered so far.
                if (!elementEnd || *elementEnd > text.size()) {
                    m_status = 2;
                    return levelResult();
                }
                // The last "<" inside the element starts its closing tag. If none follows the
                // start tag, the element has no content: for "<a/ >" the walk ends at the "/", and
                // the search finds the element's own "<".
                const size_t last = text.rfind('<', *elementEnd - 1);
                if (last != kNotFound && last > gt)
                    closeTag = last;
                else
                    empty = true;
            }
            // Recorded before its content is read, so an element has a lower index than its
            // descendants. Indexes stay valid while m_elements grows; pointers would not.
            const Node element = NewElement(tag, text.substr(tag, gt - tag + 1));
            if (element == kNone)
                return levelResult();
            // No closing tag will follow, so the element joins its parent at once. At the top
            // level it becomes the result if there is none yet; a later element with content
            // replaces it.
            if (empty) {
                if (parent != kNone)
                    children.push_back(element);
                if (result == kNone) {
                    result = element;
                    if (parent == kNone)
                        owned = element;
                }
            } else {
                // The return value is not needed, since the nested level stores its children under
                // element itself.
                ParseLevel(element, gt + 1, closeTag, nesting + 1);
                if (m_status == kStatusPastValueBound)
                    return levelResult();
                result = element;
                owned = element;
                // Reading goes on at the closing tag, not after it, because that tag is what joins
                // this element to the parent.
                next = closeTag;
            }
        } else if (parent != kNone && result != kNone && owned == result) {
            // A closing tag: the level's result joins the parent unless it already has.
            children.push_back(owned);
            // Cleared so that a second closing tag cannot add the same child again.
            owned = kNone;
        }
        position = next;
        tag = text.find('<', position);
    }
    // Text after the last tag gets the full child count as its position, so it is written after
    // the last child.
    if (parent != kNone)
        addContent(std::min(position, text.size()), text.size());
    return levelResult();
}

// ---- Reading ---------------------------------------------------------------------

std::string_view XmlTape::StartTag(Node element) const
{
    // Just the offset was recorded, so the end is searched for again by the rule ParseLevel used.
    // The parser kept tags whose end it had found, so the search succeeds.
    const size_t tag = m_elements[element].tag;
    const size_t gt = StartsWithAt(m_text, tag, "<![CDATA") ? m_text.find("]]>", tag + 8) + 2 : m_text.find('>', tag + 1);
    return std::string_view(m_text).substr(tag, gt == kNotFound ? kNotFound : gt - tag + 1);
}

std::string XmlTape::EscapedName(Node element) const
{
    size_t nameEnd = 0;
    return XmlEscapeUtf8(StartTagName(StartTag(element), nameEnd));
}

// The prefix is dropped from the element's name, not from the name asked for: "x:row" matches
// "ROW" when withoutPrefix is set. A name without a colon is compared whole.
bool XmlTape::NameMatches(Node element, const CString& name, bool withoutPrefix) const
{
    CString own = CString::FromUtf8(XmlUnescapeUtf8(EscapedName(element)));
    if (withoutPrefix && own.Find(u':') >= 0)
        own = TextAfter(own, u":");
    return own.CompareNoCase(name) == 0;
}

// n counts matching children from 0, so n = 1 gives the second match whatever other children stand
// between.
XmlTape::Node XmlTape::FindChild(Node element, int n, const CString& name, bool withoutPrefix) const
{
    if (element == kNone)
        return kNone;
    const Element& at = m_elements[element];
    int matches = 0;
    for (uint32_t i = 0; i < ChildCount(at); ++i) {
        const Node child = ChildAt(at, i);
        if (NameMatches(child, name, withoutPrefix)) {
            if (matches == n)
                return child;
            ++matches;
        }
    }
    return kNone;
}

// Resumes a search: position is the child index to start from and matches the running count. Both
// change on success alone, so a failed call can be repeated with the same state.
XmlTape::Node XmlTape::FindNextChild(Node element, const CString& name, bool withoutPrefix, int& position,
                                     int& matches) const
{
    if (element == kNone)
        return kNone;
    const Element& at = m_elements[element];
    int found = matches;
    for (int index = std::max(position, 0); index < static_cast<int>(ChildCount(at)); ++index) {
        const Node child = ChildAt(at, static_cast<uint32_t>(index));
        if (!NameMatches(child, name, withoutPrefix))
            continue;
        // A negative count skips matches: starting from -2, the first two bring it to -1 and 0,
        // and the third is returned. Starting from 0, the first match is returned.
        if (++found > 0) {
            position = index + 1;
            matches = found;
            return child;
        }
    }
    return kNone;
}

// The first attribute whose decoded name matches wins, ignoring case. A missing attribute and one
// with an empty value both give an empty string.
CString XmlTape::AttributeValue(Node element, const CString& name) const
{
    if (element == kNone)
        return CString();
    const std::string_view tag = StartTag(element);
    size_t nameEnd = 0;
    StartTagName(tag, nameEnd);
    CString value;
    ForEachStartTagAttribute(tag.substr(nameEnd), [&](std::string_view attribute, std::string_view raw) {
        if (CString::FromUtf8(XmlUnescapeUtf8(attribute)).CompareNoCase(name) != 0)
            return true;
        value = CString::FromUtf8(XmlUnescapeUtf8(raw));
        return false;
    });
    return value;
}

void XmlTape::Write(Node element, std::string& out) const
{
    const Element& at = m_elements[element];
    const std::string_view tag = StartTag(element);
    size_t nameEnd = 0;
    StartTagName(tag, nameEnd);
    const std::string name = EscapedName(element);
    out += '<';
    out += name;
    ForEachStartTagAttribute(tag.substr(nameEnd), [&](std::string_view attribute, std::string_view raw) {
        out += ' ';
        out += attribute;
        // Values are copied in their escaped form and put in double quotes. One that stood in
        // single quotes may hold a double quote, which would end it early: 'x"y' becomes
        // "x&quot;y".
        out += "=\"";
        // differs: xml-attribute-quote-escaped
        for (const char c : raw)
            out += c == '"' ? std::string_view("&quot;") : std::string_view(&c, 1);
        out += '"';
        return true;
    });
    if (at.counts == 0) {
        out += "/>\r\n";
        return;
    }
    out += '>';
    // Comments, texts and CDATA sections go before the child they stood before, each kind
    // in its order; those after the last child follow it (comments, CDATA, then texts).
    uint32_t cursor[3] = {0, 0, 0};
    // Each kind has its own cursor, so a call resumes where the last one for that kind stopped.
    // Records stand in document order, so the first one with a later position ends the scan. In
    // "<p>a<b/>c</p>", a has position 0 and goes before b; c has position 1 and waits for the
    // calls after the loop.
    const auto writeUpTo = [&](Kind kind, uint32_t children) {
        uint32_t& i = cursor[static_cast<int>(kind)];
        for (; i < RecordCount(at); ++i) {
            const Record& record = RecordAt(at, i);
            if (record.kind != kind)
                continue;
            if (record.position > children)
                return;
            const std::string_view raw = std::string_view(m_text).substr(record.offset, record.length);
            if (kind == Kind::Comment)
                out.append("<!--").append(raw).append("-->\r\n");
            else if (kind == Kind::CData)
                out.append("<![CDATA[").append(raw).append("]]>\r\n");
            else
                out.append(raw);
        }
    };
    for (uint32_t k = 0; k < ChildCount(at); ++k) {
        writeUpTo(Kind::Comment, k);
        writeUpTo(Kind::Content, k);
        writeUpTo(Kind::CData, k);
        Write(ChildAt(at, k), out);
    }
    // The highest position lets through whatever is left of each kind.
    writeUpTo(Kind::Comment, UINT32_MAX);
    writeUpTo(Kind::CData, UINT32_MAX);
    writeUpTo(Kind::Content, UINT32_MAX);
    out.append("</").append(name).append(">\r\n");
}

// Takes the first source that exists: the texts, else the children written out as XML, else the
// CDATA sections. An element with both texts and children gives its texts alone.
CString XmlTape::Content(Node element) const
{
    if (element == kNone)
        return CString();
    const Element& at = m_elements[element];
    const auto records = [&](Kind kind, const auto& take) {
        for (uint32_t i = 0; i < RecordCount(at); ++i) {
            const Record& record = RecordAt(at, i);
            if (record.kind == kind)
                take(std::string_view(m_text).substr(record.offset, record.length));
        }
    };
    bool hasContent = false;
    records(Kind::Content, [&](std::string_view) { hasContent = true; });
    std::u16string result;
    if (hasContent) {
        bool first = true;
        records(Kind::Content, [&](std::string_view raw) {
            const std::string text = XmlUnescapeUtf8(raw);
            if (!first)
                result += u"\r\n";
            result += CString::FromUtf8(text).Str();
            // Stays set until a text decodes to something, so leading empty texts add no line
            // break, while "a" and "b" give "a", a break and "b".
            first = first && text.empty();
        });
    } else if (ChildCount(at) > 0) {
        for (uint32_t k = 0; k < ChildCount(at); ++k) {
            std::string out;
            Write(ChildAt(at, k), out);
            result += CString::FromUtf8(out).Str();
        }
    } else {
        // CDATA holds literal characters, so it is joined without decoding and without separators.
        records(Kind::CData, [&](std::string_view raw) { result += CString::FromUtf8(raw).Str(); });
    }
    return CString(std::move(result));
}
