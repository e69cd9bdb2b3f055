// SHA-256, HMAC-SHA-256 and PBKDF2-HMAC-SHA-256 with precomputed pad states and
// one-block compressions: the SHA-256 compression in portable C and with the x86 SHA
// extensions (chosen at run time), the HMAC pad states, and the iteration loop.
#include "platform/Sha256.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
// Defined only for x86 builds; elsewhere the portable compression is the only one compiled.
#define QCLIENT_HAS_SHA_EXTENSIONS 1
#endif

namespace {

using State = std::array<uint32_t, 8>;

constexpr size_t kBlock = 64;
constexpr size_t kDigest = 32;
// How often a long derivation calls its caller back (a few milliseconds of rounds).
constexpr uint32_t kRoundsBetweenCalls = 65536;

constexpr State kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// The 16-byte alignment is required: ShaRounds reads the table four words at a time with
// _mm_load_si128, which faults on an unaligned address.
alignas(16) constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Rotates right. The count must lie in 1 to 31, since 0 or 32 would shift a 32-bit value by its
// full width, which is undefined.
uint32_t Rotate(uint32_t value, int bits) { return (value >> bits) | (value << (32 - bits)); }

// Each byte is widened before its shift, so a top byte of 0x80 or more does not run into the sign
// bit of an int. The bytes 01 02 03 04 give 0x01020304 on any host, at any alignment.
uint32_t LoadBigEndian(const uint8_t* bytes)
{
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

void StoreBigEndian(uint8_t* bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>(value >> 24);
    bytes[1] = static_cast<uint8_t>(value >> 16);
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
}

// Folds one 64-byte block into the state in place. It must give exactly what
// CompressWithShaInstructions gives, as the two are exchanged at run time.
void CompressPortable(State& state, const uint8_t* block)
{
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = LoadBigEndian(block + 4 * i);
    // Each further word comes from four earlier ones: w[16] from w[0], w[1], w[9] and w[14]. The
    // loop must therefore run upwards.
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 =
            h + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) + ((e & f) ^ (~e & g)) + kRoundConstants[i] + w[i];
        const uint32_t t2 = (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The words move from h back to a, so each is read before it is overwritten; e needs the
        // old d, and d the old c.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The working words are copies, so the state still holds its input values here. Adding them is
    // what keeps a block's rounds from simply being run backwards.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

#ifdef QCLIENT_HAS_SHA_EXTENSIONS
// The same compression with the SHA extensions: the state as the two lanes ABEF and
// CDGH, four rounds per pair of sha256rnds2, the schedule by sha256msg1/msg2.
#define QCLIENT_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// Eight state words (A first) as the lanes ABEF and CDGH.
QCLIENT_SHA_TARGET inline void ToLanes(const uint32_t* words, __m128i& abef, __m128i& cdgh)
{
    __m128i low = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words)), 0xB1);  // CDAB
    __m128i high = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4)), 0x1B);  // EFGH
    // The upper half of `high` (F, E) becomes the lower half and the lower half of `low` (B, A)
    // the upper one, leaving A in the highest element, the layout sha256rnds2 works on.
    abef = _mm_alignr_epi8(low, high, 8);
    cdgh = _mm_blend_epi16(high, low, 0xF0);
}

// The lanes back as two vectors of words in order: A B C D and E F G H, first word in the
// lowest element (which is also how a block's message words are held).
QCLIENT_SHA_TARGET inline void FromLanes(__m128i abef, __m128i cdgh, __m128i& low, __m128i& high)
{
    // Undoes ToLanes: the shuffles bring A B and E F, then G H and C D, into ascending order, and
    // the two merges below pair A B with C D and E F with G H.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    low = _mm_blend_epi16(feba, dchg, 0xF0);
    high = _mm_alignr_epi8(dchg, feba, 8);
}

// The 64 rounds over the message words w0..w3 (four words each), added to the state.
QCLIENT_SHA_TARGET inline void ShaRounds(__m128i& abef, __m128i& cdgh, __m128i w0, __m128i w1, __m128i w2, __m128i w3)
{
    const __m128i savedAbef = abef;
    const __m128i savedCdgh = cdgh;
    // A ring of the latest sixteen message words. Group g consumes slot g & 3 and then overwrites
    // it with the words needed four groups later.
    __m128i words[4] = {w0, w1, w2, w3};
#pragma GCC unroll 16
    for (int group = 0; group < 16; ++group) {
        __m128i input = _mm_add_epi32(words[group & 3],
                                      _mm_load_si128(reinterpret_cast<const __m128i*>(&kRoundConstants[4 * group])));
        // Two rounds turn the old ABEF into the new CDGH, so only the new ABEF is computed, and it
        // lands in the variable `cdgh`. The second call swaps the roles back, so both names are
        // right again after four rounds.
        cdgh = _mm_sha256rnds2_epu32(cdgh, abef, input);
        // sha256rnds2 reads only the two lowest elements, so the upper two sums are moved down for
        // the second pair of rounds.
        input = _mm_shuffle_epi32(input, 0x0E);
        abef = _mm_sha256rnds2_epu32(abef, cdgh, input);
        // Sixteen words are given and 48 must be made, four per group, so groups 0 to 11 make
        // them. The last four groups only use up what is in the ring.
        if (group < 12) {
            // W[t..t+3] from W[t-16..t-1], t = 4 * (group + 4).
            __m128i next = _mm_sha256msg1_epu32(words[group & 3], words[(group + 1) & 3]);
            // Adds W[t-7] to W[t-4], which straddle two slots. For t = 16 the slots hold W8 to W11
            // and W12 to W15, and the shift by one word picks W9 to W12.
            next = _mm_add_epi32(next, _mm_alignr_epi8(words[(group + 3) & 3], words[(group + 2) & 3], 4));
            // This must come last: sha256msg2 needs the finished sums, because the upper two new
            // words depend on the lower two it has just completed.
            words[group & 3] = _mm_sha256msg2_epu32(next, words[(group + 3) & 3]);
        }
    }
    abef = _mm_add_epi32(abef, savedAbef);
    cdgh = _mm_add_epi32(cdgh, savedCdgh);
}

QCLIENT_SHA_TARGET void CompressWithShaInstructions(State& state, const uint8_t* block)
{
    // Reverses the bytes within each 32-bit element, since the message words are big-endian and
    // x86 loads are little-endian.
    const __m128i byteOrder = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i words[4];
    for (int i = 0; i < 4; ++i)
        words[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), byteOrder);
    __m128i abef;
    __m128i cdgh;
    ToLanes(state.data(), abef, cdgh);
    ShaRounds(abef, cdgh, words[0], words[1], words[2], words[3]);
    __m128i low;
    __m128i high;
    FromLanes(abef, cdgh, low, high);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), high);
}

// Iterations 2 and on of one output block, all in registers: `u` is U1 and `sum` the
// sum so far (both as digest words); `sum` comes back with every further U added.
// `between`, when given, is called every kRoundsBetweenCalls rounds.
QCLIENT_SHA_TARGET void IterateWithShaInstructions(const State& inner, const State& outer, const State& u,
                                                   State& sum, uint32_t rounds, void (*between)())
{
    // The pad states are put in lanes once, before the loop; each round starts from copies, so
    // they stay unchanged.
    __m128i innerAbef, innerCdgh, outerAbef, outerCdgh;
    ToLanes(inner.data(), innerAbef, innerCdgh);
    ToLanes(outer.data(), outerAbef, outerCdgh);
    // The padding of a 32-byte message after the pad block: 0x80, then 768 bits.
    const __m128i padding = _mm_set_epi32(0, 0, 0, static_cast<int>(0x80000000u));
    const __m128i length = _mm_set_epi32(0x300, 0, 0, 0);
    // The digest stays as words in registers. Used as the next message it needs no byte swap,
    // because storing it big-endian and loading it again would give the same words.
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&u[0]));
    __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&u[4]));
    __m128i sumLow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&sum[0]));
    __m128i sumHigh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&sum[4]));
    // Starts at 1 because U1 is already in `sum`; with rounds = 1 the loop does nothing. For
    // 200000 rounds `between` is called at 65536, 131072 and 196608, three times per output block.
    for (uint32_t round = 1; round < rounds; ++round) {
        if (between != nullptr && round % kRoundsBetweenCalls == 0)
            between();
        __m128i abef = innerAbef;
        __m128i cdgh = innerCdgh;
        ShaRounds(abef, cdgh, low, high, padding, length);
        FromLanes(abef, cdgh, low, high);
        // The inner digest, now in `low` and `high`, is the message of the outer hash, whose
        // result is both the next U and the next inner message.
        abef = outerAbef;
        cdgh = outerCdgh;
        ShaRounds(abef, cdgh, low, high, padding, length);
        FromLanes(abef, cdgh, low, high);
        sumLow = _mm_xor_si128(sumLow, low);
        sumHigh = _mm_xor_si128(sumHigh, high);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&sum[0]), sumLow);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&sum[4]), sumHigh);
}

// Asked of the processor itself (CPUID): leaf 1 gives SSSE3 (ECX bit 9) and SSE4.1 (ECX
// bit 19), leaf 7 the SHA extensions (EBX bit 29).
bool ProcessorHasShaInstructions()
{
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    // __get_cpuid returns 0 when the processor lacks the leaf; the registers then hold no answer,
    // so the extensions count as absent.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0)
        return false;
    const bool ssse3 = (ecx & (1u << 9)) != 0;
    const bool sse41 = (ecx & (1u << 19)) != 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0)
        return false;
    const bool sha = (ebx & (1u << 29)) != 0;
    return ssse3 && sse41 && sha;
}
#else
bool ProcessorHasShaInstructions() { return false; }
#endif

// Atomic because SetFastPbkdf2ShaInstructions can change it while other threads hash. Both
// compressions give the same state, so a change affects speed and not digests.
std::atomic<bool> g_useShaInstructions{ProcessorHasShaInstructions()};

using Compression = void (*)(State&, const uint8_t*);

Compression ChosenCompression()
{
#ifdef QCLIENT_HAS_SHA_EXTENSIONS
    // Relaxed order is enough, as the flag guards no other data.
    if (g_useShaInstructions.load(std::memory_order_relaxed))
        return CompressWithShaInstructions;
#endif
    return CompressPortable;
}

// SHA-256 of `prefixBlocks` whole blocks already in `state`, then `count` bytes: the
// digest as words.
State FinishHash(Compression compress, State state, uint64_t prefixBlocks, const uint8_t* bytes, size_t count)
{
    // The length in the padding covers the blocks already compressed too. One pad block and 36
    // further bytes give (64 + 36) * 8 = 800 bits.
    const uint64_t totalBits = (prefixBlocks * kBlock + count) * 8;
    while (count >= kBlock) {
        compress(state, bytes);
        bytes += kBlock;
        count -= kBlock;
    }
    // The zeros are part of the padding. Fewer than 64 bytes remain here, so two blocks always
    // hold the rest, the 0x80 byte and the length.
    uint8_t last[2 * kBlock] = {};
    if (count > 0)
        std::memcpy(last, bytes, count);
    last[count] = 0x80;
    // The 0x80 byte and the 8-byte length need nine bytes: a rest of 55 still fits one block, a
    // rest of 56 takes two.
    const size_t lastLength = count + 9 <= kBlock ? kBlock : 2 * kBlock;
    // Writes the bit count big-endian into the last eight bytes, lowest byte at the very end.
    for (int i = 0; i < 8; ++i)
        last[lastLength - 1 - i] = static_cast<uint8_t>(totalBits >> (8 * i));
    compress(state, last);
    if (lastLength == 2 * kBlock)
        compress(state, last + kBlock);
    // The state came by value, so the caller's copy is untouched and a pad state can start many
    // hashes.
    return state;
}

void StoreDigest(uint8_t* bytes, const State& digest)
{
    for (int i = 0; i < 8; ++i)
        StoreBigEndian(bytes + 4 * i, digest[static_cast<size_t>(i)]);
}

// Iterations 2 and on of one output block (see IterateWithShaInstructions).
void Iterate(Compression compress, const State& inner, const State& outer, State u, State& sum, uint32_t rounds,
             void (*between)())
{
#ifdef QCLIENT_HAS_SHA_EXTENSIONS
    // Tests the function the caller already chose, not the flag, so a derivation keeps one
    // compression even if the flag changes midway.
    if (compress == CompressWithShaInstructions) {
        IterateWithShaInstructions(inner, outer, u, sum, rounds, between);
        return;
    }
#endif
    // Only the first 32 bytes change from round to round; the padding behind them is set once. 768
    // is 0x0300, so byte 62 is 3 and byte 63 stays 0.
    uint8_t message[kBlock] = {};
    message[kDigest] = 0x80;
    message[kBlock - 2] = 0x03;  // (64 + 32) * 8 = 768 bits
    for (uint32_t round = 1; round < rounds; ++round) {
        if (between != nullptr && round % kRoundsBetweenCalls == 0)
            between();
        StoreDigest(message, u);
        State innerDigest = inner;
        compress(innerDigest, message);
        StoreDigest(message, innerDigest);
        // The old `u` is already in the inner digest, so the variable can be reused: it restarts
        // from the outer pad state and becomes the next U.
        u = outer;
        compress(u, message);
        for (size_t i = 0; i < 8; ++i)
            sum[i] ^= u[i];
    }
}

// The HMAC states after the inner and the outer pad block of `key`: a key longer than a
// block is replaced by its digest.
void PadStates(Compression compress, const uint8_t* keyBytes, size_t keyLength, State& inner, State& outer)
{
    // Zero-filled, so a shorter key is padded as HMAC requires. A key of exactly 64 bytes is used
    // as it is, and an empty one skips the copy, so its pointer is not read.
    uint8_t key[kBlock] = {};
    if (keyLength > kBlock)
        StoreDigest(key, FinishHash(compress, kInitialState, 0, keyBytes, keyLength));
    else if (keyLength > 0)
        std::memcpy(key, keyBytes, keyLength);
    uint8_t pad[kBlock];
    inner = kInitialState;
    outer = kInitialState;
    for (size_t i = 0; i < kBlock; ++i)
        pad[i] = key[i] ^ 0x36;
    // Keeping the states after the pad blocks saves two compressions in every later HMAC with the
    // same key.
    compress(inner, pad);
    for (size_t i = 0; i < kBlock; ++i)
        pad[i] = key[i] ^ 0x5c;
    compress(outer, pad);
}

}  // namespace

bool FastPbkdf2UsesShaInstructions() { return g_useShaInstructions.load(); }

// Asks the processor again, so enabling has no effect where the instructions are missing;
// disabling always selects the portable code.
void SetFastPbkdf2ShaInstructions(bool enabled) { g_useShaInstructions.store(enabled && ProcessorHasShaInstructions()); }

Sha256Stream::Sha256Stream()
{
    std::copy(kInitialState.begin(), kInitialState.end(), m_state);
}

// Starts an HMAC: the inner pad block is already compressed, hence a block count of 1, which
// FinishHash adds to the message length. The outer state waits for Finish.
Sha256Stream::Sha256Stream(const uint8_t* key, size_t keyLength) : m_keyed(true), m_blocks(1)
{
    State inner;
    State outer;
    PadStates(ChosenCompression(), key, keyLength, inner, outer);
    std::copy(inner.begin(), inner.end(), m_state);
    std::copy(outer.begin(), outer.end(), m_outer);
}

// How the input is split between calls does not change the digest. With 10 bytes buffered and 150
// arriving, 54 complete the buffer, 64 are compressed directly and 32 stay buffered.
void Sha256Stream::Update(const uint8_t* bytes, size_t count)
{
    const Compression compress = ChosenCompression();
    State state;
    std::copy(std::begin(m_state), std::end(m_state), state.begin());
    while (count > 0) {
        // Input may bypass the buffer only while that is empty; otherwise the earlier buffered
        // bytes would be hashed out of order.
        if (m_buffered == 0 && count >= kBlock) {
            compress(state, bytes);
            ++m_blocks;
            bytes += kBlock;
            count -= kBlock;
            continue;
        }
        const size_t taken = std::min(count, kBlock - m_buffered);
        std::memcpy(m_buffer + m_buffered, bytes, taken);
        m_buffered += taken;
        bytes += taken;
        count -= taken;
        // Emptied as soon as it is full, so a call that starts with room in the buffer also ends
        // with room.
        if (m_buffered == kBlock) {
            compress(state, m_buffer);
            ++m_blocks;
            m_buffered = 0;
        }
    }
    std::copy(state.begin(), state.end(), m_state);
}

void Sha256Stream::Finish(uint8_t (&digest)[32])
{
    const Compression compress = ChosenCompression();
    State state;
    std::copy(std::begin(m_state), std::end(m_state), state.begin());
    // FinishHash works on copies of the state and the buffered bytes, so the padding is not
    // written into the stream's members.
    StoreDigest(digest, FinishHash(compress, state, m_blocks, m_buffer, m_buffered));
    if (m_keyed) {
        State outer;
        std::copy(std::begin(m_outer), std::end(m_outer), outer.begin());
        // The inner digest is the outer hash's message, after one outer pad block. `digest` can be
        // source and target because FinishHash has returned before StoreDigest writes.
        StoreDigest(digest, FinishHash(compress, outer, 1, digest, kDigest));
    }
}

void Sha256Digest(const uint8_t* bytes, size_t count, uint8_t (&digest)[32])
{
    Sha256Stream stream;
    stream.Update(bytes, count);
    stream.Finish(digest);
}

void HmacSha256(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t dataLength,
                uint8_t (&digest)[32])
{
    Sha256Stream stream(key, keyLength);
    stream.Update(data, dataLength);
    stream.Finish(digest);
}

void FastPbkdf2HmacSha256(const uint8_t* password, size_t passwordLength, const uint8_t* salt, size_t saltLength,
                          uint32_t iterations, uint8_t* output, size_t outputLength)
{
    FastPbkdf2HmacSha256(password, passwordLength, salt, saltLength, iterations, output, outputLength, nullptr);
}

void FastPbkdf2HmacSha256(const uint8_t* password, size_t passwordLength, const uint8_t* salt, size_t saltLength,
                          uint32_t iterations, uint8_t* output, size_t outputLength, void (*between)())
{
    // Chosen once, so all blocks of the output use the same compression.
    const Compression compress = ChosenCompression();
    State inner;
    State outer;
    PadStates(compress, password, passwordLength, inner, outer);

    // One block of a 32-byte message after a pad block: its padding never changes.
    uint8_t message[kBlock] = {};
    message[kDigest] = 0x80;
    message[kBlock - 2] = 0x03;  // (64 + 32) * 8 = 768 bits
    // The salt with four spare bytes behind it; only the block index there changes from block to
    // block.
    std::vector<uint8_t> saltAndIndex(salt, salt + saltLength);
    saltAndIndex.resize(saltLength + 4);
    // An iteration count of 0 is treated as 1, as U1 is computed in any case.
    const uint32_t rounds = std::max<uint32_t>(iterations, 1);
    // Block numbers start at 1, as PBKDF2 defines. An output of 80 bytes takes three blocks (32,
    // 32 and 16 bytes), each costing the full iteration count; a length of 0 writes nothing.
    for (uint32_t blockIndex = 1; outputLength > 0; ++blockIndex) {
        StoreBigEndian(saltAndIndex.data() + saltLength, blockIndex);
        // The salt can have any length, so this first inner hash goes through FinishHash; its
        // 32-byte digest then fits the fixed message for the outer one.
        StoreDigest(message, FinishHash(compress, inner, 1, saltAndIndex.data(), saltAndIndex.size()));
        State u = outer;
        compress(u, message);
        // The sum starts as U1, and Iterate adds U2 onwards by exclusive or.
        State sum = u;
        Iterate(compress, inner, outer, u, sum, rounds, between);
        uint8_t block[kDigest];
        StoreDigest(block, sum);
        const size_t taken = std::min(outputLength, kDigest);
        std::memcpy(output, block, taken);
        output += taken;
        outputLength -= taken;
    }
}
