// Finding a vendor library's shared object by its device name and binding its exports
// through the host's dynamic loader; the built-in libraries, whose exports are functions
// of the program itself; and the count of references each loaded module has.
#include "platform/Library.h"

#include "platform/DevicePath.h"
#include "platform/LastError.h"
#include "platform/Resources.h"

#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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

// A library linked into the program; its handle is the address of its record.
struct BuiltinLibrary {
    CString base;  // the name without its ".dll" ending
    std::vector<BuiltinExport> exports;
};

std::mutex g_builtinLock;

std::list<BuiltinLibrary>& Builtins()
{
    static std::list<BuiltinLibrary> libraries;  // stable addresses: they are the handles
    return libraries;
}

BuiltinLibrary* FindBuiltin(const CString& base)
{
    std::lock_guard<std::mutex> guard(g_builtinLock);
    for (BuiltinLibrary& library : Builtins())
        if (library.base.CompareNoCase(base) == 0)
            return &library;
    return nullptr;
}

const BuiltinLibrary* AsBuiltin(ModuleHandle module)
{
    std::lock_guard<std::mutex> guard(g_builtinLock);
    for (const BuiltinLibrary& library : Builtins())
        if (&library == module)
            return &library;
    return nullptr;
}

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

CString BaseName(const CString& name)
{
    if (name.GetLength() > 4 && name.Right(4).CompareNoCase(u".dll") == 0)
        return name.Left(name.GetLength() - 4);
    if (name.GetLength() > 3 && name.Right(3).CompareNoCase(u".so") == 0)
        return name.Left(name.GetLength() - 3);
    return name;
}

}  // namespace

void RegisterBuiltinLibrary(const CString& name, std::vector<BuiltinExport> exports)
{
    const CString base = BaseName(name);
    std::lock_guard<std::mutex> guard(g_builtinLock);
    for (BuiltinLibrary& library : Builtins()) {
        if (library.base.CompareNoCase(base) == 0) {
            library.exports = std::move(exports);
            return;
        }
    }
    Builtins().push_back(BuiltinLibrary{base, std::move(exports)});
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
    CString base = name;
    std::optional<std::filesystem::path> file;
    if (base.FindOneOf(u"\\/") >= 0) {
        file = ResolvePath(base);
    } else {
        base = BaseName(base);
        if (BuiltinLibrary* builtin = FindBuiltin(base))
            return Referenced(builtin);
        for (const std::filesystem::path& folder : GetLibraryPath()) {
            if ((file = FindSharedObject(folder, base)))
                break;
        }
    }
    if (!file || base.IsEmpty()) {
        SetLastError(kErrorModNotFound);
        return nullptr;
    }
    ModuleHandle module = ::dlopen(file->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        SetLastError(kErrorModNotFound);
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
    if (IsHiddenExport(exportName)) {
        SetLastError(kErrorProcNotFound);
        return nullptr;
    }
    if (const BuiltinLibrary* builtin = AsBuiltin(module)) {
        for (const BuiltinExport& entry : builtin->exports)
            if (std::string_view(entry.name) == exportName)
                return entry.entry;
        SetLastError(kErrorProcNotFound);
        return nullptr;
    }
    ::dlerror();
    void* entry = ::dlsym(module, exportName);
    if (!entry) {
        SetLastError(kErrorProcNotFound);
        return nullptr;
    }
    return entry;
}

bool FreeLibrary(ModuleHandle module)
{
    if (!module) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    if (IsDataFileModule(module))
        return FreeDataFileModule(module);
    if (AsBuiltin(module) != nullptr) {
        Unreferenced(module);
        return true;
    }
    if (::dlclose(module) != 0) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    Unreferenced(module);
    return true;
}

}  // namespace platform
