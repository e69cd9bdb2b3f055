// The printer ports with real peers: 100 KB through SendToPrinter to a TCP listener of
// socat (written to a file, compared with cmp), over a socat pty pair mapped as a COM
// port (read at the far end; line settings read back with stty) and to a file port;
// retries, pauses and failures on the virtual clock; the AsciiCE component through a
// recording fake.
#include "print/engine/PrintContext.h"

#include "print/engine/PrintMessages.h"
#include "platform/Clock.h"
#include "platform/Device.h"
#include "runtime/AppState.h"
#include "support/DeviceFolder.h"
#include "support/LoopbackListener.h"
#include "support/PtyReader.h"
#include "support/SocatListener.h"
#include "support/SocatPair.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace {

using testing_support::FreeLoopbackPort;
using testing_support::HasTool;
using testing_support::PtyReader;
using testing_support::RunTool;
using testing_support::SocatListener;

// 100 KB of every byte value, 0 and the line ends included.
std::string PrinterStream()
{
    std::string bytes(100 * 1024, '\0');
    // 7 is odd, so i * 7 runs through all 256 byte values in each block of 256. Adding i / 256
    // shifts each block by one: block 0 starts 0, 7, 14 and block 1 starts 1, 8, 15. A block that
    // is lost, doubled or swapped with its neighbour therefore shows in the comparison.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

using testing_support::ReadBytes;

// Gives each test a context wired to its own state, device folder and virtual clock. A test fills
// in the profile, loads the bytes and calls SendToPrinter, so retry waits and pauses pass in
// virtual time and can be measured exactly.
class PrinterPortsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state.messages.SetDefaultPrintMessages();
        context.appState = &state;
    }
    // Setting the length to zero makes WriteBytes start over at the front of the buffer. Without
    // it a second Load in the same test would append to the bytes that the previous job left
    // there.
    void Load(const std::string& bytes)
    {
        context.outputLength = 0;
        context.WriteBytes(bytes.data(), static_cast<int>(bytes.size()));
    }
    // Built from pointer and length because the stream contains zero bytes, which would end a C
    // string early.
    std::string Buffer() const
    {
        return std::string(reinterpret_cast<const char*>(context.outputBuffer.data()),
                           static_cast<size_t>(context.outputLength));
    }

    platform::VirtualClock clock;
    // The order of these members matters: the clock is in place before the context is built, and
    // the context, declared last, is destroyed first, while the folder and the state it points to
    // still exist.
    platform::ScopedClock scopedClock{clock};
    DeviceFolder folder;
    AppState state;
    // A reference into the state, so what a test sets here is what the context reads through
    // appState.
    PrinterProfile& profile = state.currentPrinter;
    PrintContext context{u"\\QClient", nullptr, nullptr};
};

TEST_F(PrinterPortsTest, TcpPrinterReceivesTheWholeStream)
{
    if (!HasTool("socat") || !HasTool("cmp"))
        GTEST_SKIP() << "socat or cmp is not installed";
    const int port = FreeLoopbackPort();
    const std::filesystem::path received = folder.Path() / "received.bin";
    SocatListener listener(port, received, folder.Path() / "socat.log");
    ASSERT_TRUE(listener.Listening()) << ReadBytes(folder.Path() / "socat.log");
    const std::string stream = PrinterStream();
    const std::filesystem::path expected = folder.WriteFile("expected.bin", stream);
    profile.connectionType = 4;
    profile.serverText = u"127.0.0.1";
    profile.portText = CString(std::to_string(port));
    Load(stream);
    ASSERT_EQ(context.SendToPrinter(512, 0), 1) << context.errorText.ToUtf8();
    // Waiting for socat to exit comes before the comparison; until then the received file may
    // still be incomplete.
    EXPECT_EQ(listener.Wait(), 0);
    EXPECT_EQ(RunTool({"cmp", expected.string(), received.string()}).exitCode, 0);
    EXPECT_TRUE(context.errorText.IsEmpty());
    EXPECT_EQ(context.portSocket, platform::kInvalidSocket) << "closed after the job";
}

// A Bluetooth printer is reached through the device's address mapping; the address may
// be written with ":" or "-" between its byte pairs or without separators.
TEST_F(PrinterPortsTest, BluetoothPrinterIsReachedByItsAddressInEveryForm)
{
    if (!HasTool("socat"))
        GTEST_SKIP() << "socat is not installed";
    // 5000 bytes make nine full chunks of 512 and a last one of 392, enough to cover a short final
    // chunk while the stream is sent three times.
    const std::string stream = PrinterStream().substr(0, 5000);
    for (const char16_t* server : {u"00:80:37:12:34:AB", u"00-80-37-12-34-ab", u"0080371234AB"}) {
        SCOPED_TRACE(CString(server).ToUtf8());
        const int port = FreeLoopbackPort();
        // Rewritten on each turn because the listener gets a new port. The key stays the same bare
        // upper-case address, so the separators and the lower-case letters of the second form have
        // to be normalised before the lookup.
        folder.WriteFile("Windows/qclient.ini", "[Bluetooth]\r\nStack=StandIn\r\n[BluetoothPorts]\r\n0080371234AB=127.0.0.1:" +
                                                    std::to_string(port) + "\r\n");
        const std::filesystem::path received = folder.Path() / "bt.bin";
        SocatListener listener(port, received, folder.Path() / "bt.log");
        ASSERT_TRUE(listener.Listening()) << ReadBytes(folder.Path() / "bt.log");
        profile.connectionType = 5;
        profile.serverText = server;
        Load(stream);
        ASSERT_EQ(context.SendToPrinter(512, 0), 1) << context.errorText.ToUtf8();
        EXPECT_EQ(listener.Wait(), 0);
        EXPECT_TRUE(ReadBytes(received) == stream);
    }
    // An address that nothing stands in for is tried four times.
    profile.serverText = u"00:11:22:33:44:55";
    // The mapping file from the last turn is still there but names another address, so this one
    // finds no match.
    Load("x");
    EXPECT_EQ(context.SendToPrinter(512, 0), 0);
    EXPECT_EQ(context.errorText, CString(u"195:Can't open port."));
}

TEST_F(PrinterPortsTest, ComPortOverAPtyPairTakesTheStreamAndTheLineSettings)
{
    testing_support::SocatPair pair;
    if (!pair.Ready() || !HasTool("stty"))
        GTEST_SKIP() << "no socat pty pair or stty: " << pair.Error();
    // COM3 is mapped to one end of the pair and the reader below opens the other, so what the port
    // writes comes out there.
    folder.WriteFile("Windows/qclient.ini", "[SerialPorts]\r\nCOM3:=" + pair.First() + "\r\n");
    const std::string stream = PrinterStream();
    std::string got;
    int sent = 0;
    {
        // The reader must be open before the job starts: a pseudo-terminal buffers far less than
        // 100 KB, so the writer would stall with nobody draining the far end. The results are
        // copied to variables outside the block, so the checks run after the reader is gone.
        PtyReader reader(pair.Second(), stream.size());
        ASSERT_TRUE(reader.Open());
        profile.connectionType = 0;
        profile.portNumber = 3;
        profile.baudRateCode = 4;   // 9600
        profile.dataBitsCode = 1;   // 7 bits
        profile.parityCode = 2;     // even
        profile.stopBitsCode = 2;   // two
        Load(stream);
        sent = context.SendToPrinter(512, 0);
        got = reader.Bytes();
    }
    ASSERT_EQ(sent, 1) << context.errorText.ToUtf8();
    EXPECT_TRUE(got == stream) << "received " << got.size() << " bytes";
    // The pseudo-terminal driver forces 8 bits without parity onto its control flags, so
    // parity shows as input checking there.
    const std::string line = " " + RunTool({"stty", "-a", "-F", pair.First()}).output;
    // The leading spaces keep " cstopb" from matching inside "-cstopb", which would mean the
    // opposite setting. The last three entries check that software and hardware flow control are
    // off.
    for (const char* setting : {"speed 9600 baud", " cstopb", " inpck", " -ixon", " -ixoff", " -crtscts"})
        EXPECT_NE(line.find(setting), std::string::npos) << setting << " in " << line;
    EXPECT_FALSE(context.portHandle.IsOpen());
}

TEST_F(PrinterPortsTest, FilePortIsWrittenFromItsStart)
{
    // The file is there and empty before the job, so the comparison below sees nothing but what
    // this job wrote.
    folder.WriteFile("printer.out", "");
    profile.connectionType = 0;
    profile.portNumber = 1;
    profile.portName = u"\\printer.out";  // named: the port number does not count
    const std::string stream = PrinterStream();
    Load(stream);
    ASSERT_EQ(context.SendToPrinter(512, 0), 1) << context.errorText.ToUtf8();
    EXPECT_TRUE(ReadBytes(folder.Path() / "printer.out") == stream);
    // SendToPrinter leaves the sent bytes and their length in place, so a caller that reuses the
    // context must reset the length itself, as Load does.
    EXPECT_TRUE(Buffer() == stream) << "the buffer is the back-end's to reset";
}

// Pauses: after every chunk the wait time (10 ms without one) and at the end the wait
// time again (1000 ms without one).
TEST_F(PrinterPortsTest, PausesFollowTheWaitTime)
{
    folder.WriteFile("printer.out", "");
    profile.portName = u"\\printer.out";
    struct Case {
        int wait;
        int64_t elapsed;
    };
    // 1100 bytes go out as chunks of 512, 512 and 76, hence three pauses. Without a wait time that
    // is 3 * 10 + 1000 = 1030 ms; with 200 it is 3 * 200 + 200 = 800 ms, so the set value replaces
    // the final 1000 ms as well.
    for (const Case& c : {Case{0, 3 * 10 + 1000}, Case{200, 3 * 200 + 200}}) {
        profile.waitTime = c.wait;
        Load(std::string(1100, 'x'));
        const int64_t before = clock.MonotonicMs();
        ASSERT_EQ(context.SendToPrinter(512, c.wait), 1);
        // Exact equality works because the virtual clock advances by the requested waits and not
        // by the time the writes really take.
        EXPECT_EQ(clock.MonotonicMs() - before, c.elapsed) << c.wait;
    }
}

TEST_F(PrinterPortsTest, PortsThatDoNotOpenAreTriedFourTimes)
{
    struct Case {
        const char* what;
        int connection;
        CString portName;
        const char* error;
    };
    // Nothing listens on this port, so the TCP case is refused at once instead of timing out.
    const int port = FreeLoopbackPort();
    profile.serverText = u"127.0.0.1";
    profile.portText = CString(std::to_string(port));
    for (const Case& c : {Case{"a refused TCP port", 4, CString(), "195:Can't open port."},
                          Case{"a Bluetooth printer through BlueZ on a host without an adapter", 5, CString(),
                               "195:Can't open port."},
                          Case{"a named port that does not exist", 0, u"\\NoSuchPort\\LPT9:",
                               "601:Can't open port.\r\n"},
                          Case{"an unmapped COM port", 0, CString(), "601:Can't open port.\r\n"}}) {
        SCOPED_TRACE(c.what);
        // Errors accumulate in the context, so without this each turn would still begin with the
        // first case's message.
        context.errorText.Empty();
        profile.connectionType = c.connection;
        profile.portName = c.portName;
        // Matters just to the last case, where the empty name makes the number count and COM7 has
        // no mapping.
        profile.portNumber = 7;
        Load("bytes");
        const uint32_t keptActive = platform::GetKeepActiveCount();
        const int64_t before = clock.MonotonicMs();
        EXPECT_EQ(context.SendToPrinter(512, 0), 0);
        // The wait lies between tries and none follows the last one: 3 * 3000 = 9000 ms, not
        // 12000.
        EXPECT_EQ(clock.MonotonicMs() - before, 3 * 3000) << "three waits between four tries";
        // The device is kept active once per wait, so that it does not go to sleep while the job
        // is still retrying.
        EXPECT_EQ(platform::GetKeepActiveCount() - keptActive, 3u);
        // Compares just the start of the text, since the 601 errors go on with a system message
        // that depends on the host.
        EXPECT_EQ(context.errorText.Left(static_cast<int>(std::strlen(c.error))).ToUtf8(), c.error);
        if (c.connection == 0) {
            EXPECT_GT(context.errorText.GetLength(), static_cast<int>(std::strlen(c.error)))
                << "the system's text follows";
        }
        // A job that never reached the port leaves the output intact, so it can be sent again.
        EXPECT_EQ(Buffer(), "bytes");
    }
    // A mapped COM port keeps its own reason (a regression: the text of the last error
    // took its place).
    folder.WriteFile("Windows/qclient.ini", "[SerialPorts]\r\nCOM8:=" + (folder.Path() / "gone").string() + "\r\n");
    context.errorText.Empty();
    profile.connectionType = 0;
    profile.portName.Empty();
    profile.portNumber = 8;
    Load("bytes");
    EXPECT_EQ(context.SendToPrinter(512, 0), 0);
    // The full text is compared here: the 601 line, then the mapped port's own reason with the
    // path it tried, then the system's message and error number.
    EXPECT_EQ(context.errorText.ToUtf8(), "601:Can't open port.\r\nUnable to open COM8: (" +
                                              (folder.Path() / "gone").string() +
                                              ")!\r\nThe system cannot find the file specified.\r\n(2)");
}

// A recording stand-in for the AsciiCE component: opens as scripted, records what it is
// given and refuses a write when told.
struct AsciiCeLog {
    // Counts down with each failed open, so the opens after that succeed.
    int opensToFail = 0;
    // -1 never matches, because it is compared with the number of writes so far, which starts at
    // 0.
    int writeToRefuse = -1;  // index of the write that fails
    // Opens and closes in the order they came; the writes are kept apart in their own list, so
    // their place between the opens and closes is not recorded.
    std::vector<std::string> calls;
    std::vector<CString> writes;
};

class RecordingAsciiCe : public AsciiCeComponent {
public:
    explicit RecordingAsciiCe(std::shared_ptr<AsciiCeLog> log) : m_log(std::move(log)) {}
    bool OpenPort(int portCode, int baudCode, int flags) override
    {
        m_log->calls.push_back("open " + std::to_string(portCode) + " " + std::to_string(baudCode) + " " +
                               std::to_string(flags));
        if (m_log->opensToFail > 0) {
            --m_log->opensToFail;
            return false;
        }
        return true;
    }
    void ClosePort() override { m_log->calls.push_back("close"); }
    bool WriteText(const CString& text) override
    {
        // The size before the push is the zero-based index of this write. A refused text is
        // recorded too, so the length of the list counts attempts, not successes.
        const bool refused = static_cast<int>(m_log->writes.size()) == m_log->writeToRefuse;
        m_log->writes.push_back(text);
        return !refused;
    }

private:
    // Shared with the test, because the context drops the component at the end of the job while
    // the test still has to read what was recorded.
    std::shared_ptr<AsciiCeLog> m_log;
};

class AsciiCePortTest : public PrinterPortsTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since it loads the messages and connects the context to the
        // state.
        PrinterPortsTest::SetUp();
        profile.connectionType = 1;
        profile.baudRateCode = 9;
        // The lambda holds its own copy of the shared pointer, so each component the factory makes
        // writes to the same log the test looks at.
        SetAsciiCeFactory([log = log] { return std::make_unique<RecordingAsciiCe>(log); });
    }
    // The factory is set through a free function and not on the context, so it would outlast this
    // test and reach later ones if it were not removed.
    void TearDown() override { SetAsciiCeFactory({}); }

    std::shared_ptr<AsciiCeLog> log = std::make_shared<AsciiCeLog>();
};

TEST_F(AsciiCePortTest, WithoutTheComponentNothingIsTried)
{
    // Takes away the factory that SetUp has just installed.
    SetAsciiCeFactory({});
    Load("text");
    const int64_t before = clock.MonotonicMs();
    EXPECT_EQ(context.SendToPrinter(512, 0), 0);
    EXPECT_EQ(context.errorText, CString(u"600:AsciiCE will be unavailable.\nAsciiCE not found..."));
    // A missing component cannot appear by waiting, so unlike a port that fails to open it costs
    // no virtual time.
    EXPECT_EQ(clock.MonotonicMs(), before) << "no retry";
}

TEST_F(AsciiCePortTest, ChunksGoAsTextOfTheCodePage)
{
    // The first two opens fail and the third succeeds. Each failed open is still followed by a
    // close, which gives three pairs in the call list, the last close being the normal end of the
    // job.
    log->opensToFail = 2;
    Load(std::string(600, 'a') + "\xe9");
    ASSERT_EQ(context.SendToPrinter(512, 0), 1) << context.errorText.ToUtf8();
    // The profile's baud code 9 reaches the component as 5, so the codes are translated and not
    // passed through.
    EXPECT_EQ(log->calls, (std::vector<std::string>{"open 3 5 0", "close", "open 3 5 0", "close", "open 3 5 0",
                                                     "close"}));
    ASSERT_EQ(log->writes.size(), 2u);
    EXPECT_EQ(log->writes[0], CString(std::string(512, 'a')));
    // Of the 601 bytes, 512 fill the first chunk, leaving 88 letters and the byte 0xE9, which
    // arrives as U+00E9. Reading the bytes as UTF-8 would fail on that lone byte.
    EXPECT_EQ(log->writes[1], CString(std::u16string(88, u'a') + u"\u00e9"));
    EXPECT_EQ(context.asciiCe, nullptr);
}

TEST_F(AsciiCePortTest, PortThatNeverOpensGives197)
{
    // More failures than there are tries, so the job gives up before the component would ever
    // open.
    log->opensToFail = 10;
    Load("text");
    EXPECT_EQ(context.SendToPrinter(512, 0), 0);
    EXPECT_EQ(context.errorText, CString(u"197:Unable to establish connection!"));
    EXPECT_EQ(std::count(log->calls.begin(), log->calls.end(), "open 3 5 0"), 4);
}

// The device ignored the component's write result; a refused chunk now ends the job with
// an error instead of reporting a print that did not happen.
TEST_F(AsciiCePortTest, RefusedWriteEndsTheJobAndLeavesTheBuffer)
{
    // Index 1 is the second of the chunks of 512, 512 and 476 bytes, so the first is accepted, the
    // second is refused and the third must not be offered.
    log->writeToRefuse = 1;
    const std::string stream(1500, 'z');
    Load(stream);
    EXPECT_EQ(context.SendToPrinter(512, 0), 0);
    EXPECT_EQ(context.errorText, CString(u"1962:Error writing to printer port!"));
    EXPECT_EQ(log->writes.size(), 2u) << "nothing after the refused chunk";
    // The failure path closes the port as well, so the next job does not find it still held.
    EXPECT_EQ(log->calls.back(), "close");
    // The whole stream remains, including the first chunk that was already accepted; a repeated
    // job would start from the beginning.
    EXPECT_EQ(Buffer(), stream);
}

}  // namespace

namespace {

// A socket that takes a chunk in parts: a non-blocking sender whose peer reads slowly
// sees short sends and would-block results; every byte still arrives, once, in order.
TEST(PrinterSocketSend, PartlyTakenChunksAreSentOn)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so the system picks a free one at bind; getsockname then reads it back
    // into the same structure, which the connect below uses.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    ASSERT_EQ(::listen(listener, 1), 0);
    platform::Socket sender = platform::CreateTcpSocket();
    // Connecting before accept on the same thread does not block, because the listening socket's
    // backlog completes the connection.
    ASSERT_EQ(platform::ConnectSocket(sender, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const int receiver = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(receiver, 0);
    // Switched after the connect; on a non-blocking socket the connect itself could return before
    // the connection is made.
    ASSERT_TRUE(platform::SetSocketNonBlocking(sender, true));

    // Forty streams of 102400 bytes come to 4096000 bytes, far more than the reader takes in one
    // turn.
    std::string stream;
    for (int i = 0; i < 40; ++i)
        stream += PrinterStream();
    std::string got;
    // The reader runs beside the sender because SendAll needs the peer to make room. It appends to
    // got without a lock, so the main thread must not touch that string before the join.
    std::thread reader([&] {
        char buffer[65536];
        while (got.size() < stream.size()) {
            // Real time, since this test installs no virtual clock. The pause and the 64 KB buffer
            // limit how fast the peer drains, so the sender gets ahead of it.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const ssize_t n = ::recv(receiver, buffer, sizeof buffer, 0);
            // Ends the loop on a closed connection or an error, where it would otherwise spin
            // without got ever growing.
            if (n <= 0)
                break;
            got.append(buffer, static_cast<size_t>(n));
        }
    });
    // EXPECT rather than ASSERT: a return from here would destroy a thread that has not been
    // joined, and that terminates the whole program.
    EXPECT_EQ(platform::SendAll(sender, stream.data(), stream.size()), static_cast<int>(stream.size()));
    reader.join();
    EXPECT_TRUE(got == stream) << got.size() << " of " << stream.size();
    platform::CloseSocket(sender);
    ::close(receiver);
    ::close(listener);
}

}  // namespace
