// The GPS receiver's sentence handling on its own: the NMEA checksum, coordinates to
// project units, blocks from one RMC sentence to the next, the fix texts of a block
// (cross-checked with the independent pynmea2 parser) and the distance and course
// between two positions, which never give a text that is not a number.
#include "devices/links/GpsCommands.h"
#include "devices/links/GpsReceiver.h"
#include "foundation/NumberFormat.h"
#include "support/PythonPeer.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::RunTool;

// A sentence with its checksum and line end: "$" + body + "*" + XX + CR LF.
std::string Sentence(const std::string& body)
{
    unsigned sum = 0;
    for (const char c : body)
        sum ^= static_cast<unsigned char>(c);
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02X", sum);
    return "$" + body + "*" + digits + "\r\n";
}

std::string Chomp(const std::string& line)
{
    return line.substr(0, line.size() - 2);
}

TEST(GpsSentencesTest, ChecksumCasesAsReceiversWriteThem)
{
    const std::string rmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
    struct Case {
        std::string sentence;
        bool valid;
    } cases[] = {
        {rmc, true},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6a", true},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6B", false},
        {"$A*41", true},
        // One digit is read as with a leading 0.
        {"$\x0A*A", true},
        {"$J*A", false},
        // Without "*" the sum must be 0.
        {"$AA", true},
        {"$AB", false},
        // A "$" restarts the sum.
        {"junk$A*41", true},
        {"", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NmeaHasValidChecksum(CString(c.sentence)), c.valid) << c.sentence;
}

TEST(GpsSentencesTest, CoordinatesInProjectUnits)
{
    struct Case {
        const char* text;
        double factor;
        const char16_t* expected;
    } cases[] = {
        {"4807.038", 1, u"48.1173"},
        {"01131.000", 1, u"11.5166666667"},
        {"4807.038", 100000, u"4811730"},
        {"01131.000", 100000, u"1151666.66667"},
        {"", 1, u""},
        {"4807", 1, u""},      // no "."
        {"7.5", 1, u"0.125"},  // fewer than two digits before the point: all minutes
    };
    for (const Case& c : cases)
        EXPECT_EQ(NmeaToDegrees(CString(c.text), c.factor), CString(c.expected)) << c.text;
}

TEST(GpsSentencesTest, BlocksRunFromOneRmcSentenceToTheNext)
{
    const std::string first = Sentence("GPRMC,1") + Sentence("GPGGA,2");
    // Noise before the first RMC sentence is dropped; chunks build the block. Chunks of
    // one and three bytes split every tag across reads, which the collector searches
    // only where new bytes came.
    const std::string stream = "noise\r\n" + first + Sentence("GPRMC,3") + Sentence("GPRMC,4") + Sentence("GPRMC,5");
    for (const size_t chunk : {size_t{1}, size_t{3}, size_t{10}}) {
        SCOPED_TRACE(chunk);
        NmeaBlockCollector collector;
        CString block;
        std::vector<std::string> blocks;
        for (size_t at = 0; at < stream.size(); at += chunk) {
            collector.Add(CString(stream.substr(at, chunk)));
            if (collector.TakeBlock(block))
                blocks.push_back(block.ToUtf8());
        }
        // The second RMC sentence is dropped with the first block, so the next starts at the third.
        ASSERT_EQ(blocks.size(), 2u);
        EXPECT_EQ(blocks[0], first);
        EXPECT_EQ(blocks[1], Sentence("GPRMC,4"));
    }
}

TEST(GpsSentencesTest, FixTextsOfABlock)
{
    const std::string rmc = Sentence("GPRMC,123519.00,A,4807.038,S,01131.000,W,022.4,084.4,230394,003.1,W");
    const std::string gga = Sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    GpsFixTexts fix;
    ASSERT_TRUE(InterpretGpsBlock(CString(rmc + gga), 1, fix));
    EXPECT_EQ(fix.latitude, CString(u"-48.1173"));
    EXPECT_EQ(fix.longitude, CString(u"-11.5166666667"));
    EXPECT_EQ(fix.date, CString(u"20940323"));
    EXPECT_EQ(fix.time, CString(u"123519"));
    EXPECT_EQ(fix.speed, CString(u"41"));
    EXPECT_EQ(fix.course, CString(u"084.4"));
    EXPECT_EQ(fix.satellites, CString(u"08"));
    EXPECT_EQ(fix.altitude, CString(u"545.4"));
    EXPECT_EQ(fix.rmcSentence.ToUtf8(), Chomp(rmc));
    EXPECT_EQ(fix.ggaSentence.ToUtf8(), Chomp(gga));

    // No GGA: still a fix, without satellites and altitude.
    GpsFixTexts alone;
    ASSERT_TRUE(InterpretGpsBlock(CString(Sentence("GPRMC,1,A,4807.038,N,01131.000,E,0.3,0,010203,,")), 1, alone));
    EXPECT_EQ(alone.speed, CString(u"1"));
    EXPECT_EQ(alone.date, CString(u"20030201"));
    EXPECT_TRUE(alone.satellites.IsEmpty());

    // Status V, a bad checksum, an empty position: no fix, the sentences still kept.
    const std::string noFix[] = {
        Sentence("GPRMC,1,V,4807.038,N,01131.000,E,0,0,010203,,") + gga,
        Sentence("GPRMC,1,A,4807.038,N,01131.000,E,0,0,010203,,").replace(6, 1, "2") + gga,
        Sentence("GPRMC,1,A,,N,01131.000,E,0,0,010203,,") + gga,
    };
    for (const std::string& block : noFix) {
        GpsFixTexts none;
        EXPECT_FALSE(InterpretGpsBlock(CString(block), 1, none)) << block;
        EXPECT_TRUE(none.latitude.IsEmpty());
        EXPECT_EQ(none.satellites, CString(u"08"));
        EXPECT_FALSE(none.rmcSentence.IsEmpty());
    }
}

// The fix texts agree with pynmea2's reading of the same sentences.
TEST(GpsSentencesTest, FixAgreesWithPynmea2)
{
    const std::string python = testing_support::PythonPeer::Python();
    if (!testing_support::PythonPeer::HasModule("pynmea2"))
        GTEST_SKIP() << "python3-nmea2 is not installed";
    const std::string bodies[] = {
        "GPRMC,081836,A,3751.65,S,14507.36,E,000.0,360.0,130918,011.3,E",
        "GPRMC,225446.33,A,4916.45,N,12311.12,W,000.5,054.7,191124,020.3,E",
        "GPRMC,000000,A,0000.01,N,00000.01,W,100.0,180.0,010100,,",
        "GPRMC,235959,A,8959.9999,S,17959.9999,E,5.5,1.0,311229,,",
    };
    const char* script =
        "import sys, pynmea2\n"
        "for line in sys.stdin:\n"
        "    m = pynmea2.parse(line.strip(), check=True)\n"
        "    print('%.6f %.6f %s %s %.4f' % (m.latitude, m.longitude, m.datestamp.strftime('%Y%m%d'),\n"
        "          m.timestamp.strftime('%H%M%S'), m.spd_over_grnd))\n";
    std::string input;
    for (const std::string& body : bodies)
        input += Sentence(body);
    const testing_support::ToolResult parsed = RunTool({python, "-c", script}, input);
    ASSERT_EQ(parsed.exitCode, 0);
    size_t start = 0;
    for (const std::string& body : bodies) {
        const size_t end = parsed.output.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        double latitude = 0, longitude = 0, knots = 0;
        std::string date, time;
        // A stream reads its numbers in the classic locale, never the host's.
        std::istringstream fields(parsed.output.substr(start, end - start));
        ASSERT_TRUE(fields >> latitude >> longitude >> date >> time >> knots) << parsed.output;
        start = end + 1;
        GpsFixTexts fix;
        ASSERT_TRUE(InterpretGpsBlock(CString(Sentence(body)), 1, fix)) << body;
        EXPECT_NEAR(StringToDouble(fix.latitude), latitude, 1e-6) << body;
        EXPECT_NEAR(StringToDouble(fix.longitude), longitude, 1e-6) << body;
        EXPECT_EQ(fix.date.ToUtf8(), date) << body;
        EXPECT_EQ(fix.time.ToUtf8(), time) << body;
        EXPECT_EQ(fix.speed, FormatNumber(knots * 1.852, 12, 0, false)) << body;
        // The checksum pynmea2 accepted is one the receiver accepts.
        EXPECT_TRUE(NmeaHasValidChecksum(CString(Chomp(Sentence(body)))));
    }
}

TEST(GpsSentencesTest, DistanceAndCourseNeverNotANumber)
{
    struct Case {
        double l1, p1, l2, p2, factor;
        const char16_t* metres;
        const char16_t* course;
    } cases[] = {
        {0, 0, 1, 0, 1, u"111122.1977", u"270"},
        {0, 0, -1, 0, 1, u"111122.1977", u"90"},
        {0, 0, 100000, 0, 100000, u"111122.1977", u"270"},
        // Identical points: no course to take; 0, not a text of a division by zero.
        {12.5, 45.25, 12.5, 45.25, 1, u"0", u"0"},
        {1250000, 4525000, 1250000, 4525000, 100000, u"0", u"0"},
        // Due north and due south, where rounding puts the cosines just outside [-1, 1].
        {7.1, 10.3, 7.1, 10.30001, 1, nullptr, nullptr},
        {7.1, 10.3, 7.1, 10.29999, 1, nullptr, nullptr},
        // Antipodes.
        {0, 0, 180, 0, 1, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const GpsDistance result = ComputeGpsDistance(c.l1, c.p1, c.l2, c.p2, c.factor);
        const CString metres = FormatNumber(result.metres, 15, 5, false);
        const CString course = FormatNumber(result.course, 15, 5, false);
        if (c.metres != nullptr) {
            EXPECT_EQ(metres, CString(c.metres)) << c.l1 << "," << c.p1 << " " << c.l2 << "," << c.p2;
            EXPECT_EQ(course, CString(c.course)) << c.l1 << "," << c.p1 << " " << c.l2 << "," << c.p2;
        }
        EXPECT_EQ(metres.Find(u'N'), -1) << metres.ToUtf8();
        EXPECT_EQ(course.Find(u'N'), -1) << course.ToUtf8();
        EXPECT_GE(result.course, 0);
        EXPECT_LE(result.course, 360);
    }
}

}  // namespace
