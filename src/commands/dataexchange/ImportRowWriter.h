// What the three imports (delimited text, XML, JSON) share: the row writer that turns a
// row of column values into an insert on the target table's data source, the savepoint
// of a run, the reading of a whole source file into a text, and the value conversions
// into the stored forms. Values never become SQL: local sources bind them to one prepared
// insert, remote sources get them as checked literals.
#pragma once

#include "actions/ActionPage.h"
#include "actions/CommandSupport.h"
#include "foundation/CommandArgs.h"
#include "platform/CString.h"
#include "runtime/DataSource.h"
#include "runtime/SavepointGuard.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace dataexchange {

constexpr char16_t kLevelSeparator = u'\x01';
constexpr char16_t kFieldSeparator = u'\x02';
constexpr char16_t kEntrySeparator = u'\x04';
constexpr char16_t kSubfieldSeparator = u'\x05';
constexpr char16_t kPathSeparator = u'\x07';

// One column of a row: its name as the structure gives it, the converted value and
// whether its column type is numeric (2 or 3: written unquoted).
struct ImportValue {
    CString column;
    CString value;
    bool numeric = false;
};
using ImportRow = std::vector<ImportValue>;

// Column types 2 and 3 are the numeric types of the project's table definitions.
inline bool IsNumericColumnType(int columnType) { return columnType == 2 || columnType == 3; }

// The value as an SQL number when it is a plain decimal number (sign, digits, at most
// one point, an optional exponent; blanks around allowed, a leading point gets "0").
// An empty value is no number: the database would refuse the statement.
bool PlainNumber(const CString& value, CString& literal);

// Writes the rows of one level into its table.
class ImportRowWriter {
public:
    // Takes the connected data source's shape: local or remote, attached file (kind 3)
    // or not, table-name prefix and quoting. "Insert Or Replace" only on local sources.
    void Begin(DataSource& source, const CString& table, bool insertOrReplace);

    bool QuotesNames() const { return m_quote; }
    bool IsLocal() const { return m_local; }
    // Whether the source is the data database (local, not an attached file): rows get
    // M_SYN = 'N'.
    bool MarksRows() const { return m_marksRows; }

    // Inserts the row. On failure `ErrorText` holds the data source's error text (or why
    // a value was refused) and `Statement` the statement as written out in messages.
    bool Write(const ImportRow& row);
    const CString& ErrorText() const { return m_errorText; }
    const CString& Statement() const { return m_statement; }
    // The statement of the row as written out in messages.
    CString Render(const ImportRow& row) const;

private:
    CString Name(const CString& name) const;
    CString ColumnList(const ImportRow& row) const;

    DataSource* m_source = nullptr;
    CString m_head;  // "Insert [Or Replace ]Into " prefix table "("
    bool m_local = true;
    bool m_quote = true;
    bool m_marksRows = true;
    CString m_errorText;
    CString m_statement;
    // The bound insert of the last column list, and that list.
    std::vector<CString> m_columns;
    CString m_boundSql;
    std::vector<CString> m_values;
};

// The run's savepoint on a local source, held from `Begin` until `Release` or `Rollback`.
// A way out that skips both (out of memory, or anything else thrown through the run)
// releases it on the way, as the run's failures do: the rows so far stay. A failed
// release is reported by the caller (-106). Made after the data source, so it ends first.
using ImportSavepoint = SavepointGuard<DataSource>;

// A whole source file as text: UTF-16 LE after FF FE, UTF-8 after EF BB BF, otherwise
// one character per byte of the same code. The text is one of the language's texts, so
// a file whose text would pass the cap on texts is not read (TooLong): what the imports
// hold of a file stays a few times the largest text.
struct SourceFile {
    enum Result { Read, NotOpened, ShortUtf16, ShortUtf8, ShortBytes, TooLong };
    Result result = Read;
    CString text;
};
SourceFile ReadSourceFile(const CString& path);
// The same file as the UTF-8 bytes StringToUtf8 makes of its text. A file of plain ASCII
// bytes, or of well-formed UTF-8 after its mark, is those bytes as they stand, so an
// import holds the file once rather than its UTF-16 text as well; any other is decoded
// and encoded again. The same results and the same cap.
struct SourceBytes {
    SourceFile::Result result = SourceFile::Read;
    std::string utf8;
};
SourceBytes ReadSourceFileUtf8(const CString& path);
// The same conversion for bytes already in memory.
CString DecodeSourceBytes(std::string_view bytes, SourceFile::Result* shortRead = nullptr);

// Value conversions of the XML and JSON imports (value kinds 1 text, 2 number, 3 date,
// 4 time, 5 date-time): text trimmed on request and cut to a length above 0; a number
// "0" when empty, its decimal separator made "."; dates and times parsed by the pattern
// and cut like text; other kinds unchanged.
CString ConvertStructuredValue(const CString& value, int valueKind, int length, const CString& pattern, bool trim,
                               const CString& decimalSeparator);

// Reading the fields of a structure: plain splitting at one separator, fields past the
// end read as empty texts (the helpers of every command family); evaluating expression
// and numeric fields on the page.
using command_support::FieldAt;
using command_support::SplitPlain;
CString EvaluateText(ActionPage& page, const CString& expression, const CommandArgs& args);
int EvaluateInt(ActionPage& page, const CString& expression, const CommandArgs& args);
CString EvaluateNumber(ActionPage& page, const CString& expression, const CommandArgs& args);
// The steps of one part of a default-item path: split at "." with double-quoted names
// kept whole when the part holds a "."; otherwise the part itself.
std::vector<CString> PathSteps(const CString& part);
// "COL(name)" / "TBL(name)" give the name; anything else the empty text.
CString HandleName(const CString& field, const char16_t* keyword);

// The error record of the run and the project text of the running actions.
using command_support::Fail;
using command_support::RefuseTextPastCap;
using command_support::RunningPrefix;
using command_support::Succeed;

// The message block of a failed insert, without the blank line that separates blocks.
CString InsertFailure(const ImportRowWriter& writer);

// The insert failures a run gathers while it goes on after them: a block per failed row
// and a blank line, as long as the message stays within the cap on texts. A block that
// would pass the cap is not added; the run then ends with the cap's error in place of
// the message, and its rows are written as before.
class PendingFailures {
public:
    void Add(const ImportRowWriter& writer);
    // No failure gathered.
    bool IsEmpty() const { return m_message.IsEmpty() && !m_pastCap; }
    bool PastCap() const { return m_pastCap; }
    // The blocks gathered, for messages that carry them.
    const CString& Message() const { return m_message; }
    // Reports the failures: -103 with the message at `location`, or -9996 past the cap.
    void Report(const CommandArgs& args, const char16_t* location) const;

private:
    CString m_message;
    bool m_pastCap = false;
};

}  // namespace dataexchange
