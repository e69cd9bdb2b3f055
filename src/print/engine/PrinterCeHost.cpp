// The PrinterCE component as this runtime hosts it: the pages of a job are laid out as a
// PDF document with libHaru (millimetres from the page's top-left margin corner, the
// built-in fonts in the Windows code page, pictures through the imaging kit) and at the
// end of the job handed to the host's print server, or written to "\OUTPUT.PRN" when the
// file port was selected. A file needs no print server: without one only a job for the
// printer fails, at its end, with the server's reason.
#include "print/engine/PrinterComponents.h"

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/PrintServer.h"
#include "platform/imaging/Image.h"

#include <hpdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr float kPointsPerMm = 72.0f / 25.4f;
// Pictures at their own size: the printer resolution of the reports (8 dots a millimetre).
constexpr float kPictureDotsPerMm = 8.0f;
constexpr int kPortFile = 8;
constexpr int kUnitPixels = 3;
constexpr int kUnitMillimetres = 6;
constexpr float kDefaultFontPoints = 10.0f;
constexpr float kLineSpacing = 1.2f;
// A page size of A4 until the template sets one.
constexpr float kDefaultWidthMm = 210.0f;
constexpr float kDefaultHeightMm = 297.0f;
constexpr const char16_t* kOutputFile = u"\\OUTPUT.PRN";

float Points(float mm)
{
    return mm * kPointsPerMm;
}

// The red, green and blue parts of a COLORREF (0x00BBGGRR) as fractions.
void SplitColour(uint32_t colour, float& red, float& green, float& blue)
{
    red = static_cast<float>(colour & 0xFFu) / 255.0f;
    green = static_cast<float>((colour >> 8) & 0xFFu) / 255.0f;
    blue = static_cast<float>((colour >> 16) & 0xFFu) / 255.0f;
}

class HostPrinterCe final : public PrinterCeComponent {
public:
    HostPrinterCe() { NewDocument(); }
    ~HostPrinterCe() override { FreeDocument(); }
    HostPrinterCe(const HostPrinterCe&) = delete;
    HostPrinterCe& operator=(const HostPrinterCe&) = delete;

    void PrinterCeSelectSwitch(int) override {}
    void PrinterCeChoose(int) override { m_toFile = false; }
    void PrinterCeSelect(int, int portConstant, int, int& selected) override
    {
        m_toFile = portConstant == kPortFile;
        selected = 1;
    }
    void PrinterCeSetAddress(const CString&, int& result) override { result = 1; }
    void PrinterCeMeasure(int) override {}
    void PrinterCePageSize(int, int, float width, float height, float left, float top, float, float,
                           int& accepted) override
    {
        accepted = width > 0.0f && height > 0.0f && std::isfinite(width) && std::isfinite(height) ? 1 : 0;
        if (accepted == 0)
            return;
        m_width = width;
        m_height = height;
        m_left = left;
        m_top = top;
    }
    void PrinterCePaper(int, int, int, int, int, int, int, int, int& result) override { result = 1; }
    void PrinterCeLineWidth(float width) override { m_lineWidth = width; }
    void PrinterCeVerticalPosition(float y) override { m_y = y; }
    void PrinterCeReadVerticalPosition(float& y) override { y = m_y; }
    void PrinterCeNewPage() override
    {
        m_page = nullptr;
        m_y = 0.0f;
    }
    bool PrinterCeEndJob(CString& error) override
    {
        if (HPDF_GetCurrentPage(m_doc) == nullptr)
            Page();  // an empty document still prints one page
        std::vector<uint8_t> bytes;
        if (HPDF_SaveToStream(m_doc) == HPDF_OK) {
            bytes.resize(HPDF_GetStreamSize(m_doc));
            HPDF_UINT32 size = static_cast<HPDF_UINT32>(bytes.size());
            if (HPDF_ReadFromStream(m_doc, bytes.data(), &size) != HPDF_OK && size == 0)
                bytes.clear();
            bytes.resize(size);
        }
        NewDocument();
        if (bytes.empty()) {
            error = u"The document could not be laid out";
            return false;
        }
        if (m_toFile) {
            FILE* file = platform::OpenFile(CString(kOutputFile), u"wb");
            if (file == nullptr) {
                error = u"Cannot create " + CString(kOutputFile);
                return false;
            }
            const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
            if (std::fclose(file) != 0 || !written) {
                error = u"Cannot write " + CString(kOutputFile);
                return false;
            }
            return true;
        }
        return platform::SubmitPdfJob(CString(), u"QClient report", bytes, error) > 0;
    }
    void PrinterCeDiscard() override { NewDocument(); }
    void PrinterCeSetBold(bool on) override { m_bold = on; }
    void PrinterCeSetItalic(bool on) override { m_italic = on; }
    void PrinterCeSetUnderline(bool on) override { m_underline = on; }
    void PrinterCeSetInverse(bool on) override { m_strikeout = on; }
    void PrinterCeSetFontName(const CString& name) override { m_fontName = name; }
    void PrinterCeSetFontSize(int size) override
    {
        m_fontPoints = size == 0 ? kDefaultFontPoints : static_cast<float>(std::abs(size));
    }
    void PrinterCeSetTextColor(int color) override { m_textColor = static_cast<uint32_t>(color); }
    void PrinterCeTextWidth(const CString& text, float& width) override
    {
        const std::string bytes = platform::StringToAnsi(text);
        const HPDF_TextWidth measured =
            HPDF_Font_TextWidth(Font(), reinterpret_cast<const HPDF_BYTE*>(bytes.data()),
                                static_cast<HPDF_UINT>(bytes.size()));
        width = static_cast<float>(measured.width) * m_fontPoints / 1000.0f / kPointsPerMm;
    }
    void PrinterCeRelease() override {}

    void PrinterCeDrawLine(float x1, float y1, float x2, float y2) override
    {
        HPDF_Page page = Page();
        Stroke(page);
        HPDF_Page_MoveTo(page, X(x1), Y(y1));
        HPDF_Page_LineTo(page, X(x2), Y(y2));
        HPDF_Page_Stroke(page);
    }
    void PrinterCeDrawCircle(float x, float y, float radius) override
    {
        HPDF_Page page = Page();
        Stroke(page);
        HPDF_Page_Circle(page, X(x), Y(y), Points(std::fabs(radius)));
        HPDF_Page_Stroke(page);
    }
    void PrinterCeDrawRectangle(float x1, float y1, float x2, float y2) override
    {
        HPDF_Page page = Page();
        const float left = X(std::min(x1, x2));
        const float bottom = Y(std::max(y1, y2));
        const float width = Points(std::fabs(x2 - x1));
        const float height = Points(std::fabs(y2 - y1));
        if (m_fillMode == 0) {
            float red = 0;
            float green = 0;
            float blue = 0;
            SplitColour(m_fillColor, red, green, blue);
            HPDF_Page_SetRGBFill(page, red, green, blue);
            HPDF_Page_Rectangle(page, left, bottom, width, height);
            HPDF_Page_Fill(page);
        }
        if (m_fillMode != 0 || m_lineWidth > 0.0f) {
            Stroke(page);
            HPDF_Page_Rectangle(page, left, bottom, width, height);
            HPDF_Page_Stroke(page);
        }
    }
    void PrinterCePrintText(const CString& text) override
    {
        CString line = text;
        line.Remove(u'\r');
        line.Remove(u'\n');
        const float lineHeight = m_fontPoints * kLineSpacing / kPointsPerMm;
        if (!line.IsEmpty()) {
            HPDF_Page page = Page();
            HPDF_Font font = Font();
            float width = 0.0f;
            PrinterCeTextWidth(line, width);
            float left = m_x;
            if (m_alignment == 1)
                left -= width;
            else if (m_alignment == 2)
                left -= width / 2.0f;
            const float ascent = static_cast<float>(HPDF_Font_GetAscent(font)) * m_fontPoints / 1000.0f;
            const float baseline = Y(m_y) - ascent;
            float red = 0;
            float green = 0;
            float blue = 0;
            SplitColour(m_textColor, red, green, blue);
            const std::string bytes = platform::StringToAnsi(line);
            HPDF_Page_SetRGBFill(page, red, green, blue);
            HPDF_Page_BeginText(page);
            HPDF_Page_SetFontAndSize(page, font, m_fontPoints);
            HPDF_Page_TextOut(page, X(left), baseline, bytes.c_str());
            HPDF_Page_EndText(page);
            if (m_underline || m_strikeout) {
                HPDF_Page_SetRGBStroke(page, red, green, blue);
                HPDF_Page_SetLineWidth(page, m_fontPoints / 15.0f);
                const float rise = m_underline ? -m_fontPoints * 0.12f : m_fontPoints * 0.3f;
                HPDF_Page_MoveTo(page, X(left), baseline + rise);
                HPDF_Page_LineTo(page, X(left + width), baseline + rise);
                HPDF_Page_Stroke(page);
            }
        }
        m_y += lineHeight;
    }
    void PrinterCeTextHeight(const CString&, float& height) override
    {
        height = m_fontPoints * kLineSpacing / kPointsPerMm;
    }
    void PrinterCeSetAlignment(int alignment) override { m_alignment = alignment; }
    void PrinterCeHorizontalPosition(float x) override { m_x = x; }
    void PrinterCeSetFillMode(int mode) override { m_fillMode = mode; }
    void PrinterCeSetFillColor(int color) override { m_fillColor = static_cast<uint32_t>(color); }
    void PrinterCeDrawPicture(const CString& file, float x, float y, float width, float height,
                              bool keepAspect) override
    {
        platform::imaging::Image image;
        if (!image.Load(file) || !image.IsValid())
            return;
        const uint32_t pixelsWide = image.GetWidth();
        const uint32_t pixelsHigh = image.GetHeight();
        std::vector<HPDF_BYTE> rgb(static_cast<size_t>(pixelsWide) * pixelsHigh * 3);
        size_t at = 0;
        for (long row = static_cast<long>(pixelsHigh) - 1; row >= 0; --row)
            for (long column = 0; column < static_cast<long>(pixelsWide); ++column) {
                const platform::imaging::Color colour = image.GetPixelColor(column, row);
                rgb[at++] = colour.red;
                rgb[at++] = colour.green;
                rgb[at++] = colour.blue;
            }
        HPDF_Image picture =
            HPDF_LoadRawImageFromMem(m_doc, rgb.data(), pixelsWide, pixelsHigh, HPDF_CS_DEVICE_RGB, 8);
        if (picture == nullptr) {
            HPDF_ResetError(m_doc);
            return;
        }
        const float ownWidth = static_cast<float>(pixelsWide) / kPictureDotsPerMm;
        const float ownHeight = static_cast<float>(pixelsHigh) / kPictureDotsPerMm;
        float drawnWidth = width > 0.0f ? width : ownWidth;
        float drawnHeight = height > 0.0f ? height : ownHeight;
        if (keepAspect && width > 0.0f && height > 0.0f) {
            const float scale = std::min(width / ownWidth, height / ownHeight);
            drawnWidth = ownWidth * scale;
            drawnHeight = ownHeight * scale;
        } else if (width > 0.0f && height <= 0.0f) {
            drawnHeight = ownHeight * width / ownWidth;
        } else if (height > 0.0f && width <= 0.0f) {
            drawnWidth = ownWidth * height / ownHeight;
        }
        HPDF_Page_DrawImage(Page(), picture, X(x), Y(y + drawnHeight), Points(drawnWidth), Points(drawnHeight));
    }
    void PrinterCePictureHeight(const CString& file, float& height) override
    {
        platform::imaging::Image image;
        height = image.Load(file) && image.IsValid() ? static_cast<float>(image.GetHeight()) / kPictureDotsPerMm
                                                     : 0.0f;
    }
    void PrinterCeConvertUnits(float value, int fromUnit, int toUnit, float& result) override
    {
        result = value;
        if (fromUnit == kUnitPixels && toUnit == kUnitMillimetres)
            result = value / kPictureDotsPerMm;
        else if (fromUnit == kUnitMillimetres && toUnit == kUnitPixels)
            result = value * kPictureDotsPerMm;
    }

private:
    void FreeDocument()
    {
        if (m_doc != nullptr)
            HPDF_Free(m_doc);
        m_doc = nullptr;
        m_page = nullptr;
    }
    void NewDocument()
    {
        FreeDocument();
        m_doc = HPDF_New(nullptr, nullptr);
        HPDF_SetCompressionMode(m_doc, HPDF_COMP_ALL);
        m_y = 0.0f;
    }
    HPDF_Page Page()
    {
        if (m_page == nullptr) {
            m_page = HPDF_AddPage(m_doc);
            HPDF_Page_SetWidth(m_page, Points(m_width));
            HPDF_Page_SetHeight(m_page, Points(m_height));
        }
        return m_page;
    }
    // The built-in face nearest to the font's name and style.
    HPDF_Font Font()
    {
        const CString name = m_fontName;
        const char* family = "Helvetica";
        if (name.Find(u"Courier") >= 0 || name.Find(u"courier") >= 0)
            family = "Courier";
        else if (name.Find(u"Times") >= 0 || name.Find(u"times") >= 0)
            family = "Times";
        std::string face = family;
        const bool times = face == "Times";
        if (m_bold && m_italic)
            face += times ? "-BoldItalic" : "-BoldOblique";
        else if (m_bold)
            face += "-Bold";
        else if (m_italic)
            face += times ? "-Italic" : "-Oblique";
        else if (times)
            face += "-Roman";
        return HPDF_GetFont(m_doc, face.c_str(), "WinAnsiEncoding");
    }
    void Stroke(HPDF_Page page)
    {
        float red = 0;
        float green = 0;
        float blue = 0;
        SplitColour(m_textColor, red, green, blue);
        HPDF_Page_SetRGBStroke(page, red, green, blue);
        HPDF_Page_SetLineWidth(page, std::max(Points(m_lineWidth), 0.1f));
    }
    float X(float mm) const { return Points(m_left + mm); }
    float Y(float mm) const { return Points(m_height - m_top - mm); }

    HPDF_Doc m_doc = nullptr;
    HPDF_Page m_page = nullptr;
    bool m_toFile = false;
    float m_width = kDefaultWidthMm;
    float m_height = kDefaultHeightMm;
    float m_left = 0.0f;
    float m_top = 0.0f;
    float m_x = 0.0f;
    float m_y = 0.0f;
    int m_alignment = 0;
    float m_lineWidth = 0.2f;
    int m_fillMode = 1;
    uint32_t m_fillColor = 0;
    uint32_t m_textColor = 0;
    CString m_fontName = u"Arial";
    float m_fontPoints = kDefaultFontPoints;
    bool m_bold = false;
    bool m_italic = false;
    bool m_underline = false;
    bool m_strikeout = false;
};

}  // namespace

std::unique_ptr<PrinterCeComponent> CreateHostPrinterCe()
{
    return std::make_unique<HostPrinterCe>();
}

void InstallHostPrinterCe()
{
    SetPrinterCeFactory([] { return CreateHostPrinterCe(); });
}
