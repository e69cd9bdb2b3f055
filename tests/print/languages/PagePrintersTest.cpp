// The page printers on page files made as the page run makes them (a page picture of
// netpbm text and a zint Code 128 symbol, saved through the imaging kit), each page sent
// to a loopback TCP listener that keeps every transmission: the PCX inside the TSPL
// download reads with pcxtoppm as the page file; a PCL decoder written from the PCL
// raster commands gives back the page pixel for pixel; the ESC/P framings are exact and
// their bit images, decoded, read with zbarimg; the Zebra bitmap ^GFB field equals the
// page and the PCX inside CPCL and EPL reads with pcxtoppm. Then the refusals: missing
// page files, PCL headers without sizes, rows of any content.
#include "PrinterPeers.h"
#include "RasterDecoders.h"

#include "../BarcodeReaders.h"
#include "platform/Clock.h"
#include "platform/imaging/Image.h"
#include "print/engine/PrintContext.h"
#include "print/languages/PagePrinters.h"
#include "print/languages/PrinterLanguages.h"
#include "runtime/AppState.h"
#include "support/Tools.h"
#include "platform/TextRules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

using namespace raster_testing;
using namespace std::string_literals;
using printer_peers::LoopbackPrinter;
using testing_support::HasTool;
using testing_support::RunTool;

// Runs a tool and returns its output. A non-zero exit is recorded as a non-fatal failure that
// names the tool, so the caller still gets whatever was written and the test goes on.
std::string Tool(const std::vector<std::string>& argv, const std::string& input = {})
{
    const auto result = RunTool(argv, input);
    EXPECT_EQ(result.exitCode, 0) << argv[0];
    return result.output;
}

// substr throws when its start lies past the end. Returning an empty string there lets a
// transmission that came out too short fail a comparison instead of ending the test with an
// exception.
std::string Slice(const std::string& bytes, size_t at, size_t count)
{
    return at <= bytes.size() ? bytes.substr(at, count) : std::string();
}

// A PCL stream's raster graphic, read from the PCL commands: ESC *r#T and ESC *r#S give
// the size, ESC *b1m#W rows of run pairs (n, d: d n + 1 times), ESC *b#Y skipped rows,
// ESC *rC the end. `error` tells what did not fit.
struct PclPage {
    // Stays at width 0 until both sizes have been read as positive numbers.
    DotImage image;
    std::string error;
    int skippedRows = 0;
    bool resetAtBothEnds = false;
};

// Jumps from ESC to ESC. Commands it does not know are passed by stepping one byte on and
// searching again, while the binary data of a row is jumped over whole. Decoding stops at the
// first command that does not fit and returns what was drawn so far, with `error` set.
PclPage DecodePcl(const std::string& stream)
{
    PclPage page;
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x1b escape. The size test comes before size() - 2, which would wrap round for a shorter
    // stream.
    page.resetAtBothEnds = stream.rfind("\x1b" "E", 0) == 0 && stream.size() >= 2 &&
                           stream.compare(stream.size() - 2, 2, "\x1b" "E") == 0;
    int width = -1;
    int height = -1;
    int row = 0;
    size_t at = 0;
    // Reads decimal digits and leaves p on the first character after them, where the callers look
    // for the command letter. No digits give 0. At the end of the stream, stream[p] reads as '\0',
    // so those letter tests stay defined.
    auto number = [&](size_t& p) {
        int value = 0;
        while (p < stream.size() && IsAsciiDigit(stream[p]))
            value = value * 10 + (stream[p++] - '0');
        return value;
    };
    while ((at = stream.find('\x1b', at)) != std::string::npos) {
        // The digit keeps ESC *rC out of this branch. ESC *r0F, *r1A and *r1U do come in here, but
        // their letters match neither T nor S, so they change nothing.
        if (stream.compare(at, 3, "\x1b*r") == 0 && at + 3 < stream.size() && IsAsciiDigit(stream[at + 3])) {
            size_t p = at + 3;
            const int value = number(p);
            if (stream[p] == 'T')
                height = value;
            else if (stream[p] == 'S')
                width = value;
            // The two sizes may come in either order. The picture is made once, so a later size
            // command cannot wipe rows already drawn.
            if (width > 0 && height > 0 && page.image.width == 0)
                page.image = DotImage(width, height);
            at = p + 1;
        } else if (stream.compare(at, 6, "\x1b*b1m") == 0 || stream.compare(at, 5, "\x1b*b1m") == 0) {
            size_t p = at + 5;
            // n counts the data bytes that follow the W. They must be whole pairs, and all n must
            // lie inside the stream, before the loop below reads them.
            const int n = number(p);
            if (stream[p] != 'W' || n % 2 != 0 || p + 1 + n > stream.size()) {
                page.error = "bad row at " + std::to_string(at);
                return page;
            }
            // The count byte holds the repeats after the first, so 0x0b 0xff unpacks to twelve
            // bytes of 0xff, and a count of 255 to 256 bytes. The casts to uint8_t keep bytes from
            // 0x80 up from turning negative where char is signed.
            std::vector<uint8_t> bytes;
            for (int i = 0; i < n; i += 2)
                bytes.insert(bytes.end(), static_cast<uint8_t>(stream[p + 1 + i]) + 1u,
                             static_cast<uint8_t>(stream[p + 2 + i]));
            // A row may be shorter than the graphic but not longer: 100 dots allow (100 + 7) / 8 =
            // 13 bytes. Before a height is known it is still -1, so a row sent ahead of the sizes
            // is an error too.
            if (row >= height || static_cast<int>(bytes.size()) > (width + 7) / 8) {
                page.error = "row " + std::to_string(row) + " beyond the graphic";
                return page;
            }
            for (size_t b = 0; b < bytes.size(); ++b)
                for (int bit = 0; bit < 8; ++bit) {
                    // The highest bit is the leftmost dot. With a width of 100, the 13th byte
                    // covers x 96 to 103, so its upper four bits are drawn and its lower four must
                    // be zero.
                    const int x = static_cast<int>(b) * 8 + bit;
                    const bool dot = (bytes[b] >> (7 - bit)) & 1;
                    if (x >= width) {
                        if (dot)
                            page.error = "a dot beyond the width";
                    } else {
                        page.image.Set(x, row, dot);
                    }
                }
            ++row;
            // Moves past the W and the data in one step, since a 0x1b among the data bytes would
            // otherwise be taken for the start of a command.
            at = p + 1 + static_cast<size_t>(n);
        } else if (stream.compare(at, 3, "\x1b*b") == 0) {
            // This branch must come after the test for ESC *b1m, which shares its prefix. ESC *b1Y
            // reaches this point and skips one row.
            size_t p = at + 3;
            const int skip = number(p);
            if (stream[p] != 'Y') {
                page.error = "unknown raster command";
                return page;
            }
            // Moves the row position without drawing. A skip is not checked against the height
            // here, but a row sent after too large a skip fails the check in the row branch.
            row += skip;
            page.skippedRows += skip;
            at = p + 1;
        } else {
            ++at;
        }
    }
    return page;
}

// Shared ground for the tests: a temporary device folder for page files, a print context tied to
// its own application state, and a current printer pointed at the loopback listener. Each test
// sets the printer type, writes its page files and sends them, or calls an encoder directly and
// reads the context's output buffer.
class PagePrintersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp at once and the test body is not run, so a test that
        // starts has the profile below filled in.
        if (!HasTool("pbmtext") || !HasTool("zint") || !HasTool("pcxtoppm") || !HasTool("pamcat"))
            GTEST_SKIP() << "netpbm or zint is not installed";
        state.messages.SetDefaultPrintMessages();
        context.appState = &state;
        context.appFolder = u"\\";
        Profile().connectionType = 4;
        Profile().serverText = u"127.0.0.1";
        // The port comes from the listener, which is a member and so already constructed when
        // SetUp runs.
        Profile().portText = CString(std::to_string(printer.Port()));
        Profile().waitTime = 5;
    }

    PrinterProfile& Profile() { return state.currentPrinter; }

    // A page picture w dots wide: a line of text, a Code 128 symbol of the data, a bar
    // and white rows below.
    std::string PagePbm(int w, const std::string& text, const std::string& data)
    {
        // Each part is padded on its own and the parts are then stacked from top to bottom.
        // Padding does not crop, so a wide symbol can make the page wider than w. Tests therefore
        // take the page size from the finished picture and not from the width they asked for.
        std::vector<std::string> parts;
        auto add = [&](const std::string& pbm) {
            const std::string padded = Tool({"pnmpad", "-white", "-left", "16", "-width", std::to_string(w)}, pbm);
            // Names are numbered within one call and reused by the next. That works because pamcat
            // has read the parts before this method returns.
            parts.push_back(folder.WriteFile("part" + std::to_string(parts.size()) + ".pbm", padded).string());
        };
        add(Tool({"pbmtext", text}));
        const std::string symbol = (folder.Path() / "symbol.png").string();
        Tool({"zint", "-b", "20", "--scale=2", "--height=40", "-d", data, "-o", symbol});
        // A plain threshold keeps the bar edges sharp. Without the option pgmtopbm dithers, which
        // could scatter dots along the bars.
        add(Tool({"pgmtopbm", "-threshold"}, Tool({"ppmtopgm"}, Tool({"pngtopnm", symbol}))));
        add(Tool({"pbmmake", "-black", "200", "3"}));
        // These 37 empty rows at the bottom are enough by themselves for the PCL test, which
        // expects more than 30 skipped rows.
        add(Tool({"pbmmake", "-white", "10", "37"}));
        std::vector<std::string> cat = {"pamcat", "-tb", "-white"};
        cat.insert(cat.end(), parts.begin(), parts.end());
        return Tool(cat);
    }

    // The page as the page run saves it: a 1-bit BMP, or through the imaging kit a PCX.
    std::string PageFile(const std::string& pbm, bool pcx)
    {
        const std::string bmp = Tool({"ppmtobmp"}, pbm);
        if (!pcx)
            return bmp;
        // The PCX is made from the same BMP bytes that the other branch returns, so both formats
        // hold the same picture and can be checked against the same PBM.
        platform::imaging::Image image;
        EXPECT_TRUE(image.Decode(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size(),
                                 platform::imaging::kFormatBmp));
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(image.Encode(bytes, platform::imaging::kFormatPcx));
        return std::string(bytes.begin(), bytes.end());
    }

    // The page files of a job, pages 1 to n.
    void WritePages(const char16_t* fileName, const std::vector<std::string>& files)
    {
        const CString name(fileName);
        // Splits the name at its dot: "VUvuriri_PCL.PCX" gives "VUvuriri_PCL" and "PCX". The
        // extension must therefore have exactly three letters.
        PreparePageFiles(context, name.Left(name.GetLength() - 4), name.Right(3));
        for (size_t i = 0; i < files.size(); ++i) {
            const CString device = PageFileName(context, static_cast<int>(i) + 1);
            // The device path starts with a backslash. Dropping it and turning the other
            // backslashes into slashes gives a path relative to the test folder, so the file lands
            // where the printer code looks for it.
            std::string relative = device.Mid(1).ToUtf8();
            std::replace(relative.begin(), relative.end(), '\\', '/');
            folder.WriteFile(relative, files[i]);
        }
        // Left at one past the last page, so three files give 4.
        context.pageImageNumber = static_cast<int>(files.size()) + 1;
    }

    // Both sides of a comparison go through WritePbm, so two pictures with equal dots give equal
    // bytes however the tool wrote its own output.
    std::string PcxToDots(const std::string& pcx) { return WritePbm(ReadPpm(Tool({"pcxtoppm"}, pcx))); }

    DeviceFolder folder;
    platform::VirtualClock clock;
    // Must be declared after the clock it is given: members are constructed in this order and
    // destroyed in reverse, so the clock outlives its use here.
    platform::ScopedClock useClock{clock};
    // Keeps what it received for the whole test, so Transmissions takes a running total. This is
    // why the tests add to `sent` and index from its end.
    LoopbackPrinter printer;
    AppState state;
    PrintContext context;
};

// The page files are written once and sent in two rounds with different page sizes, so the first
// round has to leave them in place for the second.
TEST_F(PagePrintersTest, TsplDownloadsEachPageAsItsPcx)
{
    Profile().printerType = -20;
    const std::vector<std::string> pbms = {PagePbm(456, "Page 1", "QRV-1"), PagePbm(456, "Page 2", "QRV-2"),
                                           PagePbm(456, "Page 3", "QRV-3")};
    std::vector<std::string> files;
    for (const std::string& pbm : pbms)
        files.push_back(PageFile(pbm, true));
    WritePages(u"VUvuriri_ZEBRA.PCX", files);
    struct Case {
        float width;
        float height;
        float declaredHeight;
        const char* lines;
    };
    // Sizes are rounded to whole millimetres with halves going up: 57.5 becomes 58 and 80.5
    // becomes 81, while 57.49 becomes 57 and 50.4 becomes 50. The second case also shows that SIZE
    // takes the page height even when the declared height is 0.
    const Case cases[] = {
        {57.5f, 50.4f, 50.0f, "SIZE 58 mm,50 mm\r\nCLS\r\n"},
        {57.49f, 80.5f, 0.0f, "SIZE 57 mm,81 mm\r\nGAP 0,0\r\nCLS\r\n"},  // automatic height: no gaps
    };
    size_t sent = 0;
    for (const Case& c : cases) {
        context.pageWidth = c.width;
        context.pageHeight = c.height;
        context.pageHeightGiven = c.declaredHeight;
        ASSERT_EQ(SendPages(context, {u"VUvuriri_ZEBRA", u"PCX", kTsplDotsPerMm, SendTsplPage}), 1)
            << context.errorText.ToUtf8();
        sent += 3;
        const std::vector<std::string> got = printer.Transmissions(sent);
        ASSERT_EQ(got.size(), sent);
        for (size_t page = 0; page < 3; ++page) {
            SCOPED_TRACE("page " + std::to_string(page + 1));
            // The last three transmissions belong to this round. In the second round sent is 6, so
            // pages 1 to 3 are at 3, 4 and 5.
            const std::string& bytes = got[sent - 3 + page];
            const std::string head = "DOWNLOAD F,\"QuorvelT.PCX\"," + std::to_string(files[page].size()) + ",";
            ASSERT_EQ(bytes.substr(0, head.size()), head);
            // The byte count in the heading tells where the PCX ends. Whatever follows it must be
            // exactly the label commands, with nothing in between.
            const std::string pcx = Slice(bytes, head.size(), files[page].size());
            EXPECT_EQ(bytes.substr(head.size() + pcx.size()),
                      std::string(c.lines) + "PUTPCX 0,0,\"QuorvelT.PCX\"\r\nPRINT 1,1\r\n");
            EXPECT_EQ(PcxToDots(pcx), WritePbm(ReadPbm(pbms[page]))) << "pcxtoppm reads the page";
        }
    }
}

// Three pages are written and the second is deleted before sending. Page 1 must still go out, the
// call must return 0 with the language's own error, and page 3 must not be sent although its file
// exists.
TEST_F(PagePrintersTest, MissingPageFileStopsTheJobAfterThePagesSent)
{
    struct Case {
        int type;
        const char16_t* fileName;
        PagePrinter printer;
        const char* error;
    };
    // The error strings are beginnings of messages. The comparison cuts the real text to the same
    // length, so whatever follows is left open.
    const Case cases[] = {
        {-20, u"VUvuriri_ZEBRA.PCX", {u"VUvuriri_ZEBRA", u"PCX", 8.0, SendTsplPage}, "259:Error opening image file"},
        {-23, u"VUvuriri_PCL.PCX", {u"VUvuriri_PCL", u"PCX", kPclDotsPerMm, SendPclPage}, "813:Error opening image file"},
        {-15, u"VUvuriri_ZEBRA.PCX", {u"VUvuriri_ZEBRA", u"PCX", 8.0, SendZebraBitmapPage}, "259:Error opening image"},
        {-17, u"VUvuriri_ZEBRA.PCX", {u"VUvuriri_ZEBRA", u"PCX", 8.0, SendZebraBitmapPage}, "259:Error opening image"},
        {-16, u"VUvuriri_ZEBRA.BMP", {u"VUvuriri_ZEBRA", u"BMP", 8.0, SendZebraBitmapPage}, "819:Error opening temporary"},
        {-24, u"VUvuriri_ESC.BMP", {u"VUvuriri_ESC", u"BMP", 8.0, SendEscBitImagePage}, "823:Error opening temporary"},
    };
    const std::string pbm = PagePbm(200, "one", "1");
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Profile().printerType = c.type;
        // Two neighbouring cases expect the same text, so a message left over from one could hide
        // that the next set none.
        context.errorText.Empty();
        // The -17 case gets BMP bytes under its .PCX name, and its first page is still expected to
        // go out.
        const std::string file = PageFile(pbm, std::u16string_view(c.fileName).ends_with(u".PCX") && c.type != -17);
        WritePages(c.fileName, {file, file, file});
        // Mid(15) drops the 15 characters of "\VUvuriri_Temp\" and leaves the bare file name of
        // page 2.
        std::filesystem::remove_all(folder.Path() / "VUvuriri_Temp" / std::filesystem::path(
                                                                           PageFileName(context, 2).Mid(15).ToUtf8()));
        EXPECT_EQ(SendPages(context, c.printer), 0);
        EXPECT_EQ(context.errorText.Left(static_cast<int>(std::strlen(c.error))).ToUtf8(), c.error);
        sent += 1;
        EXPECT_EQ(printer.Transmissions(sent).size(), sent) << "page 1 went, nothing after the missing page";
    }
}

TEST_F(PagePrintersTest, PclRowsGiveBackThePagePixelForPixel)
{
    Profile().printerType = -23;
    // 150 dots per inch: an A5-wide page and narrower ones (the symbol may widen them).
    std::vector<std::string> pbms;
    // In the order of the widths below, since page i is checked against symbols[i]. The data of
    // each symbol is "Q" and the requested width, so pages sent in the wrong order would be
    // noticed.
    const std::vector<std::string> symbols = {"Q874", "Q296", "Q301"};
    for (int width : {874, 296, 301})
        pbms.push_back(PagePbm(width, "PCL " + std::to_string(width), "Q" + std::to_string(width)));
    std::vector<std::string> files;
    for (const std::string& pbm : pbms)
        files.push_back(PageFile(pbm, true));
    WritePages(u"VUvuriri_PCL.PCX", files);
    ASSERT_EQ(SendPages(context, {u"VUvuriri_PCL", u"PCX", kPclDotsPerMm, SendPclPage}), 1) << context.errorText.ToUtf8();
    const std::vector<std::string> got = printer.Transmissions(3);
    ASSERT_EQ(got.size(), 3u);
    for (size_t page = 0; page < 3; ++page) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        const DotImage source = ReadPbm(pbms[page]);
        // Height and width come from the picture itself, because the symbol can make a page wider
        // than was asked for. The heading is compared byte for byte, so a change in the order of
        // the setup commands fails here too.
        const std::string head = "\x1b" "E\x1b&l0O\x1b&l0U\x1b&l0Z\x1b&a0L\x1b&a0M\x1b&l0E\x1b&a0H\x1b&a0V\x1b*r0F"
                                 "\x1b*t150R\x1b*r" + std::to_string(source.height) + "T\x1b*r" +
                                 std::to_string(source.width) + "S\x1b*r1A\x1b*r1U";
        EXPECT_EQ(got[page].substr(0, head.size()), head);
        EXPECT_EQ(got[page].substr(got[page].size() - 6), "\x1b*rC\x1b" "E");
        const PclPage decoded = DecodePcl(got[page]);
        EXPECT_EQ(decoded.error, "");
        EXPECT_TRUE(decoded.resetAtBothEnds);
        EXPECT_GT(decoded.skippedRows, 30) << "the white rows are skipped";
        EXPECT_TRUE(decoded.image == source) << "the page, pixel for pixel";
        // An independent reader of the decoded page: the symbol.
        const std::string png = print_testing::ToPng(folder, WritePbm(decoded.image), "pnm", "pcl.png");
        EXPECT_EQ(print_testing::ZbarRead(png), symbols[page]);
    }
}

// PCX bytes: the header with the sizes, then the image data.
std::string Pcx(int width, int height, int rowBytes, const std::string& data)
{
    // The fields follow the PCX header of 128 bytes. Bytes 4 to 7, the first column and row, stay
    // 0, so bytes 8 to 11 hold the last column and row, which is each size less one, low byte
    // first. A width of 800 gives 799 = 0x031F, stored as 0x1F 0x03.
    std::string header(128, '\0');
    header[0] = 0x0A;
    header[1] = 5;
    header[2] = 1;
    header[3] = 1;
    header[8] = static_cast<char>((width - 1) & 0xFF);
    header[9] = static_cast<char>((width - 1) >> 8);
    header[10] = static_cast<char>((height - 1) & 0xFF);
    header[11] = static_cast<char>((height - 1) >> 8);
    header[65] = 1;
    header[66] = static_cast<char>(rowBytes & 0xFF);
    header[67] = static_cast<char>(rowBytes >> 8);
    return header + data;
}

// Calls the PCL encoder directly, without a page file or the listener, and returns the stream or,
// when the encoder returns 0, the error text. One comparison thus serves both outcomes. The length
// and the error are reset first because the cases share one context.
std::string Encode(PrintContext& context, const std::string& pcx)
{
    context.outputLength = 0;
    context.errorText.Empty();
    if (WritePclPageBytes(context, std::span(reinterpret_cast<const uint8_t*>(pcx.data()), pcx.size())) == 0)
        return context.errorText.ToUtf8();
    return std::string(reinterpret_cast<const char*>(context.outputBuffer.data()),
                       static_cast<size_t>(context.outputLength));
}

// The rows of an encoded page (after ESC *r1U, before ESC *rC).
std::string Rows(const std::string& encoded)
{
    // The 5 is the length of ESC *r1U, so the slice starts at the first row command.
    const size_t start = encoded.find("\x1b*r1U") + 5;
    return encoded.substr(start, encoded.find("\x1b*rC") - start);
}

TEST_F(PagePrintersTest, PclRowEncodingCases)
{
    struct Case {
        const char* name;
        int width;
        int height;
        int rowBytes;
        std::string data;
        std::string rows;
    };
    // None of these bytes has both top bits set, so PCX reads each as a literal and not as a run
    // count.
    const std::string literals = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e";
    std::string literalPairs;
    // A 1 bit is white in the PCX and a black dot in PCL, so every byte is inverted: 0x01 is sent
    // as 0xFE. The zero before it means "once".
    for (int i = 0; i < 12; ++i)
        literalPairs += std::string(1, '\0') + static_cast<char>(~literals[static_cast<size_t>(i)]);
    // Dots 96 to 99 fill the upper half of the 13th byte: 0x0d inverted is 0xF2, and the mask
    // leaves 0xF0.
    literalPairs += std::string(1, '\0') + static_cast<char>(~0x0d & 0xF0);
    // A byte from 0xC0 up is a run count in its low six bits: 0xce is 14 and 0xc4 is 4. In "black
    // at the end", 63 and 36 white bytes are followed by one black byte, 100 in all. The s suffix
    // keeps zero bytes inside the literals. Empty rows mark the case that is checked by decoding
    // instead.
    const Case cases[] = {
        // 14 literal bytes for 100 pixels: 12 whole, the 13th cut to its 4 pixels, the
        // 14th padding: 26 bytes.
        {"literals", 100, 1, 14, literals, "\x1b*b1m26W" + literalPairs},
        // One run of 14 black bytes: 12 whole bytes and the 13th cut.
        {"black run", 100, 1, 14, "\xce\x00"s, "\x1b*b1m4W\x0b\xff\x00\xf0"s},
        // One run of 14 white bytes: a white row is skipped.
        {"white run", 100, 1, 14, "\xce\xff", "\x1b*b1Y"},
        // A row white at first and black at its end is sent.
        {"black at the end", 800, 1, 100, "\xff\xff\xe4\xff\x00"s, ""},
        // A run that goes on past the row's end goes on in the next row.
        {"run across rows", 16, 2, 2, "\xc4\x00"s, "\x1b*b1m2W\x01\xff\x1b*b1m2W\x01\xff"s},
        // The file ends inside a row, or in the middle of a run: the page ends there.
        {"file ends", 16, 5, 2, "\x00\x00\xc2"s, "\x1b*b1m4W\x00\xff\x00\xff"s},
        // Rows past the announced height are not sent.
        {"past the height", 8, 1, 1, "\x00\x00\x00"s, "\x1b*b1m2W\x00\xff"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string encoded = Encode(context, Pcx(c.width, c.height, c.rowBytes, c.data));
        if (c.rows.empty()) {
            // How the 99 white bytes are split into pairs is left open. What counts is that a row
            // is sent and that its last dot, 799, is black.
            const std::string rows = Rows(encoded);
            EXPECT_EQ(rows.substr(0, 5), "\x1b*b1m");
            EXPECT_TRUE(DecodePcl(encoded).image.At(799, 0));
            continue;
        }
        EXPECT_EQ(Rows(encoded), c.rows);
    }
}

TEST_F(PagePrintersTest, PclHeadersWithoutSizesAreRefused)
{
    struct Case {
        std::string file;
        const char* error;
    };
    // In order: fewer bytes than the 128 of a header, a row length of 0, a row of 12 bytes that
    // cannot hold 100 pixels, and a good header with no image data, which gives a different error.
    const Case cases[] = {
        {std::string(100, '\0'), "814:Error reading image file header for printing!"},
        {Pcx(100, 10, 0, "\x00"s), "814:Error reading image file header for printing!"},   // no row length
        {Pcx(100, 10, 12, "\x00"s), "814:Error reading image file header for printing!"},  // 96 pixels per row
        {Pcx(100, 10, 14, ""), "815:Error reading image file for printing!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(Encode(context, c.file), c.error);
    }
    // Whatever the data, rows stay inside their buffer and the graphic inside its width.
    std::mt19937 random(7);
    // The seed is fixed, so a round number in a failure message stands for the same data on every
    // run. Where the data is empty, Encode returns its error text, in which DecodePcl finds no
    // command and so no error.
    for (int round = 0; round < 200; ++round) {
        const int width = 1 + static_cast<int>(random() % 300);
        // Rows get zero to two bytes more than the width needs, so padding that must not be
        // printed is covered as well.
        const int rowBytes = (width + 7) / 8 + static_cast<int>(random() % 3);
        std::string data(random() % 2000, '\0');
        for (char& byte : data)
            byte = static_cast<char>(random() % 4 == 0 ? 0xC0 | (random() % 64) : random() % 256);
        const std::string encoded = Encode(context, Pcx(width, 1 + static_cast<int>(random() % 40), rowBytes, data));
        EXPECT_EQ(DecodePcl(encoded).error, "") << "round " << round;
    }
}

// For each printer type the exact opening and closing bytes are checked and cut off, and what
// remains goes to the decoder for that type's raster commands. The symbol must then be readable in
// the decoded picture.
TEST_F(PagePrintersTest, EscRasterFramingsAroundReadableBitImages)
{
    struct Case {
        int type;
        int (*sendPage)(PrintContext&, const CString&);
        std::string before;
        std::string after;
    };
    // The zero bytes are added as counted strings because a literal converted to std::string would
    // stop at its first zero.
    const std::string iSetup = std::string(350, '\0') + "\x1b@\x1b" "ia\x01\x1biUw\x01?\x03h" + std::string(2, '\0') +
                               "f\x16" + std::string(1, '\0') + "?\x03" + std::string(117, '\0');
    const Case cases[] = {
        {-24, SendEscBitImagePage, "\x1b" "3\x18\r\r", "\x1b@"},
        {-25, SendEscXRasterPage, "\x1b@", "\x1b@"},
        {-27, SendEscIRasterPage, iSetup, "\x1a\x1b@"},
        {-31, SendEscVRasterPage, "", ""},
    };
    const std::string pbm = PagePbm(384, "ESC page", "ESC-42");
    const DotImage source = ReadPbm(pbm);
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Profile().printerType = c.type;
        const std::string bmp = PageFile(pbm, false);
        WritePages(u"VUvuriri_ESC.BMP", {bmp, bmp});
        ASSERT_EQ(SendPages(context, {u"VUvuriri_ESC", u"BMP", 8.0, c.sendPage}), 1) << context.errorText.ToUtf8();
        sent += 2;
        const std::vector<std::string> got = printer.Transmissions(sent);
        ASSERT_EQ(got.size(), sent);
        const std::string& job = got[sent - 1];
        // Both pages hold the same picture, so any difference would mean that something was
        // carried over from the first page to the second.
        ASSERT_EQ(got[sent - 2], job) << "each page a job of its own";
        ASSERT_EQ(job.substr(0, c.before.size()), c.before);
        ASSERT_EQ(job.substr(job.size() - c.after.size()), c.after);
        const std::string inner = job.substr(c.before.size(), job.size() - c.before.size() - c.after.size());
        Decoded decoded;
        uint32_t announced = 0;
        switch (c.type) {
        case -24:
            decoded = DecodeEscBands(inner);
            break;
        case -25:
            decoded = DecodeGsRaster(inner);
            break;
        case -27:
            decoded = DecodeEscILines(inner, (source.width + 7) / 8, announced);
            decoded.image = decoded.image.Flipped();
            break;
        default:
            decoded = DecodeEscV(inner);
            // Page files of this printer are stored top row first; this one is not.
            decoded.image = decoded.image.Flipped();
            break;
        }
        EXPECT_EQ(decoded.error, "");
        // Cutting to the source width drops any columns that the raster rows add to reach a whole
        // byte.
        const std::string png = print_testing::ToPng(folder, WritePbm(decoded.image.Cropped(source.width)), "pnm",
                                                     "esc.png");
        EXPECT_EQ(print_testing::ZbarRead(png), "ESC-42");
    }
}

TEST_F(PagePrintersTest, ZebraBitmapPagesInTheirLanguages)
{
    // At 8 dots per unit, the width of 50 gives 400 (q400), the height of 20 gives 160 (^LL160 and
    // the 160 in the CPCL heading), and 2 gives the 16 after the CPCL exclamation mark.
    context.unitScale = 8.0;
    context.pageWidth = 50.0f;
    context.pageHeight = 20.0f;
    context.pageArg3 = 2.0f;
    const std::string pbm = PagePbm(203, "Zebra", "ZB-7");
    const DotImage source = ReadPbm(pbm);
    const std::string pcx = PageFile(pbm, true);
    const std::string bmp = PageFile(pbm, false);

    // ZPL: the field holds the page, top row first, nothing past its end.
    Profile().printerType = -16;
    WritePages(u"VUvuriri_ZEBRA.BMP", {bmp, bmp});
    ASSERT_EQ(SendPages(context, {u"VUvuriri_ZEBRA", u"BMP", 8.0, SendZebraBitmapPage}), 1) << context.errorText.ToUtf8();
    std::vector<std::string> got = printer.Transmissions(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], got[1]);
    // Rows are whole bytes: a page 203 dots wide takes 26 bytes, with five unused bits at the end
    // of each row.
    const int rowBytes = (source.width + 7) / 8;
    const std::string total = std::to_string(rowBytes * source.height);
    // The 22 characters include the caret of ^GFB at index 21, where the next check starts. Its 8
    // counts "^GFB," and the three later commas.
    EXPECT_EQ(got[0].substr(0, 22), "^XA^MNN^MUD^PON^LL160^");
    EXPECT_EQ(got[0].substr(21, 8 + 2 * total.size() + std::to_string(rowBytes).size()),
              "^GFB," + total + "," + total + "," + std::to_string(rowBytes) + ",");
    const Decoded field = DecodeZplGraphic(got[0]);
    EXPECT_EQ(field.error, "");
    EXPECT_TRUE(field.image.Cropped(source.width) == source);
    EXPECT_EQ(got[0].substr(got[0].size() - 3), "^XZ");
    // Adds up the heading of 21, the field heading, the pixel bytes and the 3 of ^XZ. An exact
    // match leaves no room for stray bytes between them.
    EXPECT_EQ(got[0].size(), 21 + 8 + 2 * total.size() + std::to_string(rowBytes).size() +
                                 static_cast<size_t>(rowBytes * source.height) + 3);

    // CPCL: the PCX between the label header and PRINT.
    Profile().printerType = -15;
    WritePages(u"VUvuriri_ZEBRA.PCX", {pcx});
    ASSERT_EQ(SendPages(context, {u"VUvuriri_ZEBRA", u"PCX", 8.0, SendZebraBitmapPage}), 1);
    // The count goes on from the two ZPL pages, so this page is transmission 3 and the EPL page
    // below is number 4.
    got = printer.Transmissions(3);
    ASSERT_EQ(got.size(), 3u);
    const std::string cpclHead = "! 16 200 200 160 1\r\nPCX 0 0\r\n";
    EXPECT_EQ(got[2].substr(0, cpclHead.size()), cpclHead);
    EXPECT_EQ(got[2].substr(got[2].size() - 7), "PRINT\r\n");
    EXPECT_EQ(PcxToDots(Slice(got[2], cpclHead.size(), pcx.size())), WritePbm(source));

    // EPL: the PCX stored as a graphic, printed and deleted.
    Profile().printerType = -17;
    WritePages(u"VUvuriri_ZEBRA.PCX", {pcx});
    ASSERT_EQ(SendPages(context, {u"VUvuriri_ZEBRA", u"PCX", 8.0, SendZebraBitmapPage}), 1);
    got = printer.Transmissions(4);
    ASSERT_EQ(got.size(), 4u);
    // The graphic's byte count stands in the heading, and the PCX starts right after the line feed
    // that follows it.
    const std::string eplHead = "\nN\nGK\"QRV_TEMP\"\nGK\"QRV_TEMP\"\nGM\"QRV_TEMP\"" + std::to_string(pcx.size()) + "\n";
    EXPECT_EQ(got[3].substr(0, eplHead.size()), eplHead);
    EXPECT_EQ(PcxToDots(Slice(got[3], eplHead.size(), pcx.size())), WritePbm(source));
    EXPECT_EQ(got[3].substr(eplHead.size() + pcx.size()),
              "q400\nQ1,0\nR0,0\nGG0,0,\"QRV_TEMP\"\nP1\nGK\"QRV_TEMP\"\nGK\"QRV_TEMP\"\n");
}

// A graphic field is exactly as long as it says: pixel data past the picture's rows are
// never written past it, and rows the file lacks are white.
TEST_F(PagePrintersTest, ZplGraphicFieldKeepsItsLength)
{
    const std::string pbm = Tool({"pbmmake", "-black", "10", "6"});
    const std::string bmp = PageFile(pbm, false);
    struct Case {
        const char* name;
        std::string file;
        int blackRows;
    };
    // BMP rows are padded to 4 bytes, so cutting 8 bytes takes away two of the six rows and leaves
    // four black ones.
    const Case cases[] = {
        {"whole", bmp, 6},
        {"more data", bmp + std::string(400, '\0'), 6},
        {"two rows missing", bmp.substr(0, bmp.size() - 8), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.WriteFile("graphic.bmp", c.file);
        context.outputLength = 0;
        ASSERT_EQ(WriteZplGraphic(context, folder.Device("graphic.bmp")), 1) << context.errorText.ToUtf8();
        const std::string out(reinterpret_cast<const char*>(context.outputBuffer.data()),
                              static_cast<size_t>(context.outputLength));
        // Ten dots need 2 bytes per row, and six rows make 12 bytes. The length must be the same
        // in each case, whether the file has too much data or too little.
        EXPECT_EQ(out.size(), std::string("^GFB,12,12,2,").size() + 12);
        const Decoded field = DecodeZplGraphic(out);
        EXPECT_EQ(field.error, "");
        int black = 0;
        // Column 0 stands for its whole row, since the source picture is black throughout.
        for (int y = 0; y < 6; ++y)
            black += field.image.At(0, y) ? 1 : 0;
        EXPECT_EQ(black, c.blackRows);
        EXPECT_EQ(field.image.DotsFrom(10), 0) << "bits past the width never print";
    }
    // The same picture at 4 bits per pixel is refused with an error and a result of 0.
    folder.WriteFile("four.bmp", Tool({"ppmtobmp", "-bpp=4"}, pbm));
    context.errorText.Empty();
    EXPECT_EQ(WriteZplGraphic(context, folder.Device("four.bmp")), 0);
    EXPECT_EQ(context.errorText, CString(u"143:Invalid BMP file format!"));
}

}  // namespace
