// Fuzz target: the image decoders (BMP, PCX, GIF, JPEG, PNG, and the format recognised
// from the data). A file that does not decode leaves an invalid image with its reason;
// one that does has every pixel inside its buffers and encodes again.
#include "FuzzSupport.h"

#include "platform/imaging/Image.h"

#include <cstdlib>

using namespace platform::imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint32_t formats[] = {kFormatUnknown, kFormatBmp, kFormatGif, kFormatJpeg, kFormatPng, kFormatPcx};
    if (size < 1)
        return 0;
    const uint32_t format = formats[data[0] % 6];
    RecogniseFormat(data + 1, size - 1);
    Image image;
    if (!image.Decode(data + 1, size - 1, format)) {
        if (image.IsValid())
            std::abort();
        return 0;
    }
    const long width = static_cast<long>(image.GetWidth());
    const long height = static_cast<long>(image.GetHeight());
    image.GetPixelColor(0, 0);
    image.GetPixelColor(width - 1, height - 1);
    if (image.AlphaIsValid())
        image.AlphaGet(width - 1, 0);
    if (width * height <= 64 * 64) {
        std::vector<uint8_t> out;
        image.Encode(out, format == kFormatUnknown || format == kFormatJpeg ? kFormatBmp : format);
    }
    return 0;
}
