// The barcode image command (309) as a project runs it: MFACT rows on a real page write
// image files that independent decoders read back (zbarimg, ZXingReader, dmtxread), draw
// into a page's Draw control, and report their errors through the shared error record.
#include "ActionRowsOnPage.h"

#include "support/FileSizeLimit.h"
#include "support/Tools.h"
#include "actions/ReferenceAssignment.h"
#include "controls/CMySignature.h"
#include "platform/DevicePath.h"
#include "platform/imaging/Image.h"
#include "platform/ui/Gdi.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace on_page_test {
namespace {

using testing_support::HasTool;
using testing_support::RunTool;

constexpr int kBarcodeImage = 309;
constexpr int kDrawControlType = 7;

// One case: the fields of the command, the text a decoder must read and which decoders.
struct DecodeCase {
    const char* name;
    int symbology;
    std::u16string data;     // a literal, quoted into the expression field
    std::string expected;    // what the decoders read
    bool zbar;               // zbarimg reads this symbology
    bool zxing;              // ZXingReader reads it
    bool dmtx;               // dmtxread reads it
    int module = 3;
    std::string zxingExpected = {};  // when ZXingReader reads it otherwise (UPC-A, no Codabar guards)
};

CString Quoted(const std::u16string& text) { return CString(u"\"") + CString(text.c_str()) + u"\""; }

// The parameter text of a 309 action.
CString BarcodeFields(const CString& data, int symbology, const CString& module, const CString& ratio, int x, int y,
                      int barHeight, const CString& drawControl, const CString& file, int format, int minWidth,
                      int minHeight, const CString& result)
{
    const CString fields[] = {data, IntToString(symbology), module, ratio, IntToString(x), IntToString(y),
                              IntToString(barHeight), drawControl, file, IntToString(format), IntToString(minWidth),
                              IntToString(minHeight), result};
    CString text;
    for (const CString& field : fields) {
        if (!text.IsEmpty() || &field != &fields[0])
            text += u'\x02';
        text += field;
    }
    return text;
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

class BarcodeImageOnPageTest : public ActionRowsPageTest {
protected:
    // Runs the rows on page 1 (after a Draw control 1 when asked for) and returns the reports.
    std::vector<std::vector<CString>> Run(const std::vector<Row>& rows, bool withDrawControl = false)
    {
        AddCasePage(1, rows);
        if (withDrawControl)
            project.AddControl(1, 1, kDrawControlType, u"SIG", {{u"PGDWDT", u"200"}, {u"PGDHGT", u"120"}});
        OpenProjectAndData();
        return RunCase(1);
    }

    static std::filesystem::path Host(const CString& devicePath) { return platform::ResolvePath(devicePath); }
};

Row Barcode(const CString& fields) { return {kBarcodeImage, fields}; }

TEST_F(BarcodeImageOnPageTest, IndependentDecodersReadEverySymbology)
{
    const std::vector<DecodeCase> cases = {
        {"code128", 1, u"Hello 128", "Hello 128", true, true, false},
        {"code128 code 0", 0, u"ABC-123", "ABC-123", true, true, false},
        {"code39", 2, u"CODE 39", "CODE 39", true, true, false},
        {"code93", 3, u"CODE93", "CODE93", true, true, false},
        {"interleaved 2 of 5 odd", 4, u"12345", "012345", true, true, false},
        {"codabar", 5, u"123456", "A123456B", false, true, false, 3, "123456"},
        {"ean13 short", 9, u"123", "0000000001236", true, true, false, 3, "000000001236"},
        {"ean13 cut to twelve", 9, u"59012341234567", "5901234123457", true, true, false},
        {"pdf417 text", 6, u"PDF417 Text and 1234567890123 digits", "PDF417 Text and 1234567890123 digits", false,
         true, false},
        {"pdf417 numeric", 6, u"12345678", "12345678", false, true, false},
        {"pdf417 module 1", 6, u"abcDEF, ghi!", "abcDEF, ghi!", false, true, false, 1},
        {"qr", 8, u"https://example.com/qr?x=1", "https://example.com/qr?x=1", true, true, false},
        {"qr module 1", 8, u"Q", "Q", false, true, false, 1},
        {"data matrix square", 7, u"Data Matrix 7", "Data Matrix 7", false, true, true},
        {"data matrix any shape", 10, u"DM10", "DM10", false, true, true},
        {"data matrix rectangle", 10, u"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO", false, true, true},
        {"data matrix module 2", 7, u"two", "two", false, true, false, 2},
        {"data matrix long", 10, u"0123456789ABCDEFGHIJ0123456789abcdefghij", "0123456789ABCDEFGHIJ0123456789abcdefghij",
         false, true, true},
    };
    std::vector<Row> rows;
    for (size_t i = 0; i < cases.size(); ++i) {
        const DecodeCase& c = cases[i];
        const CString file = u"\\code" + IntToString(static_cast<int>(i)) + u".bmp";
        rows.push_back(Barcode(BarcodeFields(Quoted(c.data), c.symbology, IntToString(c.module), u"3", 20, 20, 60, u"", Quoted(file.GetString()), 1,
                                             0, 0, u"VAR(1)")));
        rows.push_back(Report({u"ERRORCODE", u"VAR(1)"}));
    }
    const auto reports = Run(rows);
    ASSERT_EQ(reports.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const DecodeCase& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reports[i][0], u"0") << Describe(reports[i]);
        EXPECT_GT(StringToInt(reports[i][1]), 0);
        const std::filesystem::path file = Host(u"\\code" + IntToString(static_cast<int>(i)) + u".bmp");
        ASSERT_TRUE(std::filesystem::exists(file));
        if (c.zbar && HasTool("zbarimg")) {
            const auto result = RunTool({"zbarimg", "-q", "--raw", file.string()});
            EXPECT_EQ(Trimmed(result.output), c.expected) << "zbarimg";
        }
        if (c.zxing && HasTool("ZXingReader")) {
            const auto result = RunTool({"ZXingReader", "-1", file.string()});
            const std::string text = c.zxingExpected.empty() ? c.expected : c.zxingExpected;
            EXPECT_NE(result.output.find("\"" + text + "\""), std::string::npos)
                << "ZXingReader: " << result.output;
        }
        if (c.dmtx && HasTool("dmtxread")) {
            const auto result = RunTool({"dmtxread", "-n", file.string()});
            EXPECT_EQ(Trimmed(result.output), c.expected) << "dmtxread";
        }
    }
}

TEST_F(BarcodeImageOnPageTest, WidthsSizesAndFormats)
{
    // A 21-module QR Code of module 4 with margins 10: 84 wide, a 104 x 104 image; the
    // minimum sizes widen it on the right and at the bottom only.
    const auto reports = Run({
        Barcode(BarcodeFields(u"\"Q\"", 8, u"4", u"0", 10, 10, 0, u"", u"\"\\qr.bmp\"", 0, 0, 0, u"VAR(1)")),
        Report({u"ERRORCODE", u"VAR(1)"}),
        Barcode(BarcodeFields(u"\"Q\"", 8, u"4", u"0", 10, 10, 0, u"", u"\"\\qrmin.Jpeg\"", 0, 150, 120, u"VAR(2)")),
        Report({u"ERRORCODE", u"VAR(2)"}),
        // Nothing to draw into: measured only, no file.
        Barcode(BarcodeFields(u"\"ABC\"", 6, u"2", u"0", 0, 0, 0, u"", u"", 0, 0, 0, u"VAR(3)")),
        Report({u"ERRORCODE", u"VAR(3)"}),
        // Fields 3 and 4 of 0 draw with a module of 1 and a ratio of 3.
        Barcode(BarcodeFields(u"\"A\"", 2, u"0", u"0", 0, 0, 10, u"", u"\"\\c39.gif\"", 0, 0, 0, u"VAR(4)")),
        Report({u"ERRORCODE", u"VAR(4)"}),
        Barcode(BarcodeFields(u"\"12\"", 4, u"2", u"2.5", 5, 5, 10, u"", u"\"\\i25.pcx\"", 4, 0, 0, u"VAR(5)")),
        Report({u"ERRORCODE", u"VAR(5)"}),
        // A module with a fraction: Data Matrix cells by the whole part, never past the grid;
        // PDF417 advances by whole pixels.
        Barcode(BarcodeFields(u"\"DM\"", 7, u"2.5", u"0", 5, 5, 0, u"", u"\"\\dm.bmp\"", 1, 0, 0, u"VAR(6)")),
        Report({u"ERRORCODE", u"VAR(6)"}),
        Barcode(BarcodeFields(u"\"ABC\"", 6, u"1.5", u"0", 0, 0, 0, u"", u"\"\\p.bmp\"", 1, 0, 0, u"VAR(7)")),
        Report({u"ERRORCODE", u"VAR(7)"}),
        Barcode(BarcodeFields(u"\"ABC\"", 6, u"1", u"0", 0, 0, 0, u"", u"\"\\p1.bmp\"", 1, 0, 0, u"VAR(8)")),
        Report({u"ERRORCODE", u"VAR(8)"}),
    });
    ASSERT_EQ(reports.size(), 8u);
    EXPECT_EQ(Describe(reports[0]), "[0][84]");
    EXPECT_EQ(Describe(reports[1]), "[0][84]");
    EXPECT_EQ(reports[2][0], u"0");
    // "ABC": count, 2 codewords, level 2 (8), 1 column: 17 x 1 + 69 modules = 86, in 11
    // whole bytes = 88 bits of 2 pixels.
    EXPECT_EQ(reports[2][1], u"176");
    // Code 39 "A" with start and stop: 3 characters of 3 x 3 + 7 modules.
    EXPECT_EQ(Describe(reports[3]), "[0][48]");
    EXPECT_EQ(Describe(reports[4]), "[0][49]") << "2 digits x (3 x 2 + 2 x 5) + 6 x 2 + 5";
    EXPECT_FALSE(std::filesystem::exists(Host(u"\\ABC")));
    EXPECT_EQ(Describe(reports[5]), "[0][25]") << "10 modules of 2.5 pixels";
    EXPECT_EQ(Describe(reports[6]), "[0][132]") << "88 bits of 1.5 pixels";
    platform::imaging::Image dm(u"\\dm.bmp", platform::imaging::kFormatBmp);
    EXPECT_EQ(dm.GetWidth(), 35u);
    EXPECT_EQ(dm.GetHeight(), 35u);
    platform::imaging::Image pdf(u"\\p.bmp", platform::imaging::kFormatBmp);
    EXPECT_EQ(pdf.GetWidth(), 132u);
    // A row of module 1.5 starts a whole pixel below the last and covers the pixel rows r
    // while r < its top + 1.5: two rows, so the first column (each row's start pattern
    // begins dark) is dark from the top down to one row below the rows' count.
    platform::imaging::Image pdfOne(u"\\p1.bmp", platform::imaging::kFormatBmp);
    ASSERT_TRUE(pdf.IsValid() && pdfOne.IsValid());
    const uint32_t rows = pdfOne.GetHeight();
    ASSERT_GT(pdf.GetHeight(), rows + 1);
    auto darkFromTop = [](platform::imaging::Image& image, uint32_t top) {
        return image.GetPixelColor(0, static_cast<int32_t>(image.GetHeight() - 1 - top)).red == 0;
    };
    for (uint32_t top = 0; top <= rows; ++top)
        EXPECT_TRUE(darkFromTop(pdf, top)) << "pixel row " << top << " of " << rows << " module rows";
    EXPECT_FALSE(darkFromTop(pdf, rows + 1));

    platform::imaging::Image qr(u"\\qr.bmp", platform::imaging::kFormatBmp);
    ASSERT_TRUE(qr.IsValid());
    EXPECT_EQ(qr.GetWidth(), 104u);
    EXPECT_EQ(qr.GetHeight(), 104u);
    // The kit counts rows from the bottom: top-left corner pixel at (10, 93).
    EXPECT_EQ(qr.GetPixelColor(10, 93).red, 0);
    EXPECT_EQ(qr.GetPixelColor(9, 93).red, 255);
    EXPECT_EQ(qr.GetPixelColor(10, 94).red, 255);

    platform::imaging::Image padded(u"\\qrmin.Jpeg", platform::imaging::kFormatUnknown);
    ASSERT_TRUE(padded.IsValid());
    EXPECT_EQ(padded.GetType(), platform::imaging::kFormatJpeg);
    EXPECT_EQ(padded.GetWidth(), 150u);
    EXPECT_EQ(padded.GetHeight(), 120u);

    platform::imaging::Image gif(u"\\c39.gif", platform::imaging::kFormatUnknown);
    EXPECT_EQ(gif.GetType(), platform::imaging::kFormatGif);
    platform::imaging::Image pcx(u"\\i25.pcx", platform::imaging::kFormatUnknown);
    EXPECT_EQ(pcx.GetType(), platform::imaging::kFormatPcx);
    EXPECT_EQ(pcx.GetWidth(), 59u);
    EXPECT_EQ(pcx.GetHeight(), 20u);

    if (HasTool("pnmfile") && HasTool("bmptopnm")) {
        const auto info = RunTool({"bmptopnm", Host(u"\\qr.bmp").string()});
        const auto file = RunTool({"pnmfile"}, info.output);
        EXPECT_NE(file.output.find("104 by 104"), std::string::npos) << file.output;
    }
}

TEST_F(BarcodeImageOnPageTest, DrawControlReceivesEverySymbolAndNoFile)
{
    std::vector<Row> rows;
    const int symbologies[] = {1, 2, 6, 7, 8, 9};
    for (int symbology : symbologies) {
        rows.push_back(Check(u"clear" + IntToString(symbology), [](CMyFormDlg& page) {
            FindDrawControl(page, 1)->Clear(0, 0, 0, 0);
        }));
        rows.push_back(Barcode(BarcodeFields(symbology == 9 ? u"\"590123412345\"" : u"\"12345\"", symbology, u"2",
                                             u"0", 4, 6, 30, u"CTRL(1)", u"\"\\drawn.bmp\"", 1, 0, 0, u"VAR(1)")));
        rows.push_back(Report({u"ERRORCODE", u"VAR(1)"}));
        rows.push_back(Check(u"look" + IntToString(symbology), [symbology](CMyFormDlg& page) {
            CMySignature* draw = FindDrawControl(page, 1);
            ASSERT_NE(draw, nullptr);
            // Somewhere in the symbol's first rows a dark pixel; the margin stays white.
            int dark = 0;
            for (int x = 4; x < 100; ++x)
                for (int y = 6; y < 12; ++y)
                    dark += ui::GetPixel(draw->CanvasDc(), x, y) == ui::RGB(0, 0, 0);
            EXPECT_GT(dark, 0) << "symbology " << symbology;
            EXPECT_EQ(ui::GetPixel(draw->CanvasDc(), 2, 2), ui::RGB(255, 255, 255)) << "symbology " << symbology;
        }));
    }
    const auto reports = Run(rows, true);
    ASSERT_EQ(reports.size(), std::size(symbologies));
    for (const auto& report : reports) {
        EXPECT_EQ(report[0], u"0") << Describe(report);
        EXPECT_GT(StringToInt(report[1]), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(Host(u"\\drawn.bmp"))) << "with a Draw control no file is written";
}

TEST_F(BarcodeImageOnPageTest, FailuresStoreNothingAndWriteNoFile)
{
    const std::u16string tooLong(3000, u'x');
    const auto reports = Run({
        // No such Draw control, or a reference without its closing bracket.
        Barcode(BarcodeFields(u"\"1\"", 1, u"1", u"0", 0, 0, 10, u"CTRL(9)", u"", 0, 0, 0, u"VAR(1)")),
        Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE", u"VAR(1)"}),
        Barcode(BarcodeFields(u"\"1\"", 1, u"1", u"0", 0, 0, 10, u"CTRL(1", u"", 0, 0, 0, u"VAR(1)")),
        Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE", u"VAR(1)"}),
        // PDF417 of nothing; Data Matrix and QR Code of more than they hold.
        Barcode(BarcodeFields(u"\"\"", 6, u"1", u"0", 0, 0, 0, u"", u"\"\\pdf.bmp\"", 1, 0, 0, u"VAR(1)")),
        Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE", u"VAR(1)"}),
        Barcode(BarcodeFields(Quoted(tooLong + tooLong), 7, u"1", u"0", 0, 0, 0, u"", u"\"\\dm.bmp\"", 1, 0, 0,
                              u"VAR(1)")),
        Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE", u"VAR(1)"}),
        Barcode(BarcodeFields(Quoted(tooLong + tooLong), 8, u"1", u"0", 0, 0, 0, u"", u"\"\\qr.bmp\"", 1, 0, 0,
                              u"VAR(1)")),
        Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE", u"VAR(1)"}),
        // Data the symbology cannot carry, and an image beyond the kit's limits.
        Barcode(BarcodeFields(u"\"12A4\"", 4, u"1", u"0", 0, 0, 10, u"", u"\"\\i25.bmp\"", 1, 0, 0, u"VAR(1)")),
        Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE", u"VAR(1)"}),
        Barcode(BarcodeFields(u"\"ABC\"", 1, u"1", u"0", 0, 0, 40000, u"", u"\"\\huge.bmp\"", 1, 0, 0, u"VAR(1)")),
        Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE", u"VAR(1)"}),
        // A name with no known extension and format 0: nothing the kit can write.
        Barcode(BarcodeFields(u"\"ABC\"", 1, u"1", u"0", 0, 0, 10, u"", u"\"\\code.txt\"", 0, 0, 0, u"VAR(2)")),
        Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE", u"VAR(2)"}),
    });
    ASSERT_EQ(reports.size(), 8u);
    EXPECT_EQ(Describe(reports[0]), "[-416][Draw not found!][1.1099][]");
    EXPECT_EQ(Describe(reports[1]), "[-416][Draw not found!][1.1099][]");
    EXPECT_EQ(Describe(reports[2]), "[-1][Error generating barcode!][1.1181][]");
    EXPECT_EQ(Describe(reports[3]), "[-1][Error generating barcode!][1.1182][]");
    EXPECT_EQ(Describe(reports[4]), "[-1][Error generating code!][1.1401][]");
    EXPECT_EQ(Describe(reports[5]), "[-1][Error generating barcode!][1.1189][]");
    EXPECT_EQ(Describe(reports[6]), "[-1][Error generating barcode image!][1.1190][]");
    EXPECT_EQ(reports[7][0], u"-15");
    EXPECT_EQ(reports[7][2], u"1.1100");
    for (const char16_t* name : {u"\\pdf.bmp", u"\\dm.bmp", u"\\qr.bmp", u"\\i25.bmp", u"\\huge.bmp", u"\\code.txt"})
        EXPECT_FALSE(std::filesystem::exists(Host(name))) << CString(name).ToUtf8();
}

// Code 128 refuses every character neither of its code sets carries, an accented letter
// in either case alike, as the other symbologies refuse theirs; Codabar data with another
// form of a start letter draws as its example says ("a123" as "Aa123B") and is read back.
TEST_F(BarcodeImageOnPageTest, DataTheSymbolsCannotCarryIsRefusedAndTheExamplesDraw)
{
    struct Case {
        const char* name;
        int symbology;
        std::u16string data;
        const char* outcome;  // ERRORCODE, ERRORMSG, IERRORCODE and the width
    };
    const std::vector<Case> cases = {
        {"lower-case accented letter", 1, u"caf\u00E9", "[-1][Error generating barcode!][1.1189][kept]"},
        {"upper-case accented letter", 1, u"CAF\u00C9", "[-1][Error generating barcode!][1.1189][kept]"},
        {"letter within the data", 12, u"M\u00FCller", "[-1][Error generating barcode!][1.1189][kept]"},
        {"DEL", 0, u"a\u007Fb", "[-1][Error generating barcode!][1.1189][kept]"},
        {"GS1-128 with its separator", 11, u"10AB\u001D" u"21X", "[0][][][145]"},
        {"Codabar with a lower-case start letter", 5, u"a123", "[0][][][64]"},
    };
    std::vector<Row> rows;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const CString file = u"\\refuse" + IntToString(static_cast<int>(i)) + u".bmp";
        rows.push_back(Check(u"keep", [](CMyFormDlg& page) {
            AssignToReference(page, u"VAR(1)", u"kept", true, true, nullptr);
        }));
        rows.push_back(Barcode(BarcodeFields(Quoted(c.data), c.symbology, u"1", u"0", 10, 10, 40, u"", Quoted(file.GetString()),
                                             1, 0, 0, u"VAR(1)")));
        rows.push_back(Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE", u"VAR(1)"}));
    }
    const auto reports = Run(rows);
    ASSERT_EQ(reports.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(Describe(reports[i]), cases[i].outcome);
        const std::filesystem::path file = Host(u"\\refuse" + IntToString(static_cast<int>(i)) + u".bmp");
        EXPECT_EQ(std::filesystem::exists(file), reports[i][0] == u"0");
    }
    // "Aa123B": the lower-case letter draws nothing, the symbol reads as A123B.
    if (HasTool("ZXingReader")) {
        const auto result = RunTool({"ZXingReader", "-1", Host(u"\\refuse5.bmp").string()});
        EXPECT_NE(result.output.find("\"123\""), std::string::npos) << result.output;
    }
}

// The Data Matrix of a Draw control is drawn pixel by pixel: a module no picture can have
// is refused at once, as the image file path refuses it, and nothing is stored.
TEST_F(BarcodeImageOnPageTest, DataMatrixIntoADrawControlIsBoundedAsAnImageIs)
{
    const auto reports = Run(
        {
            Check(u"module", [](CMyFormDlg& page) {
                AssignToReference(page, u"VAR(5)", u"100000", true, true, nullptr);
                AssignToReference(page, u"VAR(1)", u"kept", true, true, nullptr);
            }),
            Barcode(BarcodeFields(u"\"DM\"", 7, u"VAR(5)", u"0", 0, 0, 0, u"CTRL(1)", u"", 0, 0, 0, u"VAR(1)")),
            Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE", u"VAR(1)"}),
            Barcode(BarcodeFields(u"\"DM\"", 10, u"VAR(5)", u"0", 0, 0, 0, u"", u"\"\\dm.bmp\"", 1, 0, 0, u"VAR(1)")),
            Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE", u"VAR(1)"}),
            Barcode(BarcodeFields(u"\"DM\"", 7, u"3", u"0", 2, 2, 0, u"CTRL(1)", u"", 0, 0, 0, u"VAR(1)")),
            Report({u"ERRORCODE", u"VAR(1)"}),
        },
        true);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(Describe(reports[0]), "[-1][Error generating barcode image!][1.1190][kept]");
    EXPECT_EQ(Describe(reports[1]), "[-1][Error generating barcode image!][1.1190][kept]");
    EXPECT_EQ(Describe(reports[2]), "[0][30]") << "a 10 x 10 grid of 3 pixels";
}

TEST_F(BarcodeImageOnPageTest, AFailedSaveLeavesTheOldFile)
{
    // No file may grow past 64 bytes while the command runs: the save fails half-way and
    // the file that was there stays byte for byte, with nothing beside it.
    const std::filesystem::path old = Host(u"\\kept\\keep.bmp");
    std::filesystem::create_directories(old.parent_path());
    std::ofstream(old, std::ios::binary) << "old contents";
    testing_support::FileSizeLimit limit;
    const auto reports = Run({
        Check(u"limit", [&](CMyFormDlg&) { ASSERT_TRUE(limit.Set(64)); }),
        Barcode(BarcodeFields(u"\"ABC\"", 1, u"1", u"0", 0, 0, 10, u"", u"\"\\kept\\keep.bmp\"", 1, 0, 0, u"VAR(1)")),
        Check(u"lift", [&](CMyFormDlg&) { ASSERT_TRUE(limit.Lift()); }),
        Report({u"ERRORCODE"}),
    });
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0][0], u"-15");
    std::ifstream in(old, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), "old contents");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(old.parent_path()), std::filesystem::directory_iterator()),
              1);
}

// 408 builds GS1 data, 309 draws it as GS1-128, ZXingReader reads it with its symbology
// identifier ]C1 and separators, and 58 splits the read data back into the same values.
TEST_F(BarcodeImageOnPageTest, Gs1RoundTripThroughAnIndependentReader)
{
    if (!HasTool("ZXingReader"))
        GTEST_SKIP() << "ZXingReader is not installed";
    std::string identifier;
    const auto reports = Run({
        {408, Fields(u"01§\"9501101530008\"§0¦10§\"LOT7\"§0¦310Y§\"1.5\"§3¦21§\"S-1\"§0¤VAR(1)¤0")},
        Barcode(BarcodeFields(u"VAR(1)", 11, u"2", u"0", 20, 20, 60, u"", u"\"\\gs1.bmp\"", 1, 0, 0, u"VAR(9)")),
        Check(u"read", [&](CMyFormDlg& page) {
            const auto result = RunTool({"ZXingReader", Host(u"\\gs1.bmp").string()});
            std::istringstream lines(result.output);
            std::string line;
            CString read;
            while (std::getline(lines, line)) {
                if (line.rfind("Identifier:", 0) == 0)
                    identifier = Trimmed(line.substr(line.find(']')));
                if (line.rfind("Bytes:", 0) == 0) {
                    std::istringstream bytes(line.substr(6));
                    std::string hex;
                    while (bytes >> hex)
                        read += static_cast<char16_t>(std::stoi(hex, nullptr, 16));
                }
            }
            AssignToReference(page, u"VAR(6)", read, true, true, nullptr);
        }),
        {58, Fields(u"VAR(6)¤VAR(2)§01¦VAR(3)§10¦VAR(4)§3103¦VAR(5)§21¤0")},
        Report({u"ERRORCODE", u"VAR(2)", u"VAR(3)", u"VAR(4)", u"VAR(5)"}),
    });
    EXPECT_EQ(identifier, "]C1");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(Describe(reports[0]), "[0][09501101530008][LOT7][001.500][S-1]");
}

}  // namespace
}  // namespace on_page_test
