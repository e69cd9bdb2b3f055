// Shared helpers of the page printing tests: a print context with an application state
// and a printer type on a device folder, templates written as files, page files read
// back through netpbm as grey pixels, and a recording form of the remote drawing
// requests.
#pragma once

#include "print/engine/PrintContext.h"
#include "print/engine/RemoteDrawing.h"
#include "print/pages/PagePrinting.h"
#include "platform/ui/Display.h"
#include "runtime/AppState.h"
#include "support/DeviceFolder.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace page_testing {

// A page file as grey pixels (0 black .. 255 white), read by netpbm.
struct GreyPage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;

    bool Valid() const { return width > 0 && height > 0; }
    bool Dark(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && pixels[static_cast<size_t>(y * width + x)] < 128;
    }
    // Dark pixels in the box [left, right) x [top, bottom).
    int DarkIn(int left, int top, int right, int bottom) const
    {
        int dark = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                dark += Dark(x, y) ? 1 : 0;
        return dark;
    }
};

// Reads a BMP, PCX, GIF or JPEG page with the netpbm reader of its kind (a PBM, PGM or
// PPM comes back; colours count by their mean).
inline GreyPage ReadPage(const std::filesystem::path& path, const std::string& reader)
{
    GreyPage page;
    const auto decoded = testing_support::RunTool({reader, path.string()});
    if (decoded.exitCode != 0)
        return page;
    std::istringstream in(decoded.output);
    std::string magic;
    int maximum = 1;
    in >> magic >> page.width >> page.height;
    if (magic != "P4")
        in >> maximum;
    in.get();
    if ((magic != "P4" && magic != "P5" && magic != "P6") || maximum != 255 && magic != "P4")
        return GreyPage{};
    const size_t count = static_cast<size_t>(page.width) * static_cast<size_t>(page.height);
    page.pixels.resize(count);
    if (magic == "P4") {
        const size_t rowBytes = static_cast<size_t>((page.width + 7) / 8);
        std::string row(rowBytes, '\0');
        for (int y = 0; y < page.height; ++y) {
            in.read(row.data(), static_cast<std::streamsize>(rowBytes));
            for (int x = 0; x < page.width; ++x) {
                const bool black = (static_cast<unsigned char>(row[static_cast<size_t>(x / 8)]) >> (7 - x % 8)) & 1;
                page.pixels[static_cast<size_t>(y * page.width + x)] = black ? 0 : 255;
            }
        }
    } else {
        const size_t channels = magic == "P6" ? 3 : 1;
        std::string bytes(count * channels, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        for (size_t i = 0; i < count; ++i) {
            int sum = 0;
            for (size_t c = 0; c < channels; ++c)
                sum += static_cast<unsigned char>(bytes[i * channels + c]);
            page.pixels[i] = static_cast<unsigned char>(sum / static_cast<int>(channels));
        }
    }
    return in ? page : GreyPage{};
}

inline bool HasNetpbm()
{
    return testing_support::HasTool("bmptopnm") && testing_support::HasTool("pcxtoppm");
}

// The remote drawing requests as one line of text each, with answers the test sets.
class RecordingDrawing final : public RemoteDrawing {
public:
    std::vector<std::string> requests;
    int resolution = 203;
    int offsetX = 0;
    int offsetY = 0;
    int textHeight = 24;
    // The request (by its first word) that fails with code 9 and "refused".
    std::string failing;

    int Connect(const CString& documentName, CString& error) override
    {
        return Record("Connect " + documentName.ToUtf8(), error);
    }
    int GetDeviceCaps(int& first, int& dpi, int& x, int& y, CString& error) override
    {
        first = 0;
        dpi = resolution;
        x = offsetX;
        y = offsetY;
        return Record("GetDeviceCaps", error);
    }
    int FinishDocument(CString& error) override { return Record("FinishDocument", error); }
    int NewPage(CString& error) override { return Record("NewPage", error); }
    int SetFont(float size, bool bold, bool italic, bool underline, const CString& face, CString& error) override
    {
        std::ostringstream text;
        text << "SetFont " << size << " " << bold << italic << underline << " " << face.ToUtf8();
        return Record(text.str(), error);
    }
    int SetFontColor(const CString& colour, CString& error) override
    {
        return Record("SetFontColor " + colour.ToUtf8(), error);
    }
    int FrameRect(const synclink::PrintRect& r, CString& error) override { return Record("FrameRect " + Rect(r), error); }
    int Ellipse(const synclink::PrintRect& r, CString& error) override { return Record("Ellipse " + Rect(r), error); }
    int DrawLine(int x1, int y1, int x2, int y2, int width, CString& error) override
    {
        return Record("DrawLine " + std::to_string(x1) + "," + std::to_string(y1) + "," + std::to_string(x2) + "," +
                          std::to_string(y2) + " " + std::to_string(width),
                      error);
    }
    int GetTextHeight(const CString&, unsigned, int& height, CString& error) override
    {
        height = textHeight;
        return Answer("GetTextHeight", error);
    }
    int GetTextHeightEx(const CString& text, unsigned, int& value, CString& error) override
    {
        // Ten dots a character.
        value = 10 * text.GetLength();
        return Answer("GetTextHeightEx", error);
    }
    int DrawText(const CString& text, const synclink::PrintRect& r, unsigned flags, CString& error) override
    {
        return Record("DrawText " + text.ToUtf8() + " " + Rect(r) + " " + std::to_string(flags), error);
    }
    int DrawImage(const CString&, int x, int y, int width, int height, CString& error) override
    {
        return Record("DrawImage " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" +
                          std::to_string(height),
                      error);
    }

    // The requests that draw or change the page (measuring left out).
    std::vector<std::string> Drawing() const { return requests; }

private:
    static std::string Rect(const synclink::PrintRect& r)
    {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    }
    int Record(const std::string& request, CString& error)
    {
        requests.push_back(request);
        return Answer(request.substr(0, request.find(' ')), error);
    }
    int Answer(const std::string& name, CString& error)
    {
        if (name != failing)
            return 0;
        error = u"refused";
        return 9;
    }
};

// A print context on a device folder with an application state of a printer type.
class PageRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::DisplayOptions options;
        options.backEnd = ui::DisplayBackEnd::Headless;
        ASSERT_TRUE(ui::StartDisplay(options));
        state.messages.SetDefaultPrintMessages();
        context.appState = &state;
        context.appFolder = folder.Device("work");
        std::filesystem::create_directories(folder.Path() / "work");
    }

    // Writes the template and returns its device path.
    CString Template(const std::string& text, const std::string& name = "report.txt")
    {
        folder.WriteFile(name, text);
        return folder.Device(name);
    }
    // One page-file job of the printer type through the raster run.
    bool Render(int type, const std::string& text, double dotsPerMm, const char* imageName = "page.bmp",
                bool copiesByCaller = true)
    {
        state.currentPrinter.printerType = type;
        context.imageFileName = folder.Device(imageName);
        context.pageImageNumber = 1;
        const CString path = Template(text);
        context.errorText.Empty();
        if (context.ScanTemplate(path) == 0)
            return false;
        return RenderToBitmap(context, path, false, copiesByCaller, false, dotsPerMm, false, CString());
    }
    std::filesystem::path Host(const std::string& name) const { return folder.Path() / name; }

    DeviceFolder folder;
    AppState state;
    PrintContext context;
};

}  // namespace page_testing
