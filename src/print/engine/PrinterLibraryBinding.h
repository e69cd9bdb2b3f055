// What the printer library bindings share: a vendor library is loaded by its file name
// through the library path only (a folder given with the name is dropped, so a library
// that a project package put in the working folder never runs), and its entry points are
// resolved in a fixed order. Texts go to the libraries as new zero-terminated UTF-16
// buffers that live for the call.
#pragma once

#include "platform/CString.h"
#include "platform/Library.h"

#include <span>

namespace printer_libraries {

// One entry point a binding takes from its library: the name and the pointer it fills.
struct EntryPoint {
    const char* name;
    void** slot;
};

// The file name of a library path ("\Windows\GT10DLL.DLL" gives "GT10DLL.DLL").
CString LibraryFileName(const CString& path);
// Loads the library named by the path's file name from the library path; null when none.
platform::ModuleHandle LoadPrinterLibrary(const CString& path);
// Fills the slots in order: the index of the first entry point the library lacks (the
// slots are then all cleared), or -1 when it has them all.
int ResolveEntryPoints(platform::ModuleHandle module, std::span<const EntryPoint> entryPoints);

}  // namespace printer_libraries
