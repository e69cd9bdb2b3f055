// The GPS receiver on a real port: a socat pseudo-terminal pair mapped to a COM name,
// sentences written by the test at the far end as a receiver sends them; a device path
// under the device root for a name outside the port map; and readers on several threads
// with open and close in between, which wait for a running read.
#include "devices/links/GpsReceiver.h"
#include "platform/DevicePath.h"
#include "support/SocatPair.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Sentence(const std::string& body)
{
    unsigned sum = 0;
    for (const char c : body)
        sum ^= static_cast<unsigned char>(c);
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02X", sum);
    return "$" + body + "*" + digits + "\r\n";
}

const std::string kRmc = Sentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
const std::string kGga = Sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
const std::string kNoFix = Sentence("GPRMC,123520,V,,,,,,,230394,,");

// A receiver at the far end of a pty pair: sends its sentences every 20 ms until stopped.
class SimulatedReceiver {
public:
    explicit SimulatedReceiver(const std::string& path) : m_descriptor(::open(path.c_str(), O_RDWR | O_NOCTTY))
    {
        termios raw{};
        ::tcgetattr(m_descriptor, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(m_descriptor, TCSANOW, &raw);
    }
    ~SimulatedReceiver()
    {
        Stop();
        ::close(m_descriptor);
    }
    bool Ready() const { return m_descriptor >= 0; }
    void Send(std::vector<std::string> sentences)
    {
        Stop();
        m_stop = false;
        m_thread = std::thread([this, sentences] {
            while (!m_stop) {
                for (const std::string& sentence : sentences) {
                    if (::write(m_descriptor, sentence.data(), sentence.size()) < 0)
                        return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    int m_descriptor;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class GpsReceiverTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!pair.Ready())
            GTEST_SKIP() << "no socat pty pair: " << pair.Error();
        device.WriteFile("Windows/qclient.ini", "[SerialPorts]\r\nCOM3:=" + pair.First() + "\r\n");
        root = std::make_unique<platform::ScopedDeviceRoot>(device.Path());
        far = std::make_unique<SimulatedReceiver>(pair.Second());
        ASSERT_TRUE(far->Ready());
    }

    testing_support::SocatPair pair;
    testing_support::TempDir device;
    std::unique_ptr<platform::ScopedDeviceRoot> root;
    std::unique_ptr<SimulatedReceiver> far;
};

TEST_F(GpsReceiverTest, AFixFromTheMappedPortInTheProjectsUnits)
{
    double factor = 100000;
    GpsReceiver receiver(factor);
    ASSERT_EQ(receiver.Open(3, 4800, 2, 1, 1, CString()), CString());
    far->Send({kRmc, kGga});
    GpsFixTexts fix;
    ASSERT_TRUE(receiver.GetFix(fix, 5)) << receiver.ErrorMessage().ToUtf8();
    EXPECT_EQ(fix.latitude, CString(u"4811730"));
    EXPECT_EQ(fix.longitude, CString(u"1151666.66667"));
    EXPECT_EQ(fix.satellites, CString(u"08"));
    EXPECT_EQ(fix.block.ToUtf8(), kRmc + kGga);
    // The factor is read where it lives: a project with GPS_UNIT 1 changes it.
    factor = 1;
    ASSERT_TRUE(receiver.GetFix(fix, 5));
    EXPECT_EQ(fix.latitude, CString(u"48.1173"));
    EXPECT_EQ(receiver.Close(), CString());
}

TEST_F(GpsReceiverTest, NoFixBeforeTheTimeOutKeepsTheLastBlock)
{
    GpsReceiver receiver;
    ASSERT_EQ(receiver.Open(3, 4800, 2, 1, 1, CString()), CString());
    far->Send({kNoFix, kGga});
    GpsFixTexts fix;
    EXPECT_FALSE(receiver.GetFix(fix, 1));
    EXPECT_EQ(receiver.ErrorCode(), -1);
    EXPECT_EQ(receiver.ErrorMessage(), CString(u"Error reading GPS position! Unable to determine position!"));
    EXPECT_EQ(receiver.ErrorLocation(), CString(u"4.3"));
    EXPECT_EQ(fix.block.ToUtf8(), kNoFix + kGga);
    EXPECT_TRUE(fix.latitude.IsEmpty());
    // A silent receiver with a time-out of 0 fails too.
    far->Stop();
    EXPECT_FALSE(receiver.GetFix(fix, 0));
    EXPECT_TRUE(fix.block.IsEmpty());
}

TEST_F(GpsReceiverTest, NotConnectedBeforeOpenAndAfterClose)
{
    GpsReceiver receiver;
    EXPECT_FALSE(receiver.ReadFix(5));
    EXPECT_EQ(receiver.ErrorCode(), -605);
    EXPECT_EQ(receiver.ErrorMessage(), CString(u"Not connected!"));
    EXPECT_EQ(receiver.ErrorLocation(), CString(u"4.1"));
    ASSERT_EQ(receiver.Open(3, 4800, 2, 1, 1, CString()), CString());
    EXPECT_EQ(receiver.Close(), CString());
    EXPECT_FALSE(receiver.ReadFix(5));
    EXPECT_EQ(receiver.ErrorCode(), -605);
}

// A reopen that fails leaves the receiver open without a port: the next read tries the
// recorded name again and reports the port as lost.
TEST_F(GpsReceiverTest, AFailedReopenIsReportedByTheNextRead)
{
    GpsReceiver receiver;
    ASSERT_EQ(receiver.Open(3, 4800, 2, 1, 1, CString()), CString());
    EXPECT_EQ(receiver.Open(5, 4800, 2, 1, 1, CString()), CString(u"Error opening COM port!"));
    EXPECT_TRUE(receiver.IsOpen());
    EXPECT_FALSE(receiver.ReadFix(1));
    EXPECT_EQ(receiver.ErrorCode(), -602);
    EXPECT_EQ(receiver.ErrorMessage(), CString(u"Error opening COM port!"));
    EXPECT_EQ(receiver.ErrorLocation(), CString(u"4.2"));
    // Opened again on a good port, it reads.
    ASSERT_EQ(receiver.Open(3, 4800, 2, 1, 1, CString()), CString());
    far->Send({kRmc, kGga});
    EXPECT_TRUE(receiver.ReadFix(5));
}

TEST_F(GpsReceiverTest, NamesOutsideThePortMapAreDevicePathsUnderTheRoot)
{
    GpsReceiver receiver;
    // An unmapped COM name and a host device spelled as a device path are not opened.
    EXPECT_EQ(receiver.Open(4, 4800, 2, 1, 1, CString()), CString(u"Error opening COM port!"));
    EXPECT_EQ(receiver.Open(3, 4800, 2, 1, 1, CString(u"\\dev\\null")), CString(u"Error opening COM port!"));
    EXPECT_FALSE(receiver.IsOpen());
    // A pipe under the device root is read as the port.
    const std::filesystem::path pipe = device.Path() / "GPS" / "nmea";
    std::filesystem::create_directories(pipe.parent_path());
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(receiver.Open(0, 4800, 2, 1, 1, CString(u"\\GPS\\NMEA")), CString());
    SimulatedReceiver writer(pipe.string());
    writer.Send({kRmc, kGga});
    GpsFixTexts fix;
    ASSERT_TRUE(receiver.GetFix(fix, 5));
    EXPECT_EQ(fix.latitude, CString(u"48.1173"));
    writer.Stop();
    EXPECT_EQ(receiver.Close(), CString());
}

// Reads on two threads are serialised; close and open wait for a running read instead
// of pulling the port from under it.
TEST_F(GpsReceiverTest, ReadersOnSeveralThreadsAndACloseThatWaits)
{
    GpsReceiver receiver;
    ASSERT_EQ(receiver.Open(3, 4800, 2, 1, 1, CString()), CString());
    far->Send({kRmc, kGga});
    std::atomic<int> fixes{0};
    std::vector<std::thread> readers;
    for (int n = 0; n < 2; ++n) {
        readers.emplace_back([&] {
            for (int round = 0; round < 3; ++round) {
                GpsFixTexts fix;
                if (receiver.GetFix(fix, 5) && fix.latitude == CString(u"48.1173"))
                    ++fixes;
            }
        });
    }
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(fixes.load(), 6);

    // A read of a silent port runs up to its time-out; close waits for it to end. (A
    // close that came first makes the read fail with -605 at once: tried again then.)
    far->Stop();
    bool readFirst = false;
    for (int attempt = 0; attempt < 20 && !readFirst; ++attempt) {
        ASSERT_EQ(receiver.Open(3, 4800, 2, 1, 1, CString()), CString());
        std::atomic<bool> started{false};
        std::thread reader([&] {
            started = true;
            receiver.ReadFix(1);
        });
        while (!started)
            std::this_thread::yield();
        // Time for the reader to take the receiver, generous for a loaded machine.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(receiver.Close(), CString());
        // The read's own failure is recorded before it lets the receiver go, so a close
        // that waited finds it there. (A flag the reader set after ReadFix returned could
        // still be unset here: the fault of an earlier form of this test.)
        const int32_t codeAtClose = receiver.ErrorCode();
        reader.join();
        readFirst = receiver.ErrorCode() == -1;
        if (readFirst) {
            EXPECT_EQ(codeAtClose, -1);
        }
    }
    EXPECT_TRUE(readFirst);
    EXPECT_EQ(receiver.Open(3, 4800, 2, 1, 1, CString()), CString());
}

}  // namespace
