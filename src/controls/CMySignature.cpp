// The Draw control: the canvas, the user's strokes and the drawing operations.
#include "controls/CMySignature.h"

#include "foundation/Conversions.h"
#include "foundation/Fonts.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlContainer.h"
#include "pages/PageScaling.h"
#include "pages/PagesInternal.h"
#include "platform/Threads.h"
#include "platform/ui/Image.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/ThreadCheck.h"
#include "runtime/AppState.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

constexpr ui::COLORREF kBlack = ui::RGB(0, 0, 0);
constexpr ui::COLORREF kWhite = ui::RGB(255, 255, 255);

// A GDI object selected into a DC for one drawing step, put back and deleted afterwards.
class Selected {
public:
    // With owned false the object is only put back, not deleted; this is for stock objects and for
    // a bitmap that its caller deletes.
    Selected(ui::HDC dc, ui::HGDIOBJ object, bool owned = true)
        : m_dc(dc), m_object(object), m_owned(owned), m_previous(ui::SelectObject(dc, object))
    {
    }
    ~Selected()
    {
        // The previous object goes back first, because GDI does not reliably delete an object that
        // is still selected into a device context.
        ui::SelectObject(m_dc, m_previous);
        if (m_owned)
            ui::DeleteObject(m_object);
    }
    // A copy would put the previous object back and delete the owned one a second time.
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    ui::HDC m_dc;
    ui::HGDIOBJ m_object;
    bool m_owned;
    ui::HGDIOBJ m_previous;
};

}  // namespace

// A new control has no canvas yet; BuildCanvas makes it once there is a window, or at the first
// paint.
CMySignature::CMySignature()
{
    type = static_cast<int32_t>(ControlType::Draw);
    backColor = u"255255255";
}

// The order matters: the timer is stopped while its window still exists, the text font leaves the
// canvas before it is deleted, and the canvas lets go of its bitmap before both are deleted.
CMySignature::~CMySignature()
{
    const platform::RunEndNoUnwinding noUnwinding;
    StopStrokeWatch();
    if (m_fontSelected && m_canvas != nullptr && m_previousFont != nullptr)
        ui::SelectObject(m_canvas, m_previousFont);
    if (m_textFont != nullptr)
        ui::DeleteObject(m_textFont);
    ReleaseCanvas();
    DestroyWindow();
}

// ---- Control interface ------------------------------------------------------------------------

void CMySignature::Show(bool show)
{
    if (GetWindow() != nullptr)
        ShowWindow(show ? ui::SW_SHOW : ui::SW_HIDE);
}

// Sets the colour of the user's strokes and of text together. SetPenColor changes the strokes
// alone, and SetTextStyle later overrides the text colour alone.
void CMySignature::SetForeColor(const CString& color)
{
    foreColor = color;
    m_penColor = ColorFromString(color);
    if (m_canvas != nullptr)
        ui::SetTextColor(m_canvas, m_penColor);
    CheckBlackAndWhite(m_penColor);
}

void CMySignature::SetBackColor(const CString& color)
{
    // Later canvases and clears use it; nothing is repainted now.
    backColor = color;
    // Uses the same fallback to white as BuildCanvas and Clear, so the colour checked is the one
    // that will be painted.
    CheckBlackAndWhite(ColorFromStringOrWhite(color));
}

void CMySignature::SetBorder(int32_t kind)
{
    // The kind is kept even without a window; CreateControl applies it when it makes one.
    borderKind = kind;
    if (GetWindow() == nullptr)
        return;
    if (kind == 1)
        ModifyStyle(0, ui::WS_BORDER, ui::SWP_FRAMECHANGED);
    else
        ModifyStyle(ui::WS_BORDER, 0, ui::SWP_FRAMECHANGED);
    ControlBase::Invalidate();
}

void CMySignature::SetEventFlags(const CString& events)
{
    ControlBase::SetEventFlags(events);
    // Assign reads from this control, so the base class has to take in the new events first.
    m_flags.Assign(*this);
}

// Without a window there is nothing to place. Otherwise the base class goes first, because
// BuildCanvas takes its size from the client area as it is at that moment.
void CMySignature::Relayout()
{
    if (GetWindow() == nullptr)
        return;
    ControlBase::Relayout();
    BuildCanvas();
}

// The width is stored with or without a window; the canvas follows only when there is a client
// area to measure.
void CMySignature::SetWidth(int32_t width)
{
    ControlBase::SetWidth(width);
    if (GetWindow() != nullptr)
        BuildCanvas();
}

void CMySignature::SetHeight(int32_t height)
{
    ControlBase::SetHeight(height);
    if (GetWindow() != nullptr)
        BuildCanvas();
}

// Returns 1 when the control has a window afterwards, 0 when making it failed. Calling it again
// with a window in place just lays the control out anew.
int32_t CMySignature::CreateControl(ui::HWND parent, int32_t windowId)
{
    if (GetWindow() != nullptr) {
        Relayout();
        return 1;
    }
    const ui::DWORD style = ui::WS_CHILD | (ShowsOnCurrentPlane() ? ui::WS_VISIBLE : 0);
    if (!CreateWindowAt(parent, ScaledRect(), style, windowId))
        return 0;
    // The border comes before the canvas, because it takes space from the client area that
    // BuildCanvas measures.
    SetBorder(borderKind);
    // After DestroyControl the old canvas is still held, so this call carries the earlier drawing
    // over into the new window.
    BuildCanvas();
    ui::SetWindowPos(GetSafeHwnd(), ui::HWND_TOP, 0, 0, 0, 0, ui::SWP_NOMOVE | ui::SWP_NOSIZE);
    return 1;
}

bool CMySignature::CreateWindowAt(ui::HWND parent, const ui::RECT& rect, ui::DWORD style, int32_t windowId)
{
    if (!ui::StaticControl::Create(CString(), style, rect, parent, static_cast<ui::UINT>(windowId)))
        return false;
    // The id is recorded only after the window exists, so a failed creation leaves the control's
    // id as it was.
    SetWindowId(windowId);
    return true;
}

void CMySignature::DestroyControl()
{
    // The canvas and the drawing stay for a later window.
    StopStrokeWatch();
    if (GetWindow() != nullptr)
        DestroyWindow();
    SetWindowId(0);
}

// ---- Canvas -------------------------------------------------------------------------------------

void CMySignature::BuildCanvas()
{
    const ui::RECT client = GetClientRect();
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;

    ui::HDC windowDc = ui::GetDC(GetSafeHwnd());
    ui::HDC canvas = ui::CreateCompatibleDC(windowDc);
    // A bitmap needs at least one pixel each way, so an empty client area gets a 1 x 1 bitmap,
    // while m_canvasWidth and m_canvasHeight still record the real size of 0.
    ui::HBITMAP bitmap = ui::CreateCompatibleBitmap(windowDc, std::max(width, 1), std::max(height, 1));
    ui::ReleaseDC(GetSafeHwnd(), windowDc);
    // On failure the new objects are dropped and the current canvas, if there is one, stays in use
    // with its drawing. OnPaint tries again when there is none.
    if (canvas == nullptr || bitmap == nullptr) {
        if (canvas != nullptr)
            ui::DeleteDC(canvas);
        if (bitmap != nullptr)
            ui::DeleteObject(bitmap);
        return;
    }
    // The bitmap the device context came with is kept, because ReleaseCanvas must select it again
    // before it can delete ours.
    ui::HGDIOBJ previousBitmap = ui::SelectObject(canvas, bitmap);
    const ui::RECT all{0, 0, width, height};
    ui::HBRUSH background = ui::CreateSolidBrush(ColorFromStringOrWhite(backColor));
    ui::FillRect(canvas, &all, background);
    ui::DeleteObject(background);

    ui::HGDIOBJ previousFont = nullptr;
    // For example, going from 300 x 200 to 200 x 250 copies 200 x 200 pixels: the 50 new rows show
    // the background colour, and the 100 columns cut off are lost even if the control grows again.
    if (m_canvas != nullptr) {
        // What fits of the old drawing stays at the top left; its text settings move along.
        ui::BitBlt(canvas, 0, 0, std::min(m_canvasWidth, width), std::min(m_canvasHeight, height), m_canvas, 0, 0,
                   ui::SRCCOPY);
        // The text colour lives in the device context alone, not in a member, so it has to be
        // copied before the old canvas goes.
        ui::SetTextColor(canvas, ui::GetTextColor(m_canvas));
        // The font outlives the old canvas, so it is taken out of it here and selected into the
        // new one below.
        if (m_fontSelected && m_previousFont != nullptr)
            ui::SelectObject(m_canvas, m_previousFont);
        ReleaseCanvas();
    }
    if (m_fontSelected && m_textFont != nullptr)
        previousFont = ui::SelectObject(canvas, m_textFont);

    m_canvas = canvas;
    m_canvasBitmap = bitmap;
    m_canvasPreviousBitmap = previousBitmap;
    m_previousFont = previousFont;
    m_canvasWidth = width;
    m_canvasHeight = height;
}

// Does nothing without a canvas. The text font is not handled here: a caller must take it out
// first, as BuildCanvas and the destructor do. The recorded size also stays until BuildCanvas sets
// it again.
void CMySignature::ReleaseCanvas()
{
    if (m_canvas == nullptr)
        return;
    ui::SelectObject(m_canvas, m_canvasPreviousBitmap);
    ui::DeleteObject(m_canvasBitmap);
    ui::DeleteDC(m_canvas);
    m_canvas = nullptr;
    m_canvasBitmap = nullptr;
    m_canvasPreviousBitmap = nullptr;
}

// Needs a canvas; the callers check for one. As usual with FillRect, the right and bottom edges
// are not painted.
void CMySignature::FillCanvas(const ui::RECT& rect, ui::COLORREF color)
{
    ui::HBRUSH brush = ui::CreateSolidBrush(color);
    ui::FillRect(m_canvas, &rect, brush);
    ui::DeleteObject(brush);
}

// The flag is only ever cleared here, by the first colour other than pure black or pure white. A
// full Clear does not set it again. The drawing operations call this before they look for a
// canvas, so a colour counts even when nothing could be drawn.
void CMySignature::CheckBlackAndWhite(ui::COLORREF color)
{
    if (color != kBlack && color != kWhite)
        m_blackAndWhiteOnly = false;
}

// ---- Drawing operations ---------------------------------------------------------------------

void CMySignature::CheckCanvasThread() const
{
    // The check runs only when it is switched on. A control without a page passes 0 as the owner
    // thread.
    if (ui::WrongThreadChecksOn())
        ui::CheckOwnerThread(page != nullptr ? page->ownerThread : 0, "canvas");
}

// The device context stays the control's own and may be null. The next BuildCanvas, for instance
// after a resize, deletes it, so a caller should fetch it again and not keep it.
ui::HDC CMySignature::CanvasDc() const
{
    CheckCanvasThread();
    return m_canvas;
}

ui::Window* CMySignature::CanvasWindow()
{
    CheckCanvasThread();
    return GetWindow();
}

// Affects later strokes of the user. The other drawing operations take their colours as arguments,
// and the text colour stays as it is.
void CMySignature::SetPenColor(ui::COLORREF color)
{
    CheckCanvasThread();
    m_penColor = color;
    CheckBlackAndWhite(color);
}

void CMySignature::SetTextStyle(const CString& face, int size, int style, int textAlignment, ui::COLORREF color)
{
    CheckCanvasThread();
    CheckBlackAndWhite(color);
    // Without a canvas the font and the alignment are still kept for later, while the colour below
    // needs a canvas to be stored in.
    SelectTextFont(face, size, style);
    m_textAlignment = textAlignment;
    if (m_canvas != nullptr)
        ui::SetTextColor(m_canvas, color);
}

// Replaces the text font. The old font has to leave the canvas before CreateStyledFont deletes it,
// and the canvas's original font is remembered so it can be put back.
void CMySignature::SelectTextFont(const CString& face, int size, int style)
{
    if (m_fontSelected) {
        if (m_canvas != nullptr && m_previousFont != nullptr)
            ui::SelectObject(m_canvas, m_previousFont);
        m_previousFont = nullptr;
    }
    const CMyFormDlg* owner = page;
    // Font sizes are scaled for the page; a control without a page uses the size as given.
    const FontHeightScaling scaling = [owner](int value) { return owner != nullptr ? ScaleFontSize(*owner, value) : value; };
    CreateStyledFont(scaling, face, size, style, &m_textFont);  // deletes the font it held
    if (m_canvas != nullptr && m_textFont != nullptr)
        m_previousFont = ui::SelectObject(m_canvas, m_textFont);
    // Set even without a canvas: BuildCanvas sees the flag and selects the font into the canvas it
    // makes.
    m_fontSelected = true;
}

void CMySignature::DrawLine(int x1, int y1, int x2, int y2, ui::COLORREF color, int width, int penStyle)
{
    CheckCanvasThread();
    CheckBlackAndWhite(color);
    if (m_canvas == nullptr)
        return;
    // Any pen style other than dashed or dotted gives a solid line.
    const int style = penStyle == kDrawPenDashed ? ui::PS_DASH : penStyle == kDrawPenDotted ? ui::PS_DOT : ui::PS_SOLID;
    {
        Selected pen(m_canvas, ui::CreatePen(style, width, color));
        ui::MoveToEx(m_canvas, x1, y1, nullptr);
        ui::LineTo(m_canvas, x2, y2);
    }
    ControlBase::Invalidate();
}

void CMySignature::DrawRectangle(int x, int y, int w, int h, ui::COLORREF frameColor, int thickness, bool fill,
                                 ui::COLORREF fillColor)
{
    CheckCanvasThread();
    CheckBlackAndWhite(frameColor);
    if (fill)
        CheckBlackAndWhite(fillColor);
    if (m_canvas == nullptr)
        return;
    // The fill goes first so that the frame is drawn over its edge.
    if (fill)
        FillCanvas(ui::RECT{x, y, x + w, y + h}, fillColor);
    ui::HBRUSH frame = ui::CreateSolidBrush(frameColor);
    // The frame grows inward, one pixel a round, and stops when no room is left. A 10 x 6
    // rectangle with thickness 5 gets three rounds, 10 x 6, 8 x 4 and 6 x 2. A thickness of 0
    // still draws one.
    for (int i = 0; w - 2 * i > 0 && h - 2 * i > 0 && (i == 0 || i < thickness); ++i) {
        const ui::RECT rect{x + i, y + i, x + w - i, y + h - i};
        ui::FrameRect(m_canvas, &rect, frame);
    }
    ui::DeleteObject(frame);
    ControlBase::Invalidate();
}

void CMySignature::DrawEllipse(int x, int y, int w, int h, ui::COLORREF lineColor, int lineWidth, bool fill,
                               ui::COLORREF fillColor)
{
    CheckCanvasThread();
    CheckBlackAndWhite(lineColor);
    if (fill)
        CheckBlackAndWhite(fillColor);
    if (m_canvas == nullptr)
        return;
    {
        Selected pen(m_canvas, ui::CreatePen(ui::PS_SOLID, lineWidth, lineColor));
        // Without a fill the stock null brush leaves the inside untouched; passing fill as the
        // ownership keeps that stock object from being deleted.
        Selected brush(m_canvas, fill ? ui::HGDIOBJ(ui::CreateSolidBrush(fillColor)) : ui::GetStockObject(ui::NULL_BRUSH),
                       fill);
        ui::Ellipse(m_canvas, x, y, x + w, y + h);
    }
    ControlBase::Invalidate();
}

void CMySignature::DrawText(const CString& drawnText, int x, int y, int w, int h)
{
    CheckCanvasThread();
    // Text drawn before any style was set gets this default, which also makes it black and
    // left-aligned. It is set before the canvas check, so it stays in force afterwards.
    if (!m_fontSelected)
        SetTextStyle(u"System", 12, 0, 0, kBlack);
    if (m_canvas == nullptr)
        return;
    // Lines break between words to fit the width, and an ampersand is drawn as itself instead of
    // underlining the next letter.
    ui::UINT format = ui::DT_WORDBREAK | ui::DT_NOPREFIX;
    format |= m_textAlignment == 1 ? ui::DT_CENTER : m_textAlignment == 2 ? ui::DT_RIGHT : ui::DT_LEFT;
    ui::RECT rect{x, y, x + w, y + h};
    // Only the letters are painted, so the drawing behind them shows through; the earlier mode is
    // put back for later operations.
    const int previousMode = ui::SetBkMode(m_canvas, ui::TRANSPARENT);
    ui::DrawText(m_canvas, drawnText, -1, &rect, format);
    ui::SetBkMode(m_canvas, previousMode);
    ControlBase::Invalidate();
}

namespace {

// The box an image is fitted into keeping its proportions and centred (all in doubles,
// truncated toward zero).
void FitKeepingProportions(int iw, int ih, int& x, int& y, int& w, int& h)
{
    const double width = iw;
    const double height = ih;
    // Image larger than the box both ways: the side that must shrink more decides. A 200 x 100
    // image in a 100 x 80 box has rx 0.5 and ry 0.2, so the height becomes 50 and y moves down by
    // 15. In a 100 x 25 box ry is 0.75, so the width becomes 50 and x moves right by 25.
    if (w < iw && h < ih) {
        const double rx = (width - w) / width;
        const double ry = (height - h) / height;
        if (rx < ry) {
            const int fitted = static_cast<int>(width * (1 - ry));
            x += std::abs(static_cast<int>((w - fitted) * 0.5));
            w = fitted;
        } else {
            const int fitted = static_cast<int>(height * (1 - rx));
            y += std::abs(static_cast<int>((h - fitted) * 0.5));
            h = fitted;
        }
    } else if (w < iw) {
        const int fitted = static_cast<int>(height * (1 - (width - w) / width));
        y += std::abs(static_cast<int>((h - fitted) * 0.5));
        h = fitted;
    } else if (h < ih) {
        const int fitted = static_cast<int>(width * (1 - (height - h) / height));
        x += std::abs(static_cast<int>((w - fitted) * 0.5));
        w = fitted;
    } else {
        // The box is at least as large as the image both ways, so the image is enlarged by the
        // smaller growth. A 100 x 50 image in a 300 x 200 box has rx 2 and ry 3: the height
        // becomes 150 and y moves down by 25.
        const double rx = (w - width) / width;
        const double ry = (h - height) / height;
        if (rx < ry) {
            const int fitted = static_cast<int>(height * (rx + 1));
            y += std::abs(static_cast<int>((fitted - h) * 0.5));
            h = fitted;
        } else {
            const int fitted = static_cast<int>(width * (ry + 1));
            x += std::abs(static_cast<int>((fitted - w) * 0.5));
            w = fitted;
        }
    }
}

}  // namespace

// Returns an empty text on success, else the error. Fit mode 2 stretches the image to the box, 3
// fits it in with its proportions kept, and other modes draw it unscaled. A width or height of 0
// means the rest of the canvas in modes 2 and 3, and the image's own size otherwise.
CString CMySignature::DrawImageFile(int x, int y, int w, int h, int fitMode, const CString& fileName, int format,
                                    int transparencyMode, ui::COLORREF keyColor)
{
    CheckCanvasThread();
    // The picture's colours are not examined, so the drawing stops counting as black and white,
    // even when loading then fails.
    m_blackAndWhiteOnly = false;
    const bool exif = appState != nullptr && appState->flags.exifRotation;
    std::optional<ui::COLORREF> reported;
    int iw = 0;
    int ih = 0;
    ui::HBITMAP image = ui::LoadImageToBitmap(fileName, IconModuleOf(appState, page != nullptr ? page->projectPrefix : CString()),
                                              format, &reported, transparencyMode, &iw, &ih, false, kWhite, exif);
    if (image == nullptr || iw <= 0 || ih <= 0) {
        if (image != nullptr)
            ui::DeleteObject(image);
        return u"Unable to load file!";
    }
    // Mode 4 takes the caller's key colour. Other modes above 1 take the colour the loader
    // reported, or white when it reported none. Modes up to 1 draw the image opaque.
    std::optional<ui::COLORREF> transparent;
    if (transparencyMode == 4)
        transparent = keyColor;
    else if (transparencyMode > 1)
        transparent = reported.value_or(kWhite);

    const int cw = m_canvasWidth;
    const int ch = m_canvasHeight;
    int sourceWidth = iw;
    int sourceHeight = ih;
    if (fitMode == 2 || fitMode == 3) {
        if (w == 0)
            w = cw - x;
        if (h == 0)
            h = ch - y;
        if (fitMode == 2) {
            // The box is cut to the canvas but the whole image still goes into it, so it is
            // squeezed rather than cropped.
            w = std::min(w, cw - x);
            h = std::min(h, ch - y);
        } else {
            if (w > cw - x) {
                // The height is scaled with the old width, so this must come before the width
                // changes. On a canvas 200 wide, a 400 x 100 box at x 0 becomes 200 x 50.
                h = static_cast<int>(h * (static_cast<double>(cw - x) / w));
                w = cw - x;
            }
            if (h > ch - y) {
                w = static_cast<int>(w * (static_cast<double>(ch - y) / h));
                h = ch - y;
            }
            FitKeepingProportions(iw, ih, x, y, w, h);
        }
    } else {
        if (w == 0)
            w = iw;
        if (h == 0)
            h = ih;
        w = std::min(w, cw - x);
        h = std::min(h, ch - y);
        // Source and target areas get the same size, so nothing is scaled and what lies beyond the
        // canvas is cropped.
        sourceWidth = w;
        sourceHeight = h;
    }

    // A position beyond the canvas edge leaves a negative size here, and nothing is drawn; the
    // result still counts as success.
    if (m_canvas != nullptr && w > 0 && h > 0) {
        ui::HDC source = ui::CreateCompatibleDC(m_canvas);
        {
            // Not owned: the inner block takes the image out of the source context before that is
            // deleted, and the image itself is deleted further down.
            Selected picture(source, image, false);
            if (transparent)
                ui::TransparentImage(m_canvas, x, y, w, h, source, 0, 0, sourceWidth, sourceHeight, *transparent);
            else
                ui::StretchBlt(m_canvas, x, y, w, h, source, 0, 0, sourceWidth, sourceHeight, ui::SRCCOPY);
        }
        ui::DeleteDC(source);
    }
    ui::DeleteObject(image);
    ControlBase::Invalidate();
    return CString();
}

void CMySignature::Clear(int x, int y, int w, int h)
{
    CheckCanvasThread();
    ui::RECT rect{x, y, x + w, y + h};
    // Four zeros mean everything: the canvas and, if larger, the client area. Only this form marks
    // the control as not drawn on; clearing a part leaves that mark alone.
    if (x == 0 && y == 0 && w == 0 && h == 0) {
        rect = ui::RECT{0, 0, std::max(m_canvasWidth, 0), std::max(m_canvasHeight, 0)};
        if (GetWindow() != nullptr) {
            const ui::RECT client = GetClientRect();
            rect.right = std::max(rect.right, client.right);
            rect.bottom = std::max(rect.bottom, client.bottom);
        }
        m_drawnOn = false;
    }
    if (m_canvas != nullptr)
        FillCanvas(rect, ColorFromStringOrWhite(backColor));
    ControlBase::Invalidate();
}

// ---- The user's strokes ------------------------------------------------------------------------

ui::LRESULT CMySignature::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    switch (message) {
    case ui::WM_LBUTTONDOWN:
        OnMouseDown(ui::GET_X_LPARAM(lParam), ui::GET_Y_LPARAM(lParam));
        return 0;
    case ui::WM_MOUSEMOVE:
        OnMouseMove(ui::GET_X_LPARAM(lParam), ui::GET_Y_LPARAM(lParam));
        return 0;
    case ui::WM_LBUTTONUP:
        OnMouseUp(ui::GET_X_LPARAM(lParam), ui::GET_Y_LPARAM(lParam));
        return 0;
    case ui::WM_TIMER:
        if (wParam == kStrokeWatchTimer) {
            OnTimer();
            return 0;
        }
        break;
    case ui::WM_ERASEBKGND:
        return 1;  // the canvas covers the whole client area
    case ui::WM_PAINT:
        OnPaint();
        return 0;
    default:
        break;
    }
    return ui::StaticControl::WindowProc(message, wParam, lParam);
}

void CMySignature::OnMouseDown(int x, int y)
{
    m_timer = ui::SetTimer(GetSafeHwnd(), kStrokeWatchTimer, kStrokeWatchMs);
    m_pressPoint = m_lastPoint = ui::POINT{x, y};
    m_penDown = true;
    // The release may come outside the control; it still belongs to this stroke.
    ui::SetCapture(GetSafeHwnd());
    if (m_flags.IsSet(kMouseDown))
        RaiseControlEvent(*this, u"X10", u"Draw::MouseDown (", GetSafeHwnd());
}

void CMySignature::OnMouseMove(int x, int y)
{
    if (!m_penDown)
        return;
    if (m_flags.IsSet(kMouseMove) && !RaiseControlEvent(*this, u"X11", u"Draw::MouseMove (", GetSafeHwnd()))
        return;  // the actions destroyed the control's window
    if (!m_penDown || !enabled || m_canvas == nullptr)
        return;
    const ui::POINT from = m_lastPoint;
    {
        Selected pen(m_canvas, ui::CreatePen(ui::PS_SOLID, m_penWidth, m_penColor));
        ui::MoveToEx(m_canvas, from.x, from.y, nullptr);
        ui::LineTo(m_canvas, x, y);
    }
    const ui::RECT touched{std::min(from.x, x) - m_penWidth, std::min(from.y, y) - m_penWidth,
                           std::max(from.x, x) + m_penWidth, std::max(from.y, y) + m_penWidth};
    ui::InvalidateRect(GetSafeHwnd(), &touched, ui::FALSE);
    m_lastPoint = ui::POINT{x, y};
    m_drawnOn = true;
}

void CMySignature::OnMouseUp(int x, int y)
{
    StopStrokeWatch();
    if (ui::GetCapture() == GetSafeHwnd())
        ui::ReleaseCapture();
    if (m_flags.IsSet(kMouseUp) && !RaiseControlEvent(*this, u"X12", u"Draw::MouseUp (", GetSafeHwnd()))
        return;
    m_penDown = false;
    if (!enabled)
        return;
    if (x == m_pressPoint.x && y == m_pressPoint.y && m_canvas != nullptr) {
        // A tap leaves a 2 x 2 dot whatever the pen width.
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
                ui::SetPixel(m_canvas, x + dx, y + dy, m_penColor);
        m_drawnOn = true;
    }
    ControlBase::Invalidate();
}

void CMySignature::OnTimer()
{
    if (!m_penDown)
        return;
    const ui::POINT pointer = ui::GetCursorPosition();
    const ui::RECT rect = GetWindowRect();
    const bool inside = pointer.x >= rect.left && pointer.x < rect.right && pointer.y >= rect.top && pointer.y < rect.bottom;
    if (!inside) {
        // The stylus left the control: the stroke ends here, without an event or a dot.
        StopStrokeWatch();
        m_penDown = false;
    }
}

void CMySignature::StopStrokeWatch()
{
    if (m_timer != 0) {
        if (GetSafeHwnd())
            ui::KillTimer(GetSafeHwnd(), kStrokeWatchTimer);
        m_timer = 0;
    }
}

void CMySignature::OnPaint()
{
    ui::PAINTSTRUCT paint;
    ui::HDC dc = ui::BeginPaint(GetSafeHwnd(), &paint);
    if (dc == nullptr)
        return;
    if (m_canvas == nullptr)
        BuildCanvas();
    if (m_canvas != nullptr)
        ui::BitBlt(dc, 0, 0, m_canvasWidth, m_canvasHeight, m_canvas, 0, 0, ui::SRCCOPY);
    ui::EndPaint(GetSafeHwnd(), &paint);
}

CMySignature* FindDrawControl(CMyFormDlg& page, int32_t id)
{
    ControlContainer* controls = page.Controls();
    return controls != nullptr ? dynamic_cast<CMySignature*>(controls->FindDrawControlById(id)) : nullptr;
}
