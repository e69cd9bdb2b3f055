// The link channel's options and lower reads: the serial line settings of both versions,
// the comparison of link parameters, frames larger than the socket's send buffer in
// both versions, infrared reads, the byte and text waits and exact reads, and the idle
// timer reset on opening and hanging up.
#include "sync/link/LinkChannel.h"

#include "platform/Device.h"
#include "support/DeviceFolder.h"
#include "support/ScriptedPeer.h"
#include "support/SocatPair.h"

#include <gtest/gtest.h>

#include <functional>

using namespace synclink;
using testing_support::PeerStep;
using testing_support::ScriptedPeer;

namespace {

// Copying through iterators keeps zero bytes, which the pattern of the large socket frame below
// contains; the length comes from the string, not from a terminator.
std::vector<unsigned char> Bytes(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

// The way back from Bytes: a received payload becomes a string, so that it can be compared with a
// literal, and its length again comes from the container.
std::string Text(const std::vector<unsigned char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The port has to come from a peer that already listens, so ListenOnLoopback goes before this
// call. The one-second time-out keeps the tests that run into silence short; a test whose peer
// needs longer raises it afterwards.
LinkParameters TcpParameters(int port, ProtocolVersion version = ProtocolVersion::First)
{
    LinkParameters parameters;
    parameters.kind = static_cast<int>(LinkKind::Tcp);
    parameters.server = "127.0.0.1";
    parameters.portNumber = port;
    parameters.timeoutSeconds = 1;
    parameters.version = version;
    return parameters;
}

// PortLineSettings is a plain conversion, so no port is opened here. The first version hands the
// baud rate and data bits through as they are, while the second takes both as indexes into lists
// of allowed values.
TEST(LinkLineSettings, TheSecondVersionReadsIndexesAndParityIsExact)
{
    struct Case {
        const char* name;
        ProtocolVersion version;
        int baud;
        int dataBits;
        std::string parity;
        int stopBits;
        int portBaud;
        int portDataBits;
        platform::SerialParity portParity;
        int portStopBits;
    };
    using P = platform::SerialParity;
    // In the second version baud index 4 gives 9600 and 9 gives 115200, while data bits index 1
    // gives 7 and 2 gives 8. An index outside the list, such as baud 0 or 10 and data bits 0 or 3,
    // gives 0, which leaves the port's own setting alone. Stop bits of 3 turn into 0 in the same
    // way.
    const Case cases[] = {
        {"first: as given", ProtocolVersion::First, 19200, 7, "EVEN", 2, 19200, 7, P::Even, 2},
        {"second: index 4 is 9600, 2 is 8 bits", ProtocolVersion::Second, 4, 2, "ODD", 1, 9600, 8, P::Odd, 1},
        {"second: index 1 and 9", ProtocolVersion::Second, 9, 1, "NONE", 1, 115200, 7, P::None, 1},
        {"second: index 0 keeps the rate", ProtocolVersion::Second, 0, 3, "", 1, 0, 0, P::None, 1},
        {"second: index 10 keeps the rate", ProtocolVersion::Second, 10, 0, "", 1, 0, 0, P::None, 1},
        {"lower-case even is no parity", ProtocolVersion::First, 9600, 8, "even", 1, 9600, 8, P::None, 1},
        {"stop bits 3 keep the port's", ProtocolVersion::First, 9600, 8, "", 3, 9600, 8, P::None, 0},
    };
    for (const Case& c : cases) {
        // The rows share one set of expectations, so a failure can be told apart only by the row
        // name that the trace adds.
        SCOPED_TRACE(c.name);
        LinkParameters parameters;
        parameters.version = c.version;
        parameters.line.baudRate = c.baud;
        parameters.line.dataBits = c.dataBits;
        parameters.line.stopBits = c.stopBits;
        parameters.parity = c.parity;
        const platform::SerialLineSettings line = PortLineSettings(parameters);
        EXPECT_EQ(line.baudRate, c.portBaud);
        EXPECT_EQ(line.dataBits, c.portDataBits);
        EXPECT_EQ(line.parity, c.portParity);
        EXPECT_EQ(line.stopBits, c.portStopBits);
    }
}

// IsSameLink decides by the kind first and then by the fields that kind uses. Each row changes one
// field of a copy and states whether the result still counts as the same link.
TEST(LinkComparison, OnlyTheFieldsOfTheLinkKindCount)
{
    // Even the fields a serial link does not use, server and phone number, get a value here. The
    // rows that change them therefore go from one real value to another and still have to compare
    // as equal.
    LinkParameters serial;
    serial.kind = static_cast<int>(LinkKind::Serial);
    serial.portNumber = 1;
    serial.server = "host";
    serial.phoneNumber = "42";
    serial.line.baudRate = 9600;
    serial.parity = "EVEN";
    serial.flowControl = "IRDA";
    // The modem and TCP bases are copies that differ from the serial one in the kind alone. When
    // the same change, such as a new phone number, gives another result, the kind is the reason.
    LinkParameters modem = serial;
    modem.kind = static_cast<int>(LinkKind::Modem);
    LinkParameters tcp = serial;
    tcp.kind = static_cast<int>(LinkKind::Tcp);

    struct Case {
        const char* name;
        const LinkParameters* base;
        std::function<void(LinkParameters&)> change;
        bool same;
    };
    const Case cases[] = {
        {"serial: identical", &serial, [](LinkParameters&) {}, true},
        {"serial: the server is not a serial field", &serial, [](LinkParameters& p) { p.server = "other"; }, true},
        {"serial: the phone is not a serial field", &serial, [](LinkParameters& p) { p.phoneNumber = "7"; }, true},
        {"serial: the version is not compared", &serial, [](LinkParameters& p) { p.version = ProtocolVersion::Second; }, true},
        {"serial: kind", &serial, [](LinkParameters& p) { p.kind = 2; }, false},
        {"serial: port", &serial, [](LinkParameters& p) { p.portNumber = 2; }, false},
        {"serial: baud", &serial, [](LinkParameters& p) { p.line.baudRate = 19200; }, false},
        {"serial: parity text compared exactly", &serial, [](LinkParameters& p) { p.parity = "even"; }, false},
        {"serial: data bits", &serial, [](LinkParameters& p) { p.line.dataBits = 7; }, false},
        {"serial: stop bits", &serial, [](LinkParameters& p) { p.line.stopBits = 2; }, false},
        {"serial: time-out", &serial, [](LinkParameters& p) { p.timeoutSeconds = 5; }, false},
        {"serial: tries", &serial, [](LinkParameters& p) { p.tries = 9; }, false},
        {"serial: wait", &serial, [](LinkParameters& p) { p.waitMs = 500; }, false},
        {"serial: flow control", &serial, [](LinkParameters& p) { p.flowControl = "NONE"; }, false},
        {"modem: phone", &modem, [](LinkParameters& p) { p.phoneNumber = "7"; }, false},
        {"modem: baud", &modem, [](LinkParameters& p) { p.line.baudRate = 1200; }, false},
        {"tcp: server", &tcp, [](LinkParameters& p) { p.server = "other"; }, false},
        {"tcp: baud is not a socket field", &tcp, [](LinkParameters& p) { p.line.baudRate = 1200; }, true},
        {"tcp: the phone is not a socket field", &tcp, [](LinkParameters& p) { p.phoneNumber = "7"; }, true},
        {"tcp: wait", &tcp, [](LinkParameters& p) { p.waitMs = 1; }, false},
        {"tcp: flow control", &tcp, [](LinkParameters& p) { p.flowControl = ""; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The change works on a copy, because several rows share the same base and would otherwise
        // see the edits of the rows before them.
        LinkParameters other = *c.base;
        c.change(other);
        // The comparison needs only the stored parameters, so a temporary channel that is never
        // opened is enough.
        EXPECT_EQ(LinkChannel(*c.base).IsSameLink(other), c.same);
    }
}

TEST(LinkSocketWrites, FramesLargerThanTheSendBufferGoOutWholeInBothVersions)
{
    // The first version splits into pieces of half the send buffer; the second sends in
    // one call. Either way the peer, reading as it goes, gets the whole frame.
    for (const ProtocolVersion version : {ProtocolVersion::First, ProtocolVersion::Second}) {
        SCOPED_TRACE(version == ProtocolVersion::First ? "first" : "second");
        // The odd 7 bytes make the length 6291463, which no piece size that is a power of two
        // divides. The last piece is therefore a short one, and a sender that dropped the
        // remainder would be found out.
        std::string payload(6 * 1024 * 1024 + 7, '\0');
        // The pattern repeats every 251 bytes, a prime, so it never lines up with pieces whose
        // size is a power of two. A piece lost, doubled or sent out of order would change the
        // bytes at that place.
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<char>(i * 31 % 251);
        ScriptedPeer peer(false);
        ASSERT_TRUE(peer.ListenOnLoopback());
        // The script has to be running before the large send: the peer must empty the socket while
        // the link is still writing, or the send buffer would stay full.
        ASSERT_TRUE(peer.Start({PeerStep::Expect("04"), PeerStep::Answer("06", "OK")}));
        // The peer reads and checks 6 MiB before it answers, which takes a loaded machine
        // longer than the one second the other tests give the answer.
        LinkParameters parameters = TcpParameters(peer.Port(), version);
        parameters.timeoutSeconds = 30;
        LinkChannel link(parameters);
        ASSERT_EQ(link.Open(), 1) << link.LastError();
        ASSERT_EQ(link.SendFrame("04", Bytes(payload)), 1) << link.LastError();
        ASSERT_EQ(link.ReceiveFrame(), 1) << link.LastError();
        EXPECT_EQ(Text(link.Frame().payload), "OK");
        EXPECT_TRUE(peer.Finish(10000));
        // The size is asserted before the element is used, since indexing an empty list would be
        // undefined. Finish comes first, so the script has ended when its record is read.
        ASSERT_EQ(peer.Received().size(), 1u);
        // Comparing inside EXPECT_TRUE keeps a failure readable; EXPECT_EQ would try to print both
        // payloads of 6 MiB.
        EXPECT_TRUE(peer.Received()[0].payload == payload);
    }
}

// The waits and the exact reads have to share one buffer. The peer sends its bytes in one go, so
// whatever a wait reads beyond its match must be left for the call after it.
TEST(LinkReads, ByteAndTextWaitsAndExactReadsTakeTheBufferedBytesFirst)
{
    ScriptedPeer peer(false);
    ASSERT_TRUE(peer.ListenOnLoopback());
    // The literal is split after \x16 because A and B are hex digits and would be taken into the
    // escape. Silence keeps the line open afterwards, so the last waits end by time-out and not by
    // a closed socket.
    ASSERT_TRUE(peer.Start({PeerStep::Raw("junk\x16" "AB??OK\r\nrest-of-it"), PeerStep::Silence()}));
    LinkChannel link(TcpParameters(peer.Port()));
    ASSERT_EQ(link.Open(), 1);
    // The wait throws away "junk" and the awaited byte itself, so the next exact read starts at
    // "AB".
    EXPECT_EQ(link.WaitForByte(0x16), 1);
    unsigned char two[2];
    ASSERT_EQ(link.ReadExact(two, 2), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(two), 2), "AB");
    EXPECT_EQ(link.WaitForSocketText("OK\r\n"), 1);
    unsigned char rest[10];
    ASSERT_EQ(link.ReadExact(rest, 10), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rest), 10), "rest-of-it");
    // Nothing more comes: each wait ends with the link's time-out.
    EXPECT_EQ(link.WaitForByte('x'), 0);
    // A single missing byte is enough to make the exact read fail; it does not report a partial
    // result as success.
    EXPECT_EQ(link.ReadExact(rest, 1), 0);
    EXPECT_TRUE(peer.Finish(5000));
}

// A serial port whose flow control is "IRDA": the infrared reads take the frames.
class InfraredLink : public ::testing::Test {
protected:
    // The order matters: the pair must exist before its ends can be named, the port mapping must
    // be on disk before the link looks up its port, and the peer must be on its end before the
    // link opens.
    void Open(std::vector<PeerStep> script)
    {
        ASSERT_TRUE(m_pair.Ready()) << m_pair.Error();
        // The entry maps the port name to one end of the pair. Its key carries the colon of
        // "COM3:", and the 3 has to agree with portNumber below.
        m_folder.WriteFile("Windows/qclient.ini", "[SerialPorts]\r\nCOM3:=" + m_pair.First() + "\r\n");
        ASSERT_TRUE(m_peer.UseTty(m_pair.Second()));
        ASSERT_TRUE(m_peer.Start(std::move(script)));
        LinkParameters parameters;
        parameters.kind = static_cast<int>(LinkKind::Serial);
        parameters.portNumber = 3;
        parameters.timeoutSeconds = 1;
        // With no tries left over, a frame is written once only. A lost acknowledgement then fails
        // the test instead of being covered up by a resend.
        parameters.tries = 0;
        parameters.flowControl = kInfraredFlowControl;
        m_link = std::make_unique<LinkChannel>(parameters);
        ASSERT_EQ(m_link->Open(), 1) << m_link->LastError();
    }

    // Members are destroyed in reverse order, so the link goes first, then the peer, and the pair
    // that carries both of them last.
    testing_support::SocatPair m_pair;
    DeviceFolder m_folder;
    ScriptedPeer m_peer{true};
    std::unique_ptr<LinkChannel> m_link;
};

TEST_F(InfraredLink, FramesAreAcknowledgedAndAnswered)
{
    // The answer of 15000 bytes is followed by a second request, which shows that the line is
    // still in step once a long infrared read is over.
    Open({PeerStep::Expect("13"), PeerStep::Answer("14", std::string(15000, 'i')), PeerStep::Expect("13")});
    ASSERT_EQ(m_link->SendFrame("13", Bytes("a")), 1) << m_link->LastError();
    ASSERT_EQ(m_link->ReceiveFrame(), 1) << m_link->LastError();
    EXPECT_EQ(Text(m_link->Frame().payload), std::string(15000, 'i'));
    ASSERT_EQ(m_link->SendFrame("13", Bytes("b")), 1) << m_link->LastError();
    EXPECT_TRUE(m_peer.Finish(5000));
}

TEST_F(InfraredLink, SilenceEndsTheReadAfterTheReadTimeOut)
{
    Open({PeerStep::Expect("13"), PeerStep::Silence()});
    // The request itself has to succeed, since the peer still acknowledges it; the silence starts
    // afterwards, and so the failure belongs to the receive.
    ASSERT_EQ(m_link->SendFrame("13", {}), 1);
    // The receive waits 2 x T seconds, counted in whole seconds, then gives up.
    EXPECT_EQ(m_link->ReceiveFrame(), 0);
    EXPECT_EQ(m_link->LastError(), "No answer from the server!");
    EXPECT_TRUE(m_peer.Finish(5000));
}

TEST(LinkIdleTimer, OpeningAndHangingUpKeepTheDeviceActive)
{
    ScriptedPeer peer(false);
    ASSERT_TRUE(peer.ListenOnLoopback());
    ASSERT_TRUE(peer.Start({PeerStep::Silence()}));
    LinkChannel link(TcpParameters(peer.Port()));
    // The count is read after the channel is constructed and later compared by difference, so
    // neither construction nor earlier tests in the same process matter. Open adds one and
    // Disconnect adds one more.
    const uint32_t before = platform::GetKeepActiveCount();
    ASSERT_EQ(link.Open(), 1);
    EXPECT_EQ(platform::GetKeepActiveCount(), before + 1);
    link.Disconnect();
    EXPECT_EQ(platform::GetKeepActiveCount(), before + 2);
    EXPECT_TRUE(peer.Finish(5000));
}

}  // namespace

namespace {

// A failed enciphering gives an empty string. The answer built from it would then be empty too,
// and the comparison with "row 1" would fail.
std::string Sealed(const char* key, const std::string& plain)
{
    const auto sealed = EncipherPayload(CString(key), reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
    return sealed ? std::string(sealed->begin(), sealed->end()) : std::string();
}

// The failure text differs from every plain text used here, so a payload that cannot be deciphered
// is not mistaken for an empty one.
std::string Opened(const char* key, const std::string& sealed)
{
    const auto opened = DecipherPayload(CString(key), reinterpret_cast<const unsigned char*>(sealed.data()), sealed.size());
    return opened ? std::string(opened->begin(), opened->end()) : std::string("<not decipherable>");
}

TEST(LinkCipher, PayloadsTravelEncipheredBothWaysAndResendsAreEncipheredAfresh)
{
    for (const bool serial : {false, true}) {
        SCOPED_TRACE(serial ? "serial" : "stream");
        testing_support::SocatPair pair;
        DeviceFolder folder;
        ScriptedPeer peer(serial);
        // Port 0 only fills the place: the serial branch replaces it with the COM number and the
        // stream branch with the port the peer listens on.
        LinkParameters parameters = TcpParameters(0);
        std::vector<PeerStep> script;
        if (serial) {
            ASSERT_TRUE(pair.Ready()) << pair.Error();
            folder.WriteFile("Windows/qclient.ini", "[SerialPorts]\r\nCOM1:=" + pair.First() + "\r\n");
            ASSERT_TRUE(peer.UseTty(pair.Second()));
            parameters.kind = static_cast<int>(LinkKind::Serial);
            parameters.portNumber = 1;
            // Only the serial line has acknowledgements, so only there can the peer refuse a
            // frame. The refusal makes the link write its first request a second time.
            script.push_back(PeerStep::Refuse());
        } else {
            ASSERT_TRUE(peer.ListenOnLoopback());
            parameters.portNumber = peer.Port();
        }
        script.push_back(PeerStep::Expect("13"));
        script.push_back(PeerStep::Expect("96"));
        // The two directions have separate keys: the peer seals its answer with the second key
        // given to SetCipher, and the link's requests open with the first.
        script.push_back(PeerStep::Answer("14", Sealed("server-key", "row 1")));
        script.push_back(PeerStep::Answer("17"));
        ASSERT_TRUE(peer.Start(script));
        LinkChannel link(parameters);
        ASSERT_EQ(link.Open(), 1) << link.LastError();
        link.SetCipher(u"device-key", u"server-key");
        ASSERT_EQ(link.SendFrame("13", Bytes("SELECT 1")), 1) << link.LastError();
        ASSERT_EQ(link.SendFrame("96", {}), 1);
        ASSERT_EQ(link.ReceiveFrame(), 1) << link.LastError();
        EXPECT_EQ(Text(link.Frame().payload), "row 1");
        ASSERT_EQ(link.ReceiveFrame(), 1) << link.LastError();
        EXPECT_TRUE(link.Frame().payload.empty());
        EXPECT_TRUE(peer.Finish(5000));
        const auto received = peer.Received();
        for (const auto& frame : received) {
            if (frame.code == "13") {
                // The payload must differ from the plain text and also open to it with the device
                // key. On the serial line this covers both the refused copy and its resend.
                EXPECT_NE(frame.payload, "SELECT 1");
                EXPECT_EQ(Opened("device-key", frame.payload), "SELECT 1");
            } else {
                EXPECT_TRUE(frame.payload.empty()) << "an empty payload stays empty";
            }
        }
        // The serial peer records the refused "13", its resend and "96", which makes three; the
        // stream peer records "13" and "96".
        EXPECT_EQ(received.size(), serial ? 3u : 2u);
    }
}

// With a cipher set, a plain payload is an error and is not handed through. The frame's payload is
// left empty, so the caller cannot take the raw bytes for an answer.
TEST(LinkCipher, AnAnswerThatIsNoCipherContainerFailsTheReceive)
{
    ScriptedPeer peer(false);
    ASSERT_TRUE(peer.ListenOnLoopback());
    ASSERT_TRUE(peer.Start({PeerStep::Answer("14", "plain row"), PeerStep::Silence()}));
    LinkChannel link(TcpParameters(peer.Port()));
    ASSERT_EQ(link.Open(), 1);
    link.SetCipher(u"device-key", u"server-key");
    EXPECT_EQ(link.ReceiveFrame(), 0);
    EXPECT_EQ(link.LastError(), "Unable to decipher the frame!");
    EXPECT_TRUE(link.Frame().payload.empty());
    EXPECT_TRUE(peer.Finish(5000));
}

TEST(LinkTextFrames, TheModeAndVersionChooseTheBytes)
{
    // In mode 1 both versions send UTF-8, where the two accented letters take two bytes each and
    // the text five in all. Mode 0 of the second version sends one byte per character, three in
    // all.
    const struct {
        ProtocolVersion version;
        int mode;
        std::string bytes;
    } cases[] = {
        {ProtocolVersion::First, 1, "\xC3\xA9t\xC3\xA9"},
        {ProtocolVersion::Second, 1, "\xC3\xA9t\xC3\xA9"},
        {ProtocolVersion::Second, 0, "\xE9t\xE9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ScriptedPeer peer(false);
        ASSERT_TRUE(peer.ListenOnLoopback());
        ASSERT_TRUE(peer.Start({PeerStep::Expect("13")}));
        LinkChannel link(TcpParameters(peer.Port(), c.version));
        ASSERT_EQ(link.Open(), 1);
        ASSERT_EQ(link.SendTextFrame("13", u"\u00e9t\u00e9", c.mode), 1);
        EXPECT_TRUE(peer.Finish(5000));
        ASSERT_EQ(peer.Received().size(), 1u);
        EXPECT_EQ(peer.Received()[0].payload, c.bytes);
    }
}

}  // namespace
