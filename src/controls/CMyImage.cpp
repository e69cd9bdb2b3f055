// The Image control: a self-painting static window joined to the page's control
// interface. It paints its background, the picture placed by the display mode with the
// transparency mode applied, its text and its press frame; the pictures are decoded by
// the imaging kit and drawn through the window layer.
#include "controls/CMyImage.h"

#include "controls/BackColor.h"
#include "expressions/EvaluateExpression.h"
#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlContainer.h"
#include "pages/ControlDefinitionRow.h"
#include "pages/PageScaling.h"
#include "pages/PageShapes.h"
#include "pages/PagesInternal.h"
#include "platform/DevicePath.h"
#include "platform/Threads.h"
#include "platform/ui/Image.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Paint.h"
#include "runtime/AppState.h"

#include <algorithm>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace {

using platform::imaging::Color;
using platform::imaging::Image;

// The part of `rect` inside `limit`.
ui::RECT Intersection(const ui::RECT& rect, const ui::RECT& limit)
{
    // Rectangles that don't meet give a right below the left, or a bottom below the top.
    // DrawPicture relies on this: it compares the edges of the result before drawing.
    return ui::RECT{std::max(rect.left, limit.left), std::max(rect.top, limit.top), std::min(rect.right, limit.right),
                    std::min(rect.bottom, limit.bottom)};
}

void FillColor(ui::HDC dc, const ui::RECT& rect, ui::COLORREF color)
{
    // The brush lives for one call. The right and bottom edges of the rectangle stay unpainted, as
    // FillRect excludes them, so a line one pixel high runs from top to top + 1.
    ui::HBRUSH brush = ui::CreateSolidBrush(color);
    ui::FillRect(dc, &rect, brush);
    ui::DeleteObject(brush);
}

// Pictures as placed for one size and part, shared by every Image that shows the same
// decoded picture in the same transparency mode at the same place size (the items of a
// Looper): converting and scaling a large picture then happens once, not per item. The
// pixels kept stay below kMaxPlacedBytes, the least recently used going first; an entry
// whose decoded picture is gone is dropped.
constexpr size_t kMaxPlacedBytes = size_t{64} * 1024 * 1024;

// Identifies one placed result. The weak pointer lets the decoded picture be freed while its entry
// is still in the cache, and the shown part is relative to the target, so two items at different
// positions in their windows can share one entry.
struct PlacedKey {
    std::weak_ptr<const Image> picture;
    int32_t mode = 0;
    std::optional<ui::COLORREF> key;
    int32_t targetWidth = 0;
    int32_t targetHeight = 0;
    ui::RECT shown{};  // relative to the target's top left corner

    bool Matches(const PlacedKey& other) const
    {
        // Neither pointer ordering before the other means both share one control block. Unlike
        // comparing addresses, this can't mistake a new picture for a freed one that had the same
        // address.
        const bool samePicture = !picture.owner_before(other.picture) && !other.picture.owner_before(picture);
        return samePicture && !picture.expired() && mode == other.mode && key == other.key &&
               targetWidth == other.targetWidth && targetHeight == other.targetHeight && shown == other.shown;
    }
};

// What a place keeps: the scaled pixels, or with an alpha channel each pixel's colour
// and opacity.
struct PlacedPixels {
    Image scaled;
    std::vector<uint32_t> colors;
    std::vector<uint8_t> opacity;
    // This is the cost counted against kMaxPlacedBytes. With alpha a pixel costs five bytes, four
    // for the colour and one for the opacity: a shown part of 200 by 100 counts 100,000 bytes.
    size_t Bytes() const { return scaled.Pixels().size() + colors.size() * sizeof(uint32_t) + opacity.size(); }
};

// The mutex guards the list and the byte total together, so they must change under the same lock.
// Entries hold immutable pixels through shared pointers, so a caller may go on using a result
// after it has been evicted.
class PlacedPictureCache {
public:
    // Drops the entries of freed pictures first, giving their bytes back, then searches from the
    // most recently used. A hit moves to the front, which is what keeps it from being evicted
    // soon. Returns null when nothing matches.
    std::shared_ptr<const PlacedPixels> Find(const PlacedKey& key)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        std::erase_if(m_entries, [this](const Entry& entry) {
            if (!entry.key.picture.expired())
                return false;
            m_bytes -= entry.bytes;
            return true;
        });
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->key.Matches(key)) {
                // Splicing relinks the node without copying the pixels, after which the front of
                // the list is the entry just found.
                m_entries.splice(m_entries.begin(), m_entries, it);
                return m_entries.front().pixels;
            }
        }
        return nullptr;
    }
    // Makes room from the back of the list before adding. With 60 MB held and 10 MB arriving,
    // entries go until at most 54 MB remain, so the total never passes the 64 MB limit.
    void Keep(PlacedKey key, std::shared_ptr<const PlacedPixels> pixels)
    {
        // Read before the pointer is moved into the entry, and stored there too, so that a removal
        // subtracts exactly what was added.
        const size_t bytes = pixels->Bytes();
        // A result over the whole limit is not kept: the loop below would empty the list and it
        // still would not fit.
        if (bytes > kMaxPlacedBytes)
            return;
        std::lock_guard<std::mutex> guard(m_mutex);
        while (!m_entries.empty() && m_bytes + bytes > kMaxPlacedBytes) {
            m_bytes -= m_entries.back().bytes;
            m_entries.pop_back();
        }
        m_entries.push_front(Entry{std::move(key), std::move(pixels), bytes});
        m_bytes += bytes;
    }

private:
    struct Entry {
        PlacedKey key;
        std::shared_ptr<const PlacedPixels> pixels;
        size_t bytes = 0;
    };
    std::mutex m_mutex;
    std::list<Entry> m_entries;  // most recently used first
    // The sum of the bytes of the entries in the list; adding and removing entries must both
    // adjust it.
    size_t m_bytes = 0;
};

PlacedPictureCache& PlacedPictures()
{
    // Created at the first call and shared by all Image controls of the process.
    static PlacedPictureCache cache;
    return cache;
}

}  // namespace

CMyImage::CMyImage()
{
    type = static_cast<int32_t>(ControlType::Image);
    // A negative number means transparent: Paint then shows the background under the control
    // rather than filling it with a colour.
    backColor = u"-1";
}

CMyImage::~CMyImage()
{
    const platform::RunEndNoUnwinding noUnwinding;
    // The timer belongs to the window, so it is stopped while the handle still exists.
    StopPressTimer();
    DestroyWindow();
}

// Reads the row in an order that matters: the base folder must be known before SetPicture, because
// FullPath joins folder and name at that moment and the joined path is what gets stored.
void CMyImage::LoadClassSettings(const ControlDefinitionRow& row, const ControlLoadContext& context)
{
    if (row.Int(PGDADS) == 1 && context.page != nullptr) {
        const CMyFormDlg& owner = *context.page;
        auto across = [&](ControlColumn column) { return ScaleToScreen(owner, row.Int(column), kAxisHorizontal); };
        auto down = [&](ControlColumn column) { return ScaleToScreen(owner, row.Int(column), kAxisVertical); };
        SetImageArea(true, Area{across(PGDIMX), down(PGDIMY), across(PGDIMW), down(PGDIMH)},
                     Area{across(PGDITX), down(PGDITY), across(PGDITW), down(PGDITH)});
    } else {
        // Empty areas stand in until RecomputeAreas derives them from the window size and the
        // frame; it does so just for areas that are not explicit.
        SetImageArea(false, Area{}, Area{});
    }
    m_displayMode = row.Int(PGDSTP);
    SetImageMode(row.Int(PGDTPM), ColorFromString(row.Text(PGDTPC)));
    // The loader sets picture 1 (PGDLEP evaluated) after this, relative to this folder.
    if (context.page != nullptr)
        m_baseFolder = EvaluateExpression(*context.page, row.Text(PGDPTH), nullptr, 1, 1);
    SetPicture(row.Text(PGDIM2));
    m_pressEffect = row.Int(PGDBDE);
}

// With preloading on, decodes both pictures now so that the first paint need not. Items of a
// Looper are left out, in line with DrawPicture, which does not keep their decoded pictures past a
// paint.
void CMyImage::LoadFinished()
{
    if (ImagePreloadOf(appState) && (container == nullptr || container->ownerLooper == nullptr))
        LoadPicture(true, true, false);
}

// Both pictures are dropped because the key colour and the conversion depend on the mode. They are
// decoded again when next needed.
void CMyImage::SetImageMode(int32_t mode, ui::COLORREF color)
{
    std::lock_guard lock(m_pictureLock);
    m_pictures[0].reset();
    m_pictures[1].reset();
    // A raised generation marks the matching entry in m_drawn as out of date; DrawPicture compares
    // the numbers at the next paint and rebuilds it.
    ++m_pictureGeneration[0];
    ++m_pictureGeneration[1];
    m_transparencyMode = mode;
    // In the other modes the earlier colour stays stored, but SharedPicture reads it in mode 4
    // alone.
    if (mode == 4)
        m_transparentColor = color;
}

// Slot 0 holds the areas as given and slot 1 those for orientation 1. Under rotation mode 1 or 2,
// slot 1 is rescaled by the page's factors; otherwise, or without a page, both slots are equal.
void CMyImage::SetImageArea(bool isExplicit, Area picture, Area textArea)
{
    m_explicitArea = isExplicit;
    m_pictureArea[0] = picture;
    m_textArea[0] = textArea;
    const int rotationMode = LayoutOf(appState).rotationMode;
    if (page != nullptr && (rotationMode == 1 || rotationMode == 2)) {
        auto convert = [this](const Area& area) {
            return Area{ScaleByFactorX(*page, area.left), ScaleByFactorY(*page, area.top),
                        ScaleByFactorX(*page, area.width), ScaleByFactorY(*page, area.height)};
        };
        m_pictureArea[1] = convert(picture);
        m_textArea[1] = convert(textArea);
    } else {
        m_pictureArea[1] = picture;
        m_textArea[1] = textArea;
    }
}

// Without a base folder, a name containing a backslash is taken as it is and a bare name goes into
// the project folder. With one, the name is always taken as relative to it and joined by a single
// backslash: "\Pics\" and "\a.png" give "\Pics\a.png". An empty name stays empty, which means no
// picture.
CString CMyImage::FullPath(const CString& name) const
{
    if (name.IsEmpty())
        return CString();
    if (m_baseFolder.IsEmpty()) {
        if (name.Find(u'\\') >= 0)
            return name;
        return ProjectFolderOf(appState) + u"\\" + name;
    }
    if (m_baseFolder.Right(1) == u"\\")
        return m_baseFolder + (name.Left(1) == u"\\" ? name.Mid(1) : name);
    if (name.Left(1) == u"\\")
        return m_baseFolder + name;
    return m_baseFolder + u"\\" + name;
}

// Sets the second picture, the one shown while pressed under press effect 3. The path is resolved
// here, the file is decoded when it is needed, and no repaint is asked for.
void CMyImage::SetPicture(const CString& name)
{
    m_names[1] = name;
    std::lock_guard lock(m_pictureLock);
    m_pictures[1].reset();
    ++m_pictureGeneration[1];
    m_paths[1] = FullPath(name);
}

// Sets the first picture. The old one is dropped at once, while the new file is decoded when a
// paint or a preload needs it, so a file that can't be read is not reported here.
void CMyImage::SetValue(const CString& newValue)
{
    value = newValue;
    m_names[0] = newValue;
    {
        // The inner block releases the lock before the refresh, since painting takes the same lock
        // in DrawPicture.
        std::lock_guard lock(m_pictureLock);
        m_pictures[0].reset();
        ++m_pictureGeneration[0];
        m_paths[0] = FullPath(newValue);
    }
    RefreshAfterChange(*this);
}

// Gives the resolved path rather than the name that was assigned; the name itself stays in value
// and m_names.
CString CMyImage::GetValue()
{
    std::lock_guard lock(m_pictureLock);
    return m_paths[0];
}

CString CMyImage::PicturePath(int index)
{
    std::lock_guard lock(m_pictureLock);
    // An index other than 1 reads the first picture, so no index can leave the array.
    return m_paths[index == 1 ? 1 : 0];
}

bool CMyImage::IsPictureDecoded(int index)
{
    std::lock_guard lock(m_pictureLock);
    return m_pictures[index == 1 ? 1 : 0] != nullptr;
}

void CMyImage::SetClassProperty(int32_t property, const CString& propertyText)
{
    if (property == 18)
        SetPicture(propertyText);
}

// Decodes the chosen pictures from their stored paths. Pass locked as true when m_pictureLock is
// already held, as SharedPicture does; otherwise the lock is taken here for the whole decode.
void CMyImage::LoadPicture(bool first, bool second, bool locked)
{
    std::unique_lock lock(m_pictureLock, std::defer_lock);
    if (!locked)
        lock.lock();
    const platform::ModuleHandle module = IconModuleOf(appState, page != nullptr ? page->projectPrefix : CString());
    const bool upright = appState != nullptr && appState->flags.exifRotation;
    for (int index = 0; index < 2; ++index) {
        if (!(index == 0 ? first : second))
            continue;
        // Dropped before the attempt, so a failed load leaves no picture rather than the previous
        // one.
        m_pictures[index].reset();
        ++m_pictureGeneration[index];
        if (m_paths[index].IsEmpty())
            continue;
        // The path is remembered as refused for the too-many-scans error alone, and SharedPicture
        // then doesn't decode it at each paint. Other failures, such as a file not there yet, are
        // tried again at the next paint. An explicit load clears the mark and tries anew.
        m_refusedPaths[index].Empty();
        std::string error;
        std::shared_ptr<const Image> picture = ui::LoadSharedImageFile(m_paths[index], module, 0, upright, &error);
        if (picture != nullptr && picture->IsValid())
            m_pictures[index] = std::move(picture);
        else if (error == platform::imaging::kTooManyScansError)
            m_refusedPaths[index] = m_paths[index];
    }
}

void CMyImage::SetAlignment(int32_t code)
{
    if (code == alignment)
        return;
    alignment = code;
    if (GetWindow() != nullptr)
        MarkChanged();
}

void CMyImage::SetForeColor(const CString& color)
{
    foreColor = color;
    RefreshAfterChange(*this);
}

void CMyImage::SetBackColor(const CString& colorText)
{
    // A text that is not nine digits paints black, as ColorFromString reads it (a copy:
    // the text may be our own back colour).
    const CString color = colorText;
    // The base gets the text as BrushColorText makes it, while backColor keeps the text as given.
    // It is assigned after the base call so that the given text is the one that stands.
    ControlBase::SetBackColor(BrushColorText(color));
    backColor = color;
}

// Without a window just the kind is stored. With one, the areas are derived again before the
// repaint, as the picture and text of a frame of kind 2 are placed in them.
void CMyImage::SetBorder(int32_t kind)
{
    borderKind = kind;
    if (GetWindow() == nullptr)
        return;
    RecomputeAreas();
    ControlBase::SetBorder(kind);
    ui::Window::Invalidate(ui::TRUE);
}

void CMyImage::SetEventFlags(const CString& events)
{
    ControlBase::SetEventFlags(events);
    m_flags.Assign(*this);
}

// Derives the picture and text area from the window size less the frame, leaving explicit areas
// alone. It writes the slot of the current orientation only, so it has to run again after the
// orientation changes.
void CMyImage::RecomputeAreas()
{
    if (m_explicitArea)
        return;
    const ui::RECT rect = ScaledRect();
    const int32_t width = rect.right - rect.left;
    const int32_t height = rect.bottom - rect.top;
    const FrameShape frame = GetFrameInsets();
    const int32_t x = frame.insetX;
    const int32_t y = frame.insetY;
    Area area;
    // The sides text is ordered left, top, right, bottom, and a side that isn't drawn takes no
    // inset. With insets of 2, a size of 100 by 50 and sides "1011", the area starts at 2, 0 and
    // is 96 by 48; with all sides drawn it would start at 2, 2 and be 96 by 46.
    if (frame.rectangle && frame.sides != u"1111") {
        // A side missing from a short sides text counts as drawn, as an empty text does.
        auto drawn = [&](int side) { return side >= frame.sides.GetLength() || frame.sides[side] == u'1'; };
        area.left = drawn(0) ? x : 0;
        area.top = drawn(1) ? y : 0;
        area.width = std::max(0, width - area.left - (drawn(2) ? x : 0));
        area.height = std::max(0, height - area.top - (drawn(3) ? y : 0));
    } else {
        area = Area{x, y, std::max(0, width - 2 * x), std::max(0, height - 2 * y)};
    }
    const int index = Orientation() == 1 ? 1 : 0;
    m_pictureArea[index] = area;
    m_textArea[index] = area;
}

// The areas are computed before the window moves, because the move asks for a repaint that places
// the picture and text in them.
void CMyImage::Relayout()
{
    if (GetWindow() == nullptr)
        return;
    RecreateGdiObjects();
    RecomputeAreas();
    MoveWindow(ScaledRect(), ui::TRUE);
}

void CMyImage::SetText(const CString& newText)
{
    text = newText;
    RefreshAfterChange(*this);
}

bool CMyImage::CreateWindowAt(ui::HWND parent, const ui::RECT& rect, ui::DWORD style, int32_t windowId)
{
    // The window's own caption stays empty: DrawText paints the text from the text field, inside
    // the text area.
    if (!ui::StaticControl::Create(CString(), style | ui::SS_BITMAP, rect, parent, static_cast<ui::UINT>(windowId)))
        return false;
    SetWindowId(windowId);
    return true;
}

// An existing window is left to the base class. For a new one the names are set again, which
// resolves their paths afresh and would throw away preloaded pictures, so those are put aside
// first and handed back afterwards.
int32_t CMyImage::CreateControl(ui::HWND parent, int32_t windowId)
{
    if (GetWindow() != nullptr)
        return ControlBase::CreateControl(parent, windowId);
    if (ControlBase::CreateControl(parent, windowId) == 0)
        return 0;
    // The stored names again; a picture decoded for the same path (preloaded with the
    // page) is kept rather than decoded once more at the first paint.
    std::array<std::shared_ptr<const Image>, 2> decoded;
    std::array<CString, 2> paths;
    {
        std::lock_guard lock(m_pictureLock);
        // Moving the array leaves both slots null. The lock ends with this block because SetValue
        // and SetPicture take it themselves.
        decoded = std::move(m_pictures);
        paths = m_paths;
    }
    SetValue(m_names[0]);
    SetPicture(m_names[1]);
    std::lock_guard lock(m_pictureLock);
    for (size_t i = 0; i < decoded.size(); ++i) {
        // A picture goes back only if its path came out the same and its slot is still empty; a
        // slot already filled by a newer decode is left as it is.
        if (m_pictures[i] == nullptr && m_paths[i] == paths[i])
            m_pictures[i] = std::move(decoded[i]);
    }
    return 1;
}

// Stops the timer while the window still exists, then frees the placed pixels. The decoded
// pictures stay, so a later CreateControl can take them over.
void CMyImage::DestroyControl()
{
    if (GetWindow() == nullptr)
        return;
    StopPressTimer();
    ControlBase::DestroyControl();
    SetWindowId(0);
    std::lock_guard lock(m_pictureLock);
    m_drawn[0].reset();
    m_drawn[1].reset();
}

// Scales a by b to fit within c by d, using the smaller of the two ratios and cutting off
// fractions. For 400 by 300 in 200 by 200 the ratios are 0.5 and 0.67, which gives 200 by 150. A
// source without pixels gives 0 by 0 and avoids the division.
void CMyImage::FitSizeKeepingProportions(int32_t a, int32_t b, int32_t c, int32_t d, int32_t& width,
                                         int32_t& height)
{
    if (a <= 0 || b <= 0) {
        width = 0;
        height = 0;
        return;
    }
    const double scale = std::min(static_cast<double>(c) / a, static_cast<double>(d) / b);
    width = static_cast<int32_t>(a * scale);
    height = static_cast<int32_t>(b * scale);
}

ui::RECT CMyImage::AreaRect(const Area& area, const ui::RECT& client) const
{
    ui::RECT rect{area.left, area.top, area.left + area.width, area.top + area.height};
    // Only the right and bottom are limited to the client. An area starting beyond the client
    // comes out with its right below its left, which DrawPicture rejects before drawing.
    rect.right = std::min(rect.right, client.right);
    rect.bottom = std::min(rect.bottom, client.bottom);
    return rect;
}

// Paints from back to front: background, picture, text, press frame. WM_ERASEBKGND erases nothing,
// so the background here has to cover the whole client area before the rest is drawn.
void CMyImage::Paint()
{
    ui::PAINTSTRUCT paint;
    ui::HDC dc = ui::BeginPaint(GetSafeHwnd(), &paint);
    if (dc == nullptr)
        return;
    const ui::RECT client = GetClientRect();
    // The page's colour handler answers a transparent control with the background
    // under it; an opaque one is filled with its colour.
    ui::HBRUSH pageBrush = ui::GetControlColors(GetSafeHwnd(), dc, ui::WM_CTLCOLORSTATIC);
    if (StringToInt(backColor) < 0) {
        // On the page itself the background is a cut-out of the page under the image
        // (colour, background picture, Shapes); elsewhere the brush the parent gave.
        ui::HBRUSH cutOut = nullptr;
        // Items of a Looper don't use the cut-out of the page; they fall through to the brush from
        // the parent.
        if (page != nullptr && (container == nullptr || container->ownerLooper == nullptr)) {
            const bool bordered = borderKind == 1 && appState != nullptr;
            cutOut = MakeControlBackgroundBrush(*page, page->GetSafeHwnd(), GetSafeHwnd(), nullptr,
                                                bordered ? appState->screen.borderWidth : 0,
                                                bordered ? appState->screen.borderHeight : 0);
        }
        if (cutOut != nullptr) {
            ui::FillRect(dc, &client, cutOut);
            // The cut-out brush was made for this paint and is freed here. The page's brush below
            // is merely borrowed and must not be deleted.
            ui::DeleteObject(cutOut);
        } else if (pageBrush != nullptr) {
            ui::FillRect(dc, &client, pageBrush);
        }
    } else {
        FillColor(dc, client, ColorFromStringOrWhite(backColor));
    }
    DrawPicture(dc, client);
    if (!text.IsEmpty())
        DrawText(dc, client);
    // Drawn last so that neither the picture nor the text covers the frame.
    if (m_pressEffect == 2)
        DrawPressFrame(dc, client);
    ui::EndPaint(GetSafeHwnd(), &paint);
}

// The bitmap is owned by this object, so resetting an entry of m_drawn is enough to free it.
CMyImage::DrawnPicture::~DrawnPicture()
{
    if (pixels != nullptr)
        ui::DeleteObject(pixels);
}

// Size and modification time together tell whether a file is still the one that was drawn. If
// either can't be read the stamp is unknown, and DrawPicture then decodes again rather than
// trusting the old pixels.
CMyImage::FileStamp CMyImage::StampOf(const CString& path)
{
    // A picture of the project's module does not change while the program runs.
    if (path.Find(u"RESOURCEID") >= 0)
        return FileStamp{true, 0, 0};
    std::error_code error;
    const std::filesystem::path host = platform::ResolvePath(path);
    const auto modified = std::filesystem::last_write_time(host, error);
    if (error)
        return FileStamp{};
    const uintmax_t size = std::filesystem::file_size(host, error);
    if (error)
        return FileStamp{};
    return FileStamp{true, size, static_cast<int64_t>(modified.time_since_epoch().count())};
}

// Gives the decoded picture, loading it if needed, and the colour to leave out, if any. The caller
// must hold m_pictureLock. The returned pointer keeps the picture alive even after DrawPicture
// clears the stored one.
std::shared_ptr<const Image> CMyImage::SharedPicture(int index, std::optional<ui::COLORREF>& key)
{
    if (m_pictures[index] == nullptr && m_refusedPaths[index] != m_paths[index])
        LoadPicture(index == 0, index == 1, true);
    std::shared_ptr<const Image> picture = m_pictures[index];
    key.reset();
    if (picture == nullptr)
        return nullptr;
    // The transparent colour of the mode; a palette picture gives the colours it will
    // have once widened to 24 bits.
    switch (m_transparencyMode) {
    // Rows count from the bottom, so row height - 1 is the top one and this takes the top left
    // pixel. In a picture 48 high that is row 47.
    case 2:
        key = platform::imaging::ColorRefFromColor(
            picture->GetPixelColor(0, static_cast<long>(picture->GetHeight()) - 1));
        break;
    case 3:
        if (picture->IsTransparent()) {
            Color transparent = picture->GetTransColor();
            // The alpha byte is cleared so that the key compares equal to the pixel colours in
            // PlacePicture, which clears it too.
            transparent.alpha = 0;
            key = platform::imaging::ColorRefFromColor(transparent);
        }
        break;
    case 4: key = m_transparentColor; break;
    default: break;
    }
    return picture;
}

// Works on a copy because the decoded picture may be shared. The key modes widen to 24 bits, so
// that palette entries become real colours that can match the key; the other modes remove the
// transparent index, so that all pixels are drawn.
Image CMyImage::ConvertedCopy(const Image& picture) const
{
    Image converted = picture;
    switch (m_transparencyMode) {
    case 2:
    case 3:
    case 4: converted.IncreaseBpp(24); break;
    default: converted.SetTransIndex(-1); break;
    }
    return converted;
}

// Turns the shown part of the target into pixels ready to draw, as colours with opacity when there
// is alpha, otherwise as a scaled bitmap. The target must have a width and height above zero, as
// both are divisors; DrawPicture checks this first.
void CMyImage::PlacePicture(DrawnPicture& drawn, ui::HDC dc, const Image& picture)
{
    if (drawn.pixels != nullptr)
        ui::DeleteObject(drawn.pixels);
    drawn.pixels = nullptr;
    drawn.colors.clear();
    drawn.opacity.clear();
    const ui::RECT& target = drawn.target;
    const ui::RECT& shown = drawn.shown;
    const int width = drawn.width;
    const int height = drawn.height;
    const int targetWidth = target.right - target.left;
    const int targetHeight = target.bottom - target.top;
    const int shownWidth = shown.right - shown.left;
    const int shownHeight = shown.bottom - shown.top;
    if (drawn.alpha) {
        // Each shown pixel's source pixel: its colour (or left out for the key colour)
        // and its opacity.
        drawn.colors.resize(static_cast<size_t>(shownWidth) * static_cast<size_t>(shownHeight));
        // New elements start at opacity 0, and pixels of the key colour keep that value because
        // the loop skips them.
        drawn.opacity.resize(drawn.colors.size());
        for (int y = 0; y < shownHeight; ++y) {
            // The kit counts rows from the bottom.
            const long sourceY = height - 1 - static_cast<long>(
                static_cast<int64_t>(shown.top + y - target.top) * height / targetHeight);
            for (int x = 0; x < shownWidth; ++x) {
                // Maps a shown column back to the source. With a source 300 wide, a target 100
                // wide and the shown part starting 10 in, column 5 reads (10 + 5) * 300 / 100 =
                // 45. The 64-bit product can't overflow for large pictures.
                const long sourceX =
                    static_cast<long>(static_cast<int64_t>(shown.left + x - target.left) * width / targetWidth);
                const size_t at = static_cast<size_t>(y) * static_cast<size_t>(shownWidth) + static_cast<size_t>(x);
                Color color = picture.GetPixelColor(sourceX, sourceY);
                color.alpha = 0;
                const uint32_t value = platform::imaging::ColorRefFromColor(color);
                if (drawn.key && value == *drawn.key) {
                    drawn.colors[at] = kLeftOut;
                    continue;
                }
                drawn.colors[at] = value;
                drawn.opacity[at] = picture.AlphaGet(sourceX, sourceY);
            }
        }
        return;
    }
    // The shown part scaled once; a key colour is left out as it is drawn (the scaling
    // takes the nearest source pixel, so the scaled pixels are the picture's own).
    ui::HBITMAP source = ui::CreateBitmapFromImage(picture);
    if (source == nullptr)
        return;
    ui::HDC sourceDc = ui::CreateCompatibleDC(dc);
    ui::HDC memory = ui::CreateCompatibleDC(dc);
    // Made from the paint DC, not the new memory DC: a fresh memory DC holds a monochrome bitmap,
    // and a bitmap compatible with it would lose the colours.
    drawn.pixels = ui::CreateCompatibleBitmap(dc, shownWidth, shownHeight);
    if (sourceDc != nullptr && memory != nullptr && drawn.pixels != nullptr) {
        ui::HBITMAP previousSource = ui::SelectObject(sourceDc, source);
        ui::HBITMAP previous = ui::SelectObject(memory, drawn.pixels);
        // The whole target is drawn, shifted so that the shown part lands at 0, 0. With the target
        // starting at -20 and the shown part at 0, the offset is -20 and the first 20 columns fall
        // outside the bitmap.
        ui::StretchBlt(memory, target.left - shown.left, target.top - shown.top, targetWidth, targetHeight, sourceDc,
                       0, 0, width, height, ui::SRCCOPY);
        // The bitmap must leave this DC, since DrawPlaced selects it into another and a bitmap can
        // be in one DC at a time.
        ui::SelectObject(memory, previous);
        ui::SelectObject(sourceDc, previousSource);
    }
    if (memory != nullptr)
        ui::DeleteDC(memory);
    if (sourceDc != nullptr)
        ui::DeleteDC(sourceDc);
    ui::DeleteObject(source);
}

// Fills the drawn picture from the shared cache when it has this placement, otherwise places it
// and offers the result to the cache. Target, shown part, key and alpha must be set beforehand, as
// they make up the cache key and choose the path.
void CMyImage::PlaceShared(DrawnPicture& drawn, ui::HDC dc, const std::shared_ptr<const Image>& picture)
{
    const ui::RECT& target = drawn.target;
    PlacedKey key{picture,
                  m_transparencyMode,
                  drawn.key,
                  target.right - target.left,
                  target.bottom - target.top,
                  ui::RECT{drawn.shown.left - target.left, drawn.shown.top - target.top, drawn.shown.right - target.left,
                           drawn.shown.bottom - target.top}};
    if (std::shared_ptr<const PlacedPixels> placed = PlacedPictures().Find(key)) {
        if (drawn.pixels != nullptr)
            ui::DeleteObject(drawn.pixels);
        drawn.pixels = nullptr;
        // The control takes its own copy of the pixels, and below its own bitmap, so that freeing
        // them later doesn't touch the shared entry.
        drawn.colors = placed->colors;
        drawn.opacity = placed->opacity;
        if (!drawn.alpha)
            drawn.pixels = ui::CreateBitmapFromImage(placed->scaled);
        // If no bitmap could be made from the cached pixels, the code goes on and places the
        // picture afresh.
        if (drawn.alpha || drawn.pixels != nullptr)
            return;
    }
    // The alpha path samples the decoded picture itself; the scaled path draws a copy
    // with the transparency mode applied.
    if (drawn.alpha)
        PlacePicture(drawn, dc, *picture);
    else
        PlacePicture(drawn, dc, ConvertedCopy(*picture));
    auto placed = std::make_shared<PlacedPixels>();
    if (drawn.alpha) {
        placed->colors = drawn.colors;
        // The alpha path is cached as plain arrays. For the scaled path the pixels are read back
        // from the bitmap, because the bitmap itself belongs to this control; if that fails, this
        // control still draws but nothing is shared.
        placed->opacity = drawn.opacity;
    } else if (drawn.pixels == nullptr || !ui::ImageFromBitmap(drawn.pixels, placed->scaled)) {
        return;
    }
    PlacedPictures().Keep(std::move(key), std::move(placed));
}

// Draws pixels already placed, without scaling again. The alpha path reads what is already on the
// DC, so the background must have been painted first.
void CMyImage::DrawPlaced(const DrawnPicture& drawn, ui::HDC dc)
{
    const ui::RECT& shown = drawn.shown;
    const int shownWidth = shown.right - shown.left;
    const int shownHeight = shown.bottom - shown.top;
    if (drawn.alpha) {
        // What the DC shows under the shown part, blended pixel by pixel.
        ui::HDC memory = ui::CreateCompatibleDC(dc);
        ui::HBITMAP under = ui::CreateCompatibleBitmap(dc, shownWidth, shownHeight);
        ui::HBITMAP previous = ui::SelectObject(memory, under);
        ui::BitBlt(memory, 0, 0, shownWidth, shownHeight, dc, shown.left, shown.top, ui::SRCCOPY);
        // The bitmap is taken out of the memory DC before its pixels are read and it is deleted.
        ui::SelectObject(memory, previous);
        Image background;
        ui::ImageFromBitmap(under, background);
        ui::DeleteObject(under);
        for (int y = 0; y < shownHeight; ++y) {
            // The arrays run from the top down but the image rows from the bottom up, so the row
            // is turned round.
            const long backY = shownHeight - 1 - y;
            for (int x = 0; x < shownWidth; ++x) {
                const size_t at = static_cast<size_t>(y) * static_cast<size_t>(shownWidth) + static_cast<size_t>(x);
                if (drawn.colors[at] == kLeftOut)
                    continue;
                const Color color = platform::imaging::ColorFromColorRef(drawn.colors[at]);
                const int alpha = drawn.opacity[at];
                const Color back = background.GetPixelColor(x, backY);
                auto mix = [alpha](uint8_t over, uint8_t below) {
                    // Adding 127 rounds the division to the nearest value. With 200 over 100 at
                    // opacity 128, (25600 + 12700 + 127) / 255 gives 150. Opacity 255 gives
                    // exactly the upper colour and 0 exactly the lower.
                    return static_cast<uint8_t>((over * alpha + below * (255 - alpha) + 127) / 255);
                };
                background.SetPixelColor(
                    x, backY, Color{mix(color.red, back.red), mix(color.green, back.green), mix(color.blue, back.blue), 0});
            }
        }
        ui::HBITMAP blended = ui::CreateBitmapFromImage(background);
        if (blended != nullptr) {
            previous = ui::SelectObject(memory, blended);
            ui::BitBlt(dc, shown.left, shown.top, shownWidth, shownHeight, memory, 0, 0, ui::SRCCOPY);
            ui::SelectObject(memory, previous);
            ui::DeleteObject(blended);
        }
        ui::DeleteDC(memory);
        return;
    }
    if (drawn.pixels == nullptr)
        return;
    ui::HDC memory = ui::CreateCompatibleDC(dc);
    if (memory == nullptr)
        return;
    ui::HBITMAP previous = ui::SelectObject(memory, drawn.pixels);
    // Source and destination have the same size here, so no scaling can blend the key colour with
    // its neighbours and it still matches exactly.
    if (drawn.key)
        ui::TransparentBlt(dc, shown.left, shown.top, shownWidth, shownHeight, memory, 0, 0, shownWidth, shownHeight,
                           *drawn.key);
    else
        ui::BitBlt(dc, shown.left, shown.top, shownWidth, shownHeight, memory, 0, 0, ui::SRCCOPY);
    ui::SelectObject(memory, previous);
    ui::DeleteDC(memory);
}

// Reuses work at two levels: the placed pixels stand while picture and place are unchanged, and
// the file is decoded again only when they aren't. The lock is held for the whole paint, so a
// setter on another thread can't swap a picture halfway through.
void CMyImage::DrawPicture(ui::HDC dc, const ui::RECT& client)
{
    std::lock_guard lock(m_pictureLock);
    // The second picture needs press effect 3, a press in progress and a path; otherwise the first
    // one shows.
    const int index = m_pressEffect == 3 && m_pressed && !m_paths[1].IsEmpty() ? 1 : 0;
    // Without preloading, and inside Looper items, the decoded picture is not kept past
    // a paint.
    const bool keepDecoded = ImagePreloadOf(appState) && (container == nullptr || container->ownerLooper == nullptr);
    // A reference to the stored slot, so resetting or filling it below changes what the next paint
    // finds.
    std::unique_ptr<DrawnPicture>& drawn = m_drawn[index];
    // The picture drawn before stands while it is the same picture: the decoded picture
    // kept since, or, where none is kept, a file that is as it was when it was drawn.
    // A picture to be kept and not decoded yet is decoded now.
    if (drawn != nullptr &&
        (drawn->generation != m_pictureGeneration[index] || drawn->path != m_paths[index] ||
         (m_pictures[index] == nullptr &&
          (keepDecoded || !drawn->stamp.known || StampOf(m_paths[index]) != drawn->stamp))))
        drawn.reset();

    // Stays null while the placed pixels are reused; a new place further down then has to decode
    // first.
    std::shared_ptr<const Image> picture;
    // The decoded picture and what is known of it, decoded again when it is not kept.
    auto convert = [&]() {
        drawn.reset();
        // Taken before decoding. If the file changes in between, the older stamp no longer matches
        // and the next paint decodes again.
        const FileStamp stamp = StampOf(m_paths[index]);
        std::optional<ui::COLORREF> key;
        picture = SharedPicture(index, key);
        if (picture == nullptr)
            return false;
        drawn = std::make_unique<DrawnPicture>();
        // Read after SharedPicture, because a load raises the generation; a number read earlier
        // would make this entry out of date at once.
        drawn->generation = m_pictureGeneration[index];
        drawn->path = m_paths[index];
        drawn->stamp = stamp;
        drawn->width = static_cast<int32_t>(picture->GetWidth());
        drawn->height = static_cast<int32_t>(picture->GetHeight());
        drawn->key = key;
        drawn->alpha = picture->AlphaIsValid();
        return true;
    };
    // Must run on each way out after a decode. It frees the decoded picture without raising the
    // generation, so the placed pixels stay valid for the next paint.
    auto finish = [&] {
        if (!keepDecoded)
            m_pictures[index].reset();
    };
    if (drawn == nullptr && !convert()) {
        finish();
        return;
    }

    // The area and the target rectangle of the display mode.
    ui::RECT area;
    ui::RECT target;
    // Computes the area that limits the drawing and the target the whole picture is scaled to. It
    // is a lambda because it runs again if a fresh decode brings another picture size.
    auto place = [&]() {
        area = client;
        if (m_explicitArea || borderKind == 2)
            area = AreaRect(m_pictureArea[Orientation() == 1 ? 1 : 0], client);
        const int32_t width = drawn->width;
        const int32_t height = drawn->height;
        int32_t areaWidth = area.right - area.left;
        int32_t areaHeight = area.bottom - area.top;
        target = area;
        switch (m_displayMode) {
        case 0:
        case 1:
            // Mode 0 keeps a smaller picture at its own size and shrinks a larger one on each axis
            // separately: 300 by 50 in an area of 200 by 100 becomes 200 by 50.
            target.right = area.left + std::min(width, areaWidth);
            target.bottom = area.top + std::min(height, areaHeight);
            if (m_displayMode == 1) {
                // Mode 1 cuts instead of shrinking. The area shrinks to the visible part and the
                // target goes back to full size, so the same picture shows its left 200 columns
                // unscaled.
                area = target;
                target.right = target.left + width;
                target.bottom = target.top + height;
            }
            break;
        case 3:
        case 5: {
            int32_t fitWidth = 0;
            int32_t fitHeight = 0;
            FitSizeKeepingProportions(width, height, areaWidth, areaHeight, fitWidth, fitHeight);
            // Centres by taking the same half from both sides. With 150 fitted into 201 the
            // difference is 51, half is 25 and the target becomes 151, one more than the fit; a
            // difference of 1 is left alone.
            if (areaWidth - fitWidth > 1) {
                const int32_t half = (areaWidth - fitWidth) / 2;
                target.left += half;
                target.right -= half;
            }
            if (areaHeight - fitHeight > 1) {
                const int32_t half = (areaHeight - fitHeight) / 2;
                target.top += half;
                target.bottom -= half;
            }
            break;
        }
        case 4: {
            // Centred where the area is larger; a larger picture shows its middle part.
            int32_t x = area.left;
            int32_t y = area.top;
            if (areaWidth > width) {
                area.left += (areaWidth - width) / 2;
                area.right -= (areaWidth - width) / 2;
                x = area.left;
            } else {
                // The target starts before the area by half the excess. A picture 100 wide in an
                // area of 60 starts 20 to the left, so its columns 20 to 79 show.
                x -= (width - areaWidth) / 2;
            }
            if (areaHeight > height) {
                area.top += (areaHeight - height) / 2;
                area.bottom -= (areaHeight - height) / 2;
                y = area.top;
            } else {
                y -= (height - areaHeight) / 2;
            }
            target = ui::RECT{x, y, x + width, y + height};
            break;
        }
        // The remaining modes stretch the picture over the whole area without keeping its
        // proportions.
        default:
            break;
        }
    };
    place();
    // Drawn only where the picture, its target and the area have pixels.
    auto drawable = [&] {
        const ui::RECT shown = Intersection(target, area);
        return drawn->width > 0 && drawn->height > 0 && area.right > area.left && area.bottom > area.top &&
               target.right > target.left && target.bottom > target.top && shown.left < shown.right &&
               shown.top < shown.bottom;
    };
    if (!drawable()) {
        finish();
        return;
    }
    const ui::RECT shown = Intersection(target, area);
    // A repaint at the same place skips this block and draws the stored pixels.
    if (!drawn->placed || drawn->target != target || drawn->shown != shown) {
        // A new place: its pixels come from the converted picture.
        if (picture == nullptr) {
            // The pixels were reused so far and no decoded picture is at hand. Decoding replaces
            // the drawn entry and may bring a new size, so the place is computed and checked again
            // below.
            if (!convert()) {
                finish();
                return;
            }
            place();
            if (!drawable()) {
                finish();
                return;
            }
        }
        drawn->target = target;
        // Computed anew rather than taken from the value above, which may predate the second
        // placing.
        drawn->shown = Intersection(target, area);
        PlaceShared(*drawn, dc, picture);
        drawn->placed = true;
    }
    DrawPlaced(*drawn, dc);
    finish();
}

// The alignment code sets both directions. Codes 1, 4, 7 are left, 3, 6, 9 right and the others
// centred; 7 to 9 sit at the bottom, 4 to 6 at the top and the others in the middle. Text 20 high
// in 100 thus starts 40 down for code 2, 80 down for code 8 and at the top for code 5.
void CMyImage::DrawText(ui::HDC dc, const ui::RECT& client)
{
    ui::RECT rect = client;
    if (m_explicitArea || borderKind == 2)
        rect = AreaRect(m_textArea[Orientation() == 1 ? 1 : 0], client);
    ui::HFONT font = GetFont();
    ui::HFONT previousFont = font != nullptr ? ui::SelectObject(dc, font) : nullptr;
    const ui::COLORREF previousColor = ui::SetTextColor(dc, ColorFromString(foreColor));
    ui::SetBkMode(dc, ui::TRANSPARENT);
    ui::UINT format = ui::DT_WORDBREAK | ui::DT_NOPREFIX;
    if (alignment == 1 || alignment == 4 || alignment == 7)
        format |= ui::DT_LEFT;
    else if (alignment == 3 || alignment == 6 || alignment == 9)
        format |= ui::DT_RIGHT;
    else
        format |= ui::DT_CENTER;
    // Measured on a copy, as DT_CALCRECT changes the rectangle it is given.
    ui::RECT measured = rect;
    const int textHeight = ui::DrawText(dc, text, -1, &measured, format | ui::DT_CALCRECT);
    const int rectHeight = rect.bottom - rect.top;
    // Text that is as high as its area or higher starts at the top whatever the code, so its first
    // lines stay visible.
    if (textHeight < rectHeight) {
        if (alignment >= 7 && alignment <= 9)
            rect.top = rect.bottom - textHeight;
        else if (alignment < 4 || alignment > 6)
            rect.top += (rectHeight - textHeight) / 2;
    }
    ui::DrawText(dc, text, -1, &rect, format);
    ui::SetTextColor(dc, previousColor);
    if (previousFont != nullptr)
        ui::SelectObject(dc, previousFont);
}

// Light edges at the top left look raised and dark ones look pressed in; the raised frame is two
// pixels deep, the pressed one a single pixel. The bottom and right lines come after the top and
// left ones and therefore own the corners they share.
void CMyImage::DrawPressFrame(ui::HDC dc, const ui::RECT& client)
{
    const int32_t right = client.right;
    const int32_t bottom = client.bottom;
    auto line = [dc](int32_t left, int32_t top, int32_t lineRight, int32_t lineBottom, ui::COLORREF color) {
        FillColor(dc, ui::RECT{left, top, lineRight, lineBottom}, color);
    };
    if (m_pressed) {
        line(0, 0, right, 1, ui::RGB(127, 127, 127));
        line(0, 0, 1, bottom, ui::RGB(127, 127, 127));
        line(0, bottom - 1, right, bottom, ui::RGB(255, 255, 255));
        line(right - 1, 0, right, bottom, ui::RGB(255, 255, 255));
        return;
    }
    line(0, 0, right, 1, ui::RGB(255, 255, 255));
    line(0, 0, 1, bottom, ui::RGB(255, 255, 255));
    line(1, 1, right - 1, 2, ui::RGB(223, 223, 223));
    line(1, 1, 2, bottom - 1, ui::RGB(223, 223, 223));
    line(0, bottom - 1, right, bottom, ui::RGB(127, 127, 127));
    line(right - 1, 0, right, bottom, ui::RGB(127, 127, 127));
    line(1, bottom - 2, right - 1, bottom - 1, ui::RGB(85, 85, 85));
    line(right - 2, 1, right - 1, bottom - 1, ui::RGB(85, 85, 85));
}

void CMyImage::RepaintPageUnder()
{
    // An image with its own colour covers what lies beneath, so nothing under it needs repainting.
    if (StringToInt(backColor) >= 0 || GetWindow() == nullptr)
        return;
    ControlBase::Invalidate();
    if (container != nullptr && container->parentWindow)
        ui::UpdateWindow(container->parentWindow);
}

// May be called when no timer runs. The flag is cleared even without a window, so a later press
// starts from a known state.
void CMyImage::StopPressTimer()
{
    if (m_pressTimerRunning && GetSafeHwnd())
        ui::KillTimer(GetSafeHwnd(), kPressTimer);
    m_pressTimerRunning = false;
}

// The pressed state is set before UpdateWindow, which paints at once and reads it. Press effects
// above 1 change the look, so they alone need the timer and the immediate paint.
void CMyImage::OnButtonDown()
{
    m_pressed = true;
    if (m_pressEffect > 1) {
        m_pressTimerRunning = ui::SetTimer(GetSafeHwnd(), kPressTimer, kPressTimerMs) != 0;
        ui::Window::Invalidate(ui::TRUE);
        UpdateWindow();
    }
    RepaintPageUnder();
}

// Ends the press once the pen has left the window, since the button-up message may then go
// elsewhere and leave the image looking pressed. While the pen is inside, the timer simply runs
// on. Position and window rectangle are both in screen coordinates.
void CMyImage::OnPressTimer()
{
    ui::POINT pen{};
    ui::GetCursorPos(&pen);
    const ui::RECT rect = GetWindowRect();
    if (pen.x >= rect.left && pen.x < rect.right && pen.y >= rect.top && pen.y < rect.bottom)
        return;
    StopPressTimer();
    m_pressed = false;
    RepaintPageUnder();
    ui::Window::Invalidate(ui::TRUE);
    UpdateWindow();
}

// The timer stops and the state clears before the repaint, so the released look is on screen
// before WindowProc raises the click event.
void CMyImage::OnButtonUp()
{
    StopPressTimer();
    m_pressed = false;
    RepaintPageUnder();
    if (m_pressEffect > 1) {
        ui::Window::Invalidate(ui::TRUE);
        UpdateWindow();
    }
}

ui::LRESULT CMyImage::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    switch (message) {
    case ui::WM_LBUTTONDOWN:
        OnButtonDown();
        break;
    case ui::WM_LBUTTONUP: {
        OnButtonUp();
        const ui::HWND self = GetSafeHwnd();
        // On false, members must not be touched any more, so the message doesn't reach the base
        // class either.
        if (m_flags.IsSet(kClick) && !RaiseControlEvent(*this, u"X1", u"Image::Click (", self))
            return 0;  // the actions closed the page
        break;
    }
    case ui::WM_TIMER:
        // A timer message still queued when the press ended is ignored through the pressed state.
        if (wParam == kPressTimer && m_pressed)
            OnPressTimer();
        break;
    case ui::WM_ERASEBKGND:
        return 1;  // the paint fills the background
    case ui::WM_RBUTTONUP:
        if (m_flags.IsSet(kRightClick)) {
            // Consumed: the right button goes no further once its event ran.
            RaiseControlEvent(*this, u"X18", u"Image::RClick (", GetSafeHwnd());
            return 0;
        }
        break;
    default:
        break;
    }
    return ui::StaticControl::WindowProc(message, wParam, lParam);
}
