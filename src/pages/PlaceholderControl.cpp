// The placeholder control: a static text window with the shared control state.
#include "pages/PlaceholderControl.h"

PlaceholderControl::PlaceholderControl(int32_t controlType)
{
    // A bound label is a Label in its type field.
    type = controlType == static_cast<int32_t>(ControlType::BoundLabel) ? static_cast<int32_t>(ControlType::Label)
                                                                         : controlType;
}

PlaceholderControl::~PlaceholderControl()
{
    DestroyWindow();
}

void PlaceholderControl::ResetToStartState()
{
    if (type == 3 || type == 4 || type == 6 || type == 8)
        SetValue(CString());
}

void PlaceholderControl::SetValue(const CString& newValue)
{
    value = newValue;
    SetText(newValue);
}

bool PlaceholderControl::CreateWindowAt(ui::HWND parent, const ui::RECT& rect, ui::DWORD style, int32_t windowId)
{
    ui::DWORD alignmentStyle = ui::SS_LEFT;
    if (alignment == 2)
        alignmentStyle = ui::SS_CENTER;
    else if (alignment == 3)
        alignmentStyle = ui::SS_RIGHT;
    return ui::StaticControl::Create(text, style | alignmentStyle | ui::SS_NOPREFIX, rect, parent,
                                     static_cast<ui::UINT>(windowId));
}
