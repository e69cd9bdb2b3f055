// The Check box control (kind 3): a yes/no state with the value "1" or "0", shown as a
// standard check box (style 1), as a push-like button that shows one text when checked
// and another when unchecked (style 2), or as an owner-drawn on/off switch drawn from two
// pictures with the state's text beside it (style 3). Every change of its state is
// written into its bound VAR(n) and LVAR(n) and raises "X8" (became checked) or "X9"
// (became unchecked); focus changes raise "X2" and "X3". Keys go to the page.
#pragma once

#include "controls/ControlFrame.h"
#include "pages/ControlBase.h"
#include "platform/ui/Button.h"

class CMyCheckBox : public ui::ButtonControl, public ControlBase {
public:
    // The switch pictures of style 3, 44 by 20 pixels.
    static constexpr int kSwitchWidth = 44;
    static constexpr int kSwitchHeight = 20;

    CMyCheckBox();
    ~CMyCheckBox() override;

    // ---- ControlBase ----------------------------------------------------------------------
    ui::Window* GetWindow() override { return GetSafeHwnd() ? static_cast<ui::Window*>(this) : nullptr; }
    void SetAlignment(int32_t code) override;
    void SetForeColor(const CString& color) override;
    void SetBackColor(const CString& color) override;
    void SetBorder(int32_t kind) override;
    void Enable(bool enable) override;
    void SetEventFlags(const CString& events) override;
    void SetValue(const CString& newValue) override;
    CString GetValue() override;
    void SetText(const CString& newText) override;
    CString GetText() override;
    int32_t CreateControl(ui::HWND parent, int32_t windowId) override;
    void DestroyControl() override;
    void LoadClassSettings(const ControlDefinitionRow& row, const ControlLoadContext& context) override;
    // The entry selection sets the state n (0 unchecked); the reset unchecks.
    void SelectEntry(int32_t position) override { SetChecked(position); }
    void ResetToStartState() override { SetChecked(0); }

    // ---- The check box's own operations -------------------------------------------------------
    // The page's commands (clear, refresh): the state as a number, 0 unchecked.
    void SetChecked(int32_t state);
    int32_t Style() const { return m_style; }
    void SetStyle(int32_t style) { m_style = style == 2 || style == 3 ? style : 1; }
    const CString& CheckedText() const { return m_checkedText; }
    const CString& UncheckedText() const { return m_uncheckedText; }
    bool SwitchChecked() const { return m_switchChecked; }

    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    bool OnChildNotify(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* result) override;

    // A new bitmap (the caller deletes it) of the switch picture: checked, a blue switch
    // with a white knob at the right; unchecked, a white switch with a dark knob at the left.
    static ui::HBITMAP CreateSwitchBitmap(bool checked);

protected:
    bool CreateWindowAt(ui::HWND parent, const ui::RECT& rect, ui::DWORD style, int32_t windowId) override;

private:
    enum : size_t { kGetFocus, kLoseFocus, kChecked, kUnchecked };
    // Shows the state: the switch state, the window's check state and style 2's caption.
    void ShowState(bool checked);
    // The value through GetValue into VAR(n) and LVAR(n).
    void WriteVariables();
    // Style 3 over a transparent back colour repaints the page under it at once.
    void RepaintPageUnder();
    void OnClicked();
    void DrawSwitch(const ui::DRAWITEMSTRUCT& item);

    EventFlags<4> m_flags{{u"X2", u"X3", u"X8", u"X9"}};
    int32_t m_style = 1;
    CString m_checkedText = u"On";
    CString m_uncheckedText = u"Off";
    bool m_switchChecked = false;
};
