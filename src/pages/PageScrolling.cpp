// Scrolling of a page taller or wider than the screen (pixel by pixel under the window's
// scroll bars) and the scan-trigger hot keys that the top-window message redirector
// hands the current page. Painting is the page window's own (CMyFormDlg.cpp).
#include "pages/CMyFormDlg.h"

#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "runtime/AppState.h"

#include <algorithm>

namespace {

// The hot-key ids of the scanner's trigger keys.
constexpr int kFirstTriggerHotKey = 273;
constexpr int kLastTriggerHotKey = 275;
// The low word of a trigger hot key's data: pressed or released.
constexpr ui::WORD kTriggerDown = 0;
constexpr ui::WORD kTriggerUp = 0x1000;
constexpr int kToggleTriggerMode = 1;

void StartScan(HotKeyScannerState& scanner)
{
    if (scanner.startScan)
        scanner.startScan();
}

void StopScan(HotKeyScannerState& scanner)
{
    if (scanner.stopScan)
        scanner.stopScan();
}

}  // namespace

void CMyFormDlg::OnVScroll(int scrollCode, int thumbPosition)
{
    ScrollPage(true, scrollCode, thumbPosition);
}

void CMyFormDlg::OnHScroll(int scrollCode, int thumbPosition)
{
    ScrollPage(false, scrollCode, thumbPosition);
}

void CMyFormDlg::ScrollPage(bool vertical, int scrollCode, int thumbPosition)
{
    int32_t& position = vertical ? verticalScrollPosition : horizontalScrollPosition;
    const int32_t maximum = vertical ? verticalScrollMaximum : horizontalScrollMaximum;
    const int half = ui::GetSystemMetrics(vertical ? ui::SM_CYSCREEN : ui::SM_CXSCREEN) / 2;
    int32_t next = position;
    bool moves = false;
    switch (scrollCode) {
    case ui::SB_LINEUP:
        moves = position > 0;
        next = position - 1;
        break;
    case ui::SB_LINEDOWN:
        moves = position < maximum;
        next = position + 1;
        break;
    case ui::SB_PAGEUP:
        moves = position > 0;
        next = position < half ? 0 : position - half;
        break;
    case ui::SB_PAGEDOWN:
        moves = true;
        next = std::min(position + half, maximum);
        break;
    case ui::SB_THUMBPOSITION:
    case ui::SB_THUMBTRACK:
        moves = true;
        next = thumbPosition;
        break;
    default: break;
    }
    if (!moves)
        return;
    // The content moves against the position: down the page moves it up.
    const int shift = position - next;
    position = next;
    ui::ScrollWindowEx(GetSafeHwnd(), vertical ? 0 : shift, vertical ? shift : 0, nullptr, nullptr, nullptr,
                       ui::SW_SCROLLCHILDREN);
    ui::SetScrollPos(GetSafeHwnd(), vertical ? ui::SB_VERT : ui::SB_HORZ, next, ui::TRUE);
    // The whole page is painted again, its controls with it: a transparent control shows
    // the page's background at its new place, and a part of any control that came in
    // from beyond the screen's edge has no pixels yet.
    ui::RedrawWindow(GetSafeHwnd(), nullptr,
                     ui::RDW_INVALIDATE | ui::RDW_ERASE | ui::RDW_ALLCHILDREN | ui::RDW_UPDATENOW);
}

ui::LRESULT CMyFormDlg::OnScanTriggerHotKey(int hotKeyId, ui::LPARAM keyData)
{
    if (appState == nullptr || hotKeyId < kFirstTriggerHotKey || hotKeyId > kLastTriggerHotKey)
        return 0;
    HotKeyScannerState& scanner = appState->hotKeyScanner;
    if (!scanner.enabled)
        return 0;
    const ui::WORD state = ui::LOWORD(static_cast<uintptr_t>(keyData));
    const bool toggle = scanner.triggerMode == kToggleTriggerMode;
    if (state == kTriggerDown && !scanner.triggerPressed) {
        scanner.triggerPressed = true;
        if (toggle && scanner.scanning) {
            StopScan(scanner);
            scanner.scanning = false;
        } else {
            StartScan(scanner);
            if (toggle)
                scanner.scanning = true;
        }
    } else if (state == kTriggerUp && scanner.triggerPressed) {
        scanner.triggerPressed = false;
        if (!scanner.hold) {
            StopScan(scanner);
            if (toggle)
                scanner.scanning = false;
        }
    }
    return 0;
}
