// Report markers of tag bodies, the SQ query's markers and prompts, and calculated
// fields. Body markers are replaced one kind after the other, so a slot's value may use
// the markers of later slots. A query's markers are resolved in one left-to-right pass
// and land as every value the program puts into SQL: inside a quoted literal (or name)
// with its quotes doubled, outside as SQL unless it could add a statement or hide what
// follows, then as a quoted text.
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
// The longest text the body markers may grow to (UTF-16 units).
constexpr int64_t kMaxSubstitutedLength = int64_t{1} << 23;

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

// How often `part` stands in `text`, counted left to right without overlap.
int CountOccurrences(const CString& text, const CString& part)
{
    int count = 0;
    for (int at = text.Find(part); at >= 0; at = text.Find(part, at + part.GetLength()))
        ++count;
    return count;
}

CString MemorySlot(const PrintContext& context, int n)
{
    return n >= 0 && n < kMemorySlotCount ? context.memorySlots[static_cast<size_t>(n)] : CString();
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

// A prompt: the recorded answer while replaying, else the message box with the prompt
// text and the dialog. False when cancelled or out of answers.
bool AskPrompt(PrintContext& context, const CString& marker, int kind, const CString& promptText, CString& value,
               CString* reason)
{
// differs: report-copies-replay-answers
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
    // A text prompt always shows its marker first, the empty one too; a date or time
    // prompt only the text after its tag.
    if (kind == 0 || !promptText.IsEmpty())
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

// The value of one query marker (without its brackets).
bool QueryMarkerValue(PrintContext& context, const CString& marker, CString& value, CString* reason)
{
    CString date;
    CString time;
    if (marker == u"<DA>") {
        GetCurrentDateTime(&date, nullptr);
        value = date;
    } else if (marker.Left(4) == u"<DP>") {
        return AskPrompt(context, marker, 1, marker.Mid(4), value, reason);
    } else if (marker.Left(4) == u"<TP>") {
        return AskPrompt(context, marker, 2, marker.Mid(4), value, reason);
    } else if (marker == u"<HA>") {
        GetCurrentDateTime(nullptr, &time);
        value = time;
    } else if (ReportTextMarker(context, marker, value)) {
    } else if ((marker.Left(3) == u"<MM" || marker.Left(5) == u"<RVAR") && marker.Right(1) == u">") {
        value = MemorySlot(context, QuerySlotNumber(marker));
    } else {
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
    CString result = text;
    // Each marker in turn, every occurrence: a value that holds a marker of a later turn
    // is filled in by that turn. Values that hold their own markers again could double the
    // text with every slot; once it would grow past the bound the rest stays as written.
    // differs: print-markers-bounded
    auto replace = [&result](const CString& marker, const CString& value) {
        const int count = CountOccurrences(result, marker);
        if (count == 0)
            return true;
        const int64_t grown = static_cast<int64_t>(result.GetLength()) +
                              static_cast<int64_t>(count) * (value.GetLength() - marker.GetLength());
        if (grown > kMaxSubstitutedLength)
            return false;
        result.Replace(marker, value);
        return true;
    };
    static const char16_t* const kReportMarkers[] = {u"[<EXR>]", u"[<TIP>]", u"[<TPD>]",
                                                     u"[<SER>]", u"[<NUM>]", u"[<PRINTER_TYPE>]"};
    for (const char16_t* marker : kReportMarkers) {
        CString value;
        ReportTextMarker(context, CString(marker).Mid(1, CString(marker).GetLength() - 2), value);
        if (!replace(CString(marker), value))
            return result;
    }
    for (int n = 0; n < kMemorySlotCount; ++n) {
        if (result.Find(u"[<") < 0)
            break;
        const CString digits = IntToString(n);
        const CString& value = context.memorySlots[static_cast<size_t>(n)];
        if (!replace(u"[<MM" + digits + u">]", value) || !replace(u"[<RVAR" + digits + u">]", value) ||
            !replace(u"[<RVAR(" + digits + u")>]", value))
            break;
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

// Every marker's value is placed by where it stands: inside a literal with its apostrophes
// doubled, outside one as it stands when it is a fragment of SQL, else as a quoted text.
// differs: report-query-values
int PrepareQuery(PrintContext& context, CString& query, CString* reason)
{
    CString upper = query;
    upper.MakeUpper();
    if (upper.Find(u"SELECT") < 0 && query.Find(u"{") < 0)
        return 0;
    CString prepared;
    const int length = query.GetLength();
    for (int at = 0; at < length; ++at) {
        const char16_t c = query.GetAt(at);
        if (c != u'[') {
            prepared += CString(c);
            continue;
        }
        const int close = query.Find(u"]", at + 1);
        // An unmatched "[" refuses the query with the plain message.
        if (close < 0)
            return 0;
        CString value;
        if (!QueryMarkerValue(context, query.Mid(at + 1, close - at - 1), value, reason))
            return 0;
        prepared += PlaceBuiltSqlValue(prepared, value);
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
