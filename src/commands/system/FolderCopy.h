// Command 40: copies one file, the files matching a pattern (and matching folders whole)
// or a whole folder tree, creating missing destination folders on the way and stopping
// at the first failure. Nothing is deleted or moved.
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>

class CMyFormDlg;

// The longest destination path of a file copied from a folder (a 260-unit buffer).
constexpr int kMaxCopyPath = 259;

// 1 when the copy succeeded, 0 otherwise (the thread's last error tells why).
int CopyOneFile(const CString& source, CString destination, bool failIfExists);
// 1 on success; 0 after the error record was filled. Folders at or below the destination
// are never entered when the destination lies inside the source.
int CopyFolderTree(const CommandArgs& args, const CString& source, const CString& destination, bool failIfExists);
int CopyMatchingFiles(const CommandArgs& args, const CString& pattern, const CString& destination,
                      bool failIfExists);

int32_t CmdCopyFiles(CMyFormDlg* page, CommandArgs args);  // 40
