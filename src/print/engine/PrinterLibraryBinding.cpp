// Loading a printer library by its file name and resolving its entry points in order.
#include "print/engine/PrinterLibraryBinding.h"

#include "foundation/Files.h"

#include <algorithm>

namespace printer_libraries {

CString LibraryFileName(const CString& path)
{
    const int separator = std::max(path.ReverseFind(u'\\'), path.ReverseFind(u'/'));
    return path.Mid(separator + 1);
}

// A project package can put files beside the program: a vendor library is taken by its
// name from the library path only.
// differs: printer-libraries-from-library-path
platform::ModuleHandle LoadPrinterLibrary(const CString& path)
{
    const CString name = LibraryFileName(path);
    if (name.IsEmpty())
        return nullptr;
    return LoadLibraryByName(name);
}

int ResolveEntryPoints(platform::ModuleHandle module, std::span<const EntryPoint> entryPoints)
{
    for (size_t i = 0; i < entryPoints.size(); ++i) {
        *entryPoints[i].slot = platform::GetProcAddress(module, entryPoints[i].name);
        if (*entryPoints[i].slot == nullptr) {
            for (const EntryPoint& entry : entryPoints)
                *entry.slot = nullptr;
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace printer_libraries
