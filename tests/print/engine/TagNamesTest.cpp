// Tag-name comparison: it must agree with CString::CompareNoCase, which it replaces on
// the reader's path, for ASCII names, punctuation that differs only in bit 0x20, and
// letters outside ASCII that fold onto ASCII ones.
#include "print/engine/TagNames.h"

#include <gtest/gtest.h>

namespace {

TEST(TagNames, AgreesWithCompareNoCase)
{
    const std::u16string names[] = {u"DF", u"df", u"Df", u"DFX", u"D", u"", u"/LP", u"/lp", u"@F", u"`F",
                                    u"[F", u"{F", u"\u0130M", u"\u0131M", u"\u00C9T", u"\u00E9T", u"S1", u"s1"};
    const std::u16string tags[] = {u"DF", u"/LP", u"IM", u"S1", u"`F", u"@F", u"{F", u"\u00E9T", u""};
    for (const std::u16string& name : names)
        for (const std::u16string& tag : tags)
            EXPECT_EQ(IsTagNamed(CString(name), tag), CString(name).CompareNoCase(CString(tag)) == 0)
                << CString(name).ToUtf8() << " / " << CString(tag).ToUtf8();
}

// A tag folded once must answer as the comparison it stands for: TagKey as IsTagNamed,
// TagKey::Ascii as the interpreters' comparison, which folds ASCII letters only.
TEST(TagNames, FoldedKeysAgreeWithTheComparisons)
{
    const std::u16string names[] = {u"DF", u"df", u"Df", u"DFX", u"D", u"", u"/LP", u"/lp", u"@F", u"`F",
                                    u"[F", u"{F", u"\u0130M", u"\u0131M", u"\u00C9T", u"\u00E9T", u"S1", u"s1",
                                    u"ABCD", u"D\u0000", u"IM"};
    auto asciiUpper = [](std::u16string text) {
        for (char16_t& unit : text)
            if (unit >= u'a' && unit <= u'z')
                unit = static_cast<char16_t>(unit - u'a' + u'A');
        return text;
    };
    struct Known {
        KnownTag tag;
        std::u16string text;
    };
    const Known tags[] = {{u"DF", u"DF"}, {u"/LP", u"/LP"}, {u"IM", u"IM"},
                          {u"S1", u"S1"}, {u"@F", u"@F"}, {u"{F", u"{F"}};
    for (const std::u16string& name : names) {
        for (const Known& known : tags) {
            const CString text(name);
            EXPECT_EQ(TagKey(text).Is(known.tag), IsTagNamed(text, known.text))
                << text.ToUtf8() << " / " << CString(known.text).ToUtf8();
            EXPECT_EQ(TagKey::Ascii(text).Is(known.tag), asciiUpper(name) == known.text)
                << text.ToUtf8() << " / " << CString(known.text).ToUtf8();
        }
    }
}

}  // namespace
