// Installing the embedded project from the executable's resources: the stamp check, the
// further files, keeping the terminal code across a delivered terminal database, the
// package, and the new stamp once the update has installed the package.
#include "runtime/EmbeddedProject.h"

#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "platform/FileSystem.h"
#include "platform/Resources.h"
#include "platform/WholeFile.h"
#include "runtime/Database.h"
#include "runtime/Query.h"
#include "runtime/TerminalParameters.h"

#include <cstdio>
#include <span>

namespace {

platform::Resource FindRcData(uint16_t id)
{
    return platform::FindResource(nullptr, platform::ResourceId(id), platform::ResourceId(platform::kResourceRcData));
}

// Bytes taken one per character.
CString BytesAsCharacters(std::span<const uint8_t> bytes)
{
    CString text;
    for (uint8_t byte : bytes)
        text += static_cast<char16_t>(byte);
    return text;
}

CString Utf8Resource(const platform::Resource& resource)
{
    return CString::FromUtf8(
        std::string_view(reinterpret_cast<const char*>(resource.bytes.data()), resource.bytes.size()));
}

// The most a recorded stamp holds: far more than any stamp the project tool writes.
constexpr int kMostStampBytes = 4096;

// The stamp recorded at the last install; empty when there is none, or when the file holds
// more than a stamp may (it is read no further, whatever its size: the start then installs
// again, as for a stamp that changed).
CString ReadStampFile(const CString& path)
{
    FILE* file = platform::OpenFile(path, u"rb");
    if (!file)
        return CString();
    CString stamp;
    int byte = 0;
    while ((byte = std::fgetc(file)) != EOF) {
        if (stamp.GetLength() >= kMostStampBytes) {
            stamp.Empty();
            break;
        }
        stamp += static_cast<char16_t>(byte);
    }
    std::fclose(file);
    return stamp;
}

// The program's folder with the folders above it: on the device it holds the program
// itself, on a device made by the project tool it may not exist yet, and the embedded
// project is written into it.
void MakeProgramFolder(const CString& programFolder)
{
    for (int separator = programFolder.Find(u'\\', 1); separator > 0;
         separator = programFolder.Find(u'\\', separator + 1))
        platform::CreateDirectory(programFolder.Left(separator));
    if (!programFolder.IsEmpty())
        platform::CreateDirectory(programFolder);
}

// Writes the bytes unchanged; shows the message and gives false when it cannot.
// differs: whole-files
bool WriteWholeFile(const CString& path, std::span<const uint8_t> bytes, const ShowMessageFunction& showMessage)
{
    platform::WholeFile file;
    if (!file.Create(path)) {
        if (showMessage)
            showMessage(kCreateFileError + path);
        return false;
    }
    const size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file.Stream());
    if (written != bytes.size() || !file.Commit()) {
        if (showMessage)
            showMessage(kWriteFileError + path);
        return false;
    }
    return true;
}

CString ReadTerminalCode(const CString& databaseFile)
{
    if (!FileExists(databaseFile))
        return CString();
    Database database;
    if (!database.Open(databaseFile, CString(), kDatabaseBusyTimeoutMs, false))
        return CString();
    CString code;
    {
        Query query(&database);
        code = GetTerminalParameter(&query, u"COD");
    }
    database.Close();
    return code;
}

void WriteTerminalCode(const CString& databaseFile, const CString& code)
{
    if (code.IsEmpty() || !FileExists(databaseFile))
        return;
    Database database;
    if (!database.Open(databaseFile, CString(), kDatabaseBusyTimeoutMs, false))
        return;
    {
        Query query(&database);
        SetTerminalParameter(&query, u"COD", code, false);
    }
    database.Close();
}

}  // namespace

CString DeviceWorkingFolder(const CString& programFolder)
{
    return FileExists(programFolder + u"\\Quorvel.qdb") ? programFolder : CString();
}

EmbeddedProjectResult InstallEmbeddedProject(const CString& programFolder, const ShowMessageFunction& showMessage)
{
    EmbeddedProjectResult result;
    const platform::Resource nameResource = FindRcData(kEmbeddedNameResource);
    if (!nameResource)
        return result;
    const CString name = Utf8Resource(nameResource);
    if (name.IsEmpty())
        return result;
    result.name = name;

    const CString stampFile = programFolder + u"\\" + name + u"\\" + name + u".QPT";
    const CString recordedStamp = ReadStampFile(stampFile);
    const platform::Resource stampResource = FindRcData(kEmbeddedStampResource);
    const CString executableStamp = stampResource ? BytesAsCharacters(stampResource.bytes) : CString();
    if (!recordedStamp.IsEmpty() && recordedStamp == executableStamp)
        return result;

    MakeProgramFolder(programFolder);
    const CString terminalFile = programFolder + u"\\Quorvel.qdb";
    const CString terminalCode = ReadTerminalCode(terminalFile);

    if (const platform::Resource list = FindRcData(kEmbeddedFilesResource)) {
        const CString entries = Utf8Resource(list);
        int start = 0;
        while (start < entries.GetLength()) {
            int end = entries.Find(u'\x0002', start);
            if (end < 0)
                end = entries.GetLength();
            const CString entry = entries.Mid(start, end - start);
            start = end + 1;
            if (entry.IsEmpty())
                break;
            const int field = entry.Find(u'\x0005');
            const CString idText = field < 0 ? entry : entry.Left(field);
            const CString fileName = field < 0 ? CString() : entry.Mid(field + 1);
            const auto id = static_cast<uint16_t>(StringToInt(idText) & 0xFFFF);
            const platform::Resource content = id ? FindRcData(id) : platform::Resource{};
            if (!content || content.bytes.empty())
                continue;
            if (!WriteWholeFile(programFolder + u"\\" + fileName, content.bytes, showMessage)) {
                result.failed = true;
                return result;
            }
        }
    }
    WriteTerminalCode(terminalFile, terminalCode);
    result.modeWord = u"2";

    // differs: embedded-package-working-folder
    // The package waits where the update looks for it: in \ToPDA of the folder the
    // start-up works in, which a terminal database delivered just now may have made the
    // program folder.
    const platform::Resource package = FindRcData(kEmbeddedPackageResource);
    if (package && !package.bytes.empty()) {
        const CString incoming = DeviceWorkingFolder(programFolder) + u"\\ToPDA";
        platform::CreateDirectory(incoming);
        const CString packageFile = incoming + u"\\" + name + u".QZP";
        if (!WriteWholeFile(packageFile, package.bytes, showMessage)) {
            result.failed = true;
            return result;
        }
        result.packageFile = packageFile;
        result.stampFile = stampFile;
        result.stamp = executableStamp;
    }
    return result;
}

// differs: embedded-stamp-after-update
void RecordEmbeddedStamp(const EmbeddedProjectResult& result)
{
    if (result.stampFile.IsEmpty() || FileExists(result.packageFile))
        return;
    const int separator = result.stampFile.ReverseFind(u'\\');
    if (separator > 0)
        platform::CreateDirectory(result.stampFile.Left(separator));
    std::vector<uint8_t> stampBytes;
    for (int i = 0; i < result.stamp.GetLength(); ++i)
        stampBytes.push_back(static_cast<uint8_t>(result.stamp[i] & 0xFF));
    WriteWholeFile(result.stampFile, stampBytes, ShowMessageFunction());
}
