// Commit on flush through fsync(2) of the stream's descriptor and of the folder.
#include "platform/StorageCommit.h"

#include "platform/DevicePath.h"
#include "platform/LastError.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

// Syncing a file does not make its name in the folder lasting, so a new or renamed file needs both
// calls.
bool CommitFileToStorage(std::FILE* file)
{
    // fsync sees only what has left the stream's buffer, so fflush comes first.
    if (file == nullptr || std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

bool CommitFolderToStorage(const CString& folder)
{
    const int descriptor = ::open(ResolvePath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        SetLastErrorFromErrno();
        return false;
    }
    const bool synced = ::fsync(descriptor) == 0;
    // The error is saved before close, which may overwrite errno.
    if (!synced)
        SetLastErrorFromErrno();
    ::close(descriptor);
    return synced;
}

}  // namespace platform
