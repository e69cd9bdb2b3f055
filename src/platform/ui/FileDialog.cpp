// The file open and save dialog: its list of folders and files (FileListControl, a
// window of its own drawn here), the layout, the browsing and the checks of OK.
#include "platform/ui/FileDialog.h"

#include "platform/DevicePath.h"
#include "platform/FileSystem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Static.h"
#include "platform/ui/UnattendedDefault.h"
#include "platform/ui/WindowInternal.h"

#include <algorithm>

namespace ui {

// ---- the list of folders and files ----

// Rows of names with a folder or file mark, one selected; tapping a row tells the
// parent (WM_COMMAND with kRowTapped, or kRowTappedAgain for the selected row), the
// arrow keys move the selection (kSelectionMoved).
class FileListControl : public Window {
public:
    // The ".." entry is also a row with folder set, so code that opens folders must tell it apart
    // by its name.
    struct Row {
        CString name;
        bool folder = false;
    };
    static constexpr UINT kRowTapped = 1;
    static constexpr UINT kRowTappedAgain = 2;
    static constexpr UINT kSelectionMoved = 3;

    // Replaces the whole content and starts afresh: nothing selected, scrolled to the top. The
    // scroll bar is updated last because it is computed from m_rows and m_top. Pointers from
    // Selected() and references to single rows are no longer valid afterwards.
    void SetRows(std::vector<Row> rows)
    {
        m_rows = std::move(rows);
        m_selection = -1;
        m_top = 0;
        UpdateScrollBar();
        Invalidate(FALSE);
    }
    const std::vector<Row>& Rows() const { return m_rows; }
    int GetSelection() const { return m_selection; }
    // Gives nullptr while nothing is selected. The pointer leads into m_rows, so it must not be
    // kept across a SetRows.
    const Row* Selected() const
    {
        return m_selection >= 0 && m_selection < static_cast<int>(m_rows.size())
                   ? &m_rows[static_cast<size_t>(m_selection)]
                   : nullptr;
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case WM_PAINT:
            Paint();
            return 0;
        // Reports the background as erased, because Paint fills it itself; erasing here too would
        // only add flicker.
        case WM_ERASEBKGND:
            return 1;
        case WM_SIZE:
        case WM_SETFONT: {
            // The base class goes first, so that the page size is computed after it has dealt with
            // the new size or font.
            const LRESULT result = Window::WindowProc(message, wParam, lParam);
            UpdateScrollBar();
            return result;
        }
        case WM_GETDLGCODE:
            // Without this the dialog's keyboard handling would take the arrow keys to move
            // between controls. Enter is not asked for, so it still reaches the dialog as OK.
            return DLGC_WANTARROWS;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            Invalidate(FALSE);
            return 0;
        case WM_LBUTTONDOWN: {
            // Changing the focus runs other handlers, which may destroy this window. The handle is
            // kept in a local so that the check below needs no member.
            const HWND self = m_hWnd;
            ::ui::SetFocus(self);
            if (!IsWindow(self))
                return 0;
            // With m_top 5, rows 16 pixels high and a tap at y 40, this gives 5 + 40 / 16 = 7. A
            // tap below the last row gives an index past the end and leaves the selection alone.
            const int row = m_top + GET_Y_LPARAM(lParam) / RowHeight();
            if (row < 0 || row >= static_cast<int>(m_rows.size()))
                return 0;
            // Must be worked out before Select overwrites m_selection, or each tap would count as
            // a repeated one.
            const bool again = row == m_selection;
            Select(row);
            Notify(again ? kRowTappedAgain : kRowTapped);  // may refill or close us
            return 0;
        }
        case WM_KEYDOWN: {
            int row = m_selection;
            // A page is one row less than what fits, so one row stays in view as context; the
            // minimum of 1 keeps the page keys working in a very low list.
            const int page = std::max(1, VisibleRows() - 1);
            switch (wParam) {
            case VK_UP: row = std::max(0, row - 1); break;
            case VK_DOWN: row = row + 1; break;
            case VK_PRIOR: row = std::max(0, row - page); break;
            case VK_NEXT: row = row + page; break;
            case VK_HOME: row = 0; break;
            case VK_END: row = static_cast<int>(m_rows.size()) - 1; break;
            default: return Window::WindowProc(message, wParam, lParam);
            }
            // Limits the moves that only add. From no selection (-1), VK_DOWN gives row 0. In an
            // empty list the limit is -1, so the test below fails and neither a selection nor a
            // notification follows.
            row = std::min(row, static_cast<int>(m_rows.size()) - 1);
            if (row != m_selection && row >= 0) {
                Select(row);
                Notify(kSelectionMoved);
            }
            return 0;
        }
        case WM_VSCROLL: {
            int top = m_top;
            switch (LOWORD(wParam)) {
            case SB_LINEUP: --top; break;
            case SB_LINEDOWN: ++top; break;
            case SB_PAGEUP: top -= VisibleRows(); break;
            case SB_PAGEDOWN: top += VisibleRows(); break;
            case SB_THUMBPOSITION:
            case SB_THUMBTRACK: top = detail::ThumbPosition(m_hWnd, SB_VERT, wParam); break;
            case SB_TOP: top = 0; break;
            // One past the last row is deliberately too far; ScrollTo brings it back to the last
            // full page.
            case SB_BOTTOM: top = static_cast<int>(m_rows.size()); break;
            default: return 0;
            }
            ScrollTo(top);
            return 0;
        }
        case WM_MOUSEWHEEL:
            // The high word is a signed distance, positive when the wheel turns away from the
            // user, which scrolls up. With a WHEEL_DELTA of 120, one notch gives 120 * 3 / 120 = 3
            // rows. Multiplying first lets a partial turn of 40 still move one row. The selection
            // stays where it is.
            ScrollTo(m_top - static_cast<int16_t>(HIWORD(wParam)) * 3 / WHEEL_DELTA);
            return 0;
        default:
            return Window::WindowProc(message, wParam, lParam);
        }
    }

    // Measures the current font in a temporary memory DC on each call, so a font change needs no
    // cached value refreshed. The spacing grows with the screen: 4 pixels at 96 dpi, 8 at 192.
    // Other methods divide by the result, so it must stay above zero.
    int RowHeight() const
    {
        HDC dc = CreateCompatibleDC(nullptr);
        HFONT font = GetFont();
        if (font)
            SelectObject(dc, static_cast<HGDIOBJ>(font));
        TEXTMETRIC metrics;
        GetTextMetrics(dc, &metrics);
        DeleteDC(dc);
        return metrics.tmHeight + 4 * GetScreenProfile().dpi / 96;
    }
    // Counts only rows that fit completely: 100 pixels with rows of 16 give 6. It is at least 1,
    // so paging and scrolling still advance when not even one row fits.
    int VisibleRows() const { return std::max(1, GetClientRect().bottom / RowHeight()); }
    int TopRow() const { return m_top; }

private:

    // Accepts any value and clamps it so that the last page stays full: 20 rows with 6 visible
    // allow 0 to 14. When all the rows fit, the only position is 0.
    void ScrollTo(int top)
    {
        top = std::clamp(top, 0, std::max(0, static_cast<int>(m_rows.size()) - VisibleRows()));
        if (top == m_top)
            return;
        m_top = top;
        UpdateScrollBar();
        Invalidate(FALSE);
    }

    // Scrolls just far enough to show the row: with 6 visible, row 10 below the view makes row 5
    // the top. The caller must pass a valid index and tell the parent itself.
    void Select(int row)
    {
        m_selection = row;
        if (row < m_top)
            ScrollTo(row);
        else if (row >= m_top + VisibleRows())
            ScrollTo(row - VisibleRows() + 1);
        // Needed even after ScrollTo, which returns without repainting when the top row does not
        // change; the highlight has moved all the same.
        Invalidate(FALSE);
    }

    void UpdateScrollBar()
    {
        // SetRows may run before there is a window; the WM_SIZE and WM_SETFONT handlers update the
        // bar again later.
        if (!m_hWnd)
            return;
        SCROLLINFO info;
        // SIF_DISABLENOSCROLL greys the bar instead of hiding it when all the rows fit, so the
        // width left for the names does not jump between folders.
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
        // The maximum is the index of the last row, not the count. With 20 rows and a page of 6
        // the thumb stops at 19 - 6 + 1 = 14, the same limit that ScrollTo uses.
        info.nMax = std::max(0, static_cast<int>(m_rows.size()) - 1);
        info.nPage = static_cast<UINT>(VisibleRows());
        info.nPos = m_top;
        SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
    }

    // The message is sent, not posted, so the parent has finished acting on it before this
    // returns. By then it may have replaced the rows or closed the dialog, so callers touch no
    // members afterwards.
    void Notify(UINT code)
    {
        ::ui::SendMessage(GetParent(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), static_cast<int>(code)),
                          static_cast<LPARAM>(m_hWnd.Value()));
    }

    // A folder (a yellow folder with its tab) or a file (a page with a folded corner).
    static void DrawMark(HDC dc, const RECT& box, bool folder)
    {
        const int w = box.Width();
        const int h = box.Height();
        HPEN pen = CreatePen(PS_SOLID, 1, folder ? RGB(150, 110, 20) : RGB(90, 90, 90));
        HBRUSH brush = CreateSolidBrush(folder ? RGB(250, 210, 90) : RGB(255, 255, 255));
        HGDIOBJ oldPen = SelectObject(dc, static_cast<HGDIOBJ>(pen));
        HGDIOBJ oldBrush = SelectObject(dc, static_cast<HGDIOBJ>(brush));
        if (folder) {
            // The tab reaches one pixel into the body, which is drawn second and covers the joint.
            // For a box 24 high the tab spans 4 to 9 and the body starts at 8.
            Rectangle(dc, box.left, box.top + h / 6, box.left + w * 2 / 5, box.top + h / 3 + 1);
            Rectangle(dc, box.left, box.top + h / 3, box.right, box.bottom - h / 8);
        } else {
            const int left = box.left + w / 6;
            const int right = box.right - w / 6;
            const int fold = w / 4;
            // Polygon draws its corner points themselves, while Rectangle leaves out its right and
            // bottom edge; hence the -1 at the bottom here.
            const POINT page[] = {{left, box.top}, {right - fold, box.top}, {right, box.top + fold},
                                  {right, box.bottom - 1}, {left, box.bottom - 1}};
            Polygon(dc, page, 5);
            MoveToEx(dc, right - fold, box.top, nullptr);
            LineTo(dc, right - fold, box.top + fold);
            // LineTo does not draw its end point, so the line goes one pixel further to meet the
            // page's right edge.
            LineTo(dc, right + 1, box.top + fold);
        }
        // The old pen and brush go back first, because a GDI object must not be deleted while it
        // is selected into a DC.
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(static_cast<HGDIOBJ>(pen));
        DeleteObject(static_cast<HGDIOBJ>(brush));
    }

    void Paint()
    {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_hWnd, &ps);
        if (!dc)
            return;
        HBRUSH background = GetControlColors(m_hWnd, dc, WM_CTLCOLORLISTBOX);
        // Saved before the loop changes the DC's text colour, so that rows after the selected one
        // get the normal colour back.
        const COLORREF textColor = GetTextColor(dc);
        const RECT client = GetClientRect();
        if (background)
            FillRect(dc, &client, background);
        HFONT font = GetFont();
        HGDIOBJ previous = font ? SelectObject(dc, static_cast<HGDIOBJ>(font)) : nullptr;
        SetBkMode(dc, TRANSPARENT);
        const int height = RowHeight();
        const int gap = 2 * GetScreenProfile().dpi / 96;
        for (int row = m_top; row < static_cast<int>(m_rows.size()); ++row) {
            const int y = (row - m_top) * height;
            // Stops at the first row that starts below the window. A row cut off at the bottom is
            // still drawn, so one more may show than VisibleRows counts.
            if (y >= client.bottom)
                break;
            RECT line{client.left, y, client.right, y + height};
            const bool selected = row == m_selection;
            if (selected)
                FillRect(dc, &line, GetSysColorBrush(COLOR_HIGHLIGHT));
            // A square inset by the gap on each side. At 192 dpi the gap is 4, so a row 24 high
            // has a mark of 16 by 16 and its text starts 4 + 16 + 8 = 28 pixels from the left.
            const RECT mark{line.left + gap, y + gap, line.left + gap + height - 2 * gap, y + height - gap};
            DrawMark(dc, mark, m_rows[static_cast<size_t>(row)].folder);
            RECT text{mark.right + 2 * gap, y, line.right - gap, y + height};
            SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : textColor);
            // DT_NOPREFIX shows an ampersand in a file name as it is instead of underlining the
            // next letter; names too long for the row end in an ellipsis.
            DrawText(dc, m_rows[static_cast<size_t>(row)].name, -1, &text,
                     DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
            if (selected && ::ui::GetFocus() == m_hWnd)
                DrawFocusRect(dc, &line);
        }
        if (previous)
            SelectObject(dc, previous);
        EndPaint(m_hWnd, &ps);
    }

    std::vector<Row> m_rows;
    // An index into m_rows, or -1 for none.
    int m_selection = -1;
    // The index of the row drawn at the top edge; SetRows resets it and ScrollTo clamps each new
    // value.
    int m_top = 0;
};

// ---- helpers ----

namespace {

// The root is already a separator, so it gets no second one: the root and "a" give "\a", while
// "\a" and "b" give "\a\b".
CString JoinPath(const CString& folder, const CString& name)
{
    return folder == u"\\" ? CString(u"\\") + name : folder + u"\\" + name;
}

// Never climbs above the root: "\a\b" gives "\a", and both "\a" and the root itself give the root.
// It looks only for backslashes, so callers pass normalized paths.
CString ParentFolder(const CString& path)
{
    const int cut = path.ReverseFind(u'\\');
    return cut <= 0 ? CString(u"\\") : path.Left(cut);
}

// Accepts both kinds of slash, since the path may come straight from the caller's record. A path
// that ends in a separator gives an empty name.
CString LastName(const CString& path)
{
    const int cut = std::max(path.ReverseFind(u'\\'), path.ReverseFind(u'/'));
    return cut < 0 ? path : path.Mid(cut + 1);
}

bool IsFolder(const CString& path)
{
    const uint32_t attributes = platform::GetFileAttributes(path);
    // The failure value is ruled out before the directory bit is tested, so that a missing path
    // cannot pass for a folder.
    return attributes != platform::kInvalidFileAttributes && (attributes & platform::kFileAttributeDirectory);
}

// "*.jpg; *.jpeg" gives "*.jpg" and "*.jpeg": the pieces are trimmed and empty ones dropped, so a
// stray ";" does no harm. Text without any pattern gives an empty list, which matches no file.
std::vector<CString> SplitPatterns(const CString& text)
{
    std::vector<CString> patterns;
    int start = 0;
    while (start <= text.GetLength()) {
        int end = text.Find(u';', start);
        if (end < 0)
            end = text.GetLength();
        CString pattern = text.Mid(start, end - start);
        pattern.Trim();
        if (!pattern.IsEmpty())
            patterns.push_back(pattern);
        start = end + 1;
    }
    return patterns;
}

}  // namespace

// "Images|*.jpg;*.png||" splits into "Images", "*.jpg;*.png" and an empty part that ends the scan;
// the first two make one pair. A last description without patterns is dropped.
std::vector<FileFilter> ParseFileFilter(const CString& filter)
{
    std::vector<CString> parts;
    int start = 0;
    while (start < filter.GetLength()) {
        int end = filter.Find(u'|', start);
        if (end < 0)
            end = filter.GetLength();
        parts.push_back(filter.Mid(start, end - start));
        start = end + 1;
        if (parts.back().IsEmpty())
            break;  // "||" ends the list
    }
    std::vector<FileFilter> filters;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].IsEmpty())
            break;
        filters.push_back(FileFilter{parts[i], SplitPatterns(parts[i + 1])});
    }
    // The result is never empty. The dialog relies on this when it clamps its filter index and
    // reads the entry there.
    if (filters.empty())
        filters.push_back(FileFilter{u"*.*", {u"*.*"}});
    return filters;
}

// ---- the dialog ----

FileDialog::FileDialog(bool open, OpenFileName& request)
    : Dialog(request.owner), m_open(open), m_request(request)
{
    m_filters = ParseFileFilter(request.filter);
    // The record counts from 1, the dialog from 0. Values out of range go to the nearest filter:
    // with two filters, 0 selects the first and 5 the second.
    m_filterIndex = std::clamp(request.filterIndex - 1, 0, static_cast<int>(m_filters.size()) - 1);
    const CString title = request.title.IsEmpty() ? CString(open ? u"Open" : u"Save As") : request.title;
    SetTemplate(m_rect, WS_POPUP | WS_CAPTION | WS_SYSMENU, title);
}

FileDialog::~FileDialog()
{
    // The window is destroyed while the control objects still exist, since members go only after
    // this body. The font follows, once no control uses it any more.
    DestroyWindow();
    if (m_font)
        DeleteObject(static_cast<HGDIOBJ>(m_font));
}

std::vector<CString> FileDialog::GetRowNames() const
{
    std::vector<CString> names;
    if (m_list)
        for (const FileListControl::Row& row : m_list->Rows())
            names.push_back(row.name);
    return names;
}

// The list must exist, so this is for use after OnInitDialog. A row scrolled out above gets a
// negative top before the mapping to the screen: row 3 with top row 5 and height 16 starts at -32.
RECT FileDialog::GetRowRect(int row) const
{
    const int height = m_list->RowHeight();
    RECT rect = m_list->GetClientRect();
    rect.top = (row - m_list->TopRow()) * height;
    rect.bottom = rect.top + height;
    MapWindowPoints(*m_list, HWND(), &rect);
    return rect;
}

BOOL FileDialog::OnInitDialog()
{
    // Nobody picks a file in an unattended run: OK takes the proposed name, and when it
    // is refused (none, or a file that must exist and does not) the dialog cancels.
    AnswerWhenUnattended(*this, [this] { return ClickAcceptElseCancel(*this, IDOK, IDCANCEL); });
    // Whole steps only: 144 dpi still gives 1, 192 gives 2, and lower resolutions do not go below
    // 1.
    const int scale = std::max(1, GetScreenProfile().dpi / 96);
    m_font = CreateFont(-12 * scale, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
    const RECT client = GetClientRect();
    const int margin = 4 * scale;
    const int row = 20 * scale;
    const int labelWidth = 42 * scale;
    const int buttonWidth = 56 * scale;
    // The lower rows are stacked upwards from the bottom edge and the list takes what remains. At
    // scale 1 and a client height of 300, the buttons start at 276, the type at 252, the name at
    // 228, and the list runs from 20 to 224.
    const int buttonsTop = client.bottom - margin - row;
    const int typeTop = buttonsTop - margin - row;
    const int nameTop = typeTop - margin - row;
    const int listTop = margin + 16 * scale;

    m_folderLabel = std::make_unique<StaticControl>();
    m_folderLabel->Create(u"", WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX,
                          RECT{margin, margin, client.right - margin, listTop}, m_hWnd, kFolderId);
    m_list = std::make_unique<FileListControl>();
    m_list->CreateEx(WS_EX_CLIENTEDGE, u"FileList", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_BORDER,
                     RECT{margin, listTop, client.right - margin, nameTop - margin}, m_hWnd, kListId);
    m_nameLabel = std::make_unique<StaticControl>();
    m_nameLabel->Create(u"Name:", WS_VISIBLE | SS_CENTERIMAGE,
                        RECT{margin, nameTop, margin + labelWidth, nameTop + row}, m_hWnd, kNameLabelId);
    m_name = std::make_unique<EditControl>();
    m_name->Create(WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL,
                   RECT{margin + labelWidth, nameTop, client.right - margin, nameTop + row}, m_hWnd, kNameId);
    m_typeLabel = std::make_unique<StaticControl>();
    m_typeLabel->Create(u"Type:", WS_VISIBLE | SS_CENTERIMAGE,
                        RECT{margin, typeTop, margin + labelWidth, typeTop + row}, m_hWnd, kTypeLabelId);
    m_type = std::make_unique<ButtonControl>();
    // The filter chooser is a plain button labelled with the current filter; clicking it opens the
    // menu of ChooseFilter.
    m_type->Create(m_filters[static_cast<size_t>(m_filterIndex)].description, WS_VISIBLE | WS_TABSTOP,
                   RECT{margin + labelWidth, typeTop, client.right - margin, typeTop + row}, m_hWnd, kTypeId);
    m_ok = std::make_unique<ButtonControl>();
    m_ok->Create(u"OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                 RECT{client.right - 2 * (buttonWidth + margin), buttonsTop, client.right - buttonWidth - 2 * margin,
                      buttonsTop + row},
                 m_hWnd, IDOK);
    m_cancel = std::make_unique<ButtonControl>();
    m_cancel->Create(u"Cancel", WS_VISIBLE | WS_TABSTOP,
                     RECT{client.right - buttonWidth - margin, buttonsTop, client.right - margin, buttonsTop + row},
                     m_hWnd, IDCANCEL);
    for (Window* control : {static_cast<Window*>(m_folderLabel.get()), static_cast<Window*>(m_list.get()),
                            static_cast<Window*>(m_nameLabel.get()), static_cast<Window*>(m_name.get()),
                            static_cast<Window*>(m_typeLabel.get()), static_cast<Window*>(m_type.get()),
                            static_cast<Window*>(m_ok.get()), static_cast<Window*>(m_cancel.get())})
        control->SetFont(m_font, FALSE);
    // One character of maxFile is reserved for the terminator, so 260 allows 259. This limits only
    // what is typed; Confirm measures the full path again.
    m_name->LimitText(std::max(1, m_request.maxFile - 1));

    // A proposed path shows its folder (a relative one below the initial folder) and
    // proposes its name.
    const CString name = m_request.file;
    CString folder = m_request.initialDir;
    const CString proposed = LastName(name);
    // Different lengths mean that the proposal has a folder part, so part below is not empty and
    // part[0] can be read. "Pics\a.jpg" with the initial folder "\My Documents" starts in its Pics
    // subfolder and proposes "a.jpg".
    if (proposed.GetLength() != name.GetLength()) {
        const CString part = name.Left(name.GetLength() - proposed.GetLength());
        const bool absolute = part[0] == u'\\' || part[0] == u'/';
        folder = absolute ? part : JoinPath(folder.IsEmpty() ? CString(u"\\") : folder, part);
    }
    // Tries the wanted folder, then "\My Documents", then the root. ChangeFolder writes to the
    // label and the list, so both must have been created by now.
    if (folder.IsEmpty() || !ChangeFolder(folder))
        if (!ChangeFolder(u"\\My Documents"))
            ChangeFolder(u"\\");
    m_name->SetWindowText(proposed);
    m_name->SetSel(0, -1);
    GotoDlgCtrl(*m_name);
    // FALSE tells the dialog code that the focus has been set here, so it does not move it to the
    // first control.
    return FALSE;
}

// On failure the current folder, the label and the list stay as they were. m_folder only ever
// receives a normalized path here, which the comparison with the root in Fill depends on.
bool FileDialog::ChangeFolder(const CString& folder)
{
    const CString path = platform::NormalizeDevicePath(folder);
    if (!m_list || !IsFolder(path))
        return false;
    m_folder = path;
    m_folderLabel->SetWindowText(m_folder);
    Fill();
    return true;
}

// Rebuilds the rows from the disk in the order the search returns them, folders before files.
// SetRows then clears the selection, so row indexes from before are meaningless.
void FileDialog::Fill()
{
    std::vector<FileListControl::Row> folders;
    std::vector<FileListControl::Row> files;
    if (m_folder != u"\\")
        folders.push_back(FileListControl::Row{u"..", true});
    // Typed wildcards take precedence over the filter and stay in force when the folder changes,
    // until ChooseFilter clears them.
    const std::vector<CString>& patterns =
        m_wildcards.empty() ? m_filters[static_cast<size_t>(m_filterIndex)].patterns : m_wildcards;
    platform::FileSearch search;
    // Searches for everything rather than for the patterns, so that folders appear whatever the
    // filter is. If the search cannot start, only ".." is left, or nothing in the root.
    if (search.Start(JoinPath(m_folder, u"*"))) {
        do {
            const platform::FileInfo& info = search.Data();
            // The search's own ".." is skipped because the row for it was added above, and only
            // where there is a parent.
            if (info.name == u"." || info.name == u".." || (info.attributes & platform::kFileAttributeHidden))
                continue;
            if (info.attributes & platform::kFileAttributeDirectory) {
                folders.push_back(FileListControl::Row{info.name, true});
                continue;
            }
            for (const CString& pattern : patterns) {
                if (platform::MatchesPattern(info.name, pattern)) {
                    files.push_back(FileListControl::Row{info.name, false});
                    // One match is enough; going on would list a file twice when two patterns fit
                    // it.
                    break;
                }
            }
        } while (search.Next());
    }
    folders.insert(folders.end(), files.begin(), files.end());
    m_list->SetRows(std::move(folders));
}

void FileDialog::ChooseFilter()
{
    const OwnedMenu menu = CreatePopupMenu();
    // Item ids start at 1 because TrackPopupMenu returns 0 when nothing is chosen.
    for (size_t i = 0; i < m_filters.size(); ++i)
        AppendMenu(menu.get(), MF_STRING | (static_cast<int>(i) == m_filterIndex ? MF_CHECKED : 0), i + 1,
                   m_filters[i].description);
    const RECT below = m_type->GetWindowRect();
    const int chosen = TrackPopupMenu(menu.get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, below.left,
                                      below.bottom, 0, m_hWnd, nullptr);
    // The menu runs its own message loop, in which the dialog may be closed, so the window is
    // checked as well as the choice.
    if (chosen <= 0 || !m_hWnd)
        return;
    m_filterIndex = chosen - 1;
    m_wildcards.clear();
    m_type->SetWindowText(m_filters[static_cast<size_t>(m_filterIndex)].description);
    Fill();
}

void FileDialog::OnRowTapped(int row, bool again)
{
    const std::vector<FileListControl::Row>& rows = m_list->Rows();
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return;
    // A copy, because opening a folder refills the list and destroys the row that a reference
    // would point to.
    const FileListControl::Row entry = rows[static_cast<size_t>(row)];
    if (entry.folder) {
        ChangeFolder(entry.name == u".." ? ParentFolder(m_folder) : JoinPath(m_folder, entry.name));
        return;
    }
    m_name->SetWindowText(entry.name);
    if (again)
        Confirm(entry.name);
}

// Takes a name through its checks in order. Each failed one returns with the dialog still open,
// and the caller's record is written only at the very end, so a cancelled dialog leaves it
// unchanged.
void FileDialog::Confirm(const CString& typed)
{
    const CString& title = m_caption;
    CString name = typed;
    name.Trim();
    if (name.IsEmpty())
        return;
    if (name == u"..") {
        ChangeFolder(ParentFolder(m_folder));
        return;
    }
    if (name.FindOneOf(u"*?") >= 0) {
        // Wildcards typed as the name list the files that match them.
        m_wildcards = SplitPatterns(name);
        Fill();
        return;
    }
    // The wildcard characters are missing from this set because they were dealt with above;
    // slashes are allowed, since a whole path may be typed.
    if (name.FindOneOf(u"<>:\"|") >= 0) {
        MessageBox(m_hWnd, name + u"\r\nThe file name is not valid.", title, MB_OK | MB_ICONERROR);
        return;
    }
    const bool absolute = name[0] == u'\\' || name[0] == u'/';
    CString path = platform::NormalizeDevicePath(absolute ? name : JoinPath(m_folder, name));
    // Tested before the extension is added: with the default "jpg", a folder "Pics" would
    // otherwise be looked up as "Pics.jpg" and never opened.
    if (IsFolder(path)) {
        ChangeFolder(path);
        m_name->SetWindowText(u"");
        return;
    }
    // Only the last part is searched for a dot, so "\v1.0\photo" still becomes "\v1.0\photo.jpg"
    // while "photo.png" stays as it is. The extension is expected without its dot.
    if (!m_request.defaultExtension.IsEmpty() && LastName(path).Find(u'.') < 0)
        path += u"." + m_request.defaultExtension;
    const CString shown = LastName(path);
    if (!IsFolder(ParentFolder(path))) {
        MessageBox(m_hWnd, shown + u"\r\nThe folder was not found.", title, MB_OK | MB_ICONERROR);
        return;
    }
    // Read only now, so that the tests for an existing file apply to the final path, extension
    // included.
    const uint32_t attributes = platform::GetFileAttributes(path);
    const bool exists = attributes != platform::kInvalidFileAttributes;
    if (m_open && (m_request.flags & OFN_FILEMUSTEXIST) && !exists) {
        MessageBox(m_hWnd, shown + u"\r\nThe file was not found.", title, MB_OK | MB_ICONERROR);
        return;
    }
    if (!m_open && exists && (m_request.flags & OFN_OVERWRITEPROMPT)) {
        // The dialog can disappear while the question is open, so its handle is kept to check
        // afterwards. "No" is the default button, so a hasty Enter does not replace the file.
        const HWND self = m_hWnd;
        const int answer = MessageBox(m_hWnd, shown + u" already exists.\r\nDo you want to replace it?", title,
                                      MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
        if (answer != IDYES || !IsWindow(self))
            return;
    }
    // The terminator counts: with maxFile 260, a path of 259 characters fits and one of 260 is
    // refused.
    if (path.GetLength() + 1 > m_request.maxFile) {
        MessageBox(m_hWnd, shown + u"\r\nThe path is too long.", title, MB_OK | MB_ICONERROR);
        return;
    }
    m_request.file = path;
    m_request.filterIndex = m_filterIndex + 1;
    EndDialog(IDOK);
}

void FileDialog::OnOK()
{
    // Enter on a folder of the list opens it.
    const FileListControl::Row* selected = m_list->Selected();
    // The focus matters as well as the selection: a folder left selected in the list must not
    // override a name typed in the field.
    if (GetFocus() == m_list->GetSafeHwnd() && selected && selected->folder) {
        OnRowTapped(m_list->GetSelection(), false);
        return;
    }
    CString name = m_name->GetWindowText();
    name.Trim();
    // With an empty field, the file selected in the list stands in for the name.
    if (name.IsEmpty() && selected && !selected->folder)
        name = selected->name;
    Confirm(name);
}

BOOL FileDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == kListId) {
        // The list selects the row before it notifies, so GetSelection is already the tapped row.
        // When the arrow keys reach a folder, the name field keeps its text.
        if (code == FileListControl::kRowTapped || code == FileListControl::kRowTappedAgain)
            OnRowTapped(m_list->GetSelection(), code == FileListControl::kRowTappedAgain);
        else if (code == FileListControl::kSelectionMoved && m_list->Selected() && !m_list->Selected()->folder)
            m_name->SetWindowText(m_list->Selected()->name);
        return TRUE;
    }
    if (id == kTypeId && code == BN_CLICKED) {
        ChooseFilter();
        return TRUE;
    }
    return Dialog::OnCommand(wParam, lParam);
}

BOOL GetOpenFileName(OpenFileName* request)
{
    if (!request)
        return FALSE;
    FileDialog dialog(true, *request);
    // Any result other than IDOK, a dialog that could not be made included, counts as cancelled.
    return dialog.DoModal() == IDOK ? TRUE : FALSE;
}

BOOL GetSaveFileName(OpenFileName* request)
{
    if (!request)
        return FALSE;
    // The false turns on the question about replacing a file and turns off the check that the file
    // must exist.
    FileDialog dialog(false, *request);
    return dialog.DoModal() == IDOK ? TRUE : FALSE;
}

}  // namespace ui
