// XML documents: a small, forgiving parser that turns UTF-8 XML text held in memory into
// a tree of XmlElement objects, the writer that turns an element back into text, and the
// two entity functions. The parser does not validate, keeps every text in its escaped form,
// knows no document type declaration and reports trouble only through its status. It
// counts what it meets as it goes and stops at a bound on values, so that no text, read
// by any caller, makes a tree of unbounded size.
#pragma once

#include "foundation/XmlElement.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct XmlElementEnds;

class XmlDocument {
public:
    // Load results.
    static constexpr int kStatusParsed = 0;
    static constexpr int kStatusNoDeclarationOrElement = 1;  // no "?>" or no element in the text
    static constexpr int kStatusElementWithoutEnd = 2;       // parsing stopped; the root may be missing
    static constexpr int kStatusPastValueBound = 3;          // more values than the bound: no root kept

    // An empty document has the default declaration and a root named "root".
    XmlDocument();
    // Parsed with the settings' bound on values (platform::MaxImportValues).
    explicit XmlDocument(std::string_view utf8);
    explicit XmlDocument(const char* utf8) : XmlDocument(utf8 ? std::string_view(utf8) : std::string_view()) {}
    XmlDocument(std::string_view utf8, int64_t maxValues);
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // Frees what the document held and parses the text (up to its first zero byte).
    // Always returns 1; the status tells how it went. The values counted are the document
    // itself, every tag (start and end tags, comments, CDATA sections, processing
    // instructions) and every attribute; past maxValues parsing stops, nothing parsed is
    // kept (no root) and the status is kStatusPastValueBound. The tags inside an element
    // are counted before any of them is built (a start tag broken by a stray "/<" may
    // count once per piece there). Without a bound, the settings' (platform::MaxImportValues).
    int Load(std::string_view utf8);
    int Load(std::string_view utf8, int64_t maxValues);
    int Load(const char* utf8) { return Load(utf8 ? std::string_view(utf8) : std::string_view()); }  // null: no text
    void Close();

    int GetStatus() const { return m_status; }
    // Whether the text nests deeper than the parser goes (status 2): what lies deeper is
    // missing from the tree, so the document is not the text's whole content.
    bool NestedPastBound() const { return m_nestedPastBound; }
    // Whether the text holds more values than the bound (status 3): a caller reports it as
    // memory running out, not as a malformed text.
    bool ValuesPastBound() const { return m_status == kStatusPastValueBound; }
    const XmlHeader& GetHeader() const { return m_header; }
    XmlElement* GetRootElement() const { return m_root.get(); }
    // Hands the root over to the caller.
    std::unique_ptr<XmlElement> DetachRootElement() { return std::move(m_root); }

private:
    std::unique_ptr<XmlElement> ParseElements(XmlElement* parent, size_t position, size_t end);
    // Counts values met; false (and the status set) once they pass the bound.
    bool CountValues(size_t count);

    int m_status = kStatusParsed;
    bool m_nestedPastBound = false;
    int64_t m_values = 0;     // counted while a text is parsed
    int64_t m_maxValues = 0;
    XmlElementEnds* m_ends = nullptr;  // while a text is parsed
    XmlHeader m_header;
    std::unique_ptr<XmlElement> m_root;
    std::string m_text;  // the copy being parsed
};

// The default declaration of a document made without a declaration.
inline constexpr std::string_view kDefaultXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>";

// For text that starts at the "<" of a start tag: the offset right after the end of the
// element that starts there, or none when the text ends first. Linear in the text.
std::optional<size_t> FindElementEnd(std::string_view text);

// "&" (unless a "#" follows), "<", ">", the double and the single quote become entity
// references; every other byte is copied. Returns the escaped length; the output (when
// given) receives the escaped text.
int XmlEscapeUtf8(std::string_view text, std::string* output);
std::string XmlEscapeUtf8(std::string_view text);
// Resolves numeric references (as one UTF-16 unit written in UTF-8; a ";" after the
// digits belongs to the reference) and the five named entities; other references are
// copied. Returns the decoded length, or the length of the
// input when no output is given.
int XmlUnescapeUtf8(std::string_view text, std::string* output);
std::string XmlUnescapeUtf8(std::string_view text);
