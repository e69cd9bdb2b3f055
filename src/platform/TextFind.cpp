// The substring search: a short part is looked for by the library's own search (its cost
// per position is bounded by the part's length, a few units), a longer one by
// Knuth-Morris-Pratt, which reads each unit of the text once and never steps back, so that
// "aaaa...a" searched for "aa...ab" costs the text's length and not text times part.
#include "platform/TextFind.h"

#include <algorithm>
#include <vector>

namespace {

constexpr size_t kNpos = std::u16string_view::npos;

// Up to this many units the library's search is kept: it finds the first unit with the
// C library's fast scan and compares at most this many units per position.
constexpr size_t kShortPart = 8;

// Knuth-Morris-Pratt over the units the accessors give: `part(i)` for i below `partLength`,
// `text(i)` for i below `textLength`. Returns the index into the text where the part
// ends (one past its last unit), or kNpos.
template <typename PartAt, typename TextAt>
size_t KmpSearch(PartAt part, size_t partLength, TextAt text, size_t textLength)
{
    // border[i]: the length of the longest proper border of the part's first i + 1 units.
    std::vector<size_t> border(partLength, 0);
    for (size_t i = 1, length = 0; i < partLength; ++i) {
        while (length > 0 && part(i) != part(length))
            length = border[length - 1];
        if (part(i) == part(length))
            ++length;
        border[i] = length;
    }
    for (size_t i = 0, matched = 0; i < textLength; ++i) {
        while (matched > 0 && text(i) != part(matched))
            matched = border[matched - 1];
        if (text(i) == part(matched) && ++matched == partLength)
            return i + 1;
    }
    return kNpos;
}

}  // namespace

namespace platform {

size_t FindPart(std::u16string_view text, std::u16string_view part, size_t from)
{
    if (part.size() <= kShortPart || from > text.size() || text.size() - from < part.size())
        return text.find(part, from);
    const std::u16string_view rest = text.substr(from);
    const size_t end = KmpSearch([part](size_t i) { return part[i]; }, part.size(),
                                 [rest](size_t i) { return rest[i]; }, rest.size());
    return end == kNpos ? kNpos : from + end - part.size();
}

size_t FindLastPart(std::u16string_view text, std::u16string_view part, size_t before)
{
    if (part.size() <= kShortPart || text.size() < part.size())
        return text.rfind(part, before);
    // The same search over both read backwards, from the last place the part may start.
    const size_t lastStart = std::min(before, text.size() - part.size());
    const std::u16string_view head = text.substr(0, lastStart + part.size());
    const size_t partLast = part.size() - 1;
    const size_t headLast = head.size() - 1;
    const size_t end = KmpSearch([part, partLast](size_t i) { return part[partLast - i]; }, part.size(),
                                 [head, headLast](size_t i) { return head[headLast - i]; }, head.size());
    // `end` units from the back of the head the part's first unit stands.
    return end == kNpos ? kNpos : head.size() - end;
}

}  // namespace platform
