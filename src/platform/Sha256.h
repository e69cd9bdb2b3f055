// HMAC-SHA-256 without a cryptographic library, for what the program does before any
// command asks for one (the device's id at start-up), and PBKDF2 with HMAC-SHA-256 for
// long iteration counts: the key derivation of the page cipher when a database opens.
// The two HMAC pad states are computed once and every iteration is two SHA-256
// compressions of one block, done with the processor's SHA instructions where it has
// them. The results are the standard HMAC (RFC 2104) and PBKDF2 (RFC 8018).
#pragma once

#include <cstddef>
#include <cstdint>

// The SHA-256 of `count` bytes.
void Sha256Digest(const uint8_t* bytes, size_t count, uint8_t (&digest)[32]);

// The HMAC-SHA-256 of `data` under `key` (any lengths).
void HmacSha256(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t dataLength,
                uint8_t (&digest)[32]);

// Derives `outputLength` bytes (any length, block after block) into `output`. An
// iteration count of 0 counts as 1.
void FastPbkdf2HmacSha256(const uint8_t* password, size_t passwordLength, const uint8_t* salt, size_t saltLength,
                          uint32_t iterations, uint8_t* output, size_t outputLength);

// Whether the processor's SHA instructions are used; tests turn them off to check the
// portable compression (`enabled` false), or back on where the processor has them.
bool FastPbkdf2UsesShaInstructions();
void SetFastPbkdf2ShaInstructions(bool enabled);
