// The symbol base: geometry, the symbol width per symbology, the white image and the
// drawing of pattern texts into an image or a device context, and the clipboard copy.
#include "symbols/BarcodeSymbol.h"

#include "platform/ui/Clipboard.h"
#include "platform/ui/Image.h"
#include "symbols/CodabarSymbol.h"
#include "symbols/Code39Symbol.h"
#include "symbols/Code93Symbol.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using platform::imaging::Image;

constexpr ui::COLORREF kBlack = ui::RGB(0, 0, 0);
constexpr ui::COLORREF kWhite = ui::RGB(255, 255, 255);

// A double truncated toward zero into an int32, saturating (NaN gives 0), so that an
// absurd size from a project never overflows.
int32_t TruncateToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int32_t SaturateToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

// Sets `count` bytes to `value`. A bar is a few pixels wide and as many rows high as the
// symbol: its short row pieces are written with two overlapping word stores each rather
// than a call per row.
inline void FillBytes(uint8_t* target, size_t count, uint8_t value)
{
    const uint64_t word = 0x0101010101010101ull * value;
    if (count >= 32) {
        std::memset(target, value, count);
    } else if (count >= 16) {
        std::memcpy(target, &word, 8);
        std::memcpy(target + 8, &word, 8);
        std::memcpy(target + count - 16, &word, 8);
        std::memcpy(target + count - 8, &word, 8);
    } else if (count >= 8) {
        std::memcpy(target, &word, 8);
        std::memcpy(target + count - 8, &word, 8);
    } else if (count >= 4) {
        std::memcpy(target, &word, 4);
        std::memcpy(target + count - 4, &word, 4);
    } else {
        for (size_t i = 0; i < count; ++i)
            target[i] = value;
    }
}

// Fills columns [left, right) of the rows [top, bottom), counted from the top, of a
// 24-bit image (whose rows are stored from the bottom), clipped to the image.
void FillImageArea(Image& image, int64_t left, int64_t right, int64_t top, int64_t bottom, bool black)
{
    const int64_t width = image.GetWidth();
    const int64_t height = image.GetHeight();
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min(right, width);
    bottom = std::min(bottom, height);
    if (left >= right || top >= bottom || image.GetBpp() != 24)
        return;
    const uint8_t value = black ? 0 : 255;
    const size_t count = static_cast<size_t>((right - left) * 3);
    uint8_t* pixels = image.Pixels().data();
    for (int64_t row = top; row < bottom; ++row) {
        const int64_t stored = height - 1 - row;
        FillBytes(pixels + (stored * width + left) * 3, count, value);
    }
}

}  // namespace

SymbolStatus BarcodeSymbol::Prepare(const CString& text, double narrowWidth, double barHeight, ui::HDC hdc,
                                    std::unique_ptr<Image>* imageOut, uint32_t imageType, int32_t x, int32_t y,
                                    int32_t minWidth, int32_t minHeight, int32_t characterCount, double wideRatio)
{
    m_text = text;
    m_x = x;
    m_y = y;
    m_hdc = hdc;
    if (characterCount < 0)
        characterCount = text.GetLength();

    m_barHeight = TruncateToInt32(barHeight);
    m_narrowWidth = TruncateToInt32(narrowWidth);
    m_wideWidth = TruncateToInt32(static_cast<double>(m_narrowWidth) * wideRatio);

    const int64_t n = m_narrowWidth;
    const int64_t w = m_wideWidth;
    bool refused = false;
    int64_t width = m_symbolWidth;
    switch (m_kind) {
    case kSymbolCodabar: {
        static const CString kStartStop(u"ABCD");
        if (m_text.IsEmpty() || kStartStop.Find(m_text[0]) < 0)
            m_text = CString(u'A') + m_text;
        if (kStartStop.Find(m_text[m_text.GetLength() - 1]) < 0)
            m_text += u'B';
        width = 0;
        for (int i = 0; i < m_text.GetLength(); ++i) {
            const int32_t characterWidth = CodabarCharacterWidth(m_text[i], m_narrowWidth, m_wideWidth);
            if (characterWidth < 0)
                refused = refused || !IsCodabarOtherStartStop(m_text[i]);
            else
                width += characterWidth;
        }
        break;
    }
    case kSymbolInterleaved2of5:
        if (m_text.GetLength() % 2 != 0)
            m_text = CString(u'0') + m_text;
        for (int i = 0; i < m_text.GetLength(); ++i)
            refused = refused || !IsDigit(m_text[i]);
        width = m_text.GetLength() * (3 * n + 2 * w) + 6 * n + w;
        break;
    case kSymbolCode39:
        refused = !IsFullAsciiText(m_text);
        width = CountCode39Characters(m_text) * (3 * w + 7 * n);
        break;
    case kSymbolCode128:
        width = (static_cast<int64_t>(characterCount) * 11 + 35) * n;
        break;
    case kSymbolEan13:
        refused = m_text.GetLength() != 12;
        for (int i = 0; i < m_text.GetLength(); ++i)
            refused = refused || !IsDigit(m_text[i]);
        width = 95 * n;
        break;
    case kSymbolCode93:
        refused = !IsFullAsciiText(m_text);
        width = (static_cast<int64_t>(CountCode93Characters(m_text)) * 9 + 1) * n;
        break;
    default:
        break;
    }
    m_symbolWidth = SaturateToInt32(width);

    m_image = nullptr;
    if (hdc == nullptr && imageOut != nullptr) {
        int64_t imageWidth = static_cast<int64_t>(m_symbolWidth) + 2 * static_cast<int64_t>(x);
        const double heightValue = 2.0 * y + barHeight;
        int64_t imageHeight = std::isnan(heightValue) ? 0 : static_cast<int64_t>(std::clamp(heightValue, -1e12, 1e12));
        imageWidth = std::max<int64_t>(imageWidth, minWidth);
        imageHeight = std::max<int64_t>(imageHeight, minHeight);
        imageOut->reset();
        if (imageWidth > 0 && imageHeight > 0 && imageWidth <= platform::imaging::kMaxSide &&
            imageHeight <= platform::imaging::kMaxSide) {
            auto image = std::make_unique<Image>(static_cast<uint32_t>(imageWidth), static_cast<uint32_t>(imageHeight),
                                                 24, imageType);
            if (image->IsValid()) {
                FillImageArea(*image, 0, imageWidth, 0, imageHeight, false);
                m_image = image.get();
                *imageOut = std::move(image);
            }
        }
        if (m_image == nullptr)
            return refused ? SymbolStatus::DataRefused : SymbolStatus::NoImage;
    }
    return refused ? SymbolStatus::DataRefused : SymbolStatus::Ready;
}

CString BarcodeSymbol::ModulePatternOfWidths(const char* widths)
{
    CString pattern;
    bool bar = true;
    for (const char* width = widths; *width != '\0'; ++width) {
        pattern += CString(bar ? u'b' : u's', *width - '0');
        bar = !bar;
    }
    return pattern;
}

void BarcodeSymbol::DrawElement(int32_t width, int32_t height, bool black)
{
    if (width <= 0) {
        m_x = SaturateToInt32(static_cast<int64_t>(m_x) + width);
        return;
    }
    if (m_hdc != nullptr) {
        const ui::RECT area{m_x, m_y, SaturateToInt32(static_cast<int64_t>(m_x) + width),
                            SaturateToInt32(static_cast<int64_t>(m_y) + height)};
        ui::HBRUSH brush = ui::CreateSolidBrush(black ? kBlack : kWhite);
        ui::FillRect(m_hdc, &area, brush);
        ui::DeleteObject(brush);
    } else if (m_image != nullptr) {
        FillImageArea(*m_image, m_x, static_cast<int64_t>(m_x) + width, m_y, static_cast<int64_t>(m_y) + height,
                      black);
    }
    m_x = SaturateToInt32(static_cast<int64_t>(m_x) + width);
}

bool BarcodeSymbol::DrawRunIntoImage(int32_t height)
{
    if (m_hdc != nullptr || m_image == nullptr || m_image->GetBpp() != 24)
        return false;
    const int64_t width = m_image->GetWidth();
    int64_t total = 0;
    for (const RunElement& element : m_run) {
        if (element.width <= 0)
            return false;
        total += element.width;
    }
    const int64_t left = m_x;
    const int64_t right = left + total;
    if (total > width || right > std::numeric_limits<int32_t>::max())
        return false;
    // One row of the run, copied into every row the bars cover: a bar is a few pixels
    // wide, and filling it row by row would touch each row once per bar.
    m_runRow.resize(static_cast<size_t>(total) * 3);
    size_t offset = 0;
    for (const RunElement& element : m_run) {
        const size_t bytes = static_cast<size_t>(element.width) * 3;
        std::memset(m_runRow.data() + offset, element.black ? 0 : 255, bytes);
        offset += bytes;
    }
    const int64_t height64 = m_image->GetHeight();
    const int64_t first = std::max<int64_t>(left, 0);
    const int64_t last = std::min(right, width);
    const int64_t top = std::max<int64_t>(m_y, 0);
    const int64_t bottom = std::min(static_cast<int64_t>(m_y) + height, height64);
    uint8_t* pixels = m_image->Pixels().data();
    for (int64_t row = top; first < last && row < bottom; ++row) {
        const int64_t stored = height64 - 1 - row;
        std::memcpy(pixels + (stored * width + first) * 3, m_runRow.data() + (first - left) * 3,
                    static_cast<size_t>(last - first) * 3);
    }
    m_x = static_cast<int32_t>(right);
    return true;
}

void BarcodeSymbol::DrawModulePattern(const CString& pattern, int32_t height)
{
    m_run.clear();
    for (int i = 0; i < pattern.GetLength(); ++i)
        m_run.push_back({m_narrowWidth, pattern[i] == u'b'});
    if (DrawRunIntoImage(height))
        return;
    for (const RunElement& element : m_run)
        DrawElement(element.width, height, element.black);
}

void BarcodeSymbol::DrawElementPattern(const CString& pattern, int32_t height)
{
    m_run.clear();
    for (int i = 0; i < pattern.GetLength(); ++i)
        m_run.push_back({pattern[i] == u'n' ? m_narrowWidth : m_wideWidth, i % 2 == 0});
    if (DrawRunIntoImage(height))
        return;
    for (const RunElement& element : m_run)
        DrawElement(element.width, height, element.black);
}

bool BarcodeSymbol::CopySymbolToClipboard()
{
    if (m_symbolWidth <= 0 || m_barHeight <= 0 || m_symbolWidth > static_cast<int32_t>(platform::imaging::kMaxSide) ||
        m_barHeight > static_cast<int32_t>(platform::imaging::kMaxSide))
        return false;
    ui::HDC memory = ui::CreateCompatibleDC(nullptr);
    if (memory == nullptr)
        return false;
    ui::HBITMAP bitmap = ui::CreateCompatibleBitmap(memory, m_symbolWidth, m_barHeight);
    ui::HBITMAP previous = ui::SelectObject(memory, bitmap);
    ui::BitBlt(memory, 0, 0, m_symbolWidth, m_barHeight, nullptr, 0, 0, ui::WHITENESS);
    ui::HDC savedDc = m_hdc;
    m_hdc = memory;
    Encode();
    m_hdc = savedDc;

    ui::SelectObject(memory, previous);

    // The clipboard keeps a copy of the picture as a BMP file's bytes.
    bool copied = false;
    Image picture;
    std::vector<uint8_t> bytes;
    if (ui::ImageFromBitmap(bitmap, picture) && picture.Encode(bytes, platform::imaging::kFormatBmp) &&
        ui::OpenClipboard(nullptr)) {
        ui::EmptyClipboard();
        copied = ui::SetClipboardData(ui::CF_BITMAP, bytes.data(), bytes.size()) != ui::FALSE;
        ui::CloseClipboard();
    }
    ui::DeleteObject(bitmap);
    ui::DeleteDC(memory);
    return copied;
}
