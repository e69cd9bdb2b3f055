// Fuzz target: Base64 and hexadecimal texts. Decoding any text stays inside its buffers,
// and what the encoders write decodes back to the same bytes.
#include "FuzzSupport.h"

#include "foundation/Base64.h"
#include "foundation/HexText.h"
#include "foundation/TextEscapes.h"

#include <cstdlib>
#include <cstring>

// One flag and a text taken from the input pass through a Base64 decode of the raw text, a Base64
// round trip of the same bytes, and then the hexadecimal conversions. Decoder, encoder and
// read-back are separate objects, so no stage inherits another's state. A broken property aborts,
// which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // The provider takes the flag from the input's last byte, so the text is the leading bytes
    // unchanged.
    const bool skip = input.ConsumeBool();
    const std::string text = input.ConsumeRemainingBytesAsString();

    Base64 decoder;
    decoder.Decode(text.data(), static_cast<int>(text.size()), skip);
    const int length = decoder.GetDecodedLength();
    if (length < 0 || length > decoder.GetDecodedCapacity())
        std::abort();
    // Copying reads the whole reported range, so a sanitizer can catch a bad length.
    const std::vector<unsigned char> bytes(decoder.GetDecodedData(), decoder.GetDecodedData() + length);
    decoder.DecodeString(text.c_str(), skip);

    // Bytes to Base64 and back.
    Base64 encoder;
    encoder.Encode(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    const std::string encoded = encoder.GetEncodedText();
    Base64 back;
    back.Decode(encoded.data(), static_cast<int>(encoded.size()), false);
    if (back.GetDecodedLength() != static_cast<int>(text.size()) ||
        std::memcmp(back.GetDecodedData(), text.data(), text.size()) != 0)
        std::abort();

    // Hexadecimal and binary texts.
    const CString unicode = CString::FromUtf8(text);
    int count = -1;
    const std::unique_ptr<unsigned char[]> parsed = HexTextToBytes(unicode, &count);
    // Two digits make a byte, rounded up: 5 units must give 3.
    if (count != (unicode.GetLength() + 1) / 2)
        std::abort();
    // Volatile keeps the compiler from dropping these reads.
    volatile unsigned char sink = 0;
    for (int index = 0; index < count; ++index)
        sink = sink ^ parsed[index];
    const CString hex = BytesToHex(text.data(), static_cast<int>(text.size()));
    int backCount = 0;
    const std::unique_ptr<unsigned char[]> again = HexTextToBytes(hex, &backCount);
    if (backCount != static_cast<int>(text.size()) ||
        (backCount > 0 && std::memcmp(again.get(), text.data(), text.size()) != 0))
        std::abort();
    // Results are ignored; these calls only have to return.
    StringToHex(unicode);
    AddToHexNumber(unicode, static_cast<int32_t>(text.size()));
    HexToBin(unicode);
    BinToHex(unicode);
    HexToText(unicode, skip);
    return 0;
}
