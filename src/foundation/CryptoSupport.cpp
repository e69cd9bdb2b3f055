// Helpers private to the digest, cipher and compression files: plain binary file
// access by path text and the last system error's text.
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
