// The XML element model: construction, the text getters with their decode-or-raw rule,
// editing, formatting options, duplication and the size estimate used to size output
// buffers. Parsing a start tag and writing XML text live with the document (XmlDocument.cpp).
#include "foundation/XmlElement.h"

#include "foundation/XmlDocument.h"

#include <algorithm>

namespace {

// GetRawText returns a reference, so a record without text needs an empty string that outlives the
// call.
const std::string kNoText;

// The getter rule shared by every stored text.
int GetStoredText(const std::string& stored, std::string* output, bool raw)
{
    // Lets a caller size a buffer without decoding, whatever raw says: a stored "a&amp;b" reports
    // 7, although it decodes to the 3 bytes "a&b".
    if (!output)
        return static_cast<int>(stored.size());
    if (raw) {
        *output = stored;
        return static_cast<int>(output->size());
    }
    return XmlUnescapeUtf8(stored, output);
}

// Strips the blank character alone, so a trailing tab or line end stays. A text made of blanks
// comes out empty.
std::string WithoutTrailingBlanks(std::string_view text)
{
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

// ---- XmlContent ------------------------------------------------------------------

XmlContent::XmlContent(XmlElement* owner, int position, std::string_view text, bool raw)
    : m_owner(owner), m_position(position)
{
    SetText(text, raw);
}

// Replaces any earlier text. Even an empty text sets m_text, so HasText is true after this call.
void XmlContent::SetText(std::string_view text, bool raw)
{
    m_text = raw ? std::string(text) : XmlEscapeUtf8(text);
}

const std::string& XmlContent::GetRawText() const
{
    return m_text ? *m_text : kNoText;
}

int XmlContent::GetText(std::string* output, bool raw) const
{
    return GetStoredText(GetRawText(), output, raw);
}

std::string XmlContent::GetText(bool raw) const
{
    std::string text;
    GetText(&text, raw);
    return text;
}

// The position is carried over unchanged, so it keeps its meaning if the new owner receives the
// same children in the same order. The copy has a text even when this record has none, because the
// constructor calls SetText.
std::unique_ptr<XmlContent> XmlContent::Duplicate(XmlElement* owner) const
{
    return std::make_unique<XmlContent>(owner, m_position, GetText(false), false);
}

// ---- XmlAttribute ----------------------------------------------------------------

XmlAttribute::XmlAttribute(XmlElement* owner, std::string name, std::string value)
    : m_name(std::move(name)), m_value(std::move(value)), m_owner(owner)
{
}

int XmlAttribute::GetName(std::string* output, bool raw) const
{
    return GetStoredText(m_name, output, raw);
}

std::string XmlAttribute::GetName(bool raw) const
{
    std::string text;
    GetName(&text, raw);
    return text;
}

int XmlAttribute::GetValue(std::string* output, bool raw) const
{
    return GetStoredText(m_value, output, raw);
}

std::string XmlAttribute::GetValue(bool raw) const
{
    std::string text;
    GetValue(&text, raw);
    return text;
}

// Decoding first keeps entities from being escaped twice: "a&amp;b" goes through "a&b" rather than
// straight into the escaper.
std::unique_ptr<XmlAttribute> XmlAttribute::Duplicate(XmlElement* owner) const
{
    return std::make_unique<XmlAttribute>(owner, XmlEscapeUtf8(WithoutTrailingBlanks(GetName(false))),
                                          XmlEscapeUtf8(GetValue(false)));
}

// ---- XmlElement ------------------------------------------------------------------

XmlElement::XmlElement(XmlElement* parent, std::string_view startTag) : m_parent(parent)
{
    ParseStartTag(startTag);
}

// Children are destroyed recursively through their own destructors, so the stack used grows with
// the depth of the tree.
XmlElement::~XmlElement()
{
    RemoveAllAttributes();
    RemoveAllChildren();
    RemoveAllComments();
    RemoveAllContents();
    RemoveAllCData();
}

// The element keeps ownership of the child it returns; an index out of range gives null.
XmlElement* XmlElement::GetChild(int index) const
{
    if (index < 0 || index >= GetChildCount())
        return nullptr;
    return m_children[static_cast<size_t>(index)].get();
}

// Must run before the append, with the size the array has then. With capacity 1, count 0 leaves
// the capacity alone and returns 1; count 1 raises it to 2 and returns 2. The capacity is a figure
// kept beside the vectors, which manage their own memory; EstimateSize reads it.
int XmlElement::Grow(XmlItemKind kind, size_t count)
{
    int& capacity = m_capacity[static_cast<int>(kind)];
    if (static_cast<int>(count) >= capacity)
        capacity = static_cast<int>(count) + 1;
    return static_cast<int>(count) + 1;
}

int XmlElement::GetName(std::string* output, bool raw) const
{
    return GetStoredText(m_name, output, raw);
}

std::string XmlElement::GetName(bool raw) const
{
    std::string text;
    GetName(&text, raw);
    return text;
}

// Unlike an attribute name in AddAttribute, the text keeps its trailing blanks.
void XmlElement::SetName(std::string_view text)
{
    m_name = XmlEscapeUtf8(text);
}

int XmlElement::AddAttribute(std::string_view name, std::string_view value)
{
    const int count = Grow(XmlItemKind::Attributes, m_attributes.size());
    // The name is trimmed before it is escaped; the value keeps its blanks.
    m_attributes.push_back(
        std::make_unique<XmlAttribute>(this, XmlEscapeUtf8(WithoutTrailingBlanks(name)), XmlEscapeUtf8(value)));
    return count;
}

int XmlElement::AddContent(std::string_view text, int position)
{
    const int count = Grow(XmlItemKind::Contents, m_contents.size());
    m_contents.push_back(std::make_unique<XmlContent>(this, position, text, false));
    return count;
}

// Takes ownership of a record, which must not be null. Its text stays as stored, so a text kept in
// escaped form is not escaped a second time; just the owner and position are rewritten.
int XmlElement::AttachContent(std::unique_ptr<XmlContent> record, int position)
{
    const int count = Grow(XmlItemKind::Contents, m_contents.size());
    record->m_owner = this;
    record->m_position = position;
    m_contents.push_back(std::move(record));
    return count;
}

int XmlElement::AddComment(std::string_view text, int position)
{
    const int count = Grow(XmlItemKind::Comments, m_comments.size());
    m_comments.push_back(std::make_unique<XmlContent>(this, position, text, true));
    return count;
}

int XmlElement::AddCData(std::string_view text, int position)
{
    const int count = Grow(XmlItemKind::CData, m_cdata.size());
    m_cdata.push_back(std::make_unique<XmlContent>(this, position, text, true));
    return count;
}

// The child must not be null. Its parent is set before the move, because the pointer is empty
// afterwards. Records added earlier keep their positions, so they still stand before this child.
int XmlElement::AddChild(std::unique_ptr<XmlElement> child)
{
    const int count = Grow(XmlItemKind::Children, m_children.size());
    child->m_parent = this;
    m_children.push_back(std::move(child));
    return count;
}

namespace {

// Records are freed from the last to the first; the capacity stays.
template <typename List>
void FreeFromLast(List& list)
{
    while (!list.empty())
        list.pop_back();
}

}  // namespace

void XmlElement::RemoveAllAttributes() { FreeFromLast(m_attributes); }
void XmlElement::RemoveAllChildren() { FreeFromLast(m_children); }
void XmlElement::RemoveAllComments() { FreeFromLast(m_comments); }
void XmlElement::RemoveAllContents() { FreeFromLast(m_contents); }
void XmlElement::RemoveAllCData() { FreeFromLast(m_cdata); }

// Null options change no other setting but still apply the cap down the whole subtree. An indent
// count of 80 becomes 50.
void XmlElement::SetFormatting(const XmlFormatting* options)
{
    if (options)
        m_formatting = *options;
    m_formatting.indentCount = std::min(m_formatting.indentCount, kMaxIndentCount);
    for (const auto& child : m_children)
        child->SetFormatting(options);
}

std::unique_ptr<XmlElement> XmlElement::Duplicate(XmlElement* newParent) const
{
    // The decoded name is read as a start tag, so it ends at the first blank, quote,
    // "/" or ">".
    auto copy = std::make_unique<XmlElement>(newParent, GetName(false));
    // The duplicates are already escaped, so they are appended directly; going through
    // AddAttribute would escape them again. Grow is called by hand to keep the capacity in step
    // with the array.
    for (const auto& attribute : m_attributes) {
        copy->Grow(XmlItemKind::Attributes, copy->m_attributes.size());
        copy->m_attributes.push_back(attribute->Duplicate(copy.get()));
    }
    for (const auto& content : m_contents) {
        copy->Grow(XmlItemKind::Contents, copy->m_contents.size());
        copy->m_contents.push_back(content->Duplicate(copy.get()));
    }
    // Comments and CDATA sections are copied as stored; a record without text becomes
    // a single blank.
    for (const auto& comment : m_comments)
        copy->AddComment(comment->HasText() ? std::string_view(comment->GetRawText()) : " ",
                         comment->GetPosition());
    for (const auto& cdata : m_cdata)
        copy->AddCData(cdata->HasText() ? std::string_view(cdata->GetRawText()) : " ", cdata->GetPosition());
    // Children are copied in order, so the record positions copied above still point at the
    // matching child.
    for (const auto& child : m_children)
        copy->AddChild(child->Duplicate(copy.get()));
    return copy;
}

// Sums this element and its subtree recursively. An element named "root" with nothing in it gives
// 112 + 5 slots * 4 + 4 name bytes = 136.
int XmlElement::EstimateSize() const
{
    size_t size = 112;
    for (const auto& attribute : m_attributes)
        size += attribute->GetRawName().size() + attribute->GetRawValue().size() + 16;
    for (const ContentList* list : {&m_comments, &m_contents, &m_cdata})
        for (const auto& record : *list)
            size += record->GetRawText().size() + 12;
    for (const auto& child : m_children)
        size += static_cast<size_t>(child->EstimateSize());
    for (int capacity : m_capacity)
        size += 4 * static_cast<size_t>(capacity);
    size += m_name.size();
    // Summed in size_t and capped so that the result fits an int and cannot turn negative. Each
    // child's figure is capped the same way, which makes the cast in the loop above valid.
    return static_cast<int>(std::min<size_t>(size, 0x7FFFFFFF));
}

// ---- XmlHeader -------------------------------------------------------------------

void XmlHeader::AddComment(std::string_view text, int place)
{
    m_comments.push_back({std::string(text), place});
}
