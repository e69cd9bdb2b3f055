// Helpers of the imaging kit's tests: sample pictures, pixel comparison, and the netpbm
// tools that read our files independently and print them as binary PPM.
#pragma once

#include "platform/imaging/Image.h"
#include "support/Tools.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace imaging_test {

using platform::imaging::Color;
using platform::imaging::Image;
using platform::imaging::RgbColor;

// A 24-bit picture whose colour changes smoothly in x and y.
inline Image ColourGradient(uint32_t width, uint32_t height) {
    Image image(width, height, 24);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            image.SetPixelColor(x, y,
                                RgbColor(static_cast<uint8_t>(x * 255 / (width - 1)), static_cast<uint8_t>(y * 255 / (height - 1)),
                                         static_cast<uint8_t>((x + y) * 127 / (width + height - 2))));
    return image;
}

// A palette picture of the given depth whose indices run through the palette.
inline Image PalettePattern(uint32_t width, uint32_t height, uint32_t bits) {
    Image image(width, height, bits);
    const int count = 1 << bits;
    std::vector<Color> palette;
    for (int i = 0; i < count; ++i)
        palette.push_back(RgbColor(static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i * 11), static_cast<uint8_t>(i * 89)));
    if (bits == 1) palette = {RgbColor(0, 0, 0), RgbColor(255, 255, 255)};
    image.SetPalette(palette);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) image.SetPixelIndex(x, y, static_cast<uint8_t>((x * 3 + y * 5) % count));
    return image;
}

// The largest difference of any channel between two pictures of the same size; 999
// when the sizes differ.
inline int MaxDifference(const Image& a, const Image& b) {
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return 999;
    int worst = 0;
    for (long y = 0; y < static_cast<long>(a.GetHeight()); ++y)
        for (long x = 0; x < static_cast<long>(a.GetWidth()); ++x) {
            const Color p = a.GetPixelColor(x, y), q = b.GetPixelColor(x, y);
            worst = std::max({worst, std::abs(p.red - q.red), std::abs(p.green - q.green), std::abs(p.blue - q.blue)});
        }
    return worst;
}

// Runs a netpbm converter on a file and reads what it prints, turned into a binary PPM,
// as a 24-bit image; invalid when the tool refused the file.
inline Image ReadWithTool(const std::string& tool, const std::string& path) {
    const std::string printed = testing_support::RunTool({tool, path}).output;
    const std::string data = testing_support::RunTool({"ppmtoppm"}, printed).output;
    Image image;
    unsigned width = 0, height = 0, maximum = 0;
    int consumed = 0;
    if (std::sscanf(data.c_str(), "P6 %u %u %u%n", &width, &height, &maximum, &consumed) != 3 || maximum != 255) return image;
    const size_t start = static_cast<size_t>(consumed) + 1;
    if (data.size() < start + size_t{width} * height * 3) return image;
    image.Create(width, height, 24);
    for (unsigned row = 0; row < height; ++row)
        for (unsigned x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const uint8_t*>(data.data() + start + (size_t{row} * width + x) * 3);
            image.SetPixelColor(x, height - 1 - row, RgbColor(p[0], p[1], p[2]));
        }
    return image;
}

}  // namespace imaging_test
