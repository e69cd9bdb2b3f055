// Helpers private to the digest, cipher and compression files: binary streams on
// device paths through the device file system, and stream lengths in 64 bits.
#include "foundation/CryptoSupport.h"

#include "platform/FileSystem.h"

namespace crypto_support {

FilePointer OpenFile(const CString& path, const char* mode)
{
    return FilePointer(platform::OpenFile(path, CString(mode)));
}

int64_t FileLength(std::FILE* file)
{
    if (file == nullptr)
        return -1;
    const long position = std::ftell(file);
    if (position < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long length = std::ftell(file);
    std::fseek(file, position, SEEK_SET);
    return length;
}

}  // namespace crypto_support
