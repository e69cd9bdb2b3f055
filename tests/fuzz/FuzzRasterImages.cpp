// Fuzz target: the 1-bit BMP reader of the raster writers. Any file, as a page image of
// any of the four writers (GS v 0 with any block size), either is refused with its step's
// code or gives output no larger than the picture its header promises, with nothing
// written outside the output buffer.
#include "FuzzSupport.h"

#include "print/engine/PrintContext.h"
#include "print/languages/RasterImages.h"
#include "runtime/AppState.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::DeviceRoot& root = fuzzing::DeviceRoot::Get();
    FuzzedDataProvider input(data, size);
    const int writer = input.ConsumeIntegralInRange<int>(0, 4);
    const int qrv = input.ConsumeIntegralInRange<int>(-10, 3000);
    const float x = input.ConsumeFloatingPointInRange<float>(-10.0f, 70000.0f);
    const std::vector<uint8_t> file = input.ConsumeRemainingBytes<uint8_t>();
    const CString path = root.Write("page.bmp", file.data(), file.size());

    AppState state;
    state.currentPrinter.printerType = writer == 2 ? -29 : -25;
    state.currentPrinter.qrvValue = qrv;
    PrintContext context;
    context.appState = &state;
    int result = 0;
    switch (writer) {
    case 0:
        result = WriteBitmapEscRaster(context, path, x);
        break;
    case 1:
    case 2:
        result = WriteBitmapGsRaster(context, path);
        break;
    case 3:
        result = WriteBitmapLineRaster(context, path);
        break;
    default:
        result = WriteBitmapEscVRaster(context, path);
        break;
    }
    if (result == 0 && (context.errorText.IsEmpty() || context.outputLength != 0))
        std::abort();  // a refusal records its code and writes nothing
    if (result == 1 && !context.errorText.IsEmpty())
        std::abort();
    if (context.outputLength > context.outputCapacity)
        std::abort();
    return 0;
}
