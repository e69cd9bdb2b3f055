// The frame codec of the synchronisation link against the test peer's own codec: both
// must build the same bytes and read each other's frames, on stream and serial links.
#include "sync/link/SyncFrame.h"

#include "support/DeviceFolder.h"
#include "support/PeerFrames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace synclink;
using testing_support::PeerChecksumMatches;
using testing_support::PeerDecodeFrame;
using testing_support::PeerEncodeFrame;
using testing_support::PeerFrame;

namespace {

// Makes bytes comparable with string literals. The length comes from the iterators, so payloads
// with zero bytes are compared in full.
std::string AsText(const std::vector<unsigned char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::vector<unsigned char> Encode(FrameKind kind, const std::string& code, char sequence, const std::string& payload)
{
    return EncodeFrame(kind, code, sequence, reinterpret_cast<const unsigned char*>(payload.data()), payload.size());
}

// Feeds the bytes in pieces of the given size until the decoder stops.
SyncFrameDecoder::Status FeedInPieces(SyncFrameDecoder& decoder, const std::string& bytes, size_t piece)
{
    size_t at = 0;
    SyncFrameDecoder::Status status = SyncFrameDecoder::Status::NeedMore;
    // Stops at the first status other than NeedMore, so bytes after a complete or failed frame are
    // not fed. The loop only ends if Feed consumes something whenever it asks for more.
    while (at < bytes.size() && status == SyncFrameDecoder::Status::NeedMore) {
        size_t consumed = 0;
        const size_t size = std::min(piece, bytes.size() - at);
        status = decoder.Feed(reinterpret_cast<const unsigned char*>(bytes.data()) + at, size, consumed);
        // Advances by what the decoder took, not by the piece size, because it may stop inside a
        // piece at the end of a frame.
        at += consumed;
    }
    return status;
}

struct FrameCase {
    const char* name;
    FrameKind kind;
    std::string code;
    // Only serial frames carry this character; a stream frame goes from the code straight to the
    // length.
    char sequence;
    std::string payload;
    std::string expectedBytes;   // the exact frame where it is known, otherwise empty
    std::string expectedLength;  // the length characters
    std::string expectedChecksum;  // serial only, empty when not fixed
};

std::vector<FrameCase> FrameCases()
{
    // Start byte 0x16, code "13", sequence "0", length "0003", payload, twelve checksum
    // characters, end byte 0x17. The checksum multiplies each byte after the start by a weight
    // that rises from 11: 49×11 + 51×12 + 48×13 for code and sequence, 48×14 + 48×15 + 48×16 +
    // 51×17 for the length, and 97×18 + 98×19 + 99×20 for "abc", together 10390.
    const std::string golden =
        "\x16" "130" "0003" "abc" "000000010390" "\x17";
    std::string wrapping(5000, '\xFF');
    // The sizes 9999 and 10000 lie on either side of the change from four length digits to 0x05
    // and nine digits. The binary row has 0x16, 0x17 and 0x05 in its payload, so a decoder that
    // searched for the end byte instead of counting would stop too early.
    return {
        {"golden serial", FrameKind::Serial, "13", '0', "abc", golden, "0003", "000000010390"},
        {"golden stream", FrameKind::Stream, "13", '0', "abc", "\x16" "13" "0003" "abc" "\x17", "0003", ""},
        {"empty serial", FrameKind::Serial, "96", '1', "", "", "0000", ""},
        {"empty stream", FrameKind::Stream, "96", '0', "", "\x16" "96" "0000" "\x17", "0000", ""},
        {"9999 serial", FrameKind::Serial, "14", '1', std::string(9999, 'x'), "", "9999", ""},
        {"9999 stream", FrameKind::Stream, "14", '0', std::string(9999, 'x'), "", "9999", ""},
        {"10000 serial", FrameKind::Serial, "04", '0', std::string(10000, 'y'), "", "\x05" "000010000", ""},
        {"10000 stream", FrameKind::Stream, "04", '0', std::string(10000, 'y'), "", "\x05" "000010000", ""},
        {"wrapping serial", FrameKind::Serial, "04", '1', wrapping, "", "5000", ""},
        {"binary stream", FrameKind::Stream, "03", '0', std::string("\x00\x16\x17\x05\xFF", 5), "", "0005", ""},
    };
}

}  // namespace

// Each case goes three ways: both encoders must give the same bytes, the peer must read the link's
// frame, and the link must read the peer's. Agreement between the encoders alone would not show
// that either can decode.
TEST(SyncFrameCodec, LinkAndPeerAgreeOnEveryFrame)
{
    for (const FrameCase& c : FrameCases()) {
        SCOPED_TRACE(c.name);
        const bool serial = c.kind == FrameKind::Serial;
        const std::string linkBytes = AsText(Encode(c.kind, c.code, c.sequence, c.payload));
        const std::string peerBytes = PeerEncodeFrame(serial, c.code, c.sequence, c.payload);
        EXPECT_EQ(linkBytes, peerBytes);
        if (!c.expectedBytes.empty()) {
            EXPECT_EQ(linkBytes, c.expectedBytes);
        }
        // The length follows the start byte and two code characters, plus the sequence character
        // on a serial link.
        const size_t lengthAt = serial ? 4 : 3;
        EXPECT_EQ(linkBytes.substr(lengthAt, c.expectedLength.size()), c.expectedLength);
        if (!c.expectedChecksum.empty()) {
            // The twelve checksum characters stand directly before the closing 0x17, so they begin
            // 13 from the end.
            EXPECT_EQ(linkBytes.substr(linkBytes.size() - 13, 12), c.expectedChecksum);
        }

        // The peer reads the link's frame...
        PeerFrame peerFrame;
        size_t used = 0;
        ASSERT_TRUE(PeerDecodeFrame(serial, linkBytes, peerFrame, used));
        EXPECT_EQ(used, linkBytes.size());
        EXPECT_EQ(peerFrame.code, c.code);
        EXPECT_EQ(peerFrame.payload, c.payload);
        // Sequence and checksum are not in a stream frame, so there is nothing to compare for it.
        if (serial) {
            EXPECT_EQ(peerFrame.sequence, c.sequence);
            EXPECT_TRUE(PeerChecksumMatches(peerFrame));
        }

        // ...and the link reads the peer's, whole and in small pieces.
        for (size_t piece : {peerBytes.size(), size_t(1), size_t(7)}) {
            SyncFrameDecoder decoder(c.kind);
            ASSERT_EQ(FeedInPieces(decoder, peerBytes, piece), SyncFrameDecoder::Status::Complete) << decoder.Error();
            EXPECT_EQ(decoder.Frame().code, c.code);
            EXPECT_EQ(AsText(decoder.Frame().payload), c.payload);
            // Expected for stream frames as well: having no checksum counts as a match, so callers
            // can test the flag without asking for the link kind.
            EXPECT_TRUE(decoder.Frame().checksumMatches);
            if (serial) {
                EXPECT_EQ(decoder.Frame().sequence, c.sequence);
            }
        }
    }
}

TEST(SyncFrameCodec, ChecksumWrapsToNegativeAndReadsBack)
{
    // With weights from 18 to 5017 the payload alone adds 255 × 12 587 500 = 3 209 812 500, which
    // is past the 32-bit signed maximum but below 2^32, so the sum wraps once and turns negative.
    const std::string payload(5000, '\xFF');
    const std::string length = FrameLengthText(5000);
    const int32_t sum = FrameChecksum("04", '1', length, reinterpret_cast<const unsigned char*>(payload.data()), 5000);
    ASSERT_LT(sum, 0) << "the case must pass 2 147 483 647";
    EXPECT_EQ(sum, testing_support::PeerChecksum("04", '1', length, payload));
    const std::string text = FrameChecksumText(sum);
    // The sign takes one of the twelve places, so a negative checksum does not make the frame
    // longer.
    ASSERT_EQ(text.size(), 12u);
    EXPECT_EQ(text[0], '-');
    EXPECT_EQ(text, testing_support::PeerChecksumText(sum));
    EXPECT_EQ(std::stoll(text), sum);
}

TEST(SyncFrameCodec, LongLengthMovesTheFirstPayloadWeightTo24)
{
    // Only the first payload byte differs: its weight is the difference of the sums.
    std::string a(10000, '\0');
    std::string b = a;
    // A byte of 1 against a byte of 0 at the same place changes the sum by exactly that place's
    // weight.
    b[0] = 1;
    const std::string length = FrameLengthText(10000);
    auto sum = [&](const std::string& p) {
        return FrameChecksum("04", '0', length, reinterpret_cast<const unsigned char*>(p.data()), p.size());
    };
    // Weights start at 11 with the first code byte. Two code characters, the sequence and ten
    // length characters come before the payload, so its first byte has 11 + 13 = 24. With four
    // length characters, as for 9999 bytes below, it is 11 + 7 = 18.
    EXPECT_EQ(sum(b) - sum(a), 24);
    std::string c(9999, '\0'), d = c;
    d[0] = 1;
    const std::string shortLength = FrameLengthText(9999);
    EXPECT_EQ(FrameChecksum("04", '0', shortLength, reinterpret_cast<const unsigned char*>(d.data()), d.size()) -
                  FrameChecksum("04", '0', shortLength, reinterpret_cast<const unsigned char*>(c.data()), c.size()),
              18);
}

TEST(SyncFrameDecoder, DropsBytesBeforeTheStartAndBeforeTheEnd)
{
    // The 0x17 in the leading junk must not end anything, because no frame has begun. After the
    // checksum, "noise" is skipped until the real end byte, and "rest" must be left for the next
    // frame.
    const std::string serial = "junk\x17" "\x16" "130" "0003" "abc" "000000010390" "noise\x17" "rest";
    SyncFrameDecoder decoder(FrameKind::Serial);
    size_t consumed = 0;
    ASSERT_EQ(decoder.Feed(reinterpret_cast<const unsigned char*>(serial.data()), serial.size(), consumed),
              SyncFrameDecoder::Status::Complete);
    EXPECT_EQ(serial.substr(consumed), "rest") << "the decoder stops after the frame's 0x17";
    EXPECT_TRUE(decoder.Frame().checksumMatches);
    EXPECT_EQ(AsText(decoder.Frame().payload), "abc");

    const std::string stream = "xx\x16" "13" "0003" "abc" "zz\x17";
    SyncFrameDecoder streamDecoder(FrameKind::Stream);
    // Fed byte by byte, so skipping before the start and before the end also works across calls.
    ASSERT_EQ(FeedInPieces(streamDecoder, stream, 1), SyncFrameDecoder::Status::Complete);
    EXPECT_EQ(AsText(streamDecoder.Frame().payload), "abc");
}

TEST(SyncFrameDecoder, WrongChecksumIsReportedNotHidden)
{
    std::string frame = AsText(Encode(FrameKind::Serial, "13", '0', "abc"));
    // Index 8 follows the start byte, two code characters, the sequence and four length digits, so
    // this is the "a" of the payload.
    frame[8] = 'X';  // a payload byte changed on the line
    SyncFrameDecoder decoder(FrameKind::Serial);
    // A wrong checksum still completes the frame. The caller has to look at checksumMatches before
    // using the payload.
    ASSERT_EQ(FeedInPieces(decoder, frame, 64), SyncFrameDecoder::Status::Complete);
    EXPECT_FALSE(decoder.Frame().checksumMatches);
    // The received value is the one on the line, not the recomputed one. With "X" (88) for "a"
    // (97) at weight 18 the sum would be 162 lower, 10228.
    EXPECT_EQ(decoder.Frame().receivedChecksum, 10390);
}

TEST(SyncFrameDecoder, LengthBelowOneGivesAnEmptyPayload)
{
    for (FrameKind kind : {FrameKind::Stream, FrameKind::Serial}) {
        const bool serial = kind == FrameKind::Serial;
        std::string frame = std::string("\x16") + "15" + (serial ? "0" : "") + "-001";
        // The checksum covers the length characters as they were sent, so it is computed over
        // "-001" with no payload bytes. Computed over "0000" it would not match.
        if (serial)
            frame += FrameChecksumText(FrameChecksum("15", '0', "-001", nullptr, 0));
        frame += "\x17";
        SyncFrameDecoder decoder(kind);
        ASSERT_EQ(FeedInPieces(decoder, frame, 3), SyncFrameDecoder::Status::Complete);
        EXPECT_TRUE(decoder.Frame().payload.empty());
        EXPECT_TRUE(decoder.Frame().checksumMatches);
    }
}

// The announced size is checked against the decoder's bound as soon as the length is read. Only
// three payload bytes follow, so the failure cannot come from received data.
TEST(SyncFrameDecoder, OversizedAnnouncementFailsBeforeAllocating)
{
    // A peer announcing 999 999 999 bytes must not make the device reserve them.
    for (FrameKind kind : {FrameKind::Stream, FrameKind::Serial}) {
        const std::string frame =
            std::string("\x16") + "14" + (kind == FrameKind::Serial ? "0" : "") + "\x05" "999999999" "abc";
        SyncFrameDecoder decoder(kind, 1000);
        EXPECT_EQ(FeedInPieces(decoder, frame, frame.size()), SyncFrameDecoder::Status::Failed);
        EXPECT_NE(decoder.Error().find("999999999 bytes"), std::string::npos) << decoder.Error();
        // A capacity of zero shows that no memory was reserved; a size of zero would not prove
        // that.
        EXPECT_EQ(decoder.Frame().payload.capacity(), 0u);
    }
    SyncFrameDecoder byDefault(FrameKind::Stream);
    EXPECT_EQ(byDefault.MaxPayload(), 256LL * 1024 * 1024);
    // A complete head that announces exactly 1000 bytes, with no payload after it. NeedMore means
    // that the decoder accepted the size and now waits for the data.
    const std::string atLimit = "\x16" "14" "\x05" "000001000";
    SyncFrameDecoder exact(FrameKind::Stream, 1000);
    EXPECT_EQ(FeedInPieces(exact, atLimit, 100), SyncFrameDecoder::Status::NeedMore) << "the limit itself is allowed";
}

TEST(SyncFrameDecoder, StreamFrameWithoutCodeOrLengthFails)
{
    // The first frame has a zero byte in place of the first code character, the second in place of
    // the first length digit. The explicit length of 11 is needed because a string built from the
    // literal alone would end at that zero.
    for (const std::string& frame : {std::string("\x16\x00" "1" "0003abc\x17", 11), std::string("\x16" "13\x00" "003abc\x17", 11)}) {
        SyncFrameDecoder decoder(FrameKind::Stream);
        EXPECT_EQ(FeedInPieces(decoder, frame, 2), SyncFrameDecoder::Status::Failed);
        EXPECT_FALSE(decoder.Error().empty());
    }
    // A serial frame is read to its end before the empty code fails it.
    const std::string serial("\x16\x00" "10" "0000" "000000000000\x17", 21);
    // In contrast to the stream frames, all 21 bytes must be consumed here, so the next read
    // starts after the bad frame and not in the middle of it.
    SyncFrameDecoder decoder(FrameKind::Serial);
    size_t consumed = 0;
    EXPECT_EQ(decoder.Feed(reinterpret_cast<const unsigned char*>(serial.data()), serial.size(), consumed),
              SyncFrameDecoder::Status::Failed);
    EXPECT_EQ(consumed, serial.size());
}

TEST(SyncFrameDecoder, ResetTakesTheNextFrame)
{
    const std::string two = PeerEncodeFrame(true, "14", '0', "one") + PeerEncodeFrame(true, "17", '1', "");
    SyncFrameDecoder decoder(FrameKind::Serial);
    size_t consumed = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(two.data());
    ASSERT_EQ(decoder.Feed(data, two.size(), consumed), SyncFrameDecoder::Status::Complete);
    EXPECT_EQ(decoder.Frame().code, "14");
    // Saved because the second Feed overwrites consumed, which counts only the bytes of its own
    // call.
    const size_t first = consumed;
    // A completed decoder has to be reset before it can take another frame. The input position is
    // not its concern: the caller passes on the bytes it left.
    decoder.Reset();
    ASSERT_EQ(decoder.Feed(data + first, two.size() - first, consumed), SyncFrameDecoder::Status::Complete);
    EXPECT_EQ(decoder.Frame().code, "17");
    EXPECT_EQ(decoder.Frame().sequence, '1');
}

TEST(SyncFrameMessages, AcknowledgementsAreFourAndThreeBytes)
{
    // The acknowledgement carries the sequence character between 0x06 and the end byte, while the
    // negative one names no sequence. The literal is split so that the "1" is not read as part of
    // the escape.
    EXPECT_EQ(AsText(AcknowledgeMessage('1')), "\x16\x06" "1\x17");
    EXPECT_EQ(AsText(NegativeAcknowledgeMessage()), "\x16\x15\x17");
}

TEST(SyncFrameCipher, EncipheredPayloadTravelsAndComesBack)
{
    const std::string plain = "SELECT * FROM ITEMS";
    // Enciphering is a step outside the codec: the caller seals the payload before framing it and
    // opens it after decoding, with the same key on both sides. The decoder hands over the sealed
    // bytes unchanged.
    const auto sealed = EncipherPayload(CString("send-key"), reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
    ASSERT_TRUE(sealed.has_value());
    EXPECT_NE(AsText(*sealed), plain);
    // The length counts the enciphered bytes.
    const auto frame = EncodeFrame(FrameKind::Stream, "13", '0', sealed->data(), sealed->size());
    SyncFrameDecoder decoder(FrameKind::Stream);
    ASSERT_EQ(FeedInPieces(decoder, AsText(frame), 5), SyncFrameDecoder::Status::Complete);
    EXPECT_EQ(decoder.Frame().payload.size(), sealed->size());
    const auto opened = DecipherPayload(CString("send-key"), decoder.Frame().payload.data(), decoder.Frame().payload.size());
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(AsText(*opened), plain);
    EXPECT_TRUE(EncipherPayload(CString("k"), nullptr, 0)->empty()) << "an empty payload stays empty";
}

TEST(SyncFrameCodec, PayloadBeyondTheNineDigitsCannotBeFramed)
{
    static const unsigned char byte = 0;
    // The pointer leads to a single byte, so the size has to be refused before the payload is
    // read. Nine digits end at 999 999 999, and this is one more. An empty vector is the sign of
    // failure.
    EXPECT_TRUE(EncodeFrame(FrameKind::Stream, "04", '0', &byte, 1000000000).empty());
    // A code must have two characters; a shorter one would shift the fields after it.
    EXPECT_TRUE(EncodeFrame(FrameKind::Stream, "4", '0', &byte, 1).empty());
}

TEST(SyncFramePayload, TextPayloadsFollowModeAndVersion)
{
    // One character that Latin-1 has, one beyond 0xFF and one in ASCII, so the three ways of
    // encoding give different bytes.
    const CString text(u"\u00e9\u0141x");
    for (ProtocolVersion version : {ProtocolVersion::First, ProtocolVersion::Second})
        EXPECT_EQ(AsText(FramePayloadFromText(text, 1, version)), "\xC3\xA9\xC5\x81x") << "mode 1 is UTF-8 for both";
    // The second version keeps the low byte of each character: U+0141 becomes "A".
    EXPECT_EQ(AsText(FramePayloadFromText(text, 0, ProtocolVersion::Second)), "\xE9\x41x");
    // The byte for U+0141 depends on the code page in use, so the test only requires one byte per
    // character and that it is not the "A" of the second version.
    const std::string firstVersion = AsText(FramePayloadFromText(text, 0, ProtocolVersion::First));
    ASSERT_EQ(firstVersion.size(), 3u) << "one byte per character in the code page";
    EXPECT_NE(firstVersion[1], 'A');
    EXPECT_EQ(firstVersion[2], 'x');
    // The text has a zero character in the middle and its length is given explicitly. All three
    // characters must be encoded, not just those before the zero.
    EXPECT_EQ(FramePayloadFromText(CString(u"a\0b", 3), 0, ProtocolVersion::Second).size(), 3u);
}

TEST(SyncFrameDecoder, PayloadBoundComesFromTheDeviceSettings)
{
    struct Case {
        const char* value;
        // 64 bits wide, since settings past the 32-bit range are among the cases.
        int64_t bound;
    };
    // A value counts only as a whole: "12kB" and "1e6" do not become 12 or 1 but give the default.
    // "5000000000" cut to 32 bits would be 705 032 704 and look valid, so it also checks that the
    // number is parsed in full. The last row is the largest size nine digits can announce and is
    // still accepted.
    const Case cases[] = {
        {nullptr, kDefaultMaxPayload},  // no key
        {"4096", 4096},
        {"0", kDefaultMaxPayload},
        {"-5", kDefaultMaxPayload},
        {"12kB", kDefaultMaxPayload},
        // Past the most a frame can announce: no bound of this setting, the default.
        {"5000000000", kDefaultMaxPayload},
        {"1e6", kDefaultMaxPayload},
        {"999999999", kLargestFramedPayload},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "missing");
        // Each case gets its own folder, so the row without a key does not find the settings of
        // another.
        DeviceFolder folder;
        if (c.value)
            folder.WriteFile("Windows/qclient.ini", std::string("[SyncLink]\r\nMaxFramePayload=") + c.value + "\r\n");
        EXPECT_EQ(ConfiguredMaxPayload(), c.bound);
        // A decoder made without an explicit bound takes the configured one, so it must agree with
        // the function that reads the setting.
        EXPECT_EQ(SyncFrameDecoder(FrameKind::Serial).MaxPayload(), c.bound);
    }
}
