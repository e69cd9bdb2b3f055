// The placeholder control: a plain static text window that stands in for a control
// whose class is not built yet. It keeps its value and shows it (or its caption), takes
// the colours and the font of its row, and raises no events.
#pragma once

#include "pages/ControlBase.h"
#include "platform/ui/Static.h"

class PlaceholderControl : public ui::StaticControl, public ControlBase {
public:
    explicit PlaceholderControl(int32_t controlType);
    ~PlaceholderControl() override;

    ui::Window* GetWindow() override { return GetSafeHwnd() ? static_cast<ui::Window*>(this) : nullptr; }
    void SetValue(const CString& newValue) override;
    // A Check, Radio, Combo or List stand-in loses its value, as those select nothing.
    void ResetToStartState() override;

protected:
    bool CreateWindowAt(ui::HWND parent, const ui::RECT& rect, ui::DWORD style, int32_t windowId) override;
};
