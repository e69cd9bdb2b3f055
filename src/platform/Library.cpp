// Finding a vendor library's shared object by its device name and binding its exports
// through the host's dynamic loader.
#include "platform/Library.h"

#include "platform/BuiltInLibraries.h"
#include "platform/DevicePath.h"
#include "platform/HostFiles.h"
#include "platform/LastError.h"
#include "platform/OutsideFiles.h"
#include "platform/Resources.h"
#include "platform/SystemLibrary.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace platform {
namespace {

// The entry of a folder whose name is base + ".so" or "lib" + base + ".so", letter
// case ignored; an exact spelling wins.
std::optional<std::filesystem::path> FindSharedObject(const std::filesystem::path& folder, const CString& base)
{
    const CString plain = base + u".so";
    const CString prefixed = u"lib" + base + u".so";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return std::nullopt;
    std::optional<std::string> found;
    bool exact = false;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const CString text = CString::FromUtf8(name);
        if (text.CompareNoCase(plain) != 0 && text.CompareNoCase(prefixed) != 0)
            continue;
        const bool isExact = text == plain || text == prefixed;
        if (!found || (isExact && !exact) || (isExact == exact && name < *found)) {
            found = name;
            exact = isExact;
        }
    }
    ::closedir(dir);
    if (!found)
        return std::nullopt;
    return folder / *found;
}

std::mutex g_hiddenLock;
std::vector<std::string> g_hiddenExports;

bool IsHiddenExport(const char* exportName)
{
    std::lock_guard<std::mutex> guard(g_hiddenLock);
    return std::find(g_hiddenExports.begin(), g_hiddenExports.end(), exportName) != g_hiddenExports.end();
}

// The program's built-in system libraries ("coredll" and the libraries the platform's
// layers add): each one's address is its module handle, and its exports are the
// functions registered for it. They are never unloaded.
struct SystemLibrary {
    std::string base;  // lower case, without ".dll"
    std::vector<std::pair<std::string, void*>> exports;
};

std::mutex& SystemExportsLock()
{
    static std::mutex lock;
    return lock;
}

std::deque<SystemLibrary>& SystemLibraries()
{
    static auto* libraries = new std::deque<SystemLibrary>{SystemLibrary{"coredll", {}}};  // never destroyed
    return *libraries;
}

// A library's name as names compare on the device: letter case ignored by the program's
// own rules, never the host's locale.
std::string LowerBase(CString base)
{
    return base.MakeLower().ToUtf8();
}

// Called with the lock held.
SystemLibrary* FindSystemLibrary(const std::string& base)
{
    for (SystemLibrary& library : SystemLibraries())
        if (library.base == base)
            return &library;
    return nullptr;
}

// The libraries of MakeSystemLibraryFolderless (lower case, without ".dll"); with the lock.
std::vector<std::string>& FolderlessLibraries()
{
    static auto* names = new std::vector<std::string>;  // never destroyed
    return *names;
}

// The built-in library a name stands for whatever its folder, or null.
ModuleHandle FolderlessSystemLibrary(const CString& name)
{
    CString leaf = name;
    const int separator = std::max(leaf.ReverseFind(u'\\'), leaf.ReverseFind(u'/'));
    if (separator >= 0)
        leaf = leaf.Mid(separator + 1);
    if (leaf.GetLength() > 4 && leaf.Right(4).CompareNoCase(u".dll") == 0)
        leaf = leaf.Left(leaf.GetLength() - 4);
    const std::string base = LowerBase(leaf);
    std::lock_guard<std::mutex> guard(SystemExportsLock());
    const std::vector<std::string>& names = FolderlessLibraries();
    if (std::find(names.begin(), names.end(), base) == names.end())
        return nullptr;
    return FindSystemLibrary(base);
}

SystemLibrary* SystemLibraryOf(ModuleHandle module)
{
    for (SystemLibrary& library : SystemLibraries())
        if (&library == module)
            return &library;
    return nullptr;
}

// Loads not yet matched by a free, per module.
std::mutex g_referenceLock;

std::map<ModuleHandle, int>& References()
{
    static std::map<ModuleHandle, int> references;
    return references;
}

ModuleHandle Referenced(ModuleHandle module)
{
    if (module != nullptr) {
        std::lock_guard<std::mutex> guard(g_referenceLock);
        ++References()[module];
    }
    return module;
}

void Unreferenced(ModuleHandle module)
{
    std::lock_guard<std::mutex> guard(g_referenceLock);
    const auto found = References().find(module);
    if (found != References().end() && --found->second <= 0)
        References().erase(found);
}

}  // namespace

void RegisterSystemExport(const char* exportName, void* address)
{
    RegisterSystemLibraryExport("coredll", exportName, address);
}

void RegisterSystemLibraryExport(const char* libraryName, const char* exportName, void* address)
{
    std::lock_guard<std::mutex> guard(SystemExportsLock());
    const std::string base = LowerBase(CString(libraryName));
    SystemLibrary* library = FindSystemLibrary(base);
    if (library == nullptr)
        library = &SystemLibraries().emplace_back(SystemLibrary{base, {}});
    library->exports.emplace_back(exportName, address);
}

void MakeSystemLibraryFolderless(const char* libraryName)
{
    std::lock_guard<std::mutex> guard(SystemExportsLock());
    const std::string base = LowerBase(CString(libraryName));
    std::vector<std::string>& names = FolderlessLibraries();
    if (std::find(names.begin(), names.end(), base) == names.end())
        names.push_back(base);
}

int GetLibraryReferences(ModuleHandle module)
{
    std::lock_guard<std::mutex> guard(g_referenceLock);
    const auto found = References().find(module);
    return found != References().end() ? found->second : 0;
}

void SetHiddenExports(std::vector<std::string> exportNames)
{
    std::lock_guard<std::mutex> guard(g_hiddenLock);
    g_hiddenExports = std::move(exportNames);
}

ModuleHandle LoadLibrary(const CString& name)
{
    if (ModuleHandle builtIn = FolderlessSystemLibrary(name))
        return Referenced(builtIn);
    CString base = name;
    std::optional<std::filesystem::path> file;
    if (base.FindOneOf(u"\\/") >= 0) {
        // differs: project-libraries-by-setting
        // A device folder is where routes, packages, downloads, attachments and archives
        // put files: its code runs only when the settings let a project bring its own.
        if (!ProjectLibrariesAllowed()) {
            SetLastError(kErrorAccessDenied);
            return nullptr;
        }
        file = ResolvePath(base);
    } else {
        if (base.GetLength() > 4 && base.Right(4).CompareNoCase(u".dll") == 0)
            base = base.Left(base.GetLength() - 4);
        else if (base.GetLength() > 3 && base.Right(3).CompareNoCase(u".so") == 0)
            base = base.Left(base.GetLength() - 3);
        for (const std::filesystem::path& folder : GetLibraryPath()) {
            if ((file = FindSharedObject(folder, base)))
                break;
        }
    }
    if (!file) {
        InstallBuiltInLibraries();
        std::lock_guard<std::mutex> guard(SystemExportsLock());
        if (SystemLibrary* library = FindSystemLibrary(LowerBase(base)))
            return Referenced(library);
    }
    if (!file || base.IsEmpty()) {
        SetLastError(kErrorModNotFound);
        return nullptr;
    }
    // The loader reads the library by its name: only a file (a pipe would hold the load in
    // its open for ever, a device never end).
    // differs: readers-open-files
    if (IsSpecialFile(*file)) {
        SetLastError(kErrorAccessDenied);
        return nullptr;
    }
    ModuleHandle module = ::dlopen(file->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        SetLastError(kErrorModNotFound);
    else
        ProtectFile(*file, TargetRefusal::LibraryFolder);  // its code runs in the process
    return Referenced(module);
}

void* GetProcAddress(ModuleHandle module, const char* exportName)
{
    if (!module || !exportName) {
        SetLastError(module ? kErrorInvalidParameter : kErrorInvalidHandle);
        return nullptr;
    }
    if (IsDataFileModule(module)) {
        SetLastError(kErrorProcNotFound);  // a module loaded as data runs no code
        return nullptr;
    }
    // A file writer of a host library is reached only through the platform layer.
    if (IsHiddenExport(exportName) || IsFileWriterName(exportName)) {
        SetLastError(kErrorProcNotFound);
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> guard(SystemExportsLock());
        if (SystemLibrary* library = SystemLibraryOf(module)) {
            for (const auto& [name, address] : library->exports)
                if (name == exportName)
                    return address;
            SetLastError(kErrorProcNotFound);
            return nullptr;
        }
    }
    ::dlerror();
    void* entry = ::dlsym(module, exportName);
    if (!entry) {
        SetLastError(kErrorProcNotFound);
        return nullptr;
    }
    return entry;
}

ModuleHandle AddLibraryReference(ModuleHandle module)
{
    bool held = false;
    {
        std::lock_guard<std::mutex> guard(g_referenceLock);
        held = module != nullptr && References().count(module) != 0;
    }
    if (!held || IsDataFileModule(module)) {
        SetLastError(kErrorInvalidHandle);
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> guard(SystemExportsLock());
        if (SystemLibraryOf(module) != nullptr)
            return Referenced(module);  // built in: never unloaded
    }
    // The loader counts a second open of the same file: FreeLibrary's dlclose matches it.
    link_map* map = nullptr;
    if (::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
        SetLastError(kErrorInvalidHandle);
        return nullptr;
    }
    ModuleHandle again = ::dlopen(map->l_name, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (again != module) {
        if (again != nullptr)
            ::dlclose(again);
        SetLastError(kErrorInvalidHandle);
        return nullptr;
    }
    return Referenced(again);
}

bool FreeLibrary(ModuleHandle module)
{
    if (!module) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    bool systemLibrary = false;
    {
        std::lock_guard<std::mutex> guard(SystemExportsLock());
        systemLibrary = SystemLibraryOf(module) != nullptr;
    }
    if (systemLibrary) {
        Unreferenced(module);
        return true;
    }
    if (IsDataFileModule(module))
        return FreeDataFileModule(module);
    if (::dlclose(module) != 0) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    Unreferenced(module);
    return true;
}

}  // namespace platform
