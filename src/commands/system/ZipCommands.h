// The zip archive commands: add files to an archive, rebuilding it beside the old one and
// replacing it in one rename (267); extract one entry or all of them (268); list the
// entries' names (269).
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>

class CMyFormDlg;
class ZipReader;
class ZipWriter;

// Copies every entry of the archive at the path (when a file is there) into the writer,
// through the open reader, which must stay open until the writer is closed. The empty
// text on success, otherwise the message of the failure.
CString TransferZipEntries(const CString& archivePath, ZipReader& reader, ZipWriter& writer);

int32_t CmdZipAdd(CMyFormDlg* page, CommandArgs args);      // 267
int32_t CmdZipExtract(CMyFormDlg* page, CommandArgs args);  // 268
int32_t CmdZipList(CMyFormDlg* page, CommandArgs args);     // 269
