// Helpers private to the digest, cipher and compression files of this folder: opening,
// measuring and deleting files by the runtime's path texts and the text of the last
// system error. They stand in for the device file system until it serves them.
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace crypto_support {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

// Opens a file with a C library mode ("rb", "wb", "ab"); null when it cannot be opened.
FilePointer OpenFile(const CString& path, const char* mode);
// The length of an open file (its position is restored), or -1.
int64_t FileLength(std::FILE* file);
bool FileExists(const CString& path);
bool DeleteFile(const CString& path);
// The text of the last system error: its message and "(" code ")".
CString LastErrorText();

}  // namespace crypto_support
