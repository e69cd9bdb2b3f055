// SHA-256 and HMAC-SHA-256 without a cryptographic library, of bytes at once or given
// piece by piece (a file read in pieces): the device's id at start-up and the digests of
// bytes, texts and files. And PBKDF2 with HMAC-SHA-256 for
// long iteration counts: the key derivation of the page cipher when a database opens.
// The two HMAC pad states are computed once and every iteration is two SHA-256
// compressions of one block, done with the processor's SHA instructions where it has
// them. The results are the standard HMAC (RFC 2104) and PBKDF2 (RFC 8018).
#pragma once

#include <cstddef>
#include <cstdint>

// The SHA-256, or the HMAC-SHA-256 under a key, of bytes given piece by piece.
class Sha256Stream {
public:
    // Plain SHA-256.
    Sha256Stream();
    // HMAC-SHA-256 under `key` (any length).
    Sha256Stream(const uint8_t* key, size_t keyLength);

    void Update(const uint8_t* bytes, size_t count);
    // The digest of everything given; the stream is used up.
    void Finish(uint8_t (&digest)[32]);

private:
    uint32_t m_state[8];
    uint32_t m_outer[8];  // the outer pad's state, when keyed
    bool m_keyed = false;
    uint8_t m_buffer[64];
    size_t m_buffered = 0;
    uint64_t m_blocks = 0;  // whole blocks compressed, the pad block included
};

// The SHA-256 of `count` bytes.
void Sha256Digest(const uint8_t* bytes, size_t count, uint8_t (&digest)[32]);

// The HMAC-SHA-256 of `data` under `key` (any lengths).
void HmacSha256(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t dataLength,
                uint8_t (&digest)[32]);

// Derives `outputLength` bytes (any length, block after block) into `output`. An
// iteration count of 0 counts as 1.
void FastPbkdf2HmacSha256(const uint8_t* password, size_t passwordLength, const uint8_t* salt, size_t saltLength,
                          uint32_t iterations, uint8_t* output, size_t outputLength);
// The same, calling `between` (when not null) every 65536 rounds: long derivations look
// there whether to go on, and leave by throwing (the run's end, ThrowIfRunEnding).
void FastPbkdf2HmacSha256(const uint8_t* password, size_t passwordLength, const uint8_t* salt, size_t saltLength,
                          uint32_t iterations, uint8_t* output, size_t outputLength, void (*between)());

// Whether the processor's SHA instructions are used; tests turn them off to check the
// portable compression (`enabled` false), or back on where the processor has them.
bool FastPbkdf2UsesShaInstructions();
void SetFastPbkdf2ShaInstructions(bool enabled);
