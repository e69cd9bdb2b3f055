// The Table's display: the list view's messages adapted to the Table's options
// (background, column widths, header tracking, scrolling and focus), and the column,
// cell and redraw operations that the events, the row painting and the commands use.
// Row texts are answered in CMyListCtrl.cpp; rows are painted in CMyListCtrlDraw.cpp.
#include "controls/CMyListCtrl.h"

#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"
#include "pages/PageScaling.h"
#include "pages/PageShapes.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace {

constexpr int kTextLeftMargin = 4;   // the text area of a cell
constexpr int kTextRightMargin = 3;
// The margin added to a width that the list view measures itself: a measured 80 becomes 100 in
// OnSetColumnWidth.
constexpr int kAutomaticWidthReserve = 20;
constexpr int kNarrowestEditable = 5;  // a column narrower than this is taken as hidden
constexpr int kPumpLimit = 10000;      // messages handled by one pump at most
constexpr ui::UINT kWmCharToItem = 0x002F;  // the last of the owner-draw messages

// The header control may send either the ANSI or the wide form of a notification, so both codes of
// each kind are compared. A double click on a divider counts too, because it would fit the column
// to its content and so bring a hidden one back into view.
bool IsHiddenColumnTrack(ui::UINT code)
{
    return code == ui::HDN_BEGINTRACK || code == ui::HDN_BEGINTRACKA || code == ui::HDN_DIVIDERDBLCLICK ||
           code == ui::HDN_DIVIDERDBLCLICKA;
}

}  // namespace

// ---- Message handlers ------------------------------------------------------------------

bool CMyListCtrl::HandleDisplayMessage(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* result)
{
    // A return of true means that *result holds the final answer. With false, *result has not been
    // set and the message still needs its ordinary handling; several cases do some work first and
    // then return false on purpose.
    switch (message) {
    case ui::WM_ERASEBKGND:
        if (!m_bAdvancedStyle)
            return false;
        EraseBackground(reinterpret_cast<ui::HDC>(wParam));
        *result = 1;
        // The result 1 tells Windows that the background is already erased.
        return true;
    case ui::LVM_SETCOLUMNWIDTH:
        *result = OnSetColumnWidth(wParam, lParam);
        return true;
    case ui::WM_HSCROLL:
    case ui::WM_VSCROLL:
        // Scrolling by the bars brings the focus to the Table, even from one of its own child
        // windows. The scroll itself is left to the ordinary handling, hence the false below.
        if (m_bAdvancedStyle && ui::GetFocus() != GetSafeHwnd())
            ui::SetFocus(GetSafeHwnd());
        return false;
    case ui::WM_SETFOCUS: {
        // The handle is copied before the list view sees the message, because handlers run from
        // there may destroy the window. IsWindow is then asked first, so that no member is read
        // after the window has gone.
        const ui::HWND self = GetSafeHwnd();
        *result = ui::ListViewControl::WindowProc(message, wParam, lParam);
        if (ui::IsWindow(self) && m_bAdvancedStyle && m_bDirectEdit)
            RedrawFocusRows();
        return true;
    }
    case ui::WM_KILLFOCUS: {
        // As with WM_SETFOCUS, the list view goes first and the copied handle shows whether the
        // window outlived it.
        const ui::HWND self = GetSafeHwnd();
        *result = ui::ListViewControl::WindowProc(message, wParam, lParam);
        if (!ui::IsWindow(self) || !m_bAdvancedStyle || !m_bDirectEdit)
            return true;
        // The focus going to the cell editor changes nothing on the rows.
        const ui::HWND next = reinterpret_cast<ui::HWND&>(wParam);
        // For WM_KILLFOCUS, wParam is the window that receives the focus, or null if there is
        // none. The rows are redrawn unless that window is a direct child of the Table.
        if (!next || ui::GetParent(next) != self)
            RedrawFocusRows();
        return true;
    }
    case ui::WM_NOTIFY: {
        const auto* header = reinterpret_cast<const ui::NMHDR*>(lParam);
        // Only notices from the Table's own header matter here. The NMHDR part must be checked
        // before lParam is read as the larger NMHEADER, since other senders pass other structures.
        if (header == nullptr || !GetHeaderWindow() || header->hwndFrom != GetHeaderWindow())
            return false;
        const auto* notice = reinterpret_cast<const ui::NMHEADER*>(lParam);
        if (IsHiddenColumnTrack(header->code)) {
            // A hidden column can be neither dragged nor fitted.
            if (notice->iItem >= 0 && notice->iItem < m_nColumnCount &&
                m_columns[static_cast<size_t>(notice->iItem)].visible == 0) {
                *result = 1;
                return true;
            }
            return false;
        }
        // A changed or dragged column moves what is painted over the page, so a transparent Table
        // has the page beneath it painted again. The notice is still passed on afterwards.
        if ((header->code == ui::HDN_ITEMCHANGED || header->code == ui::HDN_ITEMCHANGEDA ||
             header->code == ui::HDN_ENDTRACK || header->code == ui::HDN_ENDTRACKA) &&
            m_bAdvancedStyle && m_bTransparent)
            InvalidatePageUnderTable();
        return false;
    }
    default:
        return false;
    }
}

// Paints the whole client area, not just the invalid part. It runs for advanced-style Tables only;
// a transparent one gets the picture of the page, any other a plain colour.
void CMyListCtrl::EraseBackground(ui::HDC dc)
{
    if (!dc)
        return;
    const ui::RECT client = GetClientRect();
    if (m_bTransparent) {
        // The page under the Table (its colour, background picture and Shapes).
        if (ui::HBRUSH under = MakePageBrushUnder(*this)) {
            ui::FillRect(dc, &client, under);
            ui::DeleteObject(under);
        }
        return;
    }
    // A backColor whose number is negative gives white; any other value goes through the colour
    // conversion.
    const ui::COLORREF colour = StringToInt(backColor) < 0 ? ui::RGB(255, 255, 255) : ColorFromStringOrWhite(backColor);
    ui::HBRUSH brush = ui::CreateSolidBrush(colour);
    ui::FillRect(dc, &client, brush);
    ui::DeleteObject(brush);
}

// Invalidates the page in the area that the Table covers, then the whole Table, both with erasing.
// The erase of the Table leads to EraseBackground, which paints the page's picture again.
void CMyListCtrl::InvalidatePageUnderTable()
{
    if (page != nullptr && page->GetSafeHwnd()) {
        ui::RECT place = GetWindowRect();
        // A null source window means screen coordinates, which is what GetWindowRect returned;
        // InvalidateRect needs them relative to the page's client area.
        ui::MapWindowPoints(ui::HWND(), page->GetSafeHwnd(), &place);
        ui::InvalidateRect(page->GetSafeHwnd(), &place, ui::TRUE);
    }
    ui::InvalidateRect(GetSafeHwnd(), nullptr, ui::TRUE);
}

// Every LVM_SETCOLUMNWIDTH that reaches HandleDisplayMessage ends here, including those sent by
// SetColumnWidth and SetColumnVisible. It calls the list view's WindowProc directly, since sending
// the message again would lead back to this method.
ui::LRESULT CMyListCtrl::OnSetColumnWidth(ui::WPARAM column, ui::LPARAM widthParameter)
{
    if (m_bAdvancedStyle && m_bTransparent)
        InvalidatePageUnderTable();
    const auto width = static_cast<int32_t>(widthParameter);
    // Zero and positive widths are exact and pass unchanged, which is how a hidden column gets its
    // width of 0. Only the negative automatic codes go on to the measuring below.
    if (!m_bAdvancedStyle || width >= 0)
        return ui::ListViewControl::WindowProc(ui::LVM_SETCOLUMNWIDTH, column, widthParameter);
    // An automatic width: the list view's, with room to spare; the last column fills
    // what the others leave of the Table.
    ui::ListViewControl::WindowProc(ui::LVM_SETCOLUMNWIDTH, column, widthParameter);
    // The call above was only a measurement: its outcome is read back, enlarged, and set as an
    // exact width by the call at the end.
    int32_t wanted = GetColumnWidth(static_cast<int32_t>(column)) + kAutomaticWidthReserve;
    const int32_t count = static_cast<int32_t>(GetHeaderCtrl().GetItemCount());
    // The last column is the one with the highest column number, wherever it is displayed.
    // Example: the others take 150 of a 400 wide Table and the wanted width is 100; 250 is less
    // than 400, so the column gets 400 - 150 = 250. If the sum already reaches the window width,
    // it keeps 100.
    if (static_cast<int32_t>(column) == count - 1) {
        int32_t others = 0;
        for (int32_t c = 0; c < count - 1; ++c)
            others += GetColumnWidth(c);
        const int32_t windowWidth = GetWindowRect().Width();
        if (others + wanted < windowWidth)
            wanted = windowWidth - others;
    }
    return ui::ListViewControl::WindowProc(ui::LVM_SETCOLUMNWIDTH, column, wanted);
}

// ---- Columns ------------------------------------------------------------------------------

void CMyListCtrl::SendColumnWidth(int32_t column, int32_t width)
{
    if (GetSafeHwnd())
        SendMessage(ui::LVM_SETCOLUMNWIDTH, static_cast<ui::WPARAM>(column), static_cast<ui::LPARAM>(width));
}

// Takes a width in design units or one of the two automatic codes. Without a window an exact width
// is only stored and 1 is returned; a column number out of range gives 0.
ui::LRESULT CMyListCtrl::SetColumnWidth(int32_t column, int32_t width)
{
    if (column < 0 || column >= m_nColumnCount)
        return 0;
    TableColumn& c = m_columns[static_cast<size_t>(column)];
    // RescaleColumns skips columns with a negative designWidth, so a width set here is not
    // overwritten when the page is scaled again.
    c.designWidth = -1;  // the width no longer follows the design
    int32_t sent = 0;
    if (width == ui::LVSCW_AUTOSIZE || width == ui::LVSCW_AUTOSIZE_USEHEADER) {
        // Multiplying by visible (0 or 1) keeps a hidden column hidden: the code -1 stays -1 for a
        // visible column and becomes 0 for a hidden one.
        sent = width * c.visible;
    } else {
        // The stored width is in screen units and is kept for a hidden column as well, so that
        // SetColumnVisible can bring it back.
        c.width = page != nullptr ? ScaleToScreen(*page, width, 1) : width;
        sent = c.width * c.visible;
    }
    if (!GetSafeHwnd())
        return 1;
    const ui::LRESULT result =
        SendMessage(ui::LVM_SETCOLUMNWIDTH, static_cast<ui::WPARAM>(column), static_cast<ui::LPARAM>(sent));
    if (width == ui::LVSCW_AUTOSIZE || width == ui::LVSCW_AUTOSIZE_USEHEADER)
        c.width = GetColumnWidth(column);
    return result;
}

// Hiding is done by width alone: the column stays in the list view, and its column number and its
// place in the order do not change. With a stored width of 120, hiding sends 0 and showing sends
// 120 again.
ui::LRESULT CMyListCtrl::SetColumnVisible(int32_t column, bool visible)
{
    if (column < 0 || column >= m_nColumnCount)
        return 0;
    TableColumn& c = m_columns[static_cast<size_t>(column)];
    c.visible = visible ? 1 : 0;
    if (!GetSafeHwnd())
        return 1;
    return SendMessage(ui::LVM_SETCOLUMNWIDTH, static_cast<ui::WPARAM>(column),
                       static_cast<ui::LPARAM>(c.width * c.visible));
}

// Expects a column number, not a display position. With a window the list view is asked, so widths
// dragged by the user are included; before that the stored width is given, or 0 for a hidden
// column.
int32_t CMyListCtrl::GetColumnWidth(int32_t column)
{
    if (!GetSafeHwnd()) {
        if (column < 0 || column >= m_nColumnCount)
            return 0;
        const TableColumn& c = m_columns[static_cast<size_t>(column)];
        return c.width * c.visible;
    }
    return static_cast<int32_t>(SendMessage(ui::LVM_GETCOLUMNWIDTH, static_cast<ui::WPARAM>(column)));
}

ui::LRESULT CMyListCtrl::SetColumn(int32_t column, const ui::LVCOLUMN& record)
{
    if (!GetSafeHwnd())
        return 0;
    return SendMessage(ui::LVM_SETCOLUMN, static_cast<ui::WPARAM>(column), reinterpret_cast<ui::LPARAM>(&record));
}

ui::LRESULT CMyListCtrl::SetColumnOrderArray(int32_t count, const int32_t* order)
{
    if (!GetSafeHwnd())
        return 0;
    // The message wants a plain, writable int array, so the caller's constant array is copied. A
    // negative count is treated as 0. Only the list view is told here; m_pColumnOrder, from which
    // the cell positions are worked out, is not changed.
    std::vector<int> copy(order, order + std::max(0, count));
    return SendMessage(ui::LVM_SETCOLUMNORDERARRAY, static_cast<ui::WPARAM>(copy.size()),
                       reinterpret_cast<ui::LPARAM>(copy.data()));
}

// Works out the widths again from the design, not from the current widths, so repeated calls do
// not pile up rounding errors.
void CMyListCtrl::RescaleColumns()
{
    if (page == nullptr || appState == nullptr)
        return;
    const bool secondOrientation = Orientation() == 1;
    const int scalingMode = LayoutOf(appState).rotationMode;
    for (int32_t k = 0; k < m_nColumnCount; ++k) {
        TableColumn& c = m_columns[static_cast<size_t>(k)];
        // A negative designWidth marks a column whose width was set by SetColumnWidth; it is left
        // alone.
        if (c.designWidth < 0)
            continue;
        int32_t width = c.designWidth;
        // The orientation factor is applied to the design width first, and the screen scaling then
        // works on that result.
        if (secondOrientation && (scalingMode == 1 || scalingMode == 2))
            width = ScaleByFactorX(*page, width);
        // Hidden columns get their new width stored too, though 0 is sent for them, so that they
        // appear in the right size when shown later.
        c.width = ScaleToScreen(*page, width, 1);
        SendColumnWidth(k, c.width * c.visible);
    }
}

// ---- Cells ---------------------------------------------------------------------------------

void CMyListCtrl::GetCellRect(int32_t row, int32_t position, ui::RECT* rect, bool whole)
{
    if (rect == nullptr || !GetSafeHwnd() || position < 0 || position >= GetHeaderCtrl().GetItemCount() ||
        position >= static_cast<int32_t>(m_pColumnOrder.size()))
        return;
    int32_t x = 0;
    for (int32_t p = 0; p < position; ++p)
        x += GetColumnWidth(m_pColumnOrder[static_cast<size_t>(p)]);
    ui::RECT bounds;
    // LVM_GETITEMRECT reads the wanted kind of rectangle from the left field before it overwrites
    // the structure.
    bounds.left = ui::LVIR_BOUNDS;
    if (!SendMessage(ui::LVM_GETITEMRECT, static_cast<ui::WPARAM>(row), reinterpret_cast<ui::LPARAM>(&bounds)))
        return;
    const int32_t width = GetColumnWidth(m_pColumnOrder[static_cast<size_t>(position)]);
    *rect = bounds;
    // Example: a Table scrolled by 30 has bounds.left -30; with 100 taken by the columns before it
    // and a width of 80, the whole cell runs from 70 to 150 and its text area from 74 to 147.
    if (whole) {
        rect->left = bounds.left + x;
        rect->right = rect->left + width;
    } else {
        rect->left = bounds.left + x + kTextLeftMargin;
        rect->right = bounds.left + x + width - kTextRightMargin;
    }
    // The right edge is cut at the client area. A cell lying entirely beyond it ends up with right
    // smaller than left, so the result may be an empty rectangle.
    rect->right = std::min(rect->right, GetClientRect().right);
}

// Returns the row under a point, or -1, and stores the display position of the column. The
// position is 0 when no column matches, so it means something only together with the returned row.
int32_t CMyListCtrl::HitTestCell(ui::POINT point, int32_t* position)
{
    if (position != nullptr)
        *position = 0;
    if (!GetSafeHwnd())
        return -1;
    ui::LVHITTESTINFO hit;
    hit.pt = point;
    const auto row = static_cast<int32_t>(SendMessage(ui::LVM_HITTEST, 0, reinterpret_cast<ui::LPARAM>(&hit)));
    // Outside the report view there are no columns, and the list view's own hit test is the
    // answer.
    if ((GetStyle() & ui::LVS_TYPEMASK) != ui::LVS_REPORT)
        return row;
    const auto top = static_cast<int32_t>(SendMessage(ui::LVM_GETTOPINDEX));
    const auto count = static_cast<int32_t>(SendMessage(ui::LVM_GETITEMCOUNT));
    // LVM_GETCOUNTPERPAGE counts only rows that fit completely. The loop therefore includes the
    // index last, to reach a row cut off at the bottom: with top 10 and 5 rows per page, rows 10
    // to 15 are tried, as far as they exist.
    const int32_t last = std::min(top + static_cast<int32_t>(SendMessage(ui::LVM_GETCOUNTPERPAGE)), count);
    const int32_t columns = std::min<int32_t>(GetHeaderCtrl().GetItemCount(), static_cast<int32_t>(m_pColumnOrder.size()));
    for (int32_t r = std::max(0, top); r <= last && r < count; ++r) {
        ui::RECT bounds;
        bounds.left = ui::LVIR_BOUNDS;
        if (!SendMessage(ui::LVM_GETITEMRECT, static_cast<ui::WPARAM>(r), reinterpret_cast<ui::LPARAM>(&bounds)))
            continue;
        if (point.x < bounds.left || point.x >= bounds.right || point.y < bounds.top || point.y >= bounds.bottom)
            continue;
        int32_t x = bounds.left;
        for (int32_t p = 0; p < columns; ++p) {
            const int32_t width = GetColumnWidth(m_pColumnOrder[static_cast<size_t>(p)]);
            // Both edges count, so a point on a shared edge goes to the earlier column. With
            // widths 50 and 60 starting at 0, x = 50 gives position 0 and x = 51 gives position 1.
            if (point.x >= x && point.x <= x + width) {
                if (position != nullptr)
                    *position = p;
                break;
            }
            x += width;
        }
        return r;
    }
    return -1;
}

// Opens an editor over a cell and returns it, or null if the cell can't be edited. The Table keeps
// ownership of the editor, so the caller must not delete it.
CInPlaceEdit* CMyListCtrl::EditCell(int32_t row, int32_t position)
{
    if (!GetSafeHwnd())
        return nullptr;
    // A running edit ends first (its handler may close the page): the end of the old
    // editor must not be taken for the end of the new one.
    if (m_bEditing && m_pInPlaceEdit != nullptr) {
        const ui::HWND self = GetSafeHwnd();
        m_pInPlaceEdit->EndEditing();
        // The handler of the ended edit may have destroyed the Table's window; no member may be
        // touched before this test.
        if (!ui::IsWindow(self))
            return nullptr;
    }
    ReleaseFinishedEditors();
    // Besides scrolling the row into view, this rejects a row that does not exist, because the
    // message then fails.
    if (!SendMessage(ui::LVM_ENSUREVISIBLE, static_cast<ui::WPARAM>(row), ui::TRUE))
        return nullptr;
    if (position < 0 || position >= GetHeaderCtrl().GetItemCount() ||
        position >= static_cast<int32_t>(m_pColumnOrder.size()))
        return nullptr;
    const int32_t column = m_pColumnOrder[static_cast<size_t>(position)];
    if (GetColumnWidth(column) < kNarrowestEditable)
        return nullptr;
    int32_t x = 0;
    for (int32_t p = 0; p < position; ++p)
        x += GetColumnWidth(m_pColumnOrder[static_cast<size_t>(p)]);
    ui::RECT bounds;
    bounds.left = ui::LVIR_BOUNDS;
    SendMessage(ui::LVM_GETITEMRECT, static_cast<ui::WPARAM>(row), reinterpret_cast<ui::LPARAM>(&bounds));
    const int32_t left = bounds.left + x;
    // LVM_SCROLL takes a distance, not a target. A cell starting at 500 in a 400 wide client area
    // asks for 500 to the right, one at -30 for 30 back to the left; either way its left edge
    // heads for 0.
    if (left < 0 || left > GetClientRect().right)
        SendMessage(ui::LVM_SCROLL, static_cast<ui::WPARAM>(left), 0);
    // The editor takes the alignment of its column, so the text does not jump sideways when
    // editing starts.
    ui::LVCOLUMN format;
    format.mask = ui::LVCF_FMT;
    SendMessage(ui::LVM_GETCOLUMN, static_cast<ui::WPARAM>(column), reinterpret_cast<ui::LPARAM>(&format));
    ui::DWORD alignment = ui::ES_LEFT;
    if ((format.fmt & ui::LVCFMT_JUSTIFYMASK) == ui::LVCFMT_RIGHT)
        alignment = ui::ES_RIGHT;
    else if ((format.fmt & ui::LVCFMT_JUSTIFYMASK) == ui::LVCFMT_CENTER)
        alignment = ui::ES_CENTER;
    ui::RECT area;
    // The rectangle has to be fetched after the scrolling above, since bounds and left describe
    // the place before it.
    GetCellRect(row, position, &area, false);
    auto editor =
        std::make_unique<CInPlaceEdit>(row, position, DisplayText(row, column), *this, area, &m_bSkipNextEnter);
    CInPlaceEdit* raw = editor.get();
    // m_editors owns the editor from here on; m_pInPlaceEdit only points to the current one.
    m_editors.push_back(std::move(editor));
    m_pInPlaceEdit = raw;
    m_bEditing = true;
    if (!raw->Create(ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_BORDER | ui::ES_AUTOHSCROLL | alignment, kCellEditorId)) {
        // Finished without a window: released with the others.
        m_pInPlaceEdit = nullptr;
        m_bEditing = false;
        return nullptr;
    }
    return raw;
}

// Destroys the editors that have finished, except the current one, to which m_pInPlaceEdit still
// points. EditCell calls it before each new edit, so a finished editor can stay in the list for a
// while.
void CMyListCtrl::ReleaseFinishedEditors()
{
    std::erase_if(m_editors, [this](const std::unique_ptr<CInPlaceEdit>& editor) {
        return editor->Finished() && editor.get() != m_pInPlaceEdit;
    });
}

// Finds the first row from start on whose cell, read as a number, equals the given one exactly,
// without tolerance. A negative start means the first row; -1 means nothing was found.
int32_t CMyListCtrl::FindRowByNumber(int32_t start, int32_t column, double number)
{
    // The row count and the texts are complete only when the filling has ended.
    WaitFillingEnd();
    if (column < 0 || column >= m_nColumnCount)
        return -1;
    const int32_t count = m_nRowCount.load();
    for (int32_t row = std::max(0, start); row < count; ++row) {
        if (StringToDouble(GetCellText(row, column)) == number)
            return row;
    }
    return -1;
}

// A negative row or column stands for all of them: row -1 with column 1 in a Table of 5 rows
// colours rows 0 to 4 of column 1. Returns 0 without any change if the style is not advanced or an
// index is too high.
int32_t CMyListCtrl::SetCellColors(int32_t row, int32_t column, bool setBack, ui::COLORREF back, bool setText,
                                   ui::COLORREF textColour, bool redraw)
{
    if (!m_bAdvancedStyle)
        return 0;
    WaitFillingEnd();
    const int32_t count = m_nRowCount.load();
    if (row >= count || column >= m_nColumnCount)
        return 0;
    const int32_t firstRow = row < 0 ? 0 : row;
    const int32_t lastRow = row < 0 ? count - 1 : row;
    const int32_t firstColumn = column < 0 ? 0 : column;
    const int32_t lastColumn = column < 0 ? m_nColumnCount - 1 : column;
    {
        // DrawItem reads the same colours under this lock. It is released before the redraw below,
        // because UpdateWindow can run DrawItem at once.
        std::lock_guard lock(m_cacheLock);
        auto paint = [&](std::vector<CellColours>& colours, ui::COLORREF colour) {
            // The colour tables are created when the first cell is coloured; an empty table means
            // that no cell has a colour of its own. The separate set flag is needed because 0 is a
            // valid colour, black.
            if (colours.empty()) {
                colours.assign(static_cast<size_t>(m_nColumnCount), CellColours{});
                for (CellColours& c : colours) {
                    c.colour.assign(static_cast<size_t>(m_nRowCapacity), 0);
                    c.set.assign(static_cast<size_t>(m_nRowCapacity), 0);
                }
            }
            for (int32_t c = firstColumn; c <= lastColumn; ++c) {
                CellColours& target = colours[static_cast<size_t>(c)];
                // Rows beyond the size the table was created with are skipped instead of being
                // written outside it.
                for (int32_t r = firstRow; r <= lastRow && static_cast<size_t>(r) < target.set.size(); ++r) {
                    target.colour[static_cast<size_t>(r)] = colour;
                    target.set[static_cast<size_t>(r)] = 1;
                }
            }
        };
        if (setBack)
            paint(m_cellBack, back);
        if (setText)
            paint(m_cellText, textColour);
    }
    if (redraw && GetSafeHwnd() && count > 0) {
        SendMessage(ui::LVM_REDRAWITEMS, static_cast<ui::WPARAM>(firstRow), static_cast<ui::LPARAM>(lastRow));
        ui::UpdateWindow(GetSafeHwnd());
    }
    return 1;
}

// Reports the colours of a single cell; unlike in SetCellColors, negative indexes are refused.
// Either pointer may be null if that colour is not wanted.
int32_t CMyListCtrl::GetCellColors(int32_t row, int32_t column, ui::COLORREF* back, ui::COLORREF* textColour)
{
    if (!m_bAdvancedStyle)
        return 0;
    WaitFillingEnd();
    if (row < 0 || column < 0 || row >= m_nRowCount.load() || column >= m_nColumnCount)
        return 0;
    std::lock_guard lock(m_cacheLock);
    auto own = [&](const std::vector<CellColours>& colours, ui::COLORREF* colour) {
        if (colours.empty())
            return false;
        const CellColours& c = colours[static_cast<size_t>(column)];
        if (static_cast<size_t>(row) >= c.set.size() || c.set[static_cast<size_t>(row)] == 0)
            return false;
        *colour = c.colour[static_cast<size_t>(row)];
        return true;
    };
    // Without a colour of its own a cell has its row's alternating colour, by the same rule as in
    // DrawItem: even rows use m_crRowColor0, odd rows m_crRowColor1.
    if (back != nullptr && !own(m_cellBack, back))
        *back = (row % 2) != 0 ? m_crRowColor1 : m_crRowColor0;
    if (textColour != nullptr && !own(m_cellText, textColour))
        *textColour = ColorFromString(foreColor);
    return 1;
}

// ---- Redraw and selection ------------------------------------------------------------------

void CMyListCtrl::SetSelectedColumn(int32_t position)
{
    const int32_t old = m_nSelectedColumn;
    m_nSelectedColumn = position;
    const int32_t row = GetSelectedRow();
    if (row >= 0) {
        const auto state = static_cast<ui::UINT>(
            SendMessage(ui::LVM_GETITEMSTATE, static_cast<ui::WPARAM>(row), ui::LVIS_FOCUSED | ui::LVIS_SELECTED));
        // The row's state is set again if it lacks the focus, the position is negative or the
        // position has changed. Choosing the same cell of a focused row again only redraws.
        if ((state & ui::LVIS_FOCUSED) == 0 || position < 0 || position != old) {
            ui::LVITEM item;
            item.state = ui::LVIS_FOCUSED | ui::LVIS_SELECTED;
            item.stateMask = item.state;
            SendMessage(ui::LVM_SETITEMSTATE, static_cast<ui::WPARAM>(row), reinterpret_cast<ui::LPARAM>(&item));
        }
    }
    RedrawFocusRows();
}

void CMyListCtrl::RedrawFocusRows()
{
    if (!GetSafeHwnd())
        return;
    auto invalidateRow = [this](int32_t row) {
        ui::RECT label;
        label.left = ui::LVIR_LABEL;
        ui::RECT bounds;
        bounds.left = ui::LVIR_BOUNDS;
        if (!SendMessage(ui::LVM_GETITEMRECT, static_cast<ui::WPARAM>(row), reinterpret_cast<ui::LPARAM>(&label)) ||
            !SendMessage(ui::LVM_GETITEMRECT, static_cast<ui::WPARAM>(row), reinterpret_cast<ui::LPARAM>(&bounds)))
            return;
        // Combines the left edge of the label with the other edges of the full row, so whatever
        // lies left of the label is not redrawn.
        const ui::RECT area{label.left, bounds.top, bounds.right, bounds.bottom};
        ui::InvalidateRect(GetSafeHwnd(), &area, ui::FALSE);
    };
    const auto focused =
        static_cast<int32_t>(SendMessage(ui::LVM_GETNEXTITEM, static_cast<ui::WPARAM>(-1), ui::LVNI_FOCUSED));
    if (focused >= 0)
        invalidateRow(focused);
    // Without LVS_SHOWSELALWAYS, DrawItem highlights selected rows only while the Table has the
    // focus, so each of them may look different now. With the style their highlight does not
    // depend on the focus.
    if ((GetStyle() & ui::LVS_SHOWSELALWAYS) == 0) {
        for (auto row = static_cast<int32_t>(SendMessage(ui::LVM_GETNEXTITEM, static_cast<ui::WPARAM>(-1), ui::LVNI_SELECTED));
             row >= 0;
             row = static_cast<int32_t>(SendMessage(ui::LVM_GETNEXTITEM, static_cast<ui::WPARAM>(row), ui::LVNI_SELECTED)))
            invalidateRow(row);
    }
    ui::UpdateWindow(GetSafeHwnd());
}

void CMyListCtrl::RedrawRows(bool wait)
{
    if (wait)
        WaitFillingEnd();
    if (!GetSafeHwnd())
        return;
    const int32_t count = m_nRowCount.load();
    // After the wait the count is final: 10 rows give the last index 9, and an empty Table gives 0
    // instead of -1.
    const int32_t last = wait ? std::max(0, count - 1) : count;
    SendMessage(ui::LVM_REDRAWITEMS, 0, static_cast<ui::LPARAM>(last));
    ui::UpdateWindow(GetSafeHwnd());
}

// Returns the row of the selection mark, or -1 if nothing is selected. It may dispatch posted list
// view messages first, so callers must expect handlers to run inside this call.
int32_t CMyListCtrl::GetSelectedRow()
{
    if (!GetSafeHwnd())
        return -1;
    ui::MSG msg;
    // PM_NOREMOVE only looks. If a mark change is waiting, the loop dispatches the posted list
    // view messages, including those queued before it, so that their order is kept.
    if (ui::PeekMessage(&msg, GetSafeHwnd(), ui::LVM_SETSELECTIONMARK, ui::LVM_SETSELECTIONMARK, ui::PM_NOREMOVE)) {
        // A posted selection change is still on its way: let the list view have it first.
        for (int n = 0; n < kPumpLimit &&
                        ui::PeekMessage(&msg, GetSafeHwnd(), ui::LVM_FIRST, ui::LVM_FIRST + 256, ui::PM_REMOVE);
             ++n)
            ui::DispatchMessage(&msg);
    }
    // The mark can stay on a row after the selection is cleared, so the count decides first.
    if (SendMessage(ui::LVM_GETSELECTEDCOUNT) == 0)
        return -1;
    return static_cast<int32_t>(SendMessage(ui::LVM_GETSELECTIONMARK));
}

// Handles only the waiting paint and list view messages of the Table, so that it can show its
// state during long work; input such as keys and clicks stays in the queue.
void CMyListCtrl::PumpPendingMessages()
{
    if (!GetSafeHwnd())
        return;
    static constexpr std::pair<ui::UINT, ui::UINT> kKinds[] = {
        {ui::WM_ERASEBKGND, ui::WM_ERASEBKGND},
        {ui::WM_PAINT, ui::WM_PAINT},
        {ui::WM_DRAWITEM, kWmCharToItem},
        {ui::LVM_HITTEST, ui::LVM_REDRAWITEMS},
        {ui::LVM_SETITEMCOUNT, ui::LVM_SETITEMCOUNT},
        {ui::LVM_SETITEMSTATE, ui::LVM_SETITEMSTATE},
        {ui::LVM_SETSELECTIONMARK, ui::LVM_SETSELECTIONMARK},
    };
    // Each round starts again with the first kind, so erasing goes before painting and both before
    // the rest. The limit matters because WM_PAINT is reported again as long as an invalid area
    // remains.
    for (int n = 0; n < kPumpLimit; ++n) {
        bool found = false;
        for (const auto& [first, last] : kKinds) {
            ui::MSG msg;
            if (ui::PeekMessage(&msg, GetSafeHwnd(), first, last, ui::PM_REMOVE)) {
                ui::DispatchMessage(&msg);
                found = true;
                break;
            }
        }
        // A dispatched message may have closed the window, which ends the pump as well.
        if (!found || !GetSafeHwnd())
            return;
    }
}
