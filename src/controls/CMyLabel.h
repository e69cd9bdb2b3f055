// The Label control (kind 1, and kind 14, a label bound to data): a text of the page in
// the label's colours and font, left-aligned with or without word wrapping, centred or
// right-aligned, with a window border or inside a frame drawn by a page shape element.
// Its value is its shown text. A tap raises "X1", a right-button release "X18". The
// label handles no keys; the page's colour handler gives it its colours.
#pragma once

#include "controls/ControlFrame.h"
#include "pages/ControlBase.h"
#include "platform/ui/Static.h"

class CMyLabel : public ui::StaticControl, public ControlBase {
public:
    CMyLabel();
    ~CMyLabel() override;

    // ---- ControlBase ----------------------------------------------------------------------
    ui::Window* GetWindow() override { return GetSafeHwnd() ? static_cast<ui::Window*>(this) : nullptr; }
    void SetAlignment(int32_t code) override;
    void SetForeColor(const CString& color) override;
    void SetBackColor(const CString& color) override;
    void SetBorder(int32_t kind) override;
    void SetEventFlags(const CString& events) override;
    void Relayout() override;
    void SetValue(const CString& newValue) override;
    CString GetValue() override { return GetText(); }
    void SetText(const CString& newText) override;
    void DestroyControl() override;
    void LoadClassSettings(const ControlDefinitionRow& row, const ControlLoadContext& context) override;

    // 1: left-aligned text wraps at word boundaries (PGDWRP of kind 1).
    int32_t WordWrap() const { return m_wordWrap; }
    void SetWordWrap(int32_t wordWrap) { m_wordWrap = wordWrap; }
    // The window's rectangle: the scaled design rectangle shrunk by the frame's insets.
    ui::RECT LayoutRect() const override;

    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

protected:
    bool CreateWindowAt(ui::HWND parent, const ui::RECT& rect, ui::DWORD style, int32_t windowId) override;

private:
    enum : size_t { kClick, kRightClick };
    // The static style of an alignment code (none for codes outside 1 to 3).
    ui::DWORD AlignmentStyle(int32_t code) const;

    EventFlags<2> m_flags{{u"X1", u"X18"}};
    int32_t m_wordWrap = 0;
};
