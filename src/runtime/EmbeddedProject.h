// The project an executable may carry in its own resources: RCDATA 10 its name, 11 its
// package, 12 the install stamp, 13 a list of further files (U+0002 between entries,
// U+0005 between a resource id and a file name). When the stamp differs from the one
// recorded in <program folder>\<name>\<name>.QPT the further files go to the program
// folder, the package to \ToPDA of the folder the device's projects are kept in, and the
// start-up runs the project update first; the stamp is recorded once the update took it.
#pragma once

#include "platform/CString.h"
#include "runtime/Variables.h"

#include <cstdint>

constexpr uint16_t kEmbeddedNameResource = 10;
constexpr uint16_t kEmbeddedPackageResource = 11;
constexpr uint16_t kEmbeddedStampResource = 12;
constexpr uint16_t kEmbeddedFilesResource = 13;

inline constexpr const char16_t* kCreateFileError = u"Error creating file!\r\n";
inline constexpr const char16_t* kWriteFileError = u"Error writing to file!\r\n";

struct EmbeddedProjectResult {
    CString name;        // empty without an embedded project
    CString modeWord;    // "2" after an installation, else empty
    bool failed = false; // a file could not be written (its message was shown): the launcher ends
    // After an installation that wrote the package: where it waits for the update, and the
    // stamp file with the executable's stamp that RecordEmbeddedStamp writes.
    CString packageFile;
    CString stampFile;
    CString stamp;
};

// The folder the device's projects, \ToPDA and the terminal configuration database are
// kept in: the program folder when it holds Quorvel.qdb, else the root ("").
CString DeviceWorkingFolder(const CString& programFolder);

// Looks for the embedded project in the running executable's resources and installs it
// when its stamp is new. `programFolder` is the executable's folder ("" for the root).
EmbeddedProjectResult InstallEmbeddedProject(const CString& programFolder, const ShowMessageFunction& showMessage);

// Records the stamp of an installation once the update has taken its package away
// (installed it); a package still waiting means the update failed, and the next start
// installs again. Nothing is reported when the stamp file cannot be written.
void RecordEmbeddedStamp(const EmbeddedProjectResult& result);
