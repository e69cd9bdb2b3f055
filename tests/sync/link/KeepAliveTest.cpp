// The keep-alive thread of the link channel against the scripted server: both styles
// over loopback TCP and a socat pair, frames going out while the owner makes requests,
// a dead line shut down without closing the descriptor under the owner, a stop while
// the owner holds the link lock, and a destructor that joins the thread and closes.
#include "sync/link/LinkChannel.h"

#include "support/DeviceFolder.h"
#include "support/ScriptedPeer.h"
#include "support/SocatPair.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace synclink;
using testing_support::PeerStep;
using testing_support::ScriptedPeer;

namespace {

std::vector<unsigned char> Bytes(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

std::string Text(const std::vector<unsigned char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Waits for a state that another thread brings about; false when it did not come.
bool WaitUntil(const std::function<bool()>& reached, int milliseconds = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!reached()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int OpenDescriptors()
{
    int count = 0;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (::readdir(folder))
            ++count;
        ::closedir(folder);
    }
    return count;
}

LinkParameters TcpParameters(int port, ProtocolVersion version, int timeoutSeconds = 1)
{
    LinkParameters parameters;
    parameters.kind = static_cast<int>(LinkKind::Tcp);
    parameters.server = "127.0.0.1";
    parameters.portNumber = port;
    parameters.timeoutSeconds = timeoutSeconds;
    parameters.version = version;
    return parameters;
}

// A TCP link to a peer that ignores keep-alive frames and echoes every request.
class TcpKeepAlive : public ::testing::TestWithParam<ProtocolVersion> {
protected:
    void Connect(std::vector<PeerStep> script, int timeoutSeconds = 1)
    {
        m_peer.IgnoreKeepAlive();
        ASSERT_TRUE(m_peer.ListenOnLoopback());
        ASSERT_TRUE(m_peer.Start(std::move(script)));
        m_link = std::make_unique<LinkChannel>(TcpParameters(m_peer.Port(), GetParam(), timeoutSeconds));
        ASSERT_EQ(m_link->Open(), 1) << m_link->LastError();
        m_link->SetConnected(true);
    }

    ScriptedPeer m_peer{false};
    std::unique_ptr<LinkChannel> m_link;
};

TEST_P(TcpKeepAlive, FramesGoOutWhileTheOwnerMakesRequests)
{
    Connect({PeerStep::Echo("14")});
    ASSERT_EQ(m_link->StartKeepAlive(), 1);
    EXPECT_TRUE(m_link->KeepAliveRunning());
    EXPECT_EQ(m_link->StartKeepAlive(), 1);  // one thread per link
    int requests = 0;
    while (m_peer.KeepAlivesReceived() < 3 && requests < 100000) {
        const std::string text = "SELECT " + std::to_string(requests++);
        ASSERT_EQ(m_link->SendFrame("13", Bytes(text)), 1) << m_link->LastError();
        ASSERT_EQ(m_link->ReceiveFrame(), 1) << m_link->LastError();
        ASSERT_EQ(m_link->Frame().code, "14");
        ASSERT_EQ(Text(m_link->Frame().payload), text);
    }
    EXPECT_GE(m_peer.KeepAlivesReceived(), 3);
    EXPECT_EQ(m_link->StopKeepAlive(), 1);
    EXPECT_FALSE(m_link->KeepAliveRunning());
    EXPECT_EQ(m_link->StopKeepAlive(), 1);
    EXPECT_TRUE(m_link->IsConnected());
    EXPECT_EQ(m_link->KeepAliveFramesSent(), m_peer.KeepAlivesReceived());
    EXPECT_TRUE(m_peer.Finish(5000));
    ASSERT_EQ(static_cast<int>(m_peer.Received().size()), requests);
}

TEST_P(TcpKeepAlive, TheFirstFrameWaitsAQuarterOfTheTimeOutOnlyInTheFirstVersion)
{
    // With T = 8 the first version waits two seconds; the second sends at once.
    Connect({PeerStep::Echo("14")}, 8);
    ASSERT_EQ(m_link->StartKeepAlive(), 1);
    if (GetParam() == ProtocolVersion::Second) {
        EXPECT_TRUE(m_peer.WaitForKeepAlives(1, 1500));
    } else {
        EXPECT_FALSE(m_peer.WaitForKeepAlives(1, 500));
        EXPECT_EQ(m_link->KeepAliveFramesSent(), 0);
    }
    EXPECT_EQ(m_link->StopKeepAlive(), 1);
    EXPECT_TRUE(m_peer.Finish(5000));
}

TEST_P(TcpKeepAlive, StopsWhileTheOwnerHoldsTheLinkLock)
{
    // A keep-alive waiting for the lock must still see the stop, or the owner, holding
    // the lock around its request, would wait for the thread for ever.
    Connect({PeerStep::Echo("14")});
    {
        platform::CriticalSectionLock hold(m_link->LinkLock());
        ASSERT_EQ(m_link->StartKeepAlive(), 1);
        EXPECT_EQ(m_link->SendFrame("13", Bytes("a")), 1);
        EXPECT_EQ(m_link->ReceiveFrame(), 1);
        EXPECT_EQ(m_link->StopKeepAlive(), 1);
    }
    EXPECT_EQ(m_link->KeepAliveFramesSent(), 0);
    EXPECT_TRUE(m_peer.Finish(5000));
}

TEST_P(TcpKeepAlive, ADeadLineStopsOnlyTheFirstVersion)
{
    Connect({PeerStep::Cut()});
    ASSERT_EQ(m_link->StartKeepAlive(), 1);
    // The first frames after the cut may still reach the socket's buffer; later ones fail.
    if (GetParam() == ProtocolVersion::First) {
        ASSERT_TRUE(WaitUntil([&] { return !m_link->KeepAliveRunning(); }));
        EXPECT_FALSE(m_link->IsConnected());
        EXPECT_TRUE(m_link->IsBroken());
        // The descriptor is the owner's: still open, and every use of it fails.
        EXPECT_TRUE(m_link->IsOpen());
        EXPECT_EQ(m_link->ReceiveFrame(), 0);
        EXPECT_EQ(m_link->SendFrame("13", {}), 0);
        EXPECT_EQ(m_link->StopKeepAlive(), 1);
    } else {
        const int before = m_link->FramesWritten();
        ASSERT_TRUE(WaitUntil([&] { return m_link->FramesWritten() >= before + 4; }));
        EXPECT_TRUE(m_link->KeepAliveRunning());
        EXPECT_FALSE(m_link->IsBroken());
        EXPECT_TRUE(m_link->IsConnected());
        EXPECT_EQ(m_link->StopKeepAlive(), 1);
    }
    m_link->Disconnect();
    EXPECT_FALSE(m_link->IsOpen());
    EXPECT_FALSE(m_link->IsConnected());
    EXPECT_TRUE(m_peer.Finish(5000));
}

TEST_P(TcpKeepAlive, TheDestructorJoinsTheThreadAndClosesTheSocket)
{
    const int before = OpenDescriptors();
    {
        Connect({PeerStep::Echo("14")});
        ASSERT_EQ(m_link->StartKeepAlive(), 1);
        ASSERT_TRUE(m_peer.WaitForKeepAlives(1, 5000));
        m_link.reset();
        // The peer sees the line end with nothing but keep-alive frames on it.
        EXPECT_TRUE(m_peer.Finish(5000));
        EXPECT_TRUE(m_peer.Received().empty());
    }
    // The peer's listener and line stay open until the peer goes: only the link's
    // socket is counted here.
    EXPECT_EQ(OpenDescriptors(), before + 2);
}

INSTANTIATE_TEST_SUITE_P(BothVersions, TcpKeepAlive, ::testing::Values(ProtocolVersion::First, ProtocolVersion::Second),
                         [](const auto& info) { return info.param == ProtocolVersion::First ? "First" : "Second"; });

TEST(KeepAliveStart, AClosedLinkReportsTheFailedStart)
{
    LinkChannel link(TcpParameters(1, ProtocolVersion::First));
    EXPECT_EQ(link.StartKeepAlive(), 0);
    EXPECT_EQ(link.LastError(), "The link is not open!");
    EXPECT_FALSE(link.KeepAliveRunning());
    EXPECT_EQ(link.StopKeepAlive(), 1);
}

// The serial link on one end of a socat pair: keep-alive frames are acknowledged like
// any other, and the owner holds the lock around each request so that no keep-alive
// frame comes between its frame and the answer.
class SerialKeepAlive : public ::testing::TestWithParam<ProtocolVersion> {
protected:
    void Connect(std::vector<PeerStep> script, int tries = 1)
    {
        ASSERT_TRUE(m_pair.Ready()) << m_pair.Error();
        m_folder.WriteFile("Windows/qclient.ini", "[SerialPorts]\r\nCOM1:=" + m_pair.First() + "\r\n");
        m_peer.IgnoreKeepAlive();
        ASSERT_TRUE(m_peer.UseTty(m_pair.Second()));
        ASSERT_TRUE(m_peer.Start(std::move(script)));
        LinkParameters parameters;
        parameters.kind = static_cast<int>(LinkKind::Serial);
        parameters.portNumber = 1;
        parameters.timeoutSeconds = 1;
        parameters.tries = tries;
        parameters.version = GetParam();
        m_link = std::make_unique<LinkChannel>(parameters);
        ASSERT_EQ(m_link->Open(), 1) << m_link->LastError();
        m_link->SetConnected(true);
    }

    testing_support::SocatPair m_pair;
    DeviceFolder m_folder;
    ScriptedPeer m_peer{true};
    std::unique_ptr<LinkChannel> m_link;
};

TEST_P(SerialKeepAlive, FramesAreAcknowledgedBetweenRequests)
{
    Connect({PeerStep::Echo("14")});
    ASSERT_EQ(m_link->StartKeepAlive(), 1);
    int requests = 0;
    while (m_peer.KeepAlivesReceived() < 3 && requests < 100000) {
        platform::CriticalSectionLock hold(m_link->LinkLock());
        const std::string text = std::to_string(requests++);
        ASSERT_EQ(m_link->SendFrame("13", Bytes(text)), 1) << m_link->LastError();
        ASSERT_EQ(m_link->ReceiveFrame(), 1) << m_link->LastError();
        ASSERT_EQ(Text(m_link->Frame().payload), text);
    }
    EXPECT_EQ(m_link->StopKeepAlive(), 1);
    EXPECT_EQ(m_link->KeepAliveFramesSent(), m_peer.KeepAlivesReceived());
    EXPECT_TRUE(m_link->IsConnected());
    EXPECT_TRUE(m_peer.Finish(5000));
    EXPECT_EQ(static_cast<int>(m_peer.Received().size()), requests);
}

TEST_P(SerialKeepAlive, AnUnacknowledgedFrameBreaksOnlyTheFirstVersion)
{
    Connect({PeerStep::Silence()}, 0);
    ASSERT_EQ(m_link->StartKeepAlive(), 1);
    if (GetParam() == ProtocolVersion::First) {
        ASSERT_TRUE(WaitUntil([&] { return !m_link->KeepAliveRunning(); }));
        EXPECT_TRUE(m_link->IsBroken());
        EXPECT_FALSE(m_link->IsConnected());
        EXPECT_TRUE(m_link->IsOpen());
        EXPECT_EQ(m_link->SendFrame("13", {}), 0);
    } else {
        ASSERT_TRUE(WaitUntil([&] { return m_link->FramesWritten() >= 2; }));
        EXPECT_TRUE(m_link->KeepAliveRunning());
        EXPECT_FALSE(m_link->IsBroken());
    }
    EXPECT_EQ(m_link->StopKeepAlive(), 1);
    EXPECT_EQ(m_link->KeepAliveFramesSent(), 0);
    m_link->Disconnect();
    EXPECT_FALSE(m_link->IsOpen());
    EXPECT_TRUE(m_peer.Finish(5000));
}

INSTANTIATE_TEST_SUITE_P(BothVersions, SerialKeepAlive, ::testing::Values(ProtocolVersion::First, ProtocolVersion::Second),
                         [](const auto& info) { return info.param == ProtocolVersion::First ? "First" : "Second"; });

}  // namespace
