// Host system libraries bound on first use instead of at program start: the program
// starts without loading them and the libraries they pull in (libcurl and libcups bring
// some thirty more). A library is opened by its file name once for the life of the
// process; its functions are found by name and take the type of the declaration in the
// library's own header.
#pragma once

namespace platform {

// The library's handle, null when it cannot be opened. Opening it again gives the same
// handle; it is never closed.
void* OpenSystemLibrary(const char* fileName);
// The function of that name in the library, null when missing or the library is null.
void* SystemLibraryFunction(void* library, const char* name);

// Points `target` at the library's function `name`; false when it is missing.
template <typename Function>
bool BindSystemFunction(void* library, const char* name, Function*& target)
{
    target = reinterpret_cast<Function*>(SystemLibraryFunction(library, name));
    return target != nullptr;
}

}  // namespace platform
