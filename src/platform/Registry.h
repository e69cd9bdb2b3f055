// The device registry, kept in one file under the device root ("\Windows\registry.dat").
// Keys and values behave as the device's registry calls have them: the four predefined
// roots, key names without regard to case, typed values stored as raw bytes, and the
// system's result codes (0 success, 2 not found, 234 more data, 259 no more items ...).
// Every change rewrites the file atomically (a temporary file beside it, then a rename).
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <vector>

namespace platform {

// The file that holds the registry (with the device's stored passwords).
constexpr char16_t kRegistryFile[] = u"\\Windows\\registry.dat";

// A key handle: one of the predefined roots or a key opened below one.
enum class HKEY : uintptr_t {};
inline constexpr HKEY HKEY_CLASSES_ROOT{0x80000000};
inline constexpr HKEY HKEY_CURRENT_USER{0x80000001};
inline constexpr HKEY HKEY_LOCAL_MACHINE{0x80000002};
inline constexpr HKEY HKEY_USERS{0x80000003};

// Value types.
constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;
constexpr uint32_t REG_DWORD_BIG_ENDIAN = 5;
constexpr uint32_t REG_MULTI_SZ = 7;

// Dispositions reported by RegCreateKeyEx.
constexpr uint32_t REG_CREATED_NEW_KEY = 1;
constexpr uint32_t REG_OPENED_EXISTING_KEY = 2;

// Access masks are accepted and not enforced.
constexpr uint32_t KEY_READ = 0x20019;
constexpr uint32_t KEY_WRITE = 0x20006;
constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

// Each returns 0 (ERROR_SUCCESS) or the error code; the last error is not changed.
long RegOpenKeyEx(HKEY key, const CString& subKey, uint32_t access, HKEY* result);
long RegCreateKeyEx(HKEY key, const CString& subKey, uint32_t access, HKEY* result, uint32_t* disposition);
long RegCloseKey(HKEY key);
// With data null, only the type and the size are reported. A buffer that is too small
// gives 234 (ERROR_MORE_DATA) with the size needed. An empty name is the key's default
// value.
long RegQueryValueEx(HKEY key, const CString& name, uint32_t* type, uint8_t* data, uint32_t* size);
long RegSetValueEx(HKEY key, const CString& name, uint32_t type, const uint8_t* data, uint32_t size);
long RegDeleteValue(HKEY key, const CString& name);
// Deletes a key that has no subkeys (5 when it has some).
long RegDeleteKey(HKEY key, const CString& subKey);
// Subkeys and values by index, in the order they were created; 259 past the last one.
long RegEnumKeyEx(HKEY key, uint32_t index, CString& name);
long RegEnumValue(HKEY key, uint32_t index, CString& name, uint32_t* type, std::vector<uint8_t>* data);

// Convenience forms over the calls above.
long RegSetString(HKEY key, const CString& name, const CString& value, uint32_t type = REG_SZ);
long RegSetDword(HKEY key, const CString& name, uint32_t value);

// Drops the registry kept in memory; the next call reads the file again (tests, and
// after the device root changed).
void ReloadRegistry();

}  // namespace platform
