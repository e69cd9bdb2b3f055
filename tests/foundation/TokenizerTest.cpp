// Tokenizers and delimited fields: empty and trailing tokens, quotes and groups, fields
// by number, part-by-part scanning, the item stack and multi-string joining.
#include "foundation/Tokenizer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Tokens = std::vector<CString>;

// Takes the tokenizer by value, so temporaries can be passed and a caller's own tokenizer keeps
// its position.
Tokens AllTokens(Tokenizer tokenizer)
{
    Tokens tokens;
    while (tokenizer.HasMoreTokens())
        tokens.push_back(tokenizer.NextToken());
    return tokens;
}

// Works on the caller's configured tokenizer and uses it up. The limit of 50 tokens ends the loop,
// and so fails the comparison, if the tokenizer never reports its end.
Tokens AllTokens(QuotedTokenizer& tokenizer)
{
    Tokens tokens;
    while (tokenizer.HasMoreTokens() && tokens.size() < 50)
        tokens.push_back(tokenizer.NextToken());
    return tokens;
}

// A separator at the very end closes the last token and opens no new one: "a," gives one token and
// ",," gives two empty ones. Elsewhere two neighbouring separators enclose an empty token.
TEST(Tokenizer, EmptyAndTrailingTokens)
{
    struct Case {
        CString text;
        Tokens want;
    } cases[] = {
        {u"", {}},
        {u"a", {u"a"}},
        {u"a,b", {u"a", u"b"}},
        {u"a,,b", {u"a", u"", u"b"}},
        {u",a", {u"", u"a"}},
        {u"a,", {u"a"}},
        {u",", {u""}},
        {u",,", {u"", u""}},
        {u"a,b,", {u"a", u"b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AllTokens(Tokenizer(c.text, u',')), c.want) << c.text;
        // Text mode with a one-character separator splits the same way.
        EXPECT_EQ(AllTokens(Tokenizer(c.text, CString(u","))), c.want) << c.text;
    }
}

TEST(Tokenizer, TextModeWithLongerSeparators)
{
    EXPECT_EQ(AllTokens(Tokenizer(u"a;;b", CString(u";"))), (Tokens{u"a", u"", u"b"}));
    // The separator counts only as a whole: "<>" twice in a row encloses an empty token, while the
    // lone "<" in the next check stays part of the text.
    EXPECT_EQ(AllTokens(Tokenizer(u"a<>b<><>c<>", CString(u"<>"))), (Tokens{u"a", u"b", u"", u"c"}));
    EXPECT_EQ(AllTokens(Tokenizer(u"a<b", CString(u"<>"))), (Tokens{u"a<b"}));
}

TEST(Tokenizer, MissingParametersReadAsEmptyTexts)
{
    Tokenizer tokenizer(u"x", u'\u0002');
    EXPECT_EQ(tokenizer.NextToken(), CString(u"x"));
    EXPECT_FALSE(tokenizer.HasMoreTokens());
    // Reading past the end gives empty text and does not fail, so only HasMoreTokens tells an
    // empty token from the end.
    EXPECT_EQ(tokenizer.NextToken(), CString());
    EXPECT_EQ(tokenizer.NextToken(), CString());
    EXPECT_FALSE(tokenizer.HasMoreTokens());

    // Action parameters with an embedded zero unit and non-ASCII text stay intact.
    Tokenizer parameters(CString(u"\u00e9\0z\u0002b", 5), u'\u0002');
    // The explicit lengths are needed because a plain literal would end at its embedded zero unit.
    EXPECT_EQ(parameters.NextToken(), CString(u"\u00e9\0z", 3));
    EXPECT_EQ(parameters.NextToken(), CString(u"b"));
}

// Quotes stay in the token, and unlike Tokenizer a trailing separator yields an empty last token.
// A quoted part that contains a separator ends right at its closing quote. The separator after it
// then ends an empty token, so "'a b' c" gives "'a b'", "" and "c". Without a separator inside, as
// in "'a' b", no empty token arises. An unclosed quote protects nothing and the text splits as
// usual.
TEST(QuotedTokenizer, QuotesAndSeparators)
{
    struct Case {
        CString text;
        Tokens want;
    } cases[] = {
        {u"a b", {u"a", u"b"}},
        {u"a b ", {u"a", u"b", u""}},                 // trailing separator: empty last token
        {u" a", {u"", u"a"}},
        {u"'a b' c", {u"'a b'", u"", u"c"}},
        {u"x 'a b'", {u"x", u"'a b'", u""}},
        {u"'a b", {u"'a", u"b"}},                     // unclosed quote
        {u"'x y''s' z", {u"'x y''", u"s'", u"z"}},    // doubled quote passed over
        {u"' ' x", {u"' '", u"", u"x"}},              // a lone quote opens a quote
        {u"'a' b", {u"'a'", u"b"}},                   // closed in one token
        // Text after a closing quote with no separator left is still handed out.
        {u"'a b c'd", {u"'a b c'", u"d"}},
        {u"", {}},
    };
    for (const Case& c : cases) {
        QuotedTokenizer tokenizer(c.text);
        tokenizer.SetSeparator(u" ");
        EXPECT_EQ(AllTokens(tokenizer), c.want) << c.text;
    }
}

// A group runs from the opening text to the closing one, and the separator after it is consumed
// with it: "FIELD(a b) c" gives two tokens, without the empty one that follows a quoted part. An
// unclosed group takes the rest of the text, whereas an unclosed quote splits.
TEST(QuotedTokenizer, GroupsStayTogether)
{
    struct Case {
        CString text;
        Tokens want;
    } cases[] = {
        {u"FIELD(a b) c", {u"FIELD(a b)", u"c"}},
        {u"FIELD(a b c)", {u"FIELD(a b c)"}},
        {u"FIELD( b) c", {u"FIELD( b)", u"c"}},
        {u"FIELD(x) c", {u"FIELD(x)", u"c"}},
        {u"FIELD(a b", {u"FIELD(a b"}},               // never closed: ends with the text
    };
    for (const Case& c : cases) {
        QuotedTokenizer tokenizer(c.text);
        tokenizer.SetSeparator(u" ");
        tokenizer.groupOpen = u"FIELD(";
        tokenizer.groupClose = u")";
        EXPECT_EQ(AllTokens(tokenizer), c.want) << c.text;
    }
    // Without both texts set, no grouping happens.
    QuotedTokenizer plain(u"FIELD(a b) c");
    plain.SetSeparator(u" ");
    plain.groupOpen = u"FIELD(";
    EXPECT_EQ(AllTokens(plain), (Tokens{u"FIELD(a", u"b)", u"c"}));
}

TEST(QuotedTokenizer, SeparatorMustBeSetBeforeUse)
{
    QuotedTokenizer tokenizer(u"abc");
    // Without a separator the tokenizer reports no tokens even though it holds text; setting one
    // afterwards makes the same object usable.
    EXPECT_FALSE(tokenizer.HasMoreTokens());
    tokenizer.SetSeparator(u",");
    EXPECT_EQ(AllTokens(tokenizer), (Tokens{u"abc"}));

    QuotedTokenizer values(u"1\u0002'a\u0002b'\u00023");
    values.SetSeparator(u"\u0002");
    // The quoted value keeps its inner separator but is followed by an empty token, so "3" arrives
    // at index 3, not 2. Code that reads values by position has to allow for this.
    EXPECT_EQ(AllTokens(values), (Tokens{u"1", u"'a\u0002b'", u"", u"3"}));
}

// Fields are numbered from 0. A negative number, a number past the last field and an empty field
// all give empty text, so the result alone does not show whether the field exists.
TEST(DelimitedFields, FieldByNumber)
{
    struct Case {
        CString text;
        int field;
        CString want;
    } cases[] = {
        {u"a,b,c", 0, u"a"}, {u"a,b,c", 1, u"b"}, {u"a,b,c", 2, u"c"}, {u"a,b,c", 3, u""},
        {u"a,,c", 1, u""},   {u"abc", 0, u"abc"}, {u"abc", 1, u""},    {u"a,b,", 2, u""},
        {u"a,b", -1, u""},   {u"", 0, u""},       {u",", 1, u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetDelimitedField(c.text, c.field, u','), c.want) << c.text << " " << c.field;
        EXPECT_EQ(GetDelimitedFieldByText(c.text, c.field, u","), c.want) << c.text << " " << c.field;
    }
    // Separator texts never overlap: "aaa" holds one "aa", then "a".
    EXPECT_EQ(GetDelimitedFieldByText(u"xaaay", 1, u"aa"), CString(u"ay"));
    EXPECT_EQ(GetDelimitedFieldByText(u"k\u0008\u0008v\u0008\u0008w", 2, u"\u0008\u0008"), CString(u"w"));
}

TEST(DelimitedFields, PartByPart)
{
    auto parts = [](const CString& text, const CString& separator) {
        Tokens got;
        std::vector<int> ends;
        // These values begin a scan; after that the function moves both itself, and the caller
        // passes them back unchanged.
        int start = -1, end = 0;
        do {
            got.push_back(NextDelimitedPart(text, separator, start, end));
            // The end is tested after the call because even an empty text has one part, and there
            // end equals the length from the start. For "a;b;" the ends are 1, 3 and 4: the last
            // part is empty and lies behind the final separator. The limit of 20 stops a scan that
            // makes no progress.
            ends.push_back(end);
        } while (end != text.GetLength() && got.size() < 20);
        return std::make_pair(got, ends);
    };
    EXPECT_EQ(parts(u"a;b;", u";").first, (Tokens{u"a", u"b", u""}));
    EXPECT_EQ(parts(u"a;b;", u";").second, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(parts(u"", u";").first, (Tokens{u""}));
    EXPECT_EQ(parts(u"x::y", u"::").first, (Tokens{u"x", u"y"}));
    EXPECT_EQ(parts(u"x;y", u"").first, (Tokens{u"x;y"}));

    int start = -1, end = 0;
    EXPECT_EQ(NextDelimitedPartByChar(u"ab|c", u'|', start, end), CString(u"ab"));
    EXPECT_EQ(NextDelimitedPartByChar(u"ab|c", u'|', start, end), CString(u"c"));
    EXPECT_EQ(end, 4);
}

TEST(DelimitedFields, PushAndPop)
{
    CString stack;
    CString item(u"untouched");
    EXPECT_FALSE(PopDelimitedItem(stack, item, u'|'));
    EXPECT_EQ(item, CString(u"untouched"));

    // Each push writes the item and then the separator, so a stack that holds items ends with the
    // separator. A pop takes the text between the last two separators: "a|b|" gives "b" and leaves
    // "a|".
    PushDelimitedItem(stack, u"a", u'|');
    PushDelimitedItem(stack, u"b", u'|');
    EXPECT_EQ(stack, CString(u"a|b|"));
    ASSERT_TRUE(PopDelimitedItem(stack, item, u'|'));
    EXPECT_EQ(item, CString(u"b"));
    EXPECT_EQ(stack, CString(u"a|"));
    ASSERT_TRUE(PopDelimitedItem(stack, item, u'|'));
    EXPECT_EQ(item, CString(u"a"));
    EXPECT_EQ(stack, CString());
    EXPECT_FALSE(PopDelimitedItem(stack, item, u'|'));

    // A stack that does not end with the separator is left alone.
    stack = u"a|b";
    EXPECT_FALSE(PopDelimitedItem(stack, item, u'|'));
    EXPECT_EQ(stack, CString(u"a|b"));
    // Empty items come back as empty items.
    stack = u"||";
    // The return value, not the item, tells an empty item from an empty stack.
    ASSERT_TRUE(PopDelimitedItem(stack, item, u'|'));
    EXPECT_EQ(item, CString());
    EXPECT_EQ(stack, CString(u"|"));
}

TEST(DelimitedFields, SplitOnceCountAndJoin)
{
    // Both functions split at the first separator, so "a:b:c" gives "a" and "b:c". Without a
    // separator both return the whole text. An empty separator leaves nothing before it.
    EXPECT_EQ(TextBefore(u"key:value", u":"), CString(u"key"));
    EXPECT_EQ(TextAfter(u"key:value", u":"), CString(u"value"));
    EXPECT_EQ(TextBefore(u"value", u":"), CString(u"value"));
    EXPECT_EQ(TextAfter(u"value", u":"), CString(u"value"));
    EXPECT_EQ(TextBefore(u"a:b:c", u":"), CString(u"a"));
    EXPECT_EQ(TextAfter(u"a:b:c", u":"), CString(u"b:c"));
    EXPECT_EQ(TextBefore(u"a:b", u""), CString());

    // Counting goes on behind each match, so matches do not overlap: "aaa" holds "aa" once. An
    // empty search text counts as 0.
    EXPECT_EQ(CountSubstring(u"aaaa", u"aa"), 2);
    EXPECT_EQ(CountSubstring(u"aaa", u"aa"), 1);
    EXPECT_EQ(CountSubstring(u"abc", u""), 0);
    EXPECT_EQ(CountSubstring(u"", u"a"), 0);
    EXPECT_EQ(CountSubstring(u"a;b;c", u";"), 2);

    // Each item ends with a zero unit and one more zero ends the list, hence the explicit lengths.
    // A zero at the very start does not end the list when an item follows: "\0a\0\0" gives "a",
    // with no separator for the empty item.
    struct Case {
        std::u16string items;
        CString want;
    } cases[] = {
        {std::u16string(u"a\0b\0\0", 5), u"a, b"},
        {std::u16string(u"\0\0", 2), u""},
        {std::u16string(u"\0a\0\0", 4), u"a"},
        {std::u16string(u"one\0\0two\0\0", 10), u"one"},   // stops at the end mark
        {std::u16string(u"a\0\0", 3), u"a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JoinMultiString(c.items.c_str(), u", "), c.want);
        EXPECT_EQ(AppendWithSeparator(c.items.c_str(), u", "), c.want);
    }
    EXPECT_EQ(JoinMultiString(nullptr, u","), CString());
}

}  // namespace
