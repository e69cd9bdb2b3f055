// The text export: runs the query through a data source, opens the file (replaced or
// appended to) through the export writer, sets the record count and then lays every row
// out as a line and writes it.
#include "commands/dataexchange/TextExport.h"

#include "actions/ReferenceAssignment.h"
#include "commands/database/CommandSupport.h"
#include "pages/CMyFormDlg.h"
#include "commands/dataexchange/ExportWriter.h"
#include "foundation/Conversions.h"
#include "foundation/DatePatterns.h"
#include "foundation/NumberFormat.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextEscapes.h"
#include "foundation/Tokenizer.h"
#include "platform/FileSystem.h"
#include "runtime/DataSource.h"
#include "runtime/TextLimits.h"

#include <algorithm>
#include <vector>

using namespace database_commands;

namespace dataexchange {

namespace {

constexpr ExportFileLocations kTextLocations{u"1.875", u"1.876", u"1.877", u"1.1976", u"1.878", u"1.1485"};

// Field kinds of the field list.
constexpr int kKindNumber = 2;
constexpr int kKindDate = 3;
constexpr int kKindTime = 4;
constexpr int kKindDateTime = 5;

// The most significant digits a number field is written with.
constexpr int kMaxDigits = 15;

struct LineLayout {
    CString start;
    CString end;
    CString separator;         // empty: fields of fixed width
    CString decimalSeparator;  // for number fields that carry one
    CString fieldList;
};

// One field of the current row laid out by its entry of the field list.
CString LayOutField(ActionPage& page, ExecutionContext* context, const LineLayout& layout, const CString& entry,
                    CString value)
{
    const int kind = StringToInt(EvaluateNumericField(page, GetDelimitedField(entry, 1, u'\x05'), context));
    const int width = StringToInt(EvaluateNumericField(page, GetDelimitedField(entry, 2, u'\x05'), context));
    const bool carriesSeparator =
        StringToInt(EvaluateNumericField(page, GetDelimitedField(entry, 3, u'\x05'), context)) == 1;
    const int decimals = StringToInt(EvaluateNumericField(page, GetDelimitedField(entry, 4, u'\x05'), context));
    const CString pattern = EvaluateTextField(page, GetDelimitedField(entry, 5, u'\x05'), context);
    const bool fixedWidth = layout.separator.IsEmpty();
    // A cell padded past the cap on texts is refused before it is made.
    if (fixedWidth && !FitsTextCap(width))
        RefuseTextTooLong();

    if (!pattern.IsEmpty()) {
        if (kind == kKindDate)
            value = FormatDate(value, pattern);
        else if (kind == kKindTime)
            value = FormatTime(value, pattern);
        else if (kind == kKindDateTime)
            value = FormatDateTime(value, pattern);
    }
    if (kind == kKindNumber) {
        if (decimals >= 0) {
            const int digits = width > 0 ? std::min(width, kMaxDigits) : kMaxDigits;
            value = FormatNumber(StringToDouble(value), digits, decimals, true);
        }
        if (fixedWidth && width >= 0) {
            const int target = !carriesSeparator && value.Find(u'.') >= 0 ? width + 1 : width;
            value = PadNumberText(value.Right(std::min(target, value.GetLength())), target);
        }
        if (carriesSeparator)
            value.Replace(CString(u"."), layout.decimalSeparator.IsEmpty() ? CString(u".") : layout.decimalSeparator);
        else
            value.Replace(CString(u"."), CString());
        return value;
    }
    if (width >= 0)
        value = fixedWidth ? FitToWidth(value, width) : value.Left(width);
    return value;
}

CString LayOutLine(ActionPage& page, ExecutionContext* context, const LineLayout& layout, DataSource& source)
{
    // A line is one text: one that would grow past the cap is refused.
    CString line = layout.start;
    const auto append = [&line](const CString& piece) {
        if (!FitsTextCap(int64_t{line.GetLength()} + piece.GetLength()))
            RefuseTextTooLong();
        line += piece;
    };
    int column = 0;
    for (const CString& entry : SplitPlain(layout.fieldList, u'\x04')) {
        if (column > 0)
            append(layout.separator);
        append(LayOutField(page, context, layout, entry, source.GetField(column)));
        ++column;
    }
    append(layout.end);
    return line;
}

}  // namespace

int32_t ExportQueryToText(ActionPage& page, CommandArgs args)
{
    ExecutionContext* context = args.context;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString path = EvaluateTextField(page, FieldAt(fields, 0), context);
    const int encoding = StringToInt(EvaluateNumericField(page, FieldAt(fields, 1), context));
    const CString sql = EvaluateTextField(page, FieldAt(fields, 2), context);
    const CString profile = ReferenceName(FieldAt(fields, 3), u"DBPRF");
    LineLayout layout;
    layout.start = DecodeControlCodes(EvaluateTextField(page, FieldAt(fields, 4), context));
    layout.end = DecodeControlCodes(EvaluateTextField(page, FieldAt(fields, 5), context));
    layout.separator = DecodeControlCodes(EvaluateTextField(page, FieldAt(fields, 6), context));
    layout.decimalSeparator = DecodeControlCodes(EvaluateTextField(page, FieldAt(fields, 7), context));
    layout.fieldList = FieldAt(fields, 8);
    const bool replace = StringToInt(EvaluateNumericField(page, FieldAt(fields, 9), context)) == 1;
    const CString projectText = ProjectPrefixOf(page, args, FieldAt(fields, 10));

    DataSource source(Host(page));
    if (!source.Connect(projectText, profile, CString(), true)) {
        Fail(args, source.errorCode, source.errorText, u"1.868");
        return 0;
    }
    if (!source.Execute(sql)) {
        Fail(args, source.errorCode, u"Error executing query!\r\n" + source.errorText + u"\r\n" + sql, u"1.874");
        source.Close();
        return 0;
    }
    // The record count is set once the file is open (and its mark written), before the
    // rows are laid out: their expressions read it, and a file that cannot be opened
    // leaves the former count. A value refused while a row is laid out (ValueRefused)
    // ends the export there: the writer leaves no part of the text in the file, and a
    // file being replaced keeps its old text.
    bool started = false;
    const ExportWriteResult written = WriteExportFile(
        path, encoding, !replace, [&] { StoreRecordCount(args, source.GetRowCount()); },
        [&](CString& line) {
            const bool row = started ? source.MoveNext() : source.MoveFirst();
            started = true;
            if (row)
                line = LayOutLine(page, context, layout, source);
            return row;
        },
        kTextLocations, true);
    source.Close();
    if (!written.Succeeded()) {
        Fail(args, written.code, written.message, written.location.GetString());
        return 0;
    }
    Succeed(args);
    return 0;
}

}  // namespace dataexchange

// differs: query-export-leaves-nothing
int32_t CmdExportQueryToText(CMyFormDlg* page, CommandArgs args)
{
    return page != nullptr ? dataexchange::ExportQueryToText(*page, std::move(args)) : 0;
}
