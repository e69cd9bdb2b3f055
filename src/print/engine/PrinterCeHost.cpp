// The PrinterCE component as this runtime hosts it: the pages of a job are laid out as a
// PDF document with libHaru (millimetres from the page's top-left margin corner, the
// built-in fonts in the Windows code page, pictures through the imaging kit) and at the
// end of the job handed to the host's print server, or written to "\OUTPUT.PRN" when the
// file port was selected. A file needs no print server: without one only a job for the
// printer fails, at its end, with the server's reason. Every library call that can be
// refused is checked: texts longer than the library takes in one call are measured and
// drawn in pieces, and any other refusal is cleared at once (so that the rest of the job
// still works) and fails the job at its end with the reason.
#include "print/engine/PrinterComponents.h"

#include "print/engine/PdfLibrary.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/PrintServer.h"
#include "platform/WholeFile.h"
#include "platform/imaging/Image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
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
// The longest text the library measures or draws in one call; longer texts go in pieces.
constexpr size_t kMaxTextBytes = HPDF_LIMIT_MAX_STRING_LEN;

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
        // Only a page the library can make.
        const auto fits = [](float mm) {
            return std::isfinite(mm) && Points(mm) >= HPDF_MIN_PAGE_SIZE && Points(mm) <= HPDF_MAX_PAGE_SIZE;
        };
        accepted = fits(width) && fits(height) ? 1 : 0;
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
        if (m_doc != nullptr && Pdf()->HPDF_GetCurrentPage(m_doc) == nullptr)
            Page();  // an empty document still prints one page
        if (m_doc == nullptr || !m_failure.IsEmpty()) {
            error = m_doc == nullptr ? CString(u"The document could not be created") : m_failure;
            NewDocument();
            return false;
        }
        std::vector<uint8_t> bytes;
        if (Pdf()->HPDF_SaveToStream(m_doc) == HPDF_OK) {
            bytes.resize(Pdf()->HPDF_GetStreamSize(m_doc));
            HPDF_UINT32 size = static_cast<HPDF_UINT32>(bytes.size());
            if (Pdf()->HPDF_ReadFromStream(m_doc, bytes.data(), &size) != HPDF_OK && size == 0)
                bytes.clear();
            bytes.resize(size);
        }
        NewDocument();
        if (bytes.empty()) {
            error = u"The document could not be laid out";
            return false;
        }
        if (m_toFile) {
            platform::WholeFile file;
            if (!file.Create(CString(kOutputFile))) {
                error = u"Cannot create " + CString(kOutputFile);
                return false;
            }
            const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()) == bytes.size();
            if (!written || !file.Commit()) {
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
        // At most the largest size the library draws.
        m_fontPoints = size == 0 ? kDefaultFontPoints
                                 : std::min(std::fabs(static_cast<float>(size)), static_cast<float>(HPDF_MAX_FONTSIZE));
    }
    void PrinterCeSetTextColor(int color) override { m_textColor = static_cast<uint32_t>(color); }
    void PrinterCeTextWidth(const CString& text, float& width) override
    {
        width = 0.0f;
        HPDF_Font font = Font();
        if (font == nullptr)
            return;
        // One byte a unit: a long text is converted and measured a piece at a time.
        const std::u16string_view units16 = text.View();
        uint64_t units = 0;
        for (size_t at = 0; at < units16.size(); at += kMaxTextBytes) {
            const std::string bytes = platform::StringToAnsi(CString(units16.substr(at, kMaxTextBytes)));
            units += Pdf()->HPDF_Font_TextWidth(font, reinterpret_cast<const HPDF_BYTE*>(bytes.data()),
                                                static_cast<HPDF_UINT>(bytes.size()))
                         .width;
        }
        if (Accepted(HPDF_OK, u"The text could not be measured"))
            width = Millimetres(units);
    }
    // One unit becomes one byte of the code page, and the width of a text is the sum of
    // its bytes' widths: each start's width is a running sum over the text.
    void PrinterCeStartWidths(const CString& text, std::vector<float>& widths) override
    {
        widths.assign(static_cast<size_t>(text.GetLength()) + 1, 0.0f);
        HPDF_Font font = Font();
        if (font == nullptr)
            return;
        std::array<HPDF_UINT, 256> byteWidths{};
        for (size_t value = 0; value < byteWidths.size(); ++value) {
            const auto byte = static_cast<HPDF_BYTE>(value);
            byteWidths[value] = Pdf()->HPDF_Font_TextWidth(font, &byte, 1).width;
        }
        if (!Accepted(HPDF_OK, u"The text could not be measured"))
            return;
        uint64_t units = 0;
        size_t at = 0;
        for (const char16_t unit : text.View()) {
            unsigned char byte = 0;
            if (!platform::UnitToAnsiByte(unit, byte))
                byte = static_cast<unsigned char>(platform::kDefaultAnsiChar);
            units += byteWidths[byte];
            widths[++at] = Millimetres(units);
        }
    }
    void PrinterCeRelease() override {}

    void PrinterCeDrawLine(float x1, float y1, float x2, float y2) override
    {
        HPDF_Page page = Page();
        if (page == nullptr)
            return;
        Stroke(page);
        Pdf()->HPDF_Page_MoveTo(page, X(x1), Y(y1));
        Pdf()->HPDF_Page_LineTo(page, X(x2), Y(y2));
        Accepted(Pdf()->HPDF_Page_Stroke(page), u"The line could not be drawn");
    }
    void PrinterCeDrawCircle(float x, float y, float radius) override
    {
        HPDF_Page page = Page();
        if (page == nullptr)
            return;
        Stroke(page);
        Pdf()->HPDF_Page_Circle(page, X(x), Y(y), Points(std::fabs(radius)));
        Accepted(Pdf()->HPDF_Page_Stroke(page), u"The circle could not be drawn");
    }
    void PrinterCeDrawRectangle(float x1, float y1, float x2, float y2) override
    {
        HPDF_Page page = Page();
        if (page == nullptr)
            return;
        const float left = X(std::min(x1, x2));
        const float bottom = Y(std::max(y1, y2));
        const float width = Points(std::fabs(x2 - x1));
        const float height = Points(std::fabs(y2 - y1));
        if (m_fillMode == 0) {
            float red = 0;
            float green = 0;
            float blue = 0;
            SplitColour(m_fillColor, red, green, blue);
            Pdf()->HPDF_Page_SetRGBFill(page, red, green, blue);
            Pdf()->HPDF_Page_Rectangle(page, left, bottom, width, height);
            Accepted(Pdf()->HPDF_Page_Fill(page), u"The rectangle could not be drawn");
        }
        if (m_fillMode != 0 || m_lineWidth > 0.0f) {
            Stroke(page);
            Pdf()->HPDF_Page_Rectangle(page, left, bottom, width, height);
            Accepted(Pdf()->HPDF_Page_Stroke(page), u"The rectangle could not be drawn");
        }
    }
    void PrinterCePrintText(const CString& text) override
    {
        CString line = text;
        line.Remove(u'\r');
        line.Remove(u'\n');
        const float lineHeight = m_fontPoints * kLineSpacing / kPointsPerMm;
        HPDF_Page page = line.IsEmpty() ? nullptr : Page();
        HPDF_Font font = page == nullptr ? nullptr : Font();
        if (font != nullptr) {
            float width = 0.0f;
            PrinterCeTextWidth(line, width);
            float left = m_x;
            if (m_alignment == 1)
                left -= width;
            else if (m_alignment == 2)
                left -= width / 2.0f;
            const float ascent = static_cast<float>(Pdf()->HPDF_Font_GetAscent(font)) * m_fontPoints / 1000.0f;
            const float baseline = Y(m_y) - ascent;
            float red = 0;
            float green = 0;
            float blue = 0;
            SplitColour(m_textColor, red, green, blue);
            // The library draws a text up to its first NUL.
            std::string bytes = platform::StringToAnsi(line);
            bytes.resize(std::min(bytes.size(), bytes.find('\0')));
            Pdf()->HPDF_Page_SetRGBFill(page, red, green, blue);
            Pdf()->HPDF_Page_BeginText(page);
            Pdf()->HPDF_Page_SetFontAndSize(page, font, m_fontPoints);
            // A long text in pieces, each going on where the one before ended.
            for (size_t at = 0; at < bytes.size(); at += kMaxTextBytes) {
                const std::string piece = bytes.substr(at, kMaxTextBytes);
                const HPDF_STATUS status = at == 0 ? Pdf()->HPDF_Page_TextOut(page, X(left), baseline, piece.c_str())
                                                   : Pdf()->HPDF_Page_ShowText(page, piece.c_str());
                if (!Accepted(status, u"The text could not be drawn"))
                    break;
            }
            Accepted(Pdf()->HPDF_Page_EndText(page), u"The text could not be drawn");
            if (m_underline || m_strikeout) {
                Pdf()->HPDF_Page_SetRGBStroke(page, red, green, blue);
                Pdf()->HPDF_Page_SetLineWidth(page, m_fontPoints / 15.0f);
                const float rise = m_underline ? -m_fontPoints * 0.12f : m_fontPoints * 0.3f;
                Pdf()->HPDF_Page_MoveTo(page, X(left), baseline + rise);
                Pdf()->HPDF_Page_LineTo(page, X(left + width), baseline + rise);
                Accepted(Pdf()->HPDF_Page_Stroke(page), u"The text could not be drawn");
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
        HPDF_Page page = Page();
        if (page == nullptr)
            return;
        HPDF_Image picture =
            Pdf()->HPDF_LoadRawImageFromMem(m_doc, rgb.data(), pixelsWide, pixelsHigh, HPDF_CS_DEVICE_RGB, 8);
        if (picture == nullptr) {
            Pdf()->HPDF_ResetError(m_doc);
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
        Accepted(Pdf()->HPDF_Page_DrawImage(page, picture, X(x), Y(y + drawnHeight), Points(drawnWidth),
                                            Points(drawnHeight)),
                 u"The picture could not be drawn");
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
            Pdf()->HPDF_Free(m_doc);
        m_doc = nullptr;
        m_page = nullptr;
    }
    void NewDocument()
    {
        FreeDocument();
        m_failure.Empty();
        m_doc = Pdf() != nullptr ? Pdf()->HPDF_New(nullptr, nullptr) : nullptr;
        // Without compression the document is only larger.
        if (m_doc != nullptr && Pdf()->HPDF_SetCompressionMode(m_doc, HPDF_COMP_ALL) != HPDF_OK)
            Pdf()->HPDF_ResetError(m_doc);
        m_y = 0.0f;
    }
    // True when the call was taken: its status is HPDF_OK and the document is not left in
    // the library's error state (some calls report a refusal only there). A refusal is
    // cleared, so that the calls after it still work, and its reason kept for the end of
    // the job.
    bool Accepted(HPDF_STATUS status, const char16_t* what)
    {
        if (m_doc == nullptr)
            return false;
        const HPDF_STATUS error = Pdf()->HPDF_GetError(m_doc);
        if (status == HPDF_OK && error == HPDF_OK)
            return true;
        if (m_failure.IsEmpty()) {
            char code[24];
            std::snprintf(code, sizeof code, "%04lX", static_cast<unsigned long>(error != HPDF_OK ? error : status));
            m_failure = CString(what) + u" (libHaru error 0x" + CString::FromUtf8(code) + u")";
        }
        Pdf()->HPDF_ResetError(m_doc);
        return false;
    }
    // The current page, added when there is none; null when the library refused it.
    HPDF_Page Page()
    {
        if (m_page == nullptr && m_doc != nullptr) {
            m_page = Pdf()->HPDF_AddPage(m_doc);
            if (m_page == nullptr) {
                if (Accepted(Pdf()->HPDF_GetError(m_doc), u"The page could not be added"))
                    m_failure = u"The page could not be added";
                return nullptr;
            }
            Accepted(Pdf()->HPDF_Page_SetWidth(m_page, Points(m_width)), u"The page size was refused");
            Accepted(Pdf()->HPDF_Page_SetHeight(m_page, Points(m_height)), u"The page size was refused");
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
        if (m_doc == nullptr)
            return nullptr;
        HPDF_Font font = Pdf()->HPDF_GetFont(m_doc, face.c_str(), "WinAnsiEncoding");
        if (font == nullptr && Accepted(Pdf()->HPDF_GetError(m_doc), u"The font could not be loaded"))
            m_failure = u"The font could not be loaded";
        return font;
    }
    float Millimetres(uint64_t fontUnits) const
    {
        return static_cast<float>(fontUnits) * m_fontPoints / 1000.0f / kPointsPerMm;
    }
    void Stroke(HPDF_Page page)
    {
        float red = 0;
        float green = 0;
        float blue = 0;
        SplitColour(m_textColor, red, green, blue);
        Pdf()->HPDF_Page_SetRGBStroke(page, red, green, blue);
        Pdf()->HPDF_Page_SetLineWidth(page, std::max(Points(m_lineWidth), 0.1f));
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
    // The reason of the first refused call since the document began; it fails the job.
    CString m_failure;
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
