// Helpers private to the digest, cipher and compression files of this folder: binary
// file streams on device paths that close themselves, and the exact 64-bit length of
// an open stream.
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <cstdio>
#include <memory>

namespace crypto_support {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

// Opens a device path with a C library mode ("rb", "wb"); null when it cannot be
// opened (the last error tells why).
FilePointer OpenFile(const CString& path, const char* mode);
// The length of an open file (its position is restored), or -1.
int64_t FileLength(std::FILE* file);

}  // namespace crypto_support
