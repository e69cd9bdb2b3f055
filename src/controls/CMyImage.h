// The Image control (kind 11): a picture file, or a picture resource of the project's
// icon module, inside a rectangle of the page, placed by one of six display modes,
// optionally with a transparent colour, a text drawn over it and a pressed look (a frame
// that sinks, or a second picture while pressed). Its value is the picture's name; the
// full path is made from the base folder or the project folder. A tap raises "X1", a
// right-button release "X18". Decoded pictures are kept while the project preloads
// images; the picture as converted and scaled for its place in the window is kept for
// the next paints in any case. The picture mutex guards them against actions on other
// threads.
#pragma once

#include "controls/ControlFrame.h"
#include "pages/ControlBase.h"
#include "platform/imaging/Image.h"
#include "platform/ui/Static.h"

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CMyImage : public ui::StaticControl, public ControlBase {
public:
    // The press timer's identifier and period.
    static constexpr ui::UINT_PTR kPressTimer = 1;
    static constexpr ui::UINT kPressTimerMs = 250;

    // An area inside the control, in pixels.
    struct Area {
        int32_t left = 0;
        int32_t top = 0;
        int32_t width = 0;
        int32_t height = 0;
    };

    CMyImage();
    ~CMyImage() override;

    // ---- ControlBase ----------------------------------------------------------------------
    ui::Window* GetWindow() override { return GetSafeHwnd() ? static_cast<ui::Window*>(this) : nullptr; }
    void SetAlignment(int32_t code) override;
    void SetForeColor(const CString& color) override;
    void SetBackColor(const CString& color) override;
    void SetBorder(int32_t kind) override;
    void SetEventFlags(const CString& events) override;
    void Relayout() override;
    void SetValue(const CString& newValue) override;
    CString GetValue() override;
    void SetText(const CString& newText) override;
    CString GetText() override { return text; }
    int32_t CreateControl(ui::HWND parent, int32_t windowId) override;
    void DestroyControl() override;
    void LoadClassSettings(const ControlDefinitionRow& row, const ControlLoadContext& context) override;
    // With the project's image preloading on, decodes both pictures of a control of the
    // page (not of a Looper item) as the page loads, so that painting finds them ready.
    void LoadFinished() override;
    // Property 18 of the property commands: picture 2.
    void SetClassProperty(int32_t property, const CString& text) override;
    // Its read side: picture 2's name as it was given.
    CString GetClassProperty(int32_t property) override { return property == 18 ? m_names[1] : CString(); }

    // ---- The Image's own operations --------------------------------------------------------
    // The transparency mode (1 opaque, 2 the top-left pixel's colour, 3 as decoded, 4 the
    // given colour); both decoded pictures are dropped.
    void SetImageMode(int32_t mode, ui::COLORREF color);
    // The picture and text areas (pixels) of the first orientation; the second's are
    // converted by the page's factors when the project derives the second orientation.
    void SetImageArea(bool isExplicit, Area picture, Area text);
    // Picture 2 (shown while pressed with press effect 3): its name and full path.
    void SetPicture(const CString& name);
    // Decodes the pictures asked for again; `locked` when the caller holds the mutex.
    void LoadPicture(bool first, bool second, bool locked);

    void SetDisplayMode(int32_t mode) { m_displayMode = mode; }
    int32_t DisplayMode() const { return m_displayMode; }
    int32_t TransparencyMode() const { return m_transparencyMode; }
    void SetPressEffect(int32_t effect) { m_pressEffect = effect; }
    int32_t PressEffect() const { return m_pressEffect; }
    void SetBaseFolder(const CString& folder) { m_baseFolder = folder; }
    const CString& BaseFolder() const { return m_baseFolder; }
    CString PicturePath(int index);
    bool IsPictureDecoded(int index);
    bool IsPressed() const { return m_pressed; }
    Area PictureArea(int orientation) const { return m_pictureArea[orientation == 1 ? 1 : 0]; }
    Area TextArea(int orientation) const { return m_textArea[orientation == 1 ? 1 : 0]; }

    // The largest size of the picture's proportions (a by b) that fits in c by d.
    static void FitSizeKeepingProportions(int32_t a, int32_t b, int32_t c, int32_t d, int32_t& width,
                                          int32_t& height);

    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

protected:
    bool CreateWindowAt(ui::HWND parent, const ui::RECT& rect, ui::DWORD style, int32_t windowId) override;
    void Paint() override;

private:
    enum : size_t { kClick, kRightClick };
    // The full path of a picture name (the mutex held).
    CString FullPath(const CString& name) const;
    // Recomputes the areas of the current orientation unless they are explicit.
    void RecomputeAreas();
    // An area of the current orientation cut at the client area's right and bottom.
    ui::RECT AreaRect(const Area& area, const ui::RECT& client) const;
    void DrawPicture(ui::HDC dc, const ui::RECT& client);
    // The decoded picture of `index` (decoded again when it is not kept) and the
    // transparent colour of the transparency mode in `key`; null when it cannot be had.
    std::shared_ptr<const platform::imaging::Image> SharedPicture(int index, std::optional<ui::COLORREF>& key);
    // A copy of a decoded picture with the transparency mode applied, to be placed.
    platform::imaging::Image ConvertedCopy(const platform::imaging::Image& picture) const;
    void DrawText(ui::HDC dc, const ui::RECT& client);
    void DrawPressFrame(ui::HDC dc, const ui::RECT& client);
    // Repaints the page under a transparent Image at once.
    void RepaintPageUnder();
    void StopPressTimer();
    void OnButtonDown();
    void OnButtonUp();
    void OnPressTimer();

    EventFlags<2> m_flags{{u"X1", u"X18"}};
    int32_t m_displayMode = 0;
    int32_t m_transparencyMode = 1;
    std::optional<ui::COLORREF> m_transparentColor;
    int32_t m_pressEffect = 1;
    bool m_pressed = false;
    bool m_pressTimerRunning = false;
    CString m_baseFolder;
    std::array<CString, 2> m_names;
    std::array<CString, 2> m_paths;
    // The decoded pictures, shared with every Image showing the same file (never changed).
    std::array<std::shared_ptr<const platform::imaging::Image>, 2> m_pictures;
    // The paths whose decoding was refused for its work: paints do not try them again.
    std::array<CString, 2> m_refusedPaths;
    std::mutex m_pictureLock;  // the pictures and their paths
    // A file as it was when its picture was drawn: a paint that would decode it again
    // takes the drawn picture while the file stays as it was.
    struct FileStamp {
        bool known = false;
        uintmax_t size = 0;
        int64_t modified = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp StampOf(const CString& path);
    // A picture as drawn for one place in the window (its target, and the part of it
    // shown), kept for the paints that follow until the picture, its transparency mode or
    // the place change: the pixels of the shown part, scaled; with an alpha channel
    // each pixel's colour and opacity, blended onto the background at each paint.
    struct DrawnPicture {
        DrawnPicture() = default;
        DrawnPicture(const DrawnPicture&) = delete;
        DrawnPicture& operator=(const DrawnPicture&) = delete;
        ~DrawnPicture();
        uint64_t generation = 0;
        CString path;
        FileStamp stamp;
        int32_t width = 0;
        int32_t height = 0;
        std::optional<ui::COLORREF> key;
        bool alpha = false;
        bool placed = false;
        ui::RECT target{};
        ui::RECT shown{};
        ui::HBITMAP pixels = nullptr;
        std::vector<uint32_t> colors;   // with alpha: 0x00BBGGRR, or kLeftOut
        std::vector<uint8_t> opacity;
    };
    static constexpr uint32_t kLeftOut = 0xFFFFFFFFu;
    // Builds the kept pixels of `drawn` for its place from the converted picture.
    static void PlacePicture(DrawnPicture& drawn, ui::HDC dc, const platform::imaging::Image& picture);
    // The same, taken from what was placed before for the same decoded picture, mode and
    // place (by any Image: the items of a Looper share it), converted and placed
    // otherwise.
    void PlaceShared(DrawnPicture& drawn, ui::HDC dc, const std::shared_ptr<const platform::imaging::Image>& picture);
    static void DrawPlaced(const DrawnPicture& drawn, ui::HDC dc);
    // Per picture: bumped whenever the picture, its path or the transparency mode change.
    std::array<uint64_t, 2> m_pictureGeneration{1, 1};
    std::array<std::unique_ptr<DrawnPicture>, 2> m_drawn;
    bool m_explicitArea = false;
    std::array<Area, 2> m_pictureArea{};
    std::array<Area, 2> m_textArea{};
};
