// Whole-file reads and the by-name library binding, over the platform's file and
// library layers.
#include "foundation/Files.h"

#include "platform/DevicePath.h"
#include "platform/FileSystem.h"
#include "platform/FileLength.h"
#include "platform/Threads.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <new>
#include <string>

// A path that already ends in a backslash comes back as it is, so repeated calls never double it;
// a forward slash at the end does not count and still gets one appended.
CString EnsureTrailingBackslash(const CString& path)
{
    if (!path.IsEmpty() && path[path.GetLength() - 1] == u'\\')
        return path;
    return path + u"\\";
}

platform::ModuleHandle LoadLibraryByName(const CString& fileName)
{
    return platform::LoadLibrary(fileName);
}

void* GetProcAddressByName(platform::ModuleHandle module, const CString& exportName)
{
    if (!module)
        return nullptr;
    return platform::GetProcAddress(module, exportName.ToUtf8().c_str());
}

// Zero stands alike for an empty file, one that cannot be opened and one that cannot be measured.
uint64_t GetFileLength64(const CString& path)
{
    FILE* file = platform::OpenFile(path, u"rb");
    if (!file)
        return 0;
    uint64_t length = 0;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        // ftello gives -1 on failure; testing the sign before the cast keeps that from becoming a
        // huge unsigned length.
        const long long end = ::ftello(file);
        if (end > 0)
            length = static_cast<uint64_t>(end);
    }
    std::fclose(file);
    return length;
}

uint64_t StreamLength(std::FILE* stream)
{
    // The position is taken before the seek to the end, so it can be restored afterwards; a stream
    // that cannot tell its position is left unmoved.
    const long long at = ::ftello(stream);
    if (at < 0 || std::fseek(stream, 0, SEEK_END) != 0)
        return 0;
    const long long end = ::ftello(stream);
    ::fseeko(stream, at, SEEK_SET);
    return end > 0 ? static_cast<uint64_t>(end) : 0;
}

bool AppendStreamInPieces(std::FILE* stream, size_t count, std::string& bytes)
{
    constexpr size_t kPieceBytes = size_t{4} << 20;
    // The target counts bytes already held: 10 held and 5 asked for stop the loop at 15.
    const size_t total = bytes.size() + count;
    bytes.reserve(total);
    while (bytes.size() < total) {
        platform::ThrowIfRunEnding();
        const size_t start = bytes.size();
        // The last piece shrinks to what remains: 10 MiB are read as 4, 4 and 2 MiB.
        const size_t piece = std::min(kPieceBytes, total - start);
        bytes.resize(start + piece);
        const size_t got = std::fread(bytes.data() + start, 1, piece, stream);
        if (got < piece) {
            // Drops the tail that resize added but the read did not fill; the bytes that did
            // arrive stay appended.
            bytes.resize(start + got);
            return false;
        }
    }
    return true;
}

uint32_t GetFileLength(const CString& path)
{
    // A file of 2^32 + 5 bytes gives 5 here.
    return static_cast<uint32_t>(GetFileLength64(path));
}

unsigned char* ReadFileToBuffer(const CString& path, uint32_t* length)
{
    const uint64_t size = GetFileLength64(path);
    // differs: whole-read-past-4gib
    if (size > std::numeric_limits<uint32_t>::max())
        return nullptr;  // the low 32 bits alone would read a short, wrong buffer
    const auto n = static_cast<size_t>(size);
    // One byte is allocated for an empty file, so null still means failure.
    auto* buffer = new (std::nothrow) unsigned char[n == 0 ? 1 : n];
    if (!buffer)
        return nullptr;
    FILE* file = platform::OpenFile(path, u"rb");
    if (!file) {
        delete[] buffer;
        return nullptr;
    }
    const size_t got = n == 0 ? 0 : std::fread(buffer, 1, n, file);
    std::fclose(file);
    // Catches a read error or a file that shrank since it was measured; bytes added since then are
    // not read.
    if (got != n) {
        delete[] buffer;
        return nullptr;
    }
    if (length)
        *length = static_cast<uint32_t>(n);
    return buffer;
}

void DiscardFailedWrite(const CString& path, std::optional<uint64_t> lengthBefore)
{
    std::error_code error;
    const std::filesystem::path host = platform::ResolvePath(path);
    // With the error code given, a failed status query yields false instead of throwing, and
    // nothing is touched.
    if (!std::filesystem::is_regular_file(host, error))
        return;
    if (lengthBefore)
        platform::CutFileToLength(path, *lengthBefore);
    else
        platform::DeleteFile(path);
}
