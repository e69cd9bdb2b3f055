// Faults of the server that the link channel itself meets, on a stream link (loopback
// TCP) and a serial link (socat pair) alike: noise before and inside a frame, an
// oversized length announcement, a frame without code or length, and a "99" wait.
#include "sync/link/LinkChannel.h"

#include "support/DeviceFolder.h"
#include "support/PeerFrames.h"
#include "support/ScriptedPeer.h"
#include "support/SocatPair.h"

#include <gtest/gtest.h>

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

    bool Start(std::vector<PeerStep> script)
    {
        LinkParameters parameters;
        parameters.timeoutSeconds = 1;
        parameters.tries = 1;
        if (serialLink) {
            if (!pair.Ready())
                return false;
            folder.WriteFile("Windows/qclient.ini", "[SerialPorts]\r\nCOM1:=" + pair.First() + "\r\n");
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

INSTANTIATE_TEST_SUITE_P(BothKinds, PeerFaults, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Serial" : "Stream"; });

}  // namespace
