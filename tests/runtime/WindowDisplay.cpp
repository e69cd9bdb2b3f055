// The output folder of the runtime's window tests' pictures and the BMP files they
// read; the headless display itself is the shared one of the test support.
#include "WindowDisplay.h"

#include "support/BuildPaths.h"

#include <filesystem>

namespace runtime_test {

std::string TestOutputPath(const std::string& name)
{
    const std::filesystem::path folder = QCLIENT_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

std::string MakeBmpFile(int width, int height, const std::function<uint32_t(int x, int y)>& colour)
{
    std::string bmp = "BM";
    auto put32 = [&bmp](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bmp += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    auto put16 = [&bmp](uint16_t value) {
        bmp += static_cast<char>(value & 0xFF);
        bmp += static_cast<char>(value >> 8);
    };
    const uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    const uint32_t pixelBytes = rowBytes * static_cast<uint32_t>(height);
    put32(54 + pixelBytes);
    put32(0);
    put32(54);
    put32(40);
    put32(static_cast<uint32_t>(width));
    put32(static_cast<uint32_t>(height));
    put16(1);
    put16(24);
    put32(0);
    put32(pixelBytes);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int y = height - 1; y >= 0; --y) {  // bottom row first
        std::string row;
        for (int x = 0; x < width; ++x) {
            const uint32_t rgb = colour(x, y);
            row += static_cast<char>(rgb & 0xFF);
            row += static_cast<char>((rgb >> 8) & 0xFF);
            row += static_cast<char>((rgb >> 16) & 0xFF);
        }
        row.resize(rowBytes, '\0');
        bmp += row;
    }
    return bmp;
}

}  // namespace runtime_test
