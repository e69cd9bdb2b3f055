// Fuzz target: compressed files of the synchronisation link, LZMA "alone" files and the
// ZIP fallback. A file that does not unpack gives a message and leaves no target file.
#include "FuzzSupport.h"

#include "foundation/CompressedFile.h"
#include "platform/DevicePath.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::DeviceRoot& root = fuzzing::DeviceRoot::Get();
    if (size < 1)
        return 0;
    const int method = (data[0] & 1) != 0 ? kCompressionLzma : 1;
    const CString source = root.Write("packed.bin", data + 1, size - 1);
    const std::filesystem::path target = root.Path() / "unpacked.bin";
    std::error_code ignored;
    std::filesystem::remove(target, ignored);
    const CString message = UncompressFile(method, source, u"\\unpacked.bin");
    if (!message.IsEmpty() && std::filesystem::exists(target))
        std::abort();
    return 0;
}
