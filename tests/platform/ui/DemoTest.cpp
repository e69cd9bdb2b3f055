// A small order dialog built from the layer's windows, driven by taps and typed text as
// a person would drive it, then photographed: the picture is left in the build's test
// output folder (demo-order.png) for a look.
#include "UiTestSupport.h"

#include "platform/ui/Button.h"
#include "platform/ui/Display.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Input.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Static.h"
#include "support/BuildPaths.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace ui_test;

// A one-line input box: takes the focus when tapped, collects characters, shows a
// caret while it has the focus.
class InputBox : public Window {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case WM_LBUTTONDOWN:
            SetFocus();
            return 0;
        case WM_GETDLGCODE:
            // Asking for characters keeps typed letters in the box instead of letting the dialog
            // match them to button mnemonics such as the A of "&Add". Tab and Enter are not asked
            // for, so they stay with the dialog, which the test relies on.
            return DLGC_WANTCHARS | DLGC_HASSETSEL;
        case WM_CHAR: {
            CString text = GetWindowText();
            // Backspace arrives as character 0x08 and drops the last character; other control
            // characters below 0x20 leave the text as it was.
            if (wParam == 0x08)
                text = text.Left(text.GetLength() - 1);
            else if (wParam >= 0x20)
                text += static_cast<char16_t>(wParam);
            SetWindowText(text);
            Invalidate();
            return 0;
        }
        // Gaining and losing the focus both need a repaint, because the caret is drawn as part of
        // the picture in WM_PAINT.
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            Invalidate();
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(m_hWnd, &ps);
            const RECT client = GetClientRect();
            // The parent dialog is asked for the brush and colours. Rectangle then fills with that
            // brush and draws the outline with the current pen, which gives the frame whose left
            // edge the test samples.
            HBRUSH brush = GetControlColors(m_hWnd, dc, WM_CTLCOLOREDIT);
            SelectObject(dc, brush);
            Rectangle(dc, client.left, client.top, client.right, client.bottom);
            RECT text{client.left + 3, client.top, client.right - 3, client.bottom};
            SetBkMode(dc, TRANSPARENT);
            HFONT font = GetFont();
            if (font)
                SelectObject(dc, font);
            DrawText(dc, GetWindowText(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            // The extent is measured with the font selected above, so the caret lands one pixel
            // past the drawn text; with an empty text it stands at client.left + 4.
            if (::ui::GetFocus() == m_hWnd) {
                SIZE extent;
                GetTextExtentPoint32(dc, GetWindowText(), -1, &extent);
                MoveToEx(dc, text.left + extent.cx + 1, client.top + 3, nullptr);
                LineTo(dc, text.left + extent.cx + 1, client.bottom - 3);
            }
            EndPaint(m_hWnd, &ps);
            return 0;
        }
        default:
            return Window::WindowProc(message, wParam, lParam);
        }
    }
};

constexpr int kAddId = 100;

class OrderDialog : public Dialog {
public:
    OrderDialog()
    {
        // The template carries no controls; OnInitDialog makes them once the dialog's window
        // exists.
        SetTemplate(RECT{0, 0, 240, 294}, WS_POPUP | WS_CAPTION | WS_SYSMENU, u"New order");
    }
    BOOL OnInitDialog() override
    {
        // A negative height asks for a character height of 12 rather than a cell height.
        m_font = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
        // The order of creation is the tab order: from the input, Tab goes to Add and then OK. The
        // prompt and the list lack WS_TABSTOP and are passed over.
        prompt.Create(u"Quantity and item:", WS_VISIBLE, RECT{8, 8, 232, 24}, m_hWnd, 10);
        input.CreateEx(0, u"Input", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{8, 26, 160, 48}, m_hWnd, 11);
        add.Create(u"&Add", WS_VISIBLE | WS_TABSTOP, RECT{168, 26, 232, 48}, m_hWnd, kAddId);
        list.Create(u"", WS_VISIBLE | WS_BORDER, RECT{8, 56, 232, 200}, m_hWnd, 12);
        ok.Create(u"OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, RECT{88, 230, 152, 254}, m_hWnd, IDOK);
        for (Window* w : {static_cast<Window*>(&prompt), static_cast<Window*>(&input), static_cast<Window*>(&add),
                          static_cast<Window*>(&list), static_cast<Window*>(&ok)})
            w->SetFont(m_font, FALSE);
        return TRUE;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (LOWORD(wParam) == kAddId) {
            CString lines = list.GetWindowText();
            // The line break goes only between entries: the first gives "12 boxes", the second
            // appends "\r\n3 crates".
            if (!lines.IsEmpty())
                lines += u"\r\n";
            lines += input.GetWindowText();
            list.SetWindowText(lines);
            input.SetWindowText(u"");
            input.Invalidate();
            // Tapping Add moved the focus away from the input; returning it lets the next entry be
            // typed without another tap.
            input.SetFocus();
            return TRUE;
        }
        return Dialog::OnCommand(wParam, lParam);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The list is a static control too, so it must be picked out by its handle before the
        // general case below. The text background is set to the brush's colour, or the text would
        // stand on patches of another colour.
        if (message == WM_CTLCOLORSTATIC && HWND::FromParam(static_cast<uintptr_t>(lParam)) == list.GetSafeHwnd()) {
            SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 224));
            return reinterpret_cast<LRESULT>(m_listBrush);
        }
        if (message == WM_CTLCOLORSTATIC)
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
        return Dialog::WindowProc(message, wParam, lParam);
    }
    ~OrderDialog() override
    {
        // The window goes first, while the controls and the brush and font they paint with still
        // exist. The font is null if OnInitDialog never ran.
        DestroyWindow();
        DeleteObject(m_listBrush);
        if (m_font)
            DeleteObject(m_font);
    }

    StaticControl prompt;
    InputBox input;
    ButtonControl add;
    StaticControl list;
    ButtonControl ok;

private:
    HFONT m_font = nullptr;
    // The colour must match the one given to SetBkColor and the pixel the test expects. The dialog
    // owns this brush and deletes it in its destructor.
    HBRUSH m_listBrush = CreateSolidBrush(RGB(255, 255, 224));
};

POINT CentreOf(const Window& window)
{
    // These are screen coordinates, as TapAt is given; edges at 8 and 160 give a centre of 84.
    const RECT rect = window.GetWindowRect();
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

TEST(Demo, OrderDialogDrivenByStylusAndKeys)
{
    OrderDialog dialog;
    ASSERT_TRUE(dialog.CreateModeless());
    PumpMessages();

    TapAt(CentreOf(dialog.input));
    TypeText(u"12 boxes");
    TapAt(CentreOf(dialog.add));
    TypeText(u"3 crates");
    PressKey(VK_TAB);  // to the Add button
    // Space presses the focused button, so this entry reaches OnCommand by key where the first did
    // by tap.
    PressKey(VK_SPACE);
    TypeText(u"1 palletx");
    PressKey(VK_BACK);
    PumpMessages();

    EXPECT_EQ(dialog.list.GetWindowText(), CString(u"12 boxes\r\n3 crates"));
    EXPECT_EQ(dialog.input.GetWindowText(), CString(u"1 pallet"));
    EXPECT_EQ(GetFocus(), dialog.input.GetSafeHwnd());

    // The picture: caption bar, the yellow list, the input's black frame.
    const std::filesystem::path folder = QCLIENT_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(folder);
    const std::string picture = (folder / "demo-order.png").string();
    ASSERT_TRUE(SaveScreenshot(picture));
    EXPECT_GT(std::filesystem::file_size(picture), 500u);
    {
        // A picture cut short (as by a full disk) leaves the one before as it was and no
        // part of itself beside it.
        const auto before = std::filesystem::file_size(picture);
        testing_support::FileSizeLimit limit;
        // The limit lies well below the 500 bytes the picture was just shown to exceed, so the
        // second save cannot complete. It is lifted before the checks so that later files can be
        // written.
        ASSERT_TRUE(limit.Set(100));
        EXPECT_FALSE(SaveScreenshot(picture));
        ASSERT_TRUE(limit.Lift());
        EXPECT_EQ(std::filesystem::file_size(picture), before);
        int named = 0;
        // rfind from position 0 tests for a prefix, so a leftover with a suffix after the
        // picture's name would be counted as well.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            named += entry.path().filename().string().rfind("demo-order.png", 0) == 0 ? 1 : 0;
        EXPECT_EQ(named, 1);
    }
    EXPECT_EQ(GetScreenPixel(120, 5), GetSysColor(COLOR_ACTIVECAPTION));
    RECT list = dialog.list.GetWindowRect();
    // The bottom right corner is inside the border and clear of the two short lines of text, so it
    // shows the bare brush.
    EXPECT_EQ(GetScreenPixel(list.right - 3, list.bottom - 3), RGB(255, 255, 224));
    RECT input = dialog.input.GetWindowRect();
    EXPECT_EQ(GetScreenPixel(input.left, input.top + 5), RGB(0, 0, 0));
    ASSERT_TRUE(SaveWindowScreenshot(dialog.list, (folder / "demo-list.png").string()));

    // Enter on the input presses the default button, OK, which ends the dialog.
    PressKey(VK_RETURN);
    PumpMessages();
    EXPECT_FALSE(IsWindow(dialog.GetSafeHwnd()));
}

}  // namespace
