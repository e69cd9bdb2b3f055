// `CTeclImage`, the key of the input dialogs in their image look: a window laid over a
// hidden push button of the dialog (its source key) that paints the key image, the
// source key's caption and, for kind 2, a bevel showing the pressed state, and turns a
// tap into a click of the source key (a stylus down and up posted at (5, 5)), so the
// dialogs keep one set of key handlers for both looks.
#pragma once

#include "platform/imaging/Image.h"
#include "platform/ui/Static.h"

#include <array>
#include <optional>

class CTeclImage : public ui::StaticControl {
public:
    CTeclImage() = default;
    ~CTeclImage() override;

    // Kind: 1 image, 2 image with bevel, 3 normal and pressed image (others draw image 1
    // with the press timer). The images belong to the application state, the font to the
    // dialog. Creates the window over (left, top, right, bottom) of the parent's client.
    bool Setup(platform::imaging::Image* image1, platform::imaging::Image* image2, ui::HFONT font,
               ui::COLORREF textColor, int transparencyMode, ui::COLORREF transparentColor,
               ui::COLORREF backColor, int kind, bool border, int left, int top, int right, int bottom,
               ui::HWND parent, ui::HWND sourceKey);

    bool IsPressed() const { return m_pressed; }
    ui::HWND GetSourceKey() const { return m_sourceKey; }

    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

protected:
    void Paint() override;

private:
    void DrawImage(ui::HDC dc, const ui::RECT& client);
    void RepaintNow();

    ui::HWND m_sourceKey;
    ui::HFONT m_font = nullptr;
    ui::COLORREF m_textColor = 0;
    ui::COLORREF m_backColor = 0;
    int m_kind = 1;
    platform::imaging::Image* m_image1 = nullptr;
    platform::imaging::Image* m_image2 = nullptr;
    int m_transparencyMode = 0;
    ui::COLORREF m_transparentColor = 0;
    bool m_border = false;
    bool m_pressed = false;
    bool m_timer = false;
    // The key image as converted and scaled to the client area at its first paint, kept
    // for the paints that follow while the image and the client size stay the same.
    struct Scaled {
        const platform::imaging::Image* image = nullptr;
        int width = 0;  // the image's size when it was converted
        int height = 0;
        ui::RECT client{};
        std::optional<ui::COLORREF> transparent;
        ui::HBITMAP pixels = nullptr;
    };
    std::array<Scaled, 2> m_scaled;  // image 1 and image 2
};
