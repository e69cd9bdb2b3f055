// The error record of a run of actions and how expressions read it.
#include "runtime/ErrorRecord.h"

#include "runtime/StoredText.h"
#include "runtime/TextLimits.h"

#include <gtest/gtest.h>

#include <string>

namespace {

CString ReadAll(const ErrorRecord* record)
{
    return ReadErrorField(record, ErrorField::Code) + u"|" + ReadErrorField(record, ErrorField::Message) + u"|" +
           ReadErrorField(record, ErrorField::Location) + u"|" + ReadErrorField(record, ErrorField::ActionId);
}

TEST(ErrorRecordTest, SetReplacesAndClearEmpties)
{
    ErrorRecord record;
    EXPECT_EQ(ReadAll(&record), CString(u"0|||0"));
    SetError(&record, -1, u"First!", u"1.5", 12);
    SetError(&record, -103, u"Error executing an SQL query!\r\nno such table", u"1.170;3.12", 7);
    EXPECT_EQ(ReadAll(&record), CString(u"-103|Error executing an SQL query!\r\nno such table|1.170;3.12|7"));
    ClearError(&record);
    EXPECT_EQ(ReadAll(&record), CString(u"0|||0"));
}

TEST(ErrorRecordTest, WithoutARecordNothingHappensAndTheNumbersReadZero)
{
    SetError(nullptr, -1, u"lost", u"1.1", 3);
    ClearError(nullptr);
    EXPECT_EQ(ReadAll(nullptr), CString(u"0|||0"));
}

// Whatever a command built its message from, the record keeps none past the cap on
// texts: such a message keeps its first characters and "...", no character of two units
// cut in half; one at the cap is kept whole.
TEST(ErrorRecordTest, AMessagePastTheCapKeepsItsFirstCharacters)
{
    const std::u16string prefix = u"Error executing an SQL query in a remote database!\r\n";
    std::u16string atCap = prefix + std::u16string(size_t{kMaxTextLength} - prefix.size(), u'r');
    ErrorRecord record;
    SetError(&record, -202, CString(atCap), u"1.1180", 4);
    EXPECT_EQ(ReadErrorField(&record, ErrorField::Message).GetLength(), kMaxTextLength);

    std::u16string past = atCap + u"\r\nSELECT";
    SetError(&record, -202, CString(past), u"1.1180", 4);
    const CString kept = ReadErrorField(&record, ErrorField::Message);
    EXPECT_EQ(kept.GetLength(), kKeptMessageLength + 3);
    EXPECT_EQ(kept.Left(static_cast<int>(prefix.size())), CString(prefix));
    EXPECT_EQ(kept.Right(3), CString(u"..."));
    EXPECT_EQ(ReadErrorField(&record, ErrorField::Code), CString(u"-202"));

    // A pair of units across the cut stays whole or goes whole.
    past.replace(kKeptMessageLength - 1, 2, u"\xD83D\xDE00");
    SetError(&record, -202, CString(past), u"1.1180", 4);
    EXPECT_EQ(ReadErrorField(&record, ErrorField::Message).GetLength(), kKeptMessageLength - 1 + 3);
}

}  // namespace
