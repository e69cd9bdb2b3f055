// libzip, bound at the first archive or compressed file opened: the program starts without
// it (and the libraries it pulls in). Its functions are defined here under their own names
// and forward to the bound library, so the archive code calls them as written; without the
// library an open gives null and its error code unset, as for a file that is no archive.
#include "platform/SystemLibrary.h"

#include <zip.h>

namespace {

// The one list of libzip functions this program binds: each name becomes a member of ZipLibrary,
// which the forwarders below reach as &ZipLibrary::name. A new function needs an entry here and a
// forwarder with the signature from zip.h.
#define QCLIENT_ZIP_FUNCTIONS(F)                                                                                       \
    F(zip_open) F(zip_close) F(zip_discard) F(zip_strerror) F(zip_get_name) F(zip_get_num_entries)                     \
    F(zip_stat_init) F(zip_stat_index) F(zip_file_get_external_attributes) F(zip_fopen_index) F(zip_fread)             \
    F(zip_fclose) F(zip_file_strerror) F(zip_file_add) F(zip_file_replace) F(zip_file_rename)                          \
    F(zip_set_file_compression) F(zip_source_file) F(zip_source_zip) F(zip_source_free) F(zip_error_init)              \
    F(zip_error_set) F(zip_error_strerror) F(zip_error_fini) F(zip_register_cancel_callback_with_state)
// A symbol found by name carries no types, so the zip.h compiled against must describe the same
// binary interface as this library.
QCLIENT_SYSTEM_LIBRARY(ZipLibrary, Zip, "libzip.so.4", QCLIENT_ZIP_FUNCTIONS)

template <typename Function, typename... Arguments>
auto Call(Function* ZipLibrary::*member, Arguments... arguments)
{
    // The arguments pass by value with the forwarder's own parameter types, so an output pointer
    // reaches libzip unchanged and it fills the caller's variable directly.
    return platform::CallSystemFunction(Zip(), member, arguments...);
}

}  // namespace

extern "C" {

zip_t* zip_open(const char* path, int flags, int* error)
{
    // The member has to be qualified: a plain zip_open here would name this forwarder and call
    // itself without end. When the library is missing, the code that ZipReader::Open set to 0
    // stays 0, which is not ZIP_ER_NOENT, so the open is reported as invalid data and not as a
    // missing file.
    return Call(&ZipLibrary::zip_open, path, flags, error);
}

// The parameter free hides the C function of that name inside this body. It is the clean-up for
// state, and ZipWriter::Create passes null for both because its callback keeps no state.
int zip_register_cancel_callback_with_state(zip_t* archive, zip_cancel_callback callback, void (*free)(void*),
                                            void* state)
{
    return Call(&ZipLibrary::zip_register_cancel_callback_with_state, archive, callback, free, state);
}

int zip_close(zip_t* archive)
{
    // A failed close leaves the archive allocated, so the caller still has to discard it, as
    // ZipWriter::Close does; after a successful one the pointer is dead.
    return Call(&ZipLibrary::zip_close, archive);
}

void zip_discard(zip_t* archive)
{
    Call(&ZipLibrary::zip_discard, archive);
}

const char* zip_strerror(zip_t* archive)
{
    return Call(&ZipLibrary::zip_strerror, archive);
}

const char* zip_get_name(zip_t* archive, zip_uint64_t index, zip_flags_t flags)
{
    return Call(&ZipLibrary::zip_get_name, archive, index, flags);
}

zip_int64_t zip_get_num_entries(zip_t* archive, zip_flags_t flags)
{
    return Call(&ZipLibrary::zip_get_num_entries, archive, flags);
}

void zip_stat_init(zip_stat_t* stat)
{
    Call(&ZipLibrary::zip_stat_init, stat);
}

int zip_stat_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* stat)
{
    return Call(&ZipLibrary::zip_stat_index, archive, index, flags, stat);
}

int zip_file_get_external_attributes(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_uint8_t* system,
                                     zip_uint32_t* attributes)
{
    return Call(&ZipLibrary::zip_file_get_external_attributes, archive, index, flags, system, attributes);
}

zip_file_t* zip_fopen_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags)
{
    return Call(&ZipLibrary::zip_fopen_index, archive, index, flags);
}

zip_int64_t zip_fread(zip_file_t* file, void* buffer, zip_uint64_t count)
{
    // Gives the bytes read, 0 at the end of the entry and a negative value on failure;
    // ZipReader::WriteEntry relies on telling the last two apart.
    return Call(&ZipLibrary::zip_fread, file, buffer, count);
}

int zip_fclose(zip_file_t* file)
{
    return Call(&ZipLibrary::zip_fclose, file);
}

const char* zip_file_strerror(zip_file_t* file)
{
    return Call(&ZipLibrary::zip_file_strerror, file);
}

zip_int64_t zip_file_add(zip_t* archive, const char* name, zip_source_t* source, zip_flags_t flags)
{
    // A successful add hands the source to the archive. After a negative result it is still the
    // caller's to free.
    return Call(&ZipLibrary::zip_file_add, archive, name, source, flags);
}

int zip_file_replace(zip_t* archive, zip_uint64_t index, zip_source_t* source, zip_flags_t flags)
{
    return Call(&ZipLibrary::zip_file_replace, archive, index, source, flags);
}

int zip_file_rename(zip_t* archive, zip_uint64_t index, const char* name, zip_flags_t flags)
{
    return Call(&ZipLibrary::zip_file_rename, archive, index, name, flags);
}

int zip_set_file_compression(zip_t* archive, zip_uint64_t index, zip_int32_t method, zip_uint32_t level)
{
    // For deflate, level 0 asks for the default level, not for storing without compression.
    return Call(&ZipLibrary::zip_set_file_compression, archive, index, method, level);
}

zip_source_t* zip_source_file(zip_t* archive, const char* path, zip_uint64_t start, zip_int64_t length)
{
    // Start 0 with length -1, as ZipWriter::AddFile passes them, takes the file from its first
    // byte to its end.
    return Call(&ZipLibrary::zip_source_file, archive, path, start, length);
}

zip_source_t* zip_source_zip(zip_t* archive, zip_t* from, zip_uint64_t index, zip_flags_t flags, zip_uint64_t start,
                             zip_int64_t length)
{
    return Call(&ZipLibrary::zip_source_zip, archive, from, index, flags, start, length);
}

void zip_source_free(zip_source_t* source)
{
    Call(&ZipLibrary::zip_source_free, source);
}

void zip_error_init(zip_error_t* error)
{
    Call(&ZipLibrary::zip_error_init, error);
}

void zip_error_set(zip_error_t* error, int code, int systemError)
{
    Call(&ZipLibrary::zip_error_set, error, code, systemError);
}

const char* zip_error_strerror(zip_error_t* error)
{
    // The caller makes text of it: a message, never null, as the library's own.
    const char* text = Call(&ZipLibrary::zip_error_strerror, error);
    // The library's text belongs to the error object and ends with zip_error_fini, so callers copy
    // it first; the literal needs no freeing.
    return text != nullptr ? text : "The compression library (libzip) is missing";
}

void zip_error_fini(zip_error_t* error)
{
    Call(&ZipLibrary::zip_error_fini, error);
}

}  // extern "C"
