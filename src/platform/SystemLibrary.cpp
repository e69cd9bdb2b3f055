// Opening host system libraries on first use and finding their functions (dlopen, dlsym).
#include "platform/SystemLibrary.h"

#include <dlfcn.h>

namespace platform {

void* OpenSystemLibrary(const char* fileName)
{
    return dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

void* SystemLibraryFunction(void* library, const char* name)
{
    return library != nullptr ? dlsym(library, name) : nullptr;
}

}  // namespace platform
