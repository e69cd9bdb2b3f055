// The Table's header drawn in the Table's colours. See CMyHeaderListCtrl.h.
#include "controls/CMyHeaderListCtrl.h"

#include "controls/CMyListCtrl.h"
#include "foundation/Conversions.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Screen.h"

namespace {

// Counts the terminating null, so a title shows at most 259 characters.
constexpr int kTitleBufferSize = 260;
constexpr int kBottomReserve = 2;  // pixels at the bottom of an item left to the system
constexpr int kTitleIndent = 2;

}  // namespace

// Takes only the custom-draw notification sent by this header itself, and only while an owner is
// set, since CustomDraw reads the owner's colours without checking it. Everything else goes to the
// base class.
bool CMyHeaderListCtrl::OnChildNotify(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* result)
{
    if (message == ui::WM_NOTIFY && m_owner != nullptr) {
        auto* header = reinterpret_cast<ui::NMHDR*>(lParam);
        if (header != nullptr && header->code == ui::NM_CUSTOMDRAW && header->hwndFrom == GetSafeHwnd()) {
            *result = CustomDraw(*reinterpret_cast<ui::NMCUSTOMDRAW*>(lParam));
            return true;
        }
    }
    return ui::HeaderControl::OnChildNotify(message, wParam, lParam, result);
}

ui::LRESULT CMyHeaderListCtrl::CustomDraw(ui::NMCUSTOMDRAW& draw)
{
    // The colour text "-2" leaves the whole header to the system's own drawing.
    if (m_owner->m_strHeaderBackColor == u"-2")
        return ui::CDRF_DODEFAULT;
    // Without this answer to the first stage the control sends no per-item stages, and the drawing
    // below would never run.
    if (draw.dwDrawStage == ui::CDDS_PREPAINT)
        return ui::CDRF_NOTIFYITEMDRAW;
    if (draw.dwDrawStage != ui::CDDS_ITEMPREPAINT)
        return ui::CDRF_DODEFAULT;
    const ui::COLORREF back = (draw.uItemState & ui::CDIS_SELECTED) != 0
                                  ? ui::GetSysColor(ui::COLOR_BTNHIGHLIGHT)
                                  : ColorFromStringOrWhite(m_owner->m_strHeaderBackColor);
    char16_t buffer[kTitleBufferSize] = {};
    ui::HDITEM item;
    item.mask = ui::HDI_TEXT;
    item.pszText = buffer;
    item.cchTextMax = kTitleBufferSize;
    SendMessage(ui::HDM_GETITEM, static_cast<ui::WPARAM>(draw.dwItemSpec), reinterpret_cast<ui::LPARAM>(&item));
    const CString title(buffer);

    ui::HDC dc = draw.hdc;
    ui::SetTextColor(dc, ColorFromString(m_owner->m_strHeaderTextColor));
    ui::SetBkColor(dc, back);
    ui::HGDIOBJ previousFont = nullptr;
    if (m_owner->HeaderFont() != nullptr)
        previousFont = ui::SelectObject(dc, static_cast<ui::HGDIOBJ>(m_owner->HeaderFont()));
    ui::RECT rect = draw.rc;
    // For an item of 0,0 to 100,24 the fill covers rows 0 to 21. The grid line then runs at x = 99
    // from y = 21 up to y = 1, because LineTo leaves out its end point.
    rect.bottom -= kBottomReserve;
    ui::HBRUSH brush = ui::CreateSolidBrush(back);
    ui::FillRect(dc, &rect, brush);
    ui::DeleteObject(brush);
    ui::HPEN pen = ui::CreatePen(ui::PS_SOLID, 1, m_owner->m_crGridLine);
    ui::HGDIOBJ previousPen = ui::SelectObject(dc, static_cast<ui::HGDIOBJ>(pen));
    ui::MoveToEx(dc, rect.right - 1, rect.bottom - 1, nullptr);
    ui::LineTo(dc, rect.right - 1, rect.top);
    // The pen must be out of the device context before it is deleted.
    ui::SelectObject(dc, previousPen);
    ui::DeleteObject(pen);
    // Moved only after the fill and the line, so the indent shifts the title alone.
    rect.left += kTitleIndent;
    ui::SetBkMode(dc, ui::TRANSPARENT);
    ui::DrawText(dc, title, title.GetLength(), &rect, ui::DT_SINGLELINE | ui::DT_LEFT | ui::DT_VCENTER | ui::DT_NOPREFIX);
    if (previousFont != nullptr)
        ui::SelectObject(dc, previousFont);
    // Keeps the system from drawing its own item over this one.
    return ui::CDRF_SKIPDEFAULT;
}
