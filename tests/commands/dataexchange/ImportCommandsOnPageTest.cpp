// The imports and the JSON value commands as a project runs them: MFACT rows of a
// fixture project's page run by the real executor, reading real files made here or by
// independent tools (jq, iconv); the rows that arrive are read back by the sqlite3 shell
// from a plain copy of the data database, with M_SYN and the integrity check.
#include "ActionRowsOnPage.h"

#include "actions/ReferenceAssignment.h"
#include "commands/dataexchange/ImportRowWriter.h"
#include "commands/dataexchange/TextImport.h"
#include "foundation/Conversions.h"
#include "foundation/TextEscapes.h"

#include <jansson.h>
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace on_page_test {
namespace {

using Reports = std::vector<std::vector<CString>>;

std::string Shell(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, read);
        pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file << bytes;
}

class ImportCommandsOnPageTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        project.AddDataTable(1, u"ITEMS", {{u"CODE", 1, u"20", u"0", true}, {u"NAME", 1}, {u"QTY", 3, u"10", u"2"}});
        project.AddDataTable(2, u"LINES", {{u"CODE", 1, u"20", u"0", true}, {u"ITEM", 1}, {u"DEPTH", 2, u"8"}});
    }

    std::filesystem::path Host(const char* name) const { return project.DeviceRoot() / "Shop" / name; }

    // The sqlite3 shell's answer on a plain (unkeyed) copy of the import tables; the data
    // database itself is keyed.
    std::string ShellQuery(const std::string& sql)
    {
        const std::filesystem::path plain = Host("Plain.db");
        std::filesystem::remove(plain);
        project.QueryData(u"Attach Database ? As plain Key ''", {CString(plain.string())});
        project.QueryData(u"Create Table plain.ITEMS As Select * From ITEMS");
        project.QueryData(u"Create Table plain.LINES As Select * From LINES");
        project.QueryData(u"Detach Database plain");
        return Shell("sqlite3 '" + plain.string() + "' \"" + sql + "\"");
    }

    // The data database after the import, and no transaction left open on it.
    void ExpectIntact()
    {
        EXPECT_EQ(project.QueryData(u"PRAGMA integrity_check"), (Rows{{u"ok"}}));
        EXPECT_TRUE(sqlite3_get_autocommit(data.Handle()) != 0) << "a savepoint was left open";
    }
};

// ---- Delimited text ----------------------------------------------------------------------

// CODE text, NAME text, QTY number into a numeric column.
CString TextFields()
{
    return Fields(u"COL(CODE)§1§-1§0§0§1§¦COL(NAME)§1§-1§0§0§1§¦COL(QTY)§2§-1§1§0§3§");
}

Row TextImport(const char16_t* file, const CString& fieldList, const char16_t* stop = u"0")
{
    return {245, Fields(u"\"") + file + Fields(u"\"¤TBL(ITEMS)¤¤\"<13><10>\"¤\";\"¤\",\"¤") + stop + Fields(u"¤1¤") +
                     fieldList + Fields(u"¤¤0¤0")};
}

TEST_F(ImportCommandsOnPageTest, DelimitedFileArrivesRowForRowAndInjectionFailsOnlyItsRecord)
{
    WriteFile(Host("in.csv"), "A1;Ana;3,5\r\nB2;it's;12\r\nX1;bad;1),('N',2\r\nX2;worse;0 Or 1=1\r\nC3;  Cy  ;\r\nD4;Dee");
    const Reports reports = RunRows({TextImport(u"\\Shop\\in.csv", TextFields()),
                                     Report({u"ERRORCODE", u"IERRORCODE", u"RECORDCOUNT"})});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0][0], u"-103");
    EXPECT_EQ(reports[0][1], u"1.866");
    EXPECT_EQ(reports[0][2], u"6") << "failed records count too";
    EXPECT_EQ(ShellQuery("select CODE||'|'||NAME||'|'||QTY||'|'||M_SYN from ITEMS order by CODE"),
              "A1|Ana|3.5|N\nB2|it's|12|N\nC3|Cy|0|N\nD4|Dee|0|N");
    EXPECT_EQ(ShellQuery("select count(*) from ITEMS"), "4");
    ExpectIntact();
    EXPECT_TRUE(std::filesystem::exists(Host("in.csv"))) << "a failed import keeps its source file";
}

// A UTF-8 file cut inside its last character at the reader's block of 10,000 bytes
// imported none of its records and said it succeeded: every record arrives, the last one
// with the cut character as one malformed unit.
TEST_F(ImportCommandsOnPageTest, AUtf8FileCutInsideItsLastCharacterImportsEveryRecord)
{
    std::string text;
    int records = 0;
    while (text.size() < 9900) {
        char line[32];
        std::snprintf(line, sizeof line, "A%04d;Name\r\n", ++records);
        text += line;
    }
    text += "Z9999;";
    ++records;
    text += std::string(9999 - text.size(), 'p') + "\xC3";  // 10,000 bytes, the last a lead byte
    ASSERT_EQ(text.size(), 10000u);
    WriteFile(Host("cut.csv"), "\xEF\xBB\xBF" + text);
    const Reports reports = RunRows({TextImport(u"\\Shop\\cut.csv", Fields(u"COL(CODE)§1§-1§0§0§1§¦COL(NAME)§1§-1§0§0§1§")),
                                     Report({u"ERRORCODE", u"RECORDCOUNT"})});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0][0], u"0");
    EXPECT_EQ(ShellQuery("select count(*) from ITEMS"), std::to_string(records));
    EXPECT_EQ(ShellQuery("select substr(NAME, 1, 3) from ITEMS where CODE='Z9999'"), "ppp");
    ExpectIntact();
}

TEST_F(ImportCommandsOnPageTest, StopAtFirstFailureKeepsEarlierRows)
{
    WriteFile(Host("in.csv"), "A1;Ana;1\r\nX1;bad;1),('N',2\r\nB2;Bo;2\r\n");
    const Rows schema = project.QueryData(u"Select type, name, sql From sqlite_master Order By name");
    ASSERT_FALSE(schema.empty());
    const Reports reports =
        RunRows({TextImport(u"\\Shop\\in.csv", TextFields(), u"1"), Report({u"ERRORCODE", u"IERRORCODE", u"RECORDCOUNT"})});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"-103", u"1.863", u"1"}));
    EXPECT_EQ(ShellQuery("select group_concat(CODE) from ITEMS"), "A1");
    ExpectIntact();
    // The value that tried to close the statement made no table, index or view.
    EXPECT_EQ(project.QueryData(u"Select type, name, sql From sqlite_master Order By name"), schema);
}

TEST_F(ImportCommandsOnPageTest, FixedWidthsOfNoCharactersAreRefusedAndTheFileStays)
{
    WriteFile(Host("fixed.txt"), "abc");
    const Reports reports = RunRows(
        {{245, Fields(u"\"\\Shop\\fixed.txt\"¤TBL(ITEMS)¤¤¤¤¤0¤0¤COL(CODE)§1§0§0§0§1§¤¤0¤1")},
         Report({u"ERRORCODE", u"IERRORCODE"})});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"-1", u"1.867"}));
    EXPECT_TRUE(std::filesystem::exists(Host("fixed.txt")));
}

TEST_F(ImportCommandsOnPageTest, SuccessfulImportDeletesTheSourceOnRequest)
{
    WriteFile(Host("ok.csv"), "A1;Ana;1\r\n\r\nB2;Bo;2");
    const Reports reports = RunRows(
        {{245, Fields(u"\"\\Shop\\ok.csv\"¤TBL(LINES)¤¤\"<13><10>\"¤\";\"¤¤0¤0¤COL(CODE)§1§-1§0§0§1§¦COL(ITEM)§1§-1§0§0§1§"
                      u"¦COL(DEPTH)§2§-1§0§0§2§¤¤1¤1")},
         Report({u"ERRORCODE", u"RECORDCOUNT"})});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0", u"3"}));
    EXPECT_FALSE(std::filesystem::exists(Host("ok.csv")));
    // The empty line is a record of empty fields; insert-or-replace lets it stand.
    EXPECT_EQ(ShellQuery("select CODE||'|'||DEPTH from LINES order by CODE"), "|0\nA1|1\nB2|2");
}

// A release refused twice rolls its batch back and leaves no transaction open; the batches
// released before it stay, and RECORDCOUNT counts the records that stayed. The fault: the
// count still held the records rolled back, as if they were in the table.
TEST_F(ImportCommandsOnPageTest, FailedReleaseRollsTheBatchBackAndLeavesNoTransactionOpen)
{
    // A deferred foreign key lets every insert pass and refuses the release that commits.
    project.QueryData(u"Create Table PARENT(ID Text Primary Key)");
    project.QueryData(u"Insert Into PARENT Values('p')");
    project.QueryData(u"Create Table CHILD(M_SYN Text, ID Text, PID Text References PARENT(ID) Deferrable Initially "
                      u"Deferred)");
    struct Case {
        const char* name;
        int kept;     // records whose parent exists, in the first batches
        int refused;  // records whose parent does not, in the last
    };
    // The first release comes after 10,000 records.
    const Case cases[] = {{"the only batch refused", 0, 2}, {"the second batch refused", 10000, 3}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::string lines;
        for (int record = 0; record < cases[i].kept + cases[i].refused; ++record)
            lines += std::to_string(record) + (record < cases[i].kept ? ";p\r\n" : ";none\r\n");
        const std::string file = "child" + std::to_string(i) + ".csv";
        WriteFile(Host(file.c_str()), lines);
        AddCasePage(static_cast<int>(i) + 1,
                    {{245, u"\"\\Shop\\" + CString(file) +
                               Fields(u"\"¤TBL(CHILD)¤¤\"<13><10>\"¤\";\"¤¤0¤0¤"
                                      u"COL(ID)§1§-1§0§0§1§¦COL(PID)§1§-1§0§0§1§¤¤0¤1")},
                     Report({u"ERRORCODE", u"IERRORCODE", u"RECORDCOUNT"})});
    }
    OpenProjectAndData();
    ASSERT_EQ(sqlite3_exec(data.Handle(), "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr), SQLITE_OK);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        project.QueryData(u"Delete From CHILD");
        const Reports reports = RunCase(static_cast<int>(i) + 1);
        ASSERT_EQ(reports.size(), 1u);
        const CString kept = IntToString(cases[i].kept);
        EXPECT_EQ(reports[0], (std::vector<CString>{u"-106", u"1.865", kept}));
        EXPECT_TRUE(sqlite3_get_autocommit(data.Handle()) != 0) << "the data database stayed inside a transaction";
        EXPECT_EQ(project.QueryData(u"Select Count(*) From CHILD"), (Rows{{kept}}));
        EXPECT_TRUE(std::filesystem::exists(Host(("child" + std::to_string(i) + ".csv").c_str())))
            << "no deletion after a failed release";
    }
}

// A failure that ends an import is what the run reports, also when releasing the savepoint
// fails afterwards: the text import stopping at its first failed insert, and XML and JSON
// levels whose nested level failed. Rows of the top level refer to a parent that does not
// exist through a deferred foreign key, so the release is refused.
TEST_F(ImportCommandsOnPageTest, AFailureThatEndsTheImportIsKeptWhenTheReleaseFails)
{
    project.QueryData(u"Create Table PARENT(ID Text Primary Key)");
    project.QueryData(u"Create Table ORDERS(M_SYN Text, CODE Text Unique, PID Text References PARENT(ID) "
                      u"Deferrable Initially Deferred)");
    WriteFile(Host("twice.csv"), "1;none\r\n1;none\r\n");
    WriteFile(Host("orders.xml"), "<orders><order id='O1' p='none'><lines><line n='1'/></lines></order>"
                                  "<order id='O2' p='none'><lines><line n='2'/><line n='2'/></lines></order></orders>");
    WriteFile(Host("orders.json"), R"({"orders":[{"id":"O1","p":"none","lines":[{"n":"3"}]},)"
                                   R"({"id":"O2","p":"none","lines":[{"n":"4"},{"n":"4"}]}]})");
    const CString xmlOrders = Fields(u"1¤\"\\Shop\\orders.xml\"¤TBL(ORDERS)¤0¤\"orders\"¤\"order\"¤"
                                     u"\"id\"§1§1§COL(CODE)§0§¦\"p\"§1§1§COL(PID)§0§¤¤0¤0¤0¤3§\"lines\"§0§0§0§2§0§¤");
    const CString xmlLines = Fields(u"¤¤TBL(LINES)¤0¤¤\"line\"¤\"n\"§1§1§COL(CODE)§0§¤¤1¤0¤0¤¤");
    const CString jsonOrders = Fields(u"1¤\"\\Shop\\orders.json\"¤TBL(ORDERS)¤¤\"orders\"¤¤0¤0¤0¤"
                                      u"1§\"id\"§0§1§1§COL(CODE)§0§¦1§\"p\"§0§1§1§COL(PID)§0§¦3§\"lines\"§0§0§0§2§0§¤");
    const CString jsonLines = Fields(u"¤¤TBL(LINES)¤¤¤¤1¤0¤0¤1§\"n\"§0§1§1§COL(CODE)§0§¤");
    const Row report = Report({u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"});
    AddCasePage(1, {{245, Fields(u"\"\\Shop\\twice.csv\"¤TBL(ORDERS)¤¤\"<13><10>\"¤\";\"¤¤1¤0¤"
                                 u"COL(CODE)§1§-1§0§0§1§¦COL(PID)§1§-1§0§0§1§¤¤0¤0")},
                    report, {434, xmlOrders + u'\x01' + xmlLines}, report, {567, jsonOrders + u'\x01' + jsonLines},
                    report});
    OpenProjectAndData();
    ASSERT_EQ(sqlite3_exec(data.Handle(), "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr), SQLITE_OK);
    const Reports reports = RunCase(1);
    ASSERT_EQ(reports.size(), 3u);
    const char16_t* locations[] = {u"1.863", u"1.1518", u"1.2143"};
    for (size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reports[i][0], u"-103") << reports[i][2].ToUtf8();
        EXPECT_EQ(reports[i][1], locations[i]);
        EXPECT_EQ(reports[i][2].Left(38), CString(u"Error inserting record into database!\r"));
    }
    EXPECT_TRUE(sqlite3_get_autocommit(data.Handle()) != 0) << "the data database stayed inside a transaction";
    EXPECT_EQ(project.QueryData(u"Select Count(*) From ORDERS"), (Rows{{u"0"}})) << "the refused release let go";
}

// ---- Records and fields on a buffer --------------------------------------------------------

struct RecordCase {
    const char* name;
    std::u16string text;
    dataexchange::TextLayout layout;
    std::vector<std::vector<std::u16string>> records;
};

TEST(TextRecords, MarkersWidthsAndSeparators)
{
    using dataexchange::TextLayout;
    const std::vector<RecordCase> cases = {
        {"last record without end marker", u"a;b\nc;d", TextLayout{u"", u"\n", u";", 0, {0, 0}},
         {{u"a", u"b"}, {u"c", u"d"}}},
        {"empty line is a record", u"a\n\nb\n", TextLayout{u"", u"\n", u";", 0, {0, 0}},
         {{u"a", u""}, {u"", u""}, {u"b", u""}}},
        {"start marker skips what precedes", u"xx<R>1|2\n<R>3|4\n", TextLayout{u"<R>", u"\n", u"|", 0, {0, 0}},
         {{u"1", u"2"}, {u"3", u"4"}}},
        {"start marker never found", u"1|2\n", TextLayout{u"#", u"\n", u"|", 0, {0}}, {}},
        {"longer separator and adjacent separators", u"a::::b\n", TextLayout{u"", u"\n", u"::", 0, {0, 0, 0}},
         {{u"a", u"", u"b"}}},
        {"more fields than the list", u"a;b;c\n", TextLayout{u"", u"\n", u";", 0, {0}}, {{u"a"}}},
        {"fixed widths, incomplete last record dropped", u"ab123cd45", TextLayout{u"", u"", u"", 5, {2, 3}},
         {{u"ab", u"123"}}},
        {"fixed widths inside marked records", u"ab1\nc\n", TextLayout{u"", u"\n", u"", 0, {2, 2}},
         {{u"ab", u"1"}, {u"c", u""}}},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        dataexchange::BufferSource source(c.text);
        dataexchange::TextRecordReader reader(source, c.layout);
        std::vector<std::vector<std::u16string>> records;
        std::u16string record;
        while (reader.NextRecord(record))
            records.push_back(dataexchange::CutTextFields(record, c.layout));
        EXPECT_EQ(records, c.records);
    }
}

// The reader takes its source in blocks of some thousand characters: records, end
// markers and fixed-length records that straddle a block's end read as any other.
TEST(TextRecords, RecordsAcrossTheReadersBlocks)
{
    using dataexchange::TextLayout;
    const std::u16string longField(9000, u'x');
    for (const size_t lead : {8190u, 8191u, 8192u, 16383u}) {
        SCOPED_TRACE(lead);
        const std::u16string first(lead, u'a');
        dataexchange::BufferSource marked(first + u"<EOR>" + longField + u"<EOR>tail");
        const TextLayout markers{u"", u"<EOR>", u";", 0, {0}};
        dataexchange::TextRecordReader reader(marked, markers);
        std::vector<std::u16string> records;
        std::u16string record;
        while (reader.NextRecord(record))
            records.push_back(record);
        EXPECT_EQ(records, (std::vector<std::u16string>{first, longField, u"tail"}));

        const int length = static_cast<int>(lead % 97 + 3);
        std::u16string text;
        for (int i = 0; i < 400; ++i)
            text += std::u16string(static_cast<size_t>(length - 1), static_cast<char16_t>(u'A' + i % 26)) + u"|";
        dataexchange::BufferSource fixed(text + u"AB");
        const TextLayout widths{u"", u"", u"", length, {length}};
        dataexchange::TextRecordReader fixedReader(fixed, widths);
        int count = 0;
        while (fixedReader.NextRecord(record)) {
            ASSERT_EQ(record, text.substr(static_cast<size_t>(count * length), static_cast<size_t>(length)));
            ++count;
        }
        EXPECT_EQ(count, 400) << "the incomplete last record is dropped";
    }
}

TEST(TextRecords, NumberFields)
{
    struct Case {
        const char16_t* field;
        bool carries;
        const char16_t* separator;
        int decimals;
        const char16_t* stored;
    };
    for (const Case& c : std::vector<Case>{{u"12345", false, u"", 2, u"123.45"},
                                           {u"5", false, u"", 2, u".5"},
                                           {u"12,5", true, u",", 0, u"12.5"},
                                           {u"", true, u",", 0, u"0"},
                                           {u"7", false, u"", 0, u"7"}}) {
        EXPECT_EQ(dataexchange::ConvertTextNumber(c.field, c.carries, c.separator, c.decimals), CString(c.stored))
            << CString(c.field).ToUtf8();
    }
}

// ---- JSON and XML ----------------------------------------------------------------------------

TEST_F(ImportCommandsOnPageTest, JsonMadeByJqImportsAndCounts)
{
    const std::string json = Shell(
        "jq -n '{shop:{items:[range(0;40)|{code:(\"J\"+tostring), name:\"it'\"'\"'s \\\"q\\\"\", qty:(.+0.5)}]}}'");
    ASSERT_FALSE(json.empty());
    WriteFile(Host("in.json"), json);
    const Reports reports = RunRows(
        {{567, Fields(u"1¤\"\\Shop\\in.json\"¤TBL(ITEMS)¤\"shop\"¤\"items\"¤¤0¤0¤0¤"
                      u"1§\"code\"§0§1§1§COL(CODE)§0§¦1§\"name\"§0§1§1§COL(NAME)§0§¦1§\"qty\"§0§2§3§COL(QTY)§0§¤")},
         Report({u"ERRORCODE"})});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0][0], u"0");
    EXPECT_EQ(ShellQuery("select count(*) from ITEMS where M_SYN='N'"), "40");
    EXPECT_EQ(ShellQuery("select NAME||'|'||QTY from ITEMS where CODE='J3'"), "it's \"q\"|3.5");
    ExpectIntact();
}

// A document of `levels` objects, each holding the next in member "n".
std::string NestedJson(int levels)
{
    std::string json = "{\"d\":" + std::to_string(levels - 1) + "}";
    for (int depth = levels - 2; depth >= 0; --depth)
        json = "{\"d\":" + std::to_string(depth) + ",\"n\":" + json + "}";
    return json;
}

TEST_F(ImportCommandsOnPageTest, JsonNestsToLevelNineAndFailsAtTen)
{
    // Definition 1 names itself through member "n": each level writes its depth.
    WriteFile(Host("nine.json"), NestedJson(10));
    WriteFile(Host("ten.json"), NestedJson(11));
    const CString structure = Fields(u"¤TBL(LINES)¤¤¤¤0¤0¤1¤"
                                     u"1§\"d\"§0§1§1§COL(CODE)§0§¦1§\"d\"§0§2§2§COL(DEPTH)§0§¦3§\"n\"§0§0§0§1§0§¤");
    const Reports reports = RunRows({{567, Fields(u"1¤\"\\Shop\\nine.json\"") + structure},
                                     Report({u"ERRORCODE"}),
                                     {567, Fields(u"1¤\"\\Shop\\ten.json\"") + structure},
                                     Report({u"ERRORCODE", u"IERRORCODE"})});
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"-1", u"1.2130"}));
    // Levels 0 to 9 wrote their rows, deepest first; the run that reached level 10
    // stopped before any of its rows.
    EXPECT_EQ(ShellQuery("select group_concat(DEPTH) from LINES"), "9,8,7,6,5,4,3,2,1,0");
    ExpectIntact();
}

// 16.7 MB of empty JSON objects took 1.3 GB to parse, 16.7 MB of "<a/>" nearly 1 GB: a
// structured text of more values than the settings allow ([Limits] MaxImportValues, 100
// here) fails as memory does, the parser refusing it before it builds its tree, and
// imports nothing; a smaller one imports whole.
TEST_F(ImportCommandsOnPageTest, StructuredTextsOfTooManyValuesAreRefusedBeforeTheyAreParsed)
{
    std::filesystem::create_directories(project.DeviceRoot() / "Windows");
    WriteFile(project.DeviceRoot() / "Windows" / "qclient.ini", "[Limits]\nMaxImportValues=100\n");
    const auto json = [](int items) {
        std::string text = "{\"items\":[";
        for (int i = 0; i < items; ++i)
            text += (i > 0 ? ",{\"code\":\"J" : "{\"code\":\"J") + std::to_string(i) + "\"}";
        return text + "]}";
    };
    const auto xml = [](int items) {
        std::u16string text = u"\"<r>";
        for (int i = 0; i < items; ++i)
            text += u"<i c='X" + CString::Formatted(u"%d", i).Str() + u"'/>";
        return CString(text + u"</r>\"");
    };
    WriteFile(Host("few.json"), json(10));
    WriteFile(Host("many.json"), json(60));
    const CString jsonStructure = Fields(u"¤TBL(ITEMS)¤¤\"items\"¤¤0¤0¤0¤1§\"code\"§0§1§1§COL(CODE)§0§¤");
    const CString xmlStructure = Fields(u"¤TBL(LINES)¤0¤\"r\"¤\"i\"¤\"c\"§1§1§COL(CODE)§0§¤¤0¤0¤0¤¤");
    const Reports reports = RunRows({{567, Fields(u"1¤\"\\Shop\\few.json\"") + jsonStructure},
                                     Report({u"ERRORCODE"}),
                                     {567, Fields(u"1¤\"\\Shop\\many.json\"") + jsonStructure},
                                     Report({u"ERRORCODE", u"ERRORMSG"}),
                                     {434, Fields(u"2¤") + xml(10) + xmlStructure},
                                     Report({u"ERRORCODE"}),
                                     {434, Fields(u"2¤") + xml(60) + xmlStructure},
                                     Report({u"ERRORCODE", u"ERRORMSG"})});
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"-9995", u"Can not allocate memory"}));
    EXPECT_EQ(reports[2], (std::vector<CString>{u"0"}));
    EXPECT_EQ(reports[3], (std::vector<CString>{u"-9995", u"Can not allocate memory"}));
    EXPECT_EQ(ShellQuery("select count(*) from ITEMS"), "10");
    EXPECT_EQ(ShellQuery("select count(*) from LINES"), "10");
    ExpectIntact();
}

// The commands that read one value of an XML or JSON text parse it whole as the imports
// do: a text of more values than the settings allow (20 here) fails as memory does, the
// parser refusing it, and leaves the targets as they were; a smaller one is read.
TEST_F(ImportCommandsOnPageTest, ValueCommandsRefuseTextsOfTooManyValuesBeforeTheyAreParsed)
{
    std::filesystem::create_directories(project.DeviceRoot() / "Windows");
    WriteFile(project.DeviceRoot() / "Windows" / "qclient.ini", "[Limits]\nMaxImportValues=20\n");
    // 6 and 28 items of XML; 2 and 26 of a JSON object, 3 and 26 of an array.
    std::u16string manyElements = u"<r a='1'>";
    std::u16string manyMembers = u"{\"a\":1";
    std::u16string manyValues = u"[1";
    for (int i = 0; i < 12; ++i)
        manyElements += u"<i>x</i>";
    for (int i = 0; i < 24; ++i) {
        manyMembers += u",\"m" + IntToString(i).Str() + u"\":1";
        manyValues += u",1";
    }
    const std::vector<std::pair<const char16_t*, CString>> documents = {
        {u"VAR(6)", u"<r a='1'><i>x</i></r>"},
        {u"VAR(7)", CString(manyElements + u"</r>")},
        {u"VAR(8)", u"{\"a\":1}"},
        {u"VAR(9)", CString(manyMembers + u"}")},
        {u"VAR(10)", u"[1,2]"},
        {u"VAR(11)", CString(manyValues + u"]")},
    };
    std::vector<Row> rows = {Check(u"documents", [documents](CMyFormDlg& page) {
        for (const auto& [reference, text] : documents)
            AssignToReference(page, reference, text, true, true, nullptr);
    })};
    struct Case {
        int code;
        const char16_t* fields;  // after the document's reference
        const char16_t* few;     // the documents of few and of too many values
        const char16_t* many;
    };
    const char16_t* xml[] = {u"VAR(6)", u"VAR(7)"};
    const char16_t* object[] = {u"VAR(8)", u"VAR(9)"};
    const char16_t* array[] = {u"VAR(10)", u"VAR(11)"};
    const Case cases[] = {
        {271, u"¤\"i\"¤1¤0¤1¤VAR(3)¤2", xml[0], xml[1]},
        {272, u"¤0¤VAR(3)¤VAR(4)¤\";\"", xml[0], xml[1]},
        {273, u"¤\"a\"¤VAR(3)", xml[0], xml[1]},
        {274, u"¤VAR(3)", xml[0], xml[1]},
        {275, u"¤VAR(3)¤VAR(4)¤\";\"", xml[0], xml[1]},
        {276, u"¤0¤VAR(3)", xml[0], xml[1]},
        {277, u"¤\"i\"¤1¤0¤1¤VAR(3)¤2", xml[0], xml[1]},
        {278, u"¤0¤VAR(3)¤VAR(4)¤\";\"", xml[0], xml[1]},
        {533, u"¤\"a\"¤0¤VAR(3)¤VAR(4)", object[0], object[1]},
        {534, u"¤VAR(3)", array[0], array[1]},
        {535, u"¤1¤VAR(3)¤VAR(4)", array[0], array[1]},
        {536, u"¤VAR(3)¤VAR(4)¤\",\"", object[0], object[1]},
    };
    for (const Case& c : cases) {
        for (const bool many : {false, true}) {
            const CString document = many ? c.many : c.few;
            rows.push_back({33, Fields(u"VAR(3)¤1¤\"kept\"")});
            rows.push_back({c.code, document + Fields(c.fields)});
            rows.push_back(Report({u"VAR(3)", u"ERRORCODE", u"ERRORMSG"}));
        }
    }
    const Reports reports = RunRows(rows);
    ASSERT_EQ(reports.size(), 2 * std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].code);
        const std::vector<CString>& few = reports[2 * i];
        ASSERT_EQ(few.size(), 3u);
        EXPECT_EQ(few[1], u"0") << few[2].ToUtf8();
        EXPECT_EQ(reports[2 * i + 1], (std::vector<CString>{u"kept", u"-9995", u"Can not allocate memory"}));
    }
}

// JSONDECODE parses its text as the inside of one JSON string, so unescaped quotes can
// split it into any number of values: past the settings' bound (20 here) the parser
// refuses it unparsed, and inside a command the action fails as memory does, its target
// keeping its value, rather than going on with the text or an empty one. Within the
// bound such a text comes back as it is; an escaped one decodes.
TEST_F(ImportCommandsOnPageTest, JsonDecodeOfTooManyValuesFailsTheActionAsMemoryDoes)
{
    std::filesystem::create_directories(project.DeviceRoot() / "Windows");
    WriteFile(project.DeviceRoot() / "Windows" / "qclient.ini", "[Limits]\nMaxImportValues=20\n");
    // ["a",{},"b"] is 5 values; ["a",{},...,"b"] with 12 objects 27.
    const CString few = u"a\",{},\"b";
    std::u16string many = u"a\"";
    for (int i = 0; i < 12; ++i)
        many += u",{}";
    many += u",\"b";
    const std::vector<Row> rows = {
        Check(u"texts",
              [few, many](CMyFormDlg& page) {
                  AssignToReference(page, u"VAR(6)", few, true, true, nullptr);
                  AssignToReference(page, u"VAR(7)", CString(many), true, true, nullptr);
                  AssignToReference(page, u"VAR(8)", u"x\\u0041", true, true, nullptr);
              }),
        {33, Fields(u"VAR(3)¤1¤\"kept\"")},
        {33, Fields(u"VAR(3)¤1¤JSONDECODE(VAR(6))")},
        Report({u"VAR(3)", u"ERRORCODE"}),
        {33, Fields(u"VAR(3)¤1¤\"kept\"")},
        {33, Fields(u"VAR(3)¤1¤JSONDECODE(VAR(7))")},
        Report({u"VAR(3)", u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"}),
        {33, Fields(u"VAR(3)¤1¤JSONDECODE(VAR(8))")},
        Report({u"VAR(3)"}),
    };
    const Reports reports = RunRows(rows);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], (std::vector<CString>{few, u"0"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"kept", u"-9995", u"Can not allocate memory", u"1.9995"}));
    EXPECT_EQ(reports[2], (std::vector<CString>{u"xA"}));
}

TEST_F(ImportCommandsOnPageTest, Utf16XmlMadeByIconvImportsAndCounts)
{
    std::string xml = "<?xml version=\"1.0\"?><shop><items>";
    for (int i = 0; i < 25; ++i)
        xml += "<ns:item code=\"X" + std::to_string(i) + "\"><name>A &amp; B's</name><qty>" + std::to_string(i) +
               ",25</qty></ns:item>";
    xml += "</items></shop>";
    WriteFile(Host("utf8.xml"), xml);
    Shell("iconv -f UTF-8 -t UTF-16 '" + Host("utf8.xml").string() + "' > '" + Host("in.xml").string() + "'");
    const Reports reports = RunRows(
        {{434, Fields(u"1¤\"\\Shop\\in.xml\"¤TBL(ITEMS)¤1¤\"shop\"¦\"items\"¤\"item\"¤\"code\"§1§1§COL(CODE)§0§¤\",\"¤0¤0¤0¤"
                      u"1§\"name\"§0§1§1§COL(NAME)§0§¦1§\"qty\"§0§2§3§COL(QTY)§0§¤")},
         Report({u"ERRORCODE"})});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0][0], u"0");
    EXPECT_EQ(ShellQuery("select count(*) from ITEMS where M_SYN='N'"), "25");
    EXPECT_EQ(ShellQuery("select NAME||'|'||QTY from ITEMS where CODE='X4'"), "A & B's|4.25");
    ExpectIntact();
}

// An XML file nested deeper than the parser goes, with its rows before the depth, imports
// nothing (the whole file is parsed before the first row); a file of 20,000 rows and an
// attribute of 4 MB arrive whole, the marker root put after the declaration.
TEST_F(ImportCommandsOnPageTest, XmlTooDeepImportsNothingAndLargeFilesArriveWhole)
{
    std::string rows = "<?xml version=\"1.0\"?>\n<r>";
    for (int i = 0; i < 20000; ++i)
        rows += "<i c=\"R" + std::to_string(i) + "\"><n>A &amp; " + std::to_string(i) + "</n></i>\n";
    std::string deep;
    for (int i = 0; i < 1100; ++i)
        deep += "<d>";
    WriteFile(Host("deep.xml"), rows + deep + "x" + "</r>");
    WriteFile(Host("rows.xml"), rows + "<i c=\"H\" n=\"" + std::string(4000000, 'h') + "&lt;\"/></r>");
    const CString structure = Fields(u"¤TBL(ITEMS)¤0¤\"r\"¤\"i\"¤\"c\"§1§1§COL(CODE)§0§¦\"n\"§1§1§COL(QTY)§0§¤¤0¤0¤0¤"
                                     u"1§\"n\"§0§1§1§COL(NAME)§0§¤");
    const Reports reports = RunRows({{434, Fields(u"1¤\"\\Shop\\deep.xml\"") + structure},
                                     Report({u"ERRORCODE", u"ERRORMSG"}),
                                     {434, Fields(u"1¤\"\\Shop\\rows.xml\"") + structure},
                                     Report({u"ERRORCODE"})});
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"-1002", u"Error loading root element from XML structure!"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"0"}));
    EXPECT_EQ(ShellQuery("select count(*)||'|'||count(distinct CODE) from ITEMS where NAME like 'A & %'"), "20000|20000");
    EXPECT_EQ(ShellQuery("select NAME from ITEMS where CODE='R19999'"), "A & 19999");
    EXPECT_EQ(ShellQuery("select length(QTY)||substr(QTY,-2) from ITEMS where CODE='H'"), "4000001h<");
    ExpectIntact();
}

TEST_F(ImportCommandsOnPageTest, XmlInjectionInANumberFailsOnlyItsRow)
{
    const Reports reports = RunRows(
        {{434, Fields(u"2¤\"<r><i c='1' q='1'/><i c='2' q='1),(&apos;N&apos;,2'/><i c='3' q='0 Or 1=1'/><i c='4' q='4'/></r>\""
                      u"¤TBL(ITEMS)¤0¤\"r\"¤\"i\"¤\"c\"§1§1§COL(CODE)§0§¦\"q\"§2§3§COL(QTY)§0§¤¤0¤0¤0¤¤")},
         Report({u"ERRORCODE", u"IERRORCODE"})});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"-103", u"1.1519"}));
    EXPECT_EQ(ShellQuery("select group_concat(CODE) from (select CODE from ITEMS order by CODE)"), "1,4");
    ExpectIntact();
}

TEST_F(ImportCommandsOnPageTest, XmlChildRowsAndPathsThroughEnclosingRows)
{
    WriteFile(Host("orders.xml"),
              "<orders><order id='O1' p='none'><lines><line n='1'/><line n='2'/></lines><info><a.b><c>deep</c></a.b></info>"
              "</order><order id='O2'><lines><line n='3'/></lines></order></orders>");
    // Definition 1 writes orders and hands <lines> to definition 2; its NAME comes from the
    // path info / "a.b"."c". Definition 2 writes lines with the order's id read from level 1.
    const CString orders = Fields(u"1¤\"\\Shop\\orders.xml\"¤TBL(ITEMS)¤0¤\"orders\"¤\"order\"¤\"id\"§1§1§COL(CODE)§0§¤¤0¤0¤0¤"
                                  u"3§\"lines\"§0§0§0§2§0§¤2§1§\"info\"\x07\"a.b\".\"c\"§0§1§1§COL(NAME)§0§");
    const CString lines = Fields(u"¤¤TBL(LINES)¤0¤¤\"line\"¤\"n\"§1§1§COL(CODE)§0§¦\"n\"§2§2§COL(DEPTH)§0§¤¤0¤0¤0¤¤"
                                 u"1§0§\"L\"§0§1§1§COL(ITEM)§0§");
    const Reports reports = RunRows({{434, orders + u'\x01' + lines}, Report({u"ERRORCODE"})});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0"}));
    EXPECT_EQ(ShellQuery("select group_concat(CODE||ITEM||DEPTH) from (select * from LINES order by rowid)"), "1L1,2L2,3L3");
    EXPECT_EQ(ShellQuery("select group_concat(CODE||'|'||NAME) from (select * from ITEMS order by CODE)"), "O1|deep,O2|");
    ExpectIntact();
}

TEST_F(ImportCommandsOnPageTest, JsonMergedLevelAddsTheColumnsOfEveryElement)
{
    const Row setDocument = Check(u"document", [](CMyFormDlg& page) {
        AssignToReference(page, u"VAR(9)", u"{\"code\":\"M1\",\"parts\":[{\"p\":\"x\"},{\"q\":null},{\"n\":5}]}", true,
                          true, nullptr);
    });
    const CString item = Fields(u"2¤VAR(9)¤TBL(ITEMS)¤¤¤¤0¤0¤0¤1§\"code\"§0§1§1§COL(CODE)§0§¦4§\"parts\"§0§0§0§2§0§¤");
    const CString parts = Fields(u"¤¤¤¤¤¤0¤0¤0¤1§\"p\"§0§1§1§COL(NAME)§0§¦1§\"n\"§0§2§3§COL(QTY)§0§¤");
    const Reports reports = RunRows({setDocument, {567, item + u'\x01' + parts}, Report({u"ERRORCODE", u"ERRORMSG"})});
    ASSERT_EQ(reports.size(), 1u);
    // Every element adds the members it holds; an element without them adds nothing.
    EXPECT_EQ(reports[0][0], u"0") << reports[0][1].ToUtf8();
    EXPECT_EQ(ShellQuery("select CODE||'|'||NAME||'|'||QTY from ITEMS"), "M1|x|5");
    ExpectIntact();
}

// A source file read straight into UTF-8 gives the bytes that its UTF-16 text gives, and
// the same result, whatever its encoding: plain ASCII and well-formed UTF-8 stay as they
// are, anything else goes through the text.
TEST_F(ImportCommandsOnPageTest, SourceFilesReadAsUtf8GiveWhatTheirTextGives)
{
    const std::string cases[] = {
        "",
        "{\"a\":[1,2]}",
        "\xEF\xBB\xBF{\"n\":\"\xC3\xA9\xF0\x9D\x84\x9E\"}",        // UTF-8 with a character past U+FFFF
        "\xEF\xBB\xBF{\"n\":\"\xC3\x28\xED\xA0\x80\"}",             // ill-formed UTF-8 after the mark
        "{\"n\":\"caf\xE9\"}",                                          // bytes without a mark
        "\xFF\xFE{\0\"\0a\0\"\0:\0\x01\xD8}\0",                         // UTF-16 with a lone surrogate
        std::string("{\"a\":\"x\0y\"}", 11),                            // a zero byte
        "\xFF\xFE{",                                                     // UTF-16 with an odd byte
    };
    int index = 0;
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(index);
        const std::string name = "source" + std::to_string(index++) + ".json";
        WriteFile(Host(name.c_str()), bytes);
        const CString path = u"\\Shop\\" + CString::FromUtf8(name);
        const dataexchange::SourceFile text = dataexchange::ReadSourceFile(path);
        const dataexchange::SourceBytes utf8 = dataexchange::ReadSourceFileUtf8(path);
        EXPECT_EQ(utf8.result, text.result);
        EXPECT_EQ(utf8.utf8, StringToUtf8(text.text));
    }
    EXPECT_EQ(dataexchange::ReadSourceFileUtf8(u"\\Shop\\missing.json").result, dataexchange::SourceFile::NotOpened);
}

// A JSON file that breaks anywhere, however late, imports nothing: the whole document is
// read before the first row, and the failure is jansson's own message for the text (line,
// column, reason). Nesting as deep as the library allows, and a value of 5 MB, arrive.
TEST_F(ImportCommandsOnPageTest, JsonFaultsAnywhereImportNothingAndDeepOrHugeValuesArrive)
{
    std::string rows = "{\"items\":[";
    for (int i = 0; i < 2000; ++i)
        rows += "{\"code\":\"R" + std::to_string(i) + "\",\n\"name\":\"x\"},";
    const std::string deep = std::string(3000, '[') + std::string(3000, ']');
    const std::vector<std::string> broken = {
        rows + "{\"code\":\"R\"",                                   // cut inside the last item
        rows + "{\"code\":\"R\"} x]}",                              // a stray token after many rows
        rows + "{\"code\":\"\\u0000\"}]}",                           // a zero character
        rows + "{\"code\":1e999}]}",                                // a number past the reals
        rows + "{\"code\":\"A\"}]} {}",                               // a second document
        "{\"items\":" + deep + "}",                                  // nested past the library's limit
    };
    const CString structure =
        Fields(u"¤TBL(ITEMS)¤¤\"items\"¤¤0¤0¤0¤1§\"code\"§0§1§1§COL(CODE)§0§¦1§\"name\"§0§1§1§COL(NAME)§0§¤");
    std::vector<Row> runs;
    std::vector<CString> expected;
    for (size_t i = 0; i < broken.size(); ++i) {
        const std::string name = "broken" + std::to_string(i) + ".json";
        WriteFile(Host(name.c_str()), broken[i]);
        runs.push_back({567, Fields(u"1¤\"\\Shop\\") + CString::FromUtf8(name) + u"\"" + structure});
        runs.push_back(Report({u"ERRORCODE", u"ERRORMSG"}));
        json_error_t error;
        EXPECT_EQ(json_loads(broken[i].c_str(), 0, &error), nullptr);
        expected.push_back(u"Error loading JSON structure!\r\n" + FormatJsonError(error));
    }
    // 2048 values deep (the object, the array, the item, 2044 arrays and the number) and
    // a name of 4,999,000 characters, escapes among them.
    const std::string deepest = std::string(2044, '[') + "7" + std::string(2044, ']');
    std::string huge;
    for (int i = 0; i < 1000000; ++i)
        huge += i % 1000 == 0 ? "\\\"abc" : "abcde";
    const std::string whole =
        "{\"items\":[{\"code\":\"D\",\"name\":" + deepest + "},{\"code\":\"H\",\"name\":\"" + huge + "\"}]}";
    json_error_t error;
    json_t* parsed = json_loads(whole.c_str(), 0, &error);
    EXPECT_NE(parsed, nullptr) << error.text;
    json_decref(parsed);
    WriteFile(Host("deep.json"), whole);
    runs.push_back({567, Fields(u"1¤\"\\Shop\\deep.json\"") + structure});
    runs.push_back(Report({u"ERRORCODE"}));
    const Reports reports = RunRows(runs);
    ASSERT_EQ(reports.size(), broken.size() + 1);
    for (size_t i = 0; i < broken.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reports[i], (std::vector<CString>{u"-2001", expected[i]}));
    }
    EXPECT_EQ(reports.back(), (std::vector<CString>{u"0"}));
    EXPECT_EQ(ShellQuery("select count(*) from ITEMS where CODE like 'R%'"), "0");
    EXPECT_EQ(ShellQuery("select NAME from ITEMS where CODE='D'"), deepest);
    EXPECT_EQ(ShellQuery("select length(NAME)||substr(NAME,1,6) from ITEMS where CODE='H'"), "4999000\"abcab");
    ExpectIntact();
}

// ---- JSON values ---------------------------------------------------------------------------

TEST_F(ImportCommandsOnPageTest, JsonValueCommandsAgreeWithJq)
{
    const std::string json =
        Shell("jq -nc '{name:\"yes\", n:2.50, big:12345678901, t:true, z:null, o:{a:{deep:\"x\"}}, l:[1,\"two\",{k:3}]}'");
    WriteFile(Host("doc.json"), json);
    // The document reaches the commands through VAR(9), as a project's variable holds it.
    const Row setDocument = Check(u"document", [json](CMyFormDlg& page) {
        AssignToReference(page, u"VAR(9)", CString::FromUtf8(json), true, true, nullptr);
    });
    const CString text = u"VAR(9)";
    const auto get = [&](const char16_t* member, const char16_t* nested) {
        return Row{533, text + Fields(u"¤\"") + member + Fields(u"\"¤") + nested + Fields(u"¤VAR(1)¤VAR(2)")};
    };
    const Reports reports = RunRows({
        setDocument,
        get(u"name", u"0"), Report({u"VAR(1)", u"VAR(2)"}),
        get(u"n", u"0"), Report({u"VAR(1)", u"VAR(2)"}),
        get(u"big", u"0"), Report({u"VAR(1)", u"VAR(2)"}),
        get(u"t", u"0"), Report({u"VAR(1)", u"VAR(2)"}),
        get(u"z", u"0"), Report({u"VAR(1)", u"VAR(2)"}),
        get(u"deep", u"1"), Report({u"VAR(1)", u"VAR(2)", u"ERRORCODE"}),
        get(u"k", u"1"), Report({u"ERRORCODE", u"IERRORCODE"}),
        get(u"l", u"0"), Report({u"VAR(2)"}),
        {534, Fields(u"VAR(1)¤VAR(3)")}, Report({u"VAR(3)"}),
        {535, Fields(u"VAR(1)¤2¤VAR(4)¤VAR(5)")}, Report({u"VAR(4)", u"VAR(5)"}),
        {535, Fields(u"VAR(1)¤0¤VAR(4)¤VAR(5)")}, Report({u"ERRORCODE", u"IERRORCODE"}),
        {536, text + Fields(u"¤VAR(6)¤VAR(7)¤\",\"")}, Report({u"VAR(6)", u"VAR(7)"}),
        {534, text + Fields(u"¤VAR(3)")}, Report({u"ERRORCODE", u"IERRORCODE"}),
        {533, Fields(u"\"5\"¤\"a\"¤0¤VAR(1)¤VAR(2)")}, Report({u"ERRORCODE", u"IERRORCODE"}),
    });
    const std::string file = Host("doc.json").string();
    const auto jq = [&](const std::string& filter) { return CString::FromUtf8(Shell("jq -r '" + filter + "' '" + file + "'")); };
    ASSERT_EQ(reports.size(), 14u);
    EXPECT_EQ(reports[0], (std::vector<CString>{jq(".name"), u"1"})) << "a string value yes stays";
    EXPECT_EQ(reports[1], (std::vector<CString>{u"2.5", u"2"}));
    EXPECT_EQ(reports[2], (std::vector<CString>{jq(".big"), u"2"}));
    EXPECT_EQ(reports[3], (std::vector<CString>{u"1", u"5"}));
    EXPECT_EQ(reports[4], (std::vector<CString>{u"", u"6"}));
    EXPECT_EQ(reports[5], (std::vector<CString>{jq(".o.a.deep"), u"1", u"0"}));
    EXPECT_EQ(reports[6], (std::vector<CString>{u"-2002", u"1.2032"})) << "arrays are never entered";
    EXPECT_EQ(reports[7], (std::vector<CString>{u"4"}));
    EXPECT_EQ(reports[8], (std::vector<CString>{jq(".l|length")}));
    EXPECT_EQ(reports[9], (std::vector<CString>{jq(".l[1]"), u"1"}));
    EXPECT_EQ(reports[10], (std::vector<CString>{u"-2004", u"1.2037"}));
    EXPECT_EQ(reports[11], (std::vector<CString>{jq("keys_unsorted|join(\",\")"), jq("keys|length")}));
    EXPECT_EQ(reports[12], (std::vector<CString>{u"-2003", u"1.2034"}));
    EXPECT_EQ(reports[13][0], u"-2001");
}

}  // namespace
}  // namespace on_page_test
