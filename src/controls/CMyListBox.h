// The List control (kind 8): an always-open list of items, each a shown text with a
// value text behind it (answer lists from MFPGR and/or SQL); its value is the picked
// item's value. The Combo without the drop-down: the same items, value model, bound
// variables and row style, and more events: Click ("X1"), GetFocus ("X2"), LoseFocus
// ("X3"), SelectionChange ("X6"), DoubleClick ("X7") and RClick ("X18"). Its colours
// come from the page's colour handler.
#pragma once

#include "controls/ControlFrame.h"
#include "controls/ItemListControl.h"
#include "pages/ControlBase.h"
#include "platform/ui/ListBox.h"

class CMyListBox : public ui::ListBoxControl, public ControlBase, public ItemListControl {
public:
    enum EventIndex : size_t { kClick, kGetFocus, kLoseFocus, kSelectionChange, kDoubleClick, kRightClick };

    CMyListBox();
    ~CMyListBox() override;

    // ---- ControlBase ----------------------------------------------------------------------
    ui::Window* GetWindow() override { return GetSafeHwnd() ? static_cast<ui::Window*>(this) : nullptr; }
    void RecreateGdiObjects() override;
    void SetEventFlags(const CString& events) override;
    void SetValue(const CString& newValue) override { m_items.SetValue(newValue); }
    CString GetValue() override { return m_items.GetValue(); }
    void SetText(const CString& newText) override { text = newText; }
    CString GetText() override;
    int32_t GetItemCount() override { return GetWindow() != nullptr ? GetCount() : 0; }
    int32_t CreateControl(ui::HWND parent, int32_t windowId) override;
    void DestroyControl() override;
    void LoadClassSettings(const ControlDefinitionRow& row, const ControlLoadContext& context) override;
    bool SetChangeEventEnabled(bool enabled) override;
    CString FillItems(int32_t, int32_t) override { return FillItems(); }
    // Entry n from 1 (0: none) for the entry selection; the reset selects nothing.
    void SelectEntry(int32_t position) override { SelectItem(position); }
    void ResetToStartState() override { SelectItem(0); }

    // ---- The List's own operations --------------------------------------------------------
    CString FillItems();
    void SelectItem(int32_t n) { m_items.SelectItem(n); }
    int32_t GetCurSel() { return m_items.GetCurSel(); }
    void SetDisplayStyle(const RowStyle& style) { m_style = style; }
    const RowStyle& DisplayStyle() const { return m_style; }
    void WriteBoundVariables() { m_items.WriteBoundVariables(); }
    // Pixels of every item (-1: the platform's own); sent at once with a window.
    void SetItemHeight(int32_t pixels);
    int32_t ItemHeight() const { return m_itemHeight; }
    ItemListModel& Items() override { return m_items; }
    AnswerSource& Source() { return m_source; }
    bool HasEventFlag(EventIndex index) const { return m_flags.IsSet(index); }

    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    bool OnChildNotify(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* result) override;

private:
    // Raises with the end text naming the control by number (GetFocus, SelectionChange
    // and DoubleClick end that way).
    void RaiseNumbered(const char16_t* code, const char16_t* traceWord);

    EventFlags<6> m_flags{{u"X1", u"X2", u"X3", u"X6", u"X7", u"X18"}};
    AnswerSource m_source;
    RowStyle m_style;
    int32_t m_itemHeight = -1;
    ItemListModel m_items{*this, *this};
};
