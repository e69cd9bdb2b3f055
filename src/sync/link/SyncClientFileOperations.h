// The single file operations of the sync client, each one connection: SENDFILE ("35"),
// GETFILE ("36", answered by a file or "37"), LISTFILES ("38", answered by "39" or "37")
// and PRINTPDF ("22", answered by "23"). Here: the file function a caller's write mode
// selects.
#pragma once

#include "platform/CString.h"

namespace synclink {

// Write mode 1 gives "R" (replace), 2 "A" (append), any other "C" (copy beside).
CString FileFunctionOfWriteMode(int writeMode);

}  // namespace synclink
