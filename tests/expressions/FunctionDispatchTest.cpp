// Recognising built-in functions: names in any case by the head, first match in table
// order, the "()" names and the exact POPUP, the argument text and its separator, lazy
// left-to-right arguments, whole-text arguments, and calls that match nothing.
#include "FunctionCalls.h"

#include "expressions/FunctionDispatch.h"
#include "expressions/SystemVariables.h"

namespace {

TEST(FunctionDispatch, NamesAreRecognisedByTheHeadInTableOrder)
{
    struct Case {
        const char16_t* head;
        const char16_t* name;  // null: nothing matches
    };
    const Case cases[] = {
        {u"LOG10(\"100\")", u"LOG10("},  // "LOG(" never matches LOG10(
        {u"LOG(\"1\")", u"LOG("},
        {u"DATESYS()XYZ", u"DATESYS()"},
        {u"DATESYS(1)", nullptr},
        {u"DAY(\"1\")", u"DAY("},
        {u"DATETIMEADD(", u"DATETIMEADD("},
        {u"ENCODE(", u"ENCODE("},
        {u"FULLENCODE(", u"FULLENCODE("},
        {u"POPUP", u"POPUP"},
        {u"POPUPS", nullptr},
        {u"FOO(1)", nullptr},
        {u"", nullptr},
        {u"1LEFT(", nullptr},
    };
    for (const Case& c : cases) {
        std::u16string_view name;
        const BuiltInFunction function = FindBuiltInFunction(c.head, &name);
        if (c.name == nullptr) {
            EXPECT_EQ(function, nullptr) << CString(c.head);
        } else {
            ASSERT_NE(function, nullptr) << CString(c.head);
            EXPECT_EQ(CString(name), CString(c.name));
        }
    }
    EXPECT_EQ(kBuiltInFunctionCount, 95);
    EXPECT_EQ(kSystemVariableCount, 39);
}

TEST(FunctionDispatch, CallsAreEvaluatedWithTheirArgumentsOneLevelDeeper)
{
    FakePage page;
    page.SetRun(3, u"xyz", 1);
    page.SetGlobal(1, u"2", 0);
    struct Case {
        const char16_t* stored;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"left(\"Name\"¤2012)", u"Na"},                           // any case; the arguments keep theirs
        {u"LEFT(TVAR(3)¤102+¤102\"!\"¤201VAR(1)¤102+¤1021)", u"xyz"},  // each argument is an expression
        {u"FOO(1)", u"FOO(1)"},
        {u"POPUPS", u"POPUPS"},
        {u"LEFT(\"abc\"¤2012", u""},                              // no ")": every argument empty
        {u"MID(\"abcdef\")", u""},                                 // missing arguments read 0
        {u"LEFT(\"abc\"¤2012¤201\"ignored\")", u"ab"},             // further arguments ignored
        {u"UPPERCASE(\"a\"¤201\"b\")", u"A\"¤201\"B"},             // whole text: no split
        {u"LENGTH(\"ab\"¤102+¤102\"c\")", u"3"},
        {u"UPPERCASE(LEFT(\"abc\"¤2022))", u"AB"},                 // nested call one depth deeper
        {u"\"<\"¤101+¤101UPPERCASE(\"x\")¤101+¤101\">\"", u"<X>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Evaluate(page, Stored(c.stored)), Stored(c.expected)) << Stored(c.stored);
    EXPECT_TRUE(page.messages.empty());
}

TEST(FunctionDispatch, ArgumentsAreTakenLazilyFromLeftToRight)
{
    // Only the arguments a function takes are evaluated: a division by zero in an extra
    // argument shows no message.
    FakePage page;
    EXPECT_EQ(Evaluate(page, Stored(u"LEFT(\"abc\"¤2011¤201(1¤102/¤1020))")), u"a");
    EXPECT_TRUE(page.messages.empty());
    EXPECT_EQ(Evaluate(page, Stored(u"LEFT(\"abc\"¤201(1¤102/¤1020))")), u"");
    EXPECT_EQ(page.messages.size(), 1u);
}

}  // namespace
