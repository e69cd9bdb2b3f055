// The clipboard text command (125) as a project runs it: Unicode text first, else the
// 8-bit text a byte per character, stored raw; no text or a clipboard held by another
// thread fails and stores nothing, and the clipboard is free afterwards.
#include "NetCommandsTestSupport.h"

#include "foundation/SystemHelpers.h"
#include "platform/LastError.h"
#include "platform/ui/Clipboard.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace net_test;

// Runs command 125 inside a one-page project and checks what lands in LVAR(1) and which error row
// follows. The table test queues all its cases as rows of one page, with a Check step filling the
// clipboard just before each command, then matches reports and errors to the cases by index. The
// other test has a second thread keep the clipboard open for the whole run.
void PutOnClipboard(ui::UINT format, const std::vector<uint8_t>& bytes)
{
    ASSERT_TRUE(ui::OpenClipboard(ui::HWND()));
    ui::EmptyClipboard();
    ui::SetClipboardData(format, bytes.data(), bytes.size());
    ui::CloseClipboard();
}

// Low byte first, then a two-byte zero: u"Yes" becomes 59 00 65 00 73 00 00 00, and an empty text
// is still two bytes long, not an empty buffer.
std::vector<uint8_t> UnicodeBytes(const std::u16string& text)
{
    std::vector<uint8_t> bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

class ClipboardTest : public NetCommandsTest {};

TEST_F(ClipboardTest, TextsAreStoredRawAndMissingTextFails)
{
    struct Case {
        ui::UINT format;
        std::vector<uint8_t> bytes;
        CString stored;
        bool fails;
    };
    const Case cases[] = {
        {ui::CF_UNICODETEXT, UnicodeBytes(u"Yes"), u"Yes", false},
        {ui::CF_UNICODETEXT, UnicodeBytes(u""), u"", false},
        {ui::CF_TEXT, {0x43, 0x61, 0x66, 0xE9, 0}, u"Caf\u00E9", false},
        {ui::CF_BITMAP, {'B', 'M', 0, 0}, u"before", true},
    };
    std::vector<Row> rows;
    int index = 0;
    for (const Case& c : cases) {
        // The old value makes a store visible: an empty text must replace it with "", while the
        // bitmap case must leave it.
        rows.push_back({33, Fields(u"LVAR(1)¤1¤\"before\"")});
        // The lambda runs later, inside RunCase, and reaches c by reference, so cases has to
        // outlive that call.
        rows.push_back(Check(u"clipboard" + IntToString(index++), [&c](CMyFormDlg&) {
            PutOnClipboard(c.format, c.bytes);
            // What an earlier command left behind (a regression: it became the reason).
            platform::SetLastError(platform::kErrorAlreadyExists);
        }));
        rows.push_back({125, u"LVAR(1)"});
        rows.push_back(Error());
        rows.push_back(Report({u"LVAR(1)"}));
        rows.push_back(Check(u"free" + IntToString(index), [](CMyFormDlg&) {
            // The command left the clipboard closed: another opener gets it.
            std::thread other([] {
                EXPECT_TRUE(ui::OpenClipboard(ui::HWND()));
                ui::CloseClipboard();
            });
            other.join();
        }));
    }
    AddCasePage(1, rows);
    OpenProjectAndData();
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(reports[i], std::vector<CString>{cases[i].stored}) << i;
        if (cases[i].fails) {
            ASSERT_EQ(errors[i].size(), 3u);
            EXPECT_EQ(errors[i][0], CString(u"-1"));
            // The reason is 1168, not the already-exists error planted just before the command.
            EXPECT_EQ(errors[i][1],
                      CString(u"Unable to retrieve clipboard data or no data found!\r\nElement not found.\r\n(1168)"));
            EXPECT_EQ(errors[i][2], CString(u"1.1109"));
        } else {
            EXPECT_EQ(errors[i], Success()) << i;
        }
    }
}

TEST_F(ClipboardTest, ClipboardHeldByAnotherThreadFailsToOpen)
{
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    bool release = false;
    // The clipboard is opened before held is set, so once the main thread sees held, it is taken.
    // The wait gives up the mutex while sleeping, which lets the main thread set release.
    std::thread holder([&] {
        ui::OpenClipboard(ui::HWND());
        std::unique_lock guard(lock);
        held = true;
        changed.notify_all();
        changed.wait(guard, [&] { return release; });
        ui::CloseClipboard();
    });
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return held; });
    }
    platform::SetLastError(platform::kErrorAccessDenied);
    const CString denied = GetLastErrorText(false);
    AddCasePage(1, {{33, Fields(u"LVAR(1)¤1¤\"before\"")}, {125, u"LVAR(1)"}, Error(), Report({u"LVAR(1)"})});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    {
        std::lock_guard guard(lock);
        release = true;
    }
    changed.notify_all();
    // Joined before any assertion: a failed ASSERT returns at once, and destroying a joinable
    // thread ends the process.
    holder.join();
    EXPECT_EQ(errors, (std::vector<ErrorRow>{Expect(-1, u"Error opening clipboard!\r\n" + denied, u"1.1108")}));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::vector<CString>{u"before"});
}

}  // namespace
