// Commit on flush: what a stream or a folder holds made lasting on storage, for the
// writers whose callers act on a write only once it would survive a power cut.
#pragma once

#include "platform/CString.h"

#include <cstdio>

namespace platform {

// Flushes the stream's buffer and waits until the file's data reached the disk. False
// (with the thread's last error) when either step failed.
bool CommitFileToStorage(std::FILE* file);
// Makes a folder's entries lasting: a file created, renamed or deleted in it.
bool CommitFolderToStorage(const CString& folder);

}  // namespace platform
