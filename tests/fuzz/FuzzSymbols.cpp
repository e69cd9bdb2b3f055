// Fuzz target: the PDF417 encoder over any bytes and options (text or raw codewords),
// the Data Matrix grids, and the image size that the image size command reads through the
// host's codecs from a file of any content. An encoder that reports success has a matrix
// of the size its rows and columns give and codewords that all have a pattern.
#include "FuzzSupport.h"

#include "platform/imaging/SystemImaging.h"
#include "symbols/DataMatrixSymbol.h"
#include "symbols/Pdf417Encoder.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Holds a PDF417 encoder that reports success to its own figures: shape, bitmap size, codeword
// count and codeword range. Both encoder cases of the entry point call it after Encode, while the
// Data Matrix and image size cases make their own checks.
void CheckEncoded(const Pdf417Encoder& encoder)
{
    // A refusal is a valid outcome and promises nothing about the other fields.
    if (encoder.error != kPdf417Done)
        return;
    if (encoder.columns < 1 || encoder.columns > 30 || encoder.rows < 3 || encoder.rows > 90)
        std::abort();
    // A row has 17 modules for each data column plus 69 for the start and stop patterns and the
    // two row indicators. One column gives 86 modules, packed into 11 bytes, so 3 rows take 33
    // bytes.
    if (encoder.modulesPerRow != 17 * encoder.columns + 69 ||
        encoder.moduleBitsLength != ((encoder.modulesPerRow - 1) / 8 + 1) * encoder.rows ||
        encoder.moduleBits.size() != static_cast<size_t>(encoder.moduleBitsLength))
        std::abort();
    // The count limit also bounds the shape: 30 columns allow at most 30 rows. It must come before
    // the loop, which indexes by this count.
    if (encoder.codewordCount > 928 || encoder.codewordCount != encoder.columns * encoder.rows)
        std::abort();
    for (int32_t k = 0; k < encoder.codewordCount; ++k)
        if (encoder.codewords[k] < 0 || encoder.codewords[k] > 928)
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: {
        Pdf417Encoder encoder;
        // The raw flag is cleared so that the text below is what gets encoded.
        encoder.options = input.ConsumeIntegral<uint8_t>() & ~kPdf417RawCodewords;
        // The ranges run past both ends of what CheckEncoded accepts, so bad sizes are tried too.
        encoder.columns = input.ConsumeIntegralInRange<int32_t>(-5, 40);
        encoder.rows = input.ConsumeIntegralInRange<int32_t>(-5, 100);
        encoder.errorLevel = input.ConsumeIntegralInRange<int32_t>(-2, 10);
        encoder.aspectRatio = input.ConsumeFloatingPointInRange<float>(-1.0f, 2000.0f);
        const std::string text = input.ConsumeRemainingBytesAsString();
        // The encoder is handed a pointer into this string, so the string must outlive Encode.
        encoder.text = text.data();
        encoder.textLength = static_cast<int32_t>(text.size());
        encoder.Encode();
        CheckEncoded(encoder);
        break;
    }
    case 1: {
        Pdf417Encoder encoder;
        encoder.options = kPdf417RawCodewords | (input.ConsumeIntegral<uint8_t>() & 0x97);
        encoder.columns = input.ConsumeIntegralInRange<int32_t>(0, 31);
        encoder.rows = input.ConsumeIntegralInRange<int32_t>(0, 91);
        encoder.codewordCount = input.ConsumeIntegralInRange<int32_t>(0, 927);
        // The first codeword is PDF417's length descriptor: either it agrees with the count or it
        // is any 16-bit number.
        encoder.codewords[0] = input.ConsumeBool() ? encoder.codewordCount : input.ConsumeIntegral<int16_t>();
        // Values from -1 to 930 fall just outside the valid 0 to 928 on both sides.
        for (int32_t k = 1; k < encoder.codewordCount && k < 928; ++k)
            encoder.codewords[k] = input.ConsumeIntegralInRange<int32_t>(-1, 930);
        encoder.Encode();
        CheckEncoded(encoder);
        break;
    }
    case 2: {
        const int32_t shape = input.ConsumeBool() ? kDataMatrixSquare : kDataMatrixAnyShape;
        const std::string bytes = input.ConsumeRemainingBytesAsString();
        const DataMatrixGrid grid = EncodeDataMatrix(bytes, shape);
        if (!grid.IsEmpty() && grid.cells.size() != static_cast<size_t>(grid.width) * grid.height)
            std::abort();
        break;
    }
    default: {
        // The first call installs the device root, so it has to precede ResolvePath.
        fuzzing::DeviceRoot::Get();
        const std::string bytes = input.ConsumeRemainingBytesAsString();
        const std::filesystem::path file = platform::ResolvePath(u"\\picture.img");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is read.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        uint32_t width = 0;
        uint32_t height = 0;
        if (platform::imaging::ReadSizeThroughSystem(u"\\picture.img", width, height) && (width == 0 || height == 0))
            std::abort();
        break;
    }
    }
    return 0;
}
