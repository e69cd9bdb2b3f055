// The string cipher of stored passwords and the buffer cipher of the synchronisation
// link. `ScrambleText` shifts each UTF-16 unit by a key unit (used cyclically) and
// writes the result as five decimal digits per character; it hides a password from
// casual reading and nothing more. The buffer operations wrap the cipher container.
// The fixed key of stored passwords is `StoredPasswordKey` (CipherSettings.h).
#pragma once

#include "foundation/CipherSettings.h"
#include "platform/CString.h"

#include <cstdint>
#include <memory>
#include <vector>

class ContainerStreamReader;

// The scrambled form of a text under a key: five digits per character with the group
// form flag set (every caller sets it), the shifted units themselves without it.
CString ScrambleText(const CString& text, const CString& key, bool groupForm = true);
// The plain text of a scrambled form; never fails (an incomplete last group is
// ignored, a group keeps the value of its leading digits in 16 bits).
CString UnscrambleText(const CString& text, const CString& key, bool groupForm = true);

// Enciphers length bytes into a new cipher container with `BufferCipherSignature`; the
// password's UTF-8 form is cut to 32 bytes. On success output holds the container.
bool EncryptBufferWithPassword(const CString& password, const unsigned char* data, int64_t length,
                               std::vector<unsigned char>& output, bool textForm, bool fullHeader);
// Reads a container made by EncryptBufferWithPassword (bytes, not the text form) as its
// `length` bytes arrive; its plain data are what DecryptBufferWithPassword gives.
std::unique_ptr<ContainerStreamReader> BufferStreamReaderWithPassword(const CString& password, int64_t length,
                                                                      bool fullHeader);
// Reads a container made with the same flags. On success output holds the plain bytes
// followed by one zero byte that outputLength does not count; on failure output is
// empty. A wrong password is not detected.
bool DecryptBufferWithPassword(const CString& password, const unsigned char* data, int64_t length,
                               std::vector<unsigned char>& output, int64_t& outputLength, bool textForm,
                               bool fullHeader);
