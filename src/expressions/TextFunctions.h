// Text functions of the expression language: cutting, replacing, case, fields of
// separated texts, padding, trimming, length, search and single characters. Positions
// count UTF-16 units from 1; every result is text. Results that would grow beyond
// kMaxFunctionTextLength are refused (ValueRefused): the action that asked for them fails
// with the text-too-long error and uses no value.
#pragma once

#include "expressions/FunctionDispatch.h"
#include "runtime/TextLimits.h"

// The longest text that padding (COMPLETE(), field setting (SETSTRING() and
// replacing (REPLACE() make; longer requests would only exhaust memory.
constexpr int kMaxFunctionTextLength = kMaxTextLength;

// COMPLETE( as a plain operation: pads text with fill (a blank when empty) up to length
// on the right (left 0, right not 0), on the left (left not 0, right 0) or on both
// sides, left first (both not 0), then cuts it to length; never shortens text.
CString CompleteText(const CString& text, CString fill, int length, int left, int right);
// FIND(: the 1-based position of part at or after start, "0" when there is none.
int FindText(const CString& text, const CString& part, int start);
// "TRUE" or "YES" in any case, or exactly "1".
bool IsYesText(const CString& text);

CString FunctionLeft(FunctionArguments& arguments);
CString FunctionMid(FunctionArguments& arguments);
CString FunctionRight(FunctionArguments& arguments);
CString FunctionReplace(FunctionArguments& arguments);
CString FunctionUppercase(FunctionArguments& arguments);
CString FunctionLowercase(FunctionArguments& arguments);
CString FunctionExtractString(FunctionArguments& arguments);
CString FunctionSetString(FunctionArguments& arguments);
CString FunctionStringCount(FunctionArguments& arguments);
CString FunctionComplete(FunctionArguments& arguments);
CString FunctionTrim(FunctionArguments& arguments);
CString FunctionLength(FunctionArguments& arguments);
CString FunctionFind(FunctionArguments& arguments);
CString FunctionCharact(FunctionArguments& arguments);
CString FunctionAscii(FunctionArguments& arguments);
