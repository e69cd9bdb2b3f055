// The image file commands (182, 188, 247, 329) and the chart picture command (532) as a
// project runs them: MFACT rows on real pages, source pictures made with netpbm, results
// read back by netpbm at their expected size and depth; failures keep old files byte
// for byte.
#include "ActionRowsOnPage.h"

#include "controls/CMyChart.h"
#include "platform/DevicePath.h"
#include "support/FileSizeLimit.h"
#include "support/LargePictures.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace on_page_test {
namespace {

using testing_support::HasTool;
using testing_support::RunTool;

constexpr int kConvert = 182;
constexpr int kGetSize = 188;
constexpr int kRotate = 247;
constexpr int kResize = 329;
constexpr int kSaveChart = 532;
constexpr int kChartType = 12;

std::filesystem::path Host(const CString& devicePath) { return platform::ResolvePath(devicePath); }

using testing_support::ReadBytes;

void WriteBytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Fields separated by U+0002.
CString Params(std::initializer_list<CString> fields)
{
    CString text;
    bool first = true;
    for (const CString& field : fields) {
        if (!first)
            text += u'\x02';
        text += field;
        first = false;
    }
    return text;
}

CString Quoted(const char16_t* text) { return CString(u"\"") + text + u"\""; }

// What netpbm's pnmfile says of a file converted to PNM by the given tool: "W by H  maxval M".
std::string Describe(const char* tool, const std::filesystem::path& file)
{
    const auto pnm = RunTool({tool, file.string()});
    if (pnm.exitCode != 0)
        return "unreadable by " + std::string(tool);
    return RunTool({"pnmfile"}, pnm.output).output;
}

class ImageCommandsOnPageTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        if (!HasTool("ppmmake") || !HasTool("pnmfile"))
            GTEST_SKIP() << "netpbm is not installed";
        // A 241 x 99 colour picture as BMP and a 240 x 320 one as PPM (which the kit does
        // not read).
        const auto ppm = RunTool(testing_support::Words("ppmmake rgb:20/80/c0 241 99"));
        WriteBytes(Host(u"\\in\\photo.bmp"), RunTool({"ppmtobmp", "-bpp=24"}, ppm.output).output);
        WriteBytes(Host(u"\\in\\tall.ppm"), RunTool(testing_support::Words("ppmmake rgb:ff/00/00 240 320")).output);
        WriteBytes(Host(u"\\in\\garbage.bmp"), "BM this is not a picture at all");
        std::filesystem::create_directories(Host(u"\\out"));
    }

    std::vector<std::vector<CString>> Run(const std::vector<Row>& rows, const FieldValues& extra = {})
    {
        AddCasePage(1, rows, u"X13", extra);
        OpenProjectAndData();
        return RunCase(1);
    }
};

Row ErrorReport() { return Report({u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"}); }

TEST_F(ImageCommandsOnPageTest, ConvertWritesEachFormat)
{
    const auto reports = Run({
        {kConvert, Params({Quoted(u"\\in\\photo.bmp"), u"0", Quoted(u"\\out\\c.jpg"), u"0", u"0"})},
        ErrorReport(),
        {kConvert, Params({Quoted(u"\\in\\photo.bmp"), u"1", Quoted(u"\\out\\c.gif"), u"3", u"50"})},
        ErrorReport(),
        {kConvert, Params({Quoted(u"\\in\\photo.bmp"), u"0", Quoted(u"\\out\\c.pcx"), u"0", u"50"})},
        ErrorReport(),
        // An unknown destination extension is written as BMP.
        {kConvert, Params({Quoted(u"\\in\\photo.bmp"), u"0", Quoted(u"\\out\\c.TXT"), u"0", u"50"})},
        ErrorReport(),
        // Quality 101 and quality 10 as JPEG by type code.
        {kConvert, Params({Quoted(u"\\in\\photo.bmp"), u"0", Quoted(u"\\out\\q101.img"), u"2", u"101"})},
        ErrorReport(),
        {kConvert, Params({Quoted(u"\\in\\garbage.bmp"), u"0", Quoted(u"\\out\\g.bmp"), u"1", u"0"})},
        ErrorReport(),
    });
    ASSERT_EQ(reports.size(), 6u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(reports[i][0], u"0") << i << on_page_test::Describe(reports[i]);
    EXPECT_NE(Describe("jpegtopnm", Host(u"\\out\\c.jpg")).find("241 by 99"), std::string::npos);
    EXPECT_NE(Describe("giftopnm", Host(u"\\out\\c.gif")).find("241 by 99"), std::string::npos);
    EXPECT_NE(Describe("pcxtoppm", Host(u"\\out\\c.pcx")).find("241 by 99"), std::string::npos);
    EXPECT_EQ(ReadBytes(Host(u"\\out\\c.TXT")).substr(0, 2), "BM");
    EXPECT_NE(Describe("jpegtopnm", Host(u"\\out\\q101.img")).find("241 by 99"), std::string::npos);
    EXPECT_EQ(on_page_test::Describe(reports[5]), "[-14][1.603][Unable to load source file image!]");
    EXPECT_FALSE(std::filesystem::exists(Host(u"\\out\\g.bmp")));
}

TEST_F(ImageCommandsOnPageTest, RotateAndResize)
{
    const auto reports = Run({
        {kRotate, Params({Quoted(u"\\in\\photo.bmp"), u"0", Quoted(u"\\out\\r.bmp"), u"1", u"90", u"0"})},
        ErrorReport(),
        {kRotate, Params({Quoted(u"\\in\\none.bmp"), u"0", Quoted(u"\\out\\r2.bmp"), u"1", u"90", u"0"})},
        ErrorReport(),
        // 50 per cent of 241 x 99 is 120 x 49; an empty percentage takes the sizes as given.
        {kResize, Params({Quoted(u"\\in\\photo.bmp"), u"0", Quoted(u"\\out\\half.bmp"), u"1", u"50", u"0", u"0",
                          u"0"})},
        ErrorReport(),
        {kResize, Params({Quoted(u"\\in\\photo.bmp"), u"0", Quoted(u"\\out\\sized.gif"), u"0", u"", u"30", u"70",
                          u"0"})},
        ErrorReport(),
        {kResize, Params({Quoted(u"\\in\\photo.bmp"), u"0", Quoted(u"\\out\\zero.bmp"), u"1", u"", u"0", u"70",
                          u"0"})},
        ErrorReport(),
        // The host's codecs: a PPM the kit cannot read, and the NEWAPI:// prefix.
        {kResize, Params({Quoted(u"\\in\\tall.ppm"), u"0", Quoted(u"\\out\\tall.jpg"), u"0", u"50", u"0", u"0",
                          u"80"})},
        ErrorReport(),
        {kResize, Params({Quoted(u"NEWAPI://\\in\\photo.bmp"), u"0", Quoted(u"\\out\\sys.bmp"), u"1", u"", u"10",
                          u"20", u"0"})},
        ErrorReport(),
        // No host encoder for GIF or PCX.
        {kResize, Params({Quoted(u"\\in\\tall.ppm"), u"0", Quoted(u"\\out\\tall.gif"), u"3", u"50", u"0", u"0",
                          u"0"})},
        ErrorReport(),
    });
    ASSERT_EQ(reports.size(), 8u);
    EXPECT_EQ(reports[0][0], u"0") << on_page_test::Describe(reports[0]);
    EXPECT_NE(Describe("bmptopnm", Host(u"\\out\\r.bmp")).find("99 by 241"), std::string::npos);
    EXPECT_EQ(on_page_test::Describe(reports[1]), "[-14][1.881][Unable to load source file image!]");
    EXPECT_EQ(reports[2][0], u"0") << on_page_test::Describe(reports[2]);
    EXPECT_NE(Describe("bmptopnm", Host(u"\\out\\half.bmp")).find("120 by 49"), std::string::npos);
    EXPECT_EQ(reports[3][0], u"0") << on_page_test::Describe(reports[3]);
    EXPECT_NE(Describe("giftopnm", Host(u"\\out\\sized.gif")).find("30 by 70"), std::string::npos);
    EXPECT_EQ(on_page_test::Describe(reports[4]), "[-16][1.605][Error resizing image!]");
    EXPECT_EQ(reports[5][0], u"0") << on_page_test::Describe(reports[5]);
    EXPECT_NE(Describe("jpegtopnm", Host(u"\\out\\tall.jpg")).find("120 by 160"), std::string::npos);
    EXPECT_EQ(reports[6][0], u"0") << on_page_test::Describe(reports[6]);
    EXPECT_NE(Describe("bmptopnm", Host(u"\\out\\sys.bmp")).find("10 by 20"), std::string::npos);
    EXPECT_EQ(on_page_test::Describe(reports[7]), "[-14][1.607][Unable to load source file image!]");
    EXPECT_FALSE(std::filesystem::exists(Host(u"\\out\\tall.gif")));
}

TEST_F(ImageCommandsOnPageTest, SizeThroughTheKitAndTheHostCodecs)
{
    const auto reports = Run({
        {kGetSize, Params({Quoted(u"\\in\\photo.bmp"), u"0", u"VAR(1)", u"VAR(2)"})},
        Report({u"ERRORCODE", u"VAR(1)", u"VAR(2)"}),
        {kGetSize, Params({Quoted(u"\\in\\tall.ppm"), u"0", u"VAR(3)", u"VAR(4)"})},
        Report({u"ERRORCODE", u"VAR(3)", u"VAR(4)"}),
        {kGetSize, Params({Quoted(u"newapi://\\in\\photo.bmp"), u"0", u"VAR(5)", u"VAR(6)"})},
        Report({u"ERRORCODE", u"VAR(5)", u"VAR(6)"}),
        {kGetSize, Params({Quoted(u"\\in\\garbage.bmp"), u"0", u"VAR(7)", u"VAR(8)"})},
        Report({u"ERRORCODE", u"IERRORCODE", u"ERRORMSG", u"VAR(7)", u"VAR(8)"}),
    });
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(on_page_test::Describe(reports[0]), "[0][241][99]");
    EXPECT_EQ(on_page_test::Describe(reports[1]), "[0][240][320]");
    EXPECT_EQ(on_page_test::Describe(reports[2]), "[0][241][99]");
    EXPECT_EQ(on_page_test::Describe(reports[3]), "[-14][1.604][Unable to load source file image!][][]");
}

TEST_F(ImageCommandsOnPageTest, AFailedSaveLeavesTheDestinationAndTheSource)
{
    // No file may grow past 64 bytes while each command runs, so every save fails half-way.
    const std::string old = ReadBytes(Host(u"\\in\\photo.bmp"));
    testing_support::FileSizeLimit limit;
    const Row limited = Check(u"limit", [&](CMyFormDlg&) { ASSERT_TRUE(limit.Set(64)); });
    const Row lifted = Check(u"lift", [&](CMyFormDlg&) { ASSERT_TRUE(limit.Lift()); });
    const auto reports = Run({
        limited,
        {kConvert, Params({Quoted(u"\\in\\photo.bmp"), u"0", Quoted(u"\\in\\photo.bmp"), u"2", u"0"})},
        lifted,
        ErrorReport(),
        limited,
        {kRotate, Params({Quoted(u"\\in\\photo.bmp"), u"0", Quoted(u"\\in\\photo.bmp"), u"1", u"45", u"0"})},
        lifted,
        ErrorReport(),
        limited,
        {kResize, Params({Quoted(u"\\in\\photo.bmp"), u"0", Quoted(u"\\in\\photo.bmp"), u"1", u"", u"5", u"5",
                          u"0"})},
        lifted,
        ErrorReport(),
    });
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(on_page_test::Describe(reports[0]),
              "[-15][1.602][Unable to save destination file image or conversion error!]");
    EXPECT_EQ(on_page_test::Describe(reports[1]),
              "[-15][1.880][Unable to save destination file image or conversion error!]");
    EXPECT_EQ(on_page_test::Describe(reports[2]), "[-15][1.606][Error saving new image!]");
    EXPECT_EQ(ReadBytes(Host(u"\\in\\photo.bmp")), old);
    // The three pictures the fixture made, and no part of a new one beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host(u"\\in")), std::filesystem::directory_iterator()),
              3);
}

// Pictures within the program's bound of 64 Mi pixels decode through the host's codecs
// whatever their layout takes there: an RGBA PNG and a colour JPEG of 6000 x 6000 and of
// 8000 x 8000 (decoded in 32 bits, 137 and 244 MiB, past Qt's default limit of 128 MiB:
// "Unable to load source file image!" while 188 read their size) are converted (182),
// rotated (247) and resized (329).
// A picture within the program's pixel bound, by its name, side and codec. One test case
// a picture: each is tens of millions of pixels through three commands, long at a
// sanitizer's pace, and a case bounds its own time.
struct BoundPicture {
    const char16_t* name;
    uint32_t side;
    bool png;
};

class PicturesWithinTheBoundTest : public ImageCommandsOnPageTest,
                                   public testing::WithParamInterface<BoundPicture> {};

TEST_P(PicturesWithinTheBoundTest, DecodeThroughConvertRotateAndResize)
{
    const BoundPicture& picture = GetParam();
    WriteBytes(Host(CString(u"\\in\\") + picture.name),
               picture.png ? testing_support::ZeroRgbaPng(picture.side, picture.side)
                           : testing_support::GreyColourJpeg(picture.side, picture.side));
    std::vector<Row> rows;
    const CString source = Quoted((CString(u"\\in\\") + picture.name).GetString());
    const CString out = CString(u"\\out\\") + picture.name;
    rows.push_back({kConvert, Params({source, u"0", Quoted((out + u".c.jpg").GetString()), u"2", u"10"})});
    rows.push_back(ErrorReport());
    rows.push_back({kRotate, Params({source, u"0", Quoted((out + u".r.jpg").GetString()), u"2", u"90", u"0"})});
    rows.push_back(ErrorReport());
    rows.push_back({kResize, Params({source, u"0", Quoted((out + u".s.bmp").GetString()), u"1", u"1", u"0", u"0",
                                     u"0"})});
    rows.push_back(ErrorReport());
    // The sizes of what was written, read back.
    for (const char16_t* suffix : {u".c.jpg", u".r.jpg", u".s.bmp"}) {
        rows.push_back({kGetSize, Params({Quoted((out + suffix).GetString()), u"0", u"VAR(1)", u"VAR(2)"})});
        rows.push_back(Report({u"ERRORCODE", u"VAR(1)", u"VAR(2)"}));
    }
    const auto reports = Run(rows);
    ASSERT_EQ(reports.size(), 6u);
    const std::string side = std::to_string(picture.side);
    const std::string tiny = std::to_string(picture.side / 100);
    for (size_t command = 0; command < 3; ++command)
        EXPECT_EQ(reports[command][0], u"0") << command << " " << on_page_test::Describe(reports[command]);
    EXPECT_EQ(on_page_test::Describe(reports[3]), "[0][" + side + "][" + side + "]");
    EXPECT_EQ(on_page_test::Describe(reports[4]), "[0][" + side + "][" + side + "]");
    EXPECT_EQ(on_page_test::Describe(reports[5]), "[0][" + tiny + "][" + tiny + "]");
}

INSTANTIATE_TEST_SUITE_P(Pictures, PicturesWithinTheBoundTest,
                         testing::Values(BoundPicture{u"p6000.png", 6000, true}, BoundPicture{u"p8000.png", 8000, true},
                                         BoundPicture{u"j6000.jpg", 6000, false},
                                         BoundPicture{u"j8000.jpg", 8000, false}),
                         [](const testing::TestParamInfo<BoundPicture>& info) {
                             return std::string(info.param.png ? "Png" : "Jpeg") + std::to_string(info.param.side);
                         });

TEST_F(ImageCommandsOnPageTest, ChartPictureAtItsWindowSizeLessTheFrame)
{
    project.AddControl(1, 4, kChartType, u"CHART",
                       {{u"PGDWDT", u"102"}, {u"PGDHGT", u"62"}, {u"PGDFNT", u"Tahoma"}, {u"PGDFNS", u"9"},
                        {u"PGDBCR", u"255255255"}, {u"PGDFNC", u"000000000"}});
    int width = 0;
    int height = 0;
    const auto reports = Run({
        Check(u"size",
              [&](CMyFormDlg& page) {
                  auto* chart = dynamic_cast<CMyChart*>(page.Controls()->FindControlById(4));
                  ASSERT_NE(chart, nullptr);
                  const ui::RECT rect = chart->GetWindowRect();
                  width = rect.right - rect.left;
                  height = rect.bottom - rect.top;
              }),
        {kSaveChart, Params({u"CTRL(4)", Quoted(u"\\out\\chart.bmp"), u"1"})},
        ErrorReport(),
        {kSaveChart, Params({u"CTRL(4)", Quoted(u"\\out\\chart.Jpeg"), u"0"})},
        ErrorReport(),
        {kSaveChart, Params({u"CTRL(4)", Quoted(u"\\out\\chart.gif"), u"3"})},
        ErrorReport(),
        {kSaveChart, Params({u"CTRL(4)", Quoted(u"\\out\\chart.pcx"), u"4"})},
        ErrorReport(),
        {kSaveChart, Params({u"4", Quoted(u"\\out\\none.bmp"), u"1"})},
        ErrorReport(),
        // A folder that does not exist: a BMP is written straight there and fails at the
        // write; a converted format has its temporary picture in the working folder
        // first and fails at the kit's save.
        {kSaveChart, Params({u"CTRL(4)", Quoted(u"\\missing\\chart.bmp"), u"1"})},
        ErrorReport(),
        {kSaveChart, Params({u"CTRL(4)", Quoted(u"\\missing\\chart.jpg"), u"2"})},
        ErrorReport(),
    });
    ASSERT_EQ(reports.size(), 7u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(reports[i][0], u"0") << i << on_page_test::Describe(reports[i]);
    const std::string size = std::to_string(width - 2) + " by " + std::to_string(height - 2);
    EXPECT_EQ(size, "100 by 60") << "a 102 x 62 chart";
    EXPECT_NE(Describe("bmptopnm", Host(u"\\out\\chart.bmp")).find(size), std::string::npos);
    EXPECT_NE(Describe("jpegtopnm", Host(u"\\out\\chart.Jpeg")).find(size), std::string::npos);
    EXPECT_NE(Describe("giftopnm", Host(u"\\out\\chart.gif")).find(size), std::string::npos);
    EXPECT_NE(Describe("pcxtoppm", Host(u"\\out\\chart.pcx")).find(size), std::string::npos);
    EXPECT_EQ(on_page_test::Describe(reports[4]), "[-310][1.2029][Error saving chart!\r\nControl not found]");
    EXPECT_EQ(reports[5][0], u"-1") << on_page_test::Describe(reports[5]);
    EXPECT_EQ(reports[5][1], u"1.2026");
    EXPECT_EQ(reports[5][2].Left(20), CString(u"Error saving file!\r\n"));
    // The fault: the temporary picture was staged beside the destination, so a missing
    // folder failed there with -1 at 1.2026.
    EXPECT_EQ(reports[6][0], u"-506") << on_page_test::Describe(reports[6]);
    EXPECT_EQ(reports[6][1], u"1.2028");
    EXPECT_EQ(reports[6][2].Left(29), CString(u"Error saving image to file!\r\n"));
    EXPECT_FALSE(std::filesystem::exists(Host(u"\\missing")));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Host(u"\\")))
        EXPECT_NE(entry.path().filename().string().rfind("tempBMP", 0), 0u) << "left behind: " << entry.path();
    for (const auto& entry : std::filesystem::directory_iterator(Host(u"\\out")))
        EXPECT_EQ(entry.path().filename().string().find(".saving"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace on_page_test
