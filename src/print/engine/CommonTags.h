// The tags that mean the same in every printer language (SQ, DM, HM, DS, TS, NL, MM,
// SP, CR, PI), the data-slot query behind SQ, the two text operations the interpreters
// apply before output, a tag value read as a number, and the printing-message helpers
// that the tag operations share.
#pragma once

#include "foundation/Conversions.h"
#include "print/engine/PrintContext.h"

// The most pairs the CR character map holds.
constexpr int kCharacterMapCapacity = 260;

// Executes a common tag (name compared without regard to case); any other name does
// nothing. 1: the run goes on; 0: an error was added and the run ends.
int ExecuteCommonTag(PrintContext& context, const CString& name, const TagArguments& arguments, int count,
                     const CString& body);

// Runs a prepared query into a data slot through the project's data source (profile 0
// or -1: the data database). The empty text on success, otherwise why it failed. The
// text runs as the designer wrote it (statements before the reading one included).
CString RunDataSlotQuery(PrintContext& context, int slot, int profile, const CString& query);

// Every pair of the CR map, in the order added, applied to the result of the ones before.
CString ApplyCharacterMap(const PrintContext& context, CString text);
// "\r\n" and then every remaining "\n" become "\r".
CString NormalizeLineBreaks(CString text);

// The text of DA (today in the job's date format) when `date`, else of HA (the time now
// in its time format).
CString DateOrTimeText(const PrintContext& context, bool date);

// A tag value as a number: the C library's decimal reading narrowed to single precision.
inline float ToFloat(const CString& text)
{
    return static_cast<float>(StringToDouble(text));
}

// Adds "code:Wrong Number of arguments for the function:NAME" (printing message 5).
void AddWrongArgumentCount(PrintContext& context, int code, const CString& name);
