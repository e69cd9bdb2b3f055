// The Shape (kind 10): a line, rectangle (with rounded corners, or with some sides
// only), ellipse or circle that the page paints itself onto its background, under the
// windowed controls and into the cut-outs of transparent ones (PageShapes.h). It has no
// window and raises no events; it keeps its properties and its pixel rectangle, and
// answers the control interface so that commands can move, resize, recolour and blink
// it (the blink alternates the fill colour).
#pragma once

#include "pages/ControlBase.h"
#include "pages/PageShapes.h"

class PageShapeElement : public ControlBase, public PageShape {
public:
    PageShapeElement();
    ~PageShapeElement() override;

    void Show(bool) override {}
    void RecreateGdiObjects() override {}
    void SetForeColor(const CString& color) override { foreColor = color; }
    void SetBackColor(const CString& color) override { backColor = color; }
    void SetBorder(int32_t kind) override { borderKind = kind; }
    void Enable(bool enable) override { enabled = enable; }
    void SetEventFlags(const CString&) override {}
    void Relayout() override;
    void SetText(const CString& newText) override { text = newText; }
    CString GetText() override { return text; }
    void SetLeft(int32_t x) override;
    void SetTop(int32_t y) override;
    void SetWidth(int32_t width) override;
    void SetHeight(int32_t height) override;
    int32_t CreateControl(ui::HWND parent, int32_t windowId) override;
    void DestroyControl() override;
    void LoadClassSettings(const ControlDefinitionRow& row, const ControlLoadContext& context) override;
    // Repaints the element's area of the page (after a repaint request or a blink step).
    void AfterRepaint() override { InvalidateArea(); }
    // Its pixel rectangle on the page, erased: the page paints what lies under it.
    void InvalidatePageArea() override { InvalidateArea(true); }
    // As the frame of a control of that pixel size: a circle keeps the content inside the
    // square inscribed in it (centred along the longer side); any other figure inside its
    // line, and a rounded rectangle horizontally inside its corner radius too. An inset
    // that would take more than the whole size is cut to half the size.
    FrameShape DescribeAsFrame(int32_t framedWidth, int32_t framedHeight) const override;

    // Takes left and top as the pixel position and the size from the rectangle by the
    // rule of Relayout.
    void SetBounds(const ui::RECT& rect);
    int32_t CreationId() const { return m_creationId; }

private:
    // The page window's area of the pixel rectangle, invalidated without erasing unless asked.
    void InvalidateArea(bool erase = false);
    int32_t Converted(int32_t value, bool horizontal) const;
    // A position or size of the project in the page's pixels: converted, then scaled.
    int32_t ToPixels(int32_t value, bool horizontal) const;
    // Takes the moved rectangle (a move keeps a line's thickness) and repaints.
    void MoveTo(const ui::RECT& rect);

    int32_t m_creationId = 0;
};
