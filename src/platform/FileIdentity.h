// Whether two device paths name one file: different spellings (letter case, "." and ".."
// parts, links) of the same file are told apart from two files by the file's identity
// on its device, not by its name.
#pragma once

#include "platform/CString.h"

namespace platform {

// True when both paths name one existing file or folder.
bool IsSameFile(const CString& first, const CString& second);
// True when the first path is a name of its own (a regular file's entry, not a link) of the
// file the second path names, in another folder or under another name than the second's
// entry: a hard link.
bool IsOtherNameOfFile(const CString& name, const CString& file);

}  // namespace platform
