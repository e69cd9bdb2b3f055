// The text functions, case by case from their edge lists: cuts with clamping, replace,
// case, fields, counting, padding, trimming, search, single characters.
#include "FunctionCalls.h"

#include "expressions/Conditions.h"
#include "expressions/TextFunctions.h"
#include "runtime/TextLimits.h"

#include <string>

namespace {

const CString kZero(u'\0');

TEST(TextFunctions, Cases)
{
    FakePage page;
    ExpectCalls(page, {
        {u"LEFT(", {u"abc", u"2"}, u"ab"},
        {u"LEFT(", {u"abc", u"-1"}, u""},
        {u"LEFT(", {u"abc", u"10"}, u"abc"},
        {u"RIGHT(", {u"abc", u"10"}, u"abc"},
        {u"RIGHT(", {u"abc", u"2"}, u"bc"},
        {u"RIGHT(", {u"abc", u"-2"}, u""},
        {u"MID(", {u"abcdef", u"2", u"3"}, u"bcd"},
        {u"MID(", {u"abcdef", u"2", u"-1"}, u"bcdef"},
        {u"MID(", {u"abcdef", u"0", u"2"}, u"ab"},
        {u"MID(", {u"abcdef", u"-2147483648", u"2"}, u"ab"},
        {u"MID(", {u"abcdef", u"9", u"2"}, u""},
        {u"REPLACE(", {u"a-b-c", u"-", u"+"}, u"a+b+c"},
        {u"REPLACE(", {u"aaaa", u"aa", u"b"}, u"bb"},
        {u"REPLACE(", {u"abc", u"", u"x"}, u"abc"},
        {u"REPLACE(", {u"a--b", u"-", u""}, u"ab"},
        {u"UPPERCASE(", {u"Straße é"}, u"STRAßE É"},
        {u"LOWERCASE(", {u"ÀB"}, u"àb"},
        {u"EXTRACTSTRING(", {u"a;b;c", u"2", u";"}, u"b"},
        {u"EXTRACTSTRING(", {u"a;b;c", u"1", u";"}, u"a"},
        {u"EXTRACTSTRING(", {u"a;b;c", u"4", u";"}, u""},
        {u"EXTRACTSTRING(", {u"a b", u"2", u""}, u"b"},
        {u"EXTRACTSTRING(", {u"a::b::c", u"3", u"::"}, u"c"},
        {u"EXTRACTSTRING(", {u"a;b", u"0", u";"}, u""},
        {u"EXTRACTSTRING(", {u"a;b", u"-2147483648", u";"}, u""},
        {u"SETSTRING(", {u"a;b", u"4", u";", u"x"}, u"a;b;;x"},
        {u"SETSTRING(", {u"a;b;c", u"2", u";", u"x"}, u"a;x;c"},
        {u"SETSTRING(", {u"a b", u"1", u"", u"x"}, u"x b"},
        {u"SETSTRING(", {u"a;b", u"0", u";", u"x"}, u"a;b"},
        {u"SETSTRING(", {u"a;b", u"2000000000", u";", u"x"}, u""},  // refused: no value, not gigabytes
        {u"STRINGCOUNT(", {u"aaaa", u"aa"}, u"2"},
        {u"STRINGCOUNT(", {u"abc", u""}, u"0"},
        {u"STRINGCOUNT(", {u"", u"a"}, u"0"},
        {u"COMPLETE(", {u"7", u"0", u"3", u"1", u"0"}, u"007"},
        {u"COMPLETE(", {u"ab", u"*", u"5"}, u"ab***"},
        {u"COMPLETE(", {u"ab", u"*", u"5", u"1", u"1"}, u"**ab*"},
        {u"COMPLETE(", {u"ab", u"xy", u"5", u"1", u"0"}, u"xyxya"},
        {u"COMPLETE(", {u"ab", u"xy", u"5"}, u"abxyx"},
        {u"COMPLETE(", {u"abcdef", u"*", u"3"}, u"abcdef"},
        {u"COMPLETE(", {u"ab", u"*", u"5", u"0"}, u"ab"},
        {u"COMPLETE(", {u"ab", u"", u"4", u"1", u"0"}, u"  ab"},
        {u"COMPLETE(", {u"ab", u"*", u"2000000000", u"1", u"0"}, u""},  // refused: no value
        {u"COMPLETE(", {u"ab", u"*", u"2000000000", u"0", u"0"}, u"ab"},  // no padding asked for
        {u"TRIM(", {u"  a  ", u"yes", u"0"}, u"a  "},
        {u"TRIM(", {u" \ta\r\n", u"TRUE", u"1"}, u"a"},
        {u"TRIM(", {u"  a  ", u"2", u"no"}, u"  a  "},
        {u"LENGTH(", {u""}, u"0"},
        {u"LENGTH(", {u"é€"}, u"2"},
        {u"FIND(", {u"abcabc", u"c", u"4"}, u"6"},
        {u"FIND(", {u"abcabc", u"c", u"1"}, u"3"},
        {u"FIND(", {u"abc", u"x", u"1"}, u"0"},
        {u"FIND(", {u"abc", u"a"}, u"0"},
        {u"FIND(", {u"", u"a", u"1"}, u"0"},
        {u"FIND(", {u"abc", u"", u"1"}, u"0"},
        {u"FIND(", {u"abc", u"a", u"-2147483648"}, u"0"},
        {u"FIND(", {u"abc", kZero, u"2"}, u"4"},
        {u"FIND(", {u"abc", kZero, u"4"}, u"0"},
        {u"CHARACT(", {u"65"}, u"A"},
        {u"CHARACT(", {u"233"}, u"\u00e9"},
        {u"CHARACT(", {u"300"}, kZero},
        {u"CHARACT(", {u"-1"}, kZero},
        {u"ASCII(", {u"A"}, u"65"},
        {u"ASCII(", {u"\u00e9"}, u"233"},
        {u"ASCII(", {u"\u0100"}, u"0"},
        {u"ASCII(", {u""}, u"0"},
    });
}

// Parts of ten units and more take the search that never steps back in the text: the
// same positions, non-overlapping counts and fields as short parts, where a part overlaps
// itself and where the text runs on with the part's beginning.
TEST(TextFunctions, LongPartsGivePositionsCountsAndFieldsAsShortOnes)
{
    FakePage page;
    const CString a20(u'a', 20);
    const CString a9b = CString(u'a', 9) + u"b";
    const CString colons10(u':', 10);
    const CString smiles = CString(u"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600");
    ExpectCalls(page, {
        {u"FIND(", {a20 + u"b", a9b, u"1"}, u"12"},
        {u"FIND(", {a20, a9b, u"1"}, u"0"},
        {u"FIND(", {u"abcdefghijXabcdefghij", u"abcdefghij", u"2"}, u"12"},
        {u"FIND(", {u"abcdefghijXabcdefghij", u"abcdefghij", u"12"}, u"12"},
        {u"FIND(", {u"abcdefghijXabcdefghij", u"abcdefghij", u"13"}, u"0"},
        {u"FIND(", {u"x" + smiles + u"y" + smiles, smiles, u"2"}, u"2"},
        {u"FIND(", {u"x" + smiles + u"y" + smiles, smiles, u"3"}, u"13"},
        {u"FIND(", {u"x" + smiles + smiles, smiles, u"3"}, u"4"},  // from the second half of a pair
        {u"STRINGCOUNT(", {a20, CString(u'a', 9)}, u"2"},
        {u"STRINGCOUNT(", {a20 + u"b" + a20 + u"b", a9b}, u"2"},
        {u"STRINGCOUNT(", {u"abcdefghij-abcdefghij-abcdefghi", u"abcdefghij"}, u"2"},
        {u"REPLACE(", {a20, CString(u'a', 9), u"b"}, u"bbaa"},
        {u"REPLACE(", {a20 + u"b", a9b, u"c"}, CString(u'a', 11) + u"c"},
        {u"EXTRACTSTRING(", {u"a" + CString(u':', 11) + u"b", u"2", colons10}, u":b"},
        {u"EXTRACTSTRING(", {u"one" + colons10 + u"two" + colons10 + u"three", u"3", colons10}, u"three"},
        {u"EXTRACTSTRING(", {u"one" + colons10 + u"two", u"3", colons10}, u""},
    });
}

TEST(TextFunctions, FindLocatesTheEndThroughTheZeroCharacter)
{
    // FIND(text, CHARACT(0), 1): the position after the last character.
    FakePage page;
    EXPECT_EQ(Evaluate(page, Stored(u"FIND(\"abc\"¤201CHARACT(0)¤2011)")), u"4");
}

// The fault: only padding and field setting had the cap; one REPLACE made 1,024,000,000
// characters (3.97 GB) and concatenations grew without end. Past the cap the text stays
// as it was and the refusal is noted for the action (its error); below it nothing is.
TEST(TextFunctions, ReplaceAndConcatenationStopAtTheCap)
{
    FakePage page;
    TakeTextTooLong();
    const CommandFrame command;
    page.context.SetTemporary(1, CString(std::u16string(1000000, u'x')), true, 1);
    page.context.SetTemporary(2, CString(std::u16string(16, u'y')), true, 1);
    page.context.SetTemporary(3, CString(std::u16string(17, u'y')), true, 1);

    EXPECT_EQ(Evaluate(page, Stored(u"LENGTH(REPLACE(TVAR(1)¤202\"x\"¤202TVAR(2)))")), u"16000000");
    EXPECT_FALSE(TakeTextTooLong()) << "16,000,000 is within the cap";
    // Refused, not cut: the whole expression has no value, and the refusal is noted.
    EXPECT_THROW(Evaluate(page, Stored(u"LENGTH(REPLACE(TVAR(1)¤202\"x\"¤202TVAR(3)))")), ValueRefused);
    EXPECT_TRUE(TakeTextTooLong()) << "17,000,000 is not";
    EXPECT_EQ(Evaluate(page, Stored(u"REPLACE(\"axa\"¤201\"x\"¤201TVAR(3))")), u"a" + CString(std::u16string(17, u'y')) + u"a");
    EXPECT_FALSE(TakeTextTooLong());

    // Sixteen copies of a million fit; with a seventeenth the whole text is refused.
    CString sum = u"TVAR(1)";
    for (int i = 1; i < 16; ++i)
        sum += u"¤101+¤101TVAR(1)";
    EXPECT_EQ(Evaluate(page, Stored(sum.GetString())).GetLength(), 16000000);
    EXPECT_FALSE(TakeTextTooLong());
    sum += u"¤101+¤101TVAR(1)";
    EXPECT_THROW(Evaluate(page, Stored(sum.GetString())), ValueRefused);
    EXPECT_TRUE(TakeTextTooLong());
    // Inside a function argument the refusal reaches the outermost expression: no cut
    // text is handed on to the function either.
    CString argument = sum;
    argument.Replace(CString(u"¤101"), CString(u"¤102"));
    EXPECT_THROW(Evaluate(page, Stored((u"\"<\"¤101+¤101LENGTH(" + argument + u")").GetString())), ValueRefused);
    EXPECT_TRUE(TakeTextTooLong());
    EXPECT_EQ(Evaluate(page, Stored(u"\"a\"¤101+¤101\"b\"")), u"ab");
    EXPECT_FALSE(TakeTextTooLong());
}

// Functions read a variable's text where it is stored: each kind of variable gives what
// a literal gives, an empty or missing slot the empty text, and a comparison or join
// beside a function reads the same value.
TEST(TextFunctions, VariablesAreReadWhereTheyAreStored)
{
    FakePage page;
    page.SetGlobal(3, u"abc;def;ab", 1);
    page.SetLocal(4, u"abc;def;ab", 1);
    page.SetRun(5, u"abc;def;ab", 1);
    for (const char16_t* variable : {u"VAR(3)", u"LVAR(4)", u"TVAR(5)"}) {
        SCOPED_TRACE(CString(variable).ToUtf8());
        const CString v(variable);
        const struct {
            CString call;
            const char16_t* expected;
        } cases[] = {
            {u"LEFT(" + v + u"¤2012)", u"ab"},
            {u"MID(" + v + u"¤2015¤2013)", u"def"},
            {u"MID(" + v + u"¤2019¤201-1)", u"ab"},
            {u"RIGHT(" + v + u"¤2012)", u"ab"},
            {u"FIND(" + v + u"¤201\"ab\"¤2012)", u"9"},
            {u"FIND(\"xxab\"¤201" + v + u"¤2011)", u"0"},
            {u"LENGTH(" + v + u")", u"10"},
            {u"ASCII(" + v + u")", u"97"},
            {u"EXTRACTSTRING(" + v + u"¤2012¤201\";\")", u"def"},
            {u"STRINGCOUNT(" + v + u"¤201\"ab\")", u"2"},
            {u"LEFT(" + v + u"¤102+¤102\"!\"¤20111)", u"abc;def;ab!"},
        };
        for (const auto& c : cases)
            EXPECT_EQ(Evaluate(page, Stored(c.call.GetString())), c.expected) << c.call;
        EXPECT_EQ(EvaluateCondition(page, Stored((v + u"¤301=¤301\"abc;def;ab\"").GetString()), page.Context(), 1),
                  true);
    }
    for (const char16_t* empty : {u"VAR(7)", u"VAR(5000)", u"LVAR(-1)", u"TVAR(100)"}) {
        const CString v(empty);
        EXPECT_EQ(Evaluate(page, Stored((u"LENGTH(" + v + u")").GetString())), u"0") << v;
        EXPECT_EQ(Evaluate(page, Stored((u"MID(" + v + u"¤2011¤2012)").GetString())), u"") << v;
    }
}

// A page whose question, asked while MID holds the variable it reads, stores a new text
// into that variable: the old text is released from the slot while the function reads it.
class StoringPage : public FakePage {
public:
    bool AskYesNo(const CString&, const CString&, bool) override
    {
        SetGlobal(3, u"xyz", 1);
        return true;
    }
};

// A function reads the text the variable held when its argument was taken, and the
// variable holds the new text afterwards (the text read is no longer the slot's: under
// the address sanitizer a read of the released text would fail here).
TEST(TextFunctions, AVariableStoredWhileAFunctionReadsItKeepsTheTextRead)
{
    StoringPage page;
    page.SetGlobal(3, (u"abcdef" + CString(std::u16string(5000, u'.'))).GetString(), 1);
    EXPECT_EQ(Evaluate(page, Stored(u"MID(VAR(3)¤201YESNO(\"1\"¤202\"c\"¤202\"m\")¤2013)")), u"abc");
    EXPECT_EQ(Evaluate(page, Stored(u"VAR(3)")), u"xyz");
    page.SetGlobal(3, u"abcdef", 1);
    EXPECT_EQ(Evaluate(page, Stored(u"FIND(VAR(3)¤201\"f\"¤201YESNO(\"1\"¤202\"c\"¤202\"m\"))")), u"6");
}

}  // namespace
