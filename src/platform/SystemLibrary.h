// Host system libraries bound on first use instead of at program start: the program
// starts without loading them and the libraries they pull in (libcurl and libcups bring
// some thirty more; sound, Bluetooth, capture, scripts, PDF, symbols, archives and JSON
// some twenty). A library is opened by its file name once for the life of the process;
// its functions are found by name and take the type of the declaration in the library's
// own header. A library that is missing or lacks one of its functions gives no table:
// the command that needs it fails as on a device without it.
#pragma once

#include <type_traits>

namespace platform {

// The library's handle, null when it cannot be opened. Opening it again gives the same
// handle; it is never closed.
void* OpenSystemLibrary(const char* fileName);
// The function of that name in the library, null when missing or the library is null,
// and null for a name IsFileWriterName refuses.
void* SystemLibraryFunction(void* library, const char* name);

// Whether a library function of that name creates, writes or removes files by itself
// (the C library's file and process calls, the libraries' writers) or finds functions by
// name (dlsym): the loaders (SystemLibraryFunction, GetProcAddress) never resolve it, so
// that a name made at run time cannot reach past the platform's file guard. The archive
// and PDF writers the program binds itself are not refused: their callers are few and
// checked by name.
bool IsFileWriterName(const char* name);

// Tests: a library of that file name bound through BoundSystemLibrary counts as missing
// while it is refused, whether it was bound before or not (its table is null), as on a
// device without it. `refused` false gives it back.
void RefuseSystemLibraryForTests(const char* fileName, bool refused);
// Whether the tests refuse the library now; false at once while they refuse none.
bool IsSystemLibraryRefused(const char* fileName);

// Points `target` at the library's function `name`; false when it is missing.
template <typename Function>
bool BindSystemFunction(void* library, const char* name, Function*& target)
{
    target = reinterpret_cast<Function*>(SystemLibraryFunction(library, name));
    return target != nullptr;
}

// The table of a library's functions, bound the first time it is asked for by
// `bind(handle, table)` (true when every function was found); null when the library or
// one of its functions is missing. Each Table type is bound once per process.
template <typename Table, typename Bind>
const Table* BoundSystemLibrary(const char* fileName, Bind bind)
{
    static const Table* const bound = [&]() -> const Table* {
        static Table table;
        void* handle = OpenSystemLibrary(fileName);
        return handle != nullptr && bind(handle, table) ? &table : nullptr;
    }();
    return IsSystemLibraryRefused(fileName) ? nullptr : bound;
}

// For a library whose header calls its functions from macros and inline functions: the
// program defines each function it uses under the library's own name, forwarding through
// this to the bound table, and is linked without the library. Without the library a
// forwarder gives its type's empty value (null, 0): the failure of the calls that begin
// a use of the library (an open, a parse); the calls that take what those made are then
// never reached.
template <typename Table, typename Function, typename... Arguments>
auto CallSystemFunction(const Table* table, Function* Table::*member, Arguments... arguments)
{
    using Result = decltype((table->*member)(arguments...));
    if (table == nullptr) {
        if constexpr (std::is_void_v<Result>)
            return;
        else
            return Result{};
    }
    return (table->*member)(arguments...);
}

}  // namespace platform

// A library's table from a list of its function names, `LIST(F)` calling F(name) for
// each:
//   #define ALSA_FUNCTIONS(F) F(snd_pcm_open) F(snd_pcm_close)
//   QCLIENT_SYSTEM_LIBRARY(AlsaLibrary, Alsa, "libasound.so.2", ALSA_FUNCTIONS)
// declares `struct AlsaLibrary` with a member of each name typed as the header declares
// it, and `const AlsaLibrary* Alsa()`, null when the library cannot be used.
#define QCLIENT_SYSTEM_FUNCTION_MEMBER(name) decltype(&::name) name = nullptr;
#define QCLIENT_SYSTEM_FUNCTION_BIND(name) &&::platform::BindSystemFunction(handle, #name, table.name)
#define QCLIENT_SYSTEM_LIBRARY(Table, Accessor, fileName, LIST)                                                        \
    struct Table {                                                                                                     \
        LIST(QCLIENT_SYSTEM_FUNCTION_MEMBER)                                                                           \
    };                                                                                                                 \
    [[maybe_unused]] inline const Table* Accessor()                                                                    \
    {                                                                                                                  \
        return ::platform::BoundSystemLibrary<Table>(                                                                  \
            fileName, [](void* handle, Table& table) { return true LIST(QCLIENT_SYSTEM_FUNCTION_BIND); });             \
    }
