// What the chart tests share: the headless display (fonts need it), a memory DC with a
// bitmap to draw charts into, pixel probes and pictures saved under the output folder.
#pragma once

#include "platform/ui/Display.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Image.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace chart_test {

inline bool EnsureDisplay()
{
    ui::DisplayOptions options;
    options.backEnd = ui::DisplayBackEnd::Headless;
    return ui::StartDisplay(options);
}

inline std::string OutputPath(const std::string& name)
{
    const std::filesystem::path folder = QCLIENT_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

// A memory DC of the given size, filled with one colour.
class Canvas {
public:
    Canvas(int width, int height, ui::COLORREF background = ui::RGB(255, 255, 255)) : w(width), h(height)
    {
        dc = ui::CreateCompatibleDC(nullptr);
        bitmap = ui::CreateCompatibleBitmap(dc, width, height);
        previous = ui::SelectObject(dc, bitmap);
        ui::HBRUSH brush = ui::CreateSolidBrush(background);
        const ui::RECT all{0, 0, width, height};
        ui::FillRect(dc, &all, brush);
        ui::DeleteObject(brush);
    }
    ~Canvas()
    {
        ui::SelectObject(dc, previous);
        ui::DeleteDC(dc);
        ui::DeleteObject(bitmap);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    ui::COLORREF At(int x, int y) const { return ui::GetPixel(dc, x, y); }
    int Count(ui::COLORREF color) const
    {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                n += At(x, y) == color ? 1 : 0;
        return n;
    }
    // Saves the picture as a PNG file in the output folder; the path.
    std::string Save(const std::string& name) const
    {
        ui::Image image;
        std::vector<uint8_t> bytes;
        const std::string path = OutputPath(name);
        if (!ui::ImageFromBitmap(bitmap, image) || !image.Encode(bytes, platform::imaging::kFormatPng))
            return std::string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    int w;
    int h;
    ui::HDC dc = nullptr;
    ui::HBITMAP bitmap = nullptr;
    ui::HGDIOBJ previous = nullptr;
};

// A font of the given character height in a device face.
inline ui::HFONT MakeFont(int height, const char16_t* face = u"Tahoma")
{
    return ui::CreateFont(-height, 0, 0, 0, ui::FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, face);
}

}  // namespace chart_test
