// Pictures and barcodes on labels: the printers' own barcode commands equal their
// expected strings, data values stay field data inside them, and IM and IB jobs on ZPL and
// CPCL, decoded from ^GFB and CG to PBM and PNG, are read back by zbarimg, dmtxread and
// ZXingReader; a 1-bit picture at its own size comes back bit for bit.
#include "LabelTestSupport.h"
#include "RasterDecoders.h"
#include "print/BarcodeReaders.h"
#include "print/languages/LabelImages.h"

#include "support/Tools.h"

namespace {

using namespace label_testing;
using namespace raster_testing;
using print_testing::DmtxRead;
using print_testing::ToPng;
using print_testing::ZbarRead;
using print_testing::ZxingField;
using testing_support::HasTool;
using testing_support::RunTool;

std::string Bytes(const CString& text)
{
    std::string out;
    for (char16_t unit : text.View())
        out += static_cast<char>(unit & 0xFF);
    return out;
}

// One call of BuildBarcodeCommand and the exact bytes it must give. Positions and heights are in
// millimetres and come out at 8 dots each: x 10, y 5 and height 15 become 80, 40 and 120.
struct CommandCase {
    // -4 expects ZPL, while -3 and -5 expect CPCL.
    int printerType;
    const char16_t* data;
    int type;
    int x, y, height, module;
    // ZPL takes a whole ratio, cut down and held between 2 and 3 in these rows: 3.7 gives 3 and
    // 1.2 gives 2. CPCL takes a code instead: 1.5 gives 0, 2.0 gives 1, 2.5 gives 2, 3.5 gives 4
    // and 2.2 gives 22, while 4.0 falls back to 3, the code of 3.0.
    float ratio;
    int rotation;
    // On ZPL this becomes a Y or N parameter of the barcode command. On CPCL it changes the
    // symbology name instead, F39C for Code 39 and CODABAR16 for Codabar.
    bool check;
    // Error correction, read by PDF417 and QR. For PDF417, -1 gives 4 and ZPL holds 12 down to 8.
    // For QR, 1, 2 and 3 give the letters M, Q and H, and the out-of-range 7 gives M.
    int level;
    // Empty where the printer language gets no command of its own for the type: 0 and 11 on ZPL,
    // 7, 10 and 11 on CPCL.
    std::string expected;
};

// Calls the command builder directly, with no template run, so a failure here lies in the command
// text and not in tag parsing or in the label's frame.
TEST(LabelBarcodeCommands, CommandsEqualTheirStrings)
{
    // Some rows pin how the data itself is rewritten. ZPL Code 39 and Code 93 spell a lower-case
    // letter as a shift pair, so "a" becomes "+A" and ")A". CPCL Codabar gets a start A and a stop
    // B; a leading upper-case A is not doubled ("A12345" gives "A12345B"), but a lower-case one
    // counts as data ("a12345" gives "Aa12345B").
    const std::vector<CommandCase> cases = {
        {-4, u"ABC", 1, 10, 5, 15, 2, 2.5f, 0, false, 0, "^FO80,40^BY2,2,120^BCN,120,N,N,N,A^FDABC^FS"},
        {-4, u"ABC", 1, 10, 5, 15, 2, 3.7f, 0, false, 0, "^FO80,40^BY2,3,120^BCN,120,N,N,N,A^FDABC^FS"},
        {-4, u"ABC", 1, 10, 5, 15, 2, 1.2f, 0, true, 0, "^FO80,40^BY2,2,120^BCN,120,N,N,Y,A^FDABC^FS"},
        {-4, u"a", 2, 0, 0, 10, 2, 3.0f, 90, false, 0, "^FO0,0^BY2,3,80^B3R,N,80,N,N^FD+A^FS"},
        {-4, u"1a\u00E9", 2, 0, 0, 10, 2, 3.0f, 0, false, 0, "^FO0,0^BY2,3,80^B3N,N,80,N,N^FD1+A\xE9^FS"},
        {-4, u"a", 3, 0, 0, 10, 2, 3.0f, 180, false, 0, "^FO0,0^BY2,3,80^BAI,80,N,N,N^FD)A^FS"},
        {-4, u"12", 4, 0, 0, 10, 2, 3.0f, 270, true, 0, "^FO0,0^BY2,3,80^B2B,80,N,N,Y^FD12^FS"},
        {-4, u"A1B", 5, 0, 0, 10, 2, 3.0f, 0, false, 0, "^FO0,0^BY2,3,80^BKN,N,80,N,N^FDA1B^FS"},
        {-4, u"P", 6, 0, 0, 10, 2, 3.0f, 0, false, -1, "^FO0,0^BY2,3,80^B7N,,4,,,^FDP^FS"},
        {-4, u"P", 6, 0, 0, 10, 2, 3.0f, 0, false, 12, "^FO0,0^BY2,3,80^B7N,,8,,,^FDP^FS"},
        {-4, u"D", 7, 0, 0, 10, 3, 3.0f, 0, false, 0, "^FO0,0^BY3,3,80^BXN,3,200,,,,^FDD^FS"},
        {-4, u"Q", 8, 0, 0, 10, 4, 3.0f, 0, false, 2, "^FO0,0^BQ,2,4^FDQA,Q^FS"},
        {-4, u"Q", 8, 0, 0, 10, 4, 3.0f, 0, false, 7, "^FO0,0^BQ,2,4^FDMA,Q^FS"},
        {-4, u"123456789012", 9, 0, 0, 10, 2, 3.0f, 0, false, 0, "^FO0,0^BY2,3,80^BEN,80,N,N^FD123456789012^FS"},
        {-4, u"1", 11, 0, 0, 10, 2, 3.0f, 0, false, 0, ""},
        {-4, u"1", 0, 0, 0, 10, 2, 3.0f, 0, false, 0, ""},
        // Data values stay field data: ^FH with carets, tildes, line breaks and underscores
        // as _XX (the QR line break kept as _0D_0A).
        {-4, u"A^XZ~B_", 1, 0, 0, 10, 2, 3.0f, 0, false, 0, "^FO0,0^BY2,3,80^BCN,80,N,N,N,A^FH^FDA_5EXZ_7EB_5F^FS"},
        {-4, u"l1\r\nl2", 8, 0, 0, 10, 4, 3.0f, 0, false, 1, "^FO0,0^BQ,2,4^FH^FDMA,l1_0D_0Al2^FS"},
        {-3, u"ABC", 1, 10, 5, 15, 2, 2.5f, 0, false, 0, "B 128 2 2 120 80 40 ABC\r\n"},
        {-3, u"ABC", 2, 10, 5, 15, 2, 2.2f, 270, true, 0, "VB F39C 2 22 120 80 40 ABC\r\n"},
        {-3, u"ABC", 3, 0, 0, 1, 1, 1.5f, 90, false, 0, "VB 93 1 0 8 0 0 ABC\r\n"},
        {-3, u"12", 4, 0, 0, 1, 1, 4.0f, 180, false, 0, "B I2OF5 1 3 8 0 0 12\r\n"},
        {-3, u"12345", 5, 0, 0, 1, 1, 3.5f, 0, false, 0, "B CODABAR 1 4 8 0 0 A12345B\r\n"},
        {-3, u"A12345", 5, 0, 0, 1, 1, 3.0f, 0, true, 0, "B CODABAR16 1 3 8 0 0 A12345B\r\n"},
        {-3, u"a12345", 5, 0, 0, 1, 1, 3.0f, 0, false, 0, "B CODABAR 1 3 8 0 0 Aa12345B\r\n"},
        {-3, u"P", 6, 1, 2, 1, 2, 3.0f, 0, false, -1, "B PDF-417 8 16 2 2 3 4 \r\nP\r\nENDPDF\r\n"},
        {-5, u"Q", 8, 1, 2, 1, 3, 3.0f, 0, false, 3, "B QR 8 16 2 3 \r\nHA,Q\r\nENDQR\r\n"},
        {-3, u"1", 9, 0, 0, 1, 1, 2.0f, 0, false, 0, "B EAN13 1 1 8 0 0 1\r\n"},
        {-3, u"D", 7, 0, 0, 1, 1, 3.0f, 0, false, 0, ""},
        {-3, u"D", 10, 0, 0, 1, 1, 3.0f, 0, false, 0, ""},
        {-3, u"D", 11, 0, 0, 1, 1, 3.0f, 0, false, 0, ""},
        // CPCL: control characters of data values become blanks, the command stays one line.
        {-3, u"A\r\nPRINT\r\n", 1, 0, 0, 1, 1, 3.0f, 0, false, 0, "B 128 1 3 8 0 0 A  PRINT  \r\n"},
        {-3, u"l1\r\nl2", 8, 0, 0, 1, 3, 3.0f, 0, false, 1, "B QR 0 0 2 3 \r\nMA,l1  l2\r\nENDQR\r\n"},
    };
    for (const CommandCase& c : cases) {
        LabelJob job(c.printerType);
        CString data = c.data;
        // The 99 between y and the height is in none of the expected strings, so a command that
        // started to print it would fail the table.
        const CString command = BuildBarcodeCommand(job.context, data, c.type, c.x, c.y, 99, c.height, true,
                                                    c.module, c.ratio, c.rotation, c.check, c.level);
        EXPECT_EQ(Bytes(command), c.expected) << CString(c.data).ToUtf8() << " type " << c.type;
    }
}

// A label job of one IB or IM tag; the graphic decoded from its stream.
Decoded GraphicOf(int printerType, const std::string& bytes)
{
    // Anything other than -4 is decoded as CPCL, so a new printer language needs its own branch
    // here.
    return printerType == -4 ? DecodeZplGraphic(bytes) : DecodeCpclGraphic(bytes);
}

// Goes the whole way round: slot value, IB tag, rendered symbol, graphic bytes in the label
// stream, decoded dots, PNG, barcode reader. It proves that the printed symbol can be read, not
// that its bytes equal a fixed pattern.
TEST(LabelPictures, BarcodeImagesAreReadBack)
{
    if (!print_testing::HasReaders())
        GTEST_SKIP() << "the barcode readers are not installed";
    struct Case {
        int type;
        const char16_t* data;
        // "zbar" and "dmtx" choose their readers; any other word goes to ZXing, so a misspelt name
        // does not fail by itself.
        const char* reader;
        // What the reader returns, which can differ from the data: Codabar "40156" is read as
        // "A40156B" because its start and stop characters are part of the result.
        std::string expected;
        const char* size;  // width height fit module ratio
    };
    // The data must be valid for its symbology: the EAN-13 value carries its correct check digit
    // and the Interleaved 2 of 5 value has an even number of digits. The square codes give width
    // and height 0 and take their size from the module of 4.
    const std::vector<Case> cases = {
        {1, u"Label 128", "zbar", "Label 128", "0 12 0 2 3"},
        {2, u"CODE 39", "zbar", "CODE 39", "0 12 0 2 3"},
        {3, u"CODE93", "zbar", "CODE93", "0 12 0 2 3"},
        {9, u"4006381333931", "zbar", "4006381333931", "0 12 0 2 3"},
        {4, u"12345670", "zbar", "12345670", "0 12 0 2 3"},
        {5, u"40156", "zbar", "A40156B", "0 12 0 2 3"},
        {8, u"QR on a label", "zbar", "QR on a label", "0 0 0 4 3"},
        {7, u"DM on a label", "dmtx", "DM on a label", "0 0 0 4 3"},
        {6, u"PDF417 on a label", "zxing", "PDF417 on a label", "0 15 0 2 3"},
    };
    for (int printerType : {-4, -3}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(printerType) + " " + CString(c.data).ToUtf8());
            LabelJob job(printerType);
            job.context.appFolder = job.folder.Device("");
            // The value goes into the initial slots because a run starts from those; "0 7" in the
            // tag then picks slot 7.
            job.context.memorySlotsInitial[7] = c.data;
            // The tag needs all 14 arguments. The last one, 0, asks for a rendered picture; with 1
            // the printer's own command would be written where it has one, leaving no graphic to
            // decode.
            const std::string bytes = job.Run("<PR 8><PP 80 0 0 0 0 0><IB 0 7 " + std::to_string(c.type) + " 5 5 " +
                                              c.size + " 0 0 2 0><EF>");
            ASSERT_EQ(job.result, 1) << job.context.errorText.ToUtf8();
            const Decoded graphic = GraphicOf(printerType, bytes);
            ASSERT_EQ(graphic.error, "");
            const std::string png = ToPng(job.folder, WritePbm(graphic.image), "pnm", "label.png");
            const std::string reader = c.reader;
            if (reader == "zbar")
                EXPECT_EQ(ZbarRead(png), c.expected);
            else if (reader == "dmtx")
                EXPECT_EQ(DmtxRead(png), c.expected);
            else
                EXPECT_EQ(ZxingField(png, "Text"), c.expected);
            // CG carries raw bytes without an end mark, so the printer counts them from the width
            // and height. Checking for CR LF right after the consumed bytes catches a graphic that
            // is too long or too short, which would swallow or garble the next command.
            if (printerType == -3) {
                const size_t end = bytes.find("PRINT");
                ASSERT_NE(end, std::string::npos);
                EXPECT_EQ(bytes.substr(graphic.consumed, 2), "\r\n") << "the CG line ends after its bytes";
            }
        }
    }
}

// With no scaling, both modes must return the source dots unchanged, which catches inverted
// colours, swapped bit order, flipped rows and wrong row padding. Noise is used because a regular
// picture could hide such errors.
TEST(LabelPictures, PictureAtItsOwnSizeComesBackBitForBit)
{
    if (!HasTool("pbmnoise") || !HasTool("ppmtobmp"))
        GTEST_SKIP() << "netpbm is not installed";
    // 96 x 40 pixels: 12 x 5 mm at 8 dots per millimetre, no resampling.
    const std::string pbm = RunTool({"pbmnoise", "-ratio", "1/4", "-randomseed", "5", "96", "40"}).output;
    // The reference is read from the same PBM the BMP is made from, and the fixed random seed
    // keeps the picture the same from run to run.
    const DotImage source = ReadPbm(pbm);
    const std::string bmp = RunTool({"ppmtobmp"}, pbm).output;
    for (int printerType : {-4, -3}) {
        for (const char* mode : {"0", "1"}) {
            SCOPED_TRACE(std::to_string(printerType) + " mode " + mode);
            LabelJob job(printerType);
            job.context.appFolder = job.folder.Device("");
            job.folder.WriteFile("logo.bmp", bmp);
            const std::string bytes = job.Run(std::string("<PR 8><PP 80 0 0 0 0 0><IM 2 3 0 0 ") + mode +
                                              ">logo.bmp</IM><EF>");
            ASSERT_EQ(job.result, 1) << job.context.errorText.ToUtf8();
            const Decoded graphic = GraphicOf(printerType, bytes);
            ASSERT_EQ(graphic.error, "");
            EXPECT_TRUE(graphic.image == source);
            // Position 2, 3 mm is 16, 24 dots. A row of 96 dots takes 12 bytes, and 40 rows make
            // the 480 bytes that ^GFB announces; CG gives the row bytes and the row count instead.
            const std::string position = printerType == -4 ? "^FO16,24^GFB,480,480,12," : "CG 12 40 16 24 ";
            EXPECT_NE(bytes.find(position), std::string::npos) << position;
        }
    }
}

// Covers the branches of the picture tags: files stored in the printer, missing files, wrong
// argument counts, refused data, and the choice between a native command and a picture.
TEST(LabelPictures, ImageTagCases)
{
    struct Case {
        int printerType;
        std::string tag;
        std::string expected;  // a part of the stream
        // The start of the error text. When it is set, the stream is not looked at, so `expected`
        // stays empty in those rows.
        std::string error;
    };
    // The [loaded] prefix counts in either case and makes the label refer to a file held by the
    // printer, so none has to exist in the job folder. For a missing picture the last IM argument
    // decides: 2 leaves it out and the label still prints, 0 fails the job with 605.
    const std::vector<Case> cases = {
        {-4, "<IM 10 5 0 0 0>[loaded]LOGO.GRF</IM>", "^FO80,40^XGLOGO.GRF,1,1", ""},
        {-3, "<IM 10 5 0 0 0>[LOADED]LOGO.PCX</IM>", "PCX 80 40 !<LOGO.PCX\r\n", ""},
        {-4, "<IM 10 5 0 0 2>missing.bmp</IM>", "^XA", ""},
        {-4, "<IM 10 5 0 0 0>missing.bmp</IM>", "", "605:Error opening temporary image file for printing!"},
        {-4, "<IM 10 5 0 0>x</IM>", "", "134:Wrong Number of arguments for the function:IM"},
        {-4, "<IB 0 7 1 0 0 0 5 0 2 3 0 0 0>", "", "686:Wrong Number of arguments for the function:IB"},
        // EAN-13 data short of 12 digits: the symbol refuses it.
        {-4, "<IB 0 8 9 0 0 0 5 0 2 3 0 0 0 0>", "",
         "687:Error generating barcode image!\r\nError generating barcode!"},
        {-4, "<IB 0 7 12 0 0 0 5 0 2 3 0 0 0 0>", "",
         "687:Error generating barcode image!\r\nInvalid barcode type or barcode type not supported in current printer "
         "engine!"},
        // Native on ZPL: only the command, no temporary file.
        {-4, "<IB 0 7 1 10 5 0 15 0 2 2.5 0 0 0 Y>", "^FO80,40^BY2,2,120^BCN,120,N,N,N,A^FDABC^FS", ""},
        // Native asked for, but CPCL has no Data Matrix: rendered as a CG graphic.
        {-3, "<IB 0 7 7 10 5 0 0 0 3 3 0 0 0 1>", "CG ", ""},
        // BC: y -2 with height 10 after a line at 20 mm places the barcode at 31 mm.
        {-4, "<BC 0 7 128 10 20 1 2 10 N>\r\n<BC 0 7 128 10 -2 1 2 10 Y>",
         "B 128 1 2 10 80 160 ABC\r\nBT D 1 1\r\nB 128 1 2 10 80 248 ABC\r\nBT OFF\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        LabelJob job(c.printerType);
        job.context.appFolder = job.folder.Device("");
        // Slot 7 suits the Code 128 and Data Matrix rows; slot 8 holds five digits, too few for
        // EAN-13.
        job.context.memorySlotsInitial[7] = u"ABC";
        job.context.memorySlotsInitial[8] = u"12345";
        const std::string bytes = job.Run("<PR 8><PP 80 0 0 0 0 0>" + c.tag + "<EF>");
        if (!c.error.empty()) {
            // Only as many characters as the case gives are compared, so text that follows them
            // does not matter.
            EXPECT_EQ(job.context.errorText.ToUtf8().substr(0, c.error.size()), c.error);
            continue;
        }
        EXPECT_EQ(job.context.errorText.ToUtf8(), "");
        EXPECT_NE(bytes.find(c.expected), std::string::npos) << bytes;
        // Picks the rows by their text: those with a tag ending in " Y>", which includes the BC
        // row. The Data Matrix row asks for the native form with 1 instead and is rightly passed
        // over, since it does produce a picture.
        if (c.tag.find(" Y>") != std::string::npos) {
            EXPECT_EQ(job.context.tempFileNumber, 0);
            EXPECT_EQ(bytes.find("^GFB"), std::string::npos);
        }
    }
}

// Sizes are settled in whole millimetres before resampling: 100 dots are 12.5 mm at 8 dots per
// millimetre, cut to 12 mm and so 96 dots. Mode 0 stretches to the given box, while modes 1 and 3
// keep the proportions inside it.
TEST(LabelPictures, ImageFilesAreScaledToWholeMillimetres)
{
    if (!HasTool("pbmmake") || !HasTool("pnmtopng"))
        GTEST_SKIP() << "netpbm is not installed";
    struct Case {
        std::string arguments;  // x y w h mode
        // At 8 dots per millimetre one byte of a row is one millimetre, so this number is also the
        // printed width in millimetres.
        int width;              // bytes per row of the graphic
        int height;
    };
    // A 100 x 100 picture at 8 dots/mm: 12 x 12 mm, resampled to 96 x 96.
    const std::vector<Case> cases = {
        {"0 0 0 0 0", 12, 96},
        {"0 0 30 15 0", 30, 120},
        {"0 0 30 30 1", 12 * 30 / 12, 240},  // fitted into 30 x 30 mm: 30 x 30
        {"0 0 24 10 3", 10 * 8 / 8, 80},     // fitted: 10 x 10 mm
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        LabelJob job(-4);
        job.context.appFolder = job.folder.Device("");
        job.folder.WriteFile("pic.png", RunTool({"pnmtopng"}, RunTool({"pbmmake", "-black", "100", "100"}).output).output);
        const std::string bytes = job.Run("<PR 8><PP 80 0 0 0 0 0><IM " + c.arguments + ">pic.png</IM><EF>");
        ASSERT_EQ(job.result, 1) << job.context.errorText.ToUtf8();
        const Decoded graphic = DecodeZplGraphic(bytes);
        ASSERT_EQ(graphic.error, "");
        EXPECT_EQ(graphic.image.width, c.width * 8);
        EXPECT_EQ(graphic.image.height, c.height);
        // The source is solid black, so any white dot, such as a padded edge or a row lost in
        // resampling, breaks the equality.
        EXPECT_EQ(graphic.image.DotsFrom(0), graphic.image.width * graphic.image.height) << "black stays black";
    }
}

// A picture whose temporary file cannot be written (a file stands where the temporary
// folder goes) fails as a temporary file that cannot be opened. Before, the picture file
// itself was read as the BMP and failed with "Invalid BMP file format!" (136).
TEST(LabelPictures, APictureWhoseTemporaryFileCannotBeWrittenFailsWith605)
{
    if (!HasTool("pbmmake") || !HasTool("pnmtopng"))
        GTEST_SKIP() << "netpbm is not installed";
    LabelJob job(-4);
    job.context.appFolder = job.folder.Device("");
    job.folder.WriteFile("pic.png", RunTool({"pnmtopng"}, RunTool({"pbmmake", "-black", "16", "16"}).output).output);
    // The name must match the temporary folder the print code uses; with another name the picture
    // would print and the result would be 1.
    job.folder.WriteFile("VUvuriri_Temp", "a file, not a folder");
    job.Run("<PR 8><PP 80 0 0 0 0 0><IM 0 0 0 0 0>pic.png</IM><EF>");
    EXPECT_EQ(job.result, 0);
    EXPECT_EQ(job.context.errorText.ToUtf8().substr(0, 4), "605:") << job.context.errorText.ToUtf8();
}

// Digits are taken in pairs. In "1g" the bad character ends the number and leaves 01, and the
// single 0 at the end still makes a byte, so nine characters give five bytes.
TEST(LabelPictures, WriteHexBytes)
{
    LabelJob job(-4);
    WriteHexBytes(job.context, u"00ff7A1g0");
    // The length comes from outputLength because the data holds zero bytes, at which a plain C
    // string would end. The expected value states its length of 5 for the same reason.
    const std::string out(reinterpret_cast<const char*>(job.context.outputBuffer.data()),
                          static_cast<size_t>(job.context.outputLength));
    EXPECT_EQ(out, std::string("\x00\xFF\x7A\x01\x00", 5));
}

}  // namespace
