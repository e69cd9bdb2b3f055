// Fuzz target: page printing. Any template runs through the raster page run on a page
// bitmap (an image-file printer type, pages saved in the device root) and through the
// remote drawing requests of a server printer whose capabilities come from the input.
// Page bitmaps beyond the imaging kit's limits and absurd capabilities are refused; the
// run always ends, never on a huge allocation.
#include "FuzzSupport.h"

#include "platform/ui/Display.h"
#include "print/engine/PrintContext.h"
#include "print/engine/RemoteDrawing.h"
#include "print/pages/PagePrinting.h"
#include "runtime/AppState.h"
#include "runtime/PrinterProfile.h"

#include <memory>
#include <string>

namespace {

constexpr int kPrinterTypes[] = {-11, -14, -20, -23, -27};

// A server printer that answers every request; its capabilities come from the input.
class AnsweringDrawing final : public RemoteDrawing {
public:
    int resolution = 0;
    int offsetX = 0;
    int offsetY = 0;
    int textHeight = 0;

    int Connect(const CString&, CString&) override { return 0; }
    int GetDeviceCaps(int& first, int& dpi, int& x, int& y, CString&) override
    {
        first = 0;
        dpi = resolution;
        x = offsetX;
        y = offsetY;
        return 0;
    }
    int FinishDocument(CString&) override { return 0; }
    int NewPage(CString&) override { return 0; }
    int SetFont(float, bool, bool, bool, const CString&, CString&) override { return 0; }
    int SetFontColor(const CString&, CString&) override { return 0; }
    int FrameRect(const synclink::PrintRect&, CString&) override { return 0; }
    int Ellipse(const synclink::PrintRect&, CString&) override { return 0; }
    int DrawLine(int, int, int, int, int, CString&) override { return 0; }
    int GetTextHeight(const CString&, unsigned, int& height, CString&) override
    {
        height = textHeight;
        return 0;
    }
    int GetTextHeightEx(const CString& text, unsigned, int& value, CString&) override
    {
        value = textHeight * text.GetLength();
        return 0;
    }
    int DrawText(const CString&, const synclink::PrintRect&, unsigned, CString&) override { return 0; }
    int DrawImage(const CString&, int, int, int, int, CString&) override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool displayStarted = [] {
        ui::DisplayOptions options;
        options.backEnd = ui::DisplayBackEnd::Headless;
        return ui::StartDisplay(options);
    }();
    if (!displayStarted)
        return 0;
    fuzzing::DeviceRoot& root = fuzzing::DeviceRoot::Get();
    FuzzedDataProvider input(data, size);
    static AppState state;
    state.messages.SetDefaultPrintMessages();
    state.currentPrinter.printerType = kPrinterTypes[input.ConsumeIntegralInRange<int>(0, 4)];
    const bool remote = input.ConsumeBool();
    auto drawing = std::make_unique<AnsweringDrawing>();
    drawing->resolution = input.ConsumeIntegral<int>();
    drawing->offsetX = input.ConsumeIntegral<int>();
    drawing->offsetY = input.ConsumeIntegral<int>();
    drawing->textHeight = input.ConsumeIntegralInRange<int>(-100, 1000);
    const std::string file = input.ConsumeRemainingBytesAsString();
    const CString path = root.Write("page.txt", reinterpret_cast<const uint8_t*>(file.data()), file.size());

    PrintContext context;
    context.appState = &state;
    context.appFolder = u"\\work";
    context.replayAnswers = true;
    if (remote)
        context.remoteDrawing = std::move(drawing);
    PreparePageFiles(context, u"VUvuriri_PAGE", u"BMP");
    if (context.ScanTemplate(path) == 0)
        return 0;
    // One run: the copies are the caller's.
    RenderToBitmap(context, path, false, true, false, remote ? 0.0 : 1.0, remote, CString(u"Doc"));
    return 0;
}
