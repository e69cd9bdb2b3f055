// The shared item model of the Combo and the List, and their row style drawing.
#include "controls/ItemListControl.h"

#include "controls/ControlFrame.h"
#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlBase.h"
#include "pages/ControlContainer.h"
#include "pages/ControlDefinitionRow.h"
#include "pages/PageScaling.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "runtime/Variables.h"

#include <algorithm>
#include <typeinfo>

namespace {

// Passed to ScaleToScreen so that the row height is scaled as a vertical measure.
constexpr int kVertical = 2;

}  // namespace

RowStyle RowStyle::FromRow(const ControlDefinitionRow& row, const CMyFormDlg* page)
{
    RowStyle style;
    // The early return hands back the member defaults, so a caller can test style.on alone and
    // ignore the other fields when it is false.
    if (row.Int(PGDADS) != 1)
        return style;
    style.on = true;
    style.oddRowColor = ColorFromString(row.Text(PGDORC));
    style.evenRowColor = ColorFromString(row.Text(PGDERC));
    const CString& selectionBack = row.Text(PGDSRB);
    style.selectionBackColor = selectionBack.IsEmpty() || StringToInt(selectionBack) < 0
                                   ? ui::GetSysColor(ui::COLOR_HIGHLIGHT)
                                   : ColorFromString(selectionBack);
    const CString& selectionText = row.Text(PGDSTC);
    // Empty and negative are separate cases here, while the selection background above treats both
    // alike.
    if (selectionText.IsEmpty())
        style.selectionTextColor = ColorFromString(row.Text(PGDFNC));
    else if (StringToInt(selectionText) < 0)
        style.selectionTextColor = ui::GetSysColor(ui::COLOR_HIGHLIGHTTEXT);
    else
        style.selectionTextColor = ColorFromString(selectionText);
    // Without a page there is no scale to apply and the height stays as the row gives it. A result
    // below 1 is kept as it is and makes MeasureRow fall back to the font.
    style.rowHeight = page != nullptr ? ScaleToScreen(*page, row.Int(PGDRHT), kVertical) : row.Int(PGDRHT);
    style.wrap = row.Text(PGDSTP) == u"1";
    return style;
}

int32_t ItemListControl::GetSelectedIndex()
{
    return Items().GetCurSel();
}

// ---- The value model ------------------------------------------------------------------------

CString ItemListModel::GetValue()
{
    if (!HasWindow())
        return m_control.value;
    const int selected = m_window.GetCurSel();
    // A numeric list answers "0" rather than an empty text, so WriteBoundVariables has a number to
    // hand over when nothing is selected.
    if (selected < 0)
        return m_control.valueKind == 2 ? CString(u"0") : CString();
    // Both limits are needed: ClearItems sets m_count to 0 but leaves m_values filled, so the size
    // of m_values alone would let old values through.
    if (selected < m_count && selected < static_cast<int>(m_values.size()))
        return m_values[static_cast<size_t>(selected)];
    return m_window.GetWindowText();
}

void ItemListModel::SetValue(const CString& value)
{
    // Stored before the window is looked at, so the value survives while there is no window and
    // RestoreAfterCreate can select it later.
    m_control.value = value;
    if (!HasWindow() || m_values.empty())
        return;
    // The smaller of the two numbers bounds the search, for the same reason as in GetValue.
    const int32_t count = std::min<int32_t>(m_count, static_cast<int32_t>(m_values.size()));
    for (int32_t index = 0; index < count; ++index) {
        if (m_values[static_cast<size_t>(index)] == value) {
            // The selection has to be set before the variables are written, because
            // WriteBoundVariables reads the value back through GetValue, which asks the window.
            // The loop stops at the first match, so of two items with the same value the upper one
            // is selected.
            m_window.SetCurSel(index);
            WriteBoundVariables();
            break;
        }
    }
    // Reached with or without a match; the early return above skips it when there is no window or
    // there are no values.
    m_control.MarkChanged();
}

void ItemListModel::SelectItem(int32_t n)
{
    // With three items, n = 3 gives index 2 and the last value, while n = 0 gives -1, which is out
    // of range here and means no selection to the window.
    const int32_t index = n - 1;
    const bool inRange = index >= 0 && index < m_count && index < static_cast<int32_t>(m_values.size());
    m_control.value = inRange ? m_values[static_cast<size_t>(index)] : CString();
    if (!HasWindow())
        return;
    m_window.SetCurSel(index);
    WriteBoundVariables();
    m_control.MarkChanged();
}

void ItemListModel::WriteBoundVariables()
{
    // A numeric list (input kind 2) hands its variables a number, any other a text.
    ::WriteBoundVariables(m_control, GetValue(), m_control.valueKind == 2 ? kVariableNumber : kVariableText);
}

int32_t ItemListModel::GetCurSel()
{
    return HasWindow() ? m_window.GetCurSel() : 0;
}

CString ItemListModel::ItemText(int32_t index)
{
    if (HasWindow())
        return m_window.GetItemText(index);
    if (m_hasTexts && index >= 0 && index < static_cast<int32_t>(m_texts.size()))
        return m_texts[static_cast<size_t>(index)];
    return CString();
}

// ---- The window's comings and goings ---------------------------------------------------------

void ItemListModel::KeepBeforeDestroy()
{
    // Must run while the window still exists: both the selection and the item texts are read from
    // it.
    if (!HasWindow())
        return;
    m_control.value = GetValue();
    // Texts that are already kept are not read again. They stay valid after a new window is made,
    // because AddItem and PrepareItems update them along with the window.
    if (!m_hasTexts) {
        m_texts.assign(static_cast<size_t>(std::max(m_count, 0)), CString());
        for (int32_t index = 0; index < m_count; ++index)
            m_texts[static_cast<size_t>(index)] = m_window.GetItemText(index);
        m_hasTexts = true;
    }
}

void ItemListModel::RestoreAfterCreate()
{
    // Position -1 appends, so window row i stays paired with m_values[i].
    for (int32_t index = 0; index < m_count; ++index)
        m_window.InsertString(-1, ItemTextKept(index));
    // Goes through SetValue, so a restored selection also writes the bound variables and marks the
    // control changed.
    SetValue(m_control.value);
}

CString ItemListModel::ItemTextKept(int32_t index) const
{
    if (m_hasTexts && index >= 0 && index < static_cast<int32_t>(m_texts.size()))
        return m_texts[static_cast<size_t>(index)];
    return CString();
}

// ---- Filling --------------------------------------------------------------------------------

CString ItemListModel::FillItems(const AnswerSource& source, const CString& queryFailure)
{
    // The model passes itself as the target, so the rows come back through the AnswerListTarget
    // overrides below.
    return FillAnswerList(m_control, source, *this, queryFailure);
}

void ItemListModel::ClearItems()
{
    if (HasWindow())
        m_window.ResetContent();
    m_count = 0;
}

void ItemListModel::PrepareItems(int32_t count)
{
    // Has to come before the AddItem calls, which drop a value whose index lies outside the size
    // set here. The count must not be negative, as it is cast to an unsigned size.
    m_count = count;
    m_values.assign(static_cast<size_t>(count), CString());
    m_texts.clear();
    // With a window the texts live in the window and are not stored twice; KeepBeforeDestroy
    // fetches them when needed.
    m_hasTexts = !HasWindow();
    if (m_hasTexts)
        m_texts.assign(static_cast<size_t>(count), CString());
}

void ItemListModel::AddItem(int32_t index, const CString& text, const CString& value)
{
    // The window row is appended whatever the index says, so items must be added in ascending
    // order from 0 to keep rows and values paired.
    if (HasWindow())
        m_window.InsertString(-1, text);
    const auto at = static_cast<size_t>(index);
    if (m_hasTexts && index >= 0 && at < m_texts.size())
        m_texts[at] = text;
    if (index >= 0 && at < m_values.size())
        m_values[at] = value;
}

bool ItemListModel::CopyFromLooperItem()
{
    ControlContainer* container = m_control.container;
    if (container == nullptr || container->ownerLooper == nullptr)
        return false;
    LooperItems& looper = *container->ownerLooper;
    const int32_t current = looper.GetCurrentIndex();
    // The first looper item has no predecessor to copy from, so false is returned; a false result
    // leaves this model untouched.
    if (current <= 0)
        return false;
    ControlContainer* previous = looper.GetItem(current - 1);
    ControlBase* other = previous != nullptr ? previous->FindOwnControl(m_control.id) : nullptr;
    // The exact class must match: a Combo does not copy from a List that carries the same id.
    if (other == nullptr || other == &m_control || typeid(*other) != typeid(m_control))
        return false;
    auto* list = dynamic_cast<ItemListControl*>(other);
    if (list == nullptr)
        return false;
    ItemListModel& from = list->Items();
    m_count = from.m_count;
    m_values.clear();
    m_texts.clear();
    m_hasTexts = false;
    if (m_count > 0) {
        m_values.assign(static_cast<size_t>(m_count), CString());
        m_hasTexts = !HasWindow();
        if (m_hasTexts)
            m_texts.assign(static_cast<size_t>(m_count), CString());
    }
    for (int32_t index = 0; index < m_count; ++index) {
        const CString text = from.ItemText(index);
        // Rows are appended and nothing here empties the window, so they line up with m_values
        // only if it was empty before the call.
        if (HasWindow())
            m_window.InsertString(-1, text);
        const auto at = static_cast<size_t>(index);
        if (m_hasTexts)
            m_texts[at] = text;
        // Where the source has fewer values than items, the remaining values stay empty.
        if (at < from.m_values.size())
            m_values[at] = from.m_values[at];
    }
    return true;
}

// ---- Row style drawing ---------------------------------------------------------------------

int32_t ItemListModel::MeasureRow(const RowStyle& style)
{
    if (style.rowHeight >= 1)
        return style.rowHeight;
    // The window's own device context measures like the screen's; before the window is
    // shown a memory context does.
    const ui::HWND window = m_window.GetSafeHwnd();
    ui::HDC dc = ui::GetDC(window);
    const bool memory = dc == nullptr;
    if (memory)
        dc = ui::CreateCompatibleDC(nullptr);
    if (dc == nullptr)
        return 16;
    // The font's metrics are those of the font selected into the context, so the window's font
    // goes in first. The former one goes back before the context is released.
    ui::HGDIOBJ previous = nullptr;
    if (ui::HFONT font = m_window.GetFont())
        previous = ui::SelectObject(dc, font);
    ui::TEXTMETRIC metrics;
    ui::GetTextMetrics(dc, &metrics);
    if (previous != nullptr)
        ui::SelectObject(dc, previous);
    if (memory)
        ui::DeleteDC(dc);
    else
        ui::ReleaseDC(window, dc);
    // A font 16 high with no external leading gives 17 pixels.
    return metrics.tmHeight + metrics.tmExternalLeading + 1;
}

bool ItemListModel::HandleOwnerDraw(const RowStyle& style, ui::UINT message, ui::LPARAM lParam, bool combo,
                                    ui::LRESULT* result)
{
    // Without the row style the message is left to the caller, even if it is a measure or draw
    // message.
    if (!style.on)
        return false;
    if (message == ui::WM_MEASUREITEM)
        reinterpret_cast<ui::MEASUREITEMSTRUCT*>(lParam)->itemHeight = static_cast<ui::UINT>(MeasureRow(style));
    else if (message == ui::WM_DRAWITEM)
        DrawRow(style, *reinterpret_cast<const ui::DRAWITEMSTRUCT*>(lParam), combo);
    else
        return false;
    if (result != nullptr)
        *result = ui::TRUE;
    return true;
}

void ItemListModel::DrawRow(const RowStyle& style, const ui::DRAWITEMSTRUCT& item, bool combo)
{
    // An item id of -1 means there is no row to draw, as in an empty list.
    if (item.itemID == static_cast<ui::UINT>(-1))
        return;
    ui::HDC dc = item.hDC;
    const int index = static_cast<int>(item.itemID);
    const CString text = m_window.GetItemText(index);
    ui::RECT rect = item.rcItem;
    const bool focus = (item.itemState & ui::ODS_FOCUS) != 0;
    ui::COLORREF textColor = ColorFromString(m_control.foreColor);
    // The index counts from 0, so index 0 is the first row and takes the odd colour, index 1 the
    // even one.
    ui::COLORREF background = index % 2 == 0 ? style.oddRowColor : style.evenRowColor;
    bool fill = true;
    const bool highlighted = combo ? (item.itemAction == ui::ODA_FOCUS && focus)
                                   : (item.itemState & ui::ODS_SELECTED) != 0;
    if (highlighted) {
        textColor = style.selectionTextColor;
        background = style.selectionBackColor;
    } else if (combo && (item.itemState & ui::ODS_COMBOBOXEDIT)) {
        // The selection field shows the control's own background.
        fill = StringToInt(m_control.backColor) >= 0;
        background = ColorFromStringOrWhite(m_control.backColor);
    }
    ui::SetTextColor(dc, textColor);
    ui::SetBkMode(dc, ui::TRANSPARENT);
    if (fill) {
        ui::HBRUSH brush = ui::CreateSolidBrush(background);
        ui::FillRect(dc, &rect, brush);
        ui::DeleteObject(brush);
    }
    ui::SIZE space{};
    ui::GetTextExtentPoint32(dc, CString(u" "), 1, &space);
    ui::RECT textRect = rect;
    // With a space 4 pixels wide the text starts 3 pixels in and ends 6 pixels before the right
    // edge.
    textRect.left += space.cx - 1;
    textRect.right -= 2 * space.cx - 2;
    const ui::UINT format =
        ui::DT_NOPREFIX | (style.wrap ? ui::DT_WORDBREAK : (ui::DT_SINGLELINE | ui::DT_VCENTER));
    ui::DrawText(dc, text, -1, &textRect, format);
    if (focus)
        ui::DrawFocusRect(dc, &rect);
}
