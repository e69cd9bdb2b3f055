// The popup message window: layout of the two text blocks, painting, and the popup
// thread that runs the dialog's modal loop. Show and Close run on the caller's (UI)
// thread; initialisation and painting run on the popup thread.
#include "runtime/PopupMessage.h"

#include "foundation/Conversions.h"
#include "platform/Threads.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace {

constexpr int kStartWaitMs = 100;   // Show lets the window come up
constexpr int kCloseStepMs = 25;    // Close polls the popup thread's end
constexpr uint32_t kWindowMadeTimeoutMs = 5000;  // real time for the popup thread to make its window
constexpr uint32_t kMadeStepMs = 10;              // Show serves sent messages at least this often
// The dialog's template: 125 by 36 dialog units, no caption.
constexpr ui::RECT kTemplateRect{0, 0, 188, 59};

ui::UINT AlignmentOfCode(int code)
{
    if (code == 1)
        return ui::DT_LEFT;
    if (code == 2)
        return ui::DT_CENTER;
    return ui::DT_RIGHT;
}

// Measures `text` with word breaking into `rect` (left, top and right set on entry).
void MeasureText(ui::HDC dc, ui::HFONT font, const CString& text, ui::RECT* rect)
{
    ui::HFONT previous = font ? ui::SelectObject(dc, font) : nullptr;
    ui::DrawText(dc, text, -1, rect, ui::DT_CALCRECT | ui::DT_WORDBREAK);
    if (previous)
        ui::SelectObject(dc, previous);
}

}  // namespace

PopupMessageWindow::PopupMessageWindow()
{
    SetTemplate(kTemplateRect, ui::WS_POPUP, CString());
    // A notice: the pages under it go on working and taking taps while it shows.
    HoldNoOtherWindow();
}

PopupMessageWindow::~PopupMessageWindow()
{
    const platform::RunEndNoUnwinding noUnwinding;
    Close();
    m_thread.Join();
    for (ui::HFONT& font : m_fonts) {
        if (font)
            ui::DeleteObject(font);
        font = nullptr;
    }
}

int PopupMessageWindow::Show(const ui::RECT& pageRect, int x, int y, int width, int height,
                             const CString& background, const TextBlock& first, const TextBlock& second,
                             bool extraFlag, bool keepTaskBar, const FontHeightScaling& scaleFontHeight)
{
    {
        std::lock_guard lock(m_contentLock);
        m_extraFlag = extraFlag;
        m_keepTaskBar = keepTaskBar;
        m_texts[0] = first.text;
        m_texts[1] = second.text;
        m_x = x;
        m_y = y;
        m_width = width;
        m_height = height;
        m_background = background;
        m_laidOut = false;
    }
    if (first.text.IsEmpty() && second.text.IsEmpty()) {
        Close();
        return 0;
    }
    {
        std::lock_guard lock(m_contentLock);
        m_windowRect.left = std::max(x, 0);
        m_windowRect.top = std::max(y, 0);
        m_windowRect.right = m_windowRect.left + (width < 0 ? pageRect.Width() - 15 : width);
        m_windowRect.bottom = m_windowRect.top + (height < 0 ? pageRect.Height() - 10 : height);
        const TextBlock* blocks[2] = {&first, &second};
        for (int i = 0; i < 2; ++i) {
            if (m_fonts[i])
                ui::DeleteObject(m_fonts[i]);
            m_fonts[i] = nullptr;
            if (!blocks[i]->text.IsEmpty())
                CreateStyledFont(scaleFontHeight, blocks[i]->fontName, blocks[i]->fontSize, blocks[i]->fontStyle,
                                 &m_fonts[i]);
            m_alignments[i] = AlignmentOfCode(blocks[i]->alignmentCode);
            m_colors[i] = blocks[i]->color;
        }
    }
    if (m_running.load()) {
        ui::InvalidateRect(m_hWnd, nullptr, ui::TRUE);
        ui::BringWindowToTop(m_hWnd);
        return 1;
    }
    m_finished.store(false);
    m_thread.Join();  // a popup closed earlier has left its loop; its thread is done
    m_windowMade.Reset();
    m_thread.Start([this](std::stop_token) { Run(); });
    // Until the window exists a Close could not reach its loop: wait for it first. Making
    // the window sends to this thread when the task bar is one of its windows, so the wait
    // serves what is sent here.
    const auto made = [this] { return platform::WaitForSingleObject(m_windowMade, 0) == platform::kWaitObject0; };
    for (uint32_t waited = 0; !ui::WaitServingSent(made, 0) && waited < kWindowMadeTimeoutMs; waited += kMadeStepMs)
        platform::WaitForSingleObject(m_windowMade, kMadeStepMs);
    // The popup's start sends to the caller's windows (the focus leaves them): served here.
    ui::SleepServingSent(kStartWaitMs);
    return 1;
}

void PopupMessageWindow::Run()
{
    m_running.store(true);
    DoModal();
    m_running.store(false);
    m_finished.store(true);
    m_windowMade.Set();  // also when the window could not be made
}

void PopupMessageWindow::Close()
{
    if (!m_running.load())
        return;
    // A wait for the popup's thread to leave its loop, as a join: it never unwinds (the
    // destructor closes too).
    const platform::RunEndNoUnwinding noUnwinding;
    m_running.store(false);
    EndDialog(0);
    // The popup's thread may be sending to the caller's windows (its start moves the
    // focus): the wait serves those sends, else neither thread would go on.
    while (!m_finished.load())
        ui::SleepServingSent(kCloseStepMs);
}

ui::RECT PopupMessageWindow::FirstTextRect() const
{
    std::lock_guard lock(m_contentLock);
    return m_textRects[0];
}

ui::RECT PopupMessageWindow::SecondTextRect() const
{
    std::lock_guard lock(m_contentLock);
    return m_textRects[1];
}

ui::BOOL PopupMessageWindow::OnInitDialog()
{
    Dialog::OnInitDialog();
    bool keepTaskBar;
    {
        std::lock_guard lock(m_contentLock);
        keepTaskBar = m_keepTaskBar;
        m_laidOut = false;
    }
    if (!keepTaskBar) {
        if (ui::HWND taskBar = ui::FindWindow(CString(u"HHTaskBar"))) {
            ui::EnableWindow(taskBar, ui::FALSE);
            ui::ShowWindow(taskBar, ui::SW_HIDE);
        }
    }
    ui::SetWindowPos(m_hWnd, ui::HWND(), 0, 0, 1, 1, ui::SWP_NOZORDER);
    m_windowMade.Set();
    ui::InvalidateRect(m_hWnd, nullptr, ui::TRUE);
    UpdateWindow();
    return ui::TRUE;
}

ui::LRESULT PopupMessageWindow::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    if (message == ui::WM_PAINT) {
        Paint();
        return 0;
    }
    return Dialog::WindowProc(message, wParam, lParam);
}

// Lays the blocks out and sizes and places the window (the content lock is held).
void PopupMessageWindow::LayOut(ui::HDC dc)
{
    const bool hasFirst = !m_texts[0].IsEmpty();
    const bool hasSecond = !m_texts[1].IsEmpty();
    const int givenRight = 5 + m_width - 15;
    int blockWidth = 0;
    int runningHeight = 10;
    ui::RECT firstRect{};
    ui::RECT secondRect{};
    if (hasFirst) {
        firstRect = ui::RECT{5, 5, 5 + m_windowRect.Width() - 15, 5};
        MeasureText(dc, m_fonts[0], hasSecond ? m_texts[0] + u"\r\n." : m_texts[0], &firstRect);
        if (m_width >= 0)
            firstRect.right = givenRight;
        blockWidth = firstRect.Width();
        runningHeight = firstRect.Height() + 10;
    }
    if (hasSecond) {
        const int top = hasFirst ? firstRect.bottom : 5;
        secondRect = ui::RECT{5, top, 5 + m_windowRect.Width() - 15, top};
        MeasureText(dc, m_fonts[1], m_texts[1], &secondRect);
        blockWidth = std::max(blockWidth, secondRect.Width());
        if (m_width >= 0)
            secondRect.right = givenRight;
        runningHeight += secondRect.Height();
    }
    if (hasFirst && hasSecond) {
        const int right = std::max(firstRect.right, secondRect.right);
        firstRect.right = right;
        secondRect.right = right;
    }
    if (m_width < 0)
        m_windowRect.right = m_windowRect.left + blockWidth + 15;
    if (m_height < 0)
        m_windowRect.bottom = m_windowRect.top + runningHeight + 10;
    const int windowWidth = m_windowRect.Width();
    const int windowHeight = m_windowRect.Height();
    if (m_x < 0)
        m_windowRect.left = std::max(0, (ui::GetSystemMetrics(ui::SM_CXSCREEN) - windowWidth) / 2);
    if (m_y < 0)
        m_windowRect.top = std::max(
            0, (ui::GetSystemMetrics(ui::SM_CYSCREEN) - windowHeight - ui::GetSystemMetrics(ui::SM_CYMENU)) / 2);
    m_windowRect.right = m_windowRect.left + windowWidth;
    m_windowRect.bottom = m_windowRect.top + windowHeight;
    m_textRects[0] = firstRect;
    m_textRects[1] = secondRect;
    m_laidOut = true;
}

void PopupMessageWindow::Paint()
{
    std::unique_lock lock(m_contentLock);
    if (!m_laidOut && !(m_texts[0].IsEmpty() && m_texts[1].IsEmpty())) {
        ui::HDC measureDc = ui::GetDC(m_hWnd);
        LayOut(measureDc);
        ui::ReleaseDC(m_hWnd, measureDc);
        const ui::RECT placed = m_windowRect;
        lock.unlock();
        ui::MoveWindow(m_hWnd, placed.left, placed.top, placed.Width(), placed.Height(), ui::TRUE);
        lock.lock();
    }
    ui::PAINTSTRUCT paint;
    ui::HDC dc = ui::BeginPaint(m_hWnd, &paint);
    if (m_texts[0].IsEmpty() && m_texts[1].IsEmpty()) {
        ui::EndPaint(m_hWnd, &paint);
        return;
    }
    if (!m_background.IsEmpty()) {
        ui::HBRUSH brush = ui::CreateSolidBrush(ColorFromStringOrWhite(m_background));
        const ui::RECT client = GetClientRect();
        ui::FillRect(dc, &client, brush);
        ui::DeleteObject(brush);
    }
    ui::SetBkMode(dc, ui::TRANSPARENT);
    for (int i = 0; i < 2; ++i) {
        if (m_texts[i].IsEmpty())
            continue;
        ui::HFONT previous = m_fonts[i] ? ui::SelectObject(dc, m_fonts[i]) : nullptr;
        ui::SetTextColor(dc, m_colors[i]);
        ui::RECT rect = m_textRects[i];
        ui::DrawText(dc, m_texts[i], -1, &rect, m_alignments[i] | ui::DT_WORDBREAK);
        if (previous)
            ui::SelectObject(dc, previous);
    }
    ui::EndPaint(m_hWnd, &paint);
}
