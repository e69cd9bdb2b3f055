// The Draw control (kind 7): a free-hand drawing area, above all for signatures. What
// it shows lives in an off-screen bitmap of its client size, the canvas: the user's
// strokes go into it as the stylus moves, the Draw commands (DrawCommands.h) draw lines,
// rectangles, ellipses, text and image files into it, and other commands clear it, save
// it or ask whether anything was drawn. Painting is one copy of the canvas.
// Events: X10 MouseDown, X11 MouseMove, X12 MouseUp (they carry no position).
#pragma once

#include "controls/ControlFrame.h"
#include "pages/ControlBase.h"
#include "pages/SaveDrawing.h"
#include "platform/ui/Static.h"

#include <cstdint>

// Pen styles of DrawLine.
constexpr int kDrawPenSolid = 0;
constexpr int kDrawPenDashed = 1;
constexpr int kDrawPenDotted = 2;

class CMySignature : public ui::StaticControl, public ControlBase, public DrawingCanvas {
public:
    CMySignature();
    ~CMySignature() override;

    // ---- Control interface ----------------------------------------------------------------
    void Show(bool show) override;
    void RecreateGdiObjects() override {}
    void SetAlignment(int32_t code) override { m_textAlignment = code; }
    void SetForeColor(const CString& color) override;
    void SetBackColor(const CString& color) override;
    void SetBorder(int32_t kind) override;
    void Enable(bool enable) override { enabled = enable; }
    void SetEventFlags(const CString& events) override;
    ui::Window* GetWindow() override { return GetSafeHwnd() ? static_cast<ui::Window*>(this) : nullptr; }
    void Relayout() override;
    void SetValue(const CString& newValue) override { value = newValue; }
    CString GetValue() override { return value; }
    void SetText(const CString& newText) override { text = newText; }
    CString GetText() override { return text; }
    void SetWidth(int32_t width) override;
    void SetHeight(int32_t height) override;
    int32_t CreateControl(ui::HWND parent, int32_t windowId) override;
    void DestroyControl() override;

    // ---- Drawing, in canvas pixels ---------------------------------------------------------
    void SetPenColor(ui::COLORREF color);
    void SetPenWidth(int width) { m_penWidth = width; }
    // Face, size (scaled by the page), style code 0-7, alignment 0 left, 1 centre, 2 right.
    void SetTextStyle(const CString& face, int size, int style, int textAlignment, ui::COLORREF color);
    void SelectTextFont(const CString& face, int size, int style);
    void DrawLine(int x1, int y1, int x2, int y2, ui::COLORREF color, int width, int penStyle);
    // Fills (with fill) then draws `thickness` one-pixel frames, each one pixel further in.
    void DrawRectangle(int x, int y, int w, int h, ui::COLORREF frameColor, int thickness, bool fill,
                       ui::COLORREF fillColor);
    void DrawEllipse(int x, int y, int w, int h, ui::COLORREF lineColor, int lineWidth, bool fill,
                     ui::COLORREF fillColor);
    // Word-wrapped, transparent, "&" drawn as it is; the first call without a text style
    // applies "System" 12, black, left-aligned.
    void DrawText(const CString& drawnText, int x, int y, int w, int h);
    // Fit mode 2 stretch, 3 fit keeping proportions, other natural size; transparency mode
    // 1 or less opaque, 2 top-left pixel, 3 the image's own, 4 the key colour, 5+ white.
    // Empty on success, else "Unable to load file!".
    CString DrawImageFile(int x, int y, int w, int h, int fitMode, const CString& fileName, int format,
                          int transparencyMode, ui::COLORREF keyColor);
    // All four 0: the whole canvas, and nothing counts as drawn any more.
    void Clear(int x, int y, int w, int h);
    void ClearDrawArea(int32_t x, int32_t y, int32_t width, int32_t height) override { Clear(x, y, width, height); }

    // ---- State the other commands read -------------------------------------------------------
    bool IsDrawnOn() const { return m_drawnOn; }
    bool IsBlackAndWhiteOnly() const override { return m_blackAndWhiteOnly; }
    ui::HDC CanvasDc() const override;
    ui::Window* CanvasWindow() override;
    int CanvasWidth() const { return m_canvasWidth; }
    int CanvasHeight() const { return m_canvasHeight; }
    ui::COLORREF PenColor() const { return m_penColor; }
    int PenWidth() const { return m_penWidth; }
    int TextAlignment() const { return m_textAlignment; }
    bool IsPenDown() const { return m_penDown; }

    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

protected:
    bool CreateWindowAt(ui::HWND parent, const ui::RECT& rect, ui::DWORD style, int32_t windowId) override;

private:
    enum : size_t { kMouseDown, kMouseMove, kMouseUp };
    static constexpr ui::UINT_PTR kStrokeWatchTimer = 1;
    static constexpr ui::UINT kStrokeWatchMs = 250;

    // The canvas is the page's thread's: the thread checks hear of a touch from another.
    void CheckCanvasThread() const;
    void OnMouseDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnMouseUp(int x, int y);
    void OnTimer();
    void OnPaint();
    // Makes the canvas at the client size filled with the back colour, keeping the part
    // of the old drawing that fits.
    void BuildCanvas();
    void ReleaseCanvas();
    void StopStrokeWatch();
    void CheckBlackAndWhite(ui::COLORREF color);
    void FillCanvas(const ui::RECT& rect, ui::COLORREF color);

    EventFlags<3> m_flags{{u"X10", u"X11", u"X12"}};
    bool m_penDown = false;
    ui::POINT m_lastPoint{};
    ui::POINT m_pressPoint{-1, -1};  // none before the first press
    int m_canvasWidth = -1;
    int m_canvasHeight = -1;
    ui::UINT_PTR m_timer = 0;
    bool m_drawnOn = false;
    bool m_blackAndWhiteOnly = true;
    ui::COLORREF m_penColor = 0;
    int m_penWidth = 1;
    ui::HDC m_canvas = nullptr;
    ui::HBITMAP m_canvasBitmap = nullptr;
    ui::HGDIOBJ m_canvasPreviousBitmap = nullptr;
    ui::HFONT m_textFont = nullptr;
    ui::HGDIOBJ m_previousFont = nullptr;
    bool m_fontSelected = false;
    int m_textAlignment = 0;
};

// The Draw control with the id on the page (its own Draw controls, then the current
// items of its Loopers), or null.
CMySignature* FindDrawControl(CMyFormDlg& page, int32_t id);
