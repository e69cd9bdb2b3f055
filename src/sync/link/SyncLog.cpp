/*
 * Adds a text as single bytes to the end of the log, opening and closing the file on each call;
 * callers supply their own line ends.
 */
#include "sync/link/SyncLog.h"

#include "platform/FileSystem.h"
#include "runtime/AppState.h"

#include <cstdio>
#include <string>

void AppendToSyncLog(const AppState& appState, const CString& text)
{
    // A configured log file takes precedence over the default name.
    const CString path = appState.folders.syncLogFile.IsEmpty() ? appState.folders.workingFolder + u"\\LogSinc.txt"
                                                                  : appState.folders.syncLogFile;
    std::FILE* file = platform::OpenFile(path, u"ab");
    if (file == nullptr)
        return;
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.GetLength()));
    for (int i = 0; i < text.GetLength(); ++i)
        bytes += static_cast<char>(text[i] & 0xFF);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}
