// The current date and time as digit texts (date YYYYMMDD, time HHMMSS) and time stamps
// whose milliseconds differ from stamp to stamp within one second for one owner, even
// on a clock that always reports 0 milliseconds.
#pragma once

#include "platform/CString.h"

#include <cstdint>

// The small counter each owner (page, dialog, control, reader ...) holds by value.
class TimeStampCounter {
public:
    TimeStampCounter() = default;
    virtual ~TimeStampCounter() = default;

    int32_t sameSecondCount = 0;  // stands in for the milliseconds, 0 to 999
    CString lastTime;             // the time (6 characters) of the owner's previous stamp
};

// Fills each target that is not null: the date (8 characters) and the time (6).
void GetCurrentDateTime(CString* date, CString* time);
// The date (8 characters) and the time with milliseconds (9 characters).
void GetTimeStamp(TimeStampCounter& state, CString& date, CString& time);
// Date and time of GetTimeStamp as one text of 17 characters.
CString GetTimeStampText(TimeStampCounter& state);
