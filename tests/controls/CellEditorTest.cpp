// The key-forwarding edit and list windows and the Table's in-place cell editor, on
// headless windows of their own: key releases reach the owner and are still handled;
// the editor starts selected, widens up to the Table's edge, and reports Escape as a
// cancel and Enter (with the end-by-Enter flag) with its text, then goes away.
#include "ControlTestSupport.h"

#include "controls/CInPlaceEdit.h"
#include "controls/KeyForwardingWindows.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/ListView.h"

#include <functional>
#include <memory>
#include <optional>

namespace controls_test {
namespace {

// A top-level window that records the notifications and key releases it receives.
class Host : public ui::Window {
public:
    // Holds copies of the notification's fields, because the structure behind lParam belongs to
    // the sender and need not outlive the call. A missing text records a null pszText, which tells
    // a cancel apart from an end with an empty text.
    struct EndEdit {
        ui::WPARAM sender = 0;
        ui::HWND from;
        ui::UINT_PTR fromId = 0;
        int item = 0;
        int subItem = 0;
        std::optional<CString> text;
    };
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override
    {
        if (message == ui::WM_NOTIFY) {
            const auto* info = reinterpret_cast<const ui::NMLVDISPINFO*>(lParam);
            if (info->hdr.code == ui::LVN_ENDLABELEDIT) {
                // Item fields are read only now that the code has matched; for another
                // notification the cast would read a structure that may not be there.
                EndEdit end{wParam, info->hdr.hwndFrom, info->hdr.idFrom, info->item.iItem, info->item.iSubItem, {}};
                if (info->item.pszText != nullptr)
                    end.text = CString(info->item.pszText, info->item.cchTextMax);
                ends.push_back(end);
                // Called after the record is stored and still inside the sender's call, so a
                // handler that deletes the editor leaves the report intact.
                if (onEnd)
                    onEnd();
            }
        }
        // Only recorded, not swallowed: the message goes on to the base class like the others.
        if (message == ui::WM_KEYUP)
            keyUps.push_back(static_cast<int>(wParam));
        return ui::Window::WindowProc(message, wParam, lParam);
    }
    std::vector<EndEdit> ends;
    std::function<void()> onEnd;
    std::vector<int> keyUps;
};

class CellEditorTest : public testing::Test {
protected:
    // Order matters: the table is a child of the host, which is where the end-of-edit
    // notifications arrive, and it gets its font before an editor is made, since the editor is
    // expected to show that font.
    void SetUp() override
    {
        ASSERT_TRUE(pages_test::EnsureHeadlessDisplay());
        ASSERT_TRUE(host.Create(u"HOST", u"", ui::WS_POPUP | ui::WS_VISIBLE, ui::RECT{0, 0, 240, 200}, ui::HWND(), 0));
        ASSERT_TRUE(table.Create(u"TABLE", u"", ui::WS_CHILD | ui::WS_VISIBLE, ui::RECT{0, 0, 200, 120},
                                 host.GetSafeHwnd(), kTableId));
        font = ui::CreateFont(-12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
        table.SetFont(font, ui::FALSE);
        ui::PumpMessages();
    }
    // The font goes last, after the windows that use it. One test has destroyed the table by
    // itself, so this also runs on a table whose window is gone.
    void TearDown() override
    {
        table.DestroyWindow();
        host.DestroyWindow();
        ui::DeleteObject(font);
        ui::PumpMessages();
    }
    // Given to the table as its child id and expected back as the WPARAM of each end-of-edit
    // report.
    static constexpr int kTableId = 77;
    Host host;
    Host table;
    ui::HFONT font = nullptr;
};

TEST_F(CellEditorTest, EscapeCancelsAndEnterEndsWithTheText)
{
    struct Case {
        char16_t key;
        std::optional<CString> text;
        uint8_t endedByEnter;
    };
    // Escape (27) must report no text although a character was typed; Enter (13) must report the
    // edited text and set the flag.
    for (const Case& c : {Case{27, std::nullopt, 0}, Case{13, CString(u"abcz"), 1}}) {
        // Declared before the editor, which holds its address, so that it outlives the editor.
        uint8_t endedByEnter = 0;
        host.ends.clear();
        CInPlaceEdit editor(3, 2, u"abc", table, ui::RECT{40, 20, 120, 40}, &endedByEnter);
        ASSERT_TRUE(editor.Create(ui::WS_VISIBLE | ui::ES_AUTOHSCROLL, 1002));
        const ui::HWND window = editor.GetSafeHwnd();
        EXPECT_EQ(ui::GetFocus(), window);
        EXPECT_EQ(editor.GetFont(), font) << "the Table's font";
        int start = -1;
        int end = -1;
        editor.GetSel(start, end);
        EXPECT_EQ(start, 0);
        EXPECT_EQ(end, 3) << "the whole text is selected";
        // Drops the selection and puts the caret at the end, so the typed z is appended and gives
        // "abcz". With the whole text still selected it would replace "abc".
        editor.SetSel(3, 3);
        editor.SendMessage(ui::WM_CHAR, u'z', 0);
        editor.SendMessage(ui::WM_CHAR, c.key, 0);
        ui::PumpMessages();
        EXPECT_FALSE(ui::IsWindow(window)) << "the editor's window goes at the end";
        EXPECT_EQ(ui::GetFocus(), table.GetSafeHwnd());
        EXPECT_EQ(endedByEnter, c.endedByEnter);
        ASSERT_EQ(host.ends.size(), 1u) << int(c.key);
        const Host::EndEdit& report = host.ends[0];
        EXPECT_EQ(report.sender, static_cast<ui::WPARAM>(kTableId));
        EXPECT_EQ(report.from, table.GetSafeHwnd());
        // The report mixes two windows: hwndFrom is the table, while idFrom is the editor's own id
        // from Create.
        EXPECT_EQ(report.fromId, 1002u);
        EXPECT_EQ(report.item, 3);
        EXPECT_EQ(report.subItem, 2);
        EXPECT_EQ(report.text, c.text);
    }
}

TEST_F(CellEditorTest, ALongTextWidensTheEditorUpToTheTablesEdge)
{
    // The cell is 40 wide (120 to 160) in a table 200 wide, so the editor can grow to 80 at most.
    CInPlaceEdit editor(0, 1, CString(), table, ui::RECT{120, 20, 160, 40});
    ASSERT_TRUE(editor.Create(ui::WS_VISIBLE | ui::ES_AUTOHSCROLL, 1002));
    auto width = [&] { return editor.GetWindowRect().Width(); };
    editor.SendMessage(ui::WM_CHAR, u'a', 0);
    EXPECT_EQ(width(), 40) << "a short text fits the cell";
    int last = width();
    // Typed after the single "a" above, hence the doubled letter in the final text, "aa much
    // longer...".
    const CString typed = u"a much longer text than the cell";
    for (char16_t unit : typed.Str()) {
        editor.SendMessage(ui::WM_CHAR, unit, 0);
        EXPECT_GE(width(), last);
        last = width();
    }
    const ui::RECT rect = editor.GetWindowRect();
    const ui::RECT tableRect = table.GetWindowRect();
    EXPECT_EQ(rect.left - tableRect.left, 120) << "the left edge stays";
    EXPECT_EQ(rect.right, tableRect.right) << "no wider than the Table";
    EXPECT_EQ(rect.Height(), 20);
    editor.EndEditing();  // the Table ends it itself (a header tap)
    ASSERT_EQ(host.ends.size(), 1u);
    EXPECT_EQ(host.ends[0].text, CString(u"aa much longer text than the cell"));
}

TEST_F(CellEditorTest, TheEditorIsFinishedOnlyAfterTheHandlerReturned)
{
    auto editor = std::make_unique<CInPlaceEdit>(0, 0, u"abc", table, ui::RECT{10, 10, 100, 30});
    ASSERT_TRUE(editor->Create(ui::WS_VISIBLE, 1002));
    EXPECT_FALSE(editor->Finished());
    // Optional, so that a handler that never ran (no value) is not mistaken for one that saw
    // false.
    std::optional<bool> finishedInHandler;
    host.onEnd = [&] { finishedInHandler = editor->Finished(); };
    editor->EndEditing();
    EXPECT_EQ(finishedInHandler, std::optional<bool>(false));
    EXPECT_TRUE(editor->Finished());

    // The handler may delete the editor (its page closes): the end goes on quietly.
    editor = std::make_unique<CInPlaceEdit>(0, 0, u"abc", table, ui::RECT{10, 10, 100, 30});
    ASSERT_TRUE(editor->Create(ui::WS_VISIBLE, 1002));
    const ui::HWND window = editor->GetSafeHwnd();
    // Deletes the editor while its EndEditing is still on the stack. After the notification
    // returns, EndEditing must therefore not touch any member of the object.
    host.onEnd = [&] { editor.reset(); };
    host.ends.clear();
    editor->EndEditing();
    EXPECT_EQ(host.ends.size(), 1u);
    EXPECT_FALSE(ui::IsWindow(window));
    // The handler captures this test's locals by reference, and the host outlives them, so it is
    // removed before they go.
    host.onEnd = nullptr;

    // A window that could not be made leaves a finished editor.
    CInPlaceEdit orphan(0, 0, u"abc", table, ui::RECT{10, 10, 100, 30});
    // With its parent window gone the editor cannot be created, which forces the failure path.
    table.DestroyWindow();
    EXPECT_FALSE(orphan.Create(ui::WS_VISIBLE, 1002));
    EXPECT_TRUE(orphan.Finished());
}

TEST_F(CellEditorTest, DeleteReachesTheEditorBeforeAnyDialogProcessing)
{
    CInPlaceEdit editor(0, 0, u"abc", table, ui::RECT{10, 10, 100, 30});
    ASSERT_TRUE(editor.Create(ui::WS_VISIBLE | ui::ES_AUTOHSCROLL, 1002));
    editor.SetSel(0, 0);
    // The message is never dispatched, so the deletion checked below can only come from
    // PreTranslateMessage itself. Key 46 is Delete; with the caret at 0 it removes the "a" and
    // leaves "bc".
    ui::MSG msg;
    msg.hwnd = editor.GetSafeHwnd();
    msg.message = ui::WM_KEYDOWN;
    msg.wParam = 46;
    EXPECT_TRUE(editor.PreTranslateMessage(&msg)) << "taken by the editor";
    EXPECT_EQ(editor.GetWindowText(), CString(u"bc"));
    msg.wParam = u'A';
    EXPECT_FALSE(editor.PreTranslateMessage(&msg)) << "other keys go their usual way";
}

TEST_F(CellEditorTest, KeyReleasesReachTheOwnerAndAreStillHandled)
{
    // Parent and owner are different windows here, so a release recorded by the table proves that
    // it was sent to the owner.
    KeyForwardingEdit edit;
    ASSERT_TRUE(edit.Create(ui::WS_CHILD | ui::WS_VISIBLE, ui::RECT{10, 130, 100, 150}, host.GetSafeHwnd(), 5));
    edit.SetOwner(table.GetSafeHwnd());
    ui::SetFocus(edit.GetSafeHwnd());
    ui::PumpMessages();
    ui::PressKey(0x41);
    ui::PumpMessages();
    EXPECT_EQ(table.keyUps, std::vector<int>{0x41});
    EXPECT_EQ(edit.GetWindowText(), CString(u"a")) << "the edit still handles its keys";

    KeyForwardingListBox list;
    ASSERT_TRUE(list.Create(ui::WS_CHILD | ui::WS_VISIBLE | ui::LBS_NOTIFY, ui::RECT{110, 130, 200, 190},
                            host.GetSafeHwnd(), 6));
    for (const char16_t* text : {u"one", u"two", u"three"})
        list.AddString(text);
    list.SetOwner(table.GetSafeHwnd());
    list.SetCurSel(0);
    ui::SetFocus(list.GetSafeHwnd());
    ui::PumpMessages();
    ui::PressKey(ui::VK_DOWN);
    ui::PumpMessages();
    // The table's record still holds the edit's release from above, so the list adds just one
    // entry.
    EXPECT_EQ(table.keyUps, (std::vector<int>{0x41, static_cast<int>(ui::VK_DOWN)}));
    EXPECT_EQ(list.GetCurSel(), 1) << "the list still moves its selection";
}

}  // namespace
}  // namespace controls_test
