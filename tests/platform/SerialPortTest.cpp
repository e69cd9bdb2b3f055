// Serial ports over a socat pseudo-terminal pair: the device-name mapping, line settings
// reaching the tty, bytes both ways and reads bounded by the read time-out.
#include "platform/SerialPort.h"

#include "platform/DevicePath.h"
#include "platform/LastError.h"
#include "platform/OutsideFiles.h"
#include "support/DeviceFolder.h"
#include "support/SocatPair.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

using platform::SerialLineSettings;
using platform::SerialParity;
using platform::SerialPort;

namespace {

// A socat pair with its second end held open by the test (the far side of the cable)
// and the device port name "COM3:" mapped to the first end.
class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pair.Ready()) << m_pair.Error();
        m_folder.WriteFile("Windows/qclient.ini", "[SerialPorts]\r\nCOM3:=" + m_pair.First() + "\r\n\\$device\\COM12=" +
                                                      m_pair.First() + "\r\n");
        m_far = ::open(m_pair.Second().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(m_far, 0);
        termios raw{};
        ASSERT_EQ(::tcgetattr(m_far, &raw), 0);
        ::cfmakeraw(&raw);
        ASSERT_EQ(::tcsetattr(m_far, TCSANOW, &raw), 0);
    }
    void TearDown() override
    {
        if (m_far >= 0)
            ::close(m_far);
    }

    // Reads at the far end until count bytes have come (or nothing more comes).
    std::string ReadFar(size_t count)
    {
        std::string got;
        char buffer[256];
        while (got.size() < count) {
            pollfd entry{m_far, POLLIN, 0};
            if (::poll(&entry, 1, 5000) <= 0)
                break;
            const ssize_t n = ::read(m_far, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }

    testing_support::SocatPair m_pair;
    DeviceFolder m_folder;
    int m_far = -1;
};

TEST(SerialPortNames, PortNumbersGiveDeviceNames)
{
    EXPECT_EQ(platform::SerialPortDeviceName(1), CString("COM1:"));
    EXPECT_EQ(platform::SerialPortDeviceName(9), CString("COM9:"));
    EXPECT_EQ(platform::SerialPortDeviceName(10), CString("\\$device\\COM10"));
}

TEST_F(SerialPortTest, UnmappedPortFailsWithAClearError)
{
    SerialPort port;
    platform::SetLastError(0);
    EXPECT_FALSE(port.Open(CString("COM5:")));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.ErrorText(),
              CString("The serial port COM5: has no host device in the [SerialPorts] section of the device settings!"));
    EXPECT_EQ(platform::GetLastError(), static_cast<uint32_t>(platform::kErrorFileNotFound));
}

// A name outside the map opens a file of the device for reading and writing: a file the
// program keeps (its settings, a database in use) is refused there as every writer refuses
// it, and stays as it was.
TEST_F(SerialPortTest, ADeviceFileTheProgramKeepsIsNoPort)
{
    m_folder.WriteFile("QClient.ini", "[A]\r\nB=1\r\n");
    platform::ProtectFile(platform::ResolvePath(u"\\QClient.ini"), platform::TargetRefusal::SettingsFile);
    for (const char16_t* name : {u"\\QClient.ini", u"\\qclient.INI", u"\\x\\..\\QCLIENT.ini"}) {
        SerialPort port;
        EXPECT_FALSE(port.Open(CString(name))) << CString(name).ToUtf8();
        EXPECT_EQ(platform::GetLastError(), static_cast<uint32_t>(platform::kErrorAccessDenied));
        EXPECT_NE(port.ErrorText().Find(u"settings file"), -1) << port.ErrorText().ToUtf8();
        EXPECT_EQ(port.Write("C=2\r\n", 5), -1);
    }
    EXPECT_EQ(m_folder.ReadFile("QClient.ini"), "[A]\r\nB=1\r\n");
    m_folder.WriteFile("Data.bin", "");
    SerialPort port;
    EXPECT_TRUE(port.Open(CString(u"\\Data.bin"))) << "another device file is still a port";
}

TEST_F(SerialPortTest, BothDeviceNameFormsReachTheMappedTty)
{
    for (int number : {3, 12}) {
        SerialPort port;
        ASSERT_TRUE(port.Open(platform::SerialPortDeviceName(number))) << port.ErrorText().ToUtf8();
        EXPECT_EQ(port.HostPath(), m_pair.First());
    }
}

TEST_F(SerialPortTest, LineSettingsReachTheTty)
{
    struct Case {
        SerialLineSettings settings;
        speed_t speed;
        bool parity, twoStops;
    };
    const Case cases[] = {
        {{9600, 8, SerialParity::None, 1}, B9600, false, false},
        {{19200, 7, SerialParity::Even, 2}, B19200, true, true},
        {{115200, 8, SerialParity::Odd, 1}, B115200, true, false},
    };
    // The test's own descriptor on the same tty reads back what the port set.
    const int observer = ::open(m_pair.First().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(observer, 0);
    SerialPort port;
    ASSERT_TRUE(port.Open(CString("COM3:"))) << port.ErrorText().ToUtf8();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.baudRate);
        ASSERT_TRUE(port.Configure(c.settings)) << port.ErrorText().ToUtf8();
        termios state{};
        ASSERT_EQ(::tcgetattr(observer, &state), 0);
        EXPECT_EQ(::cfgetospeed(&state), c.speed);
        // The pseudo-terminal driver forces 8 bits without parity onto its control
        // flags, so data bits and parity show only in the input checking flag here.
        EXPECT_EQ((state.c_iflag & INPCK) != 0, c.parity);
        EXPECT_EQ((state.c_cflag & CSTOPB) != 0, c.twoStops);
        EXPECT_EQ(state.c_iflag & (IXON | IXOFF), 0u) << "no software flow control";
        EXPECT_EQ(state.c_cflag & CRTSCTS, 0u) << "no hardware flow control";
    }
    // Zeros keep the rate.
    ASSERT_TRUE(port.Configure({0, 0, SerialParity::None, 0}));
    termios kept{};
    ASSERT_EQ(::tcgetattr(observer, &kept), 0);
    EXPECT_EQ(::cfgetospeed(&kept), static_cast<speed_t>(B115200));
    EXPECT_EQ(kept.c_iflag & INPCK, 0u) << "no parity means no parity checking";

    // Every rate the commands name, those without a Bxxx constant too (14400 never
    // opened a port once), read back through the kernel's termios2 on the far side;
    // a usual rate after one of them is the usual rate again.
    const int far = observer;
    for (int rate : {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000,
                     256000, 9600}) {
        ASSERT_TRUE(port.Configure({rate, 8, SerialParity::None, 1})) << rate << port.ErrorText().ToUtf8();
        EXPECT_EQ(platform::SerialLineSpeed(far), rate);
    }
    ::close(far);
    // A rate no line has fails clearly.
    EXPECT_FALSE(port.Configure({-5, 8, SerialParity::None, 1}));
    EXPECT_EQ(port.ErrorText(), CString("The baud rate -5 is not supported by the serial port!"));
    EXPECT_FALSE(port.Configure({9600, 9, SerialParity::None, 1}));
}

TEST_F(SerialPortTest, BytesTravelBothWays)
{
    SerialPort port;
    ASSERT_TRUE(port.Open(CString("COM3:"))) << port.ErrorText().ToUtf8();
    ASSERT_TRUE(port.Configure({9600, 8, SerialParity::None, 1}));
    const std::string out("\x16" "13" "0" "0003abc\x00\xFF\x17", 13);
    ASSERT_EQ(port.Write(out.data(), out.size()), static_cast<int>(out.size()));
    EXPECT_EQ(ReadFar(out.size()), out);

    const std::string in("OK\r\n\x00\x80", 6);
    ASSERT_EQ(::write(m_far, in.data(), in.size()), static_cast<ssize_t>(in.size()));
    port.SetReadTimeout(5000);
    std::string got;
    char buffer[64];
    while (got.size() < in.size()) {
        const int n = port.Read(buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        got.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, in);
}

// A line whose far end never reads: the drain ends (what the line holds stays queued for
// the far end) instead of holding the thread, and the line goes on working.
TEST_F(SerialPortTest, DrainEndsOnALineWhoseFarEndNeverReads)
{
    SerialPort port;
    ASSERT_TRUE(port.Open(CString("COM3:"))) << port.ErrorText().ToUtf8();
    ASSERT_TRUE(port.Configure({9600, 8, SerialParity::None, 1}));
    port.SetWriteTimeout(500);
    const std::string out(4096, 'x');
    ASSERT_GT(port.Write(out.data(), out.size()), 0);
    const auto start = std::chrono::steady_clock::now();
    port.Drain();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(port.Write("y", 1), 1);
}

TEST_F(SerialPortTest, ReadReturnsWhatArrivedAndTimesOutWhenNothingComes)
{
    SerialPort port;
    ASSERT_TRUE(port.Open(CString("COM3:"))) << port.ErrorText().ToUtf8();
    port.SetReadTimeout(300);
    ASSERT_EQ(::write(m_far, "ab", 2), 2);
    char buffer[16] = {};
    // Bytes that are there come back without waiting for the whole buffer.
    std::string got;
    while (got.size() < 2) {
        const int n = port.Read(buffer, sizeof buffer);
        ASSERT_GT(n, 0) << "the bytes written must arrive within the time-out";
        got.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, "ab");

    // A silent line: 0 once the time-out has passed, not before and not never.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_LT(waited, std::chrono::seconds(10));
}

TEST_F(SerialPortTest, ModemLinesOnAPseudoTerminalReportFailure)
{
    // A pseudo terminal has no DTR or RTS; the port says so instead of claiming success.
    SerialPort port;
    ASSERT_TRUE(port.Open(CString("COM3:")));
    EXPECT_FALSE(port.SetDtr(true));
    EXPECT_FALSE(port.ErrorText().IsEmpty());
    EXPECT_FALSE(port.SetRts(true));
}

TEST_F(SerialPortTest, ClosedPortRefusesIo)
{
    SerialPort port;
    ASSERT_TRUE(port.Open(CString("COM3:")));
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.Close());
    char byte = 0;
    EXPECT_EQ(port.Read(&byte, 1), -1);
    EXPECT_EQ(port.Write(&byte, 1), -1);
    EXPECT_EQ(port.ErrorText(), CString("The serial port is not open!"));
}

}  // namespace
