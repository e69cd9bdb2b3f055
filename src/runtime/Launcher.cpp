// The launcher dialog: the start-up in its initialisation, the choice of the project,
// the project list and its buttons, the layout and the strip, and what project opening
// asks of the launcher (message boxes, hiding and showing it, the update dialog, the
// configuration program, the splash).
#include "runtime/Launcher.h"

#include "foundation/Conversions.h"
#include "foundation/IniFile.h"
#include "foundation/SystemHelpers.h"
#include "platform/DevicePath.h"
#include "platform/DeviceSettings.h"
#include "platform/FileSystem.h"
#include "platform/OutsideFiles.h"
#include "platform/Processes.h"
#include "platform/Threads.h"
#include "platform/Time.h"
#include "platform/WholeFile.h"
#include "platform/WholeFileParts.h"
#include "platform/ui/Button.h"
#include "platform/ui/DeviceShell.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/HostWindows.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ListView.h"
#include "platform/ui/UnattendedDefault.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Static.h"
#include "runtime/DeviceFileVfs.h"
#include "runtime/EmbeddedProject.h"
#include "runtime/InfoDialog.h"
#include "runtime/ProjectSchema.h"
#include "runtime/Query.h"
#include "runtime/SplashDialog.h"
#include "runtime/TerminalParameters.h"

#include <cstdio>

#include <sqlite3.h>

namespace {

// LayOut places the title and the version in this height and starts the list below it; PaintStrip
// fills the same band.
constexpr int kStripHeight = 20;
constexpr int kRowHeight = 36;
// The longest time between two taps on one row that PlainProjectList still takes as a double tap.
constexpr uint32_t kDoubleTapMs = 500;
// The program's own icon, shown as the launcher window's large and small icon.
constexpr uint16_t kProgramIconResource = 128;
constexpr int kBigIconPixels = 32;
constexpr int kSmallIconPixels = 16;
const CString kMessageCaption = u"Quorvel";

// The plain list of project names, drawn by itself.
class PlainProjectList : public ui::Window, public ProjectListControl {
public:
    bool Create(ui::HWND parent, int id) override
    {
        // The 10 by 10 rectangle is a placeholder; the parent moves the list to its place by its
        // id.
        return Window::Create(CString(u"QClientProjectList"), CString(),
                              ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_BORDER, ui::RECT{0, 0, 10, 10}, parent,
                              static_cast<ui::UINT>(id));
    }
    ui::HWND Handle() const override { return m_hWnd; }
    void Clear() override
    {
        // Row has no destructor, so the bitmaps are deleted here before the rows are dropped.
        // Emptying m_rows in another way would leak them.
        for (const Row& row : m_rows)
            if (row.bitmap)
                ui::DeleteObject(row.bitmap);
        m_rows.clear();
        m_selection = -1;
        Invalidate();
    }
    void Add(const ProjectListItem& item) override
    {
        Row row{item.name, nullptr};
        if (item.image)
            row.bitmap = ui::CreateBitmapFromPixels(item.image->width, item.image->height, OpaquePixels(*item.image));
        m_rows.push_back(row);
        Invalidate();
    }
    int GetSelection() const override { return m_selection; }
    void SetSelection(int index) override
    {
        // An index outside the rows clears the selection, which is how a tap below the last row
        // deselects.
        m_selection = (index >= 0 && index < GetCount()) ? index : -1;
        Invalidate();
    }
    CString GetItemText(int index) const override
    {
        return (index >= 0 && index < GetCount()) ? m_rows[static_cast<size_t>(index)].name : CString();
    }
    int GetCount() const override { return static_cast<int>(m_rows.size()); }
    bool IsOnSelection(ui::POINT point) const override
    {
        // The first test is needed because RowAt gives -1 for a point beside the rows, which would
        // otherwise equal the -1 of an empty selection.
        return m_selection >= 0 && RowAt(point.y) == m_selection && point.x >= 0 &&
               point.x < GetClientRect().Width();
    }

    ~PlainProjectList() override
    {
        // Frees the row bitmaps; the virtual call resolves to this class's Clear, since a derived
        // part no longer exists while this destructor runs.
        Clear();
        DestroyWindow();
    }

    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override
    {
        switch (message) {
        case ui::WM_PAINT:
            Paint();
            return 0;
        case ui::WM_LBUTTONDOWN:
        case ui::WM_LBUTTONDBLCLK: {
            const int row = RowAt(ui::GET_Y_LPARAM(lParam));
            const uint32_t now = platform::GetTickCount();
            // A double tap is either the system's own message or two taps on the same row within
            // kDoubleTapMs: row 2 at 1000 ms and again at 1400 ms counts, at 1600 ms it does not.
            // The unsigned subtraction stays right when the tick count wraps round.
            const bool doubleTap = message == ui::WM_LBUTTONDBLCLK ||
                                   (row >= 0 && row == m_lastTapRow && now - m_lastTapTime <= kDoubleTapMs);
            SetSelection(row);
            // After a double tap the first tap is forgotten, so a quick third tap starts a new
            // pair instead of reporting a second double tap.
            m_lastTapRow = doubleTap ? -1 : row;
            m_lastTapTime = now;
            // Sent last, with selection and tap state already stored: the parent reads the
            // selection while handling the message, and its handler may run a whole project before
            // this call returns.
            if (doubleTap && row >= 0)
                ui::SendMessage(GetParent(), ui::WM_COMMAND,
                                ui::MAKEWPARAM(GetDlgCtrlID(), static_cast<int>(kProjectListDoubleClick)),
                                static_cast<ui::LPARAM>(m_hWnd.Value()));
            return 0;
        }
        default:
            return Window::WindowProc(message, wParam, lParam);
        }
    }

private:
    // One project of the list. The bitmap is null for a project without an image; copies of a row
    // share the handle, and Clear deletes it.
    struct Row {
        CString name;
        ui::HBITMAP bitmap;
    };

    static std::vector<uint32_t> OpaquePixels(const platform::DecodedImage& image)
    {
        // Transparent pixels show the list's white.
        std::vector<uint32_t> pixels;
        pixels.reserve(image.pixels.size());
        for (uint32_t pixel : image.pixels) {
            const uint32_t alpha = pixel >> 24;
            uint32_t mixed = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const uint32_t channel = (pixel >> shift) & 0xFF;
                // Blends each colour channel with white by alpha: alpha 255 keeps the channel,
                // alpha 0 gives 255, and a black channel at alpha 128 gives 255 * 127 / 255 = 127.
                mixed |= ((channel * alpha + 255 * (255 - alpha)) / 255) << shift;
            }
            pixels.push_back(mixed);
        }
        return pixels;
    }

    int RowAt(int y) const
    {
        // Rows are 36 pixels high from the top, so y = 80 is row 2. Division rounds towards zero
        // and would put y = -5 in row 0, hence the separate test for y >= 0.
        const int row = y / kRowHeight;
        return (y >= 0 && row < GetCount()) ? row : -1;
    }

    void Invalidate()
    {
        // The list may be filled or cleared before its window exists or after it is gone; then
        // there is nothing to repaint.
        if (m_hWnd)
            ui::InvalidateRect(m_hWnd, nullptr, ui::TRUE);
    }

    void Paint()
    {
        ui::PAINTSTRUCT paint{};
        const ui::HDC dc = ui::BeginPaint(m_hWnd, &paint);
        const ui::RECT client = GetClientRect();
        const ui::HBRUSH white = ui::CreateSolidBrush(ui::RGB(255, 255, 255));
        ui::FillRect(dc, &client, white);
        ui::DeleteObject(white);
        const ui::HFONT font = GetFont();
        // The previous font is remembered and selected back before EndPaint, so that the device
        // context does not keep a font owned elsewhere.
        const ui::HGDIOBJ previousFont = font ? ui::SelectObject(dc, static_cast<ui::HGDIOBJ>(font)) : nullptr;
        ui::SetBkMode(dc, ui::TRANSPARENT);
        for (int index = 0; index < GetCount(); ++index) {
            const Row& row = m_rows[static_cast<size_t>(index)];
            // The same arithmetic as RowAt, so a tap hits the row that is drawn under it; the two
            // must change together.
            const ui::RECT line{0, index * kRowHeight, client.right, (index + 1) * kRowHeight};
            const bool selected = index == m_selection;
            if (selected) {
                const ui::HBRUSH highlight = ui::CreateSolidBrush(ui::GetSysColor(ui::COLOR_HIGHLIGHT));
                ui::FillRect(dc, &line, highlight);
                ui::DeleteObject(highlight);
            }
            if (row.bitmap) {
                const ui::HDC memory = ui::CreateCompatibleDC(dc);
                // The bitmap is copied through a memory context and deselected again before that
                // context is deleted, because GDI does not delete a bitmap that is still selected,
                // and Clear has to be able to.
                const ui::HGDIOBJ previous = ui::SelectObject(memory, row.bitmap);
                const ui::SIZE size = ui::GetBitmapSize(row.bitmap);
                ui::BitBlt(dc, 2, line.top + 2, size.cx, size.cy, memory, 0, 0, ui::SRCCOPY);
                ui::SelectObject(memory, previous);
                ui::DeleteDC(memory);
            }
            ui::SetTextColor(dc, selected ? ui::GetSysColor(ui::COLOR_HIGHLIGHTTEXT) : ui::RGB(0, 0, 0));
            // The text starts at 40, clear of a 32 pixel image drawn from 2 to 34.
            ui::RECT text{40, line.top, line.right - 2, line.bottom};
            ui::DrawText(dc, row.name, -1, &text, ui::DT_LEFT | ui::DT_VCENTER | ui::DT_SINGLELINE);
        }
        if (previousFont)
            ui::SelectObject(dc, previousFont);
        ui::EndPaint(m_hWnd, &paint);
    }

    std::vector<Row> m_rows;
    int m_selection = -1;
    // -1 means that no first tap is waiting for a second one.
    int m_lastTapRow = -1;
    uint32_t m_lastTapTime = 0;
};

// The image of a project without an icon module when the program has no bitmap 142: a
// white sheet with a grey frame and a folded corner.
std::vector<uint32_t> DrawnDefaultImage(int size)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(size * size), 0x00FFFFFF);
    // With a size of 32 the sheet covers x 6 to 25 and y 2 to 29, and the fold is the 8 by 8
    // square of x 18 to 25 and y 2 to 9.
    const int left = 6;
    const int right = size - 7;
    const int top = 2;
    const int bottom = size - 3;
    const int fold = 8;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const bool corner = x > right - fold && y < top + fold;
            // The frame is the left side, the bottom, the right side below the fold, the top up to
            // the fold, and the fold's diagonal, which for size 32 runs from (18, 3) to (24, 9).
            const bool edge = x == left || y == bottom || (x == right && y >= top + fold) ||
                              (y == top && x <= right - fold) || (corner && x - (right - fold) == y - top);
            // Text lines on the sheet, on every fourth row below the fold and clear of the frame:
            // for size 32 the rows 14, 18, 22 and 26, from x 10 to 21.
            const bool ruled = !corner && y > top + fold + 2 && y < bottom - 2 && (y - top) % 4 == 0 &&
                               x > left + 3 && x < right - 3;
            // The triangle beyond the diagonal is the cut-off corner; it keeps the white that the
            // whole picture starts with.
            if (corner && x - (right - fold) > y - top)
                continue;
            pixels[static_cast<size_t>(y * size + x)] = edge ? 0x00404040 : ruled ? 0x008080C0 : 0x00FFFFFF;
        }
    return pixels;
}

// The project list on the system's list view: the icon view with one project a cell,
// single selection, automatic arrangement, and the projects' 32 x 32 images in an image
// list of its own (image 0 the default image). A double tap reaches the parent as
// WM_COMMAND with kProjectListDoubleClick, as from the plain list.
class ListViewProjectList : public ui::ListViewControl, public ProjectListControl {
public:
    static constexpr int kImageSize = 32;

    ~ListViewProjectList() override
    {
        // The control goes before the image list it draws from. It was created with
        // LVS_SHAREIMAGELISTS, so it does not destroy the list itself and this class has to.
        DestroyWindow();
        if (m_images)
            ui::ImageList_Destroy(m_images);
    }

    bool Create(ui::HWND parent, int id) override
    {
        // LVS_SHAREIMAGELISTS leaves the image list to this class, and LVS_SHOWSELALWAYS keeps the
        // chosen project marked while a button has the focus. The size is a placeholder until
        // LayOut.
        return ListViewControl::Create(ui::LVS_ICON | ui::LVS_SINGLESEL | ui::LVS_AUTOARRANGE |
                                           ui::LVS_SHOWSELALWAYS | ui::LVS_SHAREIMAGELISTS | ui::WS_VISIBLE |
                                           ui::WS_BORDER | ui::WS_TABSTOP | ui::WS_VSCROLL,
                                       ui::RECT{0, 0, 10, 10}, parent, static_cast<ui::UINT>(id));
    }
    ui::HWND Handle() const override { return m_hWnd; }

    void Clear() override
    {
        // The items go first, since they refer to images of the old list by index. The image list
        // is then built anew, which drops the images of projects no longer listed.
        SendMessage(ui::LVM_DELETEALLITEMS, 0, 0);
        if (m_images)
            ui::ImageList_Destroy(m_images);
        m_images = ui::ImageList_Create(kImageSize, kImageSize, ui::ILC_COLOR16 | ui::ILC_MASK, 0, 100);
        // Has to be the first image added: Add gives index 0 to every project without a usable
        // image.
        AddDefaultImage();
        SendMessage(ui::LVM_SETIMAGELIST, ui::LVSIL_NORMAL, reinterpret_cast<ui::LPARAM>(m_images));
    }

    void Add(const ProjectListItem& item) override
    {
        // The image list is made by Clear, so an Add without an earlier Clear makes it here. Later
        // calls find it and keep the items already added.
        if (!m_images)
            Clear();
        int image = 0;
        if (item.image) {
            const int added = AddImage(*item.image);
            // An image that could not be added (-1) leaves the project with the default image
            // rather than without one.
            if (added >= 0)
                image = added;
        }
        // A local copy, because the item structure wants a writable buffer. The buffer is released
        // only after the message, by which time the list view has taken its own copy of the text.
        CString text = item.name;
        ui::LVITEM lvItem;
        lvItem.mask = ui::LVIF_TEXT | ui::LVIF_IMAGE;
        // Inserts at the end, so the list keeps the order in which the items are added.
        lvItem.iItem = GetCount();
        lvItem.pszText = text.GetBuffer();
        lvItem.iImage = image;
        SendMessage(ui::LVM_INSERTITEM, 0, reinterpret_cast<ui::LPARAM>(&lvItem));
        text.ReleaseBuffer();
    }

    int GetSelection() const override
    {
        // The search starts before the first item (-1) and gives the selected item's index, or -1
        // when none is selected.
        return static_cast<int>(
            ui::SendMessage(m_hWnd, ui::LVM_GETNEXTITEM, static_cast<ui::WPARAM>(-1), ui::LVNI_SELECTED));
    }

    void SetSelection(int index) override
    {
        ui::LVITEM clear;
        clear.stateMask = ui::LVIS_SELECTED;
        // Item -1 stands for all items, so the old selection is removed even when the new index is
        // out of range; that is how a call with -1 deselects.
        SendMessage(ui::LVM_SETITEMSTATE, static_cast<ui::WPARAM>(-1), reinterpret_cast<ui::LPARAM>(&clear));
        if (index < 0 || index >= GetCount())
            return;
        ui::LVITEM select;
        select.state = ui::LVIS_SELECTED | ui::LVIS_FOCUSED;
        select.stateMask = ui::LVIS_SELECTED | ui::LVIS_FOCUSED;
        SendMessage(ui::LVM_SETITEMSTATE, static_cast<ui::WPARAM>(index), reinterpret_cast<ui::LPARAM>(&select));
        // The mark and the scrolling follow the selection, so that keyboard moves start from this
        // item and the user sees it.
        SendMessage(ui::LVM_SETSELECTIONMARK, 0, index);
        SendMessage(ui::LVM_ENSUREVISIBLE, static_cast<ui::WPARAM>(index), 0);
    }

    CString GetItemText(int index) const override
    {
        if (index < 0 || index >= GetCount())
            return CString();
        // Room for 511 characters and the terminating zero; a longer name would be cut there.
        std::vector<char16_t> buffer(512, u'\0');
        ui::LVITEM item;
        item.iSubItem = 0;
        item.pszText = buffer.data();
        item.cchTextMax = static_cast<int>(buffer.size());
        ui::SendMessage(m_hWnd, ui::LVM_GETITEMTEXT, static_cast<ui::WPARAM>(index),
                        reinterpret_cast<ui::LPARAM>(&item));
        return CString(buffer.data());
    }

    int GetCount() const override { return GetItemCount(); }

    bool IsOnSelection(ui::POINT point) const override
    {
        const int selection = GetSelection();
        if (selection < 0)
            return false;
        // For this message the left field is also an input: it says which rectangle is wanted,
        // here the bounds of icon and text together.
        ui::RECT bounds{ui::LVIR_BOUNDS, 0, 0, 0};
        if (!ui::SendMessage(m_hWnd, ui::LVM_GETITEMRECT, static_cast<ui::WPARAM>(selection),
                             reinterpret_cast<ui::LPARAM>(&bounds)))
            return false;
        return point.x >= bounds.left && point.x < bounds.right && point.y >= bounds.top && point.y < bounds.bottom;
    }

    bool OnChildNotify(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* result) override
    {
        // The notification is the one the list view sends to its parent, handed back to the
        // control. A double click is turned into the WM_COMMAND the launcher waits for; one beside
        // the items has iItem -1 and is swallowed without a command.
        if (message == ui::WM_NOTIFY) {
            const auto* header = reinterpret_cast<const ui::NMHDR*>(lParam);
            if (header && header->code == ui::NM_DBLCLK) {
                const auto* activate = reinterpret_cast<const ui::NMITEMACTIVATE*>(lParam);
                if (activate->iItem >= 0)
                    ui::SendMessage(GetParent(), ui::WM_COMMAND,
                                    ui::MAKEWPARAM(GetDlgCtrlID(), static_cast<int>(kProjectListDoubleClick)),
                                    static_cast<ui::LPARAM>(m_hWnd.Value()));
                *result = 0;
                return true;
            }
        }
        return ListViewControl::OnChildNotify(message, wParam, lParam, result);
    }

private:
    // Image 0: bitmap 142 of the program, or a drawn sheet when the program has none.
    void AddDefaultImage()
    {
        std::optional<platform::DecodedImage> image;
        if (const platform::ModuleHandle program = platform::GetExecutableResources()) {
            const platform::Resource bitmap = platform::FindResource(
                program, platform::ResourceId(uint16_t{142}), platform::ResourceId(platform::kResourceBitmap));
            if (bitmap)
                image = platform::DecodeBitmapResource(bitmap.bytes);
        }
        // The drawn sheet is used when the program has no bitmap 142, when it cannot be decoded,
        // and when adding it fails. A failed attempt adds nothing, so the sheet still becomes
        // image 0.
        if (image && AddImage(*image) == 0)
            return;
        const ui::HBITMAP drawn = ui::CreateBitmapFromPixels(kImageSize, kImageSize, DrawnDefaultImage(kImageSize));
        // White is the transparent colour here, so only the sheet's frame and ruled lines are
        // drawn and the list's background shows through the rest.
        ui::ImageList_AddMasked(m_images, drawn, ui::RGB(255, 255, 255));
        ui::DeleteObject(drawn);
    }

    // Adds a decoded image (its alpha as the mask); the index, -1 on failure.
    int AddImage(const platform::DecodedImage& image)
    {
        if (image.width <= 0 || image.height <= 0)
            return -1;
        std::vector<uint32_t> colour;
        std::vector<uint32_t> mask;
        colour.reserve(image.pixels.size());
        mask.reserve(image.pixels.size());
        for (uint32_t pixel : image.pixels) {
            colour.push_back(pixel & 0x00FFFFFF);
            // The mask knows only opaque (black) and transparent (white), so alpha is split at
            // 128: a pixel with alpha 200 is drawn, one with alpha 100 is left out.
            mask.push_back((pixel >> 24) >= 128 ? 0x00000000 : 0x00FFFFFF);
        }
        const ui::HBITMAP colourBitmap = ui::CreateBitmapFromPixels(image.width, image.height, colour);
        const ui::HBITMAP maskBitmap = ui::CreateBitmapFromPixels(image.width, image.height, mask);
        int index = -1;
        // ImageList_Add takes a bitmap as a row of images, each as wide as the list's images: one
        // 64 pixels wide would count as two. So only an exact 32 by 32 picture goes in directly.
        if (image.width == kImageSize && image.height == kImageSize) {
            index = ui::ImageList_Add(m_images, colourBitmap, maskBitmap);
        } else {
            // Another size: through an icon, which the list scales to its own size.
            ui::ICONINFO info;
            info.hbmColor = colourBitmap;
            info.hbmMask = maskBitmap;
            // The icon holds copies of both bitmaps and the image list makes its own copy of the
            // icon, so everything made here is released again, whether or not the adding worked.
            if (const ui::HICON icon = ui::CreateIconIndirect(&info)) {
                index = ui::ImageList_AddIcon(m_images, icon);
                ui::DestroyIcon(icon);
            }
        }
        ui::DeleteObject(colourBitmap);
        ui::DeleteObject(maskBitmap);
        return index;
    }

    ui::HIMAGELIST m_images = nullptr;
};

std::optional<platform::DecodedImage> ProjectImage(const CString& moduleFile)
{
    const platform::ModuleHandle module = platform::LoadLibraryAsDataFile(moduleFile);
    if (!module)
        return std::nullopt;
    std::optional<platform::DecodedImage> image;
    if (const auto icon = platform::LoadIconImage(module, platform::ResourceId(uint16_t{1000}), 32, 32))
        image = platform::DecodeIconImage(*icon);
    // Bitmap 1002 is tried both when the module has no icon 1000 and when that icon cannot be
    // decoded. With neither, the result is empty and the list shows its own default.
    if (!image) {
        const platform::Resource bitmap = platform::FindResource(module, platform::ResourceId(uint16_t{1002}),
                                                                 platform::ResourceId(platform::kResourceBitmap));
        if (bitmap)
            image = platform::DecodeBitmapResource(bitmap.bytes);
    }
    // Released only after the last resource has been read and decoded; the returned picture no
    // longer depends on the module.
    platform::FreeLibrary(module);
    return image;
}

// Word n of a text split at single blanks (two blanks in a row give an empty word).
CString Word(const CString& text, int n)
{
    // For "Shop 2", word 0 is "Shop" and word 1 is "2"; asking past the last word gives an empty
    // text.
    int start = 0;
    for (int i = 0; i < n; ++i) {
        const int blank = text.Find(u' ', start);
        if (blank < 0)
            return CString();
        start = blank + 1;
    }
    const int end = text.Find(u' ', start);
    return end < 0 ? text.Mid(start) : text.Mid(start, end - start);
}

}  // namespace

std::unique_ptr<ProjectListControl> MakePlainProjectList()
{
    return std::make_unique<PlainProjectList>();
}

std::unique_ptr<ProjectListControl> MakeListViewProjectList()
{
    return std::make_unique<ListViewProjectList>();
}

std::vector<ProjectListItem> FindInstalledProjects(const CString& workingFolder)
{
    std::vector<ProjectListItem> items;
    platform::FileSearch search;
    if (!search.Start(workingFolder + u"\\*.*"))
        return items;
    do {
        const platform::FileInfo& entry = search.Data();
        // Only folders can be projects, and "." and ".." would lead back to the working folder
        // itself or to its parent.
        if (!(entry.attributes & platform::kFileAttributeDirectory) || entry.name == CString(u".") ||
            entry.name == CString(u".."))
            continue;
        const CString base = workingFolder + u"\\" + entry.name + u"\\" + entry.name;
        // A folder counts as a project when it holds a .QPR file of its own name: \Shop needs
        // \Shop\Shop.QPR. A missing .QIM file does not exclude it, it only leaves the item without
        // an image.
        if (!FileExists(base + u".QPR"))
            continue;
        items.push_back(ProjectListItem{entry.name, ProjectImage(base + u".QIM")});
    } while (search.Next());
    return items;
}

CString BuildShortcutText(const CString& workingFolder, const CString& name)
{
    // For the folder \App and the project Shop the command is "\App\QClient.exe"
    // Shop?\App\Shop\Shop.QIM,-1000, which has 48 characters, so the result starts with 48#. The
    // number counts the command alone, without itself and the "#".
    const CString command = u"\"" + workingFolder + u"\\QClient.exe\" " + name + u"?" + workingFolder + u"\\" +
                            name + u"\\" + name + u".QIM,-1000";
    return IntToString(command.GetLength()) + u"#" + command;
}

void SplitCommandLine(const CString& commandLine, CString& name, CString& mode)
{
    CString line = commandLine;
    // What follows the "?" is the icon location that BuildShortcutText appends. It is cut off
    // first, so "Shop 2?\App\Shop\Shop.QIM,-1000" gives the name "Shop" and the mode "2".
    const int question = line.Find(u'?');
    if (question >= 0)
        line = line.Left(question);
    name = Word(line, 0);
    mode = Word(line, 1);
    mode.TrimLeft();
}

LauncherDialog::LauncherDialog(ui::HWND parent) : Dialog(parent)
{
    const ui::ScreenProfile screen = ui::GetScreenProfile();
    SetTemplate(ui::RECT{0, 0, screen.width, screen.height - screen.taskBarHeight}, ui::WS_POPUP, CString());
    // The databases' own message (the floating-point check of an open) is an
    // application message box for as long as the launcher runs.
    SetDatabaseMessageBox([](const CString& text) { ui::MessageBox(ui::HWND(), text, kMessageCaption, ui::MB_OK); });
}

void LauncherDialog::SetProgramIcons()
{
    const platform::ModuleHandle program = platform::GetExecutableResources();
    if (!program)
        return;
    // Each size is loaded by itself and gives null when the image is missing or cannot be decoded;
    // the window then simply gets no icon of that size.
    const auto load = [&program](int pixels) -> ui::HICON {
        const auto image = platform::LoadIconImage(program, platform::ResourceId(kProgramIconResource), pixels, pixels);
        const auto picture = image ? platform::DecodeIconImage(*image) : std::nullopt;
        return picture ? ui::CreateIconFromPicture(picture->width, picture->height, picture->pixels) : nullptr;
    };
    // The window only refers to these icons. They stay owned by the dialog and are destroyed in
    // its destructor.
    m_bigIcon = load(kBigIconPixels);
    m_smallIcon = load(kSmallIconPixels);
    if (m_bigIcon != nullptr)
        SendMessage(ui::WM_SETICON, ui::ICON_BIG, reinterpret_cast<ui::LPARAM>(m_bigIcon));
    if (m_smallIcon != nullptr)
        SendMessage(ui::WM_SETICON, ui::ICON_SMALL, reinterpret_cast<ui::LPARAM>(m_smallIcon));
}

LauncherDialog::~LauncherDialog()
{
    const platform::RunEndNoUnwinding noUnwinding;
    if (m_bigIcon != nullptr)
        ui::DestroyIcon(m_bigIcon);
    if (m_smallIcon != nullptr)
        ui::DestroyIcon(m_smallIcon);
    SetDatabaseMessageBox(nullptr);
    // The window goes before the brush and the font below, which it and its list draw with, so
    // neither is deleted while still in use.
    DestroyWindow();
    // The list is held by this pointer and not by AdoptChild like the other controls, so it is
    // released here.
    m_projectList.reset();
    if (m_stripBrush)
        ui::DeleteObject(m_stripBrush);
    if (m_listFont)
        ui::DeleteObject(m_listFont);
    // The shared state points at a member of this dialog; the pointer is withdrawn before that
    // database closes.
    appState.terminalDatabase = nullptr;
    m_terminalDatabase.Close();
}

void LauncherDialog::CreateControls()
{
    // The controls start 10 by 10 and without text: LayOut places them by id, and OnInitDialog
    // sets the buttons' captions. AdoptChild hands each control to the dialog, which owns it from
    // then on.
    auto addStatic = [this](int id) {
        auto control = std::make_unique<ui::StaticControl>();
        control->Create(CString(), ui::WS_VISIBLE, ui::RECT{0, 0, 10, 10}, m_hWnd, static_cast<ui::UINT>(id));
        AdoptChild(std::move(control));
    };
    auto addButton = [this](int id) {
        auto control = std::make_unique<ui::ButtonControl>();
        control->Create(CString(), ui::WS_VISIBLE | ui::WS_TABSTOP, ui::RECT{0, 0, 10, 10}, m_hWnd,
                        static_cast<ui::UINT>(id));
        AdoptChild(std::move(control));
    };
    addButton(kShortcutId);
    addStatic(kVersionId);
    addStatic(kTitleId);
    addButton(kOpenId);
    addButton(kInfoId);
    addButton(kSyncId);
    addButton(kExitId);
    m_projectList = MakeListViewProjectList();
    m_projectList->Create(m_hWnd, kListId);
    SetDlgItemText(kTitleId, CString(u"Quorvel Client"));
    SetDlgItemText(kVersionId, CString(u"v4.0.0"));
}

// Decides what the start leads to. The first case that fits wins: mode 2 or 5 updates and then
// opens the project, a name without a mode opens it, then comes StartProject of the ini file, then
// the whole command line as a name, and last the project list. In all but the last case the
// project loop runs inside this call, so it returns only when the projects have ended.
ui::BOOL LauncherDialog::OnInitDialog()
{
    Dialog::OnInitDialog();
    SetProgramIcons();
    CreateControls();
    appState.StartRedirector();
    appState.commandLine = commandLine;

    // The program folder: the module path up to its last "\".
    const CString modulePath = platform::GetModuleFileName();
    const int lastSeparator = modulePath.ReverseFind(u'\\');
    // "\App\QClient.exe" gives "\App" and "\QClient.exe" gives "", the root. The value is
    // provisional: the embedded project is installed relative to it, then ResolveSyncFolders
    // replaces it with the device's working folder.
    appState.folders.workingFolder = lastSeparator < 0 ? CString() : modulePath.Left(lastSeparator);

    const EmbeddedProjectResult embedded =
        InstallEmbeddedProject(appState.folders.workingFolder, [this](const CString& text) { ShowMessage(text); });
    if (embedded.failed) {
        // The reason is stored before the dialog ends, because Ended() is where the caller learns
        // it; the dialog's own result is 0 for every end.
        m_startUpFailure = LauncherEnd::EmbeddedProjectFailed;
        EndLauncher();
        return ui::TRUE;
    }

    const int blank = commandLine.Find(u' ');
    // The title is the first word of the command line, so "Shop 2" shows "Shop"; a start without
    // arguments shows the program's name.
    SetWindowText(commandLine.IsEmpty() ? CString(u"Quorvel") : blank < 0 ? commandLine : commandLine.Left(blank));
    SetDlgItemText(kOpenId, CString(u"Open"));
    SetDlgItemText(kInfoId, CString(u"Info"));
    SetDlgItemText(kSyncId, CString(u"Sync."));
    SetDlgItemText(kExitId, CString(u"Exit"));
    SetDlgItemText(kShortcutId, CString(u"Shortcut"));

    appState.projectStack.Empty();
    m_stripBrush = ui::CreateSolidBrush(ui::RGB(192, 192, 192));
    ui::LOGFONT logFont{};
    ui::HFONT baseFont = ui::Window::FromHandle(m_projectList->Handle())
                             ? ui::Window::FromHandle(m_projectList->Handle())->GetFont()
                             : nullptr;
    if (!baseFont)
        baseFont = static_cast<ui::HFONT>(ui::GetStockObject(ui::DEFAULT_GUI_FONT));
    // A copy of the list's font, or of the system's default one, with only the weight changed to
    // 700, which is bold. When the font cannot be read, the list keeps the one it has.
    if (baseFont && ui::GetFontInfo(baseFont, &logFont)) {
        logFont.lfWeight = 700;
        m_listFont = ui::CreateFontIndirect(&logFont);
        if (ui::Window* list = ui::Window::FromHandle(m_projectList->Handle()))
            list->SetFont(m_listFont);
    }

    appState.projectDatabase = nullptr;
    appState.dataDatabase = nullptr;
    // A borrowed pointer to this dialog's member, valid until CloseTerminalDatabase or the
    // destructor takes it back.
    appState.terminalDatabase = &m_terminalDatabase;
    if (!ConnectTerminalDatabase()) {
        const int opened = m_terminalDatabase.GetOpenResult();
        // A running instance is looked at first, since its lock is why the open failed; then
        // SQLite's codes for a file that is damaged or no database. The last value also covers the
        // failures that have nothing to do with the open: no program location, and settings past
        // their bounds.
        m_startUpFailure = m_otherInstance.processId != 0 ? LauncherEnd::AnotherInstance
                           : opened == SQLITE_NOTADB || opened == SQLITE_CORRUPT
                               ? LauncherEnd::TerminalDatabaseDamaged
                               : LauncherEnd::TerminalDatabaseFailed;
        EndLauncher();
        return ui::TRUE;
    }
    LayOut();
    m_laidOut = true;

    CString name = embedded.name;
    CString mode = embedded.modeWord;
    // An embedded project takes precedence over the command line. Its mode is "2" after an
    // installation, which leads to the update below, and empty otherwise, which opens it directly.
    if (embedded.name.IsEmpty())
        SplitCommandLine(commandLine, name, mode);
    appState.mainProjectName = name;
    // Built only now, because ConnectTerminalDatabase may have moved the working folder from the
    // program folder to the root.
    appState.folders.applicationFolder = appState.folders.workingFolder + u"\\" + name;

    if (mode == CString(u"2") || mode == CString(u"5")) {
        SyncDialogRequest request;
        request.localUpdate = true;
        request.importData = true;
        request.importWithoutAsking = true;
        // Mode "2" asks for update mode 1 and mode "5" for update mode 2; in both cases the import
        // runs without a question.
        request.updateMode = mode == CString(u"2") ? 1 : 2;
        RunSyncDialog(request);
        // Has to follow the update: the stamp is recorded only when the package is gone, and
        // before the update it would still be waiting. The project is opened afterwards whatever
        // the update came to.
        RecordEmbeddedStamp(embedded);
        appState.PushProject(name);
        StartProjectLoop();
        return ui::TRUE;
    }
    // A mode word other than 2 and 5 skips this case, so "Shop 3" goes on to StartProject and may
    // end up as a whole name below.
    if (mode.IsEmpty() && !name.IsEmpty()) {
        appState.PushProject(name);
        StartProjectLoop();
        return ui::TRUE;
    }
    IniFile ini;
    ini.SetFileName(appState.folders.workingFolder + u"\\QClient.ini");
    ini.SetProgramSettings();
    const CString startProject = ini.GetString(u"ROzedor", u"StartProject", CString());
    if (!startProject.IsEmpty()) {
        appState.PushProject(startProject);
        StartProjectLoop();
        return ui::TRUE;
    }
    // Reached when the line did not split into a known form. Trimmed and cut at the "?", it is one
    // name: " Shop" has an empty first word and opens "Shop", and "Shop 3" opens a project whose
    // name contains the blank.
    if (!commandLine.IsEmpty()) {
        CString whole = commandLine;
        whole.Trim();
        const int question = whole.Find(u'?');
        if (question >= 0)
            whole = whole.Left(question);
        appState.PushProject(whole);
        StartProjectLoop();
        return ui::TRUE;
    }
    FillProjectList();
    ShowWindow(ui::SW_SHOW);
    ui::SetForegroundWindow(m_hWnd);
    ui::AnswerWhenUnattended(*this, [this] { return TakeUnattendedDefault(); });
    return ui::TRUE;
}

CString LauncherDialog::TakeUnattendedDefault()
{
    const int selection = m_projectList->GetSelection();
    // Tested before the selection, because an empty list has no selection either and would be
    // reported as NoProjectChosen.
    if (m_projectList->GetCount() == 0) {
        m_startUpFailure = LauncherEnd::NoProjectInstalled;
        EndLauncher();
        return u"no project installed, the launcher ends";
    }
    if (selection < 0) {
        m_startUpFailure = LauncherEnd::NoProjectChosen;
        EndLauncher();
        return u"no project selected, the launcher ends";
    }
    // Read before the project runs, so that the returned text names the project that was opened.
    const CString name = m_projectList->GetItemText(selection);
    OpenSelectedProject(false);
    // The run may have ended the launcher already. If not, it ends here, since nobody is there to
    // choose another project.
    if (!m_ended)
        EndLauncher();
    return u"Open " + name;
}

// Runs the projects of a start that did not go through the list. Unlike OpenSelectedProject it
// ends the launcher afterwards, and it sets m_startUpLoop so that Ended can report when no project
// got as far as its first page.
void LauncherDialog::StartProjectLoop()
{
    m_startUpLoop = true;
    RunProjectLoop(*this);
    EndLauncher();
}

// Prepares everything that needs the terminal database: folders, file protection, the open itself,
// its tables, leftovers of earlier runs and the settings. The order matters, as the later steps
// use the folder found first and the lock taken by the open. False stops the start, and each way
// out takes the wait cursor back.
bool LauncherDialog::ConnectTerminalDatabase()
{
    ui::ShowWaitCursor(true);
    if (!ResolveSyncFolders()) {
        ui::ShowWaitCursor(false);
        return false;
    }
    // What decides what the program runs or trusts is its own before anything else writes:
    // the registry, the device settings with the trust files they name and the programs
    // the runtime starts are protected now, not at their first use.
    platform::ProtectStartUpFiles(appState.folders.workingFolder);
    // The terminal database holds the synchronisation profiles with their passwords: only
    // its owner reads it, from its creation on (its journals take its mode); a file made
    // readable by others before is restricted once it is open.
    KeepDatabaseOwnerOnly(appState.folders.workingFolder + u"\\Quorvel.qdb");
    if (!m_terminalDatabase.Open(appState.folders.workingFolder + u"\\Quorvel.qdb", CString(), kDatabaseBusyTimeoutMs,
                                 true)) {
        ui::ShowWaitCursor(false);
        // When another instance holds the database, its windows are brought forward instead of
        // showing an error. The process found stays in m_otherInstance, from which OnInitDialog
        // derives the reason for the end.
        if (!IsAnotherInstanceRunning())
            ShowMessage(kTerminalDatabaseError);
        return false;
    }
    platform::RestrictToOwner(appState.folders.workingFolder + u"\\Quorvel.qdb");
    // A database made just now (a bare device) or delivered without them gets the tables its
    // readers use: the terminal parameters and the synchronisation profiles.
    if (!AddTerminalTables()) {
        ui::ShowWaitCursor(false);
        ShowMessage(kTerminalDatabaseError);
        return false;
    }
    // The only instance on this device from here on (the terminal database is held
    // exclusively): the parts of whole-file writes that an ended run left are removed.
    platform::RemoveAbandonedWholeFileParts(platform::GetDeviceRoot(),
                                            static_cast<size_t>(platform::MaxListingEntries()));
    // False here means that the settings file was past its bounds. The database is open by then
    // and stays so until the dialog closes it.
    const bool read = ReadClientIni();
    ui::ShowWaitCursor(false);
    return read;
}

// differs: terminal-database-tables
bool LauncherDialog::AddTerminalTables()
{
    Query query(&m_terminalDatabase);
    // The statements run at every start, on databases that have the tables as well, so each of
    // them has to succeed when its table already exists.
    for (const CString& statement : TerminalCreateStatements()) {
        if (!query.Execute(statement))
            return false;
    }
    // The exclusive transaction is committed so that the tables reach the file, and held again.
    return query.Commit() && query.BeginExclusiveTransaction();
}

bool LauncherDialog::ResolveSyncFolders()
{
    const CString modulePath = platform::GetModuleFileName();
    CString folder;
    CString executable;
    if (!modulePath.IsEmpty()) {
        // "\App\QClient.exe" splits into "\App" and "QClient.exe".
        const int last = modulePath.ReverseFind(u'\\');
        folder = last < 0 ? CString() : modulePath.Left(last);
        executable = last < 0 ? modulePath : modulePath.Mid(last + 1);
    }
    folder = DeviceWorkingFolder(folder);
    // An empty folder alone is valid and means the root. Only when the file name is empty too is
    // the program's place unknown.
    if (folder.IsEmpty() && executable.IsEmpty()) {
        ShowMessage(kNoLocationError);
        return false;
    }
    ExchangeFolders& folders = appState.folders;
    // Replaces the program folder that OnInitDialog stored; the database, the ini file and the
    // project folders are looked for here from now on.
    folders.workingFolder = folder;
    // The results are not looked at, so folders that exist from an earlier start are no obstacle.
    platform::CreateDirectory(folder + u"\\ToPDA");
    platform::CreateDirectory(folder + u"\\ToPC");
    folders.transferFileIn = folder + u"\\ToPDA\\TRD_A_B.txt";
    folders.transferFileOut = folder + u"\\ToPDA\\TRF_A_B.tmp";
    folders.transferFileReturn = folder + u"\\ToPC\\TRF_B_A.txt";
    folders.syncLogFile = folder + u"\\LogSinc.txt";
    folders.syncStatusFile = folder + u"\\SincStatus.txt";
    return true;
}

bool LauncherDialog::ReadClientIni()
{
    Query query(&m_terminalDatabase);
    IniFile ini;
    ini.SetFileName(appState.folders.workingFolder + u"\\QClient.ini");
    ini.SetProgramSettings();
    appState.parameterSource = 2;
    const CString code = GetTerminalParameter(&query, u"COD");
    // The ini file's Terminal entry overrides the database's COD parameter, which serves as the
    // default when the entry is missing.
    appState.terminalCode = ini.GetString(u"ROzedor", u"Terminal", code);
    // Asked after the first read and again after the last one below; either answer is enough to
    // refuse the start.
    bool pastBound = ini.PastBound();
    appState.terminalIdentification = GetTerminalParameter(&query, u"QRV-CBD");
    // True for any spelling of "Unicode" in upper or lower case and for a missing entry, since
    // that is the default; another value gives false.
    appState.unicodeIni = ini.GetString(u"ROzedor", u"Encoding", u"Unicode").CompareNoCase(u"UNICODE") == 0;
    // differs: settings-within-bounds
    // A file past the bounds of a settings file gives none of its settings: the start is
    // refused (the program says why) rather than run on what a part of it said.
    pastBound = pastBound || ini.PastBound();
    if (pastBound)
        return false;
    // The remote controller's settings beside it (the password of its connection) are kept
    // from the start as well, not only once a project has written them.
    IniFile controller;
    controller.SetFileName(appState.folders.workingFolder + u"\\" + platform::kRemoteControllerSettingsName);
    controller.SetProgramSettings();
    controller.RegisterProgramSettings();
    return true;
}

bool LauncherDialog::IsAnotherInstanceRunning()
{
// differs: second-instance-by-database-lock
    // The instance that blocked this start is the process whose transaction holds this
    // device's terminal database; instances on other device roots are never raised.
    const CString database = appState.folders.workingFolder + u"\\Quorvel.qdb";
    for (const uint32_t holder : platform::FindFileLockHolders(database)) {
        // A process of another name may hold the lock too. It is no instance of this program, so
        // it is passed over, and if no other holder fits, the caller shows its database error
        // instead.
        if (!platform::ProcessNameMatches(platform::ProcessExecutableName(holder), u"qclient.exe"))
            continue;
        m_otherInstance.processId = holder;
        // Its top-level windows come to the front through the host's window system.
        m_otherInstance.broughtForward = ui::host::ActivateAllProcessWindows(holder);
        // The instance counts as found even when its windows could not be raised; broughtForward
        // keeps that result apart.
        return true;
    }
    return false;
}

void LauncherDialog::LayOut()
{
    const int width = ui::GetSystemMetrics(ui::SM_CXFULLSCREEN) + ui::GetSystemMetrics(ui::SM_CXEDGE);
    const int height = ui::GetSystemMetrics(ui::SM_CYFULLSCREEN);
    // Integer division may leave a remainder, and the last column takes it by ending at the full
    // width: 242 gives quarters of 60, with Exit running from 180 to 242.
    const int quarter = width / 4;
    struct Place {
        int id;
        ui::RECT rect;
    };
    // From top to bottom: the strip, the list, a row for Sync. and a row for the other buttons,
    // each row 20 high. At a height of 268 the list runs from 20 to 228, Sync. to 248 and the
    // buttons to 268.
    const Place places[] = {
        {kTitleId, {0, 0, 3 * quarter, kStripHeight}},
        {kVersionId, {3 * quarter, 0, width, kStripHeight}},
        {kListId, {0, kStripHeight, width, height - 40}},
        {kSyncId, {0, height - 40, width, height - 20}},
        {kOpenId, {0, height - 20, quarter, height}},
        {kInfoId, {quarter, height - 20, 2 * quarter, height}},
        {kShortcutId, {2 * quarter, height - 20, 3 * quarter, height}},
        {kExitId, {3 * quarter, height - 20, width, height}},
    };
    for (const Place& place : places)
        ui::MoveWindow(GetDlgItem(place.id), place.rect.left, place.rect.top, place.rect.Width(),
                       place.rect.Height(), ui::TRUE);
    m_laidOut = true;
}

void LauncherDialog::PaintStrip()
{
    ui::PAINTSTRUCT paint{};
    const ui::HDC dc = ui::BeginPaint(m_hWnd, &paint);
    // The same width as in LayOut, so the strip ends where the version text does.
    const int width = ui::GetSystemMetrics(ui::SM_CXFULLSCREEN) + ui::GetSystemMetrics(ui::SM_CXEDGE);
    const ui::RECT strip{0, 0, width, kStripHeight};
    // Only the filling depends on the brush. BeginPaint and EndPaint run in any case, because
    // without them the area stays invalid and WM_PAINT keeps coming.
    if (m_stripBrush)
        ui::FillRect(dc, &strip, m_stripBrush);
    ui::EndPaint(m_hWnd, &paint);
}

ui::LRESULT LauncherDialog::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    switch (message) {
    case ui::WM_PAINT:
        PaintStrip();
        return 0;
    case ui::WM_CTLCOLORSTATIC: {
        const auto dc = reinterpret_cast<ui::HDC>(wParam);
        ui::SetBkMode(dc, ui::TRANSPARENT);
        ui::SetTextColor(dc, ui::RGB(0, 0, 0));
        // The brush returned is the background for the title and the version, which makes them
        // blend into the strip. It remains the dialog's and is deleted in the destructor.
        return reinterpret_cast<ui::LRESULT>(m_stripBrush);
    }
    case ui::WM_SETTINGCHANGE:
        // The screen's size may have changed with the settings, for instance after a rotation, so
        // the controls are placed anew.
        LayOut();
        return 0;
    default:
        return Dialog::WindowProc(message, wParam, lParam);
    }
}

ui::BOOL LauncherDialog::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam)
{
    const int id = ui::LOWORD(wParam);
    const int code = ui::HIWORD(wParam);
    switch (id) {
    case ui::IDOK:
        // A code of 0 is a plain press, as from the Enter key; other codes go to the base class.
        if (code == 0) {
            OpenSelectedProject(false);
            return ui::TRUE;
        }
        break;
    case kOpenId:
        OpenSelectedProject(false);
        return ui::TRUE;
    case kListId:
        // Both list classes send this code. Other commands from the list are taken as handled and
        // do nothing.
        if (code == static_cast<int>(kProjectListDoubleClick))
            OpenSelectedProject(true);
        return ui::TRUE;
    case kInfoId: {
        InfoDialog info(m_hWnd);
        // The dialog keeps only a pointer to this copy, so it has to live until DoModal has
        // returned.
        const InfoDialogState state = appState.InfoState();
        info.appState = &state;
        info.DoModal();
        return ui::TRUE;
    }
    case kShortcutId:
        CreateShortcut();
        return ui::TRUE;
    case kSyncId: {
        appState.messages.SetDefaultCommMessages();
        SyncDialogRequest request;
        request.importData = true;
        RunSyncDialog(request);
        // The synchronisation may have brought or changed projects, so the folders are read again;
        // the selection is lost with the old items.
        FillProjectList();
        return ui::TRUE;
    }
    case kExitId:
        OnExit();
        return ui::TRUE;
    default:
        break;
    }
    return Dialog::OnCommand(wParam, lParam);
}

void LauncherDialog::FillProjectList()
{
    m_projectList->Clear();
    for (const ProjectListItem& item : FindInstalledProjects(appState.folders.workingFolder))
        m_projectList->Add(item);
}

void LauncherDialog::OpenSelectedProject(bool fromDoubleClick)
{
    const int selection = m_projectList->GetSelection();
    // Without a selection nothing happens, whether the call comes from the button, the Enter key
    // or a double tap.
    if (selection < 0)
        return;
    if (fromDoubleClick) {
        // The double tap's command carries no position, so the position of the last message is
        // used. It is in screen coordinates and is converted to the list's before the test that it
        // lies on the selected item.
        const ui::DWORD position = ui::GetMessagePos();
        ui::POINT point{ui::GET_X_LPARAM(position), ui::GET_Y_LPARAM(position)};
        ui::ScreenToClient(m_projectList->Handle(), &point);
        if (!m_projectList->IsOnSelection(point))
            return;
    }
    appState.PushProject(m_projectList->GetItemText(selection));
    RunProjectLoop(*this);
    // HideLauncher hid the window for the run. It comes back for the next choice, unless the
    // launcher was ended meanwhile.
    if (!m_ended) {
        ShowWindow(ui::SW_SHOW);
        ui::SetForegroundWindow(m_hWnd);
    }
}

void LauncherDialog::OnExit()
{
    if (ui::MessageBox(m_hWnd, kExitQuestion, kMessageCaption, ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES)
        EndLauncher();
}

void LauncherDialog::CreateShortcut()
{
    const int selection = m_projectList->GetSelection();
    if (selection < 0)
        return;
    const CString name = m_projectList->GetItemText(selection);
    if (ui::MessageBox(m_hWnd, kShortcutQuestion + name, kMessageCaption, ui::MB_YESNO | ui::MB_ICONQUESTION) !=
        ui::IDYES)
        return;
    const CString folder = u"\\Windows\\Programs";
    // CreateDirectory makes one level at a time, so the parent folder comes first; folders that
    // exist already do not matter.
    platform::CreateDirectory(u"\\Windows");
    platform::CreateDirectory(folder);
    const CString text = BuildShortcutText(appState.folders.workingFolder, name);
    std::string bytes;
    // One byte is written for each character, so the length in front of the "#" is also the
    // command's length in bytes.
    for (int i = 0; i < text.GetLength(); ++i)
        bytes += static_cast<char>(text[i] & 0xFF);
    // When the file cannot be written, the confirmation is left out and nothing else is shown.
    if (!platform::WriteWholeFile(folder + u"\\" + name + u".lnk", bytes.data(), bytes.size()))
        return;
    ShowMessage(kShortcutCreated);
}

void LauncherDialog::ShowMessage(const CString& text)
{
    // Messages can come during the start, before the launcher has been shown; showing it first
    // gives the box a visible owner in front. The launcher stays visible afterwards.
    ShowWindow(ui::SW_SHOW);
    ui::SetForegroundWindow(m_hWnd);
    ui::MessageBox(m_hWnd, text, kMessageCaption, ui::MB_OK);
}

// The count made here is what Ended uses to tell a start that ran a project from one that opened
// none.
void LauncherDialog::HideLauncher()
{
    // The project loop hides the launcher just before a project's first page runs.
    ++m_projectsRun;
    ShowWindow(ui::SW_HIDE);
}

void LauncherDialog::ShowLauncher()
{
    ShowWindow(ui::SW_SHOW);
    ui::SetForegroundWindow(m_hWnd);
    // The project loop goes on working after this call instead of returning to the dialog's
    // message loop, so the waiting messages, painting among them, are handled here.
    PumpWindowMessages(m_hWnd);
    ui::PumpMessages();
}

void LauncherDialog::EndLauncher()
{
    // OpenSelectedProject and TakeUnattendedDefault read this flag after a run, so that an ended
    // launcher is neither shown again nor ended twice.
    m_ended = true;
    EndDialog(0);
}

bool LauncherDialog::CloseTerminalDatabase()
{
    // Withdrawn before the close, so that nothing reaches the database through the shared state
    // any more, even when the close fails.
    appState.terminalDatabase = nullptr;
    if (m_terminalDatabase.Close())
        return true;
    // differs: project-end-loss-told
    ShowDatabaseMessage(kProjectCommitError);
    // Besides the message, the loss is noted in the application state with a line about this
    // database, and false tells the caller of it.
    appState.NoteLostAtEnd(LostAtEndLine(u"terminal", m_terminalDatabase));
    return false;
}

LauncherEnd LauncherDialog::Ended() const
{
    // A failed start comes first, as no project could run then. NoProjectOpened applies only to
    // projects started without the list; a user who opened nothing from the list and left has
    // ended normally.
    if (m_startUpFailure != LauncherEnd::Normal)
        return m_startUpFailure;
    if (m_startUpLoop && m_projectsRun == 0)
        return LauncherEnd::NoProjectOpened;
    return LauncherEnd::Normal;
}

void LauncherDialog::RunSyncDialog(const SyncDialogRequest& request)
{
    // The update dialog is a callback set from outside. Without one the request is dropped and the
    // callers carry on as after a finished update.
    if (syncDialog)
        syncDialog(*this, request);
}

bool LauncherDialog::StartProgram(const CString& program, const CString& argument)
{
    platform::Process process;
    // The argument is handed over as one list element, not joined into a command line here, so
    // blanks in it do not split it at this point.
    return process.Start(program, {argument});
}

void LauncherDialog::RunSplash(const SplashSettings& splash)
{
    SplashDialog dialog(appState, splash);
    // Modal: the caller continues only after the splash has closed.
    dialog.DoModal();
}
