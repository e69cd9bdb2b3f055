// The popup message window: a small captionless dialog over the pages that shows one or
// two text blocks while the project goes on working. It runs its own modal loop on a
// thread that this object owns; Show starts or updates it, Close ends the loop and the
// destructor closes and joins the thread. Fonts come from the caller's page scaling.
#pragma once

#include "foundation/Fonts.h"
#include "platform/CString.h"
#include "platform/Threads.h"
#include "platform/ui/Dialog.h"

#include <atomic>
#include <mutex>

class PopupMessageWindow : public ui::Dialog {
public:
    // One text block of Show: text, font name, size, style code (Fonts.h), alignment
    // code (1 left, 2 centred, any other right) and text colour.
    struct TextBlock {
        CString text;
        CString fontName;
        int fontSize = 0;
        int fontStyle = 0;
        int alignmentCode = 1;
        ui::COLORREF color = 0;
    };

    PopupMessageWindow();
    // Closes a running popup and joins its thread (the thread's one owner is this object).
    ~PopupMessageWindow() override;

    // Shows the window or updates it in place: 1 when shown or updated, 0 when both
    // texts are empty (a running popup is closed then). `pageRect` is the calling
    // page's window rectangle; x, y, width, height negative mean automatic; background
    // is a nine-digit colour text, empty for none; `scaleFontHeight` is the page's
    // font-height scaling.
    int Show(const ui::RECT& pageRect, int x, int y, int width, int height, const CString& background,
             const TextBlock& first, const TextBlock& second, bool extraFlag, bool keepTaskBar,
             const FontHeightScaling& scaleFontHeight);
    // Ends a running popup and waits until its thread has left the modal loop.
    void Close();

    bool IsRunning() const { return m_running.load(); }
    bool IsFinished() const { return m_finished.load(); }
    // Where the two blocks are drawn (client coordinates), once laid out.
    ui::RECT FirstTextRect() const;
    ui::RECT SecondTextRect() const;

    ui::BOOL OnInitDialog() override;
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

private:
    void Paint();
    void LayOut(ui::HDC dc);
    void Run();

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_finished{false};
    platform::Thread m_thread;
    platform::Event m_windowMade{true, false};  // set once the popup's window exists (or failed)

    // The content, written by Show on the caller's thread and read by the paint on the
    // popup thread; the lock keeps a paint from seeing half an update.
    mutable std::mutex m_contentLock;
    bool m_laidOut = false;
    CString m_texts[2];
    ui::HFONT m_fonts[2] = {nullptr, nullptr};
    ui::UINT m_alignments[2] = {0, 0};
    ui::COLORREF m_colors[2] = {0, 0};
    CString m_background;
    int m_x = -1;
    int m_y = -1;
    int m_width = -1;
    int m_height = -1;
    ui::RECT m_windowRect{};
    ui::RECT m_textRects[2]{};
    bool m_keepTaskBar = false;
    bool m_extraFlag = false;  // stored from Show, read by nothing here
};
