// The file listings: the device's files or folders matching a pattern, in one folder or
// a whole tree (`ListLocalFiles`, command 209), and the files of the open FTP connection,
// in one remote folder or its subfolders too (`ListFtpFiles`, command 210). Both append
// names relative to where the listing started to one text, with a count.
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>

class CMyFormDlg;

// How deep a listing walks below its starting folder; deeper folders fail the listing.
constexpr int kMaxListingDepth = 64;

// A listing looks at no more entries (files and folders, listed or walked through) in
// all than the settings allow (platform::MaxListingEntries), and takes no longer than
// they allow (platform::MaxListingSeconds); a tree of more, or one slower to walk, fails
// it as memory does, so that a server whose folders each hold two folders ends below
// the depth bound too, however slowly it answers.
// Types: 1 files of the tree, 2 files of the folder, 3 folders of the tree, 4 folders of
// the folder, any other value files of the tree. 1 on success, 0 after the error record
// was filled.
int ListLocalFiles(CMyFormDlg* page, int32_t& count, CString& list, const CString& pattern, const CString& prefix,
                   int type, const CString& separator, const CommandArgs& args);
int ListFtpFiles(CMyFormDlg* page, int32_t& count, CString& list, const CString& path, const CString& prefix,
                 bool recursive, const CString& separator, const CommandArgs& args);

int32_t CmdListLocalFiles(CMyFormDlg* page, CommandArgs args);  // 209
int32_t CmdListFtpFiles(CMyFormDlg* page, CommandArgs args);    // 210
