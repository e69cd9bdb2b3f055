// Values and files from outside, at their worst, as a project meets them: MFACT rows of a
// fixture project's page run by the real executor on the real data database. Each case
// writes a row after its hostile step; the data database is then closed and the rows are
// counted on a connection of their own, so a row that only an open transaction held is
// seen as lost. Digit runs no number check may recurse over, a value whose UTF-8 and
// UTF-16 forms pass 16 MB, documents nested past the parser's bound, imports that run
// out of memory half-way, insert failures whose message would pass the cap on texts,
// and exports onto a disk that fills up.
#include "ActionRowsOnPage.h"

#include "actions/ReferenceAssignment.h"
#include "platform/DevicePath.h"
#include "runtime/TextLimits.h"
#include "support/FailingAllocations.h"

#include <sqlite3.h>
#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <new>
#include <optional>
#include <sstream>

namespace on_page_test {
namespace {

using Reports = std::vector<std::vector<CString>>;

constexpr int kSqlStatementCode = 22;
constexpr int kSqlTextCode = 59;
constexpr int kTextImportCode = 245;
constexpr int kTextExportCode = 246;
constexpr int kXmlExportCode = 433;
constexpr int kXmlImportCode = 434;
constexpr int kJsonExportCode = 568;
constexpr int kWriteFileCode = 445;

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file << bytes;
}

std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

CString Literal(const CString& text)
{
    return u"\"" + text + u"\"";
}

// An insert of one row by a plain SQL text (code 59), the row every case writes after
// its hostile step.
Row InsertAfter(const char16_t* code)
{
    return {kSqlTextCode, Fields(u"DBPRF(0)¤\"Insert Into ITEMS(CODE, NAME, QTY, M_SYN) Values('") + code +
                              Fields(u"', 'after', 1, 'N')\"¤VAR(9)¤0")};
}

Row ErrorReport()
{
    return Report({u"ERRORCODE", u"IERRORCODE"});
}

// The text import of ITEMS: CODE text, NAME text, QTY number; records end in CR LF,
// fields are separated by ";".
Row TextImport(const char16_t* file)
{
    return {kTextImportCode,
            Fields(u"\"") + file +
                Fields(u"\"¤TBL(ITEMS)¤¤\"<13><10>\"¤\";\"¤\",\"¤0¤1¤"
                       u"COL(CODE)§1§-1§0§0§1§¦COL(NAME)§1§-1§0§0§1§¦COL(QTY)§2§-1§1§0§3§¤¤0¤0")};
}

// The XML import of the "item" elements under "r" into ITEMS, CODE from their "id";
// the default items as given.
Row XmlImport(const char16_t* file, const char16_t* defaults = u"")
{
    return {kXmlImportCode, Fields(u"1¤\"") + file +
                                Fields(u"\"¤TBL(ITEMS)¤0¤\"r\"¤\"item\"¤\"id\"§1§1§COL(CODE)§0§¤¤0¤0¤0¤¤") +
                                Fields(defaults)};
}

class HostileValuesOnPageTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        project.AddDataTable(1, u"ITEMS", {{u"CODE", 1, u"20", u"0", true}, {u"NAME", 1}, {u"QTY", 3, u"10", u"2"}});
    }
    void TearDown() override
    {
        testing_support::FailAllocationsFrom(0);
        ActionRowsPageTest::TearDown();
    }

    std::filesystem::path Host(const char* name) const { return project.DeviceRoot() / "Shop" / name; }

    // The rows as they stand once the run's connection is closed: what a transaction
    // left open would have undone is gone.
    Rows RowsAfterClose(const CString& sql)
    {
        EXPECT_TRUE(sqlite3_get_autocommit(data.Handle()) != 0) << "a transaction was left open";
        state.dataDatabase = nullptr;
        data.Close();
        return project.QueryData(sql);
    }
};

// A number of 40,000 digits goes through the number check of SQL statements, imports and
// table writes in one pass: the row is stored or refused with an error, and the next row
// is written either way.
TEST_F(HostileValuesOnPageTest, DigitRunsOfAnyLengthAreCheckedAndTheNextRowIsWritten)
{
    const std::string digits(40000, '7');
    const CString wide = CString::FromUtf8(digits);
    WriteFile(Host("digits.csv"), "T1;text;" + digits + "\r\nT2;text;" + digits + "." + digits + "e5\r\n");
    const Reports reports = RunRows({
        {kSqlStatementCode, Fields(u"3.0¤1¤TBL(ITEMS)¤COL(CODE)§1§§\"S1\"¦COL(NAME)§1§§\"seen\"¦COL(QTY)§2§§") +
                                wide + Fields(u"¤0¤0")},
        ErrorReport(),
        {kSqlStatementCode, Fields(u"3.0¤2¤TBL(ITEMS)¤COL(QTY)§2§§-.") + wide + Fields(u"¤CODE = 'S1'¤0¤0")},
        ErrorReport(),
        TextImport(u"\\Shop\\digits.csv"),
        ErrorReport(),
        InsertAfter(u"A1"),
        ErrorReport(),
    });
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0][0], u"0");
    EXPECT_EQ(reports[1][0], u"0");
    EXPECT_EQ(reports[2][0], u"0");
    EXPECT_EQ(reports[3][0], u"0");
    EXPECT_EQ(RowsAfterClose(u"Select CODE, NAME From ITEMS Order By CODE"),
              (Rows{{u"A1", u"after"}, {u"S1", u"seen"}, {u"T1", u"text"}, {u"T2", u"text"}}));
}

// A field of 9,000,000 "é" is within the cap on texts but takes 18,000,000 bytes in UTF-8
// and in UTF-16: the database stores it whole, never a NULL with success, and the page
// reads it back whole.
TEST_F(HostileValuesOnPageTest, AFieldOfNineMillionAccentedLettersIsStoredWhole)
{
    std::string wide;
    wide.reserve(18'000'000);
    for (int i = 0; i < 9'000'000; ++i)
        wide += "\xC3\xA9";
    WriteFile(Host("wide.csv"), "\xEF\xBB\xBF" "E1;" + wide + ";1\r\n");
    wide.clear();
    const Reports reports = RunRows({
        TextImport(u"\\Shop\\wide.csv"),
        ErrorReport(),
        {kSqlTextCode, Fields(u"DBPRF(0)¤\"Select NAME From ITEMS Where CODE = 'E1'\"¤VAR(2)¤1")},
        ErrorReport(),
        Check(u"read whole",
              [](CMyFormDlg& page) {
                  const CString read = EvaluateExpression(page.Expressions(), u"VAR(2)", nullptr, 1, 1);
                  EXPECT_EQ(read, CString(std::u16string(9'000'000, u'\u00e9')));
              }),
        InsertAfter(u"A1"),
    });
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0", u""}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"0", u""}));
    EXPECT_EQ(RowsAfterClose(u"Select CODE, length(NAME), NAME = replace(hex(zeroblob(9000000)), '00', 'é') "
                             u"From ITEMS Order By CODE"),
              (Rows{{u"A1", u"5", u"0"}, {u"E1", u"9000000", u"1"}}));
}

// XML nested past the parser's bound is refused as a document that does not parse: no
// part of it is imported, and the row after it is kept.
TEST_F(HostileValuesOnPageTest, XmlNestedPastTheParsersBoundIsRefusedWhole)
{
    std::string deep = "<r><item id='D1'/>";
    for (int i = 0; i < 1100; ++i)
        deep += "<x>";
    for (int i = 0; i < 1100; ++i)
        deep += "</x>";
    WriteFile(Host("deep.xml"), deep + "<item id='D2'/></r>");
    WriteFile(Host("flat.xml"), "<r><item id='F1'/><item id='F2'/></r>");
    const Reports reports = RunRows({
        XmlImport(u"\\Shop\\deep.xml"),
        ErrorReport(),
        XmlImport(u"\\Shop\\flat.xml"),
        ErrorReport(),
        InsertAfter(u"A1"),
    });
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"-1002", u"1.1509"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"0", u""}));
    EXPECT_EQ(RowsAfterClose(u"Select group_concat(CODE) From (Select CODE From ITEMS Order By CODE)"),
              (Rows{{u"A1,F1,F2"}}));
}

// The same document fails every other command that reads an XML text, as a text whose
// root element cannot be loaded (each at its own site), and leaves the targets as they
// were: the element and root commands, their fragment forms, and the data loop over its
// elements, which runs no turn and keeps its error after its end. Before, each of them
// read the tree the parser had cut at its bound as if it were the whole document.
TEST_F(HostileValuesOnPageTest, XmlNestedPastTheParsersBoundFailsEveryCommandThatReadsIt)
{
    std::string deep = "<r id='R'><item id='D1'>a</item>";
    for (int i = 0; i < 1100; ++i)
        deep += "<x>";
    for (int i = 0; i < 1100; ++i)
        deep += "</x>";
    WriteFile(Host("deep.xml"), deep + "<item id='D2'/></r>");
    struct Case {
        int code;
        const char16_t* fields;
        const char16_t* location;
    };
    const Case cases[] = {
        {271, u"VAR(1)¤\"item\"¤1¤0¤1¤VAR(3)¤2", u"1.894"},
        {272, u"VAR(1)¤0¤VAR(3)¤VAR(4)¤\";\"", u"1.897"},
        {273, u"VAR(1)¤\"id\"¤VAR(3)", u"1.899"},
        {274, u"VAR(1)¤VAR(3)", u"1.902"},
        {275, u"VAR(1)¤VAR(3)¤VAR(4)¤\";\"", u"1.904"},
        {276, u"VAR(1)¤0¤VAR(3)", u"1.906"},
        {277, u"VAR(1)¤\"item\"¤1¤0¤1¤VAR(3)¤2", u"1.908"},
        {278, u"VAR(1)¤0¤VAR(3)¤VAR(4)¤\";\"", u"1.911"},
    };
    const Row reportTargets = Report({u"VAR(3)", u"VAR(4)", u"ERRORCODE", u"IERRORCODE"});
    int turns = 0;
    std::vector<Row> rows = {
        {444, Fields(u"\"\\Shop\\deep.xml\"¤VAR(1)¤3¤0")},
        {33, Fields(u"VAR(3)¤1¤\"kept\"")},
        {33, Fields(u"VAR(4)¤1¤\"kept\"")},
    };
    for (const Case& c : cases) {
        rows.push_back({c.code, Fields(c.fields)});
        rows.push_back(reportTargets);
    }
    rows.push_back({70, Fields(u"¤6¤VAR(1)¤\"item\"¤0¤VAR(3)¤\"id\"§VAR(4)")});
    rows.push_back(Check(u"turn", [&turns](CMyFormDlg&) { ++turns; }));
    rows.push_back(InsertAfter(u"L1"));
    rows.push_back({71, u""});
    rows.push_back(reportTargets);
    rows.push_back(InsertAfter(u"A1"));
    rows.push_back(ErrorReport());
    const Reports reports = RunRows(rows);
    ASSERT_EQ(reports.size(), std::size(cases) + 2);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].code);
        EXPECT_EQ(reports[i], (std::vector<CString>{u"kept", u"kept", u"-1002", cases[i].location}));
    }
    EXPECT_EQ(reports[std::size(cases)], (std::vector<CString>{u"kept", u"kept", u"-1002", u"1.318"}));
    EXPECT_EQ(turns, 0);
    EXPECT_EQ(reports.back(), (std::vector<CString>{u"0", u""}));
    EXPECT_EQ(RowsAfterClose(u"Select CODE From ITEMS Order By CODE"), (Rows{{u"A1"}}));
}

// An import that runs out of memory after it opened its savepoint ends with -9995 and
// lets the savepoint go: the insert after it is not undone when the database closes.
TEST_F(HostileValuesOnPageTest, AnImportOutOfMemoryHalfWayLeavesNoTransactionOpen)
{
    WriteFile(Host("one.xml"), "<r><item id='M1'/><item id='M2'/></r>");
    constexpr size_t kUnits = 8 * 1024 * 1024;
    const std::vector<Row> rows = {
        Check(u"arm",
              [](CMyFormDlg& page) {
                  AssignToReference(page, u"VAR(1)", CString(std::u16string(kUnits, u'x')), false, true, nullptr);
                  // Every copy of the variable's text now fails; nothing else of the run
                  // asks for as much.
                  testing_support::FailAllocationsFrom(kUnits * sizeof(char16_t) - 1024);
              }),
        // A default item reads the variable for each row, inside the import's savepoint.
        XmlImport(u"\\Shop\\one.xml", u"1§§VAR(1)§0§1§1§COL(NAME)§-1§"),
        Check(u"disarm", [](CMyFormDlg&) { testing_support::FailAllocationsFrom(0); }),
        ErrorReport(),
        InsertAfter(u"A1"),
        ErrorReport(),
    };
    const Reports reports = RunRows(rows);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"-9995", u"1.9995"}));
    EXPECT_EQ(reports[1][0], u"0");
    EXPECT_EQ(RowsAfterClose(u"Select CODE From ITEMS Order By CODE"), (Rows{{u"A1"}}));
}

// Insert failures gather in one message only up to the cap on texts: past it the import
// reports the cap's error in place of the message and writes its good rows all the same.
TEST_F(HostileValuesOnPageTest, InsertFailuresPastTheCapOnTextsEndInTheCapsError)
{
    const std::string name(2 * 1024 * 1024, 'n');
    std::string file;
    for (int i = 0; i < 9; ++i)
        file += "B" + std::to_string(i) + ";" + name + ";not a number\r\n";
    file += "G1;good;1\r\n";
    WriteFile(Host("bad.csv"), file);
    const Reports reports = RunRows({TextImport(u"\\Shop\\bad.csv"), Report({u"ERRORCODE", u"RECORDCOUNT"}),
                                     InsertAfter(u"A1")});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (std::vector<CString>{CString::Formatted(u"%d", kTextTooLongError), u"10"}));
    EXPECT_EQ(RowsAfterClose(u"Select group_concat(CODE) From (Select CODE From ITEMS Order By CODE)"),
              (Rows{{u"A1,G1"}}));
    EXPECT_TRUE(std::filesystem::exists(Host("bad.csv")));
}

// A record whose end marker never comes is refused at the cap on texts also when every
// block of the file holds the marker's last character (lines ending in LF alone where
// the records end in CR LF): the import ends with the cap's error, the record stored in
// no part, the rows before it kept. Before, 18,000,000 characters became one row.
TEST_F(HostileValuesOnPageTest, ARecordPastTheCapIsRefusedWhateverItsLinesEndWith)
{
    std::string file = "G1;good;1\r\nL1;";
    for (int i = 0; i < 2250000; ++i)
        file += "bbbbbbb\n";
    file += ";1\r\n";
    WriteFile(Host("lines.csv"), file);
    const Reports reports = RunRows({TextImport(u"\\Shop\\lines.csv"), Report({u"ERRORCODE", u"IERRORCODE"}),
                                     InsertAfter(u"A1")});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (std::vector<CString>{CString::Formatted(u"%d", kTextTooLongError), u"1.9996"}));
    EXPECT_EQ(RowsAfterClose(u"Select group_concat(CODE) From (Select CODE From ITEMS Order By CODE)"),
              (Rows{{u"A1,G1"}}));
}

// Files written past what the disk takes: the process's file-size limit stands in for a
// full disk (a write past it fails as on a full one, and the signal it raises is
// ignored while it holds).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_before);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_before;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }

private:
    rlimit m_before{};
    void (*m_signal)(int) = nullptr;
};

// Exports that fail half-way on a full disk report -508 and leave no part of their text:
// a file they made is gone, a file they appended to or replaced holds what it held. A
// replaced file was removed before its rows were written, so that a failure lost it.
TEST_F(HostileValuesOnPageTest, ExportsOnAFullDiskLeaveNoPartialFile)
{
    constexpr rlim_t kDiskBytes = 3 * 1024 * 1024;
    WriteFile(Host("kept.txt"), "held before\r\n");
    const CString many = u"Select * From (With Recursive N(I) As (Select 1 Union All Select I + 1 From N Where "
                         u"I < 400000) Select printf('%08d', I) From N)";
    const auto textExport = [&](const char16_t* path, bool replace) {
        return Row{kTextExportCode, Literal(path) + u"¤3¤" + Literal(many) + u"¤¤" + Literal(u"[") + u"¤" +
                                        Literal(u"]<13><10>") + u"¤" + Literal(u";") + u"¤" + Literal(u"") + u"¤" +
                                        u"§1§-1§0§-1§¤" + (replace ? u"1" : u"0") + u"¤"};
    };
    const auto fields = [](Row row) {
        row.parameter = Fields(row.parameter.GetString());
        return row;
    };
    AddCasePage(1, {fields(textExport(u"\\Shop\\new.txt", false)), ErrorReport(),
                    fields(textExport(u"\\Shop\\kept.txt", true)), ErrorReport(), InsertAfter(u"A1")});
    // 445 with a text of 4,000,000 characters, read from a variable.
    AddCasePage(2, {Check(u"long text",
                          [](CMyFormDlg& page) {
                              AssignToReference(page, u"VAR(3)", CString(std::u16string(4'000'000, u'w')), false,
                                                true, nullptr);
                          }),
                    {kWriteFileCode, Fields(u"\"\\Shop\\written.txt\"¤VAR(3)¤3¤0")}, ErrorReport(),
                    InsertAfter(u"A2")});
    OpenProjectAndData();
    Reports first;
    Reports second;
    {
        const FileSizeLimit disk(kDiskBytes);
        first = RunCase(1);
        second = RunCase(2);
    }
    ASSERT_EQ(first.size(), 2u);
    for (const std::vector<CString>& report : first)
        EXPECT_EQ(report[0], u"-508");
    EXPECT_FALSE(std::filesystem::exists(Host("new.txt")));
    EXPECT_EQ(ReadBytes(Host("kept.txt")), "held before\r\n") << "a replaced file that fails stays as it was";
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0][0], u"-508");
    EXPECT_FALSE(std::filesystem::exists(Host("written.txt")));
    EXPECT_EQ(RowsAfterClose(u"Select group_concat(CODE) From (Select CODE From ITEMS Order By CODE)"),
              (Rows{{u"A1,A2"}}));
}

// An append that fails half-way cuts the file back to the bytes it held.
TEST_F(HostileValuesOnPageTest, AnAppendThatFailsOnAFullDiskLeavesTheFileAsItWas)
{
    const std::string before = "held before\r\n";
    WriteFile(Host("kept.txt"), before);
    const CString many = u"Select * From (With Recursive N(I) As (Select 1 Union All Select I + 1 From N Where "
                         u"I < 400000) Select printf('%08d', I) From N)";
    const CString parameter = Literal(u"\\Shop\\kept.txt") + u"¤3¤" + Literal(many) + u"¤¤" + Literal(u"[") + u"¤" +
                              Literal(u"]<13><10>") + u"¤" + Literal(u";") + u"¤" + Literal(u"") + u"¤" +
                              u"§1§-1§0§-1§¤0¤";
    AddCasePage(1, {{kTextExportCode, Fields(parameter.GetString())}, ErrorReport()});
    OpenProjectAndData();
    Reports reports;
    {
        const FileSizeLimit disk(3 * 1024 * 1024);
        reports = RunCase(1);
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0][0], u"-508");
    EXPECT_EQ(ReadBytes(Host("kept.txt")), before);
}

// Exports stop at a value refused past the cap on texts: they report -9996 and leave no
// part of their text (a file they made is gone, a file they appended to or would have
// replaced holds what it held), and the list goes on. They wrote the cell empty and went
// on before, reporting -9996 only afterwards; a text export that replaced a file removed
// the old file before its first row, so that the refusal lost both.
TEST_F(HostileValuesOnPageTest, ExportsStopAtARefusedValueAndLeaveNoPartOfTheirText)
{
    const std::string before = "held before\r\n";
    // Row 1 short; row 2 two cells of 9,000,000 characters: a line of more than a text holds.
    const CString longSecondRow = u"Select 'a', 'b' Union All Select printf('%.*c', 9000000, 'x'), "
                                  u"printf('%.*c', 9000000, 'y')";
    // Appending (a new file is made) or replacing; two text fields, each laid out with `pattern`.
    const auto textExport = [](const char16_t* path, int encoding, const CString& sql, const CString& pattern,
                               bool replace = false) {
        const CString field = u"§1§-1§0§-1§" + pattern;
        return Row{kTextExportCode,
                   Fields((Literal(path) + u"¤" + IntToString(encoding) + u"¤" + Literal(sql) + u"¤¤" + Literal(u"[") +
                           u"¤" + Literal(u"]<13><10>") + u"¤" + Literal(u";") + u"¤" + Literal(u"") + u"¤" + field +
                           u"¦" + field + u"¤" + (replace ? u"1" : u"0") + u"¤")
                              .GetString())};
    };
    // One level to a file, of a short row and one of 8,400,000 characters: each item is
    // its row's text twice, which the second row takes past the cap.
    const CString rows = Literal(u"Select 'abc' Union All Select printf('%.*c', 8400000, 'z')");
    const CString item = u"1§\"v\"§1§COL_EXPORT(1°2011)°101+°101COL_EXPORT(1°2011)§-1§§";
    const Row xmlExport{kXmlExportCode, Fields((u"1¤3¤" + Literal(u"\\Shop\\kept.xml") + u"¤" + rows +
                                                u"¤¤¤\"row\"¤¤¤¤" + item + u"¤")
                                                   .GetString())};
    const Row jsonExport{kJsonExportCode, Fields((u"1¤3¤" + Literal(u"\\Shop\\new.json") + u"¤" + rows +
                                                  u"¤¤¤¤1¤¤" + item + u"1¤")
                                                     .GetString())};
    struct Case {
        const char* name;
        std::vector<Row> steps;
        const char* file;
        std::optional<std::string> left;  // the bytes the file holds after; none: no file
    };
    const std::vector<Case> cases = {
        {"a text export into a new file, at its second line",
         {textExport(u"\\Shop\\new.txt", 3, longSecondRow, u"")},
         "new.txt", std::nullopt},
        {"a text export appending, at its second line",
         {textExport(u"\\Shop\\kept.txt", 3, longSecondRow, u"")},
         "kept.txt", before},
        {"a text export replacing a file, at its second line",
         {textExport(u"\\Shop\\kept.txt", 3, longSecondRow, u"", true)},
         "kept.txt", before},
        // The pattern of each cell is read for each cell: the first one is refused, after
        // the file was opened and its mark written.
        {"a text export in UTF-16 whose cell pattern is refused",
         {textExport(u"\\Shop\\marked.txt", 1, u"Select 'a', 'b'", u"COMPLETE(\"\"°201\"d\"°20116777217)")},
         "marked.txt", std::nullopt},
        {"an XML export replacing a file, at its second row", {xmlExport}, "kept.xml", before},
        {"a JSON export into a new file, at its second row", {jsonExport}, "new.json", std::nullopt},
    };
    for (size_t index = 0; index < cases.size(); ++index) {
        std::vector<Row> page = cases[index].steps;
        page.push_back(ErrorReport());
        page.push_back(InsertAfter((u"E" + IntToString(static_cast<int>(index))).GetString()));
        AddCasePage(static_cast<int>(index + 1), page);
    }
    OpenProjectAndData();
    std::filesystem::create_directories(Host("kept.txt").parent_path());

    CString written;
    for (size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.name);
        WriteFile(Host("kept.txt"), before);
        WriteFile(Host("kept.xml"), before);
        const Reports reports = RunCase(static_cast<int>(index + 1));
        EXPECT_EQ(reports, (Reports{{IntToString(kTextTooLongError), kTextTooLongLocation}}));
        if (c.left) {
            const std::string left = ReadBytes(Host(c.file));
            EXPECT_TRUE(left == *c.left) << "the file holds " << left.size() << " bytes: "
                                         << left.substr(0, 40);
        } else
            EXPECT_FALSE(std::filesystem::exists(Host(c.file)));
        // Nothing written beside a replaced file is left behind.
        for (const auto& entry : std::filesystem::directory_iterator(Host("kept.txt").parent_path()))
            EXPECT_NE(entry.path().extension(), ".part") << entry.path();
        written += (written.IsEmpty() ? u"E" : u",E") + IntToString(static_cast<int>(index));
    }
    EXPECT_EQ(RowsAfterClose(u"Select group_concat(CODE) From (Select CODE From ITEMS Order By CODE)"),
              (Rows{{written}}));
}

}  // namespace
}  // namespace on_page_test
