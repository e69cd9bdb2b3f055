// The device's folders on the host. Every device path ("\ToPDA\x.txt", "/Windows/a.lnk",
// "Quorvel.qdb") lies under one host folder, the device root; this file resolves device
// paths to host paths the way the device's file system names files (case ignored, "\"
// and "/" alike, never above the root) and maps host paths back. It also keeps the
// program's own device path, the working folder rule and the start-up options.
#pragma once

#include "platform/CString.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The device root: the --device-root option, else QCLIENT_DEVICE_ROOT, else
// $XDG_DATA_HOME/qclient/device (or ~/.local/share/qclient/device); created when missing.
std::filesystem::path GetDeviceRoot();
void SetDeviceRoot(const std::filesystem::path& root);

// Installs a device root for the lifetime of this object (tests), then restores the
// previous one. The folder must exist.
class ScopedDeviceRoot {
public:
    explicit ScopedDeviceRoot(const std::filesystem::path& root);
    ~ScopedDeviceRoot();
    ScopedDeviceRoot(const ScopedDeviceRoot&) = delete;
    ScopedDeviceRoot& operator=(const ScopedDeviceRoot&) = delete;

private:
    std::filesystem::path m_previous;
    bool m_hadPrevious;
};

// The host's bytes for a device name or path: its UTF-8 form, made here alone. None when
// the host cannot hold it: a U+0000 (where every host name ends, so that the system call
// would get a shorter name than the one judged) or a surrogate without its pair (which has
// no UTF-8 form, and would become another name's U+FFFD). Every other unit, U+0001 to
// U+001F and U+FFFF among them, is a byte sequence a host name holds.
std::optional<std::string> HostBytes(const CString& text);

// The host path of a device path. Existing names are found without regard to case
// (the exact spelling wins when several match); names that do not exist keep the
// caller's spelling; ".." stops at the root; a path without a leading separator is
// relative to the root. A device path the host cannot hold (HostBytes) gives the refused
// path: one no system call takes (longer than any path the kernel accepts, so every call
// on it fails with ENAMETOOLONG), which names no file, below the root as far as any
// comparison of names can tell.
std::filesystem::path ResolvePath(const CString& devicePath);
// Whether the host path is the refused path ResolvePath gives, or a path below it.
bool IsRefusedHostPath(const std::filesystem::path& hostPath);
// The device path of a host path below the root ("\" for the root itself); empty when
// the host path lies outside the root.
CString ToDevicePath(const std::filesystem::path& hostPath);
// The device path in its plain form: "\" separators, no doubled or trailing ones, "."
// and ".." applied ("\" for the root).
CString NormalizeDevicePath(const CString& devicePath);

// The device path of the running executable: "\Program Files\Quorvel\qclient.exe"
// unless --program-path or QCLIENT_PROGRAM_PATH says otherwise.
CString GetModuleFileName();
void SetModuleFileName(const CString& devicePath);

// The device's Program Files folder, as the system names it ("\Program Files" unless
// SetProgramFilesFolder says otherwise); false when the device names none.
bool GetProgramFilesFolder(CString& folder);
// Tests: the folder the device names, or none (std::nullopt).
void SetProgramFilesFolder(std::optional<CString> folder);

// The working folder: the program folder when it holds "Quorvel.qdb", else the root,
// given as the empty text so that working folder + "\x" names "\x".
CString GetWorkingFolder();

// The host folders searched for libraries loaded by name: --library-path or
// QCLIENT_LIBRARY_PATH (':'-separated), else the executable's own host folder, after the
// device's "\Windows" folder only when "[Device] ProjectLibraries=1" of the device settings
// lets a project bring its own vendor libraries (files from outside can land there).
std::vector<std::filesystem::path> GetLibraryPath();
void SetLibraryPath(const std::vector<std::filesystem::path>& folders);
// Tests: the library path as the options and the environment give it again.
void ResetLibraryPath();

// Whether a word of the command line is an option ("--name", "-h": any word of more
// than one character that starts with "-"): such a word is never taken as the value of
// the option before it, which then has none; "--name=-value" gives such a value.
bool IsOptionWord(const char* word);

// Reads and removes the platform's start-up options (--device-root DIR,
// --program-path PATH, --library-path LIST, each also as --name=value) from the
// command line and returns the remaining arguments, program name first. An option
// without a value (the last word, an empty word, or one followed by an option word) stays
// among them.
// The device root it names is not made here: see PrepareDeviceRoot.
std::vector<std::string> ApplyStartupOptions(int argc, char** argv);

// Checks the device root before a program uses it: false with the reason in `problem`
// when it is not a folder, cannot be made, or is a folder this user may not read, enter
// or write in; `created` tells that it was missing and has
// been made now (the program says so).
bool PrepareDeviceRoot(std::string& problem, bool& created);

}  // namespace platform
