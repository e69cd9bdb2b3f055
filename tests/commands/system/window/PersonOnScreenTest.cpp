// What a person does at the device, on a real display: the page runs in the screen
// window on a virtual X server of its own (RunOnXvfb.sh) with no window manager, and
// the keys and the stylus come through XTest as a keyboard and a pointer would send them.
// - Tab and Shift+Tab with the press and release queued together, 5 ms and 60 ms apart
//   (the server's own delays, no sleeps here), and a burst of Tab, letter, Tab: the focus
//   order, the typed text and the user's Shift state read back.
// - The page's scroll bar: the thumb dragged (the page follows while the stylus is held,
//   then stays at the release), the down arrow held, the track held below the thumb.
// - A Table of 5,000 rows: its thumb dragged to a marked row, which then shows.
// Each wait lasts until the state is reached, with a generous overall time-out as the
// only fail-safe.
#include "SystemCommandTestSupport.h"
#include "XPerson.h"
#include "XScreenPicture.h"

#include "pages/ControlContainer.h"
#include "platform/ui/Input.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WindowInternal.h"

#include <QCoreApplication>
#include <QWindow>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace system_test {
namespace {

constexpr uint32_t kTabSym = 0xff09;
constexpr uint32_t kShiftSym = 0xffe1;
constexpr uint32_t kLetterASym = 0x61;
constexpr uint32_t kLetterBSym = 0x62;

// The steps of a held press, run by a timer of the page's thread: they run inside the
// scroll bar's own loop while the stylus is down. A step that returns false runs again.
std::vector<std::function<bool()>>& Script()
{
    static std::vector<std::function<bool()>> steps;
    return steps;
}

void RunScript(ui::HWND, ui::UINT, ui::UINT_PTR id, ui::DWORD)
{
    if (Script().empty()) {
        ui::KillTimer(ui::HWND(), id);
        return;
    }
    if (Script().front()())
        Script().erase(Script().begin());
}

class PersonOnScreenTest : public SystemCommandsTest {
protected:
    void TearDown() override
    {
        Script().clear();
        SystemCommandsTest::TearDown();
    }
    XScreenPicture m_screen;
    XPerson m_person{m_screen.Connection()};
};

// ---- Tab translation ---------------------------------------------------------------------------------------

TEST_F(PersonOnScreenTest, TabsAtEveryPaceMoveTheFocusOnceAndGiveTheUsersShiftBack)
{
    ASSERT_TRUE(m_screen.Ready()) << "no X server";
    for (int index = 0; index < 4; ++index)
        project.AddControl(1, 11 + index, testing_support::kInputControl, u"Field" + IntToString(index),
                           {{u"PGDXPS", u"10"}, {u"PGDYPS", IntToString(10 + index * 30)}, {u"PGDWDT", u"120"},
                            {u"PGDHGT", u"24"}, {u"PGDBDR", u"1"}});
    enum Pace { Together, FiveMs, SixtyMs, Burst };
    struct Case {
        const char* name;
        Pace pace;
    } cases[] = {{"queued together", Together}, {"5 ms apart", FiveMs}, {"60 ms apart", SixtyMs},
                 {"Tab, letter, Tab at once", Burst}};
    std::vector<std::string> failures;
    AddCasePage(1, {Check(u"drive", [&](CMyFormDlg& page) {
        std::vector<ui::HWND> fields;
        for (int index = 0; index < 4; ++index)
            fields.push_back(page.Controls()->FindControlById(11 + index)->GetWindow()->GetSafeHwnd());
        auto field = [&](int index) { return fields[static_cast<size_t>((index + 8) % 4)]; };
        for (const bool shift : {false, true}) {
            for (const Case& c : cases) {
                const std::string name = std::string(c.name) + (shift ? ", Shift+Tab" : ", Tab");
                SCOPED_TRACE(name);
                for (ui::HWND f : fields)
                    ui::SetWindowText(f, u"");
                // On a page Tab moves forwards in the focus order, Shift+Tab backwards.
                const int start = shift ? 3 : 0;
                const int step = shift ? -1 : 1;
                ui::SetFocus(field(start));
                ui::PumpMessages();
                if (shift)
                    m_person.Key(kShiftSym, true);
                const uint32_t apart = c.pace == FiveMs ? 5 : c.pace == SixtyMs ? 60 : 0;
                m_person.Key(kTabSym, true);
                m_person.Key(kTabSym, false, apart);
                int moves = 1;
                if (c.pace == Burst) {
                    m_person.Key(kLetterASym, true);
                    m_person.Key(kLetterASym, false);
                    m_person.Key(kTabSym, true);
                    m_person.Key(kTabSym, false);
                    moves = 2;
                }
                m_person.Flush();
                const CString letter = shift ? u"A" : u"a";
                const bool reached = ServeUntil([&] {
                    return ui::GetFocus() == field(start + step * moves) &&
                           (c.pace != Burst || ui::GetWindowText(field(start + step)) == letter);
                });
                EXPECT_TRUE(reached) << "the focus stands on field " << ((start + step * moves + 8) % 4);
                if (shift) {
                    // The user still holds Shift: it is down, then comes up with the key.
                    EXPECT_TRUE(ServeUntil([] { return ui::GetKeyState(ui::VK_SHIFT) < 0; }));
                    m_person.Key(kShiftSym, false);
                    m_person.Flush();
                }
                EXPECT_TRUE(ServeUntil([] { return ui::GetAsyncKeyState(ui::VK_SHIFT) >= 0; })) << "Shift stuck down";
                // A letter typed now comes out as the user's Shift says, where the focus is.
                const ui::HWND focus = ui::GetFocus();
                const CString before = ui::GetWindowText(focus);
                m_person.Key(kLetterBSym, true);
                m_person.Key(kLetterBSym, false);
                m_person.Flush();
                EXPECT_TRUE(ServeUntil([&] { return ui::GetWindowText(focus) != before; }));
                EXPECT_EQ(ui::GetWindowText(focus), before + u"b") << "Shift is up again";
                EXPECT_EQ(ui::GetFocus(), field(start + step * moves)) << "no Tab ran backwards afterwards";
                EXPECT_EQ(ui::GetWindowText(field(start)), CString()) << "nothing typed stays behind";
                if (testing::Test::HasFailure())
                    failures.push_back(name);
            }
        }
    })},
                u"X13", {{u"PAGFSC", u"0"}, {u"PAGTBR", u"0"}, {u"PAGSBR", u"0"}});
    OpenProjectAndData();
    RunCase(1);
    EXPECT_TRUE(failures.empty());
}

// ---- Scroll bars -------------------------------------------------------------------------------------------

// The middle of the window's vertical scroll bar across, and the points of its parts.
struct BarPoints {
    int x = 0;
    ui::detail::ScrollBarGeometry geometry;
    ui::POINT Thumb() const
    {
        return {x, geometry.trackStart + geometry.thumbOffset + geometry.thumbLength / 2};
    }
    ui::POINT DownArrow() const { return {x, geometry.trackStart + geometry.track + 4}; }
    ui::POINT TrackEnd() const { return {x, geometry.trackStart + geometry.track - 2}; }
};

BarPoints VerticalBarOf(ui::HWND window)
{
    BarPoints points;
    ui::RECT client;
    ui::GetClientRect(window, &client);
    ui::POINT corner{client.right, 0};
    ui::ClientToScreen(window, &corner);
    points.x = corner.x + ui::GetScreenProfile().scrollBarSize / 2;
    EXPECT_TRUE(ui::detail::GetScrollBarGeometry(window, ui::SB_VERT, &points.geometry));
    return points;
}

TEST_F(PersonOnScreenTest, ThePagesThumbDragsItsArrowAndTrackRepeatWhileHeld)
{
    ASSERT_TRUE(m_screen.Ready()) << "no X server";
    std::vector<std::string> notes;
    AddCasePage(1, {Check(u"drive", [&](CMyFormDlg& page) {
        const ui::HWND window = page.GetSafeHwnd();
        auto position = [&] { return page.verticalScrollPosition; };
        auto held = [&] { return ui::GetCapture() == window; };

        // The thumb: taken at its middle, moved down by 40 then 80 pixels.
        BarPoints bar = VerticalBarOf(window);
        ASSERT_GT(bar.geometry.max, 0) << "the page scrolls";
        const ui::POINT thumb = bar.Thumb();
        const int halfway = bar.geometry.PositionAt(bar.geometry.thumbOffset + 40);
        const int end = bar.geometry.PositionAt(bar.geometry.thumbOffset + 80);
        ASSERT_LT(halfway, end);
        int seenWhileHeld = -1;
        m_person.MoveTo(thumb);
        Script() = {
            [&] { return held(); },
            [&] {
                m_person.MoveTo({thumb.x, thumb.y + 40});
                return true;
            },
            [&] { return position() == halfway; },
            [&] {
                m_person.MoveTo({thumb.x, thumb.y + 80});
                return true;
            },
            [&] {
                if (position() != end)
                    return false;
                seenWhileHeld = position();
                m_person.Button(false);
                return true;
            },
        };
        ui::SetTimer(ui::HWND(), 0, 20, RunScript);
        m_person.Button(true);
        EXPECT_TRUE(ServeUntil([&] { return Script().empty() && !held(); })) << "the thumb drag did not end";
        EXPECT_EQ(seenWhileHeld, end) << "the page followed the thumb while it was held";
        EXPECT_EQ(position(), end) << "and stays where it was let go";
        int scrollInfo = ui::GetScrollPos(window, ui::SB_VERT);
        EXPECT_EQ(scrollInfo, end);

        // The down arrow held: the page goes on moving a line at a time.
        const int from = position();
        bar = VerticalBarOf(window);
        m_person.MoveTo(bar.DownArrow());
        Script() = {
            [&] { return held(); },
            [&] {
                if (position() < from + 30)
                    return false;
                m_person.Button(false);
                return true;
            },
        };
        ui::SetTimer(ui::HWND(), 0, 20, RunScript);
        m_person.Button(true);
        EXPECT_TRUE(ServeUntil([&] { return Script().empty() && !held(); })) << "the held arrow did not repeat";
        EXPECT_GE(position(), from + 30);

        // The track held below the thumb, from the top: page after page until the thumb
        // is under the stylus, at the end of the page.
        page.OnVScroll(ui::SB_THUMBPOSITION, 0);
        ASSERT_EQ(position(), 0);
        bar = VerticalBarOf(window);
        m_person.MoveTo(bar.TrackEnd());
        Script() = {
            [&] { return held(); },
            [&] {
                if (position() != bar.geometry.max - bar.geometry.page + 1)
                    return false;
                m_person.Button(false);
                return true;
            },
        };
        ui::SetTimer(ui::HWND(), 0, 20, RunScript);
        m_person.Button(true);
        EXPECT_TRUE(ServeUntil([&] { return Script().empty() && !held(); })) << "the held track did not reach the end";
        EXPECT_EQ(position(), bar.geometry.max - bar.geometry.page + 1);
    })},
                u"X13",
                {{u"PAGFSC", u"1"}, {u"PAGHGT", u"620"}, {u"PAGTBR", u"0"}, {u"PAGSBR", u"0"}, {u"PAGVSC", u"1"},
                 {u"PAGBCR", u"200200200"}});
    OpenProjectAndData();
    RunCase(1);
}

TEST_F(PersonOnScreenTest, ATablesThumbDraggedToAMarkedRowOfFiveThousandShowsIt)
{
    ASSERT_TRUE(m_screen.Ready()) << "no X server";
    constexpr int kRows = 5000;
    constexpr int kMarked = 2500;
    project.AddDataTable(1, u"ART", {testing_support::DataColumn{u"COD", 1, u"20", u"0", true},
                                     testing_support::DataColumn{u"QTY", 2}});
    project.QueryData(u"Begin");
    for (int row = 0; row < kRows; ++row)
        project.InsertDataRow(u"ART", {{u"COD", CString::Formatted(u"R%04d", row)},
                                       {u"QTY", row == kMarked ? CString(u"999") : CString(u"1")}});
    project.QueryData(u"Commit");
    project.AddControl(1, 10, testing_support::kTableControl, u"Items",
                       {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", u"COD"}, {u"PGDSHD", u"1"},
                        {u"PGDXPS", u"5"}, {u"PGDYPS", u"5"}, {u"PGDWDT", u"220"}, {u"PGDHGT", u"300"}});
    int order = 0;
    for (const char16_t* column : {u"COD", u"QTY"})
        project.Insert(u"MFPTD", {{u"PTDIDC", u"10"}, {u"PTDPAR", u"0"}, {u"PTDORD", IntToString(++order)},
                                  {u"PTDIDP", u"ART"}, {u"PTDSCI", column}, {u"PTDTXT", column},
                                  {u"PTDWDT", u"90"}, {u"PTDVSB", u"1"}, {u"PTDIPT", order == 1 ? u"1" : u"2"}});
    AddCasePage(1, {{21, Fields(u"1¤0¤2")}, Check(u"drive", [&](CMyFormDlg& page) {
        const ui::HWND table = page.Controls()->FindControlById(10)->GetWindow()->GetSafeHwnd();
        ASSERT_TRUE(ServeUntil([&] { return ui::SendMessage(table, ui::LVM_GETITEMCOUNT, 0, 0) == kRows; }))
            << "the Table was not filled";
        auto top = [&] { return static_cast<int>(ui::SendMessage(table, ui::LVM_GETTOPINDEX, 0, 0)); };
        const int shown = static_cast<int>(ui::SendMessage(table, ui::LVM_GETCOUNTPERPAGE, 0, 0));
        ASSERT_GT(shown, 0);
        const BarPoints bar = VerticalBarOf(table);
        // The place of the thumb in the track that shows the marked row.
        int offset = -1;
        for (int o = 0; o <= bar.geometry.track - bar.geometry.thumbLength && offset < 0; ++o) {
            const int first = bar.geometry.PositionAt(o);
            if (first <= kMarked && kMarked < first + shown)
                offset = o;
        }
        ASSERT_GE(offset, 0) << "no place of the thumb shows the marked row";
        const int target = bar.geometry.PositionAt(offset);
        const ui::POINT thumb = bar.Thumb();
        const ui::POINT to{thumb.x, thumb.y + offset - bar.geometry.thumbOffset};
        m_person.MoveTo(thumb);
        int seenWhileHeld = -1;
        Script() = {
            [&] { return ui::GetCapture() == table; },
            [&] {
                m_person.MoveTo({to.x, (thumb.y + to.y) / 2});
                return true;
            },
            [&] { return top() != 0; },
            [&] {
                m_person.MoveTo(to);
                return true;
            },
            [&] {
                if (top() != target)
                    return false;
                seenWhileHeld = top();
                m_person.Button(false);
                return true;
            },
        };
        ui::SetTimer(ui::HWND(), 0, 20, RunScript);
        m_person.Button(true);
        EXPECT_TRUE(ServeUntil([&] { return Script().empty() && ui::GetCapture() != table; }))
            << "the Table never reached row " << target;
        EXPECT_EQ(seenWhileHeld, target) << "the rows followed the thumb while it was held";
        EXPECT_EQ(top(), target);
        char16_t text[32] = {};
        ui::LVITEM item;
        item.iSubItem = 1;
        item.pszText = text;
        item.cchTextMax = 32;
        ui::SendMessage(table, ui::LVM_GETITEMTEXT, static_cast<ui::WPARAM>(kMarked), reinterpret_cast<ui::LPARAM>(&item));
        EXPECT_EQ(CString(text), CString(u"999")) << "the marked row";
        EXPECT_LE(top(), kMarked);
        EXPECT_LT(kMarked, top() + shown) << "the marked row shows";
    })},
                u"X13", {{u"PAGFSC", u"0"}, {u"PAGTBR", u"0"}, {u"PAGSBR", u"0"}});
    OpenProjectAndData();
    RunCase(1);
}

}  // namespace
}  // namespace system_test
