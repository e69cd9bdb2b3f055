// What the Combo and the List share: their items (a shown text and a value text each,
// filled by the answer lists), the value model on the window's selection, the bound
// variables, keeping the items while the window is away, and the row style, in which
// the control draws its rows itself with its own row height and colours. Each control
// keeps one `ItemListModel` over its window of the item kind (ui::ItemListWindow).
#pragma once

#include "controls/AnswerList.h"
#include "pages/ControlContainer.h"
#include "platform/CString.h"
#include "platform/ui/ItemList.h"
#include "platform/ui/OwnerDraw.h"

#include <cstdint>
#include <vector>

class ControlBase;
class CMyFormDlg;
struct ControlDefinitionRow;

// The row style (PGDADS 1): the control draws its rows.
struct RowStyle {
    bool on = false;
    ui::COLORREF oddRowColor = 0;        // the 1st, 3rd, 5th ... row (PGDORC)
    ui::COLORREF evenRowColor = 0;       // the 2nd, 4th ... row (PGDERC)
    ui::COLORREF selectionBackColor = 0; // PGDSRB; empty or negative: the highlight colour
    ui::COLORREF selectionTextColor = 0; // PGDSTC; empty: the fore colour, negative: highlight text
    int32_t rowHeight = 0;               // pixels (PGDRHT scaled); below 1: from the font
    bool wrap = false;                   // PGDSTP "1": word-wrapped rows

    // From the row; PGDADS other than 1 turns the style off and zeroes it.
    static RowStyle FromRow(const ControlDefinitionRow& row, const CMyFormDlg* page);
};

class ItemListModel;

// A control that keeps its items in an ItemListModel (the Looper shortcut finds the
// same control of the previous item page through it). Its selected entry is the
// window's selection.
class ItemListControl : public SelectableControl {
public:
    virtual ItemListModel& Items() = 0;
    int32_t GetSelectedIndex() override;
};

class ItemListModel : public AnswerListTarget {
public:
    ItemListModel(ControlBase& control, ui::ItemListWindow& window) : m_control(control), m_window(window) {}

    // ---- The value model -------------------------------------------------------------------
    // Without a window the stored value. With one: nothing selected gives "0" for input
    // kind 2 and "" otherwise; a selected item its value (the window's text when the
    // control has no values).
    CString GetValue();
    // Stores the value; with a window and values, selects the first item whose value
    // equals it exactly and writes the bound variables; then marks the control changed.
    // A value no item has leaves the selection as it was.
    void SetValue(const CString& value);
    // Item n counted from 1; out of range stores the empty value and clears the window's
    // selection (0 clears it on purpose).
    void SelectItem(int32_t n);
    // GetValue into the bound VAR(n) and LVAR(n): a number for input kind 2, else a text.
    void WriteBoundVariables();
    // The window's selected index, -1 for none; 0 without a window.
    int32_t GetCurSel();
    // The number of items, with or without a window.
    int32_t Count() const { return m_count; }
    const std::vector<CString>& Values() const { return m_values; }
    // The shown text of item i: the window's while it exists, else the kept one.
    CString ItemText(int32_t index);

    // ---- The window's comings and goings ---------------------------------------------------
    // Before the window goes: the value and the items' texts are kept.
    void KeepBeforeDestroy();
    // After a new window exists: the kept texts go in, the stored value is selected.
    void RestoreAfterCreate();

    // ---- Filling --------------------------------------------------------------------------
    CString FillItems(const AnswerSource& source, const CString& queryFailure);
    void ClearItems() override;
    void PrepareItems(int32_t count) override;
    void AddItem(int32_t index, const CString& text, const CString& value) override;
    bool CopyFromLooperItem() override;

    // ---- Row style drawing ----------------------------------------------------------------
    // The height of every row: the style's row height, else the font's height plus
    // external leading plus 1.
    int32_t MeasureRow(const RowStyle& style);
    // Draws one row (combo: the focus action draws the highlighted row and the selection
    // field draws over the back brush; list: selected rows in the selection colours).
    void DrawRow(const RowStyle& style, const ui::DRAWITEMSTRUCT& item, bool combo);
    // WM_MEASUREITEM and WM_DRAWITEM of a row-styled control: measured or drawn, the
    // result TRUE, and true; false for other messages or without the row style.
    bool HandleOwnerDraw(const RowStyle& style, ui::UINT message, ui::LPARAM lParam, bool combo, ui::LRESULT* result);

private:
    bool HasWindow() const { return static_cast<bool>(m_window.GetSafeHwnd()); }
    CString ItemTextKept(int32_t index) const;

    ControlBase& m_control;
    ui::ItemListWindow& m_window;
    int32_t m_count = 0;
    std::vector<CString> m_values;
    std::vector<CString> m_texts;
    bool m_hasTexts = false;  // texts are kept while there is no window
};
