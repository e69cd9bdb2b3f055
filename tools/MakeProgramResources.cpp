// qclient-resources: builds the program's own resources into the executable once it is
// linked (the build runs it after every link of qclient):
//   qclient-resources EXECUTABLE
// The resources are appended as the executable's resource module (Resources.h): the
// program's icon, group icon 128, in 16, 32 and 48 pixels, which the launcher's window and
// a tray icon without a project icon show. The icon is drawn here: a blue rounded square
// with a white ring and a tail, the program's initial. Failures say their cause on
// standard error and end with status 1 (2 for a bad command line).
#include "platform/Resources.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

constexpr uint16_t kProgramIcon = 128;
constexpr int kSizes[] = {16, 32, 48};
// Samples per pixel along each axis: the edges are smoothed by covering.
constexpr int kSamples = 4;

// Distance from p to the segment a-b.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax;
    const double dy = by - ay;
    const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Inside the square with rounded corners that fills the unit square less a margin.
bool InBackground(double x, double y)
{
    constexpr double kMargin = 0.03;
    constexpr double kRadius = 0.2;
    const double cx = std::clamp(x, kMargin + kRadius, 1 - kMargin - kRadius);
    const double cy = std::clamp(y, kMargin + kRadius, 1 - kMargin - kRadius);
    return x >= kMargin && x <= 1 - kMargin && y >= kMargin && y <= 1 - kMargin && std::hypot(x - cx, y - cy) <= kRadius;
}

// The white mark: a ring about the middle and a tail towards the lower right.
bool InMark(double x, double y)
{
    const double distance = std::hypot(x - 0.47, y - 0.47);
    if (distance >= 0.19 && distance <= 0.30)
        return true;
    return SegmentDistance(x, y, 0.60, 0.60, 0.80, 0.80) <= 0.065;
}

// The icon of size x size pixels as 0xAARRGGBB, top row first.
std::vector<uint32_t> DrawIcon(int size)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * static_cast<size_t>(size));
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            double red = 0, green = 0, blue = 0, alpha = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double x = (column + (sx + 0.5) / kSamples) / size;
                    const double y = (row + (sy + 0.5) / kSamples) / size;
                    if (!InBackground(x, y))
                        continue;
                    alpha += 1;
                    if (InMark(x, y)) {
                        red += 255;
                        green += 255;
                        blue += 255;
                    } else {
                        // Lighter at the top, darker at the bottom.
                        red += 30 - 16 * y;
                        green += 112 - 52 * y;
                        blue += 190 - 70 * y;
                    }
                }
            }
            uint32_t pixel = 0;
            if (alpha > 0) {
                const auto channel = [alpha](double sum) { return static_cast<uint32_t>(std::lround(sum / alpha)); };
                const auto opacity = static_cast<uint32_t>(std::lround(255 * alpha / (kSamples * kSamples)));
                pixel = opacity << 24 | channel(red) << 16 | channel(green) << 8 | channel(blue);
            }
            pixels[static_cast<size_t>(row) * static_cast<size_t>(size) + static_cast<size_t>(column)] = pixel;
        }
    }
    return pixels;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: qclient-resources EXECUTABLE\n", stderr);
        return 2;
    }
    std::vector<platform::IconImage> images;
    for (int size : kSizes)
        images.push_back(platform::MakeIconImage(size, size, DrawIcon(size)));
    platform::ResourceWriter resources;
    resources.AddIconGroup(platform::ResourceId(kProgramIcon), 1, images);
    if (!platform::AppendResources(std::filesystem::path(argv[1]), resources)) {
        std::fprintf(stderr, "qclient-resources: %s cannot be rewritten\n", argv[1]);
        return 1;
    }
    return 0;
}
