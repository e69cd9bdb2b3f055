// The rows of an advanced-style Table, drawn by the Table itself: alternating row
// colours, the colours that single cells were given, the selection of a whole row or
// of one cell, texts that end in an ellipsis or wrap, and grid lines. The list view asks
// for each visible row (WM_DRAWITEM, reflected to the Table).
#include "controls/CMyListCtrl.h"

#include "foundation/Conversions.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Input.h"

#include <algorithm>

namespace {

// Empty or reversed rectangles are skipped. GetCellRect can yield them for cells beyond the right
// edge, and the selection stays empty when no selection area applies.
void FillColour(ui::HDC dc, const ui::RECT& rect, ui::COLORREF colour)
{
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    ui::HBRUSH brush = ui::CreateSolidBrush(colour);
    ui::FillRect(dc, &rect, brush);
    ui::DeleteObject(brush);
}

// LineTo leaves out its end point, so the line covers top to bottom - 1 and stays inside the row.
void VerticalLine(ui::HDC dc, int x, int top, int bottom)
{
    ui::MoveToEx(dc, x, top, nullptr);
    ui::LineTo(dc, x, bottom);
}

}  // namespace

// Paints one row in layers: row colour, cell colours, selection, texts with their grid lines, and
// the focus frame last. Each layer covers the ones before it, so their order decides what is seen.
void CMyListCtrl::DrawItem(const ui::DRAWITEMSTRUCT& draw)
{
    if (!m_bAdvancedStyle || !GetSafeHwnd())
        return;
    SetAutoGesture(!m_bTransparent);
    const ui::HDC dc = draw.hDC;
    const auto row = static_cast<int32_t>(draw.itemID);
    // The device context belongs to the list view; its colours and background mode are kept here
    // and put back at the end.
    const ui::COLORREF previousText = ui::GetTextColor(dc);
    const ui::COLORREF previousBack = ui::GetBkColor(dc);
    const int previousMode = ui::SetBkMode(dc, ui::TRANSPARENT);

    const auto state = static_cast<ui::UINT>(SendMessage(ui::LVM_GETITEMSTATE, static_cast<ui::WPARAM>(row), 0xFFFF));
    const bool hasFocus = ui::GetFocus() == GetSafeHwnd();
    // A drop target is highlighted in any case, a selected row only while the Table has the focus
    // or LVS_SHOWSELALWAYS is set. RedrawFocusRows relies on the same rule.
    const bool highlighted = (state & ui::LVIS_DROPHILITED) != 0 ||
                             ((state & ui::LVIS_SELECTED) != 0 && (hasFocus || (GetStyle() & ui::LVS_SHOWSELALWAYS) != 0));
    const int32_t columns = std::min<int32_t>(GetHeaderCtrl().GetItemCount(), static_cast<int32_t>(m_pColumnOrder.size()));
    if (columns == 0)
        return;

    ui::RECT bounds = draw.rcItem;
    const ui::RECT rowBounds = bounds;
    ui::RECT first = bounds;
    first.right = first.left + GetColumnWidth(m_pColumnOrder[0]);
    ui::SIZE blank;
    ui::GetTextExtentPoint32(dc, CString(u" "), 1, &blank);
    // The text margin follows the font: a blank 4 wide gives 6.
    const int offset = 2 * blank.cx - 2;

    ui::RECT selection{};
    // Mode 3 selects one cell, mode 1 the whole row; in other modes the rectangle stays empty, and
    // neither fill nor focus frame is drawn.
    if (m_nSelectionMode == 3)
        GetCellRect(row, m_nSelectedColumn, &selection, true);
    else if (m_nSelectionMode == 1)
        selection = bounds;

    // A transparent Table paints no row colour, so the background from EraseBackground shows
    // through.
    if (!m_bTransparent)
        FillColour(dc, bounds, (row % 2) != 0 ? m_crRowColor1 : m_crRowColor0);

    // Cell colours, stored by column number, are painted at the display position of
    // the same number.
    std::vector<std::pair<bool, ui::COLORREF>> ownText(static_cast<size_t>(m_nColumnCount), {false, 0});
    // The colours are copied under the lock and painted after its release, because GetCellRect
    // sends messages to the list view.
    std::vector<std::pair<int32_t, ui::COLORREF>> ownBack;
    {
        std::lock_guard lock(m_cacheLock);
        if (!m_cellBack.empty()) {
            for (int32_t c = 0; c < m_nColumnCount && c < columns; ++c) {
                const CellColours& colours = m_cellBack[static_cast<size_t>(c)];
                if (static_cast<size_t>(row) < colours.set.size() && colours.set[static_cast<size_t>(row)] != 0)
                    ownBack.emplace_back(c, colours.colour[static_cast<size_t>(row)]);
            }
        }
        if (!m_cellText.empty()) {
            for (int32_t c = 0; c < m_nColumnCount; ++c) {
                const CellColours& colours = m_cellText[static_cast<size_t>(c)];
                if (static_cast<size_t>(row) < colours.set.size() && colours.set[static_cast<size_t>(row)] != 0)
                    ownText[static_cast<size_t>(c)] = {true, colours.colour[static_cast<size_t>(row)]};
            }
        }
    }

    for (const auto& [position, colour] : ownBack) {
        ui::RECT cell{};
        GetCellRect(row, position, &cell, true);
        FillColour(dc, cell, colour);
    }

    const ui::COLORREF normalText = ColorFromString(foreColor);
    // Filled after the cell colours, so the selection covers them. In mode 3 only the selected
    // cell is affected.
    if (highlighted) {
        ui::SetBkColor(dc, m_crSelectedBack);
        FillColour(dc, selection, m_crSelectedBack);
    }

    // Builds the DrawText flags for a column number. One wrapping column changes the whole Table:
    // vertical centring works only for single lines, so with m_bAnyWrap the other columns are
    // placed at the top as well, level with the wrapped text.
    auto formatFor = [this](int32_t column) {
        const TableColumn& c = m_columns[static_cast<size_t>(column)];
        ui::UINT format = ui::DT_NOPREFIX;
        if (!m_bAnyWrap)
            format |= ui::DT_SINGLELINE | ui::DT_VCENTER | ui::DT_END_ELLIPSIS | ui::DT_NOCLIP;
        else if (!c.wrap)
            format |= ui::DT_SINGLELINE | ui::DT_END_ELLIPSIS | ui::DT_NOCLIP;
        else
            format |= ui::DT_WORDBREAK;
        // The list view keeps its column 0 left-aligned, so that column's alignment comes from the
        // Table's own setting instead of the column record.
        if (column == 0) {
            format |= m_nFirstColumnAlign == 1 ? ui::DT_CENTER : m_nFirstColumnAlign == 2 ? ui::DT_RIGHT : ui::DT_LEFT;
        } else {
            ui::LVCOLUMN record;
            record.mask = ui::LVCF_FMT;
            SendMessage(ui::LVM_GETCOLUMN, static_cast<ui::WPARAM>(column), reinterpret_cast<ui::LPARAM>(&record));
            const int justify = record.fmt & ui::LVCFMT_JUSTIFYMASK;
            format |= justify == ui::LVCFMT_RIGHT ? ui::DT_RIGHT : justify == ui::LVCFMT_CENTER ? ui::DT_CENTER : ui::DT_LEFT;
        }
        return format;
    };
    auto cellText = [this, row](int32_t column) { return DisplayText(row, column); };
    // A text colour given to the cell wins even over the selection. Otherwise highlighted text
    // takes the selected colour, in mode 3 only at the selected position, and all other text takes
    // foreColor.
    auto colourAt = [&](int32_t position) {
        ui::COLORREF colour = normalText;
        if (highlighted && !(m_nSelectionMode == 3 && m_nSelectedColumn != position))
            colour = m_crSelectedText;
        if (position < m_nColumnCount && ownText[static_cast<size_t>(position)].first)
            colour = ownText[static_cast<size_t>(position)].second;
        return colour;
    };

    // The first column.
    ui::SelectClipRect(dc, &first);
    const int32_t firstColumn = m_pColumnOrder[0];
    {
        const CString content = cellText(firstColumn);
        ui::RECT area = first;
        // The first column has half the margin on its left: with an offset of 6, a cell from 0 to
        // 100 has its text between 3 and 94. The max keeps a very narrow column from giving a
        // reversed rectangle.
        area.left += offset / 2;
        area.right = std::max(area.left, area.right - offset);
        ui::SetTextColor(dc, colourAt(0));
        ui::DrawText(dc, content, content.GetLength(), &area, formatFor(firstColumn));
    }
    ui::HPEN pen = nullptr;
    ui::HGDIOBJ previousPen = nullptr;
    // Grid value 1 draws both directions, 2 only horizontal lines and 3 only vertical ones. Any
    // other value creates no pen.
    if (m_nGridLines >= 1 && m_nGridLines <= 3) {
        pen = ui::CreatePen(ui::PS_SOLID, 1, m_crGridLine);
        previousPen = ui::SelectObject(dc, static_cast<ui::HGDIOBJ>(pen));
    }
    const bool verticalLines = m_nGridLines == 1 || m_nGridLines == 3;
    const bool horizontalLines = m_nGridLines == 1 || m_nGridLines == 2;
    if (verticalLines && first.right > first.left)
        VerticalLine(dc, first.right - 1, first.top, first.bottom);

    // The other columns, clipped to the row.
    bounds.right = std::max(bounds.right, selection.right);
    ui::SelectClipRect(dc, &bounds);
    int right = first.right;
    for (int32_t i = 1; i < columns; ++i) {
        const int32_t c = m_pColumnOrder[static_cast<size_t>(i)];
        // A hidden column is passed over without moving right, so the next visible one follows
        // directly.
        if (c < 0 || c >= m_nColumnCount || m_columns[static_cast<size_t>(c)].visible == 0)
            continue;
        // Each cell starts where the previous visible one ended, so the columns need to be visited
        // in display order.
        const ui::RECT cell{right, rowBounds.top, right + GetColumnWidth(c), rowBounds.bottom};
        right = cell.right;
        const CString content = cellText(c);
        if (!content.IsEmpty()) {
            ui::RECT area{cell.left + offset, cell.top, std::max(cell.left + offset, cell.right - offset), cell.bottom};
            ui::SetTextColor(dc, colourAt(i));
            ui::DrawText(dc, content, content.GetLength(), &area, formatFor(c));
        }
        if (verticalLines && cell.right > cell.left)
            VerticalLine(dc, cell.right - 1, cell.top, cell.bottom);
    }
    if (horizontalLines) {
        ui::MoveToEx(dc, bounds.left, bounds.bottom - 1, nullptr);
        ui::LineTo(dc, bounds.right, bounds.bottom - 1);
    }
    // The old pen goes back first, since GDI does not delete an object that is still selected into
    // a device context.
    if (pen != nullptr) {
        ui::SelectObject(dc, previousPen);
        ui::DeleteObject(pen);
    }
    if ((state & ui::LVIS_FOCUSED) != 0 && hasFocus && selection.right > selection.left)
        ui::DrawFocusRect(dc, &selection);
    // A null region removes the clipping, so that the next row does not inherit it.
    ui::SelectClipRect(dc, nullptr);
    ui::SetTextColor(dc, previousText);
    ui::SetBkColor(dc, previousBack);
    ui::SetBkMode(dc, previousMode);
}
