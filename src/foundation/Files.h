// Whole-file reads, folder paths ready for a file name, and the vendors' libraries bound
// by name: the small file and library services every subsystem shares.
#pragma once

#include "platform/CString.h"
#include "platform/Library.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

// The path ending in "\" (the empty path gives "\").
CString EnsureTrailingBackslash(const CString& path);

// The library's module handle, null when it cannot be loaded.
platform::ModuleHandle LoadLibraryByName(const CString& fileName);
// The export's entry point; null when the module handle is null or the export is missing.
void* GetProcAddressByName(platform::ModuleHandle module, const CString& exportName);

// The file's length in bytes, low 32 bits; 0 when it cannot be opened or measured.
uint32_t GetFileLength(const CString& path);
// The same with all 64 bits, for callers that must tell a huge file from a small one.
uint64_t GetFileLength64(const CString& path);
// The length of the file an open stream reads, all 64 bits, measured on that stream (not
// by its name, which may name another file by now); the stream's position is kept. 0
// when it cannot be measured.
uint64_t StreamLength(std::FILE* stream);
// Appends the next `count` bytes of the stream to `bytes`, a piece of 4 MiB at a time,
// looking at the run's end between the pieces (long work: a file of hundreds of
// megabytes); the room grows with what is read. False when the stream gives fewer.
bool AppendStreamInPieces(std::FILE* stream, size_t count, std::string& bytes);

// What a write that failed half-way leaves behind (a full disk): the file removed when the
// write made it or replaced its content, or cut back to `lengthBefore` when the write
// appended to it, so no partial text stays. Only a regular file is touched: a device or
// anything else the path names is left as it is.
void DiscardFailedWrite(const CString& path, std::optional<uint64_t> lengthBefore);

// The file's bytes in a buffer allocated with new[] (the caller frees it with delete[]),
// without a terminator; the length through the pointer when one is given. Null when the
// file cannot be read whole (also when it is longer than 32 bits can count).
unsigned char* ReadFileToBuffer(const CString& path, uint32_t* length = nullptr);
