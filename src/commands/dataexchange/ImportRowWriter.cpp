// The row writer of the imports, their savepoint, whole-file reading and the value
// conversions they share. A local source runs one prepared insert per column list and
// binds each row's values to it; a remote source gets each row as statement text whose
// text values are quoted with doubled quotes and whose numbers are checked literals.
#include "commands/dataexchange/ImportRowWriter.h"

#include "actions/ReferenceAssignment.h"
#include "commands/database/CommandSupport.h"
#include "foundation/Conversions.h"
#include "foundation/DatePatterns.h"
#include "foundation/Files.h"
#include "foundation/NumberText.h"
#include "foundation/Tokenizer.h"
#include "platform/FileSystem.h"
#include "runtime/ErrorRecord.h"
#include "runtime/StoredText.h"
#include "runtime/TextLimits.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace dataexchange {

namespace {

// Makes a value fit between single quotes in a statement: O'Neil becomes O''Neil. A value without
// a quote comes back unchanged.
CString Doubled(const CString& value)
{
    if (value.Find(u'\'') < 0)
        return value;
    CString text = value;
    text.Replace(CString(u"'"), CString(u"''"));
    return text;
}

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

// Checks a number and gives it in the form that goes unquoted into a statement. The literal is
// written only on success, so after false it still holds its earlier value.
bool PlainNumber(const CString& value, CString& literal)
{
    const std::u16string_view text = value.View();
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    // Blank text is no number here: it is refused and not read as 0.
    if (begin == end)
        return false;
    if (!number_text::IsPlainDecimal(text.substr(begin, end - begin)))
        return false;
    CString number(text.substr(begin, end - begin));
    const int point = number.Find(u'.');
    // Puts a zero before a leading point: .5 has its point at 0 and becomes 0.5, and -.5 has it at
    // 1 behind a sign and becomes -0.5. In 1.5 the point is also at 1, but no sign stands before
    // it, so it stays.
    if (point == 0 || (point == 1 && (number[0] == u'+' || number[0] == u'-')))
        number.Insert(point, u'0');
    literal = std::move(number);
    return true;
}

// ---- The row writer --------------------------------------------------------------------

void ImportRowWriter::Begin(DataSource& source, const CString& table, bool insertOrReplace)
{
    // Only the address is kept, so the source must outlive the writes that follow.
    m_source = &source;
    m_local = source.isLocal;
    m_quote = m_local || source.uaqFlag;
    // Rows of a local source whose profile type is not 3 get an extra M_SYN column with the value
    // 'N'.
    m_marksRows = m_local && source.remote.profileType != 3;
    // Only a local source gets the replacing form; for a remote one the request is ignored and a
    // plain insert is built.
    m_head = (m_local && insertOrReplace) ? CString(u"Insert Or Replace Into ") : CString(u"Insert Into ");
    // The head stops after the opening parenthesis, so that the column list of a row can follow it
    // directly.
    m_head += source.tablePrefix + Name(table) + u"(";
    m_columns.clear();
    // An empty statement makes the next Write build a new one. Otherwise a row with the same
    // columns would still go into the previous table.
    m_boundSql.Empty();
}

CString ImportRowWriter::Name(const CString& name) const
{
    if (!m_quote)
        return name;
    // Quotes inside the name are doubled before it is wrapped, so a"b becomes "a""b".
    CString quoted = name;
    quoted.Replace(CString(u"\""), CString(u"\"\""));
    return u"\"" + quoted + u"\"";
}

CString ImportRowWriter::ColumnList(const ImportRow& row) const
{
    // M_SYN comes first, and both Render and Write put 'N' first among the values; the two must
    // stay in step or the values shift by one column.
    CString list = m_marksRows ? CString(u"M_SYN,") : CString();
    for (const ImportValue& item : row)
        list += Name(item.column) + u",";
    // Drops the comma after the last name; the check covers a row without columns and without the
    // mark.
    if (!list.IsEmpty())
        list.Delete(list.GetLength() - 1);
    return list;
}

// Builds the statement text that accompanies an error; it is not what gets executed. It shows the
// values as they came, so a refused number appears in its original form.
CString ImportRowWriter::Render(const ImportRow& row) const
{
    CString values = m_marksRows ? CString(u"'N',") : CString();
    for (const ImportValue& item : row)
        values += item.numeric ? Doubled(item.value) + u"," : u"'" + Doubled(item.value) + u"',";
    if (!values.IsEmpty())
        values.Delete(values.GetLength() - 1);
    return m_head + ColumnList(row) + u") Values(" + values + u")";
}

bool ImportRowWriter::Write(const ImportRow& row)
{
    // Both texts describe the latest row only, and after a successful write they stay empty.
    m_errorText.Empty();
    m_statement.Empty();
    // A numeric column takes a plain number only; anything else fails this row, as the
    // database refuses what is no number.
    m_values.resize(row.size());
    // All numbers are checked before the database is called, so a bad value in the last column
    // still stops the whole row. The accepted values are collected in column order for either kind
    // of source.
    for (size_t i = 0; i < row.size(); ++i) {
        const ImportValue& item = row[i];
        if (!item.numeric) {
            m_values[i] = item.value;
            continue;
        }
        if (!PlainNumber(item.value, m_values[i])) {
            m_statement = Render(row);
            // differs: import-values-checked
            m_errorText = u"Error executing an SQL query!\r\nThe value of column " + item.column +
                          u" is not a number: " + QuotedValue(item.value);
            return false;
        }
    }
    bool written;
    if (m_local) {
        // The bound statement is reused while the columns have the same names in the same order; a
        // row with b, a after one with a, b gets a new statement.
        bool sameColumns = !m_boundSql.IsEmpty() && m_columns.size() == row.size();
        for (size_t i = 0; sameColumns && i < row.size(); ++i)
            sameColumns = m_columns[i] == row[i].column;
        if (!sameColumns) {
            // The mark is written as a constant and not bound, so the placeholders match the row's
            // values one for one: two columns give 'N',?,?.
            CString marks = m_marksRows ? CString(u"'N',") : CString();
            for (size_t i = 0; i < row.size(); ++i)
                marks += u"?,";
            if (!marks.IsEmpty())
                marks.Delete(marks.GetLength() - 1);
            m_columns.clear();
            for (const ImportValue& item : row)
                m_columns.push_back(item.column);
            m_boundSql = m_head + ColumnList(row) + u") Values(" + marks + u")";
        }
        written = m_source->ExecuteWithValues(m_boundSql, m_values);
    } else {
        CString values;
        // A number goes in unquoted, which relies on PlainNumber having accepted it above; a text
        // is quoted with its inner quotes doubled.
        for (size_t i = 0; i < row.size(); ++i)
            values += row[i].numeric ? m_values[i] + u"," : u"'" + Doubled(m_values[i]) + u"',";
        if (!values.IsEmpty())
            values.Delete(values.GetLength() - 1);
        written = m_source->Execute(m_head + ColumnList(row) + u") Values(" + values + u")");
    }
    if (!written) {
        // Rendered only after a failure, so good rows do not pay for it. For a local source this
        // also shows the real values where the executed text has question marks.
        m_statement = Render(row);
        m_errorText = m_source->errorText;
    }
    return written;
}

// Must be called before the writer's next Write, which clears both texts.
CString InsertFailure(const ImportRowWriter& writer)
{
    return u"Error inserting record into database!\r\n" + writer.ErrorText() + u"\r\n" + writer.Statement();
}

void PendingFailures::Add(const ImportRowWriter& writer)
{
    // After the first block that did not fit, later failures are dropped, even short ones that
    // would still have room.
    if (m_pastCap)
        return;
    const CString block = InsertFailure(writer) + u"\r\n\r\n";
    // A block joins whole or not at all, and the sum is taken in 64 bits so that it cannot
    // overflow.
    if (!FitsTextCap(int64_t{m_message.GetLength()} + block.GetLength())) {
        m_pastCap = true;
        return;
    }
    m_message += block;
}

void PendingFailures::Report(const CommandArgs& args, const char16_t* location) const
{
    // The collected failures are not shown in this case. The length passed on is one past the cap,
    // the smallest that is too long, because the real length was not counted.
    if (m_pastCap)
        RefuseTextPastCap(args, uint64_t{kMaxTextLength} + 1);
    else
        Fail(args, -103, m_message, location);
}

// ---- Source files ----------------------------------------------------------------------

CString DecodeSourceBytes(std::string_view bytes, SourceFile::Result* shortRead)
{
    // The leading mark alone chooses the decoding, and bytes without a mark are read as multi-byte
    // text. The optional shortRead receives the name that a short read of this encoding has.
    const size_t length = bytes.size();
    if (length >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        // One unit is taken off for the mark, and an odd last byte is ignored: 7 bytes give 7 / 2
        // - 1 = 2 units.
        const size_t units = length / 2 - 1;
        std::u16string text(units, u'\0');
        // The low byte comes first, so 41 00 becomes U+0041.
        for (size_t i = 0; i < units; ++i)
            text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                            (static_cast<unsigned char>(bytes[3 + 2 * i]) << 8));
        if (shortRead)
            *shortRead = SourceFile::ShortUtf16;
        return CString(text);
    }
    if (length >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF && static_cast<unsigned char>(bytes[1]) == 0xBB &&
        static_cast<unsigned char>(bytes[2]) == 0xBF) {
        if (shortRead)
            *shortRead = SourceFile::ShortUtf8;
        // A file that holds nothing but the mark gives an empty text without calling the decoder.
        return length == 3 ? CString() : Utf8ToString(bytes.data() + 3, static_cast<int>(length - 3));
    }
    if (shortRead)
        *shortRead = SourceFile::ShortBytes;
    return length == 0 ? CString() : MultiByteToString(bytes.data(), static_cast<int>(length), 0);
}

namespace {

// The whole file as bytes, and what a short read of it is called; TooLong (nothing read)
// for a file past the bytes of the longest text.
SourceFile::Result ReadSourceBytes(const CString& path, std::string& bytes, SourceFile::Result& shortRead)
{
    std::FILE* stream = platform::OpenFile(path, u"rb");
    if (!stream)
        return SourceFile::NotOpened;
    // Measured with 64 bits: a file that no text can hold is refused, never read short.
    const uint64_t length = GetFileLength64(path);
    unsigned char mark[3] = {0, 0, 0};
    // The first three bytes are read ahead to learn the encoding; they count as content and are
    // put back into the result below.
    const size_t marked = std::fread(mark, 1, 3, stream);
    SourceFile::Result kind = SourceFile::ShortBytes;
    if (marked >= 2 && mark[0] == 0xFF && mark[1] == 0xFE)
        kind = SourceFile::ShortUtf16;
    else if (marked == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF)
        kind = SourceFile::ShortUtf8;
    // Set even when the read succeeds, because ReadSourceFileUtf8 learns the encoding from it. It
    // is not set when the file could not be opened.
    shortRead = kind;
    // At most one unit a byte (UTF-8, bytes), or one unit two bytes (UTF-16): a file past
    // the bytes of the longest text is refused unread; a UTF-8 file is counted once decoded.
    const uint64_t unitBytes = kind == SourceFile::ShortUtf16 ? 2 : 1;
    const uint64_t markBytes = kind == SourceFile::ShortUtf16 ? 2 : kind == SourceFile::ShortUtf8 ? 3 : 0;
    // UTF-8 may need three bytes for one unit, so up to three times the cap is let through; the
    // callers check the decoded length. A four-byte sequence makes two units and stays below that
    // rate.
    const uint64_t mostBytes = markBytes + uint64_t{kMaxTextLength} * (kind == SourceFile::ShortUtf8 ? 3 : unitBytes);
    if (length > mostBytes) {
        // Closed by hand because the guard that closes the stream does not exist yet.
        std::fclose(stream);
        return SourceFile::TooLong;
    }
    // Closed however the read ends (the run's end unwinds it between pieces).
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closing(stream, &std::fclose);
    // The narrowing follows the length check, so the value is already bounded.
    const auto total = static_cast<size_t>(length);
    // Puts the bytes read ahead at the front, but no more than the measured length, so the
    // subtraction below cannot wrap. A 2-byte file gives 2 here and leaves nothing to read.
    bytes.assign(reinterpret_cast<const char*>(mark), std::min<size_t>(marked, total));
    // A piece at a time, looking at the run's end between the pieces.
    return AppendStreamInPieces(stream, total - bytes.size(), bytes) ? SourceFile::Read : kind;
}

// The UTF-16 units of well-formed UTF-8 without zero bytes (no overlong form, no
// surrogate, nothing past U+10FFFF), or -1 for any other bytes.
int64_t WellFormedUtf8Units(std::string_view bytes)
{
    int64_t units = 0;
    for (size_t at = 0; at < bytes.size();) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        size_t count = 0;
        uint32_t code = 0;
        if (first == 0)
            return -1;
        // The lead byte gives the length of the sequence and the first bits of the code. C0 and C1
        // could only start overlong forms and F5 upwards would pass U+10FFFF, so they fall through
        // to the refusal.
        if (first < 0x80)
            count = 1, code = first;
        else if (first >= 0xC2 && first <= 0xDF)
            count = 2, code = first & 0x1Fu;
        else if (first >= 0xE0 && first <= 0xEF)
            count = 3, code = first & 0x0Fu;
        else if (first >= 0xF0 && first <= 0xF4)
            count = 4, code = first & 0x07u;
        else
            return -1;
        // A sequence cut off by the end of the data is refused before its missing bytes are
        // touched.
        if (at + count > bytes.size())
            return -1;
        for (size_t i = 1; i < count; ++i) {
            const auto next = static_cast<unsigned char>(bytes[at + i]);
            if ((next & 0xC0) != 0x80)
                return -1;
            // Each following byte adds six bits: E2 82 AC starts with 2, becomes 0x82 and ends as
            // 0x20AC.
            code = (code << 6) | (next & 0x3Fu);
        }
        // Catches what the lead byte cannot show: E0 80 80 yields 0, which is below 0x800 and so
        // overlong. Two-byte forms need no such test, as C2 already starts at 0x80.
        if ((count == 3 && code < 0x800) || (count == 4 && code < 0x10000) || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF))
            return -1;
        // A four-byte sequence lies above U+FFFF and takes a surrogate pair in UTF-16.
        units += count == 4 ? 2 : 1;
        at += count;
    }
    return units;
}

}  // namespace

// The text is filled only when the result is Read; after any other result it is empty.
SourceFile ReadSourceFile(const CString& path)
{
    SourceFile file;
    std::string bytes;
    SourceFile::Result shortRead = SourceFile::Read;
    file.result = ReadSourceBytes(path, bytes, shortRead);
    if (file.result != SourceFile::Read)
        return file;
    file.text = DecodeSourceBytes(bytes);
    // The byte check in ReadSourceBytes is an upper bound, so the decoded text is measured again
    // and dropped when it is past the cap.
    if (!FitsTextCap(file.text.GetLength())) {
        file.text = CString();
        file.result = SourceFile::TooLong;
    }
    return file;
}

// Gives the same text as ReadSourceFile but in UTF-8, and skips the way through UTF-16 when the
// bytes can be used directly.
SourceBytes ReadSourceFileUtf8(const CString& path)
{
    SourceBytes file;
    std::string bytes;
    SourceFile::Result kind = SourceFile::Read;
    file.result = ReadSourceBytes(path, bytes, kind);
    if (file.result != SourceFile::Read)
        return file;
    // Plain bytes decode one unit each, so ASCII stays as it is; UTF-8 after its mark
    // decodes and encodes back to itself when it is well formed.
    const size_t skipped = kind == SourceFile::ShortUtf8 ? 3 : 0;
    // UTF-16 needs conversion in any case, so it gets -1 without a scan.
    const int64_t units = kind == SourceFile::ShortUtf16 ? -1 : WellFormedUtf8Units(std::string_view(bytes).substr(skipped));
    // Without a mark, only pure ASCII has as many units as bytes. C3 A9 is valid UTF-8 but counts
    // 1 unit for 2 bytes, so it is decoded as multi-byte text, just as ReadSourceFile does.
    const bool asItStands = units >= 0 && (skipped == 3 || static_cast<size_t>(units) == bytes.size());
    if (asItStands) {
        // The cap counts UTF-16 units and not bytes, which keeps the limit equal on both ways
        // through this function.
        if (!FitsTextCap(units)) {
            file.result = SourceFile::TooLong;
            return file;
        }
        bytes.erase(0, skipped);
        file.utf8 = std::move(bytes);
        return file;
    }
    CString text = DecodeSourceBytes(bytes);
    // The raw bytes are dropped before encoding, so they do not take up memory beside the text and
    // its UTF-8 form.
    bytes = std::string();
    if (!FitsTextCap(text.GetLength())) {
        file.result = SourceFile::TooLong;
        return file;
    }
    file.utf8 = StringToUtf8(text);
    return file;
}

// ---- Values ----------------------------------------------------------------------------

CString ConvertStructuredValue(const CString& value, int valueKind, int length, const CString& pattern, bool trim,
                               const CString& decimalSeparator)
{
    CString text = value;
    // Kinds 1 and 3 to 5 leave the switch and can be cut to the length; numbers and unknown kinds
    // return from inside it uncut.
    switch (valueKind) {
    case 1:
        if (trim)
            text.Trim();
        break;
    case 2:
        // An empty number becomes 0, whereas PlainNumber would refuse an empty text.
        if (text.IsEmpty())
            return CString(u"0");
        // With a comma as separator, 3,5 becomes 3.5. All occurrences are replaced, and whether
        // the result is a number is not checked here.
        if (!decimalSeparator.IsEmpty())
            text.Replace(decimalSeparator, CString(u"."));
        return text;
    case 3:
        if (!pattern.IsEmpty())
            text = ParseDateByPattern(text, pattern);
        break;
    case 4:
        if (!pattern.IsEmpty())
            text = ParseTimeByPattern(text, pattern);
        break;
    case 5:
        if (!pattern.IsEmpty())
            text = ParseDateTimeByPattern(text, pattern);
        break;
    default: return text;
    }
    // A length of 0 or less means no limit, unlike in ExportItemValue, where 0 empties the text.
    // Trimming and date parsing come first, so the length applies to the converted value.
    if (length > 0 && text.GetLength() > length)
        text = text.Left(length);
    return text;
}

// ---- Structure fields ------------------------------------------------------------------

CString EvaluateText(ActionPage& page, const CString& expression, const CommandArgs& args)
{
    return EvaluateTextField(page, expression, args.context);
}

CString EvaluateNumber(ActionPage& page, const CString& expression, const CommandArgs& args)
{
    return EvaluateNumericField(page, expression, args.context);
}

// An integer field may be a full expression: it is evaluated as a number and the resulting text is
// converted.
int EvaluateInt(ActionPage& page, const CString& expression, const CommandArgs& args)
{
    return StringToInt(EvaluateNumericField(page, expression, args.context));
}

std::vector<CString> PathSteps(const CString& part)
{
    // A part without a dot is returned as the single step without being tokenized, so quotes in it
    // stay and an empty part gives one empty step.
    if (part.Find(u'.') < 0)
        return {part};
    std::vector<CString> steps;
    QuotedTokenizer tokens(part);
    tokens.SetSeparator(CString(u"."));
    // Quotes form a group, so a dot between them does not split: a."b.c".d has three steps.
    tokens.groupOpen = u"\"";
    tokens.groupClose = u"\"";
    while (tokens.HasMoreTokens())
        steps.push_back(tokens.NextToken());
    return steps;
}

CString HandleName(const CString& field, const char16_t* keyword)
{
    return database_commands::ReferenceName(field, keyword);
}

}  // namespace dataexchange
