// Report markers of tag bodies, the SQ query's markers and prompts, and calculated
// fields. Every marker is resolved in one left-to-right pass: what it inserts is never
// scanned again, so a value holding "[<MM1>]" or "[x]" stays that text. In queries a
// value lands as a value: apostrophes (or double quotes) doubled inside a quoted literal
// (or name), a typed answer always as a quoted literal, and any other value bare only
// when it is a number or a name; whatever else would change the SQL is refused.
#include "print/engine/TagSubstitution.h"

#include "controls/DateTimeDialog.h"
#include "controls/KeyboardDialog.h"
#include "expressions/SqlReferences.h"
#include "foundation/Conversions.h"
#include "foundation/NumberFormat.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextSearch.h"
#include "foundation/TimeStamps.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"
#include "platform/ui/MessageBox.h"
#include "runtime/AppState.h"
#include "runtime/PrinterProfile.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPromptMaxLength = 200;
constexpr size_t kPromptAnswerCapacity = 10;
constexpr char16_t kSubFieldSeparator = u'\x07';

// The report texts and the printer type, the markers both bodies and queries know.
bool ReportTextMarker(const PrintContext& context, const CString& inner, CString& value)
{
    if (inner == u"<EXR>")
        value = context.reportText1;
    else if (inner == u"<TIP>" || inner == u"<TPD>")
        value = context.reportText2;
    else if (inner == u"<SER>")
        value = context.reportText3;
    else if (inner == u"<NUM>")
        value = context.reportText4;
    else if (inner == u"<PRINTER_TYPE>")
        value = IntToString(CurrentPrinterType(context));
    else
        return false;
    return true;
}

CString MemorySlot(const PrintContext& context, int n)
{
    return n >= 0 && n < kMemorySlotCount ? context.memorySlots[static_cast<size_t>(n)] : CString();
}

// n of a body marker: 0..99 written without leading zeros or blanks.
bool ReadSlotNumber(const CString& digits, int& n)
{
    const int length = digits.GetLength();
    if (length < 1 || length > 2)
        return false;
    for (int i = 0; i < length; ++i)
        if (digits.GetAt(i) < u'0' || digits.GetAt(i) > u'9')
            return false;
    if (length == 2 && digits.GetAt(0) == u'0')
        return false;
    n = StringToInt(digits);
    return true;
}

// The body marker standing at `at` ("[<" there): its length and value, or 0.
int MatchBodyMarker(const PrintContext& context, const CString& text, int at, CString& value)
{
    const int close = text.Find(u"]", at);
    if (close < 0)
        return 0;
    const CString inner = text.Mid(at + 1, close - at - 1);
    if (ReportTextMarker(context, inner, value))
        return close - at + 1;
    if (inner.Right(1) != u">")
        return 0;
    const CString name = inner.Mid(1, inner.GetLength() - 2);
    CString digits;
    if (name.Left(2) == u"MM")
        digits = name.Mid(2);
    else if (name.Left(5) == u"RVAR(" && name.Right(1) == u")")
        digits = name.Mid(5, name.GetLength() - 6);
    else if (name.Left(4) == u"RVAR")
        digits = name.Mid(4);
    else
        return 0;
    int n = 0;
    if (!ReadSlotNumber(digits, n))
        return 0;
    value = MemorySlot(context, n);
    return close - at + 1;
}

// The text from `start` up to the first ">" (the rest when there is none).
CString UpToGreaterThan(const CString& text, int start)
{
    const int end = text.Find(u'>', start);
    return end < 0 ? text.Mid(start) : text.Mid(start, end - start);
}

// n of a query marker's memory slot (atoi rules, like the designer may write it).
int QuerySlotNumber(const CString& marker)
{
    if (marker.Left(3) == u"<MM")
        return StringToInt(UpToGreaterThan(marker, 3));
    if (marker.Left(6) == u"<RVAR(" && marker.Right(2) == u")>")
        return StringToInt(marker.Mid(6, marker.GetLength() - 8));
    return StringToInt(UpToGreaterThan(marker, 5));
}

bool IsSqlName(const CString& value)
{
    if (value.IsEmpty())
        return false;
    for (char16_t c : value.View())
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'.'))
            return false;
    return true;
}

CString Doubled(CString value, const char16_t* quote)
{
    value.Replace(CString(quote), CString(quote) + quote);
    return value;
}

enum class QuoteState { Outside, InLiteral, InName };

// A prompt: the recorded answer while replaying, else the message box with the prompt
// text (when there is one) and the dialog. False when cancelled or out of answers.
bool AskPrompt(PrintContext& context, const CString& marker, int kind, const CString& promptText, CString& value,
               CString* reason)
{
    if (context.replayAnswers) {
        if (context.promptAnswerCount < 0 || context.promptAnswerCount >= context.promptAnswersGiven ||
            context.promptAnswerCount >= static_cast<int>(context.promptAnswers.size())) {
            if (reason)
                *reason = u"No recorded answer for [" + marker + u"]!";
            return false;
        }
        value = context.promptAnswers[static_cast<size_t>(context.promptAnswerCount++)];
        return true;
    }
    if (!context.appState)
        return false;
    const ui::HWND owner = context.page ? context.page->GetSafeHwnd() : ui::HWND();
    if (!promptText.IsEmpty())
        ui::MessageBox(owner, promptText, CString(), ui::MB_OK);
    if (kind == 0) {
        CString text;
        KeyboardRequest request;
        request.maxLength = kPromptMaxLength;
        if (ShowKeyboardDialog(*context.appState, request, text) != 5)
            return false;
        value = text;
    } else {
        DateTimeRequest request;
        request.showDate = kind == 1;
        request.showTime = kind == 2;
        CString date;
        CString time;
        if (ShowDateTimeDialog(*context.appState, request, date, time) != 5)
            return false;
        value = kind == 1 ? date : time;
    }
    AddPromptAnswer(context, value);
    return true;
}

// The value of one query marker (without its brackets); `prompted` when the user gave it.
bool QueryMarkerValue(PrintContext& context, const CString& marker, CString& value, bool& prompted, CString* reason)
{
    prompted = false;
    CString date;
    CString time;
    if (marker == u"<DA>") {
        GetCurrentDateTime(&date, nullptr);
        value = date;
    } else if (marker.Left(4) == u"<DP>") {
        prompted = true;
        return AskPrompt(context, marker, 1, marker.Mid(4), value, reason);
    } else if (marker.Left(4) == u"<TP>") {
        prompted = true;
        return AskPrompt(context, marker, 2, marker.Mid(4), value, reason);
    } else if (marker == u"<HA>") {
        GetCurrentDateTime(nullptr, &time);
        value = time;
    } else if (ReportTextMarker(context, marker, value)) {
    } else if ((marker.Left(3) == u"<MM" || marker.Left(5) == u"<RVAR") && marker.Right(1) == u">") {
        value = MemorySlot(context, QuerySlotNumber(marker));
    } else {
        prompted = true;
        return AskPrompt(context, marker, 0, marker, value, reason);
    }
    return true;
}

// One operand of a calculated field as a number.
double FormulaOperand(const PrintContext& context, const ResultTable* table, const CString& operand)
{
    if (operand.Left(4) == u"[RC]")
        return table ? table->rowCount : 0;
    if (operand.Left(1) == u"[") {
        const CString inner = operand.Mid(1, operand.GetLength() - 2);
        int n = 0;
        if (inner.Left(2) == u"MM")
            n = StringToInt(inner.Mid(2));
        else if (inner.Left(3) == u"<MM")
            n = StringToInt(UpToGreaterThan(inner, 3));
        else if (inner.Left(6) == u"<RVAR(")
            n = StringToInt(ExtractBetween(u"<RVAR(", inner, u")>", false));
        else if (inner.Left(5) == u"<RVAR")
            n = StringToInt(UpToGreaterThan(inner, 5));
        else
            return StringToDouble(inner);
        return n >= 0 && n < kMemorySlotCount ? StringToDouble(context.memorySlots[static_cast<size_t>(n)])
                                                             : 1.0;
    }
    CString column = operand;
    CString subField;
    if (operand.Find(u".") > 0) {
        subField = GetDelimitedField(operand, 1, u'.');
        column = GetDelimitedField(operand, 0, u'.');
    }
    CString cell = ResultGetCell(table, StringToInt(column), -1);
    if (!subField.IsEmpty())
        cell = GetDelimitedField(cell, StringToInt(subField), kSubFieldSeparator);
    return StringToDouble(cell);
}

}  // namespace

int CurrentPrinterType(const PrintContext& context)
{
    return context.Profile().printerType;
}

CString SubstituteMarkers(const PrintContext& context, const CString& text)
{
    if (text.Find(u"[<") < 0)
        return text;
    CString result;
    const int length = text.GetLength();
    int at = 0;
    while (at < length) {
        const int next = text.Find(u"[<", at);
        if (next < 0) {
            result += text.Mid(at);
            break;
        }
        result += text.Mid(at, next - at);
        CString value;
        const int used = MatchBodyMarker(context, text, next, value);
        if (used > 0) {
            result += value;
            at = next + used;
        } else {
            result += CString(u'[');
            at = next + 1;
        }
    }
    return result;
}

CString ReplaceFileNameMarkers(const PrintContext& context, CString name, int printerType)
{
    CString date;
    CString time;
    GetCurrentDateTime(&date, &time);
    name.Replace(CString(u"[<DATE>]"), date);
    name.Replace(CString(u"[<TIME>]"), time);
    name.Replace(CString(u"[<EXR>]"), context.reportText1);
    name.Replace(CString(u"[<TIP>]"), context.reportText2);
    name.Replace(CString(u"[<TPD>]"), context.reportText2);
    name.Replace(CString(u"[<SER>]"), context.reportText3);
    name.Replace(CString(u"[<NUM>]"), context.reportText4);
    name.Replace(CString(u"[<PRINTER_TYPE>]"), IntToString(printerType));
    return name;
}

int PrepareQuery(PrintContext& context, CString& query, CString* reason)
{
    CString upper = query;
    upper.MakeUpper();
    if (upper.Find(u"SELECT") < 0 && query.Find(u"{") < 0)
        return 0;
    CString prepared;
    QuoteState state = QuoteState::Outside;
    const int length = query.GetLength();
    for (int at = 0; at < length; ++at) {
        const char16_t c = query.GetAt(at);
        if (c != u'[') {
            if (c == u'\'' && state != QuoteState::InName)
                state = state == QuoteState::InLiteral ? QuoteState::Outside : QuoteState::InLiteral;
            else if (c == u'"' && state != QuoteState::InLiteral)
                state = state == QuoteState::InName ? QuoteState::Outside : QuoteState::InName;
            prepared += CString(c);
            continue;
        }
        const int close = query.Find(u"]", at + 1);
        if (close < 0) {
            if (reason)
                *reason = u"Missing ] after [ in the query!";
            return 0;
        }
        const CString marker = query.Mid(at + 1, close - at - 1);
        CString value;
        bool prompted = false;
        if (!QueryMarkerValue(context, marker, value, prompted, reason))
            return 0;
        if (state == QuoteState::InLiteral) {
            prepared += Doubled(value, u"'");
        } else if (state == QuoteState::InName) {
            prepared += Doubled(value, u"\"");
        } else if (prompted) {
            prepared += QuoteSqlText(value);
        } else if (value.IsEmpty() || IsSqlNumber(value) || IsSqlName(value)) {
            prepared += value;
        } else {
            if (reason)
                *reason = u"The value of [" + marker + u"] may stand only between quotes in the query!";
            return 0;
        }
        at = close;
    }
    query = prepared;
    return 1;
}

void AddPromptAnswer(PrintContext& context, const CString& answer)
{
    const auto at = static_cast<size_t>(std::max(context.promptAnswerCount, 0));
    // Full: twice the capacity, the answers kept.
    size_t capacity = std::max<size_t>(context.promptAnswers.size(), kPromptAnswerCapacity);
    while (at >= capacity)
        capacity *= 2;
    context.promptAnswers.resize(capacity);
    // A pass that asks again from the start overwrites the answers of the pass before.
    context.promptAnswers[at] = answer;
    context.promptAnswerCount = static_cast<int>(at) + 1;
    context.promptAnswersGiven = std::max(context.promptAnswersGiven, context.promptAnswerCount);
}

CString EvaluateFieldFormula(const PrintContext& context, const ResultTable* table, const CString& formula)
{
    double value = 0.0;
    char16_t pending = 0;
    int start = 0;
    const int length = formula.GetLength();
    for (int at = 0; at <= length; ++at) {
        const char16_t c = at < length ? formula.GetAt(at) : u'\0';
        if (at < length && c != u'+' && c != u'-' && c != u'*' && c != u'/')
            continue;
        const double operand = FormulaOperand(context, table, formula.Mid(start, at - start));
        switch (pending) {
        case 0: value = operand; break;
        case u'+': value += operand; break;
        case u'-': value -= operand; break;
        case u'*': value *= operand; break;
        default: value /= operand; break;
        }
        pending = c;
        start = at + 1;
    }
    if (!std::isfinite(value))
        return CString();
    return FormatNumber(value, 12, 5, false);
}
