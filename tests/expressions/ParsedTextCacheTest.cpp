// The store of parsed forms: a text is parsed once while it is kept, a form that does not
// fit is parsed again and replaces the kept one (also among the recently used texts), and
// a store that starts over when full still answers every text with its own form.
#include "expressions/ParsedTextCache.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Form {
    std::u16string text;
    int depth = 0;
};

TEST(ParsedTextCacheTest, ParsesEachTextOnceAndReplacesAFormThatDoesNotFit)
{
    ParsedTextCache<Form> cache;
    int parses = 0;
    auto lookUp = [&](const CString& text, int depth) {
        return cache.Find(
            text,
            [&](const CString& t) {
                ++parses;
                return Form{t.Str(), depth};
            },
            [&](const Form& form) { return form.depth == depth; });
    };

    EXPECT_EQ(lookUp(u"VAR(1)+1", 1)->text, u"VAR(1)+1");
    EXPECT_EQ(lookUp(u"VAR(2)+1", 1)->text, u"VAR(2)+1");
    EXPECT_EQ(lookUp(u"VAR(1)+1", 1)->text, u"VAR(1)+1");
    EXPECT_EQ(parses, 2);

    // Another depth is parsed anew, and from then on that form is the kept one.
    EXPECT_EQ(lookUp(u"VAR(1)+1", 2)->depth, 2);
    EXPECT_EQ(lookUp(u"VAR(1)+1", 2)->depth, 2);
    EXPECT_EQ(parses, 3);
    EXPECT_EQ(lookUp(u"VAR(1)+1", 1)->depth, 1);
    EXPECT_EQ(parses, 4);

    // Texts that differ only after a common start, or in length, are not confused.
    EXPECT_EQ(lookUp(u"VAR(1)+10", 1)->text, u"VAR(1)+10");
    EXPECT_EQ(lookUp(u"VAR(1)+", 1)->text, u"VAR(1)+");
    EXPECT_EQ(parses, 6);
}

TEST(ParsedTextCacheTest, AStoreThatStartsOverStillAnswersEveryTextWithItsOwnForm)
{
    ParsedTextCache<Form> cache;
    auto parse = [](const CString& text) { return Form{text.Str(), 0}; };
    const CString kept = u"FILE(1)";
    cache.Find(kept, parse);
    // Far more texts than the store keeps: it starts over, the recently used among them.
    for (int i = 0; i < 20000; ++i) {
        const CString text = CString(u"T") + CString(std::u16string(1, static_cast<char16_t>(u'a' + i % 26))) +
                             CString::FromUtf8(std::to_string(i));
        ASSERT_EQ(cache.Find(text, parse)->text, text.Str());
        if (i % 997 == 0) {
            ASSERT_EQ(cache.Find(kept, parse)->text, kept.Str());
        }
    }
    EXPECT_EQ(cache.Find(kept, parse)->text, kept.Str());
}

TEST(ParsedTextCacheTest, AFormHeldStaysWholeWhileTheStoreReplacesItOrStartsOver)
{
    // A nested evaluation may refill the store while an outer one still reads its form:
    // the held form is neither freed nor changed, and forms set aside are let go after.
    ParsedTextCache<Form> cache;
    auto parseAt = [](int depth) { return [depth](const CString& text) { return Form{text.Str(), depth}; }; };
    auto atDepth = [](int depth) { return [depth](const Form& form) { return form.depth == depth; }; };
    const CString kept = u"VAR(1)\x11" u"101+\x11" u"1011";

    const auto outer = cache.Find(kept, parseAt(1), atDepth(1));
    const Form* const outerForm = outer.get();
    {
        // Replaced by a form of another depth while held.
        const auto replaced = cache.Find(kept, parseAt(2), atDepth(2));
        EXPECT_NE(replaced.get(), outerForm);
        EXPECT_EQ(replaced->depth, 2);
        // The store starts over many times while both are held.
        for (int i = 0; i < 20000; ++i) {
            const CString text = CString(u"T") + CString::FromUtf8(std::to_string(i));
            const auto inner = cache.Find(text, parseAt(1));
            ASSERT_EQ(inner->text, text.Str());
        }
        EXPECT_EQ(replaced->text, kept.Str());
        EXPECT_EQ(replaced->depth, 2);
    }
    EXPECT_EQ(outer.get(), outerForm);
    EXPECT_EQ(outer->text, kept.Str());
    EXPECT_EQ(outer->depth, 1);
    // Asked again, the text is parsed anew with the depth asked for.
    EXPECT_EQ(cache.Find(kept, parseAt(1), atDepth(1))->depth, 1);
}

}  // namespace
