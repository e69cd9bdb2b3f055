// Field value formatting for the field tags and the conditions: selection of the value,
// its sub-field, number rounding and separators, and the format letters D, H, M, Y, A.
#include "print/engine/FieldFormat.h"

#include "foundation/Conversions.h"
#include "foundation/DatePatterns.h"
#include "foundation/NumberFormat.h"
#include "foundation/SystemHelpers.h"
#include "foundation/Tokenizer.h"
#include "print/engine/TagSubstitution.h"

#include <algorithm>

namespace {

// Turns one field reference of a report tag into the text to print. FormatFieldValue splits the
// column argument into format letter, column and sub-field, fetches the raw value from a data
// slot, a formula or a memory slot, and then applies number formatting before the letter's format.
// PadDecimals expects "." as the decimal point, while InsertThousandsSeparators looks for the
// job's own decimal separator, so the point is exchanged between the two calls.
constexpr char16_t kSubFieldSeparator = u'\x07';
// More decimals than this only add zeros; a decimals argument of, say, two billion
// would otherwise fill the memory with them.
// differs: print-decimals-bounded
constexpr int kMaxDecimals = 100;

// Folds only a to z to upper case; 0 means there is no format letter and the column text is used
// whole.
char16_t FormatLetter(const CString& column)
{
    if (column.IsEmpty())
        return 0;
    char16_t letter = column.GetAt(0);
    if (letter >= u'a' && letter <= u'z')
        letter = static_cast<char16_t>(letter - u'a' + u'A');
    return (letter == u'D' || letter == u'H' || letter == u'M' || letter == u'Y' || letter == u'A') ? letter : 0;
}

}  // namespace

CString FormatFieldValue(PrintContext& context, const CString& slot, CString column, const CString& kind,
                         const CString& decimals)
{
    const char16_t letter = FormatLetter(column);
    if (letter != 0)
        column = column.Mid(1);
    const int slotNumber = StringToInt(slot);
    const bool calculated = kind.View() == u"C";
    CString subField;
    // For "D3.2" the letter is already off: sub-field "2" is taken first, because the next line
    // cuts the column down to "3". Formulas are not split, as a point may belong to them.
    if (!calculated && column.Find(u'.') > 0) {
        subField = GetDelimitedField(column, 1, u'.');
        column = GetDelimitedField(column, 0, u'.');
    }
    const int columnNumber = StringToInt(column);

    CString value;
    if (slotNumber != 0) {
        const int index = context.GetDataSlot(slotNumber - 1);
        const ResultTable* table = &context.dataSlotResult[static_cast<size_t>(index)];
        value = calculated ? EvaluateFieldFormula(context, table, column) : ResultGetCell(table, columnNumber, -1);
    } else if (columnNumber >= 0 && columnNumber < kMemorySlotCount) {
        value = context.memorySlots[static_cast<size_t>(columnNumber)];
    }
    if (!subField.IsEmpty())
        value = GetDelimitedField(value, StringToInt(subField), kSubFieldSeparator);

    const int places = std::min(StringToInt(decimals), kMaxDecimals);
    if (places >= 0) {
        const double number = RoundToDecimals(StringToDouble(value), places);
        value = PadDecimals(FormatNumber(number, 12, places, false), places);
        // Padding must come before this line and grouping after it: with "," for decimals and "."
        // for thousands, "1234.50" becomes "1234,50" and then "1.234,50".
        value.Replace(CString(u"."), context.decimalSeparator);
        value = InsertThousandsSeparators(context, value);
    }

    switch (letter) {
    case u'D':
        if (!value.IsEmpty())
            value = FormatDate(value, context.dateFormat);
        break;
    case u'H':
        if (!value.IsEmpty())
            value = FormatTime(value, context.timeFormat);
        break;
    case u'M': value = value.Left(4) + u"-" + value.Mid(4, 2); break;
    case u'Y': value = value.Left(4); break;
    case u'A': {
        // Picks the characters at 0, 10, 20 and 30, as far as the value reaches, so at most four.
        CString every;
        for (int at = 0; at < value.GetLength() && at <= 30; at += 10)
            every += CString(value.GetAt(at));
        value = every;
        break;
    }
    default: break;
    }
    return value;
}

CString PadDecimals(CString text, int n)
{
    n = std::min(n, kMaxDecimals);
    if (n <= 0)
        return text;
    const int point = text.Find(u'.');
    if (point < 0) {
        text += u".";
        for (int i = 0; i < n; ++i)
            text += u"0";
        return text;
    }
    // Only lengthens: "1.5" with n = 3 becomes "1.500", and a text with more decimals than n keeps
    // them.
    while (text.GetLength() - point - 1 < n)
        text += u"0";
    return text;
}

CString InsertThousandsSeparators(const PrintContext& context, const CString& text)
{
    const CString& separator = context.thousandsSeparator;
    if (separator.IsEmpty())
        return text;
    // An empty decimal separator stands at the start: nothing is grouped.
    const int split = context.decimalSeparator.IsEmpty() ? 0 : text.Find(context.decimalSeparator);
    CString integer = split < 0 ? text : text.Left(split);
    const CString fraction = split < 0 ? CString() : text.Mid(split);
    CString grouped;
    // Groups are cut from the right: "1234567" gives ",567", then ",234,567", then "1,234,567".
    while (!integer.IsEmpty()) {
        if (integer.GetLength() < 4) {
            grouped = integer + grouped;
            integer.Empty();
        } else {
            grouped = separator + integer.Right(3) + grouped;
            integer = integer.Left(integer.GetLength() - 3);
        }
    }
    // The sign counts as a character above, so "-123456" comes out as "-,123,456"; the separator
    // after the minus is dropped here.
    if (grouped.Left(1 + separator.GetLength()) == u"-" + separator)
        grouped.Replace(u"-" + separator, CString(u"-"));
    return grouped + fraction;
}
