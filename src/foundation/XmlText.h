// XML text functions: the CString face of the XML tree (names, attributes, element search,
// elements and contents as text) and plain-text helpers that work on XML without building
// a tree (root wrapping, character references, tag text, escaping). Every function that
// takes an element or attribute accepts none and then returns an empty text or none.
#pragma once

#include "foundation/XmlElement.h"
#include "platform/CString.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---- Reading the tree ------------------------------------------------------------

// The decoded name; with withoutPrefix, only the part after the first ":".
CString GetXmlElementName(const XmlElement* element, bool withoutPrefix = false);
CString GetXmlAttributeName(const XmlAttribute* attribute);
CString GetXmlAttributeValue(const XmlAttribute* attribute);
// The first attribute of that name, compared without regard to case.
XmlAttribute* FindXmlAttribute(const XmlElement* element, const CString& name);

// The child that is the match after n earlier matches (n counts from 0) by name, without
// regard to case. When the children hold no such match and recursive is set, each child's
// subtree is searched in order the same way (n counted afresh in each).
XmlElement* FindXmlElement(const XmlElement* element, int n, const CString& name, bool withoutPrefix,
                           bool recursive);
// A search that continues: the walk over the children starts at position and the match
// count at matchCount; both are updated when a child is returned and left alone when none
// is. With n = 0 and both set to 0 first, repeated calls give the matching children in
// order. Only the element's own children are walked (the recursive flag is not used).
XmlElement* FindNextXmlElement(const XmlElement* element, int n, const CString& name, bool withoutPrefix,
                               bool recursive, int& position, int& matchCount);

// The matches FindXmlElement (with recursive set) gives for n = 0, 1, 2 ... in turn, each
// found from where the last one was: a walk over all of them costs the size of the tree,
// not the size times the count. The element stays owned by its document, which must
// outlive the walk and not change while it runs.
class XmlElementWalk {
public:
    XmlElementWalk(const XmlElement* element, const CString& name, bool withoutPrefix);
    // What FindXmlElement(element, n, name, withoutPrefix, true) returns. A call with a
    // smaller n than the one before starts the walk again.
    XmlElement* Find(int n);

private:
    // One element on the path the walk stands on: where its own children's search stopped
    // and which child's subtree is searched when they hold too few matches.
    struct Frame {
        const XmlElement* element = nullptr;
        int matching = -1;  // its children of the name; counted when first needed
        int scan = 0;       // the next child its own search looks at
        int scanned = 0;    // the matches before scan
        int descend = 0;    // the child whose subtree is searched
    };
    bool Matches(const XmlElement* child) const;
    XmlElement* FindFrom(size_t depth, int n);

    CString m_name;
    bool m_withoutPrefix = false;
    int m_last = -1;
    std::vector<Frame> m_frames;
};

// The element and its subtree as XML text: no indentation, an element holding one text on
// one line. Sets those formatting options on the subtree for good. The size is the
// caller's buffer estimate; the text grows as needed, so it only has to be positive.
CString GetXmlElementXml(XmlElement* element, int size);
// The same, made only when it stays within maxUnits UTF-16 units: one that would pass
// them sets pastBound and gives the empty text, counted before any of it is made.
CString GetXmlElementXml(XmlElement* element, int size, uint64_t maxUnits, bool& pastBound);
// The element's text contents (decoded, joined by "\r\n"); without texts, the XML of its
// children; without children, its CDATA sections; else the empty text.
CString GetXmlElementContent(XmlElement* element, int size);
// The same, built only while it stays within maxUnits UTF-16 units: a content that would
// pass them sets pastBound and gives the empty text, before any text past the bound (or
// its UTF-16 copy) is made.
CString GetXmlElementContent(XmlElement* element, int size, uint64_t maxUnits, bool& pastBound);

// ---- Plain text ------------------------------------------------------------------

// The length plus 2 for every ">" plus 1000: room for a line end after every tag.
int EstimateXmlBufferSize(const CString& text);
int EstimateXmlBufferSizeNarrow(std::string_view text);
// The text wrapped in "<quorvel:root>" and "</quorvel:root>", after its leading
// declarations and processing instructions.
CString WrapInXmlRoot(const CString& text);
// The same of UTF-8 bytes, in place.
void WrapInXmlRootUtf8(std::string& utf8);
// Numeric character references ("&#x41;", "&#65;") replaced by their characters, each
// distinct reference everywhere at once; hexadecimal ones first. A reference whose value is
// 0 is removed; one whose digits are not a number of its kind is kept as it stands. Named
// entities are left alone.
CString DecodeCharacterReferences(const CString& text);
// The text between the first "<tag>" and the first "</tag>" (case matters); empty when
// either is missing or the end tag comes first.
CString GetXmlTagText(const CString& text, const CString& tag);
// "&", "'", ">", "<" and the double quote escaped, "&" first so nothing is escaped twice.
CString XmlEscapeText(const CString& text);
