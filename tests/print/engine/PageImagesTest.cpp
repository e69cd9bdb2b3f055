// Barcode images read back by zbarimg, dmtxread and ZXingReader, with the sizes the fit
// flag, rotation and square symbols give; page images in every printer type's format read
// back by netpbm under numbered names, the PCL landscape turn and the counting pass; the
// aspect-keeping fit and the context's font.
#include "print/BarcodeReaders.h"
#include "print/engine/PageImages.h"
#include "print/engine/PrintContext.h"
#include "platform/FileSystem.h"
#include "platform/imaging/Image.h"
#include "platform/ui/Display.h"
#include "runtime/AppState.h"
#include "support/DeviceFolder.h"
#include "support/TempDir.h"
#include "support/HostLocale.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace print_testing;
using platform::imaging::Image;
using testing_support::HasTool;
using testing_support::RunTool;

namespace {

using testing_support::ReadBytes;

// Both helpers work on the one file barcode.bmp in the fixture's folder, so an image or a size
// that a test still needs must be read before its next Render call.
class BarcodeImages : public ::testing::Test {
protected:
    // Renders a barcode to a BMP of the folder; the message, and the image when written.
    CString Render(const CString& data, int type, int width, int height, bool fit, int module, double ratio,
                   int rotation, int level = -1, int format = 1)
    {
        // The name stays barcode.bmp whatever format is asked for: the JPEG test writes its format
        // 3 under it too.
        const CString path = folder.Device("barcode.bmp");
        // Removing the previous result means that a file found afterwards comes from this call.
        // Without it, the refusal test and the size checks could look at an older barcode.
        platform::DeleteFile(path);
        return RenderBarcodeImage(context, path, data, type, width, height, fit, module, ratio, rotation, level,
                                  format);
    }
    // The format must be the one given to Render, since the file's extension does not tell it: 1
    // by default, 3 for the JPEG.
    Image Written(uint32_t format = 1) { return Image(folder.Device("barcode.bmp"), format); }

    DeviceFolder folder;
    PrintContext context;
};

TEST_F(BarcodeImages, ReadersReadEverySymbology)
{
    if (!HasReaders())
        GTEST_SKIP() << "the barcode readers are not installed";
    struct Case {
        int type;
        const char16_t* data;
        const char* reader;  // zbar, dmtx or zxing
        std::string expected;
    };
    // The expected text is what the reader returns, which is not always the data. Type 5 comes
    // back with its start and stop characters A and B around the digits. For type 9 the twelve
    // kept digits 400638133393 have the weighted sum 89, so the check digit added is 1 and the
    // original 13 digits return.
    const std::vector<Case> cases = {
        {1, u"Quorvel 128", "zbar", "Quorvel 128"},
        {2, u"CODE 39", "zbar", "CODE 39"},
        {3, u"CODE93", "zbar", "CODE93"},
        {4, u"12345670", "zbar", "12345670"},
        {5, u"123456", "zbar", "A123456B"},
        {9, u"4006381333931", "zbar", "4006381333931"},  // 13 digits: cut to 12, check digit added again
        {8, u"Quorvel QR 8", "zbar", "Quorvel QR 8"},
        {7, u"Data Matrix 7", "dmtx", "Data Matrix 7"},
        {10, u"Data Matrix ten", "dmtx", "Data Matrix ten"},
        {6, u"PDF417 from a report", "zxing", "PDF417 from a report"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.data).ToUtf8());
        const bool square = c.type == 7 || c.type == 8 || c.type == 10;
        // An empty message means success. The assertion stops the test here, because the readers
        // would have no image to work on after a failure.
        ASSERT_EQ(Render(c.data, c.type, square ? 0 : 0, 80, false, 3, 3.0, 0, 2), u"");
        const std::string png =
            ToPng(folder, ReadBytes(folder.Path() / "barcode.bmp"), "bmp", "barcode.png");
        // Copied into a std::string so that the comparisons below compare characters; two const
        // char pointers would compare addresses.
        const std::string reader = c.reader;
        if (reader == "zbar")
            EXPECT_EQ(ZbarRead(png), c.expected);
        else if (reader == "dmtx")
            EXPECT_EQ(DmtxRead(png), c.expected);
        else
            EXPECT_EQ(ZxingField(png, "Text"), c.expected);
    }
}

TEST_F(BarcodeImages, SizesFollowFitRotationAndSquareSymbols)
{
    struct Case {
        const char* label;
        int type;
        int width;
        int height;
        bool fit;
        int rotation;
        int expectedWidth;  // -1: the natural width of the same symbol without fit
        int expectedHeight;
    };
    ASSERT_EQ(Render(u"ABC", 2, 0, 50, false, 2, 3.0, 0), u"");
    // Read at once, because the next Render replaces the file. The rows below without fit are
    // compared with these widths instead of fixed numbers.
    const int naturalCode39 = static_cast<int>(Written().GetWidth());
    ASSERT_EQ(Render(u"QR", 8, 0, 0, false, 4, 3.0, 0), u"");
    const int naturalQr = static_cast<int>(Written().GetWidth());
    // Measured at height 40 while the row below asks for 77: without fit the height must not
    // change the width. The text has three characters like the ABC of the loop, so that the
    // symbols are equally wide.
    ASSERT_EQ(Render(u"PDF", 6, 0, 40, false, 2, 3.0, 0), u"");
    const int naturalPdf = static_cast<int>(Written().GetWidth());
    const std::vector<Case> cases = {
        {"Code 39 without fit keeps its width", 2, 300, 50, false, 0, naturalCode39, 50},
        {"Code 39 with fit takes the width", 2, 300, 50, true, 0, 300, 50},
        {"fit and 90 degrees: 40 wide, 200 high", 1, 40, 200, true, 90, 40, 200},
        {"QR asked for 200 x 100 is a square", 8, 200, 100, false, 0, 100 / naturalQr * naturalQr + 100 % naturalQr, 100},
        {"Data Matrix with width 0 keeps its size", 7, 0, 100, false, 0, -2, -2},
        {"PDF417 takes the height, keeps its width", 6, 300, 77, false, 0, naturalPdf, 77},
        {"PDF417 with fit takes both", 6, 300, 77, true, 0, 300, 77},
    };
    for (const Case& c : cases) {
        // The module width repeats that of the measurements above, 4 for QR and 2 for the others.
        // The natural width grows with it, so a different value here would break the comparison.
        ASSERT_EQ(Render(u"ABC", c.type, c.width, c.height, c.fit, c.type == 8 ? 4 : 2, 3.0, c.rotation), u"")
            << c.label;
        const Image image = Written();
        // The -2 marks a row without exact sizes: the symbol must be square and must stay below
        // the height of 100 asked for, as width 0 keeps the natural size.
        if (c.expectedWidth == -2) {
            EXPECT_EQ(image.GetWidth(), image.GetHeight()) << c.label;
            EXPECT_LT(image.GetWidth(), 100u) << c.label;
            continue;
        }
        // The smaller side of the 200 x 100 asked for decides, so the square is 100 on both sides.
        if (c.type == 8) {
            EXPECT_EQ(image.GetWidth(), 100u) << c.label;
            EXPECT_EQ(image.GetHeight(), 100u) << c.label;
            continue;
        }
        EXPECT_EQ(static_cast<int>(image.GetWidth()), c.expectedWidth) << c.label;
        EXPECT_EQ(static_cast<int>(image.GetHeight()), c.expectedHeight) << c.label;
        EXPECT_EQ(image.GetBpp(), 1u) << c.label;
    }
}

TEST_F(BarcodeImages, RefusalsAreMessagesAndWriteNothing)
{
    struct Case {
        int type;
        const char16_t* data;
        const char16_t* message;
    };
    // The data 12345678901A has the required 12 characters, so it is the letter alone that gets it
    // refused. Types 0 and 12 are refused for the type itself and have a message of their own.
    const std::vector<Case> cases = {
        {9, u"12345", u"Error generating barcode!"},         // EAN-13 short of 12 digits
        {9, u"12345678901A", u"Error generating barcode!"},  // not all digits
        {4, u"12AB", u"Error generating barcode!"},
        {0, u"1", u"Invalid barcode type or barcode type not supported in current printer engine!"},
        {12, u"1", u"Invalid barcode type or barcode type not supported in current printer engine!"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Render(c.data, c.type, 100, 50, true, 2, 3.0, 0), CString(c.message)) << c.type;
        EXPECT_FALSE(std::filesystem::exists(folder.Path() / "barcode.bmp")) << c.type;
    }
}

TEST_F(BarcodeImages, JpegForThePdfDriverIsGrey)
{
    // Level -1 is the helper's default, written out only because the format argument comes after
    // it.
    ASSERT_EQ(Render(u"ABC", 1, 0, 30, false, 2, 3.0, 0, -1, 3), u"");
    const Image image = Written(3);
    ASSERT_TRUE(image.IsValid());
    EXPECT_TRUE(image.IsGrayScale());
}

// A page of 50 x 30 mm at 4 pixels per millimetre with a black box drawn on it.
class PageImages : public ::testing::Test {
protected:
    // The context keeps a pointer to the state, so a test can still change the printer type after
    // this and SavePageImage sees it.
    void SetUp() override
    {
        context.appState = &state;
        context.unitScale = 4.0;
        context.pageWidth = 50;
        context.pageHeight = 30;
        context.pageArg3 = 2;  // left margin
        context.pageArg4 = 1;
        dc = ui::CreateCompatibleDC(nullptr);
        // 400 x 400 pixels cover the largest page sides used here, 60 mm at 4 pixels or 240.
        bitmap = ui::CreateCompatibleBitmap(dc, 400, 400);
        previous = ui::SelectObject(dc, bitmap);
        const ui::RECT all{0, 0, 400, 400};
        // Painted white so that the box is the only dark area, which the brightness sums rely on.
        ui::FillRect(dc, &all, static_cast<ui::HBRUSH>(ui::GetStockObject(ui::WHITE_BRUSH)));
        DrawBox();
    }
    // The right and bottom edges are exclusive, so the box covers 40 x 20 = 800 pixels. It is
    // drawn again for each format, since the clearing save of the previous format has wiped it.
    void DrawBox()
    {
        const ui::RECT box{10, 10, 50, 30};
        ui::FillRect(dc, &box, static_cast<ui::HBRUSH>(ui::GetStockObject(ui::BLACK_BRUSH)));
    }
    void TearDown() override
    {
        // The bitmap must be out of the device context before it is deleted, so the earlier one is
        // selected back first.
        ui::SelectObject(dc, previous);
        ui::DeleteDC(dc);
        ui::DeleteObject(bitmap);
    }

    // Declared before the context that points to it, so it is destroyed after it.
    AppState state;
    PrintContext context;
    DeviceFolder folder;
    ui::HDC dc = nullptr;
    ui::HBITMAP bitmap = nullptr;
    ui::HGDIOBJ previous = nullptr;
};

TEST_F(PageImages, EveryFormatReadsBackUnderNumberedNames)
{
    if (!HasTool("bmptopnm") || !HasTool("pcxtoppm"))
        GTEST_SKIP() << "netpbm is not installed";
    struct Case {
        int printerType;
        const char* name;
        std::vector<std::string> files;
        const char* reader;
    };
    // The printer type chooses the format, not the extension: noext with type -11 must still be
    // readable as a BMP.
    const std::vector<Case> cases = {
        {-11, "page.bmp", {"page_001.bmp", "page_002.bmp"}, "bmptopnm"},
        {-12, "page.jpg", {"page_001.jpg", "page_002.jpg"}, "jpegtopnm"},
        {-13, "page.gif", {"page_001.gif", "page_002.gif"}, "giftopnm"},
        {-14, "page.pcx", {"page_001.pcx", "page_002.pcx"}, "pcxtoppm"},
        {-7, "page.png", {"page_001.png", "page_002.png"}, "pngtopnm"},
        {-11, "noext", {"noext_001", "noext_002"}, "bmptopnm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.currentPrinter.printerType = c.printerType;
        context.imageFileName = folder.Device(c.name);
        // Each successful save advances the number, so it starts again at 1 for every format; the
        // two saves below use 001 and 002 and leave 3.
        context.pageImageNumber = 1;
        context.appFolder = folder.Device("");
        DrawBox();
        // The last argument asks for the page to be cleared after saving. It is true only for the
        // first page, so the second save finds the box gone.
        ASSERT_EQ(SavePageImage(context, dc, false, false, true), 1) << context.errorText.ToUtf8();
        ASSERT_EQ(SavePageImage(context, dc, false, false, false), 1) << context.errorText.ToUtf8();
        EXPECT_EQ(context.pageImageNumber, 3);
        for (size_t i = 0; i < c.files.size(); ++i) {
            const auto result = RunTool({c.reader, (folder.Path() / c.files[i]).string()});
            ASSERT_EQ(result.exitCode, 0) << c.files[i];
            const std::string pbm = RunTool({"ppmtopgm"}, result.output).output;
            // 50 x 30 mm at 4 pixels: 200 x 120 with the margins as white borders.
            std::istringstream header(pbm);
            // A netpbm header starts with the magic number, the width and the height, separated by
            // white space.
            std::string magic;
            int w = 0, h = 0;
            header >> magic >> w >> h;
            EXPECT_EQ(w, 200);
            EXPECT_EQ(h, 120);
            // The box (40 x 20 pixels of the content) is dark on the first page only:
            // clearing after the first save whitened the content.
            const std::string stats = RunTool({"pamsumm", "-sum", "-brief"}, pbm).output;
            const double sum = testing_support::DoubleOf(stats);
            // An all-white page sums to 200 x 120 x 255 = 6,120,000 and the full box takes away
            // 800 x 255 = 204,000. Requiring 600 dark pixels on the first page and allowing 100 on
            // the second leaves room for JPEG losses.
            if (i == 0)
                EXPECT_LT(sum, 200.0 * 120 * 255 - 600 * 255) << "the box is on the first page";
            else
                EXPECT_GT(sum, 200.0 * 120 * 255 - 100 * 255) << "the second page is white";
        }
        EXPECT_FALSE(std::filesystem::exists(folder.Path() / "tempBMP.BMP"));
    }
}

TEST_F(PageImages, PclLandscapePagesAreTurned)
{
    state.currentPrinter.printerType = -23;
    context.appFolder = folder.Device("");
    struct Case {
        float width;
        float height;
        uint32_t imageWidth;
        uint32_t imageHeight;
    };
    // At 4 pixels per millimetre 60 x 40 mm is 240 x 160, which is wider than high and is turned
    // to 160 x 240. The square and the upright page stay as they are.
    const std::vector<Case> cases = {{60, 40, 160, 240}, {40, 40, 160, 160}, {40, 60, 160, 240}};
    int number = 1;
    for (const Case& c : cases) {
        context.pageWidth = c.width;
        context.pageHeight = c.height;
        context.pageArg3 = context.pageArg4 = 0;
        context.imageFileName = folder.Device("pcl.pcx");
        ASSERT_EQ(SavePageImage(context, dc, false, false, false), 1) << context.errorText.ToUtf8();
        // The number runs on through the cases because the context's page number is not reset
        // between them.
        const Image image(folder.Device("pcl_00" + std::to_string(number++) + ".pcx"), 8);
        EXPECT_EQ(image.GetWidth(), c.imageWidth) << c.width << " x " << c.height;
        EXPECT_EQ(image.GetHeight(), c.imageHeight);
    }
}

TEST_F(PageImages, CountingAndMeasuringWriteNothing)
{
    state.currentPrinter.printerType = -11;
    context.imageFileName = folder.Device("count.bmp");
    context.countingPass = true;
    EXPECT_EQ(SavePageImage(context, dc, false, false, false), 1);
    context.countingPass = false;
    // The counting pass is switched off first, so that here the measuring argument alone must
    // prevent the file. Both calls still report success with 1.
    EXPECT_EQ(SavePageImage(context, dc, true, false, false), 1);
    EXPECT_EQ(context.pageImageNumber, 1);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "count_001.bmp"));
    // A folder that does not exist: the page is not counted and 696 says why.
    context.imageFileName = folder.Device("missing\\count.bmp");
    EXPECT_EQ(SavePageImage(context, dc, false, false, false), 0);
    // The 37 characters are exactly the fixed part of the message; the detail that may follow is
    // not compared.
    EXPECT_EQ(context.errorText.Left(37), u"696:Error creating image from memory!");
    EXPECT_EQ(context.pageImageNumber, 1);
}

TEST(PageImageNames, NumberedNames)
{
    // The number is padded to three digits and goes before the last dot of the file name, or at
    // the end when the name has none.
    const std::vector<std::pair<const char16_t*, const char16_t*>> cases = {
        {u"\\Out\\page.jpg", u"\\Out\\page_007.jpg"},
        {u"\\Out\\page", u"\\Out\\page_007"},
        {u"\\Out.d\\page", u"\\Out.d\\page_007"},  // a dot of a folder is no extension
        {u"a.b.bmp", u"a.b_007.bmp"},
    };
    for (const auto& [name, numbered] : cases)
        EXPECT_EQ(NumberedImageName(name, 7), CString(numbered));
}

TEST(ScaleToFitTest, KeepsTheAspectRatio)
{
    struct Case {
        double w, h, maxW, maxH, outW, outH;
    };
    // For 240 x 120 in 30 x 30 the overflows are 8 and 4, and dividing by 8 gives 30 x 15. For 10
    // x 20 in 100 x 100 the growths are 10 and 5, and 5 gives 50 x 100. A limit of 0 leaves the
    // other one to decide, and two zeros give an empty size.
    const std::vector<Case> cases = {
        {240, 120, 30, 30, 30, 15},   // the larger overflow decides
        {10, 20, 100, 100, 50, 100},  // enlarged to the smaller growth
        {10, 20, 0, 40, 20, 40},      // no width limit
        {10, 20, 30, 0, 30, 60},      // no height limit
        {10, 20, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that both results are written, even in the row that expects 0.
        double w = -1, h = -1;
        ScaleToFit(c.w, c.h, c.maxW, c.maxH, w, h);
        EXPECT_DOUBLE_EQ(w, c.outW) << c.w << " x " << c.h;
        EXPECT_DOUBLE_EQ(h, c.outH);
    }
}

TEST(SelectFontTest, FirstCallKeepsTheReplacedFontLaterCallsReplaceTheirOwn)
{
    // Fonts need the window layer's display (headless here).
    ui::DisplayOptions options;
    options.backEnd = ui::DisplayBackEnd::Headless;
    ASSERT_TRUE(ui::StartDisplay(options));
    PrintContext context;
    ui::HDC dc = ui::CreateCompatibleDC(nullptr);
    // Taken before the first SelectFont, as this is the font the context must remember through
    // both calls.
    const ui::HGDIOBJ original = ui::GetCurrentObject(dc, ui::OBJ_FONT);
    context.fontName = u"Arial";
    context.fontSize = 20;
    context.fontBold = true;
    ASSERT_EQ(SelectFont(context, dc), 1);
    const ui::HFONT first = context.currentFont;
    EXPECT_EQ(static_cast<ui::HGDIOBJ>(context.previousFont), original);
    ui::LOGFONT font{};
    ASSERT_TRUE(ui::GetFontInfo(first, &font));
    EXPECT_EQ(font.lfHeight, 20);
    EXPECT_EQ(font.lfWeight, ui::FW_BOLD);
    context.fontSize = 12;
    context.fontBold = false;
    ASSERT_EQ(SelectFont(context, dc), 1);
    EXPECT_NE(context.currentFont, first);
    // Had the second call stored the font it replaced, this would be the first Arial font and the
    // device context's own font could not be put back.
    EXPECT_EQ(static_cast<ui::HGDIOBJ>(context.previousFont), original);
    EXPECT_EQ(ui::GetCurrentObject(dc, ui::OBJ_FONT), static_cast<ui::HGDIOBJ>(context.currentFont));
    ui::SelectObject(dc, context.previousFont);
    ui::DeleteDC(dc);
}

}  // namespace
