// The four raster writers on 1-bit BMP pictures made by netpbm: every output, read back by
// the command decoders, equals its source bit for bit, whichever palette entry is dark, for
// widths that fill and do not fill their last byte and heights that fill and do not fill
// the last band or block. Then the header checks of outside files and the block sizes.
#include "RasterDecoders.h"
#include "print/engine/PrintContext.h"
#include "print/engine/TextFitting.h"
#include "print/languages/RasterImages.h"
#include "foundation/Conversions.h"
#include "runtime/AppState.h"
#include "support/DeviceFolder.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

using namespace raster_testing;
using testing_support::HasTool;
using testing_support::RunTool;

namespace {

// Runs one program and returns its output. It uses EXPECT because ASSERT needs a void function, so
// after a failure the caller goes on with whatever output came.
std::string Tool(const std::vector<std::string>& argv, const std::string& input = {})
{
    const auto result = RunTool(argv, input);
    EXPECT_EQ(result.exitCode, 0) << argv[0];
    return result.output;
}

// A w x h picture: a line of text, a black bar, 130 white rows and noise below them
// (noise alone for short pictures).
std::string MakePicture(const DeviceFolder& folder, int w, int h, int seed)
{
    std::vector<std::string> parts;
    // Rows filled so far, read back from the parts because pbmtext decides how tall its text is.
    // The noise takes the remaining h - used rows.
    int used = 0;
    auto add = [&](const std::string& pbm) {
        const std::string name = "part" + std::to_string(parts.size()) + ".pbm";
        parts.push_back(folder.WriteFile(name, pbm).string());
        used += ReadPbm(pbm).height;
    };
    // The text, bar and white rows must leave rows over for the noise, hence the limit. At width
    // 100 the 130 white rows are 13 or more bytes each, a stretch far longer than the 129 copies
    // one ESC v record holds.
    if (h >= 200) {
        const std::string text = Tool({"pbmtext", "Quorvel 42"});
        const std::string padded = Tool({"pnmpad", "-white", "-width", "600"}, text);
        add(Tool({"pamcut", "-left", "0", "-width", std::to_string(w)}, padded));
        add(Tool({"pbmmake", "-black", std::to_string(w), "5"}));
        add(Tool({"pbmmake", "-white", std::to_string(w), "130"}));
    }
    add(Tool({"pbmnoise", "-ratio", "1/4", "-randomseed", std::to_string(seed), std::to_string(w),
              std::to_string(h - used)}));
    std::vector<std::string> cat = {"pamcat", "-tb"};
    cat.insert(cat.end(), parts.begin(), parts.end());
    return Tool(cat);
}

// The same BMP with palette entries 0 and 1 exchanged and every pixel bit inverted.
std::string LightIndexZero(std::string bmp)
{
    // These offsets hold for a 14-byte file header and a 40-byte info header: entry 0 at 54, entry
    // 1 at 58, pixels from 62.
    for (int i = 0; i < 4; ++i)
        std::swap(bmp[54 + i], bmp[58 + i]);
    // Padding bits are inverted too; as the entries were exchanged, they keep the colour they had.
    for (size_t i = 62; i < bmp.size(); ++i)
        bmp[i] = static_cast<char>(~bmp[i]);
    return bmp;
}

// The BMP with its stored rows in reverse order (top row first), as page images of the
// compressed block printers are written.
std::string ReversedRows(const std::string& bmp, int w, int h)
{
    // BMP rows are padded to a multiple of 4 bytes: width 100 needs 13 and is stored in 16.
    const size_t stride = static_cast<size_t>((w + 31) / 32 * 4);
    // The header stays as it is, so nothing in the file tells that its first row is now the top
    // one. Such a file suits just the writers that expect this order.
    std::string out = bmp.substr(0, 62);
    for (int r = h - 1; r >= 0; --r)
        out += bmp.substr(62 + stride * static_cast<size_t>(r), stride);
    return out;
}

// A test calls Reset, runs a writer on a file from WriteBmp and decodes Output(). The context
// points at `state`, which is declared before it and so is destroyed after it. GoogleTest builds a
// new fixture for each test, so nothing carries over between tests.
class RasterWriters : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here also skips the test body, even for tests that build their pictures by hand.
        if (!HasTool("pbmnoise") || !HasTool("ppmtobmp") || !HasTool("pamcat"))
            GTEST_SKIP() << "netpbm is not installed";
        context.appState = &state;
    }

    CString WriteBmp(const std::string& name, const std::string& bytes)
    {
        folder.WriteFile(name, bytes);
        return folder.Device(name);
    }

    // outputLength marks the end of the data. Reset does not clear the buffer, so older bytes may
    // lie behind it.
    std::string Output() const
    {
        return std::string(reinterpret_cast<const char*>(context.outputBuffer.data()),
                           static_cast<size_t>(context.outputLength));
    }

    // Has to run before a writer whose output is decoded from byte 0. The printer type also
    // selects the commands: WriteBitmapGsRaster gives GS v 0 for -25 and ESC X for -29. Font
    // fields are left alone.
    void Reset(int printerType, int qrv = 0)
    {
        state.currentPrinter.printerType = printerType;
        state.currentPrinter.qrvValue = qrv;
        context.outputLength = 0;
        context.errorText.Empty();
    }

    DeviceFolder folder;
    AppState state;
    PrintContext context;
};

// WriteBitmapGsRaster runs twice, once for each of its command sets. The band, GS v 0 and line
// writers get the bottom-up file; ESC X and ESC v get the one stored top row first.
TEST_F(RasterWriters, EveryWriterGivesBackItsSourceBitForBit)
{
    struct Size {
        int w;
        int h;
        std::vector<int> gsXBlocks;  // ESC X3 rows per block
        std::vector<int> escVBlocks;
    };
    // The block lists add up to the heights: 500 is 248 + 248 + 4 for ESC X and 255 + 245 for ESC
    // v, whose row count is one byte. 48 rows fill two bands, while 30 leave 18 blank rows in the
    // second.
    const std::vector<Size> sizes = {
        {100, 500, {248, 248, 4}, {255, 245}},
        {20, 300, {248, 52}, {255, 45}},
        {10, 48, {48}, {48}},
        {20, 30, {30}, {30}},
    };
    int seed = 1;
    for (const Size& size : sizes) {
        const std::string pbm = MakePicture(folder, size.w, size.h, seed++);
        const DotImage source = ReadPbm(pbm);
        ASSERT_EQ(source.width, size.w);
        ASSERT_EQ(source.height, size.h);
        const std::string darkZero = Tool({"ppmtobmp"}, pbm);
        for (bool indexZeroDark : {true, false}) {
            SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h) +
                         (indexZeroDark ? ", index 0 dark" : ", index 0 light"));
            const std::string bmp = indexZeroDark ? darkZero : LightIndexZero(darkZero);
            const CString bottomUp = WriteBmp("page.bmp", bmp);
            const CString topFirst = WriteBmp("reversed.bmp", ReversedRows(bmp, size.w, size.h));

            Reset(-24);
            ASSERT_EQ(WriteBitmapEscRaster(context, bottomUp, 0.0f), 1) << context.errorText.ToUtf8();
            Decoded bands = DecodeEscBands(Output());
            EXPECT_EQ(bands.error, "");
            EXPECT_EQ(bands.image.height, (size.h + 23) / 24 * 24);
            EXPECT_EQ(bands.image.DotsFrom(0) - DotImage(bands.image.Cropped(size.w)).DotsFrom(0), 0);
            // Dots are stored by rows, so cutting the vector to w * h keeps the first size.h rows
            // and drops the filler of the last band.
            DotImage top = bands.image;
            top.height = size.h;
            top.dots.resize(static_cast<size_t>(size.w) * size.h);
            EXPECT_TRUE(top == source) << "band writer";
            for (size_t i = static_cast<size_t>(size.w) * size.h; i < bands.image.dots.size(); ++i)
                ASSERT_EQ(bands.image.dots[i], 0) << "blank rows fill the bottom of the last band";

            Reset(-25);
            ASSERT_EQ(WriteBitmapGsRaster(context, bottomUp), 1);
            Decoded gs = DecodeGsRaster(Output());
            EXPECT_EQ(gs.error, "");
            // Shows that nothing follows the CR.
            EXPECT_EQ(gs.consumed, static_cast<size_t>(context.outputLength));
            // The decoded width is a multiple of 8 and so wider than these sources. The columns
            // past the source are padding and must print nothing.
            EXPECT_EQ(gs.image.DotsFrom(size.w), 0);
            EXPECT_TRUE(gs.image.Cropped(size.w) == source) << "GS v 0";

            Reset(-29);
            ASSERT_EQ(WriteBitmapGsRaster(context, topFirst), 1);
            Decoded escX = DecodeEscX(Output());
            EXPECT_EQ(escX.error, "");
            EXPECT_EQ(escX.blockRows, size.gsXBlocks);
            EXPECT_EQ(escX.image.DotsFrom(size.w), 0);
            EXPECT_TRUE(escX.image.Cropped(size.w) == source) << "ESC X3";

            Reset(-27);
            ASSERT_EQ(WriteBitmapLineRaster(context, bottomUp), 1);
            uint32_t announced = 0;
            Decoded lines = DecodeEscILines(Output(), (size.w + 7) / 8, announced);
            EXPECT_EQ(lines.error, "");
            // The decoder does not compare the announced count with the lines, so a wrong count
            // would show here.
            EXPECT_EQ(announced, static_cast<uint32_t>(size.h));
            EXPECT_EQ(lines.image.DotsFrom(size.w), 0);
            // This writer sends the rows as the file stores them, so the picture is turned over
            // before the comparison.
            EXPECT_TRUE(lines.image.Cropped(size.w).Flipped() == source) << "ESC i lines, bottom row first";

            Reset(-31);
            ASSERT_EQ(WriteBitmapEscVRaster(context, topFirst), 1);
            Decoded escV = DecodeEscV(Output());
            EXPECT_EQ(escV.error, "");
            EXPECT_EQ(escV.blockRows, size.escVBlocks);
            EXPECT_TRUE(escV.image.Cropped(size.w) == source) << "ESC v";
        }
    }
}

// 50 rows of 48 bytes are split by the profile value. The full blocks lie at the bottom and the
// short one comes first: with 21 rows a block, 50 is 8 + 21 + 21.
TEST_F(RasterWriters, GsBlocksFollowTheProfileBlockSize)
{
    const std::string pbm = Tool({"pbmnoise", "-ratio", "1/4", "-randomseed", "9", "380", "50"});
    const CString path = WriteBmp("wide.bmp", Tool({"ppmtobmp"}, pbm));  // stride 48
    const DotImage source = ReadPbm(pbm);
    struct Case {
        int qrv;
        std::vector<int> blocks;  // top block first
    };
    // In the cases above 100 the block holds PRTQRV - 100 bytes: 580 gives 480 bytes, which is 10
    // rows, and 130 gives 30 bytes, less than one row. 100 itself stands for 1028 bytes.
    const std::vector<Case> cases = {
        {0, {50}},                  // one block of H rows
        {100, {8, 21, 21}},         // 1028 bytes: 21 rows of 48
        {100 + 48 * 10, {10, 10, 10, 10, 10}},
        {130, std::vector<int>(50, 1)},  // less than one row fits: one row per block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("PRTQRV " + std::to_string(c.qrv));
        Reset(-25, c.qrv);
        ASSERT_EQ(WriteBitmapGsRaster(context, path), 1);
        Decoded gs = DecodeGsRaster(Output());
        EXPECT_EQ(gs.error, "");
        EXPECT_EQ(gs.blockRows, c.blocks);
        EXPECT_TRUE(gs.image.Cropped(380) == source);
    }
}

// A fixed little file: 16 x 3 pixels, index 0 dark unless told, rows as given.
std::string SmallBmp(int32_t width, int32_t height, uint16_t bits, const std::string& pixels, uint8_t blue = 0,
                     uint32_t headerSize = 40, uint32_t offset = 62)
{
    // Fields are little-endian: le(62, 4) gives 3E 00 00 00. Negative sizes arrive as uint32_t and
    // so are stored in two's complement.
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    // headerSize must be at least 16 here, because the unsigned subtraction would wrap below that.
    // The cases with a bad header size therefore patch the finished bytes at offset 14.
    std::string bmp = "BM" + le(0, 4) + le(0, 4) + le(offset, 4) + le(headerSize, 4) +
                      le(static_cast<uint32_t>(width), 4) + le(static_cast<uint32_t>(height), 4) + le(1, 2) +
                      le(bits, 2) + std::string(headerSize - 16, '\0');
    // With the default header this is byte 54, the blue of palette entry 0 and the one palette
    // byte a caller can set; the filler up to `offset` is FF. The tests count entry 0 as dark with
    // 0 and as light with FF.
    bmp += static_cast<char>(blue);
    bmp += std::string(offset > bmp.size() ? offset - bmp.size() : 0, '\xFF');
    return bmp + pixels;
}

// The expected code is the writer's open code plus the step that finds the fault, such as 823 + 6
// = 829 for a zero width in the band writer.
TEST_F(RasterWriters, OutsideHeadersAreRefusedWithTheStepsCode)
{
    struct Case {
        const char* label;
        std::string bytes;
        int step;  // added to the writer's open code
    };
    const std::string row(4, '\x00');
    // A file has to be sound up to the point it is meant to fail at, or the code of an earlier
    // step would appear. The steps therefore rise down the list.
    const std::vector<Case> cases = {
        {"one byte", "B", 1},
        {"not BM", "PK" + std::string(60, '\0'), 2},
        {"short sizes", "BM\0\0\0", 3},
        {"zero width", SmallBmp(0, 3, 1, row), 6},
        {"negative width", SmallBmp(-8, 3, 1, row), 6},
        {"top-down height", SmallBmp(16, -3, 1, row), 7},
        {"zero height", SmallBmp(16, 0, 1, row), 7},
        {"taller than the largest picture", SmallBmp(16, 40000, 1, row), 7},
        {"8 bits per pixel", SmallBmp(16, 3, 8, row), 9},
        {"header size below 16", SmallBmp(16, 3, 1, row, 0, 40, 62).replace(14, 4, std::string("\x08\0\0\0", 4)), 10},
        {"huge header size", SmallBmp(16, 3, 1, row).replace(14, 4, std::string("\xF0\xFF\xFF\x7F", 4)), 10},
        {"no palette", SmallBmp(16, 3, 1, "").substr(0, 54), 11},
        {"offset inside the header", SmallBmp(16, 3, 1, row, 0, 40, 20), 12},
    };
    // The open codes serve twice: they pick the writer in the branches below and are the base of
    // the expected code.
    const int writers[] = {823, 849, 885, 991};
    for (const Case& c : cases) {
        const CString path = WriteBmp("bad.bmp", c.bytes);
        for (int first : writers) {
            SCOPED_TRACE(std::string(c.label) + ", codes from " + std::to_string(first));
            Reset(first == 849 ? -25 : -24);
            int result = 0;
            if (first == 823)
                result = WriteBitmapEscRaster(context, path, 0);
            else if (first == 849)
                result = WriteBitmapGsRaster(context, path);
            else if (first == 885)
                result = WriteBitmapLineRaster(context, path);
            else
                result = WriteBitmapEscVRaster(context, path);
            EXPECT_EQ(result, 0);
            EXPECT_EQ(context.errorText, IntToString(first + c.step) + u":Invalid BMP file format!");
            // The header must be refused before any output, or the printer would get part of a
            // command.
            EXPECT_EQ(context.outputLength, 0);
        }
    }
    // A file that cannot be opened gives the open code itself, with a message of its own.
    Reset(-24);
    EXPECT_EQ(WriteBitmapEscRaster(context, folder.Device("missing.bmp"), 0), 0);
    EXPECT_EQ(context.errorText, u"823:Error opening temporary image file for printing!");
}

TEST_F(RasterWriters, RowLengthsTheCommandCannotCarryAreRefused)
{
    // 2048 pixels: 256 bytes a row, one more than ESC X3 and ESC v carry in their byte.
    const CString path = WriteBmp("wide.bmp", SmallBmp(2048, 1, 1, std::string(256, '\0')));
    // The three refusals share step 6, the one that also refuses a zero width: 991 + 6, 849 + 6
    // and 885 + 6.
    Reset(-31);
    EXPECT_EQ(WriteBitmapEscVRaster(context, path), 0);
    EXPECT_EQ(context.errorText, u"997:Invalid BMP file format!");
    Reset(-29);
    EXPECT_EQ(WriteBitmapGsRaster(context, path), 0);
    EXPECT_EQ(context.errorText, u"855:Invalid BMP file format!");
    Reset(-27);
    EXPECT_EQ(WriteBitmapLineRaster(context, path), 0);
    EXPECT_EQ(context.errorText, u"891:Invalid BMP file format!");
    Reset(-25);
    EXPECT_EQ(WriteBitmapGsRaster(context, path), 1) << "GS v 0 carries two bytes";
}

TEST_F(RasterWriters, ShortPixelDataIsWhiteAndLongDataStaysOutside)
{
    // 16 x 30, index 0 light; only the bottom two rows are in the file (all dots).
    const std::string twoRows(8, '\xFF');
    // A 16-pixel row is stored in 4 bytes, so these 8 bytes are two rows. The file is bottom-up,
    // which makes them rows 28 and 29; the 28 rows above have no data and must come out white.
    const CString shortFile = WriteBmp("short.bmp", SmallBmp(16, 30, 1, twoRows, 0xFF));
    // The same picture with ten more rows of dots after its 30.
    const CString longFile =
        WriteBmp("long.bmp", SmallBmp(16, 30, 1, twoRows + std::string(28 * 4, '\0') + std::string(40, '\xFF'), 0xFF));
    DotImage expected(16, 30);
    for (int x = 0; x < 16; ++x)
        for (int y = 28; y < 30; ++y)
            expected.Set(x, y, true);
    for (const CString& path : {shortFile, longFile}) {
        Reset(-24);
        // Stands for output already collected: the writer must append behind these 4 bytes and
        // leave them alone.
        context.WriteText(u"HEAD");
        ASSERT_EQ(WriteBitmapEscRaster(context, path, 0), 1);
        Decoded bands = DecodeEscBands(Output().substr(4));
        EXPECT_EQ(bands.error, "");
        DotImage top = bands.image;
        top.height = 30;
        top.dots.resize(16 * 30);
        EXPECT_TRUE(top == expected);
        // Thirty rows need two bands. Each has 3 * 16 data bytes and 12 command bytes (4 for ESC
        // $, 5 for ESC * 33, 3 for ESC J), so the total is 4 + 2 * 60 = 124.
        EXPECT_EQ(context.outputLength, 4 + 2 * (3 * 16 + 12));

        // 28 bytes a block are 7 stored rows of 4, so in the short file whole blocks have no data
        // behind them.
        Reset(-25, 100 + 4 * 7);
        ASSERT_EQ(WriteBitmapGsRaster(context, path), 1);
        Decoded gs = DecodeGsRaster(Output());
        EXPECT_EQ(gs.error, "");
        EXPECT_EQ(gs.consumed, static_cast<size_t>(context.outputLength));
        EXPECT_TRUE(gs.image == expected);

        Reset(-27);
        ASSERT_EQ(WriteBitmapLineRaster(context, path), 1);
        uint32_t announced = 0;
        Decoded lines = DecodeEscILines(Output(), 2, announced);
        EXPECT_EQ(lines.error, "");
        EXPECT_EQ(lines.image.height, 30) << "exactly the announced lines";
        EXPECT_TRUE(lines.image.Flipped() == expected);
    }
}

// The byte cases of the writers and builders, each as the exact bytes it must give.
TEST(RasterCommandBytes, ExactBytes)
{
    DeviceFolder folder;
    AppState state;
    PrintContext context;
    context.appState = &state;
    // Empties the output as it reads it, so the next case starts at byte 0.
    auto take = [&]() {
        std::string out(reinterpret_cast<const char*>(context.outputBuffer.data()),
                        static_cast<size_t>(context.outputLength));
        context.outputLength = 0;
        return out;
    };
    // The builders return a command as text with one byte per UTF-16 unit; the low halves make it
    // comparable with a byte string.
    auto bytesOf = [](const CString& text) {
        std::string out;
        for (char16_t unit : text.View())
            out += static_cast<char>(unit & 0xFF);
        return out;
    };
    // 8 x 1 picture, index 0 light, 13 equal bytes for the line writer: 104 x 1.
    folder.WriteFile("one.bmp", SmallBmp(8, 1, 1, std::string("\x81\0\0\0", 4), 0xFF));
    folder.WriteFile("thirteen.bmp", SmallBmp(104, 1, 1, std::string(13, '\x5A') + std::string(3, '\0'), 0xFF));
    // 1032 pixels are 129 bytes, stored in 132. With index 0 light, the zero bytes are white.
    folder.WriteFile("white.bmp", SmallBmp(1032, 1, 1, std::string(132, '\0'), 0xFF));

    struct Case {
        const char* label;
        std::function<std::string()> run;
        std::string expected;
    };
    // Expected strings with a zero byte are given their length, because conversion from a plain
    // literal stops at the first zero.
    const std::vector<Case> cases = {
        {"band position 100.7",
         [&] {
             // The fraction is dropped, not rounded: 100.7 gives 100, sent as 64 00.
             WriteBitmapEscRaster(context, folder.Device("one.bmp"), 100.7f);
             return take().substr(0, 4);
         },
         std::string("\x1B\x24\x64\x00", 4)},
        {"line of 13 equal bytes",
         [&] {
             WriteBitmapLineRaster(context, folder.Device("thirteen.bmp"));
             // Passes over ESC i z (13 bytes), ESC i d (5) and M 02 (2). In the line that follows,
             // F4 is 244, and 257 - 244 is 13 copies.
             return take().substr(20);
         },
         std::string("g\x00\x02\xF4\x5A", 5)},
        {"129 white bytes in an ESC v block",
         [&] {
             WriteBitmapEscVRaster(context, folder.Device("white.bmp"));
             // Passes over ESC v n r. Header 80 means 129 copies here, one more than header 81
             // gives.
             return take().substr(4, 2);
         },
         std::string("\x80\x00", 2)},
        {"font B bold underlined size 1",
         [&] {
             // The expected 89 is 80 for underline, 08 for bold and 01 for font B.
             context.fontName = u"B";
             context.fontBold = true;
             context.fontUnderline = true;
             context.fontSize = 1;
             WriteEscPosPrintMode(context);
             return take();
         },
         "\x1B\x21\x89"},
        {"font A size 2",
         [&] {
             context.fontName = u"A";
             context.fontBold = context.fontUnderline = false;
             context.fontSize = 2;
             WriteEscPosPrintMode(context);
             return take();
         },
         std::string("\x1B\x21\x30", 3)},
        {"font A size 3",
         [&] {
             // ESC ! can double a character but not triple it, so size 3 goes out in GS ! with
             // size - 1 in both halves of the byte: 22.
             context.fontSize = 3;
             WriteEscPosPrintMode(context);
             return take();
         },
         std::string("\x1B\x21\x00\x1D\x21\x22", 6)},
        {"Code 39 ABC at x 10",
         [&] {
             // The call writes the position to the output itself and returns the rest, so it has
             // to run before take(). At 8 dots per mm, 10 mm is 80 dots, hex 50, for position and
             // bar height alike.
             const CString command = BuildEscPosBarcode(context, u"ABC", 2, 10, 10, 2);
             return take() + "|" + bytesOf(command);
         },
         std::string("\x1B\x24\x50\x00|\x1D\x68\x50\x1D\x77\x02\x1D\x6B\x45\x03\x41\x42\x43", 18)},
        {"bar height 40 mm and module 0",
         [&] {
             // 40 mm would be 320 dots, so the height byte stops at FF; module width 0 becomes 1.
             const CString command = BuildEscPosBarcode(context, u"1", 1, 0, 40, 0);
             take();
             return bytesOf(command.Left(6));
         },
         std::string("\x1D\x68\xFF\x1D\x77\x01", 6)},
        {"Data Matrix has no GS k",
         [&] {
             // The position is still written, but the returned command is empty.
             const CString command = BuildEscPosBarcode(context, u"1", 7, 1, 5, 2);
             return take() + "|" + bytesOf(command);
         },
         std::string("\x1B\x24\x08\x00|", 5)},
        {"EncodeWordLE", [&] { return bytesOf(EncodeWordLE(0x1234)); }, "\x34\x12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.run(), c.expected) << c.label;
}

// 1D 56 00 is a paper cut (GS V) when a printer meets it as a command, so it must stay inside the
// counted data. The 303 units are cut to 255, the most that one count byte can name.
TEST(EscPosBuilders, GarbageDataStaysCountedInsideGsK)
{
    PrintContext context;
    CString data = u"\x1D\x56";
    data += u'\0';
    while (data.GetLength() < 303)
        data += u'9';
    const CString command = BuildEscPosBarcode(context, data, 1, 0, 5, 2);
    // GS h h GS w w GS k m n: the count byte covers every data byte that follows.
    ASSERT_EQ(command.GetLength(), 6 + 4 + 255);
    // Index 9 is n: six bytes of GS h and GS w come first, then 1D 6B and m.
    EXPECT_EQ(command[9], 255);
}

// GetEscPosLineHeight also writes the size it used back to the context, so the stored size is
// checked after the call. Fractions are dropped: 4.7 becomes 4, and 24 * 4 / 8 + 0.25 is 12.25.
// The sizes 0.5 and 9.5 fall back to 1, not to the nearer limit.
TEST(EscPosBuilders, FontSizeAndLineHeight)
{
    PrintContext context;
    context.dotsPerMm = 8;
    struct Case {
        const char16_t* font;
        float size;
        float storedSize;
        float height;
    };
    const std::vector<Case> cases = {
        // Dots of the font (17 for 1, b, B and 3, else 24) x size / 8 + 0.25.
        {u"A", 3.0f, 3.0f, 9.25f}, {u"B", 1.0f, 1.0f, 2.375f}, {u"A", 9.5f, 1.0f, 3.25f},
        {u"A", 0.5f, 1.0f, 3.25f}, {u"2", 4.7f, 4.0f, 12.25f}, {u"3", 2.0f, 2.0f, 4.5f},
        {u"b", 8.0f, 8.0f, 17.25f},
    };
    for (const Case& c : cases) {
        context.fontName = c.font;
        context.fontSize = c.size;
        EXPECT_FLOAT_EQ(GetEscPosLineHeight(context), c.height) << c.size;
        EXPECT_FLOAT_EQ(context.fontSize, c.storedSize);
    }
}

// The function returns one line and moves `from` to where the next one starts. Widths are
// multiples of one character, so they read as a number of characters.
TEST(EscPosBuilders, TakeFittingLineWrapsAtBlanks)
{
    AppState state;
    state.currentPrinter.printerType = -30;
    PrintContext context;
    context.appState = &state;
    context.fontName = u"A";
    context.fontSize = 1;
    context.dotsPerMm = 8;
    const float one = MeasureEscPosText(context, u"x");  // 1.5 mm
    struct Case {
        const char16_t* text;
        float width;
        const char16_t* line;
        const char16_t* rest;
    };
    // With room for 8, "one two" takes 7 and "three" would make it 13. With room for 3, "a" and
    // the empty word take 2 and b would make it 4. When a long first word is cut, its tail is
    // lost: "efghij" is not in the rest.
    const std::vector<Case> cases = {
        {u"ab cd\ref", 6 * one, u"ab cd", u"ef"},          // the part before the carriage return fits
        {u"one two three", 8 * one, u"one two", u"three"},  // the word that does not fit stays
        {u"abcdefghij rest", 4 * one, u"abcd", u"rest"},    // a long first word is cut
        {u"abcdefghij", 4 * one, u"abcd", u""},             // no blank: the rest is dropped
        {u"", 4 * one, u"", u""},
        {u"a b ", 10 * one, u"a b", u""},           // a blank at the end ends the line
        {u"a  b", 3 * one, u"a ", u"b"},            // two blanks hold an empty word
        {u"abc\rdefgh ij", 3 * one, u"abc", u"defgh ij"},
        {u"ab cdefgh\rij", 6 * one, u"ab", u"cdefgh\rij"},  // the return's part is too wide
    };
    for (const Case& c : cases) {
        TextRest text{CString(c.text)};
        EXPECT_EQ(TakeFittingLine(context, text, c.width), CString(c.line)) << CString(c.text).ToUtf8();
        EXPECT_EQ(text.text.Mid(text.from), CString(c.rest)) << CString(c.text).ToUtf8();
    }
}

}  // namespace
