// Faults of the server that the link channel itself meets, on a stream link (loopback
// TCP) and a serial link (socat pair) alike: noise before and inside a frame, an
// oversized length announcement, a frame without code or length, and a "99" wait.
#include "sync/link/LinkChannel.h"

#include "support/DeviceFolder.h"
#include "support/PeerFrames.h"
#include "support/ScriptedPeer.h"
#include "support/SocatPair.h"

#include <gtest/gtest.h>

#include <functional>

using namespace synclink;
using testing_support::PeerEncodeFrame;
using testing_support::PeerStep;
using testing_support::ScriptedPeer;

namespace {

std::string Text(const std::vector<unsigned char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A link of either kind to a peer that plays the bytes given.
struct LinkUnderTest {
    explicit LinkUnderTest(bool serial) : peer(serial), serialLink(serial) {}

    // settings: more lines of the device settings file, read when the link is made.
    bool Start(std::vector<PeerStep> script, const std::string& settings = {}, int timeoutSeconds = 1)
    {
        LinkParameters parameters;
        parameters.timeoutSeconds = timeoutSeconds;
        parameters.tries = 1;
        folder.WriteFile("Windows/qclient.ini", settings);
        if (serialLink) {
            if (!pair.Ready())
                return false;
            folder.WriteFile("Windows/qclient.ini", "[SerialPorts]\r\nCOM1:=" + pair.First() + "\r\n" + settings);
            if (!peer.UseTty(pair.Second()))
                return false;
            parameters.kind = static_cast<int>(LinkKind::Serial);
            parameters.portNumber = 1;
        } else {
            if (!peer.ListenOnLoopback())
                return false;
            parameters.kind = static_cast<int>(LinkKind::Tcp);
            parameters.server = "127.0.0.1";
            parameters.portNumber = peer.Port();
        }
        if (!peer.Start(std::move(script)))
            return false;
        link = std::make_unique<LinkChannel>(parameters);
        return link->Open() == 1;
    }

    testing_support::SocatPair pair;
    DeviceFolder folder;
    ScriptedPeer peer;
    bool serialLink;
    std::unique_ptr<LinkChannel> link;
};

class PeerFaults : public ::testing::TestWithParam<bool> {};

TEST_P(PeerFaults, NoiseBeforeTheFrameAndBeforeItsEndIsDropped)
{
    const bool serial = GetParam();
    std::string frame = PeerEncodeFrame(serial, "14", '0', "abc");
    frame.insert(frame.size() - 1, "\x01noise");  // between payload or checksum and 0x17
    LinkUnderTest test(serial);
    ASSERT_TRUE(test.Start({PeerStep::Raw("\x17garbage" + frame), PeerStep::Silence()}));
    ASSERT_EQ(test.link->ReceiveFrame(), 1) << test.link->LastError();
    EXPECT_EQ(test.link->Frame().code, "14");
    EXPECT_EQ(Text(test.link->Frame().payload), "abc");
    EXPECT_TRUE(test.peer.Finish(5000));
}

TEST_P(PeerFaults, BadHeadersEndTheReceiveWithAClearError)
{
    const bool serial = GetParam();
    const std::string sequence = serial ? "0" : "";
    const struct {
        const char* name;
        std::string bytes;
        const char* errorPart;
    } cases[] = {
        {"a length beyond the bound", "\x16" "14" + sequence + "\x05" "999999999" "abc", "999999999"},
        {"a code that starts with a zero byte", std::string("\x16\0" "4", 3) + sequence + "0003abc", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkUnderTest test(serial);
        ASSERT_TRUE(test.Start({PeerStep::Raw(c.bytes), PeerStep::Silence()}));
        EXPECT_EQ(test.link->ReceiveFrame(), 0);
        EXPECT_FALSE(test.link->LastError().empty());
        EXPECT_NE(test.link->LastError().find(c.errorPart), std::string::npos) << test.link->LastError();
        EXPECT_TRUE(test.peer.Finish(5000));
    }
}

TEST_P(PeerFaults, AWaitFrameIsNeverReturned)
{
    LinkUnderTest test(GetParam());
    ASSERT_TRUE(test.Start({PeerStep::Answer("99"), PeerStep::Answer("96"), PeerStep::Answer("15", "OK")}));
    ASSERT_EQ(test.link->ReceiveFrame(), 1) << test.link->LastError();
    EXPECT_EQ(test.link->Frame().code, "15");
    EXPECT_TRUE(test.peer.Finish(5000));
}

// Keep-alive frames one after the other, each with the next sequence character ("99"
// frames count alike, but each makes the device pause).
std::string WaitFrames(bool serial, int count, char& sequence)
{
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        bytes += PeerEncodeFrame(serial, "96", sequence, "");
        sequence = sequence == '0' ? '1' : '0';
    }
    return bytes;
}

// A server that only ever sends what makes no frame, or only asks the device to wait, is
// a dead link: the receive ends as a silent line does, however long the server keeps it
// up ([SyncLink] MaxWaitFrames for the wait frames, MaxFramePayload for the bytes outside
// frames). Before, such a receive never returned. Each case sends its bytes and then a
// good answer that a bounded receive never reaches; the same bytes one step short of the
// bound still reach it.
TEST_P(PeerFaults, ALinkThatNeverBringsAFrameIsGivenUp)
{
    const bool serial = GetParam();
    const std::string settings = "[SyncLink]\r\nMaxWaitFrames=5\r\nMaxFramePayload=1000\r\n";
    const std::string junk(1000, 'j');
    const struct {
        const char* name;
        std::function<std::string(char&)> bytes;  // from the first sequence character on
        bool answered;
    } cases[] = {
        {"five wait frames", [&](char& s) { return WaitFrames(serial, 5, s); }, true},
        {"six wait frames", [&](char& s) { return WaitFrames(serial, 6, s); }, false},
        {"1000 bytes without 0x16", [&](char&) { return junk; }, true},
        {"1001 bytes without 0x16", [&](char&) { return junk + "j"; }, false},
        {"a frame whose 0x17 comes after 1000 bytes",
         [&](char& s) {
             std::string frame = PeerEncodeFrame(serial, "14", s, "abc");
             s = s == '0' ? '1' : '0';
             return frame.insert(frame.size() - 1, junk);
         },
         true},
        {"a frame whose 0x17 comes after 1001 bytes",
         [&](char& s) {
             std::string frame = PeerEncodeFrame(serial, "14", s, "abc");
             s = s == '0' ? '1' : '0';
             return frame.insert(frame.size() - 1, junk + "j");
         },
         false},
        {"wait frames and stray bytes that add up past the bound",
         [&](char& s) { return std::string(600, 'j') + WaitFrames(serial, 2, s) + std::string(401, 'j'); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char sequence = '0';
        const std::string bytes = c.bytes(sequence);
        const std::string answer = PeerEncodeFrame(serial, "15", sequence, "OK");
        LinkUnderTest test(serial);
        // A long time-out: the bounds on count and size decide, never the clock.
        ASSERT_TRUE(test.Start({PeerStep::Raw(bytes + answer), PeerStep::Silence()}, settings, 30));
        int received = test.link->ReceiveFrame();
        // The frame with its late 0x17 is a frame of its own: the answer follows it.
        if (received == 1 && test.link->Frame().code == "14")
            received = test.link->ReceiveFrame();
        if (c.answered) {
            ASSERT_EQ(received, 1) << test.link->LastError();
            EXPECT_EQ(test.link->Frame().code, "15");
        } else {
            EXPECT_EQ(received, 0);
            EXPECT_EQ(test.link->LastError(), "No answer from the server!");
        }
        test.link.reset();
        EXPECT_TRUE(test.peer.Finish(5000));
    }
}

INSTANTIATE_TEST_SUITE_P(BothKinds, PeerFaults, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Serial" : "Stream"; });

}  // namespace
