// Commands that write a whole file in one call, run as a project runs them, each once
// while the process may not make a file longer than a few hundred bytes (the write fails
// half-way, as on a full disk) and once without that limit: the failed write reports its
// error, leaves the file it would have replaced byte for byte and nothing beside it; the
// write that succeeds replaces the file and leaves nothing beside it either. Before, the
// drawing saved to a file (15) and a text report printed to a file cut the old file, and
// the whole-file text write (445) removed it.
#include "ActionRowsOnPage.h"

#include "platform/DevicePath.h"
#include "support/FileSizeLimit.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace on_page_test {
namespace {

constexpr int kDrawControlType = 7;
constexpr rlim_t kFileSizeLimit = 512;
const char kOldBytes[] = "the file as it was before the command\r\n";

struct WriterCase {
    const char* name;
    const char16_t* folder;  // holds the target alone
    const char16_t* target;  // its name in the folder
    Row row;
};

std::filesystem::path Host(const CString& devicePath)
{
    return platform::ResolvePath(devicePath);
}

std::string ReadBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> Names(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

CString Repeated(const char16_t* piece, int times)
{
    CString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

class WholeFileWritersOnPageTest : public ActionRowsPageTest {
protected:
    // A check row that lets files grow to `bytes` at most, or as before for 0.
    Row LimitFileSize(const CString& name, rlim_t bytes)
    {
        return Check(name,
                     [this, bytes](CMyFormDlg&) { ASSERT_TRUE(bytes > 0 ? m_limit.Set(bytes) : m_limit.Lift()); });
    }

    testing_support::FileSizeLimit m_limit;
};

TEST_F(WholeFileWritersOnPageTest, AWriteThatFailsHalfWayLeavesTheOldFileAndNoPart)
{
    // Texts and files far past the limit.
    const CString longText = u"\"" + Repeated(u"0123456789", 400) + u"\"";
    const CString rows = u"Select * From (With Recursive n(i) As (Select 1 Union All Select i + 1 From n Where "
                         u"i < 300) Select printf('%040d', i) From n)";
    std::filesystem::create_directories(project.DeviceRoot() / "Shop");
    std::ofstream(project.DeviceRoot() / "Shop" / "report.txt")
        << Repeated(u"<CT L 0 0 50>a line of the report, fifty characters long.....</CT><BR>", 40).ToUtf8()
        << "<EF>";
    project.Insert(u"MFPRT", {{u"PRTNUM", u"4"}, {u"PRTNOM", u"Text"}, {u"PRTPRT", u"-1"}});
    const std::vector<WriterCase> cases = {
        {"the drawing saved as a BMP file (15)", u"\\w15", u"drawing.bmp",
         {15, Fields(u"CTRL(1)¤\"\\w15\\drawing.bmp\"¤1")}},
        {"a whole text file (445)", u"\\w445", u"text.txt",
         {445, Fields((u"\"\\w445\\text.txt\"¤" + longText + u"¤3¤0").GetString())}},
        {"a text export that replaces its file (246)", u"\\w246", u"rows.txt",
         {246, Fields((u"\"\\w246\\rows.txt\"¤3¤\"" + rows + u"\"¤¤\"[\"¤\"]<13><10>\"¤\";\"¤\"\"¤§1§-1§0§-1§¤1¤")
                          .GetString())}},
        {"an XML export (433)", u"\\w433", u"rows.xml",
         {433, Fields((u"1¤3¤\"\\w433\\rows.xml\"¤¤¤" + longText + u"¤¤¤¤¤¤").GetString())}},
        {"a JSON export (568)", u"\\w568", u"rows.json",
         {568, Fields((u"1¤3¤\"\\w568\\rows.json\"¤¤¤" + longText + u"¤¤¤¤¤").GetString())}},
        {"a text report printed to a file (4)", u"\\w4", u"report.out",
         {4, Fields(u"PRT(4)¤\"report.txt\"¤¤¤¤¤¤1¤\"\\w4\\report.out\"¤¤")}},
        {"a barcode picture saved to a file (309)", u"\\w309", u"code.bmp",
         {309, Fields(u"\"QR\"¤8¤4¤0¤0¤0¤0¤¤\"\\w309\\code.bmp\"¤1¤400¤400¤VAR(1)")}},
    };
    // Each command twice on its page: under the limit, then without it.
    std::vector<Row> pageRows;
    for (size_t i = 0; i < cases.size(); ++i) {
        const CString index = IntToString(static_cast<int>(i));
        pageRows.push_back(LimitFileSize(u"limit " + index, kFileSizeLimit));
        pageRows.push_back(cases[i].row);
        pageRows.push_back(LimitFileSize(u"unlimit " + index, 0));
        pageRows.push_back(Report({u"ERRORCODE"}));
        pageRows.push_back(Check(u"kept " + index, [&, i](CMyFormDlg&) {
            const std::filesystem::path folder = Host(cases[i].folder);
            EXPECT_EQ(ReadBytes(folder / cases[i].target), kOldBytes) << cases[i].name;
            EXPECT_EQ(Names(folder), std::vector<std::string>{std::filesystem::path(cases[i].target).string()})
                << cases[i].name;
        }));
        pageRows.push_back(cases[i].row);
        pageRows.push_back(Report({u"ERRORCODE"}));
    }
    AddCasePage(1, pageRows);
    project.AddControl(1, 1, kDrawControlType, u"SIG", {{u"PGDWDT", u"200"}, {u"PGDHGT", u"120"}});
    for (const WriterCase& c : cases) {
        std::filesystem::create_directories(Host(c.folder));
        std::ofstream(Host(c.folder) / c.target, std::ios::binary) << kOldBytes;
    }
    OpenProjectAndData();
    state.folders.applicationFolder = u"\\Shop";
    state.folders.workingFolder = u"\\QClient";
    const Reports reports = RunCase(1);

    ASSERT_EQ(reports.size(), 2 * cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_EQ(reports[2 * i].size(), 1u);
        EXPECT_NE(reports[2 * i][0], u"0") << "the write under the limit fails";
        EXPECT_EQ(reports[2 * i + 1], std::vector<CString>{u"0"}) << "the write without it succeeds";
        const std::filesystem::path folder = Host(cases[i].folder);
        const std::string written = ReadBytes(folder / cases[i].target);
        EXPECT_GT(written.size(), kFileSizeLimit) << "the new file replaced the old one whole";
        EXPECT_EQ(Names(folder), std::vector<std::string>{std::filesystem::path(cases[i].target).string()});
    }
}

// A name longer than a folder entry takes fails where the file is created: -503 "Error
// opening file!" at 1.1541, in each encoding, and nothing is left in the folder (it failed
// only when the whole text was put in place, with the write's -508). A name of the most a
// folder entry takes is written.
TEST_F(WholeFileWritersOnPageTest, ANameLongerThanAFolderEntryFailsWhereItIsCreated)
{
    std::filesystem::create_directories(project.DeviceRoot() / "long");
    const CString tooLong = Repeated(u"n", 296) + u".txt";
    const CString longest = Repeated(u"m", 251) + u".txt";
    std::vector<Row> rows;
    for (const char16_t* encoding : {u"1", u"2", u"3"}) {
        rows.push_back({445, Fields((u"\"\\long\\" + tooLong + u"\"¤\"text\"¤" + encoding + u"¤0").GetString())});
        rows.push_back(Report({u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"}));
    }
    rows.push_back({445, Fields((u"\"\\long\\" + longest + u"\"¤\"text\"¤3¤0").GetString())});
    rows.push_back(Report({u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"}));
    const std::vector<std::vector<std::vector<CString>>> results = RunAll({rows});
    ASSERT_EQ(results[0].size(), 4u);
    for (size_t index = 0; index < 3; ++index)
        EXPECT_EQ(results[0][index], (std::vector<CString>{u"-503", u"1.1541", u"Error opening file!"}))
            << index << " " << Describe(results[0][index]);
    EXPECT_EQ(results[0][3][0], u"0") << Describe(results[0][3]);
    EXPECT_EQ(Names(project.DeviceRoot() / "long"), std::vector<std::string>{longest.ToUtf8()});
    EXPECT_EQ(ReadBytes(project.DeviceRoot() / "long" / longest.ToUtf8()), "text");
}

}  // namespace
}  // namespace on_page_test
