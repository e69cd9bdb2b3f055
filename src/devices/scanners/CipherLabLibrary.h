// What the CipherLab commands share inside this folder: the reader record of a page's
// application state, the check that its reader library is loaded, the entry points of that
// library looked up by name at each use, the message for a missing one, and library bytes
// taken as text within the buffer they were written to.
#pragma once

#include "devices/scanners/CipherLabReader.h"

#include <cstdint>
#include <vector>

namespace scanners {

// The name the messages about missing entry points give, whichever library is loaded.
inline constexpr const char16_t* kCipherLabMessageLibrary = u"CipherLab9xxxReaderDll_CE.dll";
inline constexpr const char16_t* kCipherLabNotConnected = u"Not connected to scanner!";
// The operations of the library's settings entry points: read ('r') and write ('w').
inline constexpr int32_t kCipherLabRead = 114;
inline constexpr int32_t kCipherLabWrite = 119;

CipherLabReaderState& CipherLabState(CMyFormDlg* page);
// The entry point of that name in the loaded library; null without a library.
void* CipherLabEntry(const CipherLabReaderState& state, const char* name);
// "Error loading <name> function from CipherLab9xxxReaderDll_CE.dll!".
CString CipherLabMissingEntry(const char* name);
// Whether the reader library is loaded; false after reporting "Not connected to scanner!"
// (-912) at the location.
bool CipherLabConnected(const CipherLabReaderState& state, const CommandArgs& args, const char16_t* location);
// The first `count` bytes of the buffer, each one character; a count from the library
// never reaches past the buffer's last byte but one.
CString CipherLabBytes(const std::vector<char>& buffer, int32_t count);

}  // namespace scanners
