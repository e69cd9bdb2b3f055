// The radio group: its answers and buttons, their grid, the checking of one button,
// its value and bound variables, its focus and selection events.
#include "controls/RadioGroup.h"

#include "actions/RaiseEvent.h"
#include "controls/ControlFrame.h"
#include "controls/WindowlessGeometry.h"
#include "foundation/Conversions.h"
#include "foundation/Fonts.h"
#include "foundation/RuntimeHelpers.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlDefinitionRow.h"
#include "pages/PageScaling.h"
#include "platform/Threads.h"
#include "platform/ui/Paint.h"
#include "runtime/Variables.h"

namespace {

constexpr const char16_t* kFillError = u"Error filling the radio button group!\r\n";

// A negative colour such as the default "-1" means the group has no background colour of its own;
// MakeButtonBrush then takes the page's background.
bool IsNegativeColor(const CString& color)
{
    return StringToInt(color) < 0;
}

}  // namespace

RadioGroup::RadioGroup()
{
    type = static_cast<int32_t>(ControlType::Radio);
    backColor = u"-1";
}

RadioGroup::~RadioGroup()
{
    const platform::RunEndNoUnwinding noUnwinding;
    // The blink thread changes this group's colours: it ends before the group does.
    StopBlinkAndWait();
    // The buttons go before the font that was set on them.
    m_buttons.clear();
    m_retired.clear();
    if (m_font != nullptr)
        ui::DeleteObject(m_font);
}

// ---- The control interface ----------------------------------------------------------------

void RadioGroup::Show(bool show)
{
    for (const auto& button : m_buttons)
        if (button->GetSafeHwnd())
            button->ShowWindow(show ? ui::SW_SHOW : ui::SW_HIDE);
    // The page paints the group's background and frame: they come and go with it.
    InvalidateGroupArea();
}

// Builds the font anew for the current page scaling and orientation. It does nothing until
// CreateControl has set m_created, so buttons created there get their font from the Relayout that
// follows.
void RadioGroup::RecreateGdiObjects()
{
    if (!m_created)
        return;
    ui::HFONT font = nullptr;
    const CMyFormDlg* owner = page;
    const FontHeightScaling scaling = [owner](int size) { return owner != nullptr ? ScaleFontSize(*owner, size) : size; };
    CreateStyledFont(scaling, fontName, fontSize[Orientation() == 1 ? 1 : 0], fontStyle, &font);
    for (const auto& button : m_buttons)
        if (button->GetSafeHwnd())
            button->SetFont(font, ui::TRUE);
    // The old font is deleted after every button window has received the new one, so no window is
    // left drawing with a deleted font.
    if (m_font != nullptr)
        ui::DeleteObject(m_font);
    m_font = font;
}

void RadioGroup::SetForeColor(const CString& color)
{
    foreColor = color;
    if (!IsNegativeColor(backColor))
        MarkChanged();
}

// Each button needs a new brush, as the colour is held in the brush and not read at paint time.
// With a negative colour the buttons are repainted directly; otherwise the group is marked as
// changed.
void RadioGroup::SetBackColor(const CString& color)
{
    backColor = color;
    for (const auto& button : m_buttons) {
        MakeButtonBrush(*button);
        if (IsNegativeColor(color) && button->GetSafeHwnd())
            button->Invalidate(ui::TRUE);
    }
    if (!IsNegativeColor(color))
        MarkChanged();
}

void RadioGroup::SetBorder(int32_t kind)
{
    borderKind = kind;
    // Kind 1 insets the buttons by one pixel on each side; other kinds take no room. The inset
    // reaches the buttons at the next layout.
    m_innerBorder = kind == 1 ? 1 : 0;
}

void RadioGroup::Enable(bool enable)
{
    enabled = enable;
    for (const auto& button : m_buttons)
        if (button->GetSafeHwnd())
            button->EnableWindow(enable ? ui::TRUE : ui::FALSE);
}

// The answers are kept in flags, so focus and selection changes need not search the event text.
// SetChangeEventEnabled can later switch the X6 flag on its own.
void RadioGroup::SetEventFlags(const CString& events)
{
    ControlBase::SetEventFlags(events);
    m_getFocusFlag = HasEvent(u"X2");
    m_loseFocusFlag = HasEvent(u"X3");
    m_selectionChangeFlag = HasEvent(u"X6");
}

// Returns the former state so that a caller can silence the selection event for a while and then
// put it back.
bool RadioGroup::SetChangeEventEnabled(bool enabled)
{
    const bool previous = m_selectionChangeFlag;
    m_selectionChangeFlag = enabled;
    return previous;
}

void RadioGroup::Relayout()
{
    RecreateGdiObjects();
    PlaceButtons();
}

// Keeps the value even when no answer has it, so a value set before the answers or windows exist
// is not lost; CreateControl applies it later. With duplicate values the first one wins. An
// unknown value leaves the checked button as it is, and no selection event is raised.
void RadioGroup::SetValue(const CString& newValue)
{
    value = newValue;
    if (!m_hasValues)
        return;
    for (size_t index = 0; index < m_values.size(); ++index) {
        if (m_values[index] == newValue) {
            CheckButton(static_cast<int32_t>(index), false);
            return;
        }
    }
}

// Before the windows exist the stored value is the answer. Afterwards the checked button decides:
// its answer value if the group has values, otherwise its caption, and an empty text if nothing is
// checked.
CString RadioGroup::GetValue()
{
    if (!m_created)
        return value;
    CString result;
    for (size_t index = 0; index < m_buttons.size(); ++index) {
        CMyRadioButton& button = *m_buttons[index];
        if (!button.GetSafeHwnd() || button.GetCheck() != ui::BST_CHECKED)
            continue;
        result = m_hasValues && index < m_values.size() ? m_values[index] : button.GetWindowText();
    }
    return result;
}

void RadioGroup::SetText(const CString& newText)
{
    text = newText;
}

// Reads the caption of the selected button and also stores it in text, replacing what SetText put
// there; with no selection both are empty.
CString RadioGroup::GetText()
{
    CString caption;
    if (m_selected >= 0 && m_selected < static_cast<int32_t>(m_buttons.size()) && m_buttons[m_selected]->GetSafeHwnd())
        caption = m_buttons[m_selected]->GetWindowText();
    text = caption;
    return caption;
}

void RadioGroup::SetLeft(int32_t x)
{
    // The area is invalidated before and after the change, so the page repaints both the place the
    // group leaves and the one it takes. The setters for top, width and height do the same.
    InvalidateGroupArea();
    ControlBase::SetLeft(x);
    PlaceButtons();
    InvalidateGroupArea();
}

void RadioGroup::SetTop(int32_t y)
{
    InvalidateGroupArea();
    ControlBase::SetTop(y);
    PlaceButtons();
    InvalidateGroupArea();
}

void RadioGroup::SetWidth(int32_t width)
{
    InvalidateGroupArea();
    ControlBase::SetWidth(width);
    PlaceButtons();
    InvalidateGroupArea();
}

void RadioGroup::SetHeight(int32_t height)
{
    InvalidateGroupArea();
    ControlBase::SetHeight(height);
    PlaceButtons();
    InvalidateGroupArea();
}

// Makes a window for each button object that PrepareItems and AddItem, or an earlier
// DestroyControl, left behind. Calling it again on a created group makes no second set of windows,
// but still lays out the buttons and applies the value.
int32_t RadioGroup::CreateControl(ui::HWND parent, int32_t windowId)
{
    m_parent = parent;
    SetWindowId(windowId);
    if (!m_created) {
        for (int32_t index = 0; index < static_cast<int32_t>(m_buttons.size()); ++index) {
            const CString caption =
                m_hasTexts && index < static_cast<int32_t>(m_texts.size()) ? m_texts[index] : CString();
            // The 1 by 1 rectangle is a placeholder; Relayout below moves each button to its cell.
            CreateButton(index, caption, ui::RECT{0, 0, 1, 1});
        }
    }
    // Must be set before the next two calls: RecreateGdiObjects returns early without it, and
    // GetValue would report the stored value instead of the checked button.
    m_created = true;
    Relayout();
    SetValue(value);
    return 1;
}

// Takes the windows away but keeps the button objects, values and captions, so that CreateControl
// can build the same group again with the same answer checked.
void RadioGroup::DestroyControl()
{
    if (!m_created)
        return;
    // Value and captions are read while the windows still exist, since a created group may hold
    // its captions nowhere else.
    value = GetValue();
    if (!m_hasTexts) {
        m_texts.assign(static_cast<size_t>(m_itemCount), CString());
        for (int32_t index = 0; index < m_itemCount && index < static_cast<int32_t>(m_buttons.size()); ++index)
            if (m_buttons[index]->GetSafeHwnd())
                m_texts[index] = m_buttons[index]->GetWindowText();
        m_hasTexts = true;
    }
    for (const auto& button : m_buttons)
        button->DestroyWindow();
    if (m_font != nullptr) {
        ui::DeleteObject(m_font);
        m_font = nullptr;
    }
    m_created = false;
    windowless_geometry::NoteChange();
}

void RadioGroup::LoadClassSettings(const ControlDefinitionRow& row, const ControlLoadContext& context)
{
    // The answer source needs a page to load from; without one just the column count is taken.
    if (context.page != nullptr)
        m_source.Load(row, *context.page);
    SetColumns(row.Int(PGDSTP));
}

CString RadioGroup::FillItems(int32_t, int32_t)
{
    return FillAnswerList(*this, m_source, *this, kFillError);
}

// ---- The page's side ------------------------------------------------------------------------

ui::HBRUSH* RadioGroup::ButtonBrushSlot(ui::HWND window)
{
    // The handle is checked first, so a null window cannot match a button that has no window yet.
    // The result points at the button's own brush and is valid as long as that button lives.
    for (const auto& button : m_buttons)
        if (button->GetSafeHwnd() && button->GetSafeHwnd() == window)
            return &button->Brush();
    return nullptr;
}

// ---- Further operations -----------------------------------------------------------------------

void RadioGroup::SelectItem(int32_t n)
{
    // Here n counts from 1 and 0 means no answer: n = 2 checks the button at index 1, n = 0
    // unchecks the group.
    MarkChanged();
    // The stored value is set before the range check below, so a number beyond the answers leaves
    // it empty while the buttons stay as they are.
    value = n >= 1 && n <= m_itemCount && m_hasValues && n <= static_cast<int32_t>(m_values.size()) ? m_values[n - 1]
                                                                                                  : CString();
    if (n - 1 < -1 || n - 1 >= m_buttonCount)
        return;
    // CheckButton leaves at most one button checked, so the search can stop at the first one
    // found.
    if (n == 0) {
        m_selected = -1;
        for (const auto& button : m_buttons) {
            if (button->GetSafeHwnd() && button->GetCheck() == ui::BST_CHECKED) {
                button->SetCheck(ui::BST_UNCHECKED);
                break;
            }
        }
        return;
    }
    CheckButton(n - 1, false);
}

void RadioGroup::RedrawButtons()
{
    InvalidateGroupArea();
    for (const auto& button : m_buttons) {
        if (!button->GetSafeHwnd())
            continue;
        button->Invalidate(ui::TRUE);
        // Paints the button at once instead of waiting for the next paint message.
        button->UpdateWindow();
    }
}

void RadioGroup::SetFocus()
{
    if (!m_buttons.empty() && m_buttons.front()->GetSafeHwnd())
        m_buttons.front()->SetFocus();
}

// Checks one button and unchecks the rest by hand, because the windows have the BS_RADIOBUTTON
// style, which does not switch its neighbours by itself. Calls from SetValue and SelectItem pass
// false for eventsAllowed and so raise no event.
void RadioGroup::CheckButton(int32_t index, bool eventsAllowed)
{
    m_selected = index;
    bool changed = false;
    for (int32_t i = 0; i < static_cast<int32_t>(m_buttons.size()); ++i) {
        CMyRadioButton& button = *m_buttons[i];
        if (!button.GetSafeHwnd())
            continue;
        if (i == index) {
            // The old state has to be read before SetCheck; checking the button that is already
            // checked is no change and raises no event.
            changed = button.GetCheck() != ui::BST_CHECKED;
            button.SetCheck(ui::BST_CHECKED);
        } else {
            button.SetCheck(ui::BST_UNCHECKED);
        }
    }
    // The variables are written before the event is raised, so actions started by it already find
    // the new answer in them.
    WriteBoundVariables();
    if (changed && eventsAllowed && m_selectionChangeFlag)
        RaiseGroupEvent(u"X6", u"Radio::SelectionChange (" + name + u") <<",
                        u"Radio::SelectionChange (" + IntToString(id) + u") >>");
}

// The focus events belong to the group and not to single buttons: m_hasFocus swallows repeated
// calls until RaiseLoseFocus clears it. It is set before the event is raised, so a second call
// made during the event does nothing.
void RadioGroup::RaiseGetFocus()
{
    if (m_hasFocus)
        return;
    m_hasFocus = true;
    if (m_getFocusFlag)
        RaiseGroupEvent(u"X2", u"Radio::GetFocus (" + name + u") <<", u"Radio::GetFocus (" + IntToString(id) + u") >>");
}

void RadioGroup::RaiseLoseFocus()
{
    if (!m_hasFocus)
        return;
    // Cleared even when the group has no X3 event, as otherwise the next RaiseGetFocus would be
    // ignored.
    m_hasFocus = false;
    if (m_loseFocusFlag)
        RaiseGroupEvent(u"X3", u"Radio::LoseFocus (" + name + u") <<",
                        u"Radio::LoseFocus (" + IntToString(id) + u") >>");
}

void RadioGroup::RaiseGroupEvent(const CString& code, const CString& startTrace, const CString& endTrace)
{
    if (page == nullptr)
        return;
    CMyFormDlg& owner = *page;
    RaiseEvent(owner, owner.pageId, id, code, startTrace, endTrace, nullptr, true);
}

const CMyRadioButton* RadioGroup::Button(int32_t index) const
{
    return index >= 0 && index < static_cast<int32_t>(m_buttons.size()) ? m_buttons[index].get() : nullptr;
}

// A button's window is asked first, since captions added after creation are kept there; the stored
// texts serve while there are no windows. Otherwise the result is empty.
CString RadioGroup::Caption(int32_t index) const
{
    const CMyRadioButton* button = Button(index);
    if (button != nullptr && button->GetSafeHwnd())
        return button->GetWindowText();
    if (m_hasTexts && index >= 0 && index < static_cast<int32_t>(m_texts.size()))
        return m_texts[index];
    return CString();
}

CString RadioGroup::ValueAt(int32_t index) const
{
    return m_hasValues && index >= 0 && index < static_cast<int32_t>(m_values.size()) ? m_values[index] : CString();
}

// ---- Answers -------------------------------------------------------------------------------

void RadioGroup::ClearItems()
{
    // Empties the group completely. Resetting m_addedCount matters most: AddItem builds a new set
    // of buttons when it finds the count at 0.
    m_values.clear();
    m_hasValues = false;
    m_texts.clear();
    m_hasTexts = false;
    // A button whose own message is being handled keeps its object until that is over.
    if (m_dispatchDepth == 0)
        m_retired.clear();
    for (auto& button : m_buttons) {
        // The window goes at once in either case; while a message is being handled, just the
        // object moves to m_retired, so the handler does not return into a deleted button.
        button->DestroyWindow();
        if (m_dispatchDepth > 0)
            m_retired.push_back(std::move(button));
    }
    m_buttons.clear();
    m_itemCount = 0;
    m_buttonCount = 0;
    m_addedCount = 0;
    m_selected = -1;
    // Runs after the buttons are gone, so a created group writes an empty value here.
    WriteBoundVariables();
}

// Fills the group with the captions and values of its counterpart in the previous looper item. The
// checked button is not copied. False tells the caller that there was nothing to copy from.
bool RadioGroup::CopyFromLooperItem()
{
    RadioGroup* other = PreviousLooperItemControl<RadioGroup>(*this);
    if (other == nullptr)
        return false;
    const int32_t count = other->m_itemCount;
    if (count > 0)
        PrepareItems(count);
    for (int32_t index = 0; index < count; ++index)
        AddItem(index, other->Caption(index), other->ValueAt(index));
    return true;
}

// Announces the number of answers and must come before AddItem, which makes that many buttons.
void RadioGroup::PrepareItems(int32_t count)
{
    m_itemCount = count;
    m_buttonCount = count;
    m_values.assign(static_cast<size_t>(count), CString());
    m_hasValues = true;
    m_texts.clear();
    // Captions are stored just while there are no windows to hold them; in a created group AddItem
    // puts them straight into the new windows.
    m_hasTexts = !m_created;
    if (m_hasTexts)
        m_texts.assign(static_cast<size_t>(count), CString());
}

void RadioGroup::AddItem(int32_t index, const CString& caption, const CString& answerValue)
{
    // The caption goes to the next free place, whatever index says; index picks the slot for the
    // value. The two agree when answers are added in order from 0.
    AddItem(caption);
    if (index >= 0 && index < static_cast<int32_t>(m_values.size()))
        m_values[index] = answerValue;
}

void RadioGroup::AddItem(const CString& caption)
{
    // The first answer creates all the announced button objects. The layout is computed before
    // that, because ButtonRect below relies on its rows and cell sizes.
    if (m_addedCount == 0) {
        ComputeLayout();
        m_buttons.clear();
        for (int32_t index = 0; index < m_buttonCount; ++index)
            m_buttons.push_back(std::make_unique<CMyRadioButton>(*this, index));
    }
    if (m_addedCount >= static_cast<int32_t>(m_buttons.size()))
        return;  // more answers than announced: the group shows what it announced
    if (m_created)
        CreateButton(m_addedCount, caption, ButtonRect(m_addedCount));
    else if (m_addedCount < static_cast<int32_t>(m_texts.size()))
        m_texts[m_addedCount] = caption;
    ++m_addedCount;
}

// ---- Layout and buttons ----------------------------------------------------------------------

void RadioGroup::ComputeLayout()
{
    // Divides the area inside the border into equal cells. With a one-pixel border, 200 by 92
    // leaves 198 by 90; 10 buttons in 4 columns need 3 rows (10 / 4 rounded up), so cells are 49
    // wide and 30 high, with 2 pixels left over in the width.
    const ui::RECT rect = ScaledRect();
    const int32_t width = rect.Width() - 2 * m_innerBorder;
    const int32_t height = rect.Height() - 2 * m_innerBorder;
    const int32_t columns = m_columns < 1 ? 1 : m_columns;
    m_columnWidth = width / columns;
    m_widthRemainder = width % columns;
    m_rows = m_buttonCount / columns + (m_buttonCount % columns != 0 ? 1 : 0);
    // With no buttons there are no rows, and the check avoids a division by zero.
    m_rowHeight = m_rows > 0 ? height / m_rows : 0;
    m_heightRemainder = m_rows > 0 ? height % m_rows : 0;
}

// The place of answer `index`: down the first column, then down the next. A plain grid:
// the remainders stay free at the right and at the bottom.
ui::RECT RadioGroup::ButtonRect(int32_t index) const
{
    const ui::RECT rect = ScaledRect();
    // At least one row is assumed, so the division is valid even for an empty layout. With 3 rows,
    // index 7 falls in column 2, row 1.
    const int32_t rows = m_rows > 0 ? m_rows : 1;
    const int32_t column = index / rows;
    const int32_t row = index % rows;
    int32_t left = rect.left + m_innerBorder + column * m_columnWidth;
    int32_t top = rect.top + m_innerBorder + row * m_rowHeight;
    // Buttons directly on the page move with its scrolling. Inside a looper item the page's scroll
    // position is not subtracted.
    if (page != nullptr && (container == nullptr || container->ownerLooper == nullptr)) {
        left -= page->horizontalScrollPosition;
        top -= page->verticalScrollPosition;
    }
    return ui::RECT{left, top, left + m_columnWidth, top + m_rowHeight};
}

void RadioGroup::PlaceButtons()
{
    windowless_geometry::NoteChange();
    // The cell sizes depend on the current rectangle, so they are computed anew before the buttons
    // are moved.
    ComputeLayout();
    for (int32_t index = 0; index < static_cast<int32_t>(m_buttons.size()); ++index)
        if (m_buttons[index]->GetSafeHwnd())
            m_buttons[index]->MoveWindow(ButtonRect(index), ui::TRUE);
}

void RadioGroup::CreateButton(int32_t index, const CString& caption, const ui::RECT& rect)
{
    // Without a parent window no button can be made; the object stays and its window can be
    // created later.
    if (index < 0 || index >= static_cast<int32_t>(m_buttons.size()) || !m_parent)
        return;
    CMyRadioButton& button = *m_buttons[index];
    // A button on a plane that is not showing is created hidden.
    const ui::DWORD style = ui::WS_CHILD | ui::BS_RADIOBUTTON | (ShowsOnCurrentPlane() ? ui::WS_VISIBLE : 0);
    if (!button.Create(caption, style, rect, m_parent, static_cast<ui::UINT>(kRadioButtonWindowId)))
        return;
    button.EnableWindow(enabled ? ui::TRUE : ui::FALSE);
    button.SetGroupControlId(id);
    button.SetFont(m_font, ui::TRUE);
    // Comes after Create because the brush cut from the page's background needs the button's
    // window.
    MakeButtonBrush(button);
}

// A group without its own colour gets a brush made from the page's background for this button, or
// none while the page or the window is absent. Otherwise it is a solid brush in the group's
// colour.
void RadioGroup::MakeButtonBrush(CMyRadioButton& button)
{
    if (IsNegativeColor(backColor)) {
        ui::HBRUSH cutOut = nullptr;
        if (page != nullptr && button.GetSafeHwnd())
            cutOut = MakeControlBackgroundBrush(*page, PageWindow(), button.GetSafeHwnd(), nullptr, 0, 0);
        button.ReplaceBrush(cutOut);
    } else {
        button.ReplaceBrush(ui::CreateSolidBrush(ColorFromStringOrWhite(backColor)));
    }
}

// The leading :: is needed to reach the free function, as this method hides it by having the same
// name.
void RadioGroup::WriteBoundVariables()
{
    ::WriteBoundVariables(*this, GetValue(), kVariableText);
}

void RadioGroup::InvalidateGroupArea()
{
    // The window to repaint is the container's parent window if there is one, otherwise the
    // group's own parent. Before either exists there is nothing to invalidate.
    const ui::HWND window = container != nullptr && container->parentWindow ? container->parentWindow : m_parent;
    if (!window)
        return;
    ui::RECT rect = ScaledRect();
    // The same scroll rule as in ButtonRect, applied to all four edges, so that the repainted area
    // matches where the buttons are.
    if (page != nullptr && (container == nullptr || container->ownerLooper == nullptr)) {
        rect.left -= page->horizontalScrollPosition;
        rect.right -= page->horizontalScrollPosition;
        rect.top -= page->verticalScrollPosition;
        rect.bottom -= page->verticalScrollPosition;
    }
    ui::InvalidateRect(window, &rect, ui::FALSE);
}

ui::HWND RadioGroup::PageWindow() const
{
    return page != nullptr ? page->GetSafeHwnd() : ui::HWND();
}
