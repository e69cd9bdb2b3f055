// The link channel against the scripted server: requests and answers over loopback TCP,
// keep-alive and wait frames skipped, a cut line and silence; over a socat pair the
// serial acknowledgements, resends, repeated frames and the bound on retries.
#include "sync/link/LinkChannel.h"

#include "support/DeviceFolder.h"
#include "support/PeerFrames.h"
#include "support/ScriptedPeer.h"
#include "support/SocatPair.h"

#include <gtest/gtest.h>

using namespace synclink;
using testing_support::PeerCipher;
using testing_support::PeerEncodeFrame;
using testing_support::PeerStep;
using testing_support::ScriptedPeer;

namespace {

// The length is taken from the string, so payloads may hold any byte value.
std::vector<unsigned char> Bytes(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Turns a received payload into a string for comparison with the text the script sent.
std::string Text(const std::vector<unsigned char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The version is left as LinkParameters sets it, and the one-second time-out bounds each test in
// which the peer falls silent.
LinkParameters TcpParameters(int port)
{
    LinkParameters parameters;
    parameters.kind = static_cast<int>(LinkKind::Tcp);
    parameters.server = "127.0.0.1";
    parameters.portNumber = port;
    parameters.timeoutSeconds = 1;
    return parameters;
}

// A TCP link to a scripted peer listening on loopback.
class TcpLink : public ::testing::Test {
protected:
    // The peer must listen before its port can be asked for, and its script runs before the link
    // connects, so that Open finds the other side ready.
    void StartPeer(std::vector<PeerStep> script)
    {
        ASSERT_TRUE(m_peer.ListenOnLoopback());
        ASSERT_TRUE(m_peer.Start(std::move(script)));
        m_link = std::make_unique<LinkChannel>(TcpParameters(m_peer.Port()));
        ASSERT_EQ(m_link->Open(), 1) << m_link->LastError();
    }

    // The link is declared after the peer and is therefore destroyed before it, closing its end of
    // the line first.
    ScriptedPeer m_peer{false};
    std::unique_ptr<LinkChannel> m_link;
};

TEST_F(TcpLink, SendsARequestAndReceivesTheAnswer)
{
    // At 20000 bytes the answer need not arrive in one socket read, so the receive has to go on
    // collecting until the frame is complete.
    StartPeer({PeerStep::Expect("13"), PeerStep::Answer("14", std::string(20000, 'r'))});
    ASSERT_EQ(m_link->SendFrame("13", Bytes("SELECT 1")), 1);
    ASSERT_EQ(m_link->ReceiveFrame(), 1) << m_link->LastError();
    EXPECT_EQ(m_link->Frame().code, "14");
    EXPECT_EQ(Text(m_link->Frame().payload), std::string(20000, 'r'));
    EXPECT_TRUE(m_peer.Finish(5000));
    ASSERT_EQ(m_peer.Received().size(), 1u);
    EXPECT_EQ(m_peer.Received()[0].payload, "SELECT 1");
}

TEST_F(TcpLink, SkipsKeepAliveAndWaitFramesBetweenAnswers)
{
    // The first receive has to pass over three frames, "96", "99" and "96", before it returns
    // "14"; the second passes over one "99" and returns "15". The caller sees neither code.
    StartPeer({PeerStep::Expect("13"), PeerStep::Answer("96"), PeerStep::Answer("99"), PeerStep::Answer("96"),
               PeerStep::Answer("14", "a"), PeerStep::Answer("99"), PeerStep::Answer("15", "b")});
    ASSERT_EQ(m_link->SendFrame("13", {}), 1);
    ASSERT_EQ(m_link->ReceiveFrame(), 1);
    EXPECT_EQ(m_link->Frame().code, "14");
    ASSERT_EQ(m_link->ReceiveFrame(), 1);
    EXPECT_EQ(m_link->Frame().code, "15");
    EXPECT_EQ(Text(m_link->Frame().payload), "b");
    EXPECT_TRUE(m_peer.Finish(5000));
}

TEST(TcpLinkCut, TheFrameAfterTheCutFails)
{
    // The cut comes after zero, one or two answers. Answers sent before it must still be delivered
    // in order, and only the receive after the last of them fails.
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        ScriptedPeer peer(false);
        ASSERT_TRUE(peer.ListenOnLoopback());
        std::vector<PeerStep> script;
        for (int i = 0; i < k; ++i)
            script.push_back(PeerStep::Answer("14", std::to_string(i)));
        script.push_back(PeerStep::Cut());
        ASSERT_TRUE(peer.Start(script));
        LinkChannel link(TcpParameters(peer.Port()));
        ASSERT_EQ(link.Open(), 1);
        for (int i = 0; i < k; ++i) {
            ASSERT_EQ(link.ReceiveFrame(), 1);
            EXPECT_EQ(Text(link.Frame().payload), std::to_string(i));
        }
        EXPECT_EQ(link.ReceiveFrame(), 0);
        EXPECT_FALSE(link.LastError().empty());
        EXPECT_TRUE(peer.Finish(5000));
    }
}

TEST_F(TcpLink, SilenceEndsTheReceiveWithTheTimeOut)
{
    // The peer sends the start byte and the code and then stops, so the time-out strikes in the
    // middle of a frame. The literal is split because the digits 1 and 4 would otherwise belong to
    // the hex escape.
    StartPeer({PeerStep::Expect("13"), PeerStep::Raw("\x16" "14"), PeerStep::Silence()});
    ASSERT_EQ(m_link->SendFrame("13", {}), 1);
    EXPECT_EQ(m_link->ReceiveFrame(), 0);
    EXPECT_EQ(m_link->LastError(), "No answer from the server!");
    EXPECT_TRUE(m_peer.Finish(5000));
}

// Under the session cipher a watched answer is read block by block as it arrives, its
// plain bytes shown to the watch: an answer the watch refuses ends at the block that holds
// the refused byte, and one whose cipher header cannot be read ends at its header, each
// while the server stalls after those bytes; a whole answer shows the watch every plain
// byte once, in order. Before, an enciphered answer was watched only after it had come
// whole (a stalling server ran into the time-out).
TEST(TcpLinkCipher, AWatchedAnswerIsReadAsItsBlocksArrive)
{
    // Nineteen chunks and a last one that pads to a full chunk: its last block is shown to
    // the watch only once the whole answer is deciphered.
    const std::string plain(5120 * 19 + 5110, 'a');
    // The header is spoiled before framing, so the frame around it is well formed and the failure
    // can come only from reading the cipher header.
    std::string unreadable = PeerCipher(u"receive-key", plain, true);
    unreadable[3] = 'A';  // no letter stands in a cipher header
    const std::string framed = PeerEncodeFrame(false, "14", 0, PeerCipher(u"receive-key", plain, true));
    const size_t start = 13 + 25;  // the frame's start, code and long length, then the cipher header
    // The first row cuts the stream at the end of the cipher block that holds plain byte 50001:
    // (50001 + 15) / 16 * 16 is 50016, so 38 + 50016 bytes are sent. The watch must have seen at
    // least the refused byte and at most that whole block, which gives the bounds 50001 and 50016.
    const struct {
        const char* what;
        std::string bytes;  // what the server sends before it stalls
        int received;
        const char* error;
        size_t seenAtLeast;
        size_t seenAtMost;
    } cases[] = {
        {"refused at byte 50001", framed.substr(0, start + (50001 + 15) / 16 * 16), 0,
         "The answer is longer than a text may be!", 50001, 50016},
        {"an unreadable header", PeerEncodeFrame(false, "14", 0, unreadable).substr(0, start), 0,
         "Unable to decipher the frame!", 0, 0},
        {"taken whole", framed, 1, "", plain.size(), plain.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPeer peer(false);
        ASSERT_TRUE(peer.ListenOnLoopback());
        ASSERT_TRUE(peer.Start({PeerStep::Raw(c.bytes), PeerStep::Silence()}));
        LinkParameters parameters = TcpParameters(peer.Port());
        parameters.timeoutSeconds = 60;  // what waited for more bytes would fail only after this
        LinkChannel link(parameters);
        ASSERT_EQ(link.Open(), 1);
        link.SetCipher(u"send-key", u"receive-key");
        std::string seen;
        int firsts = 0;
        // Returning false refuses the answer, here as soon as more than 50000 plain bytes have
        // been seen. The row that is taken whole never refuses, although its answer is longer than
        // that.
        const auto watch = [&](const unsigned char* bytes, size_t count, bool first) {
            firsts += first ? 1 : 0;
            seen.append(reinterpret_cast<const char*>(bytes), count);
            return seen.size() <= 50000 || c.received == 1;
        };
        EXPECT_EQ(link.ReceiveFrame(watch), c.received) << link.LastError();
        // PayloadRefused tells a refusal by the watch from other failures: the unreadable header
        // fails the receive as well but must leave the flag unset.
        EXPECT_EQ(link.PayloadRefused(), std::string(c.error) == "The answer is longer than a text may be!");
        // A refused answer is still coming: the channel itself closes the line.
        EXPECT_EQ(link.IsOpen(), !link.PayloadRefused());
        // A successful receive has no error text to compare, so that row checks the payload, which
        // must be complete even though the watch has already been shown its bytes.
        if (c.received == 0)
            EXPECT_EQ(link.LastError(), c.error);
        else
            EXPECT_EQ(Text(link.Frame().payload), plain);
        EXPECT_GE(seen.size(), c.seenAtLeast);
        EXPECT_LE(seen.size(), c.seenAtMost);
        // The bytes seen must be a prefix of the plain text, so undeciphered bytes or padding
        // handed to the watch would show up here.
        EXPECT_EQ(seen, plain.substr(0, seen.size()));
        // The first flag marks the start of an answer and must come once, however many pieces
        // follow. With the unreadable header the watch is never called with it.
        EXPECT_EQ(firsts, seen.empty() ? 0 : 1);
    }
}

TEST(TcpLinkOpen, BadServersGiveTheirErrorTexts)
{
    // A port nobody listens on: take one from a listener and close it.
    int closedPort = 0;
    {
        // The listener goes out of scope at the end of this block, before the link tries to
        // connect to its port.
        ScriptedPeer probe(false);
        ASSERT_TRUE(probe.ListenOnLoopback());
        closedPort = probe.Port();
    }
    LinkChannel refused(TcpParameters(closedPort));
    EXPECT_EQ(refused.Open(), 0);
    EXPECT_EQ(refused.LastError(), "Unable to connect to host!");
    EXPECT_FALSE(refused.IsOpen());

    LinkParameters unknown = TcpParameters(closedPort);
    // The top-level name "invalid" is reserved and never resolves, so Open fails at the name
    // lookup and the port plays no part.
    unknown.server = "no-such-host.invalid";
    LinkChannel lookup(unknown);
    EXPECT_EQ(lookup.Open(), 0);
    EXPECT_EQ(lookup.LastError(), "Unable to find host by address!");

    // A channel that was never opened has to return failure from both calls instead of waiting for
    // a line it does not have.
    LinkChannel closed(TcpParameters(closedPort));
    EXPECT_EQ(closed.SendFrame("13", {}), 0);
    EXPECT_EQ(closed.ReceiveFrame(), 0);
}

// A serial link on one end of a socat pair, the scripted peer on the other.
class SerialLink : public ::testing::Test {
protected:
    // The mapping file must be written before Open, which finds the device for COM1 through it,
    // and the peer takes the other end of the pair first. The default of two tries allows a frame
    // to be written three times.
    void StartPeer(std::vector<PeerStep> script, int tries = 2)
    {
        ASSERT_TRUE(m_pair.Ready()) << m_pair.Error();
        m_folder.WriteFile("Windows/qclient.ini", "[SerialPorts]\r\nCOM1:=" + m_pair.First() + "\r\n");
        ASSERT_TRUE(m_peer.UseTty(m_pair.Second()));
        ASSERT_TRUE(m_peer.Start(std::move(script)));
        LinkParameters parameters;
        parameters.kind = static_cast<int>(LinkKind::Serial);
        parameters.portNumber = 1;
        parameters.timeoutSeconds = 1;
        parameters.tries = tries;
        m_link = std::make_unique<LinkChannel>(parameters);
        ASSERT_EQ(m_link->Open(), 1) << m_link->LastError();
    }

    // Destruction runs from the bottom up: the link closes before the peer ends, and the pair that
    // joins them goes last.
    testing_support::SocatPair m_pair;
    DeviceFolder m_folder;
    ScriptedPeer m_peer{true};
    std::unique_ptr<LinkChannel> m_link;
};

TEST_F(SerialLink, RequestAndAnswerAreAcknowledgedAndKeepAliveSkipped)
{
    StartPeer({PeerStep::Expect("13"), PeerStep::Answer("96"), PeerStep::Answer("14", "row"), PeerStep::Expect("13"),
               PeerStep::Answer("15", "end")});
    ASSERT_EQ(m_link->SendFrame("13", Bytes("a")), 1);
    ASSERT_EQ(m_link->ReceiveFrame(), 1) << m_link->LastError();
    EXPECT_EQ(Text(m_link->Frame().payload), "row");
    ASSERT_EQ(m_link->SendFrame("13", Bytes("b")), 1);
    ASSERT_EQ(m_link->ReceiveFrame(), 1) << m_link->LastError();
    EXPECT_EQ(m_link->Frame().code, "15");
    EXPECT_TRUE(m_peer.Finish(5000));
    ASSERT_EQ(m_peer.Received().size(), 2u);
    // The second request carries the digit '1' although the peer sent two frames in between, so
    // the link numbers its own frames apart from those it receives.
    EXPECT_EQ(m_peer.Received()[1].sequence, '1');
}

TEST_F(SerialLink, ARefusedFrameIsSentAgain)
{
    // The refused frame is recorded by the peer as well, so one request leads to two received
    // frames and two writes.
    StartPeer({PeerStep::Refuse(), PeerStep::Expect("13")});
    ASSERT_EQ(m_link->SendFrame("13", Bytes("SELECT 1")), 1) << m_link->LastError();
    EXPECT_TRUE(m_peer.Finish(5000));
    ASSERT_EQ(m_peer.Received().size(), 2u);
    EXPECT_EQ(m_peer.Received()[1].payload, "SELECT 1");
    EXPECT_EQ(m_link->FramesWritten(), 2);
}

TEST_F(SerialLink, ACorruptedAnswerIsRefusedAndTheResendTaken)
{
    // After the start byte come the code "14", the sequence digit 0 and the length 0003; the rest
    // does not pass the frame check. The literal is split so that the digits of the code stay out
    // of the hex escape.
    std::string corrupted = std::string("\x16" "140000300ab") + "000000000000" + "\x17";
    StartPeer({PeerStep::Expect("13"), PeerStep::Raw(corrupted), PeerStep::Answer("14", "abc")});
    ASSERT_EQ(m_link->SendFrame("13", {}), 1);
    ASSERT_EQ(m_link->ReceiveFrame(), 1) << m_link->LastError();
    EXPECT_EQ(Text(m_link->Frame().payload), "abc");
    EXPECT_TRUE(m_peer.Finish(5000));
}

// A watched enciphered serial frame that came corrupted in its cipher header is refused by
// its checksum and the resend taken, as an unwatched one is.
TEST_F(SerialLink, AWatchedEncipheredFrameCorruptedInItsHeaderIsTakenFromTheResend)
{
    // One enciphered body serves both the corrupted frame and the resend, so the two differ in the
    // spoiled byte and not in their plain text.
    const std::string body = PeerCipher(u"receive-key", "answer", true);
    std::string corrupted = PeerEncodeFrame(true, "14", '0', body);
    corrupted[1 + 2 + 1 + 4 + 3] = 'A';  // a cipher header byte after start, code, sequence and length
    StartPeer({PeerStep::Expect("13"), PeerStep::Raw(corrupted), PeerStep::Answer("14", body)});
    m_link->SetCipher(u"send-key", u"receive-key");
    std::string seen;
    // Bytes may have been shown from a frame that is refused later, so the watch starts over
    // whenever a first piece arrives. What it holds at the end must come from the accepted frame
    // alone.
    const auto watch = [&](const unsigned char* bytes, size_t count, bool first) {
        if (first)
            seen.clear();
        seen.append(reinterpret_cast<const char*>(bytes), count);
        return true;
    };
    ASSERT_EQ(m_link->SendFrame("13", {}), 1);
    ASSERT_EQ(m_link->ReceiveFrame(watch), 1) << m_link->LastError();
    EXPECT_EQ(Text(m_link->Frame().payload), "answer");
    EXPECT_EQ(seen, "answer");
    EXPECT_TRUE(m_peer.Finish(5000));
}

// The peer takes the first frame but keeps its acknowledgement back, so the link writes it again.
// The peer drops the repeat, which gives three writes, two of "13" and one of "15", for two
// recorded frames.
TEST_F(SerialLink, ALostAcknowledgementMakesARepeatThatThePeerDrops)
{
    StartPeer({PeerStep::LoseAcknowledgement("13"), PeerStep::Expect("15")});
    ASSERT_EQ(m_link->SendFrame("13", Bytes("x")), 1) << m_link->LastError();
    ASSERT_EQ(m_link->SendFrame("15", Bytes("y")), 1) << m_link->LastError();
    EXPECT_TRUE(m_peer.Finish(5000));
    ASSERT_EQ(m_peer.Received().size(), 2u);
    EXPECT_EQ(m_peer.Received()[1].code, "15");
    EXPECT_EQ(m_link->FramesWritten(), 3);
}

TEST_F(SerialLink, ARepeatedFrameIsAcknowledgedAndDropped)
{
    // The repeat must be acknowledged even though it is dropped, or the sender would take it for
    // lost. The second receive therefore returns "15" and not "first" again.
    StartPeer({PeerStep::Expect("13"), PeerStep::Answer("14", "first"), PeerStep::RepeatAnswer(),
               PeerStep::Answer("15", "second")});
    ASSERT_EQ(m_link->SendFrame("13", {}), 1);
    ASSERT_EQ(m_link->ReceiveFrame(), 1);
    EXPECT_EQ(Text(m_link->Frame().payload), "first");
    ASSERT_EQ(m_link->ReceiveFrame(), 1) << m_link->LastError();
    EXPECT_EQ(m_link->Frame().code, "15");
    EXPECT_EQ(Text(m_link->Frame().payload), "second");
    EXPECT_TRUE(m_peer.Finish(5000));
}

TEST_F(SerialLink, AFrameIsWrittenTriesPlusOneTimesThenFails)
{
    // Two tries mean one write and two resends, so the third refusal ends the send. The silence
    // afterwards keeps the line open while the link reports its error.
    StartPeer({PeerStep::Refuse(), PeerStep::Refuse(), PeerStep::Refuse(), PeerStep::Silence()}, 2);
    EXPECT_EQ(m_link->SendFrame("13", Bytes("x")), 0);
    EXPECT_EQ(m_link->LastError(), "The frame was not acknowledged!");
    EXPECT_EQ(m_link->FramesWritten(), 3);
    EXPECT_TRUE(m_peer.Finish(5000));
    EXPECT_EQ(m_peer.Received().size(), 3u);
}

TEST_F(SerialLink, UnansweredFramesFailAfterTheTries)
{
    // Without any reply the same rule holds: one try gives two writes, each of which has to run
    // into the time-out before the send fails.
    StartPeer({PeerStep::Silence()}, 1);
    EXPECT_EQ(m_link->SendFrame("13", {}), 0);
    EXPECT_EQ(m_link->FramesWritten(), 2);
    EXPECT_TRUE(m_peer.Finish(5000));
}

// Each bad frame counts against a limit. Without one, a line that goes on delivering damaged
// frames could hold the receive for ever, since bytes keep coming and the time-out for silence
// does not apply.
TEST_F(SerialLink, EndlessCorruptedFramesEndTheReceive)
{
    std::string corrupted = std::string("\x16" "140000300ab") + "000000000000" + "\x17";
    std::string flood;
    // Ten damaged frames are more than a link with one try puts up with, so the error about the
    // limit is reached before the peer falls silent.
    for (int i = 0; i < 10; ++i)
        flood += corrupted;
    StartPeer({PeerStep::Expect("13"), PeerStep::Raw(flood), PeerStep::Silence()}, 1);
    ASSERT_EQ(m_link->SendFrame("13", {}), 1);
    EXPECT_EQ(m_link->ReceiveFrame(), 0);
    EXPECT_EQ(m_link->LastError(), "Too many corrupted or repeated frames!");
    EXPECT_TRUE(m_peer.Finish(5000));
}

// The modem's dialogue over the serial link, the peer playing the modem.
TEST(ModemLink, DiallingGivesTheModemsAnswer)
{
    struct Case {
        const char* name;
        std::string phone;
        std::vector<PeerStep> modem;
        int expected;
    };
    // DialModem returns 0 for CONNECT or OK, 12 for BUSY or NO CARRIER, 13 when no answer comes
    // and 10 when there is no number to dial. ATE0 goes out before the dial command, so rows that
    // expect only ATDT rely on the peer passing over it.
    const Case cases[] = {
        {"connect", "5551234", {PeerStep::ExpectText("ATE0\r"), PeerStep::ExpectText("ATDT5551234\r"), PeerStep::Raw("\r\nCONNECT 9600\r\n")}, 0},
        {"ok", "5551234", {PeerStep::ExpectText("ATDT5551234\r"), PeerStep::Raw("\r\nOK\r\n")}, 0},
        {"busy", "5551234", {PeerStep::ExpectText("ATDT5551234\r"), PeerStep::Raw("\r\nBUSY\r\n")}, 12},
        {"no carrier", "5551234", {PeerStep::ExpectText("ATDT5551234\r"), PeerStep::Raw("junk NO CARRIER\r\n")}, 12},
        {"silence", "5551234", {PeerStep::ExpectText("ATDT5551234\r"), PeerStep::Silence()}, 13},
        {"no number", "", {PeerStep::ExpectText("ATE0\r"), PeerStep::Silence()}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::SocatPair pair;
        ASSERT_TRUE(pair.Ready()) << pair.Error();
        DeviceFolder folder;
        folder.WriteFile("Windows/qclient.ini", "[SerialPorts]\r\nCOM2:=" + pair.First() + "\r\n");
        // The dialogue is plain text with no frames to acknowledge, so the peer is not given the
        // serial frame style.
        ScriptedPeer modem(false);
        ASSERT_TRUE(modem.UseTty(pair.Second()));
        ASSERT_TRUE(modem.Start(c.modem));
        LinkParameters parameters;
        // The kind is Serial although a modem is played: a link of kind Modem dials within Open,
        // while here DialModem is called directly so that its result can be seen.
        parameters.kind = static_cast<int>(LinkKind::Serial);
        parameters.portNumber = 2;
        parameters.timeoutSeconds = 1;
        parameters.phoneNumber = c.phone;
        LinkChannel link(parameters);
        ASSERT_EQ(link.Open(), 1) << link.LastError();
        EXPECT_EQ(link.DialModem(), c.expected);
        EXPECT_TRUE(modem.Finish(5000));
    }
}

TEST(ModemLink, OpensByDiallingAndHangsUpOnDisconnect)
{
    testing_support::SocatPair pair;
    ASSERT_TRUE(pair.Ready()) << pair.Error();
    DeviceFolder folder;
    folder.WriteFile("Windows/qclient.ini", "[SerialPorts]\r\nCOM2:=" + pair.First() + "\r\n");
    // Once the call is connected a framed request follows, which the peer has to acknowledge, so
    // this modem does use the serial frame style.
    ScriptedPeer modem(true);
    ASSERT_TRUE(modem.UseTty(pair.Second()));
    // The NO CARRIER text arrives unasked after the request is acknowledged. Disconnect must still
    // send ATZ with those bytes waiting on the line.
    ASSERT_TRUE(modem.Start({PeerStep::ExpectText("ATDT42\r"), PeerStep::Raw("CONNECT\r\n"), PeerStep::Expect("13"),
                             PeerStep::Raw("\r\nNO CARRIER\r\n"), PeerStep::ExpectText("ATZ\r")}));
    LinkParameters parameters;
    parameters.kind = static_cast<int>(LinkKind::Modem);
    parameters.portNumber = 2;
    parameters.timeoutSeconds = 1;
    parameters.phoneNumber = "42";
    LinkChannel link(parameters);
    ASSERT_EQ(link.Open(), 1) << link.LastError();
    EXPECT_EQ(link.SendFrame("13", Bytes("x")), 1);
    link.Disconnect();
    EXPECT_FALSE(link.IsOpen());
    EXPECT_TRUE(modem.Finish(5000));

    // A modem link without a number cannot dial, and this makes Open itself fail, even though the
    // port is mapped.
    parameters.phoneNumber.clear();
    LinkChannel unnumbered(parameters);
    EXPECT_EQ(unnumbered.Open(), 0);
}

TEST(SerialLinkOpen, AnUnmappedPortGivesTheOpenError)
{
    // The folder is left without a port mapping, so COM7 leads to no device.
    DeviceFolder folder;
    LinkParameters parameters;
    parameters.kind = static_cast<int>(LinkKind::Serial);
    parameters.portNumber = 7;
    LinkChannel link(parameters);
    EXPECT_EQ(link.Open(), 0);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves open what follows the line break.
    EXPECT_EQ(link.LastError().rfind("Unable to open COM port!\r\n", 0), 0u) << link.LastError();
}

}  // namespace
