// Headless, nobody to answer: each dialog a command opens for a person (the on-screen
// keyboard, the numeric keypad, the date, time and date-and-time dialogs of command 39,
// the system and the project's popup menu of command 35) and the keyboard of a print's
// text prompt (command 4) takes the answer it announces on standard error and closes, so
// the page's actions go on. The fault: the keyboard and the keypad swallowed the OK the
// run sent them and waited for ever; popup menus waited for a tap.
#include "SystemCommandTestSupport.h"

#include "platform/Diagnostics.h"
#include "platform/ui/Display.h"
#include "runtime/AppState.h"
#include "support/TempDir.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace system_test {
namespace {

constexpr int kInputDialogCode = 39;
constexpr int kPopupMenuCode = 35;
constexpr int kPrintCode = 4;

struct DialogCase {
    const char* name;
    std::vector<Row> rows;
    std::vector<std::string> told;     // blocks standard error must hold, in order
    std::vector<CString> record;       // ERRORCODE, ERRORMSG and the target after the rows
};

class UnattendedDialogsTest : public SystemCommandsTest {
protected:
    // VAR(n) set to a text before the dialog opens with it.
    Row SetVariable(int index, const CString& text)
    {
        return Check(u"set VAR(" + IntToString(index) + u") " + text,
                     [this, index, text](CMyFormDlg&) { state.globals.MainTable().Set(index, text, true, 1); });
    }
};

bool HoldsInOrder(const std::string& text, const std::vector<std::string>& parts)
{
    size_t at = 0;
    for (const std::string& part : parts) {
        at = text.find(part, at);
        if (at == std::string::npos)
            return false;
        at += part.size();
    }
    return true;
}

TEST_F(UnattendedDialogsTest, EveryDialogTakesTheAnswerItAnnouncesAndCloses)
{
    ASSERT_TRUE(ui::IsUnattended());
    state.messages.SetDefaultPrintMessages();
    project.Insert(u"MFPRT", {{u"PRTNUM", u"3"}, {u"PRTNOM", u"File"}, {u"PRTPRT", u"-4"}});
    std::filesystem::create_directories(project.DeviceRoot() / "Shop");
    std::filesystem::create_directories(project.DeviceRoot() / "QClient");
    std::ofstream(project.DeviceRoot() / "Shop" / "prompt.txt", std::ios::binary)
        << "<PR 8><PP 80 0 0 0 0 0><SQ 1>\"select 'Dear [Customer name]'\"</SQ><EF>";
    const Row custom = Check(u"custom popup", [this](CMyFormDlg&) { state.popupMenu.custom = true; });
    const std::vector<DialogCase> cases = {
        {"keyboard",
         {SetVariable(1, u"typed before"), {kInputDialogCode, Fields(u"1¤¤¤¤VAR(1)¤¤¤¤¤¤¤¤\"Name\"")}},
         {"dialog \"Name\"\n  nobody to answer: OK (default)\n"},
         {u"0", u"", u"typed before"}},
        {"keypad",
         {SetVariable(1, u"42"), {kInputDialogCode, Fields(u"2¤0¤100¤¤VAR(1)¤¤¤¤¤¤¤¤\"Count\"")}},
         {"dialog \"Count\"\n  nobody to answer: OK (default)\n"},
         {u"0", u"", u"42"}},
        // The keypad refuses a value beyond its maximum: its box says so, and the dialog
        // then cancels rather than wait.
        {"keypad refusing its value",
         {SetVariable(1, u"420"), {kInputDialogCode, Fields(u"2¤0¤100¤¤VAR(1)¤¤¤¤¤¤¤¤\"Count\"")}},
         {"dialog \"Count\"\n", "  Invalid value!\n  Maximum value is 100!\n",
          "  nobody to answer: Cancel (default)\n"},
         {u"-8", u"User canceled!", u"420"}},
        {"date",
         {SetVariable(1, u"20240229"), {kInputDialogCode, Fields(u"3¤¤¤¤VAR(1)¤¤¤¤¤¤¤\"YYYYMMDD\"¤\"Day\"")}},
         {"dialog \"Day\"\n  nobody to answer: OK (default)\n"},
         {u"0", u"", u"20240229"}},
        {"time",
         {SetVariable(1, u"0745"), {kInputDialogCode, Fields(u"4¤¤¤¤VAR(1)¤¤¤¤¤¤¤\"HHMM\"¤\"Hour\"")}},
         {"dialog \"Hour\"\n  nobody to answer: OK (default)\n"},
         {u"0", u"", u"0745"}},
        {"date and time",
         {SetVariable(1, u"202402290745"),
          {kInputDialogCode, Fields(u"5¤¤¤¤VAR(1)¤¤¤¤¤¤¤\"YYYYMMDDHHMI\"¤\"When\"")}},
         {"dialog \"When\"\n  nobody to answer: OK (default)\n"},
         {u"0", u"", u"202402290745"}},
        {"system popup menu",
         {SetVariable(1, u"kept"), {kPopupMenuCode, Fields(u"\"Apple\"¦\"Pear\"")}},
         {"popup menu\n  Apple\n  Pear\n  nobody to answer: none chosen (default)\n"},
         {u"0", u"", u"kept"}},
        // The system menu cuts its items at every separator; the project's popup keeps a
        // part that opens a single quote up to its closing quote.
        {"system popup menu with a quote in an item",
         {SetVariable(1, u"kept"), {kPopupMenuCode, Fields(u"'\"A\"¦\"B\"'")}},
         {"popup menu\n  '\"A\"\n  B\"\n  nobody to answer: none chosen (default)\n"},
         {u"0", u"", u"kept"}},
        {"project popup menu with a quoted item",
         {SetVariable(1, u"kept"), custom, {kPopupMenuCode, Fields(u"'\"A\"¦\"B\"'")}},
         {"popup menu\n  '\"A\"\x04" "\"B\"'\n  nobody to answer: none chosen (default)\n"},
         {u"0", u"", u"kept"}},
        {"project popup menu",
         {SetVariable(1, u"kept"), custom, {kPopupMenuCode, Fields(u"\"Apple\"¦\"\"¦\"Pear\"")}},
         {"popup menu\n  Apple\n  Pear\n  nobody to answer: none chosen (default)\n"},
         {u"0", u"", u"kept"}},
        // The text prompt of a print's query: its box, then the keyboard with an empty
        // value; the query runs with the empty answer and the label is written.
        {"print with a text prompt",
         {SetVariable(1, u"printed"),
          {kPrintCode, Fields(u"PRT(3)¤\"prompt.txt\"¤¤¤¤¤¤1¤\"\\Shop\\out.prn\"¤¤")}},
         {"message box \"", "  Customer name\n", "  answer: OK (default)\n", "dialog \"",
          "  nobody to answer: OK (default)\n"},
         {u"0", u"", u"printed"}},
    };
    int pageId = 0;
    for (const DialogCase& c : cases) {
        std::vector<Row> rows = c.rows;
        rows.push_back(Report({u"ERRORCODE", u"ERRORMSG", u"VAR(1)"}));
        AddCasePage(++pageId, rows);
    }
    OpenProjectAndData();
    state.folders.applicationFolder = u"\\Shop";
    state.folders.workingFolder = u"\\QClient";
    pageId = 0;
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        const Reports reports = RunCase(++pageId);
        // The lines go out through the program's writer of standard error: all of them first.
        platform::FlushDiagnostics(std::chrono::seconds(10), std::chrono::seconds(10));
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(LastReport(reports), c.record) << Describe(LastReport(reports));
        EXPECT_TRUE(HoldsInOrder(told, c.told)) << told;
        state.popupMenu.custom = false;
    }
    EXPECT_TRUE(std::filesystem::exists(project.DeviceRoot() / "Shop" / "out.prn")) << "the print ended unwritten";
}

}  // namespace
}  // namespace system_test
