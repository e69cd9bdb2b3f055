// The walk that finds where XML elements end, with its table of the ends it passed, and
// the start-tag reader the parsers share.
#include "foundation/XmlParsing.h"

#include "platform/Threads.h"

namespace {

constexpr size_t kNotFound = std::string_view::npos;

bool StartsWithAt(std::string_view text, size_t position, std::string_view prefix)
{
    return position <= text.size() && text.substr(position).starts_with(prefix);
}

uint32_t Spread(uint32_t key)
{
    return key * 2654435761u;
}

}  // namespace

const XmlElementEnds::Slot* XmlElementEnds::Known(size_t start) const
{
    if (m_known.empty())
        return nullptr;
    const size_t mask = m_known.size() - 1;
    for (size_t at = Spread(static_cast<uint32_t>(start)) & mask;; at = (at + 1) & mask) {
        if (m_known[at].start == start)
            return &m_known[at];
        if (m_known[at].start == kFree)
            return nullptr;
    }
}

void XmlElementEnds::Remember(size_t start, uint32_t end)
{
    // Grown at three quarters full: a slot of eight bytes holds between 3/8 and 3/4 of an
    // entry.
    if ((m_used + 1) * 4 > m_known.size() * 3) {
        std::vector<Slot> old(m_known.size() < 64 ? 64 : m_known.size() * 2);
        old.swap(m_known);
        m_used = 0;
        for (const Slot& slot : old)
            if (slot.start != kFree)
                Remember(slot.start, slot.end);
    }
    const size_t mask = m_known.size() - 1;
    size_t at = Spread(static_cast<uint32_t>(start)) & mask;
    while (m_known[at].start != kFree && m_known[at].start != start)
        at = (at + 1) & mask;
    if (m_known[at].start == kFree)
        ++m_used;
    m_known[at] = Slot{static_cast<uint32_t>(start), end};
}

std::optional<size_t> XmlElementEnds::Find(size_t start)
{
    if (const Slot* found = Known(start))
        return found->end == kNoEnd ? std::nullopt : std::optional<size_t>(found->end);
    open.clear();
    int depth = 0;
    // The elements left open when the text ends have no end either.
    const auto noEnd = [&]() -> std::optional<size_t> {
        for (const size_t tag : open)
            Remember(tag, kNoEnd);
        open.clear();
        return std::nullopt;
    };
    const auto passBound = [&]() {
        // A walk over a million tags is long work: the run's end is looked at every so
        // many of them (where it may unwind the caller; elsewhere the walk goes on).
        if ((tagsPassed & 0x3FF) == 0x3FF)
            platform::ThrowIfRunEnding();
        if (++tagsPassed <= maxTags)
            return false;
        pastBound = true;
        open.clear();
        return true;
    };
    size_t tag = text.find('<', start);
    while (tag != kNotFound) {
        size_t stop = 0;
        if (StartsWithAt(text, tag, "</")) {
            if (passBound())
                return std::nullopt;
            const size_t gt = text.find('>', tag);
            if (gt == kNotFound)
                return noEnd();
            if (!open.empty()) {
                Remember(open.back(), static_cast<uint32_t>(gt + 1));
                open.pop_back();
            }
            if (depth == 1)
                return gt + 1;
            --depth;
            stop = gt;
        } else if (const Slot* inner = Known(tag)) {
            // An element walked before: stepped over whole.
            if (inner->end == kNoEnd)
                return noEnd();
            stop = inner->end - 1;
        } else {
            if (passBound())
                return std::nullopt;
            const bool comment = StartsWithAt(text, tag, "<!--");
            const bool instruction = StartsWithAt(text, tag, "<?");
            const bool cdata = StartsWithAt(text, tag, "<![CDATA[");
            bool empty = false;
            if (cdata) {
                const size_t close = text.find("]]>", tag);
                if (close == kNotFound)
                    return noEnd();
                stop = close + 2;
            } else if (comment) {
                // A comment ends at "-->" whatever it holds (quotes and "/" included),
                // as the parser ends it.
                // differs: xml-comment-quotes
                const size_t close = text.find("-->", tag + 4);
                if (close == kNotFound)
                    return noEnd();
                stop = close + 2;
                empty = true;
            } else if (instruction) {
                // A processing instruction ends at its first ">", as the parser ends it.
                stop = text.find('>', tag);
                if (stop == kNotFound)
                    return noEnd();
                empty = true;
            } else {
                char quote = 0;
                size_t i = tag;
                for (;; ++i) {
                    if (i >= text.size())
                        return noEnd();
                    const char c = text[i];
                    if (quote) {
                        if (c == quote)
                            quote = 0;
                    } else if (c == '"' || c == '\'') {
                        quote = c;
                    } else if (c == '/') {
                        empty = true;
                        break;
                    } else if (c == '>') {
                        break;
                    }
                }
                stop = i;
            }
            if (empty || cdata) {
                if (depth == 0)
                    return stop + 1;
            } else {
                ++depth;
                open.push_back(tag);
            }
        }
        tag = text.find('<', stop + 1);
    }
    return noEnd();
}

std::string_view StartTagName(std::string_view tag, size_t& end)
{
    size_t i = 0;
    const size_t n = tag.size();
    while (i < n && tag[i] == '<')
        ++i;
    const size_t nameStart = i;
    while (i < n && std::string_view("\t\n\r \"'/>").find(tag[i]) == kNotFound)
        ++i;
    end = i;
    return tag.substr(nameStart, i - nameStart);
}
