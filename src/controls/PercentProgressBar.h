// A progress bar that paints itself: a background, a bar from the left edge to the
// current position, an optional thin marker line at a threshold and the position as a
// number in the middle. The voice dialogs show signal levels with it against a
// threshold. The platform progress bar's range and position are kept up to date, but
// everything is drawn here.
#pragma once

#include "platform/ui/Progress.h"

#include <cstdint>

class PercentProgressBar : public ui::ProgressControl {
public:
    PercentProgressBar();
    ~PercentProgressBar() override;

    // Stores the range, moves the position and the marker to the minimum and hands the
    // range to the platform bar.
    void SetRange(int32_t minimum, int32_t maximum);
    // Stores the position, hands it to the platform bar and repaints at once (also when
    // it did not change).
    void SetPos(int32_t position);
    void SetBarColor(ui::COLORREF color, bool repaint);
    void SetDisplayValues(bool markerShown, int32_t markerValue, ui::COLORREF markerColor, bool repaint);

    int32_t Position() const { return m_position; }
    int32_t Minimum() const { return m_minimum; }
    int32_t Maximum() const { return m_maximum; }
    int32_t MarkerValue() const { return m_markerValue; }
    bool MarkerShown() const { return m_markerShown; }

protected:
    void Paint() override;

private:
    void RepaintNow();

    bool m_markerShown = false;
    int32_t m_markerValue = 0;
    ui::COLORREF m_markerColor;
    ui::COLORREF m_backgroundColor;
    ui::COLORREF m_barColor;
    ui::COLORREF m_textColor;
    int32_t m_position = 0;
    int32_t m_minimum = 0;
    int32_t m_maximum = 100;
};
