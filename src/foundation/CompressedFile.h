// Compressed files of the synchronisation link: `CompressFile` packs one file into
// another and `UncompressFile` restores it. Method 2 is LZMA in the "alone" layout
// (five property bytes, the eight-byte size, the stream without an end marker), which
// every caller uses; any other method packs the file as the one entry of a ZIP archive.
// Both return the empty text on success, otherwise the message of the failure, and
// leave no target file behind when they fail.
#pragma once

#include "platform/CString.h"

#include <cstdint>

// The method that every caller passes.
constexpr int kCompressionLzma = 2;
// The default bound on what one unpacking may write.
constexpr uint64_t kDefaultMaxUncompressed = 256ULL * 1024 * 1024;

// The bound on the bytes one unpacking may write (a received file uncompressed, or all the
// entries of one archive extracted): the key "MaxUncompressedSize" of the [SyncLink]
// device settings, in bytes; kDefaultMaxUncompressed when missing or not a positive number.
uint64_t ConfiguredMaxUncompressed();

CString CompressFile(int method, const CString& sourcePath, const CString& targetPath);
CString UncompressFile(int method, const CString& sourcePath, const CString& targetPath);
// As UncompressFile, but the restored file may hold at most maxSize bytes: an LZMA header
// that states more fails before decoding, and any other data fails as soon as its output
// passes the bound. tooLarge tells whether the bound was the reason of a failure.
CString UncompressFileWithin(int method, const CString& sourcePath, const CString& targetPath, uint64_t maxSize,
                             bool& tooLarge);
