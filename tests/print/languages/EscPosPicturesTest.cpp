// Pictures and barcodes on ESC/POS receipts, read back from the stream: the bit-image
// bands between ESC 3 24 and ESC 2 decoded to PBM and compared with the pictures netpbm
// made (natural size, a PNG source, nearest enlargement, the fitted and truncated sizes),
// barcodes rendered to bands and read by zbarimg, the printer's own GS k command with the
// left margin, rotations, empty values, missing files and the numbered temporary files.
#include "../BarcodeReaders.h"
#include "LabelTestSupport.h"
#include "RasterDecoders.h"

#include "../engine/TagOperationsSupport.h"

#include "support/Tools.h"

namespace {

using label_testing::LabelJob;
using raster_testing::DotImage;
using testing_support::HasTool;
using testing_support::RunTool;
using namespace std::string_literals;

const std::string kBandStart = "\x1b" "3\x18";
const std::string kDefaultSpacing = "\x1b" "2";

std::string Tool(const std::vector<std::string>& argv, const std::string& input = {})
{
    const auto result = RunTool(argv, input);
    EXPECT_EQ(result.exitCode, 0) << argv[0];
    return result.output;
}

// The bit image that follows ESC 3 24 from `from` on: its bands (each ESC $, ESC * 33 with
// the width, three bytes a column, ESC J) decoded, the x of its first band, and where the
// stream goes on after them (which must be ESC 2).
struct Bands {
    DotImage image;
    int x = -1;
    size_t end = std::string::npos;
    std::string error = "no bit image";
};

Bands FindBands(const std::string& stream, size_t from = 0)
{
    Bands bands;
    const size_t start = stream.find(kBandStart, from);
    if (start == std::string::npos)
        return bands;
    size_t at = start + kBandStart.size();
    const size_t first = at;
    while (at + 9 <= stream.size() && stream.compare(at, 2, "\x1b$") == 0 && stream.compare(at + 4, 3, "\x1b*!") == 0) {
        const int width = static_cast<unsigned char>(stream[at + 7]) + 256 * static_cast<unsigned char>(stream[at + 8]);
        if (bands.x < 0)
            bands.x = static_cast<unsigned char>(stream[at + 2]) + 256 * static_cast<unsigned char>(stream[at + 3]);
        at += 3 * static_cast<size_t>(width) + 12;
    }
    const raster_testing::Decoded decoded = raster_testing::DecodeEscBands(stream.substr(first, at - first));
    bands.image = decoded.image;
    bands.error = decoded.error;
    bands.end = at;
    if (bands.error.empty() && stream.compare(at, 2, kDefaultSpacing) != 0)
        bands.error = "ESC 2 missing after the bands";
    return bands;
}

// The first `h` rows of a picture.
DotImage Top(const DotImage& image, int h)
{
    DotImage top(image.width, h);
    for (int y = 0; y < h && y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            top.Set(x, y, image.At(x, y));
    return top;
}

class EscPosPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HasTool("pbmtext") || !HasTool("ppmtobmp") || !HasTool("pnmtopng") || !HasTool("pamenlarge"))
            GTEST_SKIP() << "netpbm is not installed";
        job.context.appFolder = u"\\app";
        std::filesystem::create_directories(job.folder.Path() / "app");
    }

    // A black-and-white picture of exactly w x h made by netpbm: text and noise.
    std::string MakePicture(int w, int h)
    {
        const std::string text = Tool({"pbmtext", "-builtin", "fixed", "Quorvel 42"});
        const std::string sized = Tool({"pamcut", "-pad", "-left", "0", "-top", "0", "-width", std::to_string(w),
                                        "-height", std::to_string(h)},
                                       text);
        return Tool({"pamtopnm"}, sized);
    }
    std::string Run(const std::string& text)
    {
        const std::string bytes = job.Run(text);
        EXPECT_EQ(job.result, 1) << job.context.errorText.ToUtf8();
        return bytes;
    }
    void SetMemory(int slot, const CString& value)
    {
        job.context.memorySlots[static_cast<size_t>(slot)] = value;
        job.context.memorySlotsInitial[static_cast<size_t>(slot)] = value;
    }

    LabelJob job{-30};
};

// Images at their natural size (a whole number of units) come out dot for dot, from a
// BMP and from a PNG; an enlargement to twice the size equals netpbm's.
TEST_F(EscPosPictures, ImagesEqualNetpbmsPictures)
{
    const std::string pbm = MakePicture(200, 48);
    job.folder.WriteFile("pic.bmp", Tool({"ppmtobmp", "-bpp=1"}, pbm));
    job.folder.WriteFile("pic.png", Tool({"pnmtopng"}, pbm));
    const DotImage source = raster_testing::ReadPbm(pbm);
    const DotImage doubled = raster_testing::ReadPbm(Tool({"pamtopnm"}, Tool({"pamenlarge", "2"}, pbm)));
    ASSERT_EQ(source.width, 200);
    struct Case {
        const char* text;
        const DotImage& expected;
        int x;
    };
    const Case cases[] = {
        {"<IM 0 -1 0 0 0>pic.bmp</IM><EF>", source, 0},
        {"<IM 3 -1 0 0 1>pic.png</IM><EF>", source, 24},
        {"<PP 80 0 2 0 0 0><IM 1 -1 50 12 0>pic.bmp</IM><EF>", doubled, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string bytes = Run(c.text);
        const Bands bands = FindBands(bytes);
        ASSERT_EQ(bands.error, "");
        EXPECT_EQ(bands.x, c.x);
        EXPECT_EQ(bands.image.height % 24, 0);
        EXPECT_EQ(Top(bands.image, c.expected.height), c.expected);
        EXPECT_EQ(bands.image.DotsFrom(0), c.expected.DotsFrom(0)) << "the rows below the picture are blank";
        EXPECT_EQ(bytes.substr(bands.end), kDefaultSpacing + "\n");
    }
}

TEST_F(EscPosPictures, ImageSizes)
{
    job.folder.WriteFile("wide.bmp", Tool({"ppmtobmp", "-bpp=1"}, MakePicture(400, 200)));
    job.folder.WriteFile("odd.bmp", Tool({"ppmtobmp", "-bpp=1"}, MakePicture(404, 200)));
    struct Case {
        const char* text;
        int width;
        int height;
    };
    const Case cases[] = {
        {"<IM 0 -1 40 0 1>wide.bmp</IM><EF>", 320, 160},  // fitted: 50 x 25 units into 40 wide
        {"<IM 0 -1 0 0 0>odd.bmp</IM><EF>", 400, 200},    // 50.5 units truncated to 50
        {"<IM 0 -1 0 0 3>wide.bmp</IM><EF>", 400, 200},   // mode 3 without a size: natural
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Bands bands = FindBands(Run(c.text));
        ASSERT_EQ(bands.error, "");
        EXPECT_EQ(bands.image.width, c.width);
        EXPECT_EQ(bands.image.height, (c.height + 23) / 24 * 24);
        EXPECT_EQ(job.context.lastElementHeight, static_cast<float>(c.height) / 8.0f);
    }
}

// Mode 3 skips a missing file; mode 1 hands it to the band writer, which reports it.
TEST_F(EscPosPictures, MissingImagesAndTemporaryFiles)
{
    EXPECT_EQ(Run("<IM 0 -1 0 0 3>none.bmp</IM><EF>"), "\x1b@\n");
    job.Run("<IM 0 -1 0 0 1>none.bmp</IM><EF>");
    EXPECT_EQ(job.result, 0);
    EXPECT_EQ(job.context.errorText.Left(4).ToUtf8(), "823:");

    job.folder.WriteFile("pic.bmp", Tool({"ppmtobmp", "-bpp=1"}, MakePicture(64, 24)));
    Run("<IM 0 -1 0 0 0>pic.bmp</IM><IM 0 -2 0 0 0>pic.bmp</IM><EF>");
    const auto temp = job.folder.Path() / "app" / "VUvuriri_Temp";
    EXPECT_TRUE(std::filesystem::exists(temp / "VUvuriri_TempFile_0.bmp"));
    EXPECT_TRUE(std::filesystem::exists(temp / "VUvuriri_TempFile_1.bmp"));
    EXPECT_FALSE(std::filesystem::exists(temp / "VUvuriri_TempFile_2.bmp"));
}

// A converted picture whose temporary file cannot be written (a file stands where the
// temporary folder goes) fails at the opening of that file (823), not by reading the PNG
// source as a BMP.
TEST_F(EscPosPictures, APictureWhoseTemporaryFileCannotBeWrittenFailsAtItsOpening)
{
    job.folder.WriteFile("pic.png", Tool({"pnmtopng"}, MakePicture(64, 24)));
    job.folder.WriteFile("app/VUvuriri_Temp", "a file, not a folder");
    job.Run("<IM 0 -1 0 0 1>pic.png</IM><EF>");
    EXPECT_EQ(job.result, 0);
    EXPECT_EQ(job.context.errorText.Left(4).ToUtf8(), "823:") << job.context.errorText.ToUtf8();
}

// Pictures and barcodes at y 10 inside a loop row land at y 10 of the page: the paper is
// fed there once, not once per row.
TEST_F(EscPosPictures, PicturesInALoopRowAreNotShifted)
{
    job.folder.WriteFile("pic.bmp", Tool({"ppmtobmp", "-bpp=1"}, MakePicture(64, 24)));
    print_engine_testing::FillSlot(job.context, 0, {{u"A1"}, {u"B2"}});
    const std::string bytes =
        Run("<LP 1 5><IM 0 10 0 0 0>pic.bmp</IM><IB 1 0 2 0 10 20 5 0 2 3 0 0 0 1></LP><EF>");
    const std::string feed = "\x1b" "3P\0\n"s + kDefaultSpacing;  // 10 units: 80 dots
    EXPECT_EQ(bytes.find(feed), 2u);
    EXPECT_EQ(bytes.find(feed, 3), std::string::npos);
    EXPECT_NE(bytes.find("\x1dk\x45\x02" "A1"), std::string::npos);
    EXPECT_NE(bytes.find("\x1dk\x45\x02" "B2"), std::string::npos);
}

TEST_F(EscPosPictures, NativeBarcodeCommands)
{
    SetMemory(5, u"ABC");
    SetMemory(6, u"");
    struct Case {
        const char* name;
        const char* text;
        std::string expected;
    };
    const std::string gsK = "\x1dh\x50\x1dw\x02\x1dk\x45\x03" "ABC";
    const Case cases[] = {
        {"x 10, type 2", "<IB 0 5 2 10 -1 30 10 0 2 3 0 0 0 1><EF>", "\x1b@\x1b$\x50\0"s + gsK + "\n"},
        {"rotation 45 reaches the builder", "<IB 0 5 2 10 -1 30 10 0 2 3 45 0 0 1><EF>",
         "\x1b@\x1b$\x50\0"s + gsK + "\n"},
        {"a new line first", "<IB 0 5 2 10 -2 30 10 0 2 3 0 0 0 1><EF>", "\x1b@\n\x1b$\x50\0"s + gsK + "\n"},
        {"an empty value", "<PP 80 5 0 0 0 0><IB 0 6 2 10 90 30 10 0 2 3 0 0 0 1><EF>", "\x1b@\n"},
        {"the left margin", "<PP 80 0 5 0 0 0><IB 0 5 2 10 -1 30 10 0 2 3 0 0 0 Y><EF>",
         "\x1b@\x1b$\x78\0"s + gsK + "\n"},
    };
    // (The page setup of one case stays for the next: the margin comes last.)
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.text), c.expected);
        EXPECT_EQ(job.context.pageNumber, 1);
    }
}

// Rendered barcodes (also a type without a native command, and a native flag on such a
// type, whose position command stays) are read back by zbarimg from the decoded bands.
TEST_F(EscPosPictures, RenderedBarcodesAreReadBack)
{
    if (!print_testing::HasReaders())
        GTEST_SKIP() << "the barcode readers are not installed";
    struct Case {
        const char* name;
        const char16_t* value;
        const char* tag;
        const char* expected;
        std::string before;  // what stands between ESC @ and the bands
    };
    const Case cases[] = {
        {"Code 128", u"QCLIENT-42", "<IB 0 5 1 2 -1 60 12 0 2 3 0 0 0 0>", "QCLIENT-42", ""},
        {"Code 39", u"ABC123", "<IB 0 5 2 2 -1 60 12 0 2 3 0 0 0 0>", "ABC123", ""},
        {"EAN-13", u"590123412345", "<IB 0 5 9 2 -1 60 15 0 2 3 0 0 0 0>", "5901234123457", ""},
        {"QR Code", u"https://quorvel.example/42", "<IB 0 5 8 2 -1 30 30 0 4 3 0 0 1 0>",
         "https://quorvel.example/42", ""},
        {"QR Code, native asked", u"receipt 7", "<IB 0 5 8 2 -1 30 30 0 4 3 0 0 1 1>", "receipt 7",
         "\x1b$\x10\0"s},
        {"rotated 45 stays upright", u"ABC123", "<IB 0 5 2 2 -1 60 12 0 2 3 45 0 0 0>", "ABC123", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMemory(5, c.value);
        const std::string bytes = Run(std::string(c.tag) + "<EF>");
        EXPECT_EQ(bytes.find(c.before + kBandStart), 2u);
        const Bands bands = FindBands(bytes);
        ASSERT_EQ(bands.error, "");
        EXPECT_EQ(bands.x, 16);
        const std::string png =
            print_testing::ToPng(job.folder, raster_testing::WritePbm(bands.image), "pnm", "barcode.png");
        EXPECT_EQ(print_testing::ZbarRead(png), c.expected);
    }
}

}  // namespace
