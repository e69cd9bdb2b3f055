// The GPS commands as a project runs them: MFACT rows on fixture pages open the receiver
// on a pseudo-terminal mapped to COM3:, read fixes into variables, compute distances and
// close the receiver; a Button's actions read a fix that the test's receiver sends.
#include "ActionRowsOnPage.h"

#include "controls/CMyButton.h"
#include "devices/links/GpsReceiver.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "support/SocatPair.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace {

using namespace on_page_test;

// Builds a framed sentence: the bytes of the body are XORed and the sum is written as two
// upper-case hex digits between "*" and CR LF. The "$" and "*" stay out of the sum, so the body
// "A" gives "$A*41".
std::string Sentence(const std::string& body)
{
    unsigned sum = 0;
    // The cast keeps a byte above 0x7F from being sign-extended, which would set high bits in the
    // sum and print more than two digits.
    for (const char c : body)
        sum ^= static_cast<unsigned char>(c);
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02X", sum);
    return "$" + body + "*" + digits + "\r\n";
}

const std::string kRmc = Sentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
const std::string kGga = Sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");

class GpsCommandsOnPageTest : public ActionRowsPageTest {
protected:
    // The order matters: the port map must be on disk before a page opens COM3:, and the far end
    // must be open and raw before the thread writes to it.
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        // A skip returns from here but TearDown still runs, with far at -1 and no thread started,
        // so it checks both.
        if (!pair.Ready())
            GTEST_SKIP() << "no socat pty pair: " << pair.Error();
        std::filesystem::create_directories(project.DeviceRoot() / "Windows");
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before any page reads it.
        std::ofstream(project.DeviceRoot() / "Windows" / "qclient.ini") << "[SerialPorts]\r\nCOM3:=" << pair.First()
                                                                         << "\r\n";
        // Without blocking: once the page has closed its port nobody reads, and a sender
        // stuck in a full line would never see its stop.
        far = ::open(pair.Second().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(far, 0);
        // Raw mode stops the terminal layer from echoing bytes or translating the CR LF that ends
        // each sentence.
        termios raw{};
        ::tcgetattr(far, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(far, TCSANOW, &raw);
        sender = std::thread([this] {
            while (!stop) {
                const std::string burst = kRmc + kGga;
                // EAGAIN means the line is full: this burst is dropped and a new one is tried
                // after the pause. Other errors end the thread.
                if (::write(far, burst.data(), burst.size()) < 0 && errno != EAGAIN)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    // The thread is joined before its descriptor is closed, so it cannot write to a closed or
    // reused number. A thread still joinable at destruction would end the whole program.
    void TearDown() override
    {
        stop = true;
        if (sender.joinable())
            sender.join();
        if (far >= 0)
            ::close(far);
        ActionRowsPageTest::TearDown();
    }

    testing_support::SocatPair pair;
    int far = -1;
    std::atomic<bool> stop{false};
    std::thread sender;
};

// The targets are filled by position: longitude comes first, then latitude, altitude, speed,
// course, date and time. LVAR(9) takes the satellites and LVAR(12) the fix flag.
constexpr const char16_t* kReadFields =
    u"0¤LVAR(1)¤LVAR(2)¤LVAR(3)¤LVAR(4)¤LVAR(5)¤LVAR(6)¤LVAR(7)¤LVAR(8)¤5¤LVAR(9)¤LVAR(10)¤LVAR(11)¤LVAR(12)";

TEST_F(GpsCommandsOnPageTest, OpenReadAndCloseIntoVariables)
{
    OpenProjectAndData();
    // A project with GPS_UNIT empty: 100000 units to the degree.
    state.flags.gpsUnitFactor = 100000;
    // Each command is followed by its own report row, so a later command cannot hide the ERRORCODE
    // of an earlier one.
    AddCasePage(1, {{173, Fields(u"3¤6¤2¤1¤1¤¤0")},
                    Report({u"ERRORCODE"}),
                    {174, Fields(kReadFields)},
                    Report({u"ERRORCODE", u"LVAR(1)", u"LVAR(2)", u"LVAR(3)", u"LVAR(4)", u"LVAR(5)", u"LVAR(6)",
                            u"LVAR(7)", u"LVAR(9)", u"LVAR(12)"}),
                    {175, u""},
                    Report({u"ERRORCODE"}),
                    {174, Fields(kReadFields)},
                    Report({u"ERRORCODE", u"ERRORMSG", u"LVAR(12)"})});
    const auto reports = RunCase(1);
    // An assertion, because the indexing below would run past the end of a shorter vector.
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0"}));
    // 01131.000 is 11 + 31/60 degrees, times 100000 gives 1151666.66667; 4807.038 is 48 + 7.038/60
    // = 48.1173, giving 4811730. The speed is 22.4 knots * 1.852 = 41.48, shown as 41, and 230394
    // becomes 20940323.
    EXPECT_EQ(reports[1], (std::vector<CString>{u"0", u"1151666.66667", u"4811730", u"545.4", u"41", u"084.4",
                                                u"20940323", u"123519", u"08", u"1"}))
        << Describe(reports[1]);
    EXPECT_EQ(reports[2], (std::vector<CString>{u"0"}));
    // After the close: not connected, and the fix flag of the earlier read stays.
    EXPECT_EQ(reports[3], (std::vector<CString>{u"-605", u"Not connected!", u"1"})) << Describe(reports[3]);
}

TEST_F(GpsCommandsOnPageTest, OpenChecksItsFieldsInOrder)
{
    OpenProjectAndData();
    // Most rows spoil one field. The second spoils several and must still report the port, which
    // shows it is checked first. "06" fails where "6" passes, so the baud field is not simply read
    // as a number. Port 4 is a valid number without a mapping, hence -602 instead of -601.
    struct Case {
        const char16_t* fields;
        const char16_t* code;
        const char16_t* message;
    } cases[] = {
        {u"100¤6¤2¤1¤1¤¤0", u"-601", u"Invalid COM port specified!"},
        {u"-1¤99¤9¤9¤1¤¤0", u"-601", u"Invalid COM port specified!"},
        {u"3¤16¤2¤1¤1¤¤0", u"-601", u"Invalid baud rate specified!"},
        {u"3¤06¤2¤1¤1¤¤0", u"-601", u"Invalid baud rate specified!"},
        {u"3¤6¤3¤1¤1¤¤0", u"-601", u"Invalid data bits specified!"},
        {u"3¤6¤2¤4¤1¤¤0", u"-601", u"Invalid parity specified!"},
        {u"4¤6¤2¤1¤1¤¤0", u"-602", u"Error opening COM port!"},
        // The port name wins over the number, which must still be valid.
        {u"99¤6¤2¤1¤1¤\"COM3:\"¤0", u"0", u""},
    };
    int pageId = 0;
    // Page ids start at 1, so page n runs cases[n - 1].
    for (const Case& c : cases)
        AddCasePage(++pageId, {{173, Fields(c.fields)}, Report({u"ERRORCODE", u"ERRORMSG"})});
    for (int page = 1; page <= pageId; ++page) {
        const auto report = LastReport(RunCase(page));
        EXPECT_EQ(report, (std::vector<CString>{cases[page - 1].code, cases[page - 1].message}))
            << Describe(report);
    }
    // The last case leaves the port open and no row closes it, so it is closed here, before the
    // fixture takes the pair down.
    GetGpsReceiver(state).Close();
}

TEST_F(GpsCommandsOnPageTest, DistanceInTheProjectsUnits)
{
    OpenProjectAndData();
    state.flags.gpsUnitFactor = 1;
    AddCasePage(1, {{176, Fields(u"0¤0¤1¤0¤LVAR(1)¤LVAR(2)")},
                    {176, Fields(u"12.5¤45.25¤12.5¤45.25¤LVAR(3)¤LVAR(4)")},
                    Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)", u"LVAR(4)"})});
    EXPECT_EQ(LastReport(RunCase(1)), (std::vector<CString>{u"111122.1977", u"270", u"0", u"0"}));
    // With 100000 units to the degree, a step of 100000 is the same one degree as the step of 1
    // above, so metres and course must not change.
    state.flags.gpsUnitFactor = 100000;
    AddCasePage(2, {{176, Fields(u"0¤0¤100000¤0¤LVAR(1)¤LVAR(2)")}, Report({u"LVAR(1)", u"LVAR(2)"})});
    EXPECT_EQ(LastReport(RunCase(2)), (std::vector<CString>{u"111122.1977", u"270"}));
}

// End to end: the user taps a Button whose actions open the receiver and read a fix.
TEST_F(GpsCommandsOnPageTest, AButtonReadsAFixIntoVariables)
{
    OpenProjectAndData();
    state.flags.gpsUnitFactor = 1;
    project.AddPage(1, u"Where", true, {{u"PAGEVN", u"X13"}});
    project.AddControl(1, 1, testing_support::kButtonControl, u"Locate",
                       {{u"PGDTXT", u"Locate"}, {u"PGDEVN", u"X1"}, {u"PGDYPS", u"10"}});
    project.AddAction(1, 1, u"X1", 1, 173, Fields(u"3¤6¤2¤1¤1¤¤0"));
    project.AddAction(1, 1, u"X1", 2, 174, Fields(kReadFields));
    project.AddAction(1, 1, u"X1", 3, kReportCode, Fields(u"ERRORCODE¤LVAR(1)¤LVAR(2)¤LVAR(7)¤LVAR(12)"));
    // These two rows belong to the page's own event: the first runs the tap check below, the
    // second closes the form so that RunCase can return.
    project.AddAction(1, -2, u"X13", 1, kCheckCode, u"tap");
    project.AddAction(1, -2, u"X13", 2, kCloseFormCode, u"");
    Check(u"tap", [](CMyFormDlg& page) {
        auto* button = page.Controls() != nullptr ? dynamic_cast<CMyButton*>(page.Controls()->FindControlById(1))
                                                  : nullptr;
        ASSERT_NE(button, nullptr);
        const ui::RECT rect = button->GetWindowRect();
        ui::TapAt(ui::POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
        // Dispatches the tap here, so the button's three actions run before the close row gets its
        // turn.
        ui::PumpMessages();
    });
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0", u"11.5166666667", u"48.1173", u"123519", u"1"}))
        << Describe(reports[0]);
    GetGpsReceiver(state).Close();
}

}  // namespace
