// An XML document held compactly for the imports: the UTF-8 text itself, twelve bytes an
// element (where its start tag stands and where its children's list starts), four bytes
// a child in that list and sixteen bytes a text, comment or CDATA section, instead of XmlDocument's tree of objects (some 300 bytes
// an element). It parses exactly as XmlDocument does (the same forgiving rules, bounds and
// statuses) and answers what the XML import asks of an element as XmlText's functions
// answer of XmlDocument's: children by name, attributes, the content.
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

struct XmlElementEnds;

class XmlTape {
public:
    using Node = uint32_t;
    static constexpr Node kNone = UINT32_MAX;

    XmlTape() = default;
    XmlTape(const XmlTape&) = delete;
    XmlTape& operator=(const XmlTape&) = delete;

    // Parses the text (up to its first zero byte) as XmlDocument::Load does, with the
    // settings' bound on values or the one given.
    void Load(std::string utf8);
    void Load(std::string utf8, int64_t maxValues);

    // As XmlDocument's.
    bool ValuesPastBound() const { return m_status == kStatusPastValueBound; }
    bool NestedPastBound() const { return m_nestedPastBound; }
    Node Root() const { return m_root; }
    uint32_t ChildCount(Node element) const { return element == kNone ? 0 : ChildCount(m_elements[element]); }
    Node Child(Node element, uint32_t index) const { return ChildAt(m_elements[element], index); }

    // FindXmlElement (not recursive), FindNextXmlElement, the value of FindXmlAttribute
    // (GetXmlAttributeValue) and GetXmlElementContent, of an element of this document.
    Node FindChild(Node element, int n, const CString& name, bool withoutPrefix) const;
    Node FindNextChild(Node element, const CString& name, bool withoutPrefix, int& position, int& matches) const;
    CString AttributeValue(Node element, const CString& name) const;
    CString Content(Node element) const;

private:
    static constexpr int kStatusPastValueBound = 3;
    enum class Kind : uint8_t { Content, Comment, CData };
    // Of an element with texts, the list of its children goes on with the first of its
    // records and their number.
    static constexpr uint32_t kHasRecords = 0x80000000u;
    struct Element {
        uint32_t tag;  // the "<" of its start tag
        uint32_t firstLink = 0;
        uint32_t counts = 0;  // the children, with kHasRecords
    };
    struct Record {
        uint32_t offset;
        uint32_t length;
        uint32_t position;  // the children before it
        Kind kind;
    };

    static uint32_t ChildCount(const Element& element) { return element.counts & ~kHasRecords; }
    Node ChildAt(const Element& element, uint32_t index) const { return m_children[element.firstLink + index]; }
    uint32_t RecordCount(const Element& element) const
    {
        return (element.counts & kHasRecords) != 0 ? m_children[element.firstLink + ChildCount(element) + 1] : 0;
    }
    const Record& RecordAt(const Element& element, uint32_t index) const
    {
        return m_records[m_children[element.firstLink + ChildCount(element)] + index];
    }
    Node ParseLevel(Node parent, size_t position, size_t end, int nesting);
    bool CountValues(size_t count);
    Node NewElement(size_t tag, std::string_view startTag);
    std::string_view StartTag(Node element) const;
    std::string EscapedName(Node element) const;
    bool NameMatches(Node element, const CString& name, bool withoutPrefix) const;
    void Write(Node element, std::string& out) const;

    int m_status = 0;
    bool m_nestedPastBound = false;
    int64_t m_values = 0;
    int64_t m_maxValues = 0;
    XmlElementEnds* m_ends = nullptr;
    std::string m_text;
    std::deque<Element> m_elements;
    std::deque<Node> m_children;
    std::deque<Record> m_records;
    Node m_root = kNone;
};
