// The splash dialog: loading its picture, deciding transparency, the screen copy under
// a transparent splash, the centred placement, the wait and the paint of picture and
// text.
#include "runtime/SplashDialog.h"

#include "foundation/Conversions.h"
#include "foundation/Fonts.h"
#include "platform/ui/Display.h"
#include "platform/ui/Image.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "runtime/AppState.h"

#include <optional>
#include <vector>

namespace {

// 117 by 72 dialog units.
constexpr int kDefaultWidth = 176;
// Multiplying out gives 72 * 13 / 8 = 117 pixels high, and for the width above 117 * 6 / 4 =
// 175.5, rounded up to 176.
constexpr int kDefaultHeight = 117;

}  // namespace

ui::HBITMAP CaptureScreenBitmap()
{
    int width = 0;
    int height = 0;
    const std::vector<uint32_t> pixels = ui::GetScreenPixels(width, height);
    // Both sizes start at 0, so a read that sets neither ends here with null, and the splash is
    // then painted without a background copy.
    if (width <= 0 || height <= 0)
        return nullptr;
    return ui::CreateBitmapFromPixels(width, height, pixels);
}

SplashDialog::SplashDialog(AppState& state, const SplashSettings& settings, ui::HWND parent)
    : Dialog(parent), m_state(state), m_settings(settings)
{
    // This size is provisional: `OnInitDialog` resizes the window once it knows the picture's
    // size.
    SetTemplate(ui::RECT{0, 0, kDefaultWidth, kDefaultHeight}, ui::WS_POPUP, CString());
}

// The window goes first, so no paint can reach the bitmaps and the font while they are being
// deleted.
SplashDialog::~SplashDialog()
{
    DestroyWindow();
    if (m_picture)
        ui::DeleteObject(m_picture);
    if (m_screenCopy)
        ui::DeleteObject(m_screenCopy);
    if (m_font)
        ui::DeleteObject(m_font);
}

// The splash's whole life runs inside this call: load, place, show, wait, end. When it returns,
// the dialog has already been ended with 0.
ui::BOOL SplashDialog::OnInitDialog()
{
    Dialog::OnInitDialog();
    std::optional<ui::COLORREF> reported;
    const int mode = m_settings.transparencyMode;
    m_picture = ui::LoadImageToBitmap(m_settings.picture, m_state.GetIconModule(CString()), 0, &reported, mode,
                                      &m_pictureWidth, &m_pictureHeight, false, 0, m_state.flags.exifRotation);
    // A null picture is what `Paint` later takes as the sign to draw the default face instead.
    if (!m_picture) {
        m_pictureWidth = 0;
        m_pictureHeight = 0;
    }
    // Mode 4 takes the colour from the settings; modes 2 and 3 need one reported by the loader and
    // stay opaque without it. Any other mode is opaque.
    if (mode == 4) {
        m_transparent = true;
        m_transparentColor = m_settings.transparentColor;
    } else if ((mode == 2 || mode == 3) && reported) {
        m_transparent = true;
        m_transparentColor = *reported;
    }
    // Must come before `ShowWindow`, or the copy would contain the splash itself.
    if (m_transparent && m_picture)
        m_screenCopy = CaptureScreenBitmap();

    ui::RECT rect = m_picture ? ui::RECT{0, 0, m_pictureWidth, m_pictureHeight}
                              : ui::RECT{0, 0, kDefaultWidth, kDefaultHeight};
    if (m_picture && !m_settings.text.IsEmpty())
        CreateStyledFontPoints(m_state.scaling.FontSizes(), m_settings.fontName, m_settings.fontSize,
                               m_settings.fontProperties, &m_font);
    MoveWindow(rect);
    const int screenWidth = ui::GetSystemMetrics(ui::SM_CXSCREEN);
    const int screenHeight = ui::GetSystemMetrics(ui::SM_CYSCREEN);
    // On a screen 1920 wide a picture of 400 starts at (1920 - 400) / 2 = 760. The zero size is
    // ignored because of `SWP_NOSIZE`.
    ui::SetWindowPos(m_hWnd, ui::HWND(), (screenWidth - rect.Width()) / 2, (screenHeight - rect.Height()) / 2, 0, 0,
                     ui::SWP_NOSIZE | ui::SWP_NOZORDER);
    ShowWindow(ui::SW_SHOW);
    ui::SetForegroundWindow(m_hWnd);
    // Paints at once, because the wait below would otherwise begin with the picture still undrawn.
    UpdateWindow();
    OnShown();
    if (m_settings.duration > 0)
        ui::SleepServingSent(m_settings.duration);
    EndDialog(0);
    return ui::TRUE;
}

ui::LRESULT SplashDialog::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    if (message == ui::WM_PAINT) {
        ui::PAINTSTRUCT paint{};
        const ui::HDC dc = ui::BeginPaint(m_hWnd, &paint);
        Paint(dc);
        ui::EndPaint(m_hWnd, &paint);
        return 0;
    }
    return Dialog::WindowProc(message, wParam, lParam);
}

void SplashDialog::Paint(ui::HDC dc)
{
    const ui::RECT client = GetClientRect();
    if (!m_picture) {
        // The default picture: the product's name on the dialog's face.
        const ui::HBRUSH face = ui::CreateSolidBrush(ui::GetSysColor(ui::COLOR_BTNFACE));
        ui::FillRect(dc, &client, face);
        ui::DeleteObject(face);
        ui::RECT text = client;
        ui::SetBkMode(dc, ui::TRANSPARENT);
        ui::SetTextColor(dc, ui::RGB(0, 0, 0));
        ui::DrawText(dc, CString(u"Quorvel"), -1, &text, ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE);
        return;
    }
    const ui::HDC memory = ui::CreateCompatibleDC(dc);
    if (m_screenCopy) {
        const ui::RECT window = GetWindowRect();
        const ui::HGDIOBJ previous = ui::SelectObject(memory, m_screenCopy);
        // The copy covers the whole screen, so the window's screen position is the source offset:
        // a splash at 760, 390 reads from 760, 390.
        ui::BitBlt(dc, 0, 0, m_pictureWidth, m_pictureHeight, memory, window.left, window.top, ui::SRCCOPY);
        // Deselected before the picture takes its place; a bitmap still selected into a device
        // context cannot be deleted later.
        ui::SelectObject(memory, previous);
    }
    const ui::HGDIOBJ previous = ui::SelectObject(memory, m_picture);
    // Pixels of the transparent colour are left out, so the screen copy drawn above shows through
    // them.
    if (m_transparent)
        ui::TransparentImage(dc, 0, 0, m_pictureWidth, m_pictureHeight, memory, 0, 0, m_pictureWidth,
                             m_pictureHeight, m_transparentColor);
    else
        ui::BitBlt(dc, 0, 0, m_pictureWidth, m_pictureHeight, memory, 0, 0, ui::SRCCOPY);
    ui::SelectObject(memory, previous);
    ui::DeleteDC(memory);

    if (m_settings.text.IsEmpty())
        return;
    const ui::COLORREF oldText = ui::SetTextColor(dc, m_settings.textColor);
    // Without a font of its own the text uses the one already in the context, and the null here
    // skips the restore below.
    const ui::HGDIOBJ oldFont = m_font ? ui::SelectObject(dc, m_font) : nullptr;
    int oldMode = 0;
    ui::COLORREF oldBack = 0;
    // The text "-1" stands for no background; the restore of the back colour repeats this test,
    // since `oldBack` is only set in the other branch.
    if (m_settings.textBackground == CString(u"-1")) {
        oldMode = ui::SetBkMode(dc, ui::TRANSPARENT);
    } else {
        oldMode = ui::SetBkMode(dc, ui::OPAQUE);
        oldBack = ui::SetBkColor(dc, ColorFromStringOrWhite(m_settings.textBackground));
    }
    ui::UINT format = 0;
    switch (m_settings.horizontalAlignment) {
    case 1: format |= ui::DT_LEFT; break;
    case 3: format |= ui::DT_RIGHT; break;
    default: format |= ui::DT_CENTER; break;
    }
    // `DT_VCENTER` and `DT_BOTTOM` work only together with `DT_SINGLELINE`, so only top alignment
    // (1) can show a text on several lines.
    switch (m_settings.verticalAlignment) {
    case 1: format |= ui::DT_TOP; break;
    case 3: format |= ui::DT_BOTTOM | ui::DT_SINGLELINE; break;
    default: format |= ui::DT_VCENTER | ui::DT_SINGLELINE; break;
    }
    ui::RECT area{0, 0, m_pictureWidth, m_pictureHeight};
    ui::DrawText(dc, m_settings.text, -1, &area, format);
    if (m_settings.textBackground != CString(u"-1"))
        ui::SetBkColor(dc, oldBack);
    ui::SetBkMode(dc, oldMode);
    // The font must leave the context before the destructor deletes it.
    if (oldFont)
        ui::SelectObject(dc, oldFont);
    ui::SetTextColor(dc, oldText);
}
