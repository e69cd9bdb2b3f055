// What the XML document and the imports' compact XML tree share of parsing: the walk that
// finds where elements end (remembering, in eight bytes an element, every end it passes)
// and the reading of a start tag's name and attributes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Nesting deeper than this is treated as an element without its end, so that hostile
// input cannot exhaust the stack; the document says so (NestedPastBound).
// differs: xml-nesting-limit
constexpr int kMaxXmlNestingDepth = 1000;

// The ends of elements, found by one walk over the tags that remembers every element end
// it passes: a later question about an element inside one already walked is answered at
// once, and a walk steps over such an element as a whole. The parser asks for the end of
// every element of every level, so each tag is looked at a bounded number of times and a
// document costs time linear in its length however deep it nests. Texts are below 4 GiB.
struct XmlElementEnds {
    explicit XmlElementEnds(std::string_view text, size_t maxTags = SIZE_MAX) : text(text), maxTags(maxTags) {}

    // For the start tag at `start`: the position right after the end of its element, or
    // none when the text ends first.
    std::optional<size_t> Find(size_t start);

    std::string_view text;
    std::vector<size_t> open;  // start tags of the walk whose ends are not found yet
    // The tags the walks pass in all (each is passed once: a known element is stepped
    // over); past this the walk stops, finds no end and says so.
    size_t maxTags;
    size_t tagsPassed = 0;
    bool pastBound = false;

private:
    static constexpr uint32_t kFree = UINT32_MAX;
    static constexpr uint32_t kNoEnd = UINT32_MAX;
    // By start-tag position: the end of the element, kNoEnd for none (open addressing).
    struct Slot {
        uint32_t start = kFree;
        uint32_t end = kNoEnd;
    };
    const Slot* Known(size_t start) const;
    void Remember(size_t start, uint32_t end);
    std::vector<Slot> m_known;
    size_t m_used = 0;
};

// The name of a start-tag text (after any "<"), as it stands, and where it ends.
std::string_view StartTagName(std::string_view tag, size_t& end);

// Hands take(name, value) each attribute of the text after a start tag's name, as they
// stand (the name without trailing blanks, the value without its quotes), while take
// gives true.
template <class Take>
void ForEachStartTagAttribute(std::string_view text, Take take)
{
    constexpr size_t kNotFound = std::string_view::npos;
    size_t i = 0;
    const size_t n = text.size();
    for (;;) {
        while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
            ++i;
        if (i >= n || text[i] == '>' || text[i] == '/')
            return;
        const size_t equals = text.find('=', i);
        if (equals == kNotFound)
            return;
        std::string_view name = text.substr(i, equals - i);
        while (!name.empty() && name.back() == ' ')
            name.remove_suffix(1);
        const size_t open = text.find_first_of("\"'", equals + 1);
        if (open == kNotFound)
            return;
        const size_t close = text.find(text[open], open + 1);
        if (close == kNotFound)
            return;
        if (!take(name, text.substr(open + 1, close - open - 1)))
            return;
        i = close + 1;
    }
}
