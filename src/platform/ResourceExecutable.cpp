// The running executable's own resources. Our executable is an ELF file, so its
// resources travel as a resource-only module appended to it, found through a 16-byte
// trailer at the very end of the file: the module's size (64-bit little-endian) and
// the eight bytes "QCLRES01". Tools that rewrite the executable (strip) drop the
// appended bytes, so resources are appended last.
#include "platform/Resources.h"

#include "platform/LastError.h"
#include "platform/OutsideFiles.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>

namespace platform {
namespace {

constexpr char kMagic[8] = {'Q', 'C', 'L', 'R', 'E', 'S', '0', '1'};
constexpr uint64_t kTrailerSize = 16;

// Where appended resources lie in a host file.
struct Appended {
    uint64_t fileSize = 0;
    uint64_t moduleSize = 0;
    bool present = false;
    bool valid = true;  // the trailer's size fits the file
};

// Reads the trailer; false with last error when the file cannot be read.
bool ReadTrailer(std::ifstream& in, Appended& appended)
{
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (!in || size < 0)
        return false;
    appended.fileSize = static_cast<uint64_t>(size);
    if (appended.fileSize < kTrailerSize)
        return true;
    char trailer[kTrailerSize];
    in.seekg(static_cast<std::streamoff>(appended.fileSize - kTrailerSize));
    if (!in.read(trailer, kTrailerSize))
        return false;
    if (std::memcmp(trailer + 8, kMagic, sizeof kMagic) != 0)
        return true;
    appended.present = true;
    for (int i = 7; i >= 0; --i)
        appended.moduleSize = appended.moduleSize << 8 | static_cast<uint8_t>(trailer[i]);
    appended.valid = appended.moduleSize <= appended.fileSize - kTrailerSize;
    return true;
}

bool ReadTrailer(const std::filesystem::path& hostPath, Appended& appended)
{
    std::ifstream in(hostPath, std::ios::binary);
    if (!in || !ReadTrailer(in, appended)) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

std::mutex g_executableMutex;
std::filesystem::path g_executableFile;  // empty: the running executable
bool g_executableLoaded = false;
ModuleHandle g_executableModule = nullptr;
uint32_t g_executableError = kErrorResourceDataNotFound;

}  // namespace

ModuleHandle LoadAppendedResources(const std::filesystem::path& hostPath)
{
    std::ifstream in(hostPath, std::ios::binary);
    Appended appended;
    if (!in || !ReadTrailer(in, appended)) {
        SetLastError(kErrorModNotFound);
        return nullptr;
    }
    if (!appended.present) {
        SetLastError(kErrorResourceDataNotFound);
        return nullptr;
    }
    if (!appended.valid) {
        SetLastError(kErrorBadExeFormat);
        return nullptr;
    }
    std::vector<uint8_t> image;
    try {
        image.resize(static_cast<size_t>(appended.moduleSize));
    } catch (const std::bad_alloc&) {
        SetLastError(kErrorNotEnoughMemory);
        return nullptr;
    }
    in.seekg(static_cast<std::streamoff>(appended.fileSize - kTrailerSize - appended.moduleSize));
    if (!in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()))) {
        SetLastError(kErrorReadFault);
        return nullptr;
    }
    return LoadLibraryFromMemory(image);
}

ModuleHandle GetExecutableResources()
{
    std::lock_guard lock(g_executableMutex);
    if (!g_executableLoaded) {
        g_executableModule =
            LoadAppendedResources(g_executableFile.empty() ? std::filesystem::path("/proc/self/exe") : g_executableFile);
        g_executableError = g_executableModule ? kErrorSuccess : GetLastError();
        g_executableLoaded = true;
    }
    if (!g_executableModule)
        SetLastError(g_executableError);
    return g_executableModule;
}

void SetExecutableFile(const std::filesystem::path& hostPath)
{
    // The module loaded before is kept: resources handed out from it stay readable.
    std::lock_guard lock(g_executableMutex);
    g_executableFile = hostPath;
    g_executableLoaded = false;
    g_executableModule = nullptr;
}

bool RemoveAppendedResources(const std::filesystem::path& hostPath)
{
    Appended appended;
    if (!ReadTrailer(hostPath, appended))
        return false;
    if (!appended.present)
        return true;
    if (RefuseProtectedTarget(hostPath) != TargetRefusal::None)
        return false;
    if (!appended.valid) {
        SetLastError(kErrorBadExeFormat);
        return false;
    }
    std::error_code error;
    std::filesystem::resize_file(hostPath, appended.fileSize - kTrailerSize - appended.moduleSize, error);
    if (error) {
        SetLastError(ErrorFromErrno(error.value()));
        return false;
    }
    return true;
}

bool AppendResources(const std::filesystem::path& hostPath, const ResourceWriter& resources)
{
    if (RefuseProtectedTarget(hostPath) != TargetRefusal::None || !RemoveAppendedResources(hostPath))
        return false;
    const std::vector<uint8_t> image = resources.Build();
    char trailer[kTrailerSize];
    for (int i = 0; i < 8; ++i)
        trailer[i] = static_cast<char>(static_cast<uint64_t>(image.size()) >> (8 * i));
    std::copy(std::begin(kMagic), std::end(kMagic), trailer + 8);
    std::ofstream out(hostPath, std::ios::binary | std::ios::app);
    if (!out) {
        SetLastErrorFromErrno();
        return false;
    }
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    out.write(trailer, kTrailerSize);
    out.close();
    if (!out) {
        SetLastError(kErrorWriteFault);
        return false;
    }
    return true;
}

}  // namespace platform
