// The device's own settings file "\Windows\qclient.ini" under the device root: plain
// UTF-8 lines of "[Section]" and "key=value" ("#" or ";" begin a comment line), names
// compared without regard to case, keys and values trimmed. It stands in for what the
// handheld's hardware layer and build would report (identifiers, platform texts) and
// holds the program's fixed keys when they are to differ from the built-in ones.
#pragma once

#include "platform/CString.h"

#include <cstdint>

namespace platform {

constexpr char16_t kDeviceSettingsFile[] = u"\\Windows\\qclient.ini";

// The value of a key, or the default when the file, the section or the key is missing.
// The file is parsed at the first call and again only after it changed (its size,
// modification time or identity), whatever the clock says against the file's time;
// callers on any thread may ask. The file, and the files
// its settings name as whom the program trusts ([Internet] TlsCaFile, [TransportDocuments]
// AuthorityCertificate), are kept from other writers from the first call (OutsideFiles.h).
CString GetDeviceSetting(const CString& section, const CString& key, const CString& defaultValue = CString());
// How many times the process has parsed the file (for tests and benchmarks).
uint64_t DeviceSettingsParses();

// The bounds on what one answer or file that is read whole may hold, where a project may
// need more than the default: the settings' `[Limits]` section. A value that is missing,
// not a number or not above zero gives the default.
// The bytes one query result holds (a local result's cells, a remote result's rows as
// they arrive).
constexpr int64_t kDefaultMaxResultBytes = 1024LL * 1024 * 1024;
int64_t MaxResultBytes();
// A positive whole number of the [Limits] section; the default when missing or not one.
int64_t LimitSetting(const char16_t* key, int64_t defaultValue);
// The values one structured import (a JSON or XML text) may hold: members, elements,
// attributes and array items.
constexpr int64_t kDefaultMaxImportValues = 2'000'000;
int64_t MaxImportValues();
// The entries (files and folders) one file listing (commands 209 and 210) looks at in all,
// its subfolders' included.
constexpr int64_t kDefaultMaxListingEntries = 1'000'000;
int64_t MaxListingEntries();
// The seconds one file listing (commands 209 and 210) may take in all: a tree whose
// every folder is slow to list ends within it however few entries each holds.
constexpr int64_t kDefaultMaxListingSeconds = 300;
int64_t MaxListingSeconds();

}  // namespace platform
