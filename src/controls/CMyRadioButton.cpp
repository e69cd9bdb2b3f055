// A radio group's button window: taps and the space key check it through its group,
// focus changes go to the group's focus events.
#include "controls/CMyRadioButton.h"

#include "controls/RadioGroup.h"
#include "platform/ui/Messages.h"

CMyRadioButton::CMyRadioButton(RadioGroup& group, int32_t index) : m_group(group), m_index(index) {}

CMyRadioButton::~CMyRadioButton()
{
    DestroyWindow();
    if (m_brush != nullptr)
        ui::DeleteObject(m_brush);
}

void CMyRadioButton::ReplaceBrush(ui::HBRUSH brush)
{
    if (m_brush != nullptr && m_brush != brush)
        ui::DeleteObject(m_brush);
    m_brush = brush;
}

ui::LRESULT CMyRadioButton::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    // While this runs the group keeps the objects of the buttons it takes away.
    struct Dispatch {
        RadioGroup& group;
        explicit Dispatch(RadioGroup& g) : group(g) { ++group.m_dispatchDepth; }
        ~Dispatch() { --group.m_dispatchDepth; }
    } dispatch(m_group);
    const ui::HWND self = GetSafeHwnd();
    switch (message) {
    case ui::WM_LBUTTONUP:
        // The check (and its SelectionChange actions) comes first; those actions may
        // have closed the page and taken this window with it.
        m_group.CheckButton(m_index, true);
        if (!ui::IsWindow(self))
            return 0;
        break;
    case ui::WM_KEYUP:
        if (wParam == ui::VK_SPACE) {
            m_group.CheckButton(m_index, true);
            if (!ui::IsWindow(self))
                return 0;
        }
        break;
    case ui::WM_SETFOCUS: {
        const ui::LRESULT result = ui::ButtonControl::WindowProc(message, wParam, lParam);
        m_group.RaiseGetFocus();
        return result;
    }
    case ui::WM_KILLFOCUS: {
        const ui::LRESULT result = ui::ButtonControl::WindowProc(message, wParam, lParam);
        m_group.RaiseLoseFocus();
        return result;
    }
    default: break;
    }
    return ui::ButtonControl::WindowProc(message, wParam, lParam);
}
