// jansson, bound at the first JSON text parsed, escaped or written: the program starts
// without it. Its header reaches the library from macros and inline functions (member
// loops, json_decref), so its functions are defined here under their own names and forward
// to the bound library; without the library a parse gives null with the reason in its
// error, and nothing else is reached.
#include "platform/SystemLibrary.h"

#include <jansson.h>

#include <cstdio>

namespace {

// The one list of bound functions. Each forwarder below names a member of JanssonLibrary, so a
// function must stand here before it can be forwarded, and a jansson macro or inline function that
// calls another library function needs both an entry here and a forwarder.
#define QCLIENT_JANSSON_FUNCTIONS(F)                                                                                   \
    F(json_loads) F(json_load_callback) F(json_dumps) F(json_delete) F(json_stringn) F(json_string_value) F(json_string_length)              \
    F(json_integer_value) F(json_real) F(json_real_value) F(json_array_size) F(json_array_get) F(json_object_get)                   \
    F(json_object_iter) F(json_object_iter_key) F(json_object_iter_value) F(json_object_iter_next)                     \
    F(json_object_key_to_iter)
QCLIENT_SYSTEM_LIBRARY(JanssonLibrary, Jansson, "libjansson.so.4", QCLIENT_JANSSON_FUNCTIONS)

template <typename Function, typename... Arguments>
auto Call(Function* JanssonLibrary::*member, Arguments... arguments)
{
    // The member pointer picks the function within the bound library, so its type also settles the
    // return type of each forwarder.
    return platform::CallSystemFunction(Jansson(), member, arguments...);
}

}  // namespace

extern "C" {

json_t* json_loads(const char* input, size_t flags, json_error_t* error)
{
    // Parsing is where a missing library shows itself, so it is tested here and the caller gets an
    // ordinary parse failure: null and a filled error.
    if (Jansson() == nullptr) {
        if (error != nullptr) {
            *error = json_error_t{};
            // No input was read, so -1 stands in place of a line, column and position.
            error->line = error->column = error->position = -1;
            std::snprintf(error->text, sizeof error->text, "%s", "The JSON library (jansson) is missing");
        }
        return nullptr;
    }
    return Call(&JanssonLibrary::json_loads, input, flags, error);
}

json_t* json_load_callback(json_load_callback_t callback, void* data, size_t flags, json_error_t* error)
{
    // The test comes before the callback is handed on, so without the library the callback is not
    // called and its data source stays unread.
    if (Jansson() == nullptr) {
        if (error != nullptr) {
            *error = json_error_t{};
            error->line = error->column = error->position = -1;
            std::snprintf(error->text, sizeof error->text, "%s", "The JSON library (jansson) is missing");
        }
        return nullptr;
    }
    return Call(&JanssonLibrary::json_load_callback, callback, data, flags, error);
}

// The text returned is allocated for the caller, who must free it.
char* json_dumps(const json_t* json, size_t flags)
{
    return Call(&JanssonLibrary::json_dumps, json, flags);
}

// The header's json_decref calls this when the last reference goes; callers drop references
// through that rather than deleting a value others may still hold.
void json_delete(json_t* json)
{
    Call(&JanssonLibrary::json_delete, json);
}

// The length counts bytes, so the value needs no terminating zero and may hold zero bytes.
json_t* json_stringn(const char* value, size_t length)
{
    return Call(&JanssonLibrary::json_stringn, value, length);
}

// The text belongs to the JSON value and lives only as long as it does; a value that is not a
// string gives null.
const char* json_string_value(const json_t* string)
{
    return Call(&JanssonLibrary::json_string_value, string);
}

size_t json_string_length(const json_t* string)
{
    return Call(&JanssonLibrary::json_string_length, string);
}

json_int_t json_integer_value(const json_t* integer)
{
    return Call(&JanssonLibrary::json_integer_value, integer);
}

// Infinity and NaN have no JSON form and give null instead of a value.
json_t* json_real(double value)
{
    return Call(&JanssonLibrary::json_real, value);
}

double json_real_value(const json_t* real)
{
    return Call(&JanssonLibrary::json_real_value, real);
}

size_t json_array_size(const json_t* array)
{
    return Call(&JanssonLibrary::json_array_size, array);
}

// The element is borrowed from the array: the caller must not release it, and must take a
// reference of its own to keep it beyond the array. An index past the end gives null.
json_t* json_array_get(const json_t* array, size_t index)
{
    return Call(&JanssonLibrary::json_array_get, array, index);
}

// Borrowed like an array's element; null when the key is absent or the value is no object.
json_t* json_object_get(const json_t* object, const char* key)
{
    return Call(&JanssonLibrary::json_object_get, object, key);
}

void* json_object_iter(json_t* object)
{
    return Call(&JanssonLibrary::json_object_iter, object);
}

const char* json_object_iter_key(void* iter)
{
    return Call(&JanssonLibrary::json_object_iter_key, iter);
}

json_t* json_object_iter_value(void* iter)
{
    return Call(&JanssonLibrary::json_object_iter_value, iter);
}

// Null after the last member, for which json_object_iter_key in turn gives a null key; that ends
// the header's member loop.
void* json_object_iter_next(json_t* object, void* iter)
{
    return Call(&JanssonLibrary::json_object_iter_next, object, iter);
}

// The iterator is found from the key's address, not its text, so the key must be the very pointer
// json_object_iter_key returned; an equal string stored elsewhere will not do.
void* json_object_key_to_iter(const char* key)
{
    return Call(&JanssonLibrary::json_object_key_to_iter, key);
}

}  // extern "C"
