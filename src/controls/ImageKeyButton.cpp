/*
 * Draws a dialog key as an image with text and passes taps on to the hidden push button behind it.
 * Setup stores the look and creates the window, so it comes before anything else. From then on
 * WindowProc keeps the pressed state and repaints when that state shows, and Paint builds the key
 * from the background up: colour, image, caption, bevel. DrawImage keeps a scaled bitmap per image
 * between paints. A tap has no action of its own here; it is posted to the source key as a mouse
 * down and up.
 */
#include "controls/ImageKeyButton.h"

#include "platform/ui/Gdi.h"
#include "platform/ui/Image.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Paint.h"

#include <optional>

using namespace ui;

namespace {
constexpr UINT_PTR kPressTimer = 1;
constexpr UINT kPressTimerMs = 250;
// Setup gives each key window this same id, so a key is tied to its action by the source key's
// handle and not by its id.
constexpr UINT kKeyId = 0xFFFF;

// Draws an open run of joined lines and needs at least one point, since the first is read without
// a check. LineTo leaves out the last pixel of a line, so the end point of the run itself stays
// unpainted. The pen is taken out of the device context before it is deleted, because GDI objects
// must not be deleted while selected.
void Line(HDC dc, COLORREF color, std::initializer_list<POINT> points)
{
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ old = SelectObject(dc, pen);
    auto it = points.begin();
    MoveToEx(dc, it->x, it->y, nullptr);
    for (++it; it != points.end(); ++it)
        LineTo(dc, it->x, it->y);
    SelectObject(dc, old);
    DeleteObject(pen);
}
}  // namespace

CTeclImage::~CTeclImage()
{
    // The timer belongs to the window, so it is stopped while the handle still exists; the window
    // then goes before the bitmaps it paints from.
    if (m_timer && m_hWnd)
        KillTimer(m_hWnd, kPressTimer);
    DestroyWindow();
    for (Scaled& scaled : m_scaled)
        if (scaled.pixels != nullptr)
            DeleteObject(scaled.pixels);
}

bool CTeclImage::Setup(platform::imaging::Image* image1, platform::imaging::Image* image2, HFONT font,
                       COLORREF textColor, int transparencyMode, COLORREF transparentColor, COLORREF backColor,
                       int kind, bool border, int left, int top, int right, int bottom, HWND parent, HWND sourceKey)
{
    m_image1 = image1;
    m_image2 = image2;
    m_font = font;
    m_textColor = textColor;
    m_transparencyMode = transparencyMode;
    m_transparentColor = transparentColor;
    m_backColor = backColor;
    m_kind = kind;
    m_border = border;
    m_sourceKey = sourceKey;
    m_pressed = false;
    m_timer = false;
    const DWORD style = WS_VISIBLE | SS_BITMAP | (border ? WS_BORDER : 0);
    return Create(u"", style, RECT{left, top, right, bottom}, parent, kKeyId);
}

void CTeclImage::RepaintNow()
{
    // Invalidate alone would leave the paint until the message queue is empty. UpdateWindow paints
    // at once, so the pressed or released look shows before the posted click is handled.
    Invalidate(TRUE);
    UpdateWindow();
}

LRESULT CTeclImage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_LBUTTONDOWN:
        m_pressed = true;
        // Kinds up to 1 look the same pressed or not, so they need neither the timer nor a
        // repaint.
        if (m_kind > 1) {
            m_timer = SetTimer(m_hWnd, kPressTimer, kPressTimerMs) != 0;
            RepaintNow();
        }
        break;
    // The click is posted, not sent: the source key handles it after this procedure has returned,
    // so an action that closes the dialog does not run inside this window's own message handling.
    case WM_LBUTTONUP:
        if (m_timer) {
            KillTimer(m_hWnd, kPressTimer);
            m_timer = false;
        }
        m_pressed = false;
        if (m_kind > 1)
            RepaintNow();
        ::ui::PostMessage(m_sourceKey, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        ::ui::PostMessage(m_sourceKey, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        break;
    case WM_TIMER:
        // While the key is held, the timer checks four times a second whether the stylus has left
        // it. Other timers, and a tick that arrives after the release, go to the base class.
        if (wParam == kPressTimer && m_pressed) {
            const DWORD position = GetMessagePos();
            // The position is in screen coordinates, like the window rectangle below. The casts
            // keep the sign: a low word of 0xFFFB is -5, a point left of the main screen's edge,
            // and not 65531.
            const POINT point{static_cast<int16_t>(LOWORD(position)), static_cast<int16_t>(HIWORD(position))};
            const RECT window = GetWindowRect();
            // Sliding off the key only takes back the pressed look and stops the timer; no click
            // is posted from here.
            if (!window.Contains(point)) {
                KillTimer(m_hWnd, kPressTimer);
                m_timer = false;
                m_pressed = false;
                RepaintNow();
            }
            return 0;
        }
        break;
    default:
        break;
    }
    return StaticControl::WindowProc(message, wParam, lParam);
}

void CTeclImage::Paint()
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_hWnd, &paint);
    const RECT client = GetClientRect();
    HBRUSH back = CreateSolidBrush(m_backColor);
    FillRect(dc, &client, back);
    DeleteObject(back);
    DrawImage(dc, client);

    // Read anew at each paint, so a changed caption of the source key needs only a repaint to show
    // here.
    CString caption = ::ui::GetWindowText(m_sourceKey);
    if (!caption.IsEmpty()) {
        // "&&" is the escape of one ampersand.
        caption.Replace(u"&&", u"&");
        SetBkMode(dc, TRANSPARENT);
        HGDIOBJ oldFont = m_font ? SelectObject(dc, m_font) : nullptr;
        const COLORREF oldColor = SetTextColor(dc, m_textColor);
        RECT measured = client;
        // DT_CALCRECT only measures the wrapped text and draws nothing. DT_NOPREFIX is needed in
        // both calls because the escape is already resolved: in "A&B" the ampersand would
        // otherwise vanish and underline the B.
        DrawText(dc, caption, -1, &measured, DT_CENTER | DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
        RECT target = client;
        // Centres the text block vertically: in a client 60 high, text 20 high starts 20 below the
        // top. Text as high as the client or higher starts at the top, so its first lines stay
        // readable.
        if (measured.Height() < client.Height())
            target.top += (client.Height() - measured.Height()) / 2;
        DrawText(dc, caption, -1, &target, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
        SetTextColor(dc, oldColor);
        if (oldFont)
            SelectObject(dc, oldFont);
    }

    if (m_kind == 2) {
        // The right and bottom of a client rectangle lie just outside it, so the last visible
        // pixel is one less: a width of 40 gives r = 39.
        const int l = client.left, t = client.top, r = client.right - 1, b = client.bottom - 1;
        const COLORREF white = RGB(255, 255, 255), light = RGB(223, 223, 223), middle = RGB(127, 127, 127),
                       dark = RGB(85, 85, 85);
        // Light edges at the top and left with dark ones at the bottom and right look raised; the
        // pressed state turns this round. The order of the lines matters, since later ones paint
        // over the corners they share with earlier ones.
        if (!m_pressed) {
            Line(dc, white, {{l, b}, {l, t}, {r, t}});
            Line(dc, light, {{l + 1, b - 1}, {l + 1, t + 1}, {r - 1, t + 1}});
            Line(dc, middle, {{l + 1, b}, {r, b}, {r, t}});
            Line(dc, dark, {{l + 2, b - 1}, {r - 1, b - 1}, {r - 1, t + 1}});
        } else {
            Line(dc, middle, {{l, b}, {l, t}, {r, t}});
            Line(dc, white, {{l + 1, b}, {r, b}, {r, t}});
        }
    }
    EndPaint(m_hWnd, &paint);
}

void CTeclImage::DrawImage(HDC dc, const RECT& client)
{
    // A pressed kind 3 key without a second image keeps showing the first.
    const bool second = m_kind == 3 && m_pressed && m_image2 != nullptr;
    platform::imaging::Image* image = second ? m_image2 : m_image1;
    if (image == nullptr)
        return;
    // Each image has its own slot, so pressing and releasing a kind 3 key does not convert and
    // scale again each time.
    Scaled& scaled = m_scaled[second ? 1 : 0];
    const int imageWidth = static_cast<int>(image->GetWidth());
    const int imageHeight = static_cast<int>(image->GetHeight());
    if (scaled.pixels == nullptr || scaled.image != image || scaled.width != imageWidth ||
        scaled.height != imageHeight || scaled.client != client) {
        // Converted and scaled once for this size: the scaling takes the nearest source
        // pixel, so a transparent colour is left out of the scaled pixels as it was of
        // the image's.
        if (scaled.pixels != nullptr)
            DeleteObject(scaled.pixels);
        // Emptied before the conversion, so the early return below leaves no handle to a deleted
        // bitmap and the next paint tries again.
        scaled = Scaled{};
        std::optional<COLORREF> transparent;
        int mode = 0;
        // Mode 4 hands the conversion a fixed colour under mode 1; modes 2 and 3 pass their own
        // number and no colour. Other values leave mode 0 without a colour.
        switch (m_transparencyMode) {
        case 4:
            transparent = m_transparentColor;
            mode = 1;
            break;
        case 2:
        case 3:
            mode = m_transparencyMode;
            break;
        default:
            break;
        }
        int width = 0;
        int height = 0;
        HBITMAP bitmap = ImageToBitmap(*image, &transparent, mode, &width, &height, false, 0);
        if (bitmap == nullptr || client.Width() <= 0 || client.Height() <= 0) {
            if (bitmap != nullptr)
                DeleteObject(bitmap);
            return;
        }
        HDC source = CreateCompatibleDC(dc);
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP pixels = CreateCompatibleBitmap(dc, client.Width(), client.Height());
        HGDIOBJ oldSource = SelectObject(source, bitmap);
        HGDIOBJ oldMemory = SelectObject(memory, pixels);
        StretchBlt(memory, 0, 0, client.Width(), client.Height(), source, 0, 0, width, height, SRCCOPY);
        // A bitmap can be selected into only one device context at a time, so the scaled one is
        // released here before it is kept; the paint below selects it again.
        SelectObject(memory, oldMemory);
        SelectObject(source, oldSource);
        DeleteDC(memory);
        DeleteDC(source);
        DeleteObject(bitmap);
        scaled = Scaled{image, imageWidth, imageHeight, client, transparent, pixels};
    }
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, scaled.pixels);
    if (scaled.transparent)
        TransparentImage(dc, client.left, client.top, client.Width(), client.Height(), memory, 0, 0, client.Width(),
                         client.Height(), *scaled.transparent);
    else
        BitBlt(dc, client.left, client.top, client.Width(), client.Height(), memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
}
