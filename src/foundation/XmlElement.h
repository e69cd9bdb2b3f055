// The XML element model: elements with their attributes, text contents, comments and
// CDATA sections, and the header that a parsed document keeps. All texts are UTF-8 bytes;
// names, attribute names and values and text contents are held in their escaped XML form
// and decoded on the way out unless the raw form is asked for. Comments and CDATA
// sections are held exactly as they stood between their delimiters.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class XmlElement;

// How XmlElement::Write lays an element out.
struct XmlFormatting {
    bool indentWithBlanks = false;  // clear: indent with tabs
    int indentCount = 1;            // units per level, never above kMaxIndentCount
    bool inlineText = false;        // text contents stay on the line of their tags
};

constexpr int kMaxIndentCount = 50;

// Where XmlElement::Export puts its text: the text itself, or (no text given) only the
// UTF-16 units the text would make, so that a text can be judged against a bound before
// any of it is made (UTF-8: one unit a byte that starts a character, two for one that
// starts a four-byte character).
class XmlOutput {
public:
    explicit XmlOutput(std::string* text) : m_text(text) {}
    XmlOutput& operator+=(std::string_view piece)
    {
        if (m_text != nullptr) {
            m_text->append(piece);
            return *this;
        }
        for (const char byte : piece) {
            const auto unit = static_cast<unsigned char>(byte);
            if ((unit & 0xC0) != 0x80)
                m_units += unit >= 0xF0 ? 2 : 1;
        }
        return *this;
    }
    XmlOutput& operator+=(char c) { return *this += std::string_view(&c, 1); }
    uint64_t Units() const { return m_units; }

private:
    std::string* m_text;
    uint64_t m_units = 0;
};

// A text content, a comment or a CDATA section of an element. The position is the number
// of children that the owner had when the record was added: the record is written before
// the child of that index, or after the last child when it equals the child count.
class XmlContent {
public:
    // No owner, position -1 and no text until SetText gives it one.
    XmlContent() = default;
    // The text is escaped unless raw is set.
    XmlContent(XmlElement* owner, int position, std::string_view text, bool raw);

    void SetText(std::string_view text, bool raw);
    bool HasText() const { return m_text.has_value(); }
    // The stored text (empty for a record without text).
    const std::string& GetRawText() const;
    // With an output: the stored text (raw) or its decoded form, and the length written.
    // Without one: the stored length, never less than the decoded length.
    int GetText(std::string* output, bool raw) const;
    std::string GetText(bool raw = false) const;

    XmlElement* GetOwner() const { return m_owner; }
    int GetPosition() const { return m_position; }

    // A text content copied for another owner: decoded and escaped again.
    std::unique_ptr<XmlContent> Duplicate(XmlElement* owner) const;

private:
    friend class XmlElement;

    XmlElement* m_owner = nullptr;
    std::optional<std::string> m_text;
    int m_position = -1;
};

class XmlAttribute {
public:
    // Name and value are stored as given (the parser keeps them as they stood).
    XmlAttribute(XmlElement* owner, std::string name, std::string value);

    const std::string& GetRawName() const { return m_name; }
    const std::string& GetRawValue() const { return m_value; }
    // Same rule as XmlContent::GetText.
    int GetName(std::string* output, bool raw) const;
    std::string GetName(bool raw = false) const;
    int GetValue(std::string* output, bool raw) const;
    std::string GetValue(bool raw = false) const;

    XmlElement* GetOwner() const { return m_owner; }

    // Name and value decoded and escaped again: the copy holds the canonical form.
    std::unique_ptr<XmlAttribute> Duplicate(XmlElement* owner) const;

private:
    std::string m_name;
    std::string m_value;
    XmlElement* m_owner;
};

// The five record arrays of an element, in the order their counts are kept.
enum class XmlItemKind { Children, Attributes, Comments, Contents, CData };

class XmlElement {
public:
    using ElementList = std::vector<std::unique_ptr<XmlElement>>;
    using AttributeList = std::vector<std::unique_ptr<XmlAttribute>>;
    using ContentList = std::vector<std::unique_ptr<XmlContent>>;

    // The start-tag text gives the name and the attributes ("<root />" names the element
    // "root"). The new element is not added to the parent's children.
    explicit XmlElement(XmlElement* parent = nullptr, std::string_view startTag = "<root />");
    ~XmlElement();
    XmlElement(const XmlElement&) = delete;
    XmlElement& operator=(const XmlElement&) = delete;

    XmlElement* GetParent() const { return m_parent; }

    const ElementList& GetChildren() const { return m_children; }
    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    XmlElement* GetChild(int index) const;
    const AttributeList& GetAttributes() const { return m_attributes; }
    int GetAttributeCount() const { return static_cast<int>(m_attributes.size()); }
    const ContentList& GetComments() const { return m_comments; }
    int GetCommentCount() const { return static_cast<int>(m_comments.size()); }
    const ContentList& GetContents() const { return m_contents; }
    int GetContentCount() const { return static_cast<int>(m_contents.size()); }
    const ContentList& GetCData() const { return m_cdata; }
    int GetCDataCount() const { return static_cast<int>(m_cdata.size()); }
    // Slots of an array: 1 after construction, one more each time a full array grows.
    int GetCapacity(XmlItemKind kind) const { return m_capacity[static_cast<int>(kind)]; }

    // Same rule as XmlContent::GetText.
    int GetName(std::string* output, bool raw) const;
    std::string GetName(bool raw = false) const;
    const std::string& GetRawName() const { return m_name; }
    // The name becomes the escaped text; attributes are not parsed from it.
    void SetName(std::string_view text);

    // Each returns the new count of its array.
    int AddAttribute(std::string_view name, std::string_view value);  // both escaped
    int AddContent(std::string_view text, int position);              // escaped
    int AttachContent(std::unique_ptr<XmlContent> record, int position);
    int AddComment(std::string_view text, int position);              // stored as given
    int AddCData(std::string_view text, int position);                // stored as given
    // Appends an element as the last child and makes this element its parent.
    int AddChild(std::unique_ptr<XmlElement> child);

    void RemoveAllAttributes();
    void RemoveAllChildren();
    void RemoveAllComments();
    void RemoveAllContents();
    void RemoveAllCData();

    const XmlFormatting& GetFormatting() const { return m_formatting; }
    // Copies the options (when given) into this element and every descendant, capping
    // the indent count at kMaxIndentCount.
    void SetFormatting(const XmlFormatting* options);

    // A deep copy for a new parent, with canonical escaping and default formatting; it is
    // not added to the new parent's children.
    std::unique_ptr<XmlElement> Duplicate(XmlElement* newParent) const;
    // A byte count to size output buffers with (the writer itself grows its output).
    int EstimateSize() const;

    // Parsing and writing (XmlDocument.cpp).
    // Reads the name and the attributes from a start-tag text, at most maxAttributes of
    // them; false when the tag holds more (those past it are not read).
    bool ParseStartTag(std::string_view text, size_t maxAttributes = SIZE_MAX);
    // Adds a text between tags, trimmed of blanks and line ends, as a content stored as it
    // stood; white space alone adds nothing.
    void AddTrimmedContent(std::string_view text, int position);
    // Appends the XML text of the element and its subtree to the output.
    void Write(std::string& output) const;
    // The UTF-16 units the text Write makes, counted without making it.
    uint64_t WrittenUnits() const;
    void Export(int depth, std::string& output) const;
    void Export(int depth, XmlOutput& output) const;

private:
    int Grow(XmlItemKind kind, size_t count);

    XmlElement* m_parent;
    std::string m_name;
    ElementList m_children;
    AttributeList m_attributes;
    ContentList m_comments;
    ContentList m_contents;
    ContentList m_cdata;
    int m_capacity[5] = {1, 1, 1, 1, 1};
    XmlFormatting m_formatting;
};

// A comment or processing instruction found outside the root element; place 0 stands
// before the root element, 1 after it.
struct XmlHeaderComment {
    std::string text;
    int place = 0;
};

// The declaration of a parsed document and the comments around its root element.
class XmlHeader {
public:
    XmlHeader() = default;
    explicit XmlHeader(std::string declaration) : m_declaration(std::move(declaration)) {}

    const std::string& GetDeclaration() const { return m_declaration; }
    void SetDeclaration(std::string declaration) { m_declaration = std::move(declaration); }
    const std::vector<XmlHeaderComment>& GetComments() const { return m_comments; }
    int GetCommentCount() const { return static_cast<int>(m_comments.size()); }
    void AddComment(std::string_view text, int place);

private:
    std::string m_declaration;
    std::vector<XmlHeaderComment> m_comments;
};
