// The query exports as a project runs them: MFACT rows of a fixture project's page run by
// the real executor, querying the real data database, writing real files in the device's
// folder. Each file is read back by tools of the system (iconv, xmllint, jq), never by
// the runtime's own readers; the error record is read through ERRORCODE, ERRORMSG and
// IERRORCODE as a project reads it.
#include "ActionRowsOnPage.h"

#include "platform/DevicePath.h"
#include "platform/FileSystem.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace on_page_test {
namespace {

using Reports = std::vector<std::vector<CString>>;

// These numbers are the codes placed at the head of an action row. TextExport uses the first
// itself, while Structure is handed one of the other two by its caller.
constexpr int kTextExport = 246;
constexpr int kXmlExport = 433;
constexpr int kJsonExport = 568;

// The bytes of a device file.
std::string ReadBytes(const CString& devicePath)
{
    // Binary mode keeps the carriage returns and the encoding marks as written. A file that cannot
    // be opened gives an empty string, the same as an empty file, so tests that need a file to be
    // absent ask the file system instead.
    std::ifstream in(platform::ResolvePath(devicePath), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string HostPath(const CString& devicePath)
{
    // Callers put this path between single quotes in a shell command, so the device paths used
    // here must not contain a single quote.
    return platform::ResolvePath(devicePath).string();
}

// What a shell command writes to its standard output; its exit status in `status`.
std::string Shell(const std::string& command, int* status = nullptr)
{
    std::string output;
    // If the pipe cannot be opened the status is left as it was. Callers start it at -1 for that
    // reason, so a command that did not run cannot pass for one that ended with 0. Standard error
    // is not captured unless the command redirects it.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    std::array<char, 4096> buffer{};
    size_t read = 0;
    while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), read);
    const int result = pclose(pipe);
    // pclose returns a wait status, not the exit code, so the code has to be taken out of it. For
    // a pipeline it is normally that of the last command.
    if (status != nullptr)
        *status = WEXITSTATUS(result);
    return output;
}

// A quoted literal of the expression language.
CString Literal(const CString& text)
{
    // Nothing inside the text is escaped, so it must not contain a double quote. Codes such as
    // <13><10> pass through unchanged and become a line end when the runtime reads the literal.
    return u"\"" + text + u"\"";
}

Row ErrorReport()
{
    // The order is fixed because tests compare the whole line and also index into it. A clean run
    // over two rows describes as [0][][][2]: code, location, message, record count.
    return Report({u"ERRORCODE", u"IERRORCODE", u"ERRORMSG", u"RECORDCOUNT"});
}

// Tests describe their work as lists of action rows and give them to RunAll, which builds the
// pages, opens the databases, runs the pages and returns what the Report rows read. The ITEM table
// is defined in SetUp, but its rows arrive once the databases are open.
class ExportCommandsOnPageTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        project.AddDataTable(1, u"ITEM",
                             {{u"CODE", 1, u"10", u"0", true}, {u"NAME", 1}, {u"QTY", 2, u"8"}, {u"PRICE", 3, u"10", u"2"}});
    }

    void FillItems()
    {
        // Clearing the table first makes the result the same two rows however often this runs. The
        // names carry markup characters, both kinds of quotes, a backslash and two characters
        // outside ASCII that code page 1252 can still hold, so each format has something to escape
        // or convert.
        project.QueryData(u"Delete From ITEM");
        project.InsertDataRow(u"ITEM", {{u"CODE", u"A1"}, {u"NAME", u"Ana & <Bo>"}, {u"QTY", u"3"}, {u"PRICE", u"1.5"}});
        project.InsertDataRow(u"ITEM", {{u"CODE", u"B2"},
                                        {u"NAME", u"O'Brien \"q\" \\ \u00e9\u20ac"},
                                        {u"QTY", u"5"},
                                        {u"PRICE", u"12.25"}});
    }

    // Runs each list of rows on a page of its own; what the reports of each read.
    std::vector<Reports> RunAll(const std::vector<std::vector<Row>>& cases)
    {
        // Page ids count from 1 and results from 0, so case i runs on page i + 1 and its reports
        // are in results[i]. The second index is the report within the case, the third the value
        // within the report. All pages are added before the project is opened.
        int pageId = 0;
        for (const std::vector<Row>& rows : cases)
            AddCasePage(++pageId, rows);
        OpenProjectAndData();
        FillItems();
        std::vector<Reports> results;
        // The cases run one after the other on the same database and device folder. A file or a
        // changed row left by one case is visible to the next, so cases that must not meet use
        // different file names.
        for (int page = 1; page <= pageId; ++page)
            results.push_back(RunCase(page));
        return results;
    }
};

// ---- Text export -------------------------------------------------------------------------

Row TextExport(const CString& path, int encoding, const CString& sql, const CString& fieldList,
               const CString& separator, bool replace, const CString& decimalSeparator = u"")
{
    // The field after the query stays empty. Each row is wrapped in brackets and ended with a line
    // break, so the row A1 of a single text column becomes [A1] and its line end, and stray blanks
    // or missing fields show up at once.
    CString text = Literal(path) + u"¤" + IntToString(encoding) + u"¤" + Literal(sql) + u"¤¤" + Literal(u"[") + u"¤" +
                   Literal(u"]<13><10>") + u"¤" + Literal(separator) + u"¤" + Literal(decimalSeparator) + u"¤" +
                   fieldList + u"¤" + (replace ? u"1" : u"0") + u"¤";
    return {kTextExport, Fields(text.GetString())};
}

// Two entries of kind 1, text, for the first and second column. The -1 in the width place means no
// padding or cutting, and the one in the decimals place leaves the value as it is.
constexpr const char16_t* kTwoTextFields = u"§1§-1§0§-1§¦§1§-1§0§-1§";

TEST_F(ExportCommandsOnPageTest, TextExportWritesEachEncodingThatIconvReadsBack)
{
    struct EncodingCase {
        int encoding;
        const char* iconvFrom;
        const char16_t* file;
    };
    const std::vector<EncodingCase> cases = {
        {1, "UTF-16", u"\\t-utf16.txt"}, {3, "UTF-8", u"\\t-utf8.txt"}, {2, "CP1252", u"\\t-cp.txt"}};
    std::vector<std::vector<Row>> pages;
    for (const EncodingCase& c : cases) {
        // The report stands between the replacing run and the appending run, so it shows the state
        // after the first one. The file is read after both, which is why the text is expected
        // twice.
        const CString sql = u"Select CODE, NAME From ITEM Order By CODE";
        // Written anew, appended to, then replaced: two runs' lines, then one run's.
        pages.push_back({TextExport(c.file, c.encoding, sql, kTwoTextFields, u";", true), ErrorReport(),
                         TextExport(c.file, c.encoding, sql, kTwoTextFields, u";", false)});
    }
    const std::vector<Reports> results = RunAll(pages);
    const std::string lines = "[A1;Ana & <Bo>]\r\n[B2;O'Brien \"q\" \\ \u00e9\u20ac]\r\n";
    for (size_t index = 0; index < cases.size(); ++index) {
        const EncodingCase& c = cases[index];
        SCOPED_TRACE(c.iconvFrom);
        EXPECT_EQ(Describe(results[index][0]), "[0][][][2]");
        const std::string bytes = ReadBytes(c.file);
        // One mark at the start for UTF-16, none otherwise.
        EXPECT_EQ(bytes.rfind("\xFF\xFE", 0) == 0, c.encoding == 1);
        // The search starts behind the first two bytes to skip the mark that may stand there. A
        // second mark would mean that the appending run treated the existing file as a new one.
        EXPECT_EQ(bytes.find("\xFF\xFE", 2), std::string::npos);
        int status = -1;
        // For UTF-16 iconv takes the byte order from the mark and drops it, so the converted text
        // of all three encodings can be compared with the same string.
        const std::string text = Shell(std::string("iconv -f ") + c.iconvFrom + " -t UTF-8 '" + HostPath(c.file) + "'",
                                       &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(text, lines + lines);
    }
}

TEST_F(ExportCommandsOnPageTest, TextExportReplacesTheFileAndStartsWithOneMark)
{
    const CString sql = u"Select CODE From ITEM Order By CODE";
    // The first run is asked to append to a file that does not exist yet and has to create it. The
    // second replaces it, so one run's lines remain instead of two.
    const std::vector<Reports> results = RunAll({{
        TextExport(u"\\t-again.txt", 1, sql, u"§1§-1§0§-1§", u";", false),
        TextExport(u"\\t-again.txt", 1, sql, u"§1§-1§0§-1§", u";", true),
        ErrorReport(),
    }});
    EXPECT_EQ(Describe(results[0][0]), "[0][][][2]");
    EXPECT_EQ(Shell("iconv -f UTF-16 -t UTF-8 '" + HostPath(u"\\t-again.txt") + "'"), "[A1]\r\n[B2]\r\n");
}

TEST_F(ExportCommandsOnPageTest, TextExportLaysOutFieldsByKindAndWidth)
{
    struct FieldCase {
        const char* name;
        const char16_t* value;
        const char16_t* entry;  // kind, width, carries the separator, decimals, pattern
        const char16_t* separator;
        const char16_t* decimalSeparator;
        const char* expected;
    };
    // Without the separator flag the decimal point is dropped: 1.5 with 2 decimals is 1.50, then
    // 150, then 000150 at width 6. With the flag and a comma it is 001,50. Padding goes between
    // the sign and the digits, so -12.5 gives -000125, and cutting takes the front, so 123456 at
    // width 4 gives 3456. Where a field separator is set as well, width 3 keeps three significant
    // digits of 12345.678 as 123E+2, while width 8 has room for all of 12345,68.
    const std::vector<FieldCase> cases = {
        {"text padded to its width", u"AB", u"§1§5§0§-1§", u"", u"", "[AB   ]"},
        {"text cut to its width", u"ABCDEFG", u"§1§5§0§-1§", u"", u"", "[ABCDE]"},
        {"text cut with a separator", u"ABCDEFG", u"§1§3§0§-1§", u";", u"", "[ABC]"},
        {"implied decimals", u"1.5", u"§2§6§0§2§", u"", u"", "[000150]"},
        {"decimal separator", u"1.5", u"§2§6§1§2§", u"", u",", "[001,50]"},
        {"decimal point kept without a separator text", u"1.5", u"§2§6§1§2§", u"", u"", "[001.50]"},
        {"wider number loses leading digits", u"123456", u"§2§4§0§-1§", u"", u"", "[3456]"},
        {"negative number keeps its sign in front", u"-12.5", u"§2§7§0§1§", u"", u"", "[-000125]"},
        {"column text as it comes, point removed", u"12.50", u"§2§6§0§-1§", u"", u"", "[001250]"},
        {"width as significant digits", u"12345.678", u"§2§3§1§2§", u";", u",", "[123E+2]"},
        {"number with a separator is not cut", u"12345.678", u"§2§8§1§2§", u";", u",", "[12345,68]"},
        {"date by pattern", u"20240105", u"§3§-1§0§-1§\"DD/MM/YYYY\"", u";", u"", "[05/01/2024]"},
        {"time by pattern", u"134501", u"§4§-1§0§-1§\"HH:MI\"", u";", u"", "[13:45]"},
        {"date-time by pattern", u"20240105134501", u"§5§-1§0§-1§\"YYYY-MM-DD HH:MI:SS\"", u";", u"",
         "[2024-01-05 13:45:01]"},
        {"unknown kind unchanged", u"x.y", u"§9§-1§0§-1§", u";", u"", "[x.y]"},
    };
    std::vector<std::vector<Row>> pages;
    int number = 0;
    for (const FieldCase& c : cases) {
        const CString file = u"\\field" + IntToString(++number) + u".txt";
        // The value is selected as a quoted SQL literal, so each query gives one row of one text
        // column without touching ITEM. It must not contain a single quote. The last column of the
        // table of cases is the text between the line's start and its line end.
        pages.push_back({TextExport(file, 3, u"Select '" + CString(c.value) + u"'", c.entry, c.separator, true,
                                    c.decimalSeparator),
                         ErrorReport()});
    }
    const std::vector<Reports> results = RunAll(pages);
    // The counter starts again so that this loop rebuilds the same file names as the loop that
    // wrote them. The matching result is at number - 1.
    number = 0;
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CString file = u"\\field" + IntToString(++number) + u".txt";
        EXPECT_EQ(Describe(results[static_cast<size_t>(number - 1)][0]), "[0][][][1]");
        EXPECT_EQ(ReadBytes(file), std::string(c.expected) + "\r\n");
    }
}

TEST_F(ExportCommandsOnPageTest, TextExportOfNoRowsAndOfMissingColumns)
{
    // A query without rows still creates the file, and for UTF-16 it then holds the two bytes of
    // the mark and nothing else. The second case lays out two entries over a query with one
    // column: the missing column is written as an empty text, with its separator kept.
    const std::vector<Reports> results = RunAll({
        {TextExport(u"\\empty.txt", 1, u"Select CODE From ITEM Where 0", u"§1§-1§0§-1§", u";", true), ErrorReport()},
        {TextExport(u"\\wide.txt", 3, u"Select CODE From ITEM Order By CODE", kTwoTextFields, u";", true),
         ErrorReport()},
    });
    EXPECT_EQ(Describe(results[0][0]), "[0][][][0]");
    EXPECT_EQ(ReadBytes(u"\\empty.txt"), "\xFF\xFE");
    EXPECT_EQ(ReadBytes(u"\\wide.txt"), "[A1;]\r\n[B2;]\r\n");
}

// The rows are laid out after the record count is set: a width read from RECORDCOUNT is
// the number of rows of this query.
TEST_F(ExportCommandsOnPageTest, TextExportLaysOutRowsWithTheRecordCountSet)
{
    const std::vector<Reports> results = RunAll({
        {TextExport(u"\\counted.txt", 3, u"Select NAME From ITEM Order By CODE", u"§1§RECORDCOUNT§0§-1§", u";", true),
         ErrorReport()},
    });
    EXPECT_EQ(Describe(results[0][0]), "[0][][][2]");
    // The query returns two rows, so both names are cut to two characters: Ana becomes An and
    // O'Brien becomes O'.
    EXPECT_EQ(ReadBytes(u"\\counted.txt"), "[An]\r\n[O']\r\n");
}

TEST_F(ExportCommandsOnPageTest, TextExportFailuresCarryTheirCodeAndLocation)
{
    // A file on a full device: every write comes back short.
    std::filesystem::create_symlink("/dev/full", platform::ResolvePath(u"\\full.txt"));
    // A read-only file that an export would replace.
    std::ofstream(platform::ResolvePath(u"\\locked.txt"), std::ios::binary) << "held\r\n";
    ASSERT_TRUE(platform::SetFileAttributes(u"\\locked.txt", platform::kFileAttributeReadOnly));
    const CString sql = u"Select CODE From ITEM Order By CODE";
    // Each case has its own page but they run in this order on one folder. The fourth first
    // exports one row successfully, so a record count of 1 after the failed open can come from
    // nothing but that earlier run.
    const std::vector<Reports> results = RunAll({
        {TextExport(u"\\full.txt", 1, sql, u"§1§-1§0§-1§", u";", false), ErrorReport()},
        {TextExport(u"\\full.txt", 3, sql, u"§1§-1§0§-1§", u";", false), ErrorReport()},
        {TextExport(u"\\full.txt", 2, sql, u"§1§-1§0§-1§", u";", false), ErrorReport()},
        // The count is set once the file is open: a file that cannot be opened leaves the
        // count of the run before.
        {TextExport(u"\\one.txt", 3, u"Select CODE From ITEM Where CODE = 'A1'", u"§1§-1§0§-1§", u";", true),
         TextExport(u"\\nofolder\\x.txt", 3, sql, u"§1§-1§0§-1§", u";", false), ErrorReport()},
        {TextExport(u"\\bad.txt", 3, u"Select Nothing From Nowhere", u"§1§-1§0§-1§", u";", true), ErrorReport()},
        {TextExport(u"\\locked.txt", 3, sql, u"§1§-1§0§-1§", u";", true), ErrorReport()},
    });
    // The device file exists, so appending writes no mark: the first line fails.
    EXPECT_EQ(Describe(results[0][0]), "[-508][1.877][Error writing to file!\r\n[A1]\r\n][2]");
    // Each encoding has its own write step and so its own location. The message ends with the line
    // that could not be written, and the count is already 2 because it was set before the first
    // line went out.
    EXPECT_EQ(Describe(results[1][0]), "[-508][1.1976][Error writing to file!\r\n[A1]\r\n][2]");
    EXPECT_EQ(Describe(results[2][0]), "[-508][1.878][Error writing to file!\r\n[A1]\r\n][2]");
    EXPECT_EQ(Describe(results[3][0]), "[-503][1.875][Error opening file!][1]");
    // The size is asserted first because the next lines index into the report. The message
    // continues with text from the database engine, so the test checks how it begins and that it
    // contains the query, not its full wording.
    ASSERT_EQ(results[4][0].size(), 4u);
    EXPECT_EQ(results[4][0][0], u"-103");
    EXPECT_EQ(results[4][0][1], u"1.874");
    EXPECT_TRUE(results[4][0][2].Find(u"Error executing query!\r\n") == 0) << results[4][0][2].ToUtf8();
    EXPECT_TRUE(results[4][0][2].Find(u"Select Nothing From Nowhere") > 0);
    // The query runs before the target is opened, so a failing query leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(platform::ResolvePath(u"\\bad.txt")));
    // The read-only file is neither replaced nor lost, and nothing is left beside it.
    ASSERT_EQ(results[5][0].size(), 4u);
    EXPECT_EQ(results[5][0][0], u"-513");
    EXPECT_EQ(results[5][0][1], u"1.1485");
    EXPECT_TRUE(results[5][0][2].Find(u"Error deleting old file!\r\n") == 0) << results[5][0][2].ToUtf8();
    platform::SetFileAttributes(u"\\locked.txt", platform::kFileAttributeNormal);
    std::ifstream locked(platform::ResolvePath(u"\\locked.txt"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(locked), {}), "held\r\n");
    // All exports of this test wrote to this folder, so the loop covers the failed writes as well
    // as the refused replacement.
    for (const auto& entry : std::filesystem::directory_iterator(platform::ResolvePath(u"\\")))
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
}

// ---- XML export -----------------------------------------------------------------------------

// One XML level definition: output kind, encoding, target, query, profile, prefix, row
// element, row attributes, suffix, decimal separator, row items, project.
CString XmlLevel(const CString& outputKind, const CString& encoding, const CString& target, const CString& sql,
                 const CString& prefix, const CString& rowElement, const CString& attributes, const CString& suffix,
                 const CString& decimalSeparator, const CString& items)
{
    // The profile and project fields have no parameter: the profile is the empty field after the
    // query, and the project is the empty one after the last mark. Arguments are expressions, so a
    // fixed text has to come through Literal or carry its own quotes.
    return outputKind + u"¤" + encoding + u"¤" + target + u"¤" + sql + u"¤¤" + prefix + u"¤" + rowElement + u"¤" +
           attributes + u"¤" + suffix + u"¤" + decimalSeparator + u"¤" + items + u"¤";
}

Row Structure(int code, const std::vector<CString>& levels)
{
    CString text;
    // Items refer to levels by their place in this list, counted from 1, so the order of the
    // vector is part of the definition. The first level is the one the export starts with. Every
    // level text contains field marks and is not empty, so the emptiness check holds back the
    // separator before the first level and no other.
    for (const CString& level : levels) {
        if (!text.IsEmpty())
            text += u'\x01';
        text += Fields(level.GetString());
    }
    return {code, text};
}

// One JSON level definition: output kind, encoding, target, query, profile, prefix,
// member name, row form, suffix, items, project.
CString JsonLevel(const CString& outputKind, const CString& encoding, const CString& target, const CString& sql,
                  const CString& prefix, const CString& memberName, const CString& rowForm, const CString& suffix,
                  const CString& items)
{
    // Compared with XML there are no attributes and no decimal separator. The row form decides the
    // shape: 0 writes one object from the first row, 1 an array of objects, 2 an array of bare
    // values.
    return outputKind + u"¤" + encoding + u"¤" + target + u"¤" + sql + u"¤¤" + prefix + u"¤" + memberName + u"¤" +
           rowForm + u"¤" + suffix + u"¤" + items + u"¤";
}

// What an XPath expression gives on the file, without the line end xmllint adds.
std::string XPath(const CString& file, const std::string& path)
{
    // Error output is merged in, so a file that xmllint cannot read shows its complaint in the
    // failed comparison. The path stands in single quotes and must not contain one. One line end
    // is removed, which leaves line breaks inside the value alone.
    std::string value = Shell("xmllint --xpath '" + path + "' '" + HostPath(file) + "' 2>&1");
    if (!value.empty() && value.back() == '\n')
        value.pop_back();
    return value;
}

TEST_F(ExportCommandsOnPageTest, XmlExportOfMasterAndDetailReadsBackWithXmllint)
{
    // Level 1: one Item per row with the code attribute, the name, the price with a
    // decimal comma and the detail level's text; level 2 lists the row's quantity
    // through a query built from the enclosing row.
    const CString master = XmlLevel(
        u"1", u"ENC", Literal(u"\\FILE"), Literal(u"Select CODE, NAME, PRICE From ITEM Order By CODE"),
        Literal(u"<?xml version='1.0' encoding='DECL'?><Items>"), Literal(u"Item"),
        u"\"code\"§COL_EXPORT(1°2011)", Literal(u"</Items>"), Literal(u","),
        u"1§\"Name\"§1§COL_EXPORT(1°2012)§-1§¦2§\"lang\"§1§\"en\"§-1§¦1§\"Price\"§2§COL_EXPORT(1°2013)§§¦"
        u"3§\"Detail\"§§2§§¦1§\"Empty\"§1§\"\"§-1§");
    // The quoted pieces are joined around the enclosing row's code: for A1 the query becomes
    // Select QTY From ITEM Where CODE='A1'. In COL_EXPORT the first argument is the table and the
    // second the column, parted by °201, so 2°2011 is column 1 of this level and 1°2011 column 1
    // of the master.
    const CString detail =
        XmlLevel(u"", u"", u"", u"\"Select QTY From ITEM Where CODE='\"°101+°101COL_EXPORT(1°2011)°101+°101\"'\"", u"",
                 Literal(u"Qty"), u"", u"", u"", u"1§\"n\"§1§COL_EXPORT(2°2011)§-1§¦1§\"of\"§1§COL_EXPORT(1°2011)§-1§");
    struct EncodingCase {
        const char16_t* encoding;
        const char16_t* declaration;
        const char16_t* file;
    };
    const std::vector<EncodingCase> cases = {
        {u"1", u"UTF-16", u"\\x16.xml"}, {u"3", u"UTF-8", u"\\x8.xml"}, {u"2", u"windows-1252", u"\\xcp.xml"}};
    std::vector<std::vector<Row>> pages;
    for (const EncodingCase& c : cases) {
        // The template is copied for each case and its three placeholders are filled in. It
        // already has the backslash before FILE, so the first character of the file name is
        // dropped to avoid a double one.
        CString level = master;
        level.Replace(CString(u"ENC"), CString(c.encoding));
        level.Replace(CString(u"DECL"), CString(c.declaration));
        level.Replace(CString(u"FILE"), CString(c.file).Mid(1));
        pages.push_back({Structure(kXmlExport, {level, detail}), ErrorReport()});
    }
    const std::vector<Reports> results = RunAll(pages);
    for (size_t index = 0; index < cases.size(); ++index) {
        const EncodingCase& c = cases[index];
        SCOPED_TRACE(CString(c.declaration).ToUtf8());
        // The first seven characters cover code, location and message. The record count behind
        // them is left unchecked, since the detail level runs queries of its own.
        EXPECT_EQ(Describe(results[index][0]).substr(0, 7), "[0][][]");
        int status = -1;
        // This checks that the file is well formed and that its bytes fit the encoding it
        // declares. The XPath checks below would be hard to read if it failed, so the bytes are
        // printed here.
        Shell("xmllint --noout '" + HostPath(c.file) + "'", &status);
        EXPECT_EQ(status, 0) << ReadBytes(c.file);
        EXPECT_EQ(XPath(c.file, "count(/Items/Item)"), "2");
        EXPECT_EQ(XPath(c.file, "string(/Items/Item[1]/@code)"), "A1");
        EXPECT_EQ(XPath(c.file, "string(/Items/Item[1]/Name)"), "Ana & <Bo>");
        EXPECT_EQ(XPath(c.file, "string(/Items/Item[2]/Name)"), "O'Brien \"q\" \\ \u00e9\u20ac");
        EXPECT_EQ(XPath(c.file, "string(/Items/Item[1]/Name/@lang)"), "en");
        // The price is a number item and the level sets a comma as decimal separator, so 12.25 is
        // written as 12,25.
        EXPECT_EQ(XPath(c.file, "string(/Items/Item[2]/Price)"), "12,25");
        EXPECT_EQ(XPath(c.file, "string(/Items/Item[2]/Detail/Qty/n)"), "5");
        EXPECT_EQ(XPath(c.file, "string(/Items/Item[2]/Detail/Qty/of)"), "B2");
        // The count is needed beside the text: string() also gives an empty text for an element
        // that is not there, so the next check alone would not show that an empty item still
        // writes its element.
        EXPECT_EQ(XPath(c.file, "count(/Items/Item[1]/Empty)"), "1");
        EXPECT_EQ(XPath(c.file, "string(/Items/Item[1]/Empty)"), "");
    }
    // UTF-16 starts with its mark, the others carry none.
    EXPECT_EQ(ReadBytes(u"\\x16.xml").rfind("\xFF\xFE", 0), 0u);
    EXPECT_NE(ReadBytes(u"\\x8.xml").rfind("\xEF\xBB\xBF", 0), 0u);
}

TEST_F(ExportCommandsOnPageTest, XmlExportWritesRowsAsTheElementsOfTheirItems)
{
    // Row element ABC with the attribute type = A and one item Name: the exact text.
    const CString level =
        XmlLevel(u"0", u"", u"VAR(5)", Literal(u"Select CODE From ITEM Order By CODE"), u"", Literal(u"ABC"),
                 u"\"type\"§\"A\"", u"", u"", u"1§\"Name\"§1§COL_EXPORT(1°2011)§-1§");
    // Without a row element the items follow each other directly. The width 1 cuts A1 to A. The
    // second item holds a character reference, which is kept as it is, and an apostrophe, which is
    // written as an entity.
    const CString bare = XmlLevel(u"0", u"", u"VAR(6)", Literal(u"Select CODE From ITEM Order By CODE"), u"", u"",
                                  u"", u"", u"", u"1§\"C\"§1§COL_EXPORT(1°2011)§1§¦1§\"R\"§1§\"&#65;'\"§-1§");
    // With no rows the prefix and suffix are still written and the row element is not, which gives
    // <a></a>.
    const CString none = XmlLevel(u"0", u"", u"VAR(7)", Literal(u"Select CODE From ITEM Where 0"),
                                  Literal(u"<a>"), Literal(u"R"), u"", Literal(u"</a>"), u"", u"1§\"C\"§1§\"x\"§-1§");
    const std::vector<Reports> results =
        RunAll({{Structure(kXmlExport, {level}), Structure(kXmlExport, {bare}), Structure(kXmlExport, {none}),
                 Report({u"VAR(5)", u"VAR(6)", u"VAR(7)", u"ERRORCODE"})}});
    // Output kind 0 puts the text into the variable named as target, so it can be compared
    // character by character. A line break follows each end tag, and none follows the start tag of
    // a row.
    EXPECT_EQ(Describe(results[0][0]),
              "[<ABC type=\"A\"><Name>A1</Name>\r\n</ABC>\r\n<ABC type=\"A\"><Name>B2</Name>\r\n</ABC>\r\n]"
              "[<C>A</C>\r\n<R>&#65;&apos;</R>\r\n<C>B</C>\r\n<R>&#65;&apos;</R>\r\n][<a></a>][0]");
}

// Levels chained by items of kind 3: definition i names definition i + 1, the last one
// names none.
std::vector<CString> XmlChain(int definitions, const CString& target)
{
    std::vector<CString> levels;
    for (int index = 1; index <= definitions; ++index) {
        // Each level carries its own depth as l, one less than its place in the list, so the last
        // of ten levels reads 9. A level without a query produces one row, which is enough to
        // reach the next level.
        const CString items = index < definitions
                                  ? u"1§\"l\"§1§\"" + IntToString(index - 1) + u"\"§-1§¦3§\"sub\"§§" +
                                        IntToString(index + 1) + u"§§"
                                  : u"1§\"l\"§1§\"" + IntToString(index - 1) + u"\"§-1§";
        // The target, the prefix <r> and the suffix belong to the first level alone; the nested
        // ones contribute their items inside it.
        const bool top = index == 1;
        levels.push_back(XmlLevel(u"1", u"3", top ? target : CString(), u"", top ? Literal(u"<r>") : CString(), u"",
                                  u"", top ? Literal(u"</r>") : CString(), u"", items));
    }
    return levels;
}

TEST_F(ExportCommandsOnPageTest, XmlExportNestsToLevelNineAndRefusesLevelTen)
{
    std::filesystem::path untouched = platform::ResolvePath(u"\\deep10.xml");
    // The file exists beforehand with known content, so a refused export can be seen to leave it
    // as it was.
    std::ofstream(untouched) << "old";
    // An item of kind 3 that names its own level goes one level deeper each time, so it runs into
    // the same limit as a chain that is too long.
    const CString selfNesting = XmlLevel(u"1", u"3", Literal(u"\\self.xml"), u"", u"", u"", u"", u"", u"",
                                         u"3§\"sub\"§§1§§");
    const std::vector<Reports> results = RunAll({
        {Structure(kXmlExport, XmlChain(10, Literal(u"\\deep9.xml"))), ErrorReport()},
        {Structure(kXmlExport, XmlChain(11, Literal(u"\\deep10.xml"))), ErrorReport()},
        {Structure(kXmlExport, {selfNesting}), ErrorReport()},
        {Structure(kXmlExport, {XmlLevel(u"1", u"3", Literal(u"\\bound.xml"), u"", u"", u"", u"", u"", u"",
                                         u"3§\"sub\"§§2§§")}),
         ErrorReport()},
           // A level that runs itself at its own level would never end: refused like a
        // level too deep.
        {Structure(kXmlExport, {XmlLevel(u"1", u"3", Literal(u"\\loop.xml"), u"", u"", u"", u"", u"", u"",
                                         u"4§\"sub\"§§1§§")}),
         ErrorReport()},
    });
    EXPECT_EQ(Describe(results[0][0]), "[0][][][0]");
    // Depths count from 0, so ten definitions end at level 9, and the path holds nine sub elements
    // below the root. An eleventh definition would be level 10.
    EXPECT_EQ(XPath(u"\\deep9.xml", "string(/r/sub/sub/sub/sub/sub/sub/sub/sub/sub/l)"), "9");
    for (size_t failed : {1u, 2u})
        EXPECT_EQ(Describe(results[failed][0]), "[-1][1.1496][Too many sublevels in export structure!\r\n][0]");
    EXPECT_EQ(ReadBytes(u"\\deep10.xml"), "old");
    EXPECT_FALSE(std::filesystem::exists(platform::ResolvePath(u"\\self.xml")));
    // Level numbers are checked against the list: this structure has one level and its item asks
    // for the second. The message names the index that was asked for.
    EXPECT_EQ(Describe(results[3][0]), "[-1][1.1497][Error parsing action!\r\nAction index 2 out of bounds.][0]");
    EXPECT_EQ(Describe(results[4][0]), "[-1][1.1496][Too many sublevels in export structure!\r\n][0]");
    EXPECT_FALSE(std::filesystem::exists(platform::ResolvePath(u"\\loop.xml")));
}

TEST_F(ExportCommandsOnPageTest, XmlLevelSharingItsTableEndsAfterANestedQueryReplacedIt)
{
    // The top level's rows are A1 and B2; the shared level runs its own query in the
    // top level's record. The top level ends after its first row, and its later items
    // read no cell of the replaced table.
    const CString top = XmlLevel(u"0", u"", u"VAR(5)", Literal(u"Select CODE From ITEM Order By CODE"), u"",
                                 Literal(u"Row"), u"", u"", u"",
                                 u"1§\"before\"§1§COL_EXPORT(1°2011)§-1§¦4§\"shared\"§§2§§¦1§\"after\"§1§COL_EXPORT(1°2011)§-1§");
    // An item of kind 4 runs its level in the caller's table, so COL_EXPORT with table 1 reads X
    // and Y here and not the codes of ITEM.
    const CString shared = XmlLevel(u"", u"", u"", Literal(u"Select 'X' Union All Select 'Y'"), u"", u"", u"", u"",
                                    u"", u"1§\"v\"§1§COL_EXPORT(1°2011)§-1§");
    // Without a query of its own the shared level reads the enclosing row.
    const CString sameRow = XmlLevel(u"", u"", u"", u"", u"", u"", u"", u"", u"", u"1§\"v\"§1§COL_EXPORT(1°2011)§-1§");
    const CString topAgain = XmlLevel(u"0", u"", u"VAR(6)", Literal(u"Select CODE From ITEM Order By CODE"), u"",
                                      Literal(u"Row"), u"", u"", u"", u"4§\"shared\"§§2§§");
    const std::vector<Reports> results = RunAll({{Structure(kXmlExport, {top, shared}),
                                                  Structure(kXmlExport, {topAgain, sameRow}),
                                                  Report({u"VAR(5)", u"VAR(6)", u"ERRORCODE"})}});
    // In the first structure the row A1 writes before, the shared query then replaces the table,
    // after comes out empty and B2 is not reached. In the second the shared level has no query,
    // the table stays as it was and both rows are written.
    EXPECT_EQ(Describe(results[0][0]),
              "[<Row><before>A1</before>\r\n<shared><v>X</v>\r\n<v>Y</v>\r\n</shared>\r\n<after></after>\r\n</Row>\r\n]"
              "[<Row><shared><v>A1</v>\r\n</shared>\r\n</Row>\r\n<Row><shared><v>B2</v>\r\n</shared>\r\n</Row>\r\n][0]");
}

TEST_F(ExportCommandsOnPageTest, XmlExportQueryFailureLeavesTheFile)
{
    std::ofstream(platform::ResolvePath(u"\\kept.xml")) << "old";
    const std::vector<Reports> results = RunAll({{Structure(kXmlExport, {XmlLevel(u"1", u"3", Literal(u"\\kept.xml"),
                                                                                  Literal(u"Select x From Nowhere"),
                                                                                  u"", u"", u"", u"", u"", u"")}),
                                                  ErrorReport()}});
    // XML exports report a failed query with -1 where the text export gives -103. The engine's own
    // text follows the first line of the message, so the test checks the beginning. As the old
    // content is still there, the target was not touched before the query succeeded.
    ASSERT_EQ(results[0][0].size(), 4u);
    EXPECT_EQ(results[0][0][0], u"-1");
    EXPECT_EQ(results[0][0][1], u"1.1495");
    EXPECT_EQ(results[0][0][2].Find(u"Error executing sql query!\r\n"), 0);
    EXPECT_EQ(ReadBytes(u"\\kept.xml"), "old");
}

TEST_F(ExportCommandsOnPageTest, WholeTextExportsReportShortWritesWithTheirLocations)
{
    // A file on a full device: the text (or its mark) never reaches it.
    std::filesystem::create_symlink("/dev/full", platform::ResolvePath(u"\\full.out"));
    struct WriteCase {
        int code;
        const char16_t* encoding;
        const char* expected;
    };
    // UTF-16 fails at its mark, which is written before the text and has its own message. The
    // other two encodings have no mark and fail at the text. The mark is written here although the
    // target exists, unlike in an appending text export.
    const std::vector<WriteCase> cases = {
        {kXmlExport, u"1", "[-508][1.1513][Error writing unicode marker in file!]"},
        {kXmlExport, u"3", "[-508][1.1978][Error writing to file!]"},
        {kXmlExport, u"2", "[-508][1.1515][Error writing to file!]"},
        {kXmlExport, u"1", "[-503][1.1512][Error opening file!]"},
        {kJsonExport, u"1", "[-508][1.2151][Error writing unicode marker in file!]"},
        {kJsonExport, u"3", "[-508][1.2154][Error writing to file!]"},
        {kJsonExport, u"2", "[-508][1.2155][Error writing to file!]"},
        {kJsonExport, u"3", "[-503][1.2150][Error opening file!]"},
    };
    std::vector<std::vector<Row>> pages;
    for (size_t index = 0; index < cases.size(); ++index) {
        const WriteCase& c = cases[index];
        // These are the positions of the two cases that expect -503. The numbers have to follow if
        // cases are added or moved above them.
        const bool unopenable = index == 3 || index == 7;
        const CString target = Literal(unopenable ? u"\\nofolder\\x.out" : u"\\full.out");
        // The XML level gets a prefix so that there is some text to write even without query and
        // items. Otherwise a write of nothing might not fail on the full device.
        const CString level = c.code == kXmlExport
                                  ? XmlLevel(u"1", c.encoding, target, u"", Literal(u"<a/>"), u"", u"", u"", u"", u"")
                                  : JsonLevel(u"1", c.encoding, target, u"", u"", u"", u"0", u"", u"");
        pages.push_back({Structure(c.code, {level}), Report({u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"})});
    }
    const std::vector<Reports> results = RunAll(pages);
    for (size_t index = 0; index < cases.size(); ++index)
        EXPECT_EQ(Describe(results[index][0]), cases[index].expected) << index;
}

// ---- JSON export ----------------------------------------------------------------------------

std::string Jq(const CString& file, const std::string& filter, const char* from = "UTF-8")
{
    // The file is converted to UTF-8 before jq reads it. With -c each result takes one line, so
    // the expected strings end with a line break. The filter stands in single quotes and must not
    // contain one.
    return Shell(std::string("iconv -f ") + from + " -t UTF-8 '" + HostPath(file) + "' | jq -c '" + filter + "'");
}

TEST_F(ExportCommandsOnPageTest, JsonExportTypesValuesThatJqReadsBack)
{
    // The last field of an item chooses the JSON type: 1 is text, 2 number, 5 true or false, 6
    // null. The fourth column gives Yes for A1 and abc for B2, hence true and false. Type 6
    // ignores its value, and the unknown type 9 is written as text, so 42 keeps its quotes. An
    // item without an expression gives null, one with an empty literal gives an empty text.
    const CString items =
        u"1§\"ID\"§2§COL_EXPORT(1°2013)§§§2¦1§\"NAME\"§1§COL_EXPORT(1°2012)§-1§§1¦1§\"ok\"§1§COL_EXPORT(1°2014)§-1§§5¦"
        u"1§\"gone\"§1§\"x\"§-1§§6¦1§\"blank\"§1§§-1§§1¦1§\"empty\"§1§\"\"§-1§§1¦1§\"raw\"§1§\"42\"§-1§§9¦"
        u"3§\"lines\"§§2§§§";
    // Row form 2 writes bare values, so its items have no names. Each item adds one value to the
    // same array: for A1, with quantity 3, that is [3,"x"].
    const CString lines = JsonLevel(u"", u"", u"",
                                    u"\"Select QTY From ITEM Where CODE='\"°101+°101COL_EXPORT(1°2011)°101+°101\"'\"",
                                    u"", u"", u"2", u"", u"1§§2§COL_EXPORT(2°2011)§§§2¦1§§1§\"x\"§-1§§1");
    struct EncodingCase {
        const char16_t* encoding;
        const char* iconvFrom;
        const char16_t* file;
    };
    const std::vector<EncodingCase> cases = {
        {u"1", "UTF-16", u"\\j16.json"}, {u"3", "UTF-8", u"\\j8.json"}, {u"2", "CP1252", u"\\jcp.json"}};
    std::vector<std::vector<Row>> pages;
    for (const EncodingCase& c : cases) {
        const CString top = JsonLevel(
            u"1", c.encoding, Literal(c.file),
            Literal(u"Select CODE, NAME, QTY, Case CODE When 'A1' Then 'Yes' Else 'abc' End From ITEM Order By CODE"),
            u"", u"", u"1", u"", items);
        pages.push_back({Structure(kJsonExport, {top, lines}), ErrorReport()});
    }
    const std::vector<Reports> results = RunAll(pages);
    for (size_t index = 0; index < cases.size(); ++index) {
        const EncodingCase& c = cases[index];
        SCOPED_TRACE(c.iconvFrom);
        EXPECT_EQ(Describe(results[index][0]).substr(0, 7), "[0][][]");
        EXPECT_EQ(Jq(c.file, "length", c.iconvFrom), "2\n");
        // The type is checked apart from the value because a quoted number would look almost the
        // same in the file and would still be valid JSON.
        EXPECT_EQ(Jq(c.file, "[.[] | .ID | type]", c.iconvFrom), "[\"number\",\"number\"]\n");
        EXPECT_EQ(Jq(c.file, "[.[] | .ID]", c.iconvFrom), "[3,5]\n");
        EXPECT_EQ(Jq(c.file, ".[1].NAME", c.iconvFrom), "\"O'Brien \\\"q\\\" \\\\ \u00e9\u20ac\"\n");
        EXPECT_EQ(Jq(c.file, "[.[] | .ok]", c.iconvFrom), "[true,false]\n");
        EXPECT_EQ(Jq(c.file, ".[0] | [.gone, .blank, .empty, .raw]", c.iconvFrom), "[null,null,\"\",\"42\"]\n");
        EXPECT_EQ(Jq(c.file, "[.[] | .lines]", c.iconvFrom), "[[3,\"x\"],[5,\"x\"]]\n");
    }
    // Nothing between the values: no blank, no line break.
    const std::string bytes = ReadBytes(u"\\j8.json");
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
    EXPECT_EQ(bytes.rfind("[{\"ID\":3,\"NAME\":\"Ana & <Bo>\",", 0), 0u);
    EXPECT_EQ(ReadBytes(u"\\j16.json").rfind("\xFF\xFE", 0), 0u);
}

TEST_F(ExportCommandsOnPageTest, JsonRowFormsAndEmptyResults)
{
    struct FormCase {
        const char* name;
        const char16_t* sql;
        const char16_t* rowForm;
        const char16_t* memberName;
        const char16_t* items;
        const char* expected;
    };
    // Two rows with form 0 give one object, from A1. Without rows form 1 gives an empty array and
    // form 0 gives null. A member name writes no braces of its own, so the loop below adds them
    // through prefix and suffix. Without a query one row is made, whose missing column reads as
    // empty, so q stays q. In the last case the quote, the backslash and the line break are
    // escaped, while the slash and the accented letter are not.
    const std::vector<FormCase> cases = {
        {"values", u"Select CODE From ITEM Order By CODE", u"2", u"", u"1§§1§COL_EXPORT(1°2011)§-1§§1",
         "[\"A1\",\"B2\"]"},
        {"two values per row", u"Select CODE, QTY From ITEM Order By CODE", u"2", u"",
         u"1§§1§COL_EXPORT(1°2011)§-1§§1¦1§§2§COL_EXPORT(1°2012)§§§2", "[\"A1\",3,\"B2\",5]"},
        {"first row only", u"Select CODE From ITEM Order By CODE", u"0", u"", u"1§\"c\"§1§COL_EXPORT(1°2011)§-1§§1",
         "{\"c\":\"A1\"}"},
        {"no rows as array", u"Select CODE From ITEM Where 0", u"1", u"", u"1§\"c\"§1§\"x\"§-1§§1", "[]"},
        {"no rows as object", u"Select CODE From ITEM Where 0", u"0", u"", u"1§\"c\"§1§\"x\"§-1§§1", "null"},
        {"member name", u"Select CODE From ITEM Order By CODE", u"1", u"\"items\"",
         u"1§\"c\"§1§COL_EXPORT(1°2011)§-1§§1", "{\"items\":[{\"c\":\"A1\"},{\"c\":\"B2\"}]}"},
        {"no query makes one row", u"", u"1", u"", u"1§\"c\"§1§\"q\"°101+°101COL_EXPORT(1°2011)§-1§§1",
         "[{\"c\":\"q\"}]"},
        {"escapes", u"Select 'a' || char(34) || 'b' || char(92) || 'c' || char(10) || '/\u00e9'", u"2", u"", u"1§§1§COL_EXPORT(1°2011)§-1§§1",
         "[\"a\\\"b\\\\c\\n/\u00e9\"]"},
    };
    std::vector<Row> rows;
    int variable = 10;
    for (const FormCase& c : cases) {
        const CString prefix = CString(c.memberName).IsEmpty() ? CString() : Literal(u"{");
        const CString suffix = CString(c.memberName).IsEmpty() ? CString() : Literal(u"}");
        const CString sql = c.sql;
        // The counter is raised here and used again by the report below, so each case has a
        // variable of its own, from 11 on. An absent query has to stay an empty field; Literal
        // would turn it into a quoted empty text.
        rows.push_back(Structure(kJsonExport, {JsonLevel(u"0", u"", u"VAR(" + IntToString(++variable) + u")",
                                                         sql.IsEmpty() ? sql : Literal(sql), prefix, c.memberName,
                                                         c.rowForm, suffix, c.items)}));
        rows.push_back(Report({(u"VAR(" + IntToString(variable) + u")").GetString(), u"ERRORCODE"}));
    }
    const std::vector<Reports> results = RunAll({rows});
    // All cases share one page, so results has one entry with a report for each case. The size is
    // asserted before the loop indexes into it.
    ASSERT_EQ(results[0].size(), cases.size());
    for (size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(cases[index].name);
        EXPECT_EQ(results[0][index][0].ToUtf8(), cases[index].expected);
        EXPECT_EQ(results[0][index][1], u"0");
    }
}

TEST_F(ExportCommandsOnPageTest, JsonExportNestingLimitsAndBounds)
{
    // The same numbering as in XmlChain, with two differences: row form 0 makes each level an
    // object and not an array, so the jq path needs no indexes, and l is a number item, so it
    // comes back without quotes.
    auto chain = [](int definitions, const CString& file) {
        std::vector<CString> levels;
        for (int index = 1; index <= definitions; ++index) {
            const CString items = index < definitions ? u"1§\"l\"§2§" + IntToString(index - 1) + u"§§§2¦3§\"sub\"§§" +
                                                            IntToString(index + 1) + u"§§§"
                                                      : u"1§\"l\"§2§" + IntToString(index - 1) + u"§§§2";
            levels.push_back(JsonLevel(u"1", u"3", index == 1 ? Literal(file) : CString(), u"", u"", u"", u"0", u"",
                                       items));
        }
        return levels;
    };
    // Ten definitions are accepted and eleven refused, as in XML. The third structure asks for
    // level 0, which is out of bounds because levels count from 1, and the fourth names itself
    // through kind 4.
    const std::vector<Reports> results = RunAll({
        {Structure(kJsonExport, chain(10, u"\\j9.json")), ErrorReport()},
        {Structure(kJsonExport, chain(11, u"\\j10.json")), ErrorReport()},
        {Structure(kJsonExport, {JsonLevel(u"1", u"3", Literal(u"\\jb.json"), u"", u"", u"", u"0", u"",
                                           u"4§\"sub\"§§0§§§")}),
         ErrorReport()},
        {Structure(kJsonExport, {JsonLevel(u"1", u"3", Literal(u"\\jself.json"), u"", u"", u"", u"0", u"",
                                           u"4§\"sub\"§§1§§§")}),
         ErrorReport()},
    });
    EXPECT_EQ(Describe(results[0][0]), "[0][][][0]");
    EXPECT_EQ(Jq(u"\\j9.json", ".sub.sub.sub.sub.sub.sub.sub.sub.sub.l"), "9\n");
    // The text matches the XML one except for the line break that XML adds at its end, so the two
    // expected strings cannot be shared.
    EXPECT_EQ(Describe(results[1][0]), "[-1][1.2146][Too many sublevels in export structure!][0]");
    EXPECT_FALSE(std::filesystem::exists(platform::ResolvePath(u"\\j10.json")));
    EXPECT_EQ(Describe(results[2][0]), "[-1][1.2149][Error parsing action!\r\nAction index 0 out of bounds.][0]");
    // A level that runs itself at its own level would never end: refused like a level
    // too deep.
    EXPECT_EQ(Describe(results[3][0]), "[-1][1.2146][Too many sublevels in export structure!][0]");
}

TEST_F(ExportCommandsOnPageTest, JsonLevelSharingItsTableEndsAfterANestedQueryReplacedIt)
{
    const CString top = JsonLevel(u"0", u"", u"VAR(5)", Literal(u"Select CODE From ITEM Order By CODE"), u"", u"",
                                  u"1", u"",
                                  u"1§\"before\"§1§COL_EXPORT(1°2011)§-1§§1¦4§\"shared\"§§2§§§¦"
                                  u"1§\"after\"§1§COL_EXPORT(1°2011)§-1§§1");
    const CString shared = JsonLevel(u"", u"", u"", Literal(u"Select 'X' Union All Select 'Y'"), u"", u"", u"2", u"",
                                     u"1§§1§COL_EXPORT(1°2011)§-1§§1");
    const std::vector<Reports> results =
        RunAll({{Structure(kJsonExport, {top, shared}), Report({u"VAR(5)", u"ERRORCODE"})}});
    // The item after the shared level gives an empty text and not null, because it has an
    // expression that merely finds no cell. The array closes after one object: the row B2 is not
    // reached.
    EXPECT_EQ(Describe(results[0][0]), "[[{\"before\":\"A1\",\"shared\":[\"X\",\"Y\"],\"after\":\"\"}]][0]");
}

// ---- Columns read inside functions and parentheses ---------------------------------------

TEST_F(ExportCommandsOnPageTest, XmlItemsReadColumnsInsideFunctionsAndParentheses)
{
    // Inside a call or a parenthesised operand, COL_EXPORT( stands one level deeper and
    // its arguments are cut at that level's separator.
    const CString master = XmlLevel(
        u"1", u"3", Literal(u"\\fx.xml"), Literal(u"Select CODE, NAME, QTY, PRICE From ITEM Order By CODE"),
        Literal(u"<Items>"), Literal(u"Item"), u"\"code\"§LOWERCASE(COL_EXPORT(1°2021))", Literal(u"</Items>"),
        Literal(u","),
        u"1§\"Fill\"§1§COMPLETE(\"\"°201\"x\"°201COL_EXPORT(1°2023))§-1§¦"
        u"1§\"Upper\"§1§UPPERCASE(COL_EXPORT(1°2022))§-1§¦"
        u"1§\"Price\"§2§ROUND(COL_EXPORT(1°2024)°2011)§§¦"
        u"1§\"Length\"§1§LENGTH(COL_EXPORT(1°2022))§-1§¦"
        u"1§\"Joined\"§1§(COL_EXPORT(1°2021)°102+°102\"-\"°102+°102COL_EXPORT(1°2023))§-1§¦"
        u"1§\"Twice\"§2§(COL_EXPORT(1°2023)°102*°1022)§§¦"
        u"1§\"Nested\"§1§UPPERCASE(LEFT(COL_EXPORT(1°2032)°2023))§-1§¦"
        // Cut at the top level's separator, the arguments are one text: no column.
        u"1§\"TopSeparator\"§1§UPPERCASE(COL_EXPORT(1°2012))§-1§¦"
        u"3§\"Detail\"§§2§§");
    // The detail level's query is built from the enclosing row through a call; its items
    // read its own row and the enclosing one through calls.
    const CString detail = XmlLevel(
        u"", u"", u"", u"\"Select QTY From ITEM Where CODE='\"°101+°101UPPERCASE(COL_EXPORT(1°2021))°101+°101\"'\"",
        u"", Literal(u"Qty"), u"", u"", u"",
        u"1§\"n\"§1§COMPLETE(COL_EXPORT(2°2021)°201\"0\"°2013°2011°2010)§-1§¦"
        u"1§\"of\"§1§LOWERCASE(COL_EXPORT(1°2021))§-1§");
    // Both levels run on one page. The detail query is worked out again for each row of the
    // master, which is why its results below differ between the two items.
    const std::vector<Reports> results = RunAll({{Structure(kXmlExport, {master, detail}), ErrorReport()}});
    EXPECT_EQ(Describe(results[0][0]).substr(0, 7), "[0][][]");
    int status = -1;
    Shell("xmllint --noout '" + HostPath(u"\\fx.xml") + "'", &status);
    ASSERT_EQ(status, 0) << ReadBytes(u"\\fx.xml");
    // The two texts are for the rows A1 and B2. The quantity 3 pads an empty text to xxx and 5 to
    // xxxxx. Rounding 12.25 to one decimal gives 12.3, written with the level's comma. The length
    // counts characters and not bytes: the second name has 16, its last two outside ASCII. In the
    // detail, COMPLETE fills the quantity 3 with zeros in front to 003.
    const struct {
        const char* path;
        const char* first;
        const char* second;
    } expected[] = {
        {"@code", "a1", "a1"},  // attributes are worked out once, on the first row
        {"Fill", "xxx", "xxxxx"},
        {"Upper", "ANA & <BO>", "O'BRIEN \"Q\" \\ \u00c9\u20ac"},
        {"Price", "1,5", "12,3"},
        {"Length", "10", "16"},
        {"Joined", "A1-3", "B2-5"},
        {"Twice", "6", "10"},
        {"Nested", "ANA", "O'B"},
        {"TopSeparator", "", ""},
        {"Detail/Qty/n", "003", "005"},
        {"Detail/Qty/of", "a1", "b2"},
    };
    EXPECT_EQ(XPath(u"\\fx.xml", "count(/Items/Item)"), "2");
    for (const auto& e : expected) {
        SCOPED_TRACE(e.path);
        EXPECT_EQ(XPath(u"\\fx.xml", std::string("string(/Items/Item[1]/") + e.path + ")"), e.first);
        EXPECT_EQ(XPath(u"\\fx.xml", std::string("string(/Items/Item[2]/") + e.path + ")"), e.second);
    }
    // An empty text was expected for this item above, and an absent element would have given the
    // same. The count shows that the element is there and that its column was not found.
    EXPECT_EQ(XPath(u"\\fx.xml", "count(/Items/Item[1]/TopSeparator)"), "1");
}

TEST_F(ExportCommandsOnPageTest, JsonItemsReadColumnsInsideFunctionsAndParentheses)
{
    // The same expressions as in the XML test, with a JSON type at the end of each item. Price,
    // length and twice have type 2 and must come back as numbers, the others as texts.
    const CString items = u"1§\"fill\"§1§COMPLETE(\"\"°201\"x\"°201COL_EXPORT(1°2023))§-1§§1¦"
                          u"1§\"lower\"§1§LOWERCASE(COL_EXPORT(1°2021))§-1§§1¦"
                          u"1§\"price\"§2§ROUND(COL_EXPORT(1°2024)°2011)§§§2¦"
                          u"1§\"length\"§2§LENGTH(COL_EXPORT(1°2022))§§§2¦"
                          u"1§\"joined\"§1§(COL_EXPORT(1°2021)°102+°102\"-\"°102+°102COL_EXPORT(1°2023))§-1§§1¦"
                          u"1§\"twice\"§2§(COL_EXPORT(1°2023)°102*°1022)§§§2¦"
                          u"1§\"nested\"§1§UPPERCASE(LEFT(COL_EXPORT(1°2032)°2023))§-1§§1";
    const CString top = JsonLevel(u"1", u"3", Literal(u"\\fx.json"),
                                  Literal(u"Select CODE, NAME, QTY, PRICE From ITEM Order By CODE"), u"", u"", u"1",
                                  u"", items);
    const std::vector<Reports> results = RunAll({{Structure(kJsonExport, {top}), ErrorReport()}});
    EXPECT_EQ(Describe(results[0][0]).substr(0, 7), "[0][][]");
    int status = -1;
    // The output is thrown away because the exit status is all that counts here. With -e jq also
    // ends with an error when the result is null or false, so an export that wrote a bare null
    // would be caught too.
    Shell("jq -e . '" + HostPath(u"\\fx.json") + "' > /dev/null", &status);
    ASSERT_EQ(status, 0) << ReadBytes(u"\\fx.json");
    // Each row is gathered into one array so that a single comparison covers all seven items. The
    // rounded price is 12.3 with a point: there is no decimal separator in a JSON level.
    EXPECT_EQ(Jq(u"\\fx.json", "[.[] | [.fill, .lower, .price, .length, .joined, .twice, .nested]]"),
              "[[\"xxx\",\"a1\",1.5,10,\"A1-3\",6,\"ANA\"],[\"xxxxx\",\"b2\",12.3,16,\"B2-5\",10,\"O'B\"]]\n");
}

}  // namespace
}  // namespace on_page_test
