// The file open and save dialog over a temporary device root: browsing folders by
// taps, picking a file, the filters, typed names and paths, and the question before a
// file is replaced. Each test runs the dialog modally, as the file command does, and
// drives it from inside its loop (a message posted to the owner runs the script).
#include "UiTestSupport.h"

#include "platform/ui/Display.h"
#include "platform/ui/Edit.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PopupMenu.h"
#include "support/BuildPaths.h"
#include "support/DeviceFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace ui_test;

// A message in the application's own range, so it does not collide with system messages that reach
// the owner window.
constexpr UINT kRunScript = WM_APP + 7;

// A test fills in request and script and then calls Run, which comes back once the script has
// closed the dialog. The request carries data both ways: the proposal going in, the chosen path
// coming out.
class FileDialogFixture : public testing::Test {
protected:
    void SetUp() override
    {
        // The tests compare complete row lists, so a file added or renamed here changes their
        // expected values.
        root.WriteFile("My Documents/report.txt", "r");
        root.WriteFile("My Documents/photo.jpg", "p");
        root.WriteFile("My Documents/Sub/inner.txt", "i");
        root.WriteFile("Data/old.csv", "o");
        root.WriteFile("Data/notes.txt", "n");
        // The queued answers and the log live outside the fixture, so leftovers from an earlier
        // test are dropped first.
        ClearMessageBoxScript();
        TakeMessageBoxLog();
        ClearMenuScript();
        // Runs the script on the dialog that is active when the message arrives, and reports only
        // kRunScript as handled.
        owner.handler = [this](UINT message, WPARAM, LPARAM, LRESULT*) {
            if (message == kRunScript && script)
                script(*Current());
            return message == kRunScript;
        };
        ASSERT_TRUE(owner.Create(u"Probe", u"Page", WS_POPUP | WS_VISIBLE, Rect(0, 0, 240, 294), HWND(), 0));
        request.owner = owner;
        request.filter = u"All Files (*.*)|*.*||";
    }
    void TearDown() override { owner.DestroyWindow(); }

    // The dialog in front.
    static FileDialog* Current()
    {
        // Gives null when the active window is not a file dialog, for example while a message box
        // is in front.
        return dynamic_cast<FileDialog*>(Window::FromHandle(GetActiveWindow()));
    }
    static void TapRow(FileDialog& dialog, int row)
    {
        // Aims 30 pixels in from the left edge at half the row's height, then pumps so that the
        // dialog has reacted before the caller checks it.
        const RECT rect = dialog.GetRowRect(row);
        TapAt(POINT{rect.left + 30, (rect.top + rect.bottom) / 2});
        PumpMessages();
    }
    static void TapRow(FileDialog& dialog, const CString& name)
    {
        // Rows are looked up afresh on each call because every folder change refills the list. In
        // My Documents, "Sub" is row 1, after "..".
        const std::vector<CString> rows = dialog.GetRowNames();
        const auto found = std::find(rows.begin(), rows.end(), name);
        ASSERT_NE(found, rows.end()) << name.ToUtf8();
        TapRow(dialog, static_cast<int>(found - rows.begin()));
    }
    static CString NameField(FileDialog& dialog) { return GetWindowText(dialog.GetDlgItem(FileDialog::kNameId)); }
    BOOL Run(bool open)
    {
        // Posted, not sent: the message waits in the queue until the dialog's modal loop fetches
        // it. Sent directly, it would run the script before any dialog exists. The script has to
        // end the dialog, or the call below does not return.
        PostMessage(owner, kRunScript, 0, 0);
        return open ? GetOpenFileName(&request) : GetSaveFileName(&request);
    }

    // Declared first and so destroyed last, after the owner window and the script.
    DeviceFolder root;
    ProbeWindow owner;
    OpenFileName request;
    std::function<void(FileDialog&)> script;
};

TEST_F(FileDialogFixture, OpenBrowsesFoldersAndPicksAFileByTaps)
{
    script = [&](FileDialog& dialog) {
        EXPECT_EQ(dialog.GetFolder(), CString(u"\\My Documents"));  // the default folder
        // The order is the parent row, then folders, then files.
        EXPECT_EQ(dialog.GetRowNames(), (std::vector<CString>{u"..", u"Sub", u"photo.jpg", u"report.txt"}));
        EXPECT_FALSE(IsWindowEnabled(owner));
        TapRow(dialog, u"Sub");
        EXPECT_EQ(dialog.GetFolder(), CString(u"\\My Documents\\Sub"));
        EXPECT_EQ(dialog.GetRowNames(), (std::vector<CString>{u"..", u"inner.txt"}));
        TapRow(dialog, u"..");
        TapRow(dialog, u"..");
        EXPECT_EQ(dialog.GetFolder(), CString(u"\\"));
        // The root has no parent, so the ".." row is absent.
        EXPECT_EQ(dialog.GetRowNames(), (std::vector<CString>{u"Data", u"My Documents"}));
        TapRow(dialog, u"Data");
        // One tap opens a folder, but on a file it only fills the name field.
        TapRow(dialog, u"notes.txt");
        EXPECT_EQ(NameField(dialog), CString(u"notes.txt"));
        const std::filesystem::path folder = QCLIENT_TEST_OUTPUT_DIR;
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(SaveScreenshot((folder / "file-dialog-240.png").string()));
        TapRow(dialog, u"notes.txt");  // a second tap on the file confirms it
    };
    ASSERT_TRUE(Run(true));
    EXPECT_EQ(request.file, CString(u"\\Data\\notes.txt"));
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(FileDialogFixture, FiltersShowTheirFilesAndCanBeSwitched)
{
    // Descriptions and pattern lists alternate between bars, and a double bar ends the text.
    // "*.jpg; *.jpeg" gives two patterns with the blank after the semicolon removed.
    const std::vector<FileFilter> filters = ParseFileFilter(
        u"JPG (*.jpg;*.jpeg)|*.jpg; *.jpeg|PNG (*.png)|*.png|BMP (*.bmp)|*.bmp|GIF (*.gif)|*.gif|TIFF "
        u"(*.tiff)|*.tiff|All Files (*.*)|*.*||");
    ASSERT_EQ(filters.size(), 6u);
    EXPECT_EQ(filters[0].description, CString(u"JPG (*.jpg;*.jpeg)"));
    EXPECT_EQ(filters[0].patterns, (std::vector<CString>{u"*.jpg", u"*.jpeg"}));
    EXPECT_EQ(filters[5].patterns, (std::vector<CString>{u"*.*"}));
    // An empty filter text still yields one entry.
    EXPECT_EQ(ParseFileFilter(u"").size(), 1u);

    request.filter = u"JPG (*.jpg;*.jpeg)|*.jpg; *.jpeg|All Files (*.*)|*.*||";
    script = [&](FileDialog& dialog) {
        // Folders stay listed whatever the filter; only report.txt is hidden.
        EXPECT_EQ(dialog.GetRowNames(), (std::vector<CString>{u"..", u"Sub", u"photo.jpg"}));
        // Queued before the tap that opens the menu. Answer 2 takes the second filter, All Files,
        // which brings report.txt back.
        QueueMenuAnswer(2);
        const RECT type = Window::FromHandle(dialog.GetDlgItem(FileDialog::kTypeId))->GetWindowRect();
        TapAt(POINT{type.left + 5, type.top + 5});
        PumpMessages();
        EXPECT_EQ(dialog.GetRowNames(), (std::vector<CString>{u"..", u"Sub", u"photo.jpg", u"report.txt"}));
        // Wildcards typed as the name filter the list too.
        const RECT name = Window::FromHandle(dialog.GetDlgItem(FileDialog::kNameId))->GetWindowRect();
        TapAt(POINT{name.left + 5, name.top + 5});
        // The field holds the proposed name "unchanged". Shift+End selects from the tapped
        // position to the end, so the typed pattern replaces it.
        keybd_event(VK_SHIFT, 0, 0, 0);
        PressKey(VK_END);
        keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
        TypeText(u"*.txt");
        // With a wildcard in the name, Enter refills the list and leaves the dialog open.
        PressKey(VK_RETURN);
        PumpMessages();
        EXPECT_EQ(dialog.GetRowNames(), (std::vector<CString>{u"..", u"Sub", u"report.txt"}));
        PressKey(VK_ESCAPE);
        PumpMessages();
    };
    // Cancelling must leave this value as it was.
    request.file = u"unchanged";
    EXPECT_FALSE(Run(true));
    EXPECT_EQ(request.file, CString(u"unchanged"));
}

TEST_F(FileDialogFixture, SaveAsksBeforeReplacingAndTakesTypedNames)
{
    request.file = u"\\Data\\old.csv";  // proposes the folder and the name
    request.flags = OFN_OVERWRITEPROMPT;
    script = [&](FileDialog& dialog) {
        EXPECT_EQ(dialog.GetFolder(), CString(u"\\Data"));
        EXPECT_EQ(NameField(dialog), CString(u"old.csv"));
        EXPECT_EQ(GetFocus(), dialog.GetDlgItem(FileDialog::kNameId));
        // The answer is queued before Enter, since the question comes up while that key is being
        // processed.
        QueueMessageBoxAnswer(IDNO);
        PressKey(VK_RETURN);
        PumpMessages();
        const auto log = TakeMessageBoxLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].text, CString(u"old.csv already exists.\r\nDo you want to replace it?"));
        // The mask leaves only the button set, without icon or default button bits.
        EXPECT_EQ(log[0].type & MB_TYPEMASK, MB_YESNO);
        EXPECT_TRUE(IsWindow(dialog.GetSafeHwnd()));  // No: the dialog stays
        // Enter on the same name asks again; Yes now closes the dialog.
        QueueMessageBoxAnswer(IDYES);
        PressKey(VK_RETURN);
        PumpMessages();
    };
    ASSERT_TRUE(Run(false));
    EXPECT_EQ(request.file, CString(u"\\Data\\old.csv"));

    // A new name typed over the proposal needs no question; a missing folder is refused.
    TakeMessageBoxLog();
    request.file = u"\\Data\\old.csv";
    script = [&](FileDialog& dialog) {
        QueueMessageBoxAnswer(IDOK);
        // A relative name is resolved against the current folder, here \Data, which has no Missing
        // folder. The message shows only the last part.
        SetWindowText(dialog.GetDlgItem(FileDialog::kNameId), u"Missing\\x.txt");
        PressKey(VK_RETURN);
        PumpMessages();
        const auto log = TakeMessageBoxLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].text, CString(u"x.txt\r\nThe folder was not found."));
        EditControl* name = dynamic_cast<EditControl*>(Window::FromHandle(dialog.GetDlgItem(FileDialog::kNameId)));
        ASSERT_NE(name, nullptr);
        // Selects the whole text, so typing replaces it. The refused path did not change the
        // folder, hence \Data\new.txt below.
        name->SetSel(0, -1);
        TypeText(u"new.txt");
        PressKey(VK_RETURN);
        PumpMessages();
    };
    ASSERT_TRUE(Run(false));
    EXPECT_EQ(request.file, CString(u"\\Data\\new.txt"));
    EXPECT_TRUE(TakeMessageBoxLog().empty());

    // Without the flag an existing file is taken at once; names cannot climb above the root.
    request.flags = 0;
    // From \My Documents the first ".." reaches the root and the other two stay there, which
    // leaves \Data\notes.txt.
    request.file = u"..\\..\\..\\Data\\notes.txt";
    request.initialDir = u"\\My Documents";
    script = [&](FileDialog&) {
        PressKey(VK_RETURN);
        PumpMessages();
    };
    ASSERT_TRUE(Run(false));
    EXPECT_EQ(request.file, CString(u"\\Data\\notes.txt"));
    EXPECT_TRUE(TakeMessageBoxLog().empty());
}

TEST_F(FileDialogFixture, OpenRefusesAMissingFileWhenItMustExist)
{
    request.flags = OFN_FILEMUSTEXIST;
    request.initialDir = u"\\Data";
    request.file = u"nothere.txt";
    script = [&](FileDialog& dialog) {
        QueueMessageBoxAnswer(IDOK);
        PressKey(VK_RETURN);
        PumpMessages();
        const auto log = TakeMessageBoxLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].text, CString(u"nothere.txt\r\nThe file was not found."));
        // Enter on a folder of the list opens it.
        SetFocus(dialog.GetDlgItem(FileDialog::kListId));
        // The first Down selects the top row, and Enter then moves from \Data to the root.
        PressKey(VK_DOWN);  // ".."
        PressKey(VK_RETURN);
        PumpMessages();
        EXPECT_EQ(dialog.GetFolder(), CString(u"\\"));
        PressKey(VK_ESCAPE);
        PumpMessages();
    };
    EXPECT_FALSE(Run(true));
    EXPECT_EQ(request.file, CString(u"nothere.txt"));
}

}  // namespace
