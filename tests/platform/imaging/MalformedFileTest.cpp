// Untrusted files: truncated and randomly altered files of every format must load as
// an invalid image or as a valid one, never fault (run under the address sanitizer to
// see overruns). The random changes come from a fixed seed so every run is the same.
#include "ImageTestSupport.h"

#include "platform/imaging/Codecs.h"
#include "platform/imaging/Image.h"
#include "support/DeviceFolder.h"
#include "support/HostileFiles.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>

using namespace platform::imaging;
using namespace imaging_test;

namespace {

std::vector<uint8_t> Encoded(const Image& image, uint32_t format) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(image.Encode(bytes, format));
    return bytes;
}

// A valid result must be usable: every pixel readable and the image saveable.
void ExpectUsable(const Image& image) {
    if (!image.IsValid()) return;
    uint64_t sum = 0;
    for (long y = 0; y < static_cast<long>(image.GetHeight()); ++y)
        for (long x = 0; x < static_cast<long>(image.GetWidth()); ++x) sum += image.GetPixelColor(x, y).red;
    std::vector<uint8_t> out;
    EXPECT_TRUE(image.Encode(out, kFormatBmp));
    (void)sum;
}

// A small RLE8 BMP, so that the run-length reader gets altered input too.
std::vector<uint8_t> RunLengthBmp() {
    std::vector<uint8_t> file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 66, 0, 0, 0,
                                 40, 0, 0, 0, 6, 0, 0, 0, 3, 0, 0, 0, 1, 0, 8, 0, 1, 0, 0, 0,
                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0,
                                 0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0,
                                 4, 1, 0, 3, 2, 1, 0, 0, 0, 0, 0, 2, 1, 1, 0, 0, 6, 2, 0, 1};
    return file;
}

// The JPEG and PNG handlers report every damaged file on the console; the test makes thousands.
const bool kQuietJpeg = [] {
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio*=false"));
    return true;
}();

// The fault: each scan of a progressive JPEG passes over the whole picture again, and a
// file of 1.8 MB with 100,000 refinement scans took 47 s to decode on the page's thread,
// at every paint. The scans are counted from the markers first: past the bound the file
// is refused at once with its reason; a file of the scans an encoder writes decodes.
TEST(ImageMalformedFileTest, JpegOfTooManyScansIsRefusedBeforeDecoding) {
    const std::vector<uint8_t> progressive = testing_support::ProgressiveJpegWithExtraScans(0);
    ASSERT_FALSE(progressive.empty());
    const size_t written = detail::CountJpegScans(progressive.data(), progressive.size(), 1000);
    EXPECT_GT(written, 1u) << "progressive";
    EXPECT_LE(written, detail::kMaxJpegScans);
    Image decoded;
    EXPECT_TRUE(decoded.Decode(progressive.data(), progressive.size(), kFormatJpeg)) << decoded.GetLastError();

    const std::vector<uint8_t> hostile = testing_support::ProgressiveJpegWithExtraScans(100000);
    EXPECT_EQ(detail::CountJpegScans(hostile.data(), hostile.size(), 200000), written + 100000);
    EXPECT_EQ(detail::CountJpegScans(hostile.data(), hostile.size(), detail::kMaxJpegScans + 1),
              detail::kMaxJpegScans + 1);
    for (const uint32_t format : {kFormatJpeg, kFormatUnknown}) {
        Image refused;
        EXPECT_FALSE(refused.Decode(hostile.data(), hostile.size(), format));
        EXPECT_FALSE(refused.IsValid());
        EXPECT_STREQ(refused.GetLastError(), kTooManyScansError);
    }

    // Markers the count must step over: fill bytes, restart markers and stuffed bytes in
    // the entropy data, a segment cut short, and no start marker.
    const std::vector<uint8_t> tricky = {0xFF, 0xD8, 0xFF, 0xFF, 0xDA, 0x00, 0x02, 0x12, 0xFF, 0x00, 0xFF, 0xD3, 0x34,
                                         0xFF, 0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xDA, 0x00};
    EXPECT_EQ(detail::CountJpegScans(tricky.data(), tricky.size(), 10), 2u) << "the third is cut short";
    EXPECT_EQ(detail::CountJpegScans(tricky.data() + 1, tricky.size() - 1, 10), 0u);
}

}  // namespace

// The scans a JPEG may hold depend on its size: a pass over a large picture costs what
// thousands over a small one do. A file of 499 scans decoded in 7 s at 5790 x 5790 and
// again at every paint. The work (the blocks each scan covers) is read from the markers:
// 499 scans of a small picture decode, the same scans over 5790 x 5790 are refused at
// once, and an encoder's own progression of that size is not.
TEST(ImageMalformedFileTest, JpegWorkIsBoundedByScansTimesBlocks) {
    const std::vector<uint8_t> plain = testing_support::ProgressiveJpegWithExtraScans(0);
    const size_t written = detail::CountJpegScans(plain.data(), plain.size(), 1000);
    ASSERT_GT(written, 1u);
    const std::vector<uint8_t> many = testing_support::ProgressiveJpegWithExtraScans(499 - static_cast<int>(written));
    ASSERT_EQ(detail::CountJpegScans(many.data(), many.size(), 1000), 499u);
    EXPECT_FALSE(detail::JpegTooMuchWork(many.data(), many.size()));
    Image small;
    EXPECT_TRUE(small.Decode(many.data(), many.size(), kFormatJpeg)) << small.GetLastError();

    // The same files claiming 5790 x 5790 pixels in their frame header.
    auto enlarged = [](std::vector<uint8_t> file) {
        for (size_t at = 2; at + 9 < file.size();) {
            const uint8_t marker = file[at + 1];
            if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
                file[at + 5] = 5790 >> 8;
                file[at + 6] = 5790 & 0xFF;
                file[at + 7] = 5790 >> 8;
                file[at + 8] = 5790 & 0xFF;
                return file;
            }
            at += 2 + static_cast<size_t>(file[at + 2] << 8 | file[at + 3]);
        }
        ADD_FAILURE() << "no frame header";
        return file;
    };
    const std::vector<uint8_t> large = enlarged(many);
    EXPECT_GT(detail::JpegDecodeWork(large.data(), large.size(), UINT64_MAX), detail::kMaxJpegWork);
    EXPECT_LE(detail::JpegDecodeWork(large.data(), large.size(), 1000), 1000 + 3 * 725 * 725 + detail::kJpegScanWork)
        << "a bound stops the count after the scan that passed it";
    Image refused;
    EXPECT_FALSE(refused.Decode(large.data(), large.size(), kFormatJpeg));
    EXPECT_STREQ(refused.GetLastError(), kTooManyScansError);

    const std::vector<uint8_t> largePlain = enlarged(plain);
    const uint64_t encoderWork = detail::JpegDecodeWork(largePlain.data(), largePlain.size(), UINT64_MAX);
    EXPECT_GT(encoderWork, 724u * 724u) << "at least one pass over the luminance blocks";
    EXPECT_FALSE(detail::JpegTooMuchWork(largePlain.data(), largePlain.size()));
}

TEST(ImageMalformedFileTest, TruncatedFilesGiveInvalidImages) {
    struct Sample {
        uint32_t format;
        Image image;
    };
    const Sample samples[] = {{kFormatBmp, PalettePattern(33, 17, 8)}, {kFormatBmp, ColourGradient(33, 17)},
                              {kFormatPcx, ColourGradient(33, 17)},    {kFormatPcx, PalettePattern(33, 17, 1)},
                              {kFormatGif, PalettePattern(33, 17, 8)}, {kFormatPng, ColourGradient(33, 17)},
                              {kFormatJpeg, ColourGradient(33, 17)}};
    for (const Sample& s : samples) {
        const std::vector<uint8_t> bytes = Encoded(s.image, s.format);
        for (size_t length = 0; length < bytes.size(); length += 1 + length / 16) {
            SCOPED_TRACE(testing::Message() << "format " << s.format << ", " << length << " of " << bytes.size());
            Image image;
            const bool loaded = image.Decode(bytes.data(), length, s.format);
            EXPECT_EQ(loaded, image.IsValid());
            // Formats whose pixel data must be complete refuse a cut file; the PCX
            // palette at the end and JPEG's tolerant decoder may still give a picture.
            if (s.format == kFormatBmp || s.format == kFormatGif || s.format == kFormatPng) {
                EXPECT_FALSE(loaded);
            }
            ExpectUsable(image);
        }
    }
}

// A JPEG file is passed on whole (a PDF document embeds its bytes) only when its segments
// run to its end marker and its picture decodes: the decoder fills a cut picture in with
// grey and gave "success" for every length past the first scan's start, and a header
// claiming 65535 x 65535 pixels over no scan data was embedded as a picture.
TEST(ImageMalformedFileTest, JpegFilesAreWholeOnlyWhenTheyRunToTheirEndAndDecode) {
    DeviceFolder folder;
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(folder.Path() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return folder.Device(name);
    };
    // The file's segments up to its first scan, with the frame's size set to 65535 x 65535.
    auto claimingHeader = [](const std::vector<uint8_t>& file) {
        size_t scan = 2;
        while (scan + 4 <= file.size() && file[scan + 1] != 0xDA)
            scan += 2 + static_cast<size_t>(file[scan + 2] << 8 | file[scan + 3]);
        std::vector<uint8_t> head(file.begin(), file.begin() + static_cast<long>(std::min(scan, file.size())));
        for (size_t at = 2; at + 9 < head.size(); at += 2 + static_cast<size_t>(head[at + 2] << 8 | head[at + 3]))
            if (head[at + 1] == 0xC0 || head[at + 1] == 0xC2)
                std::fill(head.begin() + at + 5, head.begin() + at + 9, 0xFF);
        return head;
    };
    const std::vector<uint8_t> baseline = Encoded(ColourGradient(33, 17), kFormatJpeg);
    const std::vector<uint8_t> progressive = testing_support::ProgressiveJpegWithExtraScans(0);
    std::vector<uint8_t> trailing = baseline;
    trailing.insert(trailing.end(), {0x00, 0x12, 0x34});
    std::vector<uint8_t> claimingNoScan = claimingHeader(baseline);
    claimingNoScan.insert(claimingNoScan.end(), {0xFF, 0xD9});
    std::vector<uint8_t> claimingWithScan = claimingHeader(baseline);
    claimingWithScan.insert(claimingWithScan.end(), baseline.begin() + static_cast<long>(claimingWithScan.size()),
                            baseline.end());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool reachesEnd;
        bool whole;
    } cases[] = {
        {"baseline as an encoder writes it", baseline, true, true},
        {"progressive as an encoder writes it", progressive, true, true},
        {"bytes after the end marker", trailing, true, true},
        {"65535 x 65535 and no scan data", claimingNoScan, false, false},
        {"65535 x 65535 over a small picture's scan", claimingWithScan, true, false},
        {"cut before its end marker", std::vector<uint8_t>(baseline.begin(), baseline.end() - 2), false, false},
        {"cut in its scan", std::vector<uint8_t>(baseline.begin(), baseline.end() - 40), false, false},
        {"a scan before any frame", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x12, 0xFF, 0xD9}, false, false},
        {"a segment longer than the file", {0xFF, 0xD8, 0xFF, 0xE0, 0x40, 0x00, 0xFF, 0xD9}, false, false},
        {"no start marker", std::vector<uint8_t>(baseline.begin() + 2, baseline.end()), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detail::JpegReachesItsEnd(c.bytes.data(), c.bytes.size()), c.reachesEnd);
        std::vector<uint8_t> read = {1, 2, 3};
        EXPECT_EQ(ReadWholeJpegFile(write("picture.jpg", c.bytes), read), c.whole);
        EXPECT_EQ(read, c.whole ? c.bytes : std::vector<uint8_t>{}) << "the bytes checked are the bytes given";
    }
    // Every cut of a whole file stops short of its end.
    for (size_t length = 0; length < baseline.size(); ++length)
        ASSERT_FALSE(detail::JpegReachesItsEnd(baseline.data(), length)) << length << " of " << baseline.size();
    std::vector<uint8_t> none;
    EXPECT_FALSE(ReadWholeJpegFile(folder.Device("missing.jpg"), none));
}

TEST(ImageMalformedFileTest, RandomlyAlteredFilesNeverFault) {
    std::mt19937 random(20240611);
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> originals = {
        {kFormatBmp, Encoded(PalettePattern(24, 16, 1), kFormatBmp)},
        {kFormatBmp, Encoded(PalettePattern(24, 16, 4), kFormatBmp)},
        {kFormatBmp, Encoded(ColourGradient(24, 16), kFormatBmp)},
        {kFormatBmp, RunLengthBmp()},
        {kFormatPcx, Encoded(PalettePattern(24, 16, 8), kFormatPcx)},
        {kFormatPcx, Encoded(ColourGradient(24, 16), kFormatPcx)},
        {kFormatGif, Encoded(PalettePattern(24, 16, 8), kFormatGif)},
        {kFormatPng, Encoded(PalettePattern(24, 16, 8), kFormatPng)},
        {kFormatPng, Encoded(ColourGradient(24, 16), kFormatPng)},
        {kFormatJpeg, Encoded(ColourGradient(24, 16), kFormatJpeg)},
    };
    for (const auto& [format, original] : originals) {
        for (int round = 0; round < 600; ++round) {
            std::vector<uint8_t> bytes = original;
            const int changes = 1 + static_cast<int>(random() % 8);
            for (int i = 0; i < changes; ++i) {
                // Mostly the header, where sizes and offsets live; sometimes anywhere.
                const size_t span = random() % 3 == 0 ? bytes.size() : std::min<size_t>(bytes.size(), 140);
                const size_t at = random() % span;
                switch (random() % 3) {
                    case 0: bytes[at] = static_cast<uint8_t>(random()); break;
                    case 1: bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
                    default: bytes[at] = random() % 2 ? 0xFF : 0x00; break;
                }
            }
            if (random() % 4 == 0) bytes.resize(random() % bytes.size());
            for (uint32_t asked : {format, kFormatUnknown}) {
                Image image;
                const bool loaded = image.Decode(bytes.data(), bytes.size(), asked);
                ASSERT_EQ(loaded, image.IsValid());
                ExpectUsable(image);
            }
        }
    }
}

// Two hand-made PCX headers whose line length does not fit the image: refused.
TEST(ImageMalformedFileTest, PcxLinesShorterThanTheImageOrTheDataAreRefused) {
    std::vector<uint8_t> header(128, 0);
    header[0] = 0x0A;
    header[2] = 1;
    header[3] = 8;
    header[8] = 0xFF;  // a width of 256 ...
    header[65] = 1;
    header[66] = 2;  // ... with two bytes per line
    std::vector<uint8_t> file = header;
    file.insert(file.end(), 10, 0x01);
    Image image;
    EXPECT_FALSE(image.Decode(file.data(), file.size(), kFormatPcx));
    EXPECT_FALSE(image.IsValid());
    header[66] = 0;
    header[67] = 1;  // 256 bytes per line, but the data ends early
    file = header;
    file.insert(file.end(), 10, 0x01);
    EXPECT_FALSE(image.Decode(file.data(), file.size(), kFormatPcx));
    EXPECT_FALSE(image.IsValid());
}
