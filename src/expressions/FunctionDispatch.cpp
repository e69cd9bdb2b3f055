// The built-in function table and the argument reader.
#include "expressions/FunctionDispatch.h"

#include "expressions/ConversionFunctions.h"
#include "expressions/DateFunctions.h"
#include "expressions/EvaluateExpression.h"
#include "expressions/LookupFunctions.h"
#include "expressions/MathFunctions.h"
#include "expressions/NumericEvaluation.h"
#include "expressions/StoredExpression.h"
#include "expressions/TextFunctions.h"
#include "expressions/WebEscapeFunctions.h"
#include "foundation/Conversions.h"
#include "foundation/TextSearch.h"
#include "runtime/TextLimits.h"

#include <array>

namespace {

// Turns the head of an operand into a call of a built-in function and hands that function its
// arguments. EvaluateBuiltInFunction finds the table row through an index by first letter, builds
// a FunctionArguments over the operand's text, runs the function and checks the length of its
// result. The function then pulls its arguments one after another; each pull moves a shared
// position forward, so the order of the pulls decides which argument is which. Arguments are
// evaluated one depth below the call, through the same evaluators that may have led here, so calls
// can nest.
struct FunctionEntry {
    std::u16string_view name;  // with its "(" ("()" for the calls without arguments)
    BuiltInFunction function;
};

// In the order of the tests: the first name the head begins with wins.
constexpr FunctionEntry kFunctions[] = {
    {u"LEFT(", FunctionLeft},
    {u"MID(", FunctionMid},
    {u"RIGHT(", FunctionRight},
    {u"REPLACE(", FunctionReplace},
    {u"UPPERCASE(", FunctionUppercase},
    {u"LOWERCASE(", FunctionLowercase},
    {u"EXTRACTSTRING(", FunctionExtractString},
    {u"SETSTRING(", FunctionSetString},
    {u"STRINGCOUNT(", FunctionStringCount},
    {u"COMPLETE(", FunctionComplete},
    {u"TRIM(", FunctionTrim},
    {u"YEAR(", FunctionYear},
    {u"MONTH(", FunctionMonth},
    {u"DAY(", FunctionDay},
    {u"WDAY(", FunctionWeekDay},
    {u"WNUMBER(", FunctionWeekNumber},
    {u"ADDDAYS(", FunctionAddDays},
    {u"SUBDAYS(", FunctionSubDays},
    {u"DATEDIFF(", FunctionDateDiff},
    {u"JULIAN(", FunctionJulian},
    {u"DATESYS()", FunctionDateSys},
    {u"DATETIMEDIFF(", FunctionDateTimeDiff},
    {u"DATETIMEADD(", FunctionDateTimeAdd},
    {u"DATETIMESUB(", FunctionDateTimeSub},
    {u"TIMEDIFF(", FunctionTimeDiff},
    {u"HOUR(", FunctionHour},
    {u"MINUTE(", FunctionMinute},
    {u"SECOND(", FunctionSecond},
    {u"TIMESYS()", FunctionTimeSys},
    {u"UTCTOLOCALTIME(", FunctionUtcToLocalTime},
    {u"LOCALTOUTCTIME(", FunctionLocalToUtcTime},
    {u"TICKCOUNT()", FunctionTickCount},
    {u"GETGUID()", FunctionGetGuid},
    {u"ROUND(", FunctionRound},
    {u"FLOOR(", FunctionFloor},
    {u"CEILING(", FunctionCeiling},
    {u"DECPART(", FunctionDecPart},
    {u"INTPART(", FunctionIntPart},
    {u"POWER(", FunctionPower},
    {u"NROOT(", FunctionNRoot},
    {u"EXP(", FunctionExp},
    {u"LOG(", FunctionLog},
    {u"LOG10(", FunctionLog10},
    {u"COS(", FunctionCos},
    {u"SIN(", FunctionSin},
    {u"TAN(", FunctionTan},
    {u"ACOS(", FunctionAcos},
    {u"ASIN(", FunctionAsin},
    {u"ATAN(", FunctionAtan},
    {u"ABS(", FunctionAbs},
    {u"DEGREETORADIAN(", FunctionDegreeToRadian},
    {u"RADIANTODEGREE(", FunctionRadianToDegree},
    {u"RANDOM(", FunctionRandom},
    {u"SUM(", FunctionSum},
    {u"LENGTH(", FunctionLength},
    {u"FIND(", FunctionFind},
    {u"CHARACT(", FunctionCharact},
    {u"ASCII(", FunctionAscii},
    {u"HEXTOSTRING(", FunctionHexToString},
    {u"STRINGTOHEX(", FunctionStringToHex},
    {u"HEXTODECIMAL(", FunctionHexToDecimal},
    {u"DECIMALTOHEX(", FunctionDecimalToHex},
    {u"BINTODECIMAL(", FunctionBinToDecimal},
    {u"DECIMALTOBIN(", FunctionDecimalToBin},
    {u"BINTOHEX(", FunctionBinToHex},
    {u"HEXTOBIN(", FunctionHexToBin},
    {u"BITAND(", FunctionBitAnd},
    {u"BITOR(", FunctionBitOr},
    {u"BITXOR(", FunctionBitXor},
    {u"UTF8TOSTRING(", FunctionUtf8ToString},
    {u"STRINGTOUTF8(", FunctionStringToUtf8},
    {u"UTF7TOSTRING(", FunctionUtf7ToString},
    {u"STRINGTOUTF7(", FunctionStringToUtf7},
    {u"ANSITOSTRING(", FunctionAnsiToString},
    {u"STRINGTOANSI(", FunctionStringToAnsi},
    {u"ENCODE(", FunctionEncode},
    {u"FULLENCODE(", FunctionFullEncode},
    {u"DECODE(", FunctionDecode},
    {u"BASE64ENCODE(", FunctionBase64Encode},
    {u"BASE64DECODE(", FunctionBase64Decode},
    {u"NUMTOSTRING(", FunctionNumToString},
    {u"MASKNUMBER(", FunctionMaskNumber},
    {u"VAL(", FunctionVal},
    {u"DATETOSTRING(", FunctionDateToString},
    {u"TIMETOSTRING(", FunctionTimeToString},
    {u"MLTEXT(", FunctionMlText},
    {u"LOOKUP(", FunctionLookup},
    {u"YESNO(", FunctionYesNo},
    {u"POPUP", FunctionPopup},  // the one exact name
    {u"FILEEXTRACTPART(", FunctionFileExtractPart},
    {u"URLENCODE(", FunctionUrlEncode},
    {u"URLDECODE(", FunctionUrlDecode},
    {u"XMLENCODE(", FunctionXmlEncode},
    {u"XMLDECODE(", FunctionXmlDecode},
    {u"JSONENCODE(", FunctionJsonEncode},
    {u"JSONDECODE(", FunctionJsonDecode},
};
// Adding a row without raising the constant stops the build, so the published count cannot drift
// from the table.
static_assert(std::size(kFunctions) == kBuiltInFunctionCount + 1, "95 functions and POPUP");

constexpr std::u16string_view kPopupName = u"POPUP";

// The table's rows by the first letter of their names, in table order, so that a head
// is compared only with the names that can match it (which keeps the first-match rule).
struct FunctionIndex {
    // Each letter has room for 16 rows; D is the fullest with 12. A row number must fit an
    // unsigned char, which the 96 rows do.
    std::array<std::array<unsigned char, 16>, 26> rows{};
    std::array<unsigned char, 26> counts{};

    constexpr FunctionIndex()
    {
        for (size_t row = 0; row < std::size(kFunctions); ++row) {
            // Every name must begin with a capital A to Z, as the letter is the array index.
            // Because kIndex is constexpr, a name that breaks this, or a seventeenth row for one
            // letter, fails to compile instead of writing outside the arrays.
            const int letter = kFunctions[row].name[0] - u'A';
            rows[letter][counts[letter]++] = static_cast<unsigned char>(row);
        }
    }
};
constexpr FunctionIndex kIndex;

}  // namespace

// ---- The table ---------------------------------------------------------------------

BuiltInFunction FindBuiltInFunction(std::u16string_view head, std::u16string_view* name)
{
    // An empty head has no first character to read, and one that starts outside A to Z would index
    // past the 26 lists. Lower case finds nothing, so the head must already be in upper case.
    if (head.empty() || head[0] < u'A' || head[0] > u'Z')
        return nullptr;
    const int letter = head[0] - u'A';
    for (int at = 0; at < kIndex.counts[letter]; ++at) {
        const FunctionEntry& entry = kFunctions[kIndex.rows[letter][at]];
        // The opening parenthesis in a name ends the word, so the head "LOG10(5)" passes over
        // "LOG(" and matches "LOG10(". POPUP has no parenthesis and is compared whole; as a prefix
        // it would also take a longer word such as "POPUPS".
        const bool matches = entry.name == kPopupName ? head == kPopupName : head.starts_with(entry.name);
        if (matches) {
            if (name != nullptr)
                *name = entry.name;
            return entry.function;
        }
    }
    return nullptr;
}

bool EvaluateBuiltInFunction(const OperandCall& call, CString& value)
{
    std::u16string_view name;
    // The head serves for finding the name only. It is shortened and in upper case, so the
    // arguments are cut from the full operand instead.
    const BuiltInFunction function = FindBuiltInFunction(call.head.View(), &name);
    if (function == nullptr)
        return false;
    // The arguments keep a reference to the call, not a copy, so the call must outlive them; here
    // both end with this function.
    FunctionArguments arguments(call, name);
    value = function(arguments);
    // Whatever a function built, a result past the cap is refused, never cut.
    if (!FitsTextCap(value.GetLength()))
        RefuseTextTooLong();
    return true;
}

// ---- Arguments ---------------------------------------------------------------------

FunctionArguments::FunctionArguments(const OperandCall& call, std::u16string_view name) : m_call(call)
{
    // Names ending in "()" and POPUP take no arguments, and their text stays empty. For the
    // others, the name with its parenthesis is the left edge and the final ")" the right one, so
    // parentheses of nested calls stay inside: "LEFT(TRIM(x))" leaves "TRIM(x)".
    if (!name.ends_with(u"()") && name != kPopupName)
        m_text = ExtractBetween(CString(name), call.operand, CString(u")"), true);
}

CString FunctionArguments::Raw()
{
    // Without this flag, a further request would return the last argument again, since taking it
    // does not move the position.
    if (m_done)
        return CString();
    // With "|" standing for the separator, "ab|c" is cut at 2: the first call returns "ab" and
    // moves the position to 3, the second finds no separator and returns "c", and later ones
    // return the empty text. Two separators in a row give an empty argument between them.
    const int found = m_text.Find(m_call.argumentSeparator, m_next);
    if (found < 0) {
        m_done = true;
        return m_text.Mid(m_next);
    }
    const CString part = m_text.Mid(m_next, found - m_next);
    m_next = found + m_call.argumentSeparator.GetLength();
    return part;
}

int FunctionArguments::Int()
{
    return StringToInt(Numeric());
}

double FunctionArguments::Double()
{
    return StringToDouble(Numeric());
}

int FunctionArguments::WholeInt()
{
    return StringToInt(WholeNumeric());
}

int FunctionArguments::Count() const
{
    // Counts separators plus one, so an empty argument text still counts as one argument. The
    // search starts from the beginning whatever has been taken, and the reading position stays
    // put.
    int count = 1;
    for (int at = m_text.Find(m_call.argumentSeparator); at >= 0;
         at = m_text.Find(m_call.argumentSeparator, at + m_call.argumentSeparator.GetLength()))
        ++count;
    return count;
}

CString FunctionArguments::EvaluateText(const CString& expression) const
{
    // The deeper level makes the evaluator cut the text by the markers of that depth, not by those
    // that separated this call's arguments. The options go along unchanged, so a nested operand
    // sees the same SQL text and result tables.
    return EvaluateExpression(m_call.page, expression, m_call.context, m_call.depth + 1, kEvaluateText,
                              m_call.options);
}

CString FunctionArguments::EvaluateNumber(const CString& expression) const
{
    return EvaluateNumeric(m_call.page, expression, m_call.context, m_call.depth + 1, kEvaluateNumeric,
                           m_call.options);
}

TextValue FunctionArguments::EvaluateShared(const CString& expression) const
{
    // The result may share a variable's stored text, so it is read through the TextValue while
    // that object lives.
    return EvaluateExpressionShared(m_call.page, expression, m_call.context, m_call.depth + 1, kEvaluateText,
                                    m_call.options);
}
