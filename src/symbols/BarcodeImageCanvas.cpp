// Painting barcode modules into kit images and device contexts.
#include "symbols/BarcodeImageCanvas.h"

#include <algorithm>
#include <new>

using platform::imaging::Image;

bool FitsKitImage(int64_t width, int64_t height)
{
    // The sides are bounded before they are multiplied, so a zero or negative side never reaches
    // the unsigned casts.
    return width >= 1 && height >= 1 && width <= platform::imaging::kMaxSide &&
           height <= platform::imaging::kMaxSide &&
           static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= platform::imaging::kMaxPixels;
}

std::unique_ptr<Image> NewWhiteImage(int64_t width, int64_t height, uint32_t imageType)
{
    if (!FitsKitImage(width, height))
        return nullptr;
    // Running out of memory ends in null, just as a refused size does, so callers have one failure
    // to test for.
    try {
        auto image = std::make_unique<Image>();
        if (!image->Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 24, imageType))
            return nullptr;
        std::fill(image->Pixels().begin(), image->Pixels().end(), uint8_t{255});
        return image;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The box is clipped to the image: x = -2 with width 5 fills columns 0 to 2, and a box wholly
// outside changes nothing.
void FillImageBox(Image& image, int64_t x, int64_t y, int64_t width, int64_t height, bool dark)
{
    const int64_t imageWidth = image.GetWidth();
    const int64_t imageHeight = image.GetHeight();
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t right = std::min<int64_t>(x + width, imageWidth);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t bottom = std::min<int64_t>(y + height, imageHeight);
    if (left >= right || top >= bottom)
        return;
    const uint8_t value = dark ? 0 : 255;
    std::vector<uint8_t>& pixels = image.Pixels();
    // `row` counts from the top. At 3 bytes a pixel without row padding, row 0 and left 1 in an
    // image 4 wide and 10 high start at byte (9 * 4 + 1) * 3 = 111.
    for (int64_t row = top; row < bottom; ++row) {
        // The kit's row 0 is the lowest one.
        const size_t offset = static_cast<size_t>((imageHeight - 1 - row) * imageWidth + left) * 3;
        std::fill(pixels.begin() + static_cast<long>(offset),
                  pixels.begin() + static_cast<long>(offset + static_cast<size_t>(right - left) * 3), value);
    }
}

void FillDcBox(ui::HDC dc, int x, int y, int width, int height, bool dark)
{
    if (dc == nullptr || width <= 0 || height <= 0)
        return;
    ui::HBRUSH brush = ui::CreateSolidBrush(dark ? ui::RGB(0, 0, 0) : ui::RGB(255, 255, 255));
    // FillRect leaves out the right and bottom edges, so x = 10 with width 3 paints columns 10 to
    // 12.
    const ui::RECT box{x, y, x + width, y + height};
    ui::FillRect(dc, &box, brush);
    // The brush belongs to this call; without the delete each box would leak one.
    ui::DeleteObject(brush);
}
