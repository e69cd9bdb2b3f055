// Fuzz target: the registry's file, read into its key tree within its bounds. Any file
// gives a tree whose keys and values can be walked, or none past the bounds; the walk
// asks every key and value it finds by index and by name.
#include "FuzzSupport.h"

#include "platform/LastError.h"
#include "platform/Registry.h"
#include "platform/SettingsBounds.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

// Walks the key's values and subkeys, at most a few levels and entries deep.
void Walk(platform::HKEY key, int depth)
{
    for (uint32_t index = 0; index < 64; ++index) {
        CString name;
        uint32_t type = 0;
        std::vector<uint8_t> data;
        if (platform::RegEnumValue(key, index, name, &type, &data) != 0)
            break;
        uint32_t size = 0;
        if (platform::RegQueryValueEx(key, name, &type, nullptr, &size) != 0 || size != data.size())
            std::abort();
    }
    if (depth == 0)
        return;
    for (uint32_t index = 0; index < 64; ++index) {
        CString name;
        if (platform::RegEnumKeyEx(key, index, name) != 0)
            break;
        platform::HKEY child{};
        if (platform::RegOpenKeyEx(key, name, platform::KEY_READ, &child) != 0)
            std::abort();
        Walk(child, depth - 1);
        platform::RegCloseKey(child);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::DeviceRoot& root = fuzzing::DeviceRoot::Get();
    std::filesystem::create_directories(root.Path() / "Windows");
    root.Write("Windows/registry.dat", data, size);
    platform::ReloadRegistry();
    std::filesystem::path file;
    const bool past = platform::RegistryPastBound(file);
    for (const platform::HKEY top : {platform::HKEY_CLASSES_ROOT, platform::HKEY_CURRENT_USER,
                                     platform::HKEY_LOCAL_MACHINE, platform::HKEY_USERS}) {
        CString name;
        const long first = platform::RegEnumKeyEx(top, 0, name);
        if (past != (first == static_cast<long>(platform::kErrorOutOfMemory)))
            std::abort();
        if (!past)
            Walk(top, 3);
    }
    return 0;
}
