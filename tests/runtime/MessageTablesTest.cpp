// Printing and communication message tables: defaults, the guarded readers, composed
// printing messages and the store of command 88.
#include "runtime/MessageTables.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

TEST(MessageTablesTest, TablesStartEmptyAndGetTheirDefaults)
{
    MessageTables tables;
    // Entry 2 gets a text later; until the defaults are set, a valid index reads as an empty
    // string.
    EXPECT_EQ(GetPrintMessage(tables, 2), CString());
    EXPECT_EQ(tables.GetCommMessage(0), CString());

    tables.SetDefaultPrintMessages();
    tables.SetDefaultCommMessages();
    struct Case {
        int index;
        const char16_t* text;
    };
    // Entry 24 is the last print index that is read; 25 is refused in the next test. Entry 11 lies
    // inside the range but has no text, so empty does not by itself mean out of range.
    const Case printCases[] = {
        {0, u"Can't open file\""},
        {1, u"\""},
        {5, u"Wrong Number of arguments for the function:"},
        {10, u"Error reading printer layout or end of layout not found!"},
        {11, u""},  // no default
        {12, u"Error executing N3 SQL function!"},
        {24, u"Error starting/finishing page or document in printer"},
    };
    for (const Case& c : printCases)
        EXPECT_EQ(GetPrintMessage(tables, c.index), CString(c.text)) << "print " << c.index;

    const Case commCases[] = {
        {0, u"Establishing local connection..."},
        {1, u"Opening COM port "},  // trailing blank is part of the text
        {4, u"Didn't received confirmation!"},
        {22, u"Unable to connect to "},
        {29, u"Error receiving files!"},
        {31, u"Error receiving files!"},
        {47, u"Establishing Bluetooth connection..."},
        {48, u"Ok"},
        {53, u"Retry"},
        {54, u"Yes"},
        {55, u""},
        {59, u""},
    };
    for (const Case& c : commCases)
        EXPECT_EQ(tables.GetCommMessage(c.index), CString(c.text)) << "comm " << c.index;
}

TEST(MessageTablesTest, ReadersRefuseIndicesOutsideTheirRange)
{
    MessageTables tables;
    tables.SetDefaultPrintMessages();
    tables.SetDefaultCommMessages();
    // 25 is the first index past the print table, and 60 below is the first past the communication
    // table. Negative and extreme values must give an empty string as well, not read outside the
    // array.
    for (int index : {25, 49, 50, -1, INT_MIN, INT_MAX})
        EXPECT_EQ(GetPrintMessage(tables, index), CString()) << index;
    for (int index : {60, -1, INT_MIN, INT_MAX})
        EXPECT_EQ(tables.GetCommMessage(index), CString()) << index;
}

TEST(MessageTablesTest, ComposePrintMessage)
{
    MessageTables tables;
    tables.SetDefaultPrintMessages();
    struct Case {
        int first;
        const char16_t* firstText;
        int second;
        const char16_t* secondText;
        const char16_t* expected;
    };
    // The result is the first message, its text, the second message, its text: 0 and 1 give the
    // opening words with a quote, the path, then the closing quote. A negative index drops just
    // its message, so -1 with 15 still starts with "Port 9: ". Two negative indices, or one index
    // of 25 or more, empty the whole result. Entry 11 is valid but blank, so its text "A" stays.
    const Case cases[] = {
        {0, u"\\Temp\\Report.txt", 1, u"", u"Can't open file\"\\Temp\\Report.txt\""},
        {-1, u"A", -1, u"B", u""},  // both missing: empty, not the texts joined
        {-1, u"Port 9: ", 15, u"!", u"Port 9: Can't open port.!"},
        {3, u" (", -5, u")", u"Error selecting printer. ()"},
        {25, u"A", 0, u"B", u""},
        {0, u"A", 25, u"B", u""},
        {-1, u"A", 30, u"B", u""},
        {11, u"A", 13, u"B", u"AContinue Printing?B"},  // 11 has no default
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComposePrintMessage(tables, c.first, c.firstText, c.second, c.secondText), CString(c.expected))
            << c.first << "," << c.second;
    }
}

// The defaults are the whole table: entries 55 to 59 have none and are emptied. Before,
// they kept the texts of the project that ran before.
TEST(MessageTablesTest, DefaultsRestoreReplacedTextsAndEmptyTheRest)
{
    MessageTables tables;
    tables.SetDefaultCommMessages();
    // Entry 6 has a default and entry 59 has none, so the reset below is checked both ways: one
    // text is restored, the other is emptied.
    SetCommMessage(tables, 6, u"Autorizado!");
    SetCommMessage(tables, 59, u"spare");
    // Written after entry 59 was set, so a store that clamped 60 to the last entry would overwrite
    // "spare" and fail the check below.
    SetCommMessage(tables, 60, u"ignored");
    SetCommMessage(tables, -1, u"ignored");
    EXPECT_EQ(tables.GetCommMessage(6), CString(u"Autorizado!"));
    EXPECT_EQ(tables.GetCommMessage(59), CString(u"spare"));

    tables.SetDefaultCommMessages();  // the next project starts from the defaults
    EXPECT_EQ(tables.GetCommMessage(6), CString(u"Authorized!"));
    EXPECT_EQ(tables.GetCommMessage(59), CString());  // no default: empty again
}

TEST(MessageTablesTest, CommandParameterNumbersMessagesFromOne)
{
    MessageTables tables;
    tables.SetDefaultCommMessages();
    std::vector<CString> evaluated;
    // The angle brackets mark a text that went through evaluation, so storing the raw expression
    // would fail the checks below.
    const auto evaluate = [&](const CString& expression) {
        evaluated.push_back(expression);
        return u"<" + expression + u">";
    };
    const CString parameter = CString(u"1\u0005first\u0004") + u"61\u0005beyond\u0004" + u"0\u0005zero\u0004" +
                              u"60\u0005last\u0004" + u"-5\u0005negative";
    SetCommMessagesFromParameter(tables, parameter, evaluate);

    EXPECT_EQ(tables.GetCommMessage(0), CString(u"<first>"));
    EXPECT_EQ(tables.GetCommMessage(59), CString(u"<last>"));
    // Number 1 must not land in index 1, so that entry still has its default.
    EXPECT_EQ(tables.GetCommMessage(1), CString(u"Opening COM port "));
    EXPECT_EQ(evaluated.size(), 5u);  // every expression is evaluated; out-of-range numbers store nothing
    // Indices 0 and 59 were compared exactly above, so the loop covers the entries between them,
    // where a wrongly placed text could hide.
    for (int index = 1; index < 59; ++index) {
        EXPECT_NE(tables.GetCommMessage(index), CString(u"<beyond>"));
        EXPECT_NE(tables.GetCommMessage(index), CString(u"<zero>"));
        EXPECT_NE(tables.GetCommMessage(index), CString(u"<negative>"));
    }
}

}  // namespace
