// Libraries loaded by their device file name. "M3Scanner.dll" names the shared object
// "M3Scanner.so" or "libM3Scanner.so" (base name compared without regard to case) in
// one of the folders of the library path (DevicePath.h); exports are found by name.
#pragma once

#include "platform/CString.h"

#include <string>
#include <vector>

namespace platform {

// An opaque handle of a loaded library; null when none.
using ModuleHandle = void*;

// Null with last error 126 when no such library can be loaded. A name that holds a
// separator is taken as a device path to the file itself, loaded only when the settings
// let a project bring its own libraries (ProjectLibrariesAllowed; else last error 5).
ModuleHandle LoadLibrary(const CString& name);
// Null with last error 127 when the export is missing or the module was loaded as a
// data file (Resources.h), 6 for a null handle.
void* GetProcAddress(ModuleHandle module, const char* exportName);
// True when the library (or a module loaded as a data file) was released.
bool FreeLibrary(ModuleHandle module);
// Another reference of a library this program loaded, freed with FreeLibrary of its own:
// the library stays loaded until every reference is freed (a thread that may outlive its
// owner keeps the code it runs). Null with last error 6 for a module that is no library
// loaded and held now (a data file included).
ModuleHandle AddLibraryReference(ModuleHandle module);

// The system library "coredll.dll": when no file of that name is on the library path,
// loading it gives the program's own system module, whose exports are the functions the
// platform's layers register here under the system's names (the window layer's keyboard
// hooks, for instance). Freeing it always succeeds.
void RegisterSystemExport(const char* exportName, void* address);
// The same for another built-in system library ("Toolhelp.dll" names "Toolhelp"): it is
// made by its first export and loads by its name when no file of that name is found.
void RegisterSystemLibraryExport(const char* libraryName, const char* exportName, void* address);
// Makes a built-in system library stand for its name in every folder: a load of that
// file name, with any folder or none, gives the built-in library even when a file of
// that name exists, so nothing of that name is ever loaded from a project's folder.
void MakeSystemLibraryFolderless(const char* libraryName);

// Tests: the exports named here are missing from every library (GetProcAddress gives
// null with 127), so a test can show how a driver reports each missing export. An empty
// list hides none.
void SetHiddenExports(std::vector<std::string> exportNames);

// The references the program holds on a loaded module: loads not yet matched by a free.
int GetLibraryReferences(ModuleHandle module);

}  // namespace platform
