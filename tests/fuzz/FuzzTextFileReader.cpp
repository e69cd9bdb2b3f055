// Fuzz target: the text file reader. Any file, with or without a byte-order mark, in any
// block size and with or without a key, reads to its end without giving more characters
// than it holds; UTF-8 sequences cut by a block are completed or refused.
#include "FuzzSupport.h"

#include "foundation/TextFileReader.h"
#include "platform/DevicePath.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::DeviceRoot& root = fuzzing::DeviceRoot::Get();
    FuzzedDataProvider input(data, size);
    const int blockSize = input.ConsumeIntegralInRange<int>(1, 64);
    const int mode = input.ConsumeIntegralInRange<int>(0, 3);
    const CString key = fuzzing::TakeText(input, 8);
    const std::vector<uint8_t> file = input.ConsumeRemainingBytes<uint8_t>();
    const CString path = root.Write("text.txt", file.data(), file.size());

    TextFileReader reader(blockSize);
    const bool keyed = (mode & 1) != 0 && !key.IsEmpty();
    reader.SetKey(key);
    reader.SetKeyed(keyed);
    if ((mode & 2) != 0) {
        if (reader.OpenBinary(path) != 1)
            return 0;
        unsigned char byte = 0;
        size_t count = 0;
        while (reader.ReadByte(byte) == 1)
            if (++count > file.size())
                std::abort();
        CString text;
        reader.ReadChars(blockSize, text);
    } else {
        if (reader.Open(path) != 1)
            return 0;
        char16_t unit = 0;
        size_t count = 0;
        while (reader.ReadChar(unit) == 1)
            if (++count > file.size())
                std::abort();  // never more units than bytes
        reader.IsEndOfFile();
    }
    reader.Close();

    // The UTF-8 block reader on its own, with a buffer of a few units.
    std::FILE* stream = std::fopen(platform::ResolvePath(path).c_str(), "rb");
    if (stream != nullptr) {
        std::vector<char16_t> buffer(static_cast<size_t>(blockSize));
        int count = 0;
        size_t total = 0;
        while (ReadUtf8Block(stream, buffer.data(), blockSize, count) == 1 && count > 0) {
            if (count > blockSize)
                std::abort();
            total += static_cast<size_t>(count);
            if (total > file.size())
                std::abort();
        }
        std::fclose(stream);
    }
    return 0;
}
