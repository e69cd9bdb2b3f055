// The self-painting progress bar: background, bar, position text and marker line.
#include "controls/PercentProgressBar.h"

#include "foundation/Conversions.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"

namespace {

void FillColor(ui::HDC dc, const ui::RECT& rect, ui::COLORREF color)
{
    // The brush lives for this one fill; without the deletion each repaint would leak GDI objects.
    ui::HBRUSH brush = ui::CreateSolidBrush(color);
    ui::FillRect(dc, &rect, brush);
    ui::DeleteObject(brush);
}

}  // namespace

PercentProgressBar::PercentProgressBar()
    : m_markerColor(ui::RGB(255, 0, 0)),
      m_backgroundColor(ui::GetSysColor(ui::COLOR_BTNFACE)),
      m_barColor(ui::RGB(50, 150, 255)),
      m_textColor(ui::RGB(0, 0, 0))
{
}

PercentProgressBar::~PercentProgressBar()
{
    // The window goes while the object is still a PercentProgressBar, so messages sent during its
    // destruction can still reach this class's overrides.
    DestroyWindow();
}

void PercentProgressBar::SetRange(int32_t minimum, int32_t maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    m_position = minimum;
    // The marker is reset too, so SetDisplayValues has to come after SetRange for its value to
    // last.
    m_markerValue = minimum;
    if (GetSafeHwnd())
        ui::ProgressControl::SetRange32(minimum, maximum);
}

void PercentProgressBar::SetPos(int32_t position)
{
    // Stored even without a window, because Paint draws from this member.
    m_position = position;
    if (!GetSafeHwnd())
        return;
    ui::ProgressControl::SetPos(position);
    RepaintNow();
}

void PercentProgressBar::SetBarColor(ui::COLORREF color, bool repaint)
{
    m_barColor = color;
    if (repaint)
        RepaintNow();
}

void PercentProgressBar::SetDisplayValues(bool markerShown, int32_t markerValue, ui::COLORREF markerColor,
                                          bool repaint)
{
    m_markerShown = markerShown;
    m_markerValue = markerValue;
    m_markerColor = markerColor;
    if (repaint)
        RepaintNow();
}

void PercentProgressBar::RepaintNow()
{
    if (!GetSafeHwnd())
        return;
    Invalidate(ui::TRUE);
    // Forces the paint now instead of when the message queue runs empty, so a new level shows even
    // while the caller is busy.
    UpdateWindow();
}

void PercentProgressBar::Paint()
{
    ui::PAINTSTRUCT paint;
    ui::HDC dc = ui::BeginPaint(GetSafeHwnd(), &paint);
    if (dc == nullptr)
        return;
    const ui::RECT client = GetClientRect();
    const int width = client.right - client.left;
    // An empty range (the dialogs never give one) draws no bar and the marker at the left.
    const double range = static_cast<double>(m_maximum) - m_minimum;
    auto fraction = [range](double value) { return range != 0 ? value / range : 0.0; };

    FillColor(dc, client, m_backgroundColor);
    // With a width of 200 and a range of 0 to 100, position 25 ends the bar 50 pixels from the
    // left. A position below the minimum gives no bar.
    const int barRight = client.left + static_cast<int>(width * fraction(static_cast<double>(m_position) - m_minimum));
    if (barRight > client.left)
        FillColor(dc, ui::RECT{client.left, client.top, barRight, client.bottom}, m_barColor);

    ui::HFONT font = GetFont();
    ui::HFONT previousFont = font != nullptr ? ui::SelectObject(dc, font) : nullptr;
    ui::SetTextColor(dc, m_textColor);
    // Lets the bar and background show through behind the digits.
    ui::SetBkMode(dc, ui::TRANSPARENT);
    ui::RECT textRect = client;
    ui::DrawText(dc, IntToString(m_position), -1, &textRect, ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE);
    // The control's font must not stay selected in the device context when painting ends.
    if (previousFont != nullptr)
        ui::SelectObject(dc, previousFont);

    if (m_markerShown) {
        // Drawn last, so the line lies over bar and text. In the same example a marker at 50 gives
        // x = 100 and fills pixels 99 to 101, two wide.
        const double x = client.left + width * fraction(static_cast<double>(m_markerValue) - m_minimum);
        FillColor(dc, ui::RECT{static_cast<int>(x - 1), client.top, static_cast<int>(x + 1), client.bottom},
                  m_markerColor);
    }
    ui::EndPaint(GetSafeHwnd(), &paint);
}
