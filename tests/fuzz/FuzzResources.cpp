// Fuzz target: module resources. A module image from the fuzzer is loaded as a data file;
// its resource tree, string tables, icon groups, bitmaps and project images are read, icon
// files parsed, and resources appended to an executable found by their trailer. Anything
// malformed is refused with its error, never read past.
#include "FuzzSupport.h"

#include "platform/Library.h"
#include "platform/Resources.h"

#include <cstdlib>

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    if (const auto icons = ParseIconFile(bytes)) {
        for (const IconImage& icon : *icons)
            DecodeIconImage(icon);
    }
    DecodeBitmapResource(bytes);
    BitmapResourceToFile(bytes);

    // The same bytes as an executable that carries resources appended to it.
    const fuzzing::DeviceRoot& root = fuzzing::DeviceRoot::Get();
    root.Write("program.exe", data, size);
    if (ModuleHandle appended = LoadAppendedResources(root.Path() / "program.exe"))
        FreeDataFileModule(appended);

    ModuleHandle module = LoadLibraryFromMemory(bytes);
    if (module == nullptr)
        return 0;
    for (const ResourceEntry& entry : EnumerateResources(module)) {
        if (entry.type == ResourceId(kResourceBitmap))
            DecodeBitmapResource(entry.bytes);
        if (entry.type == ResourceId(kResourceGroupIcon)) {
            if (const auto icon = LoadIconImage(module, entry.name, 32, 32))
                DecodeIconImage(*icon);
        }
    }
    FindResource(module, ResourceId(uint16_t{1}), ResourceId(kResourceRcData));
    FindResource(module, ResourceId(u"NAME"), ResourceId(u"TYPE"));
    CString text;
    for (uint32_t id : {0u, 1u, 16u, 17u, 65535u})
        LoadString(module, id, text);
    for (int imageId : {0, 1, 2, 6553})
        FindImageResource(module, imageId);
    FreeDataFileModule(module);
    return 0;
}
