// Command 602 on a page of the action interpreter: the file dialog driven by keys typed
// ahead, the chosen path stored unchanged into the target, and the failures recorded in
// the run's error record (cancel, kind 10, a target that cannot be resolved).
#include "controls/FileOpenCommand.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"
#include "support/DeviceFolder.h"
#include "support/FakeCommandPage.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using testing_support::FakeCommandPage;

struct CommandRun {
    CString kind;
    CString proposed;
    CString target;
    ui::UINT keyTypedAhead;  // 0: none
    int32_t errorCode;
    const char16_t* errorMessage;
    const char16_t* stored;  // VAR(5) afterwards
};

TEST(FileOpenCommand, StoresThePickedPathOrRecordsTheFailure)
{
    DeviceFolder root;
    std::ofstream(root.Path() / "old.txt") << "x";
    const CommandRun runs[] = {
        {u"10", u"", u"VAR(5)", 0, -1, u"No file picked!", u"before"},
        {u"7", u"", u"VAR(5)", ui::VK_ESCAPE, -1, u"No file picked!", u"before"},  // kind 7 is kind 1
        {u"2", u"\\new.txt", u"VAR(5)", ui::VK_RETURN, 0, u"", u"\\new.txt"},
        // A target that names nothing stores nothing; the record is cleared all the same.
        {u"2", u"\\new.txt", u"VAR(5000)", ui::VK_RETURN, 0, u"", u"before"},
    };
    for (const CommandRun& run : runs) {
        FakeCommandPage page;
        page.globals.MainTable().Set(5, u"before", true, 1);
        page.errors.code = -99;
        auto context = page.MakeContext();
        CommandArgs args;
        args.actionId = 42;
        args.parameters = run.kind + u"\x02" + run.proposed + u"\x02" + run.target;
        args.context = context.get();
        if (run.keyTypedAhead != 0)
            ui::PressKey(run.keyTypedAhead);
        RunFileOpenDialog(page, ui::HWND(), args);
        EXPECT_EQ(page.errors.code, run.errorCode) << run.kind.ToUtf8() << " " << run.target.ToUtf8();
        EXPECT_EQ(page.errors.message, CString(run.errorMessage));
        if (run.errorCode != 0) {
            EXPECT_EQ(page.errors.location, CString(u"1.2275"));
            EXPECT_EQ(page.errors.actionId, 42);
        }
        EXPECT_EQ(page.globals.MainTable().GetValue(5), CString(run.stored));
    }
}

}  // namespace
