// The error record of a run of actions and how expressions read it.
#include "runtime/ErrorRecord.h"

#include <gtest/gtest.h>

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

}  // namespace
