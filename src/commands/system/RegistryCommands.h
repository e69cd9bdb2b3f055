// The registry commands: read one value as its type number and text (238) and write one
// value from a type number and text, creating the key path first (239). One path text
// names root, key path and value name.
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/CString.h"
#include "platform/Registry.h"

#include <cstdint>

class CMyFormDlg;

// A registry path text cut into its parts: the root text before the first backslash,
// the value name after the last one and the key path between them.
struct RegistryPath {
    CString root;
    CString keyPath;
    CString valueName;
};
RegistryPath SplitRegistryPath(const CString& path);
// The predefined key of a root name (four names, any case); false for any other.
bool RegistryRootOf(const CString& root, platform::HKEY* key);

int32_t CmdRegistryGetValue(CMyFormDlg* page, CommandArgs args);  // 238
int32_t CmdRegistrySetValue(CMyFormDlg* page, CommandArgs args);  // 239
