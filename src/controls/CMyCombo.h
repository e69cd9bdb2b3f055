// The Combo control (kind 6): a drop-down list of items, each a shown text with a value
// text behind it (answer lists from MFPGR and/or SQL). Its value is the picked item's
// value. It raises GetFocus ("X2"), LoseFocus ("X3") and SelectionChange ("X6"), writes
// its value into its bound VAR(n) and LVAR(n) whenever the selection changes or the
// focus leaves, passes keys to the page, and can draw its rows itself (the row style).
// Its design rectangle holds the selection field and the opened list together.
#pragma once

#include "controls/ControlFrame.h"
#include "controls/ItemListControl.h"
#include "controls/KeyForwardingWindows.h"
#include "pages/ControlBase.h"
#include "platform/ui/ComboBox.h"

class CMyCombo : public ui::ComboBoxControl, public ControlBase, public ItemListControl {
public:
    enum EventIndex : size_t { kGetFocus, kLoseFocus, kSelectionChange };
    static constexpr int32_t kDefaultListHeight = 100;  // design units

    CMyCombo();
    ~CMyCombo() override;

    // ---- ControlBase ----------------------------------------------------------------------
    ui::Window* GetWindow() override { return GetSafeHwnd() ? static_cast<ui::Window*>(this) : nullptr; }
    void RecreateGdiObjects() override;
    void SetAlignment(int32_t code) override;
    void SetBackColor(const CString& color) override;
    void SetEventFlags(const CString& events) override;
    void Relayout() override;
    void SetValue(const CString& newValue) override { m_items.SetValue(newValue); }
    CString GetValue() override { return m_items.GetValue(); }
    void SetText(const CString& newText) override { text = newText; }
    CString GetText() override;
    void SetLeft(int32_t x) override;
    void SetTop(int32_t y) override;
    void SetWidth(int32_t width) override;
    void SetHeight(int32_t height) override;
    int32_t GetItemCount() override { return m_items.Count(); }
    int32_t CreateControl(ui::HWND parent, int32_t windowId) override;
    void DestroyControl() override;
    void LoadClassSettings(const ControlDefinitionRow& row, const ControlLoadContext& context) override;
    bool SetChangeEventEnabled(bool enabled) override;
    CString FillItems(int32_t, int32_t) override { return FillItems(); }
    // Entry n from 1 (0: none) for the entry selection; the reset selects nothing.
    void SelectEntry(int32_t position) override { SelectItem(position); }
    void ResetToStartState() override { SelectItem(0); }

    // ---- The Combo's own operations -------------------------------------------------------
    // Reloads every item from the answer source: empty on success, else the error text.
    CString FillItems();
    // Item n counted from 1 (0 or out of range: no item, empty value).
    void SelectItem(int32_t n) { m_items.SelectItem(n); }
    // The selected index from 0, -1 for none; 0 without a window.
    int32_t GetCurSel() { return m_items.GetCurSel(); }
    void SetDisplayStyle(const RowStyle& style) { m_style = style; }
    const RowStyle& DisplayStyle() const { return m_style; }
    void WriteBoundVariables() { m_items.WriteBoundVariables(); }
    ItemListModel& Items() override { return m_items; }
    AnswerSource& Source() { return m_source; }
    int32_t ListHeight() const { return m_listHeight; }
    int32_t FieldHeight() const { return m_fieldHeight; }
    bool HasEventFlag(EventIndex index) const { return m_flags.IsSet(index); }

    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    bool OnChildNotify(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* result) override;

private:
    void SendFieldHeight();
    bool InLooperItem() const;
    void MarkLooperChanged();
    ui::LRESULT OnColor(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam);

    EventFlags<3> m_flags{{u"X2", u"X3", u"X6"}};
    int32_t m_fieldHeight = -1;  // pixels; -1 until SetHeight sets it
    KeyForwardingEdit m_edit;
    KeyForwardingListBox m_list;
    bool m_editAttached = false;
    AnswerSource m_source;
    RowStyle m_style;
    int32_t m_listHeight = kDefaultListHeight;
    ItemListModel m_items{*this, *this};
};
