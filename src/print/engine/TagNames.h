// Comparing a template tag's name with a known name. Tag names are compared without
// regard to letter case, as CString::CompareNoCase folds it, but without making a
// CString of the known name: the reader and the interpreters ask this for every tag.
// A tag tested against many names is folded once into a TagKey and compared as a number.
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <string_view>

inline bool IsTagNamed(const CString& name, std::u16string_view tag)
{
    const std::u16string_view text = name.View();
    if (text.size() != tag.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t a = text[i];
        const char16_t b = tag[i];
        if (a == b)
            continue;
        // ASCII letters fold here; anything else as CompareNoCase folds it.
        if (a < 0x80 && b < 0x80) {
            if ((a | 0x20) != (b | 0x20) || (a | 0x20) < u'a' || (a | 0x20) > u'z')
                return false;
        } else if (ToLowerUnit(a) != ToLowerUnit(b)) {
            return false;
        }
    }
    return true;
}

// Whether a tag name is the upper-case name given, without regard to ASCII letter case
// (other letters compare as they stand).
inline bool IsTagName(const CString& name, std::u16string_view tag)
{
    const std::u16string_view text = name.View();
    if (text.size() != tag.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        if (unit >= u'a' && unit <= u'z')
            unit = static_cast<char16_t>(unit - u'a' + u'A');
        if (unit != tag[i])
            return false;
    }
    return true;
}

namespace tag_names {

constexpr uint32_t kNoKey = 0xFFFFFFFFu;

constexpr char16_t LowerAscii(char16_t unit)
{
    return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit + 0x20) : unit;
}

// One to three units that fold below 0x80, seven bits each, with the length above them;
// any other name gets kNoKey, which no known name has.
template <typename Fold>
constexpr uint32_t PackName(std::u16string_view text, Fold fold)
{
    if (text.empty() || text.size() > 3)
        return kNoKey;
    uint32_t key = static_cast<uint32_t>(text.size()) << 21;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = fold(text[i]);
        if (unit >= 0x80)
            return kNoKey;
        key |= static_cast<uint32_t>(unit) << (7 * i);
    }
    return key;
}

}  // namespace tag_names

// A known tag name (one to three ASCII units), packed when compiled.
struct KnownTag {
    uint32_t key;
    consteval KnownTag(const char16_t* name)
        : key(tag_names::PackName(std::u16string_view(name), tag_names::LowerAscii))
    {
    }
};

// A tag's name folded once. TagKey(name) equals a known tag exactly when IsTagNamed says
// so; TagKey::Ascii(name) folds ASCII letters only, as the interpreters' IsTagName does.
class TagKey {
public:
    explicit TagKey(const CString& name)
        : m_key(tag_names::PackName(name.View(), [](char16_t unit) {
              return unit < 0x80 ? tag_names::LowerAscii(unit) : ToLowerUnit(unit);
          }))
    {
    }
    static TagKey Ascii(const CString& name)
    {
        TagKey key;
        key.m_key = tag_names::PackName(name.View(), [](char16_t unit) {
            return unit < 0x80 ? tag_names::LowerAscii(unit) : static_cast<char16_t>(0x80);
        });
        return key;
    }
    bool Is(KnownTag tag) const { return m_key == tag.key; }

private:
    TagKey() = default;
    uint32_t m_key = tag_names::kNoKey;
};

inline bool IsTagNamed(TagKey key, KnownTag tag)
{
    return key.Is(tag);
}
