// Loading a client certificate file: its length and readability are checked, and the
// answer is always that this build does not present client certificates.
#include "commands/system/ClientCertificate.h"

#include "platform/FileSystem.h"

#include <cstdio>

CString LoadClientCertificateFile(const void*, const CString& path, const CString&)
{
    platform::FileInfo info;
    if (!platform::GetFileInfo(path, info) || info.size == 0 ||
        (info.attributes & platform::kFileAttributeDirectory) != 0)
        return u"File not found or invalid!";
    FILE* file = platform::OpenFile(path, u"rb");
    if (file == nullptr)
        return u"Unable to open file!";
    // Its first bytes show it can be read; nothing of it is used, so a file of any size is
    // read no further.
    char buffer[4096];
    (void)std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
    return u"Client certificates not supported on this version of the operating system";
}
