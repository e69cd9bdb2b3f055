// The info dialog: its controls (the product picture among them), the texts it fills in
// from QClient.ini, and the paint that draws every static's text (hidden statics
// included) on a white background with the static's own alignment and wrapping.
#include "runtime/InfoDialog.h"

#include "foundation/IniFile.h"
#include "platform/Resources.h"
#include "platform/ui/Button.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Static.h"
#include "runtime/ProgramPictures.h"

#include <memory>

namespace {

// 160 by 140 dialog units.
constexpr int kWidth = 240;
constexpr int kHeight = 228;
// The class name makeStatic creates its controls with and OnPaint compares against; if the two
// differ, the texts are not drawn.
const CString kStaticClass = u"static";

}  // namespace

InfoDialog::InfoDialog(ui::HWND parent) : Dialog(parent)
{
    SetTemplate(ui::RECT{0, 0, kWidth, kHeight}, ui::WS_POPUP | ui::WS_CAPTION | ui::WS_SYSMENU, CString());
}

InfoDialog::~InfoDialog()
{
    // The window goes first because its picture control still shows m_picture; the bitmap is
    // deleted once nothing displays it.
    DestroyWindow();
    if (m_picture != nullptr)
        ui::DeleteObject(m_picture);
}

void InfoDialog::CreateControls()
{
    // The product picture: a bitmap static without id; a picture that cannot be read
    // leaves it empty.
    if (const auto image = platform::DecodeBitmapResource(FindProgramBitmap(kInfoPictureBitmap))) {
        std::vector<uint32_t> pixels;
        pixels.reserve(image->pixels.size());
        // Clears the top byte of each pixel, the alpha, and keeps the 24 colour bits: 0xFF336699
        // becomes 0x00336699.
        for (uint32_t pixel : image->pixels)
            pixels.push_back(pixel & 0x00FFFFFF);
        m_picture = ui::CreateBitmapFromPixels(image->width, image->height, pixels);
    }
    auto picture = std::make_unique<ui::StaticControl>();
    picture->Create(CString(), ui::WS_VISIBLE | ui::SS_BITMAP, kPictureRect, m_hWnd, static_cast<ui::UINT>(-1));
    picture->SetBitmap(m_picture);
    AdoptChild(std::move(picture));
    // The statics keep the class name "static" that the paint looks for.
    auto makeStatic = [this](int id, ui::DWORD style, const ui::RECT& rect, const CString& text) {
        auto control = std::make_unique<ui::StaticControl>();
        // Calls the base class Create so that the class name can be given here. No WS_VISIBLE is
        // passed, so these statics stay hidden and do not draw themselves; OnPaint puts their
        // texts on the dialog in their place.
        control->Window::Create(kStaticClass, text, ui::WS_CHILD | style, rect, m_hWnd, static_cast<ui::UINT>(id));
        AdoptChild(std::move(control));
    };
    makeStatic(kVersionId, ui::SS_RIGHT, ui::RECT{90, 64, 228, 80}, CString());
    makeStatic(-1, ui::SS_LEFT, ui::RECT{10, 82, 228, 98}, CString(u"________________________________"));
    // The labels lie 32 pixels apart and are 30 high: their tops are 102, 134 and 166, which
    // leaves a gap of 2 between them.
    for (int i = 0; i < 3; ++i)
        makeStatic(kLabelIds[i], ui::SS_CENTER, ui::RECT{10, 102 + i * 32, 228, 132 + i * 32}, CString());
    auto button = std::make_unique<ui::ButtonControl>();
    button->Create(CString(u"OK"), ui::WS_VISIBLE | ui::WS_TABSTOP, ui::RECT{170, 10, 230, 34}, m_hWnd, kOkButtonId);
    AdoptChild(std::move(button));
}

ui::BOOL InfoDialog::OnInitDialog()
{
    Dialog::OnInitDialog();
    // Has to come before the texts are set below, because SetDlgItemText finds a control by its
    // id.
    CreateControls();
    ShowWindow(ui::SW_SHOWNORMAL);
    SetWindowText(CString(u"Quorvel - Info"));
    SetDlgItemText(kOkButtonId, CString(u"OK"));
    SetDlgItemText(kVersionId, CString(u"V4.0.0 2020-01-27"));
    IniFile ini;
    ini.SetFileName((appState ? appState->workingFolder : CString()) + CString(u"\\QClient.ini"));
    ini.SetProgramSettings();
    const CString keys[3] = {u"Label1", u"Label2", u"Label3"};
    // Without a state the labels are set to empty texts and the ini file is not asked for them; a
    // key missing from the file gives an empty label too.
    for (int i = 0; i < 3; ++i)
        SetDlgItemText(kLabelIds[i], appState ? ini.GetString(u"ROzedor", keys[i], CString()) : CString());
    ui::RECT desktop{};
    ui::GetWindowRect(ui::GetDesktopWindow(), &desktop);
    const ui::RECT own = GetWindowRect();
    // Centres the dialog at its own size: on a desktop 480 wide, a window 240 wide starts at (480
    // - 240) / 2 = 120 from the left edge.
    MoveWindow(desktop.left + (desktop.Width() - own.Width()) / 2, desktop.top + (desktop.Height() - own.Height()) / 2,
               own.Width(), own.Height());
    return ui::TRUE;
}

ui::BOOL InfoDialog::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam)
{
    if (ui::LOWORD(wParam) == kOkButtonId) {
        EndDialog(0);
        return ui::TRUE;
    }
    return Dialog::OnCommand(wParam, lParam);
}

ui::LRESULT InfoDialog::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    if (message == ui::WM_PAINT) {
        OnPaint();
        return 0;
    }
    return Dialog::WindowProc(message, wParam, lParam);
}

void InfoDialog::OnPaint()
{
    ui::PAINTSTRUCT paint;
    ui::HDC dc = ui::BeginPaint(m_hWnd, &paint);
    const ui::RECT area{0, 0, 234, 286};
    ui::HBRUSH white = ui::CreateSolidBrush(ui::RGB(255, 255, 255));
    ui::FillRect(dc, &area, white);
    ui::DeleteObject(white);
    ui::SetBkMode(dc, ui::TRANSPARENT);
    ui::SetTextColor(dc, ui::RGB(0, 0, 0));
    for (ui::HWND child : ui::GetChildWindows(m_hWnd)) {
        if (ui::GetClassName(child) != kStaticClass)
            continue;
        ui::RECT rect{};
        ui::GetWindowRect(child, &rect);
        // GetWindowRect gives screen coordinates, while the device context draws in those of the
        // dialog's client area, so the rectangle is converted before use.
        ui::MapWindowPoints(ui::HWND(), m_hWnd, &rect);
        const ui::DWORD style = static_cast<ui::DWORD>(ui::GetWindowLong(child, ui::GWL_STYLE));
        ui::UINT format = ui::DT_LEFT;
        // The low two bits tell the three alignments used here apart: 0 left, 1 centre, 2 right.
        if ((style & 0x3) == ui::SS_CENTER)
            format = ui::DT_CENTER;
        else if ((style & 0x3) == ui::SS_RIGHT)
            format = ui::DT_RIGHT;
        if (style & ui::SS_NOPREFIX)
            format |= ui::DT_NOPREFIX;
        // A style with bit 4 or 8 set is drawn on one line, others wrap at words. The labels are
        // SS_CENTER (1), so 1 & 0xC is 0 and a long line from the ini file wraps within its 30
        // pixels.
        format |= (style & 0xC) ? ui::DT_SINGLELINE : ui::DT_WORDBREAK;
        ui::DrawText(dc, ui::GetWindowText(child), -1, &rect, format);
    }
    ui::EndPaint(m_hWnd, &paint);
}
