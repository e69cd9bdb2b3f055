// The Radio control (kind 4): a group without a window of its own that shows one radio
// button window of the page per answer, in a grid of columns inside its rectangle
// (answers run down the first column, then down the next). The answers come from the
// fixed answers, an SQL query or both (AnswerList.h); the group's value is the value of
// the checked answer. It raises GetFocus ("X2"), LoseFocus ("X3") and, when a tap
// checks another answer, SelectionChange ("X6"); it writes its value into its bound
// VAR and LVAR. The page paints the group's background and frame behind the buttons
// (PageShapes.h) and colours the buttons; the blink alternates the back colour.
#pragma once

#include "controls/AnswerList.h"
#include "controls/CMyRadioButton.h"
#include "pages/ControlBase.h"
#include "pages/ControlContainer.h"
#include "pages/PageShapes.h"

#include <memory>
#include <vector>

class RadioGroup : public ControlBase,
                   public WindowlessControl,
                   public ControlButtonGroup,
                   public SelectableControl,
                   public FocusGroup,
                   private AnswerListTarget {
public:
    RadioGroup();
    ~RadioGroup() override;

    // ---- The control interface ----------------------------------------------------------
    void Show(bool show) override;
    void RecreateGdiObjects() override;
    void SetForeColor(const CString& color) override;
    void SetBackColor(const CString& color) override;
    void SetBorder(int32_t kind) override;
    void Enable(bool enable) override;
    void SetEventFlags(const CString& events) override;
    void Relayout() override;
    void SetValue(const CString& newValue) override;
    CString GetValue() override;
    void SetText(const CString& newText) override;
    CString GetText() override;
    void SetLeft(int32_t x) override;
    void SetTop(int32_t y) override;
    void SetWidth(int32_t width) override;
    void SetHeight(int32_t height) override;
    int32_t GetItemCount() override { return m_buttonCount; }
    int32_t CreateControl(ui::HWND parent, int32_t windowId) override;
    void DestroyControl() override;

    void LoadClassSettings(const ControlDefinitionRow& row, const ControlLoadContext& context) override;
    bool SetChangeEventEnabled(bool enabled) override;
    CString FillItems(int32_t first, int32_t second) override;
    void AfterRepaint() override { RedrawButtons(); }
    // Answer n from 1 (0: none) for the entry selection; the reset unchecks the group.
    void SelectEntry(int32_t position) override { SelectItem(position); }
    void ResetToStartState() override { SelectItem(0); }

    // ---- The page's side -------------------------------------------------------------------
    bool IsCreated() const override { return m_created; }
    ui::HBRUSH* ButtonBrushSlot(ui::HWND window) override;
    int32_t GetSelectedIndex() override { return m_selected; }

    // ---- Further operations ------------------------------------------------------------------
    // Selects answer n (from 1); 0 clears the check. Never raises SelectionChange.
    void SelectItem(int32_t n);
    // Invalidates the group's area of the page and repaints every button at once.
    void RedrawButtons();
    // Gives the focus to the first button; whether a button of the group has it.
    void SetFocus() override;
    bool HasFocus() const override { return m_hasFocus; }
    // Checks the button `index` and unchecks the others, writes the bound variables and,
    // when the check moved and events are allowed, raises SelectionChange.
    void CheckButton(int32_t index, bool eventsAllowed);
    void RaiseGetFocus();
    void RaiseLoseFocus();

    // What tests and the Looper's copy read.
    int32_t Columns() const { return m_columns; }
    const CMyRadioButton* Button(int32_t index) const;
    CString Caption(int32_t index) const;
    CString ValueAt(int32_t index) const;
    const AnswerSource& Source() const { return m_source; }
    AnswerSource& Source() { return m_source; }
    void SetColumns(int32_t columns) { m_columns = columns < 1 ? 1 : columns; }

protected:
    // Raises one of the group's events with its trace texts.
    virtual void RaiseGroupEvent(const CString& code, const CString& startTrace, const CString& endTrace);

private:
    // AnswerListTarget.
    void ClearItems() override;
    bool CopyFromLooperItem() override;
    void PrepareItems(int32_t count) override;
    void AddItem(int32_t index, const CString& text, const CString& value) override;

    void AddItem(const CString& caption);
    void ComputeLayout();
    ui::RECT ButtonRect(int32_t index) const;
    void PlaceButtons();
    void CreateButton(int32_t index, const CString& caption, const ui::RECT& rect);
    void MakeButtonBrush(CMyRadioButton& button);
    void WriteBoundVariables();
    void InvalidateGroupArea();
    ui::HWND PageWindow() const;

    ui::HWND m_parent;
    bool m_created = false;
    bool m_getFocusFlag = true;
    bool m_loseFocusFlag = true;
    bool m_selectionChangeFlag = true;
    bool m_hasFocus = false;
    std::vector<std::unique_ptr<CMyRadioButton>> m_buttons;
    // Buttons taken away while a button's own message was being handled; freed later.
    std::vector<std::unique_ptr<CMyRadioButton>> m_retired;
    int32_t m_dispatchDepth = 0;
    std::vector<CString> m_values;
    bool m_hasValues = false;
    std::vector<CString> m_texts;
    bool m_hasTexts = false;
    int32_t m_itemCount = 0;
    int32_t m_innerBorder = 0;
    ui::HFONT m_font = nullptr;
    AnswerSource m_source;
    int32_t m_columns = 1;
    int32_t m_selected = -1;
    int32_t m_rows = 0;
    int32_t m_columnWidth = 0;
    int32_t m_rowHeight = 0;
    int32_t m_widthRemainder = 0;
    int32_t m_heightRemainder = 0;
    int32_t m_buttonCount = 0;
    int32_t m_addedCount = 0;

    friend class CMyRadioButton;
};
