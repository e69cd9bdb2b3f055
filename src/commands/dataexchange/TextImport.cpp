// The delimited text import: reading the twelve parameters, the record loop over the
// file with its savepoint batches of ten thousand records, the field conversions and
// the collected insert failures. Rows go through the shared import row writer.
#include "commands/dataexchange/TextImport.h"

#include "commands/dataexchange/ImportRowWriter.h"
#include "commands/database/CommandSupport.h"
#include "foundation/Conversions.h"
#include "foundation/DatePatterns.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextEscapes.h"
#include "foundation/TextFileReader.h"
#include "pages/CMyFormDlg.h"
#include "platform/FileSystem.h"
#include "platform/Threads.h"
#include "runtime/TextLimits.h"

#include <algorithm>

namespace dataexchange {

namespace {

// Only a local data source opens this savepoint. Each batch reuses the name, because the one
// before has been released by the time the next begins.
constexpr const char16_t* kSavepoint = u"Q_INTERNAL_FileImportToTable";
constexpr int kBatchRecords = 10000;

// Whether the run is ending: the import looks before each record.
bool RunEnding()
{
    return platform::RunEndRequested();
}

// A text file through the reader: UTF-16 and UTF-8 files by character, others byte by
// byte through the system code page.
class FileSource : public CharSource {
public:
    // The code page conversion is done once for the 256 byte values, so reading a narrow file
    // costs a table lookup per byte and not a conversion call.
    explicit FileSource(TextFileReader& reader) : m_reader(reader)
    {
        for (int byte = 0; byte < 256; ++byte)
            m_characters[byte] = ByteToWideChar(static_cast<unsigned char>(byte));
    }
    bool Next(char16_t& c) override
    {
        if (m_reader.IsWide())
            return m_reader.ReadChar(c) != 0;
        unsigned char byte = 0;
        if (!m_reader.ReadByte(byte))
            return false;
        c = m_characters[byte];
        return true;
    }
    // The reader's own end-of-file state is passed on, so a read that stopped for another reason
    // can be told from a finished file. NextRecord relies on this before it accepts a last record
    // without an end marker.
    bool AtEnd() const override { return m_reader.IsEndOfFile() != 0; }
    // Replaces the inherited loop over Next, so the wide or narrow choice is made once per block
    // and no virtual call is made per character. The count grows only after a successful read, so
    // a slot touched by a failed one is not reported.
    size_t Read(char16_t* out, size_t room) override
    {
        size_t count = 0;
        if (m_reader.IsWide()) {
            while (count < room && m_reader.ReadChar(out[count]))
                ++count;
            return count;
        }
        unsigned char byte = 0;
        while (count < room && m_reader.ReadByte(byte))
            out[count++] = m_characters[byte];
        return count;
    }

private:
    TextFileReader& m_reader;
    char16_t m_characters[256];  // the code page's character of each byte
};

bool EndsWith(const std::u16string& text, const std::u16string& tail)
{
    // The size test must come first: the subtraction is unsigned and would wrap for a text shorter
    // than the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// One entry of the field list. An entry without a column still takes its place in the record, so
// it serves to skip a part of the text.
struct ImportField {
    CString column;
    int kind = 0;
    // Used twice: as the cut width when there is no separator, and as the longest value kept for
    // text, date and time kinds. A negative width sets no such limit.
    int width = 0;
    bool carriesSeparator = false;
    // Looked at only when carriesSeparator is false.
    int impliedDecimals = 0;
    bool numeric = false;
    CString pattern;
};

struct ImportConstant {
    CString column;
    // Kept unevaluated, because it is worked out again for each record.
    CString expression;
    bool numeric = false;
};

// Evaluation comes before decoding, so control codes that an expression produces are decoded as
// well.
CString TextFieldParameter(ActionPage& page, const CString& field, const CommandArgs& args)
{
    return DecodeControlCodes(EvaluateText(page, field, args));
}

}  // namespace

constexpr size_t kBlockCharacters = 8192;

// After true there is at least one unread character at m_position. The block shrinks to what the
// source delivered, so an empty block means that the source gave nothing more.
bool TextRecordReader::Fill()
{
    if (m_position < m_block.size())
        return true;
    m_block.resize(kBlockCharacters);
    m_block.resize(m_source.Read(m_block.data(), m_block.size()));
    m_position = 0;
    return !m_block.empty();
}

bool TextRecordReader::NextChar(char16_t& c)
{
    if (!Fill())
        return false;
    c = m_block[m_position++];
    return true;
}

// Reads past everything up to and including the next start marker, so text between two records is
// dropped. False means that the source ran out before a marker came.
bool TextRecordReader::SkipStartMarker()
{
    const std::u16string& marker = m_layout.startMarker;
    std::u16string seen;
    char16_t c = 0;
    while (NextChar(c)) {
        seen.push_back(c);
        if (EndsWith(seen, marker))
            return true;
        // Keeps the search text small however far away the marker is. With a marker of 2
        // characters the limit is 72: at 73 characters the first 71 go and 2 stay, which is enough
        // for a marker that is only partly read.
        if (seen.size() > marker.size() * 4 + 64)
            seen.erase(0, seen.size() - marker.size());
    }
    return false;
}

// The start marker is skipped first, then the record is gathered either up to the end marker or to
// a fixed length. The caller's string is reused, so its content from the call before is lost.
bool TextRecordReader::NextRecord(std::u16string& record)
{
    record.clear();
    if (!m_layout.startMarker.empty() && !SkipStartMarker())
        return false;
    if (!m_layout.endMarker.empty()) {
        // The marker can only be complete where its last character arrives: the block is
        // searched for that character and the record checked there.
        const std::u16string& marker = m_layout.endMarker;
        while (Fill()) {
            const std::u16string_view rest = std::u16string_view(m_block).substr(m_position);
            // For a marker of CR LF the search stops at each LF. A lone LF is appended and the
            // loop goes on, since the record does not end with the whole marker. Because the check
            // is made on the gathered record, a CR at the end of one block and an LF at the start
            // of the next still match.
            const size_t found = rest.find(marker.back());
            const size_t take = found == std::u16string_view::npos ? rest.size() : found + 1;
            record.append(rest.substr(0, take));
            m_position += take;
            // A record is not gathered past the cap, whether or not its end marker comes
            // (the marker itself may stand one unit past it).
            if (record.size() > static_cast<size_t>(kMaxTextLength) + marker.size()) {
                m_tooLong = true;
                return false;
            }
            if (found != std::u16string_view::npos && EndsWith(record, marker)) {
                record.resize(record.size() - marker.size());
                return true;
            }
        }
        // The source ended without an end marker, so the allowance for the marker's own length no
        // longer applies and the plain cap is checked.
        if (record.size() > static_cast<size_t>(kMaxTextLength)) {
            m_tooLong = true;
            return false;
        }
        // The last record may lack its end marker: "a CR LF b" gives "a" and then "b". A file that
        // ends with the marker gives no extra empty record, and a remainder left by a read error
        // is not handed out.
        return m_source.AtEnd() && !record.empty();
    }
    if (m_layout.recordLength <= 0)
        return false;
    if (m_layout.recordLength > kMaxTextLength) {
        m_tooLong = true;
        return false;
    }
    const size_t length = static_cast<size_t>(m_layout.recordLength);
    // A record may span blocks, so it is filled piece by piece. A short tail is dropped: with
    // length 10, a text of 25 characters gives two records and the last 5 are left out.
    while (record.size() < length) {
        if (!Fill())
            return false;
        const size_t take = std::min(length - record.size(), m_block.size() - m_position);
        record.append(m_block, m_position, take);
        m_position += take;
    }
    return true;
}

// Gives exactly one view per entry of layout.widths, whatever the record holds, so callers can
// index the result like their field list. With a separator the widths only set the number of
// fields.
void CutTextFields(std::u16string_view record, const TextLayout& layout, std::vector<std::u16string_view>& fields)
{
    fields.clear();
    size_t cursor = 0;
    bool restTaken = false;
    for (const int width : layout.widths) {
        if (!layout.separator.empty()) {
            // The record ran out at an earlier field. "a;b" cut for three fields gives "a", "b"
            // and an empty one.
            if (restTaken) {
                fields.emplace_back();
                continue;
            }
            const size_t found = layout.separator.size() == 1 ? record.find(layout.separator[0], cursor)
                                                               : record.find(layout.separator, cursor);
            if (found == std::u16string_view::npos) {
                fields.push_back(record.substr(std::min(cursor, record.size())));
                restTaken = true;
            } else {
                // The last field ends at a separator too, so "a;b;c;d" cut for three fields gives
                // "a", "b", "c" and the rest is ignored.
                fields.push_back(record.substr(cursor, found - cursor));
                cursor = found + layout.separator.size();
            }
        } else {
            // Both start and count are clamped to the record. Widths 3 and 4 cut "abcde" into
            // "abc" and "de"; a width of 0 or less gives an empty field and leaves the cursor
            // where it is.
            const size_t start = std::min(cursor, record.size());
            const size_t count = width > 0 ? std::min(static_cast<size_t>(width), record.size() - start) : 0;
            fields.push_back(record.substr(start, count));
            cursor = start + count;
        }
    }
}

// Copies the views into strings, so this result may outlive the record.
std::vector<std::u16string> CutTextFields(std::u16string_view record, const TextLayout& layout)
{
    std::vector<std::u16string_view> views;
    CutTextFields(record, layout, views);
    return {views.begin(), views.end()};
}

CString ConvertTextNumber(const CString& field, bool carriesSeparator, const CString& decimalSeparator,
                          int impliedDecimals)
{
    if (field.IsEmpty())
        return CString(u"0");
    CString value = field;
    if (carriesSeparator) {
        if (!decimalSeparator.IsEmpty() && decimalSeparator != u".")
            value.Replace(decimalSeparator, CString(u"."));
    } else if (impliedDecimals > 0) {
        // With two implied decimals "12345" becomes "123.45": length 5 leaves 3 whole digits.
        // Characters are counted, not digits, so a sign or blank counts as well.
        const int length = value.GetLength();
        const int whole = length > impliedDecimals ? length - impliedDecimals : 0;
        value = value.Left(whole) + u"." + value.Mid(whole);
    }
    return value;
}

}  // namespace dataexchange

using namespace dataexchange;

// Returns 1 only when the whole file went in without a collected failure and a requested deletion
// worked; the other ways out return 0. Parameters are read and the layout checked before the
// connection is made, and the connection and savepoint come before the file is opened.
int32_t CmdImportTextToTable(ActionPage& page, CommandArgs args)
{
    const std::vector<CString> parameters = SplitPlain(args.parameters, kFieldSeparator);
    const CString path = EvaluateText(page, FieldAt(parameters, 0), args);
    const CString table = HandleName(FieldAt(parameters, 1), u"TBL");
    TextLayout layout;
    layout.startMarker = TextFieldParameter(page, FieldAt(parameters, 2), args).Str();
    layout.endMarker = TextFieldParameter(page, FieldAt(parameters, 3), args).Str();
    layout.separator = TextFieldParameter(page, FieldAt(parameters, 4), args).Str();
    const CString decimalSeparator = TextFieldParameter(page, FieldAt(parameters, 5), args);
    const bool stopAtFailure = EvaluateInt(page, FieldAt(parameters, 6), args) == 1;
    const bool trim = EvaluateInt(page, FieldAt(parameters, 7), args) == 1;
    // The two lists stay raw here. They are split into entries first and the subfields evaluated
    // one by one, so a separator inside an evaluated value cannot shift the entries.
    const CString fieldList = FieldAt(parameters, 8);
    const CString constantList = FieldAt(parameters, 9);
    const bool insertOrReplace = EvaluateInt(page, FieldAt(parameters, 10), args) == 1;
    const bool deleteSource = EvaluateInt(page, FieldAt(parameters, 11), args) == 1;

    std::vector<ImportField> fields;
    for (const CString& entry : SplitPlain(fieldList, kEntrySeparator)) {
        // The first empty entry ends the list, which also covers a trailing separator.
        if (entry.IsEmpty())
            break;
        const std::vector<CString> sub = SplitPlain(entry, kSubfieldSeparator);
        ImportField field;
        field.column = HandleName(FieldAt(sub, 0), u"COL");
        field.kind = EvaluateInt(page, FieldAt(sub, 1), args);
        field.width = EvaluateInt(page, FieldAt(sub, 2), args);
        field.carriesSeparator = EvaluateInt(page, FieldAt(sub, 3), args) == 1;
        field.impliedDecimals = EvaluateInt(page, FieldAt(sub, 4), args);
        field.numeric = IsNumericColumnType(StringToInt(FieldAt(sub, 5)));
        field.pattern = EvaluateText(page, FieldAt(sub, 6), args);
        // Added for fields without a column too, so that cut[i] later belongs to fields[i].
        layout.widths.push_back(field.width);
        layout.recordLength += StringToInt(FieldAt(sub, 2));
        fields.push_back(field);
    }
    std::vector<ImportConstant> constants;
    for (const CString& entry : SplitPlain(constantList, kEntrySeparator)) {
        if (entry.IsEmpty())
            break;
        const std::vector<CString> sub = SplitPlain(entry, kSubfieldSeparator);
        constants.push_back({HandleName(FieldAt(sub, 0), u"COL"), FieldAt(sub, 1), IsNumericColumnType(StringToInt(FieldAt(sub, 2)))});
    }
    // A record of fixed length longer than a text may be is refused before the file is read.
    if (layout.endMarker.empty() &&
        RefuseTextPastCap(args, static_cast<uint64_t>(std::max<int64_t>(layout.recordLength, 0))))
        return 0;
    // Records of fixed length need a length: a layout of no characters would read
    // nothing per record and never end.
    if (layout.endMarker.empty() && layout.recordLength <= 0) {
        // differs: import-values-checked
        Fail(args, -1,
             u"Error parsing action!\r\nThe fields of a record without end marker must have a total width above 0.",
             u"1.867");
        return 0;
    }

    DataSourceHost* host = database_commands::Host(page);
    DataSource source(host);
    // The host test comes first, so Connect is not tried without a host; the failure below then
    // picks its own code and text instead of those of the source.
    if (host == nullptr || !source.Connect(RunningPrefix(page, args), CString(), table, true)) {
        Fail(args, host == nullptr ? -101 : source.errorCode,
             host == nullptr ? CString(u"Not connected to local database!") : source.errorText, u"1.856");
        return 0;
    }
    const bool local = source.isLocal;
    ImportSavepoint savepoint(source, kSavepoint);
    if (local && !savepoint.Begin()) {
        Fail(args, -105, u"Error beginning transaction!\r\n" + source.errorText, u"1.861");
        source.Close();
        return 0;
    }
    TextFileReader reader(10000);
    if (!reader.Open(path)) {
        // The savepoint is already open at this point, so it has to be ended before its connection
        // is closed.
        savepoint.Rollback();
        source.Close();
        Fail(args, -503, u"Error opening file!", u"1.862");
        return 0;
    }
    ImportRowWriter writer;
    writer.Begin(source, table, insertOrReplace);
    // Clears the count of an earlier run, so a file without records leaves 0.
    database_commands::StoreRecordCount(args, 0);
    int32_t recordCount = 0;
    // A release refused twice rolls its batch back: the records since the last release
    // go, and RECORDCOUNT then counts the records that stayed, not those rolled back.
    // differs: import-release-loss-counted
    int32_t keptCount = 0;
    // Every ending of the savepoint from here on goes through this, so keptCount moves only after
    // a successful release. If 10000 records were released and the next release fails at 12500,
    // RECORDCOUNT is set back to 10000.
    const auto release = [&]() {
        if (savepoint.Release()) {
            keptCount = recordCount;
            return true;
        }
        database_commands::StoreRecordCount(args, keptCount);
        return false;
    };

    FileSource characters(reader);
    // Holds references to the source and the layout, so both must outlive it and the layout must
    // not change while records are read.
    TextRecordReader records(characters, layout);
    PendingFailures pending;
    int batch = 0;
    std::u16string record;
    // Views into `record`: they are valid only until the next NextRecord call overwrites it, so
    // values are copied into the row within the same pass.
    std::vector<std::u16string_view> cut;
    // The row's columns stay; each record sets their values.
    ImportRow row;
    // Fields come first, then constants, both without the entries that name no column. The record
    // loop steps through the row in the same order with the same skips; changing one side alone
    // would put values under wrong columns.
    for (const ImportField& field : fields) {
        if (!field.column.IsEmpty())
            row.push_back({field.column, CString(), field.numeric});
    }
    for (const ImportConstant& constant : constants) {
        if (!constant.column.IsEmpty())
            row.push_back({constant.column, CString(), constant.numeric});
    }
    // Ends the run early: the failure reported at once, then the file closed and the
    // savepoint released (rows so far stay). A release that fails then does not hide the
    // failure that ended the run.
    const auto endEarly = [&](int32_t code, const CString& message, const char16_t* location) {
        Fail(args, code, message, location);
        reader.Close();
        release();
        source.Close();
        return 0;
    };
    for (;;) {
        if (RunEnding()) {
            // The records so far are kept; the run's end then unwinds the command where
            // the executor allows it.
            reader.Close();
            // Nobody reads RECORDCOUNT after the end: what went back is told to it.
            if (!release() && page.Environment().noteLostAtEnd)
                page.Environment().noteLostAtEnd(u"the text import into " + table + u" could not commit its last " +
                                                 IntToString(recordCount - keptCount) + u" records (" +
                                                 source.errorText + u"): they are lost");
            source.Close();
            platform::ThrowIfRunEnding();
            return 0;
        }
        // Tested before a record is read, so the first release comes on pass 10001, with 10000
        // records behind it. Rows of a released batch stay even when a later one fails.
        if (local && ++batch > kBatchRecords) {
            batch = 0;
            if (!release()) {
                reader.Close();
                Fail(args, -106, u"Error commiting transaction!\r\n" + source.errorText, u"1.865");
                source.Close();
                return 0;
            }
            if (!savepoint.Begin()) {
                reader.Close();
                Fail(args, -105, u"Error beggining transaction!\r\n" + source.errorText, u"1.861");
                source.Close();
                return 0;
            }
        }
        if (!records.NextRecord(record)) {
            // A record past the cap ends the import as a failure: the rows so far stay.
            if (records.TooLong()) {
                reader.Close();
                release();
                source.Close();
                // The true length is unknown, as reading stopped at the cap, so the smallest
                // length above it is reported.
                RefuseTextPastCap(args, uint64_t{kMaxTextLength} + 1);
                return 0;
            }
            break;
        }
        CutTextFields(record, layout, cut);
        // Counts row slots, while i counts fields; the two drift apart at each field without a
        // column.
        size_t column = 0;
        for (size_t i = 0; i < fields.size(); ++i) {
            const ImportField& field = fields[i];
            if (field.column.IsEmpty())
                continue;
            CString& value = row[column++].value;
            value = CString(cut[i]);
            switch (field.kind) {
            case 1:
                if (trim)
                    value.Trim();
                // Cut after trimming, so outer blanks do not use up the width: with width 3, "
                // abcd" is trimmed to "abcd" and kept as "abc".
                if (field.width >= 0 && value.GetLength() > field.width)
                    value = value.Left(field.width);
                break;
            case 2: value = ConvertTextNumber(value, field.carriesSeparator, decimalSeparator, field.impliedDecimals); break;
            case 3:
            case 4:
            case 5:
                // Without a pattern the text is taken as it stands, and an empty value stays empty
                // and is not parsed.
                if (!field.pattern.IsEmpty() && !value.IsEmpty())
                    value = field.kind == 3   ? ParseDateByPattern(value, field.pattern)
                            : field.kind == 4 ? ParseTimeByPattern(value, field.pattern)
                                              : ParseDateTimeByPattern(value, field.pattern);
                if (field.width >= 0 && value.GetLength() > field.width)
                    value = value.Left(field.width);
                break;
            default: break;
            }
        }
        // Evaluated anew for each record, so an expression whose value changes during the run
        // gives each row its current value.
        for (const ImportConstant& constant : constants) {
            if (!constant.column.IsEmpty())
                row[column++].value = EvaluateText(page, constant.expression, args);
        }
        if (!writer.Write(row)) {
            if (stopAtFailure)
                return endEarly(-103, InsertFailure(writer), u"1.863");
            // The failure is kept and the run goes on; the collected ones are reported after the
            // last release.
            pending.Add(writer);
        }
        database_commands::StoreRecordCount(args, ++recordCount);
    }

    reader.Close();
    if (!release()) {
        Fail(args, -106, u"Error commiting transaction!\r\n" + source.errorText, u"1.865");
        source.Close();
        return 0;
    }
    source.Close();
    // Comes after the release, so the rows that did go in are kept. Returning here also leaves the
    // source file in place, whatever deleteSource says.
    if (!pending.IsEmpty()) {
        pending.Report(args, u"1.866");
        return 0;
    }
    // Deletion is the last step: the reader is closed and the rows are released, so the file goes
    // only when its content is in the table.
    if (deleteSource && !platform::DeleteFile(path)) {
        Fail(args, -513, u"Error deleting source file!\r\n" + GetLastErrorText(false), u"1.1486");
        return 0;
    }
    Succeed(args);
    return 1;
}

int32_t CmdImportTextToTable(CMyFormDlg* page, CommandArgs args)
{
    // The cast selects the ActionPage overload, which does the work. Without a page nothing is run
    // and 0 is returned.
    return page != nullptr ? CmdImportTextToTable(static_cast<ActionPage&>(*page), std::move(args)) : 0;
}
