// One button of a radio group: a radio button window of the page (not the automatic
// kind: the group does all checking) that knows its group and its place in it. A tap
// or the space key checks it through the group; gaining and losing the focus tell the
// group, which raises its focus events. Its background brush belongs to it.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Gdi.h"

#include <cstdint>

class RadioGroup;

// Every button of every group carries this window id.
constexpr int32_t kRadioButtonWindowId = 999;

class CMyRadioButton : public ui::ButtonControl {
public:
    CMyRadioButton(RadioGroup& group, int32_t index);
    ~CMyRadioButton() override;
    CMyRadioButton(const CMyRadioButton&) = delete;
    CMyRadioButton& operator=(const CMyRadioButton&) = delete;

    RadioGroup& Group() const { return m_group; }
    int32_t Index() const { return m_index; }
    int32_t GroupControlId() const { return m_groupControlId; }
    void SetGroupControlId(int32_t id) { m_groupControlId = id; }

    // The brush the page's colour request answers with (null or owned).
    ui::HBRUSH& Brush() { return m_brush; }
    // Deletes the held brush and keeps the new one.
    void ReplaceBrush(ui::HBRUSH brush);

    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

private:
    RadioGroup& m_group;
    int32_t m_index;
    int32_t m_groupControlId = 0;
    ui::HBRUSH m_brush = nullptr;
};
