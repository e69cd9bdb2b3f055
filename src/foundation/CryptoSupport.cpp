// Helpers private to the digest, cipher and compression files: byte forms of texts,
// hexadecimal digits and plain binary file access by path text.
#include "foundation/CryptoSupport.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace crypto_support {

namespace {

std::string NativePath(const CString& path)
{
    return path.ToUtf8();
}

}  // namespace

std::string LowBytesOfText(const CString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.GetLength()));
    for (char16_t unit : text.View())
        bytes.push_back(static_cast<char>(unit & 0xFF));
    return bytes;
}

CString TextOfBytes(const void* bytes, size_t count)
{
    std::u16string units;
    units.reserve(count);
    const auto* b = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i)
        units.push_back(static_cast<char16_t>(b[i]));
    return CString(std::move(units));
}

CString HexOfBytes(const void* bytes, size_t count, bool upperCase)
{
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::u16string units;
    units.reserve(2 * count);
    const auto* b = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        units.push_back(static_cast<char16_t>(digits[b[i] >> 4]));
        units.push_back(static_cast<char16_t>(digits[b[i] & 0x0F]));
    }
    return CString(std::move(units));
}

FilePointer OpenFile(const CString& path, const char* mode)
{
    if (path.IsEmpty())
        return nullptr;
    return FilePointer(std::fopen(NativePath(path).c_str(), mode));
}

int64_t FileLength(std::FILE* file)
{
    struct stat info {};
    if (file == nullptr || fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return static_cast<int64_t>(info.st_size);
}

bool FileExists(const CString& path)
{
    struct stat info {};
    return !path.IsEmpty() && lstat(NativePath(path).c_str(), &info) == 0;
}

bool DeleteFile(const CString& path)
{
    return ::unlink(NativePath(path).c_str()) == 0;
}

CString LastErrorText()
{
    const int code = errno;
    return CString::Formatted(u"%s(%d)", std::strerror(code), code);
}

}  // namespace crypto_support
