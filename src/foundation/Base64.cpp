// Base64 encoder and decoder. Buffers grow in steps of 4096 bytes and are cleared on
// every reservation, so results are always followed by zero bytes. Decoding is lenient:
// characters outside the alphabet either are skipped or combine by their table value,
// and a last group without padding still yields the bytes it carries.
#include "foundation/Base64.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kReserveStep = 4096;
constexpr unsigned char kOutside = 254;
constexpr unsigned char kPadding = 255;

// Grows a buffer to the next step above count, or keeps it when it is larger already,
// and clears it. The size stays strictly above count so a zero byte always follows.
void ReserveBuffer(std::vector<unsigned char>& buffer, int count)
{
    count = std::max(count, 0);
    if (static_cast<int>(buffer.size()) <= count)
        buffer.assign(static_cast<size_t>((count / kReserveStep + 1) * kReserveStep), 0);
    else
        std::fill(buffer.begin(), buffer.end(), 0);
}

}  // namespace

Base64::Base64() = default;
Base64::~Base64() = default;

const unsigned char* Base64::BuildDecodeTable()
{
    // A function-local static is built once, also when threads race for it.
    static const auto table = [] {
        struct Table {
            unsigned char values[256];
        } t;
        std::memset(t.values, kOutside, sizeof t.values);
        for (int value = 0; value < 64; ++value) {
            const auto character = static_cast<unsigned char>(kAlphabet[value]);
            t.values[character] = static_cast<unsigned char>(value);
            t.values[character + 128] = static_cast<unsigned char>(value);
        }
        t.values[static_cast<unsigned char>('=')] = kPadding;
        t.values[static_cast<unsigned char>('=') + 128] = kPadding;
        return t;
    }();
    return table.values;
}

void Base64::EncodeString(const char* text)
{
    if (text == nullptr)
        return;
    Encode(reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
}

void Base64::Encode(const unsigned char* bytes, int count)
{
    count = std::max(count, 0);
    LoadDecodedInput(bytes, count);
    ReserveEncoded(2 * count);
    const unsigned char* input = m_decoded.data();
    int position = 0;
    for (; position + 3 <= count; position += 3) {
        Group group;
        std::memcpy(group.values, input + position, 3);
        group.count = 3;
        EmitEncodedGroup(SplitGroup(group));
    }
    const int remaining = count - position;
    if (remaining > 0) {
        Group group;
        std::memcpy(group.values, input + position, static_cast<size_t>(remaining));
        group.count = remaining;
        EmitEncodedGroup(SplitGroup(group));
        m_encoded[static_cast<size_t>(m_encodedDataLength - 1)] = '=';
        if (remaining == 1)
            m_encoded[static_cast<size_t>(m_encodedDataLength - 2)] = '=';
    }
}

void Base64::DecodeString(const char* text, bool skipOutsideAlphabet)
{
    if (text == nullptr)
        return;
    Decode(text, static_cast<int>(std::strlen(text)), skipOutsideAlphabet);
}

void Base64::Decode(const char* characters, int count, bool skipOutsideAlphabet)
{
    const unsigned char* table = BuildDecodeTable();
    count = std::max(count, 0);
    LoadEncodedInput(characters, count, skipOutsideAlphabet);
    ReserveDecoded(count);
    const int kept = m_encodedDataLength;
    const unsigned char* text = m_encoded.data();

    int position = 0;
    for (; position + 4 <= kept; position += 4) {
        Group group;
        for (int i = 0; i < 4; ++i) {
            unsigned char value = table[text[position + i]];
            // Padding in the last two places stands for zero bits; in the first two
            // places it combines by its table value like any other character.
            if (i >= 2 && value == kPadding)
                value = 0;
            group.values[i] = value;
        }
        group.count = 4;
        EmitDecodedGroup(JoinGroup(group));
    }

    const int remaining = kept - position;
    if (remaining > 0) {
        // A last group without padding: the characters carry one byte for two of them,
        // two bytes for three, nothing for a single one.
        Group group;
        for (int i = 0; i < remaining; ++i) {
            const unsigned char value = table[text[position + i]];
            group.values[i] = value == kPadding ? 0 : value;
        }
        group.count = 4;
        const int groupStart = m_decodedDataLength;
        EmitDecodedGroup(JoinGroup(group));
        m_decodedDataLength = groupStart;
        m_decodedLength = m_decodedDataLength + (remaining - 1);
        return;
    }

    int length = m_decodedDataLength;
    if (kept >= 2 && text[kept - 1] == '=' && text[kept - 2] == '=')
        length -= (kept >= 3 && text[kept - 3] == '=') ? 2 : 1;
    if (kept >= 1 && text[kept - 1] == '=' && length > 0 && m_decoded[static_cast<size_t>(length - 1)] == 0)
        --length;
    m_decodedLength = length;
}

const unsigned char* Base64::GetDecodedData() const
{
    return m_decoded.empty() ? reinterpret_cast<const unsigned char*>("") : m_decoded.data();
}

const char* Base64::GetEncodedText() const
{
    return m_encoded.empty() ? "" : reinterpret_cast<const char*>(m_encoded.data());
}

void Base64::ReserveEncoded(int count)
{
    ReserveBuffer(m_encoded, count);
    m_encodedDataLength = 0;
}

void Base64::ReserveDecoded(int count)
{
    ReserveBuffer(m_decoded, count);
    m_decodedDataLength = 0;
    m_decodedLength = 0;
}

void Base64::LoadEncodedInput(const char* characters, int count, bool skipOutsideAlphabet)
{
    ReserveEncoded(count);
    if (characters == nullptr)
        return;
    for (int i = 0; i < count; ++i) {
        const auto character = static_cast<unsigned char>(characters[i]);
        if (skipOutsideAlphabet && IsOutsideAlphabet(character))
            continue;
        m_encoded[static_cast<size_t>(m_encodedDataLength++)] = character;
    }
}

void Base64::LoadDecodedInput(const unsigned char* bytes, int count)
{
    ReserveDecoded(count);
    if (bytes != nullptr && count > 0)
        std::memcpy(m_decoded.data(), bytes, static_cast<size_t>(count));
    else
        count = 0;
    m_decodedDataLength = count;
    m_decodedLength = count;
}

void Base64::EmitEncodedGroup(const Group& values)
{
    for (int i = 0; i < 4; ++i)
        m_encoded[static_cast<size_t>(m_encodedDataLength++)] =
            static_cast<unsigned char>(kAlphabet[values.values[i] & 0x3F]);
}

void Base64::EmitDecodedGroup(const Group& bytes)
{
    for (int i = 0; i < 3; ++i)
        m_decoded[static_cast<size_t>(m_decodedDataLength++)] = bytes.values[i];
}

Base64::Group Base64::SplitGroup(const Group& bytes) const
{
    const unsigned char* b = bytes.values;
    Group values;
    values.values[0] = static_cast<unsigned char>(b[0] >> 2);
    values.values[1] = static_cast<unsigned char>(((b[0] & 0x03) << 4) | (b[1] >> 4));
    values.values[2] = static_cast<unsigned char>(((b[1] & 0x0F) << 2) | (b[2] >> 6));
    values.values[3] = static_cast<unsigned char>(b[2] & 0x3F);
    values.count = 4;
    return values;
}

Base64::Group Base64::JoinGroup(const Group& values) const
{
    // Only the low six bits of each value count: a character outside the alphabet
    // (254) combines like 62, a "=" in a leading place (255) like 63.
    const unsigned v0 = values.values[0] & 0x3Fu;
    const unsigned v1 = values.values[1] & 0x3Fu;
    const unsigned v2 = values.values[2] & 0x3Fu;
    const unsigned v3 = values.values[3] & 0x3Fu;
    Group bytes;
    bytes.values[0] = static_cast<unsigned char>((v0 << 2) | (v1 >> 4));
    bytes.values[1] = static_cast<unsigned char>(((v1 & 0x0F) << 4) | (v2 >> 2));
    bytes.values[2] = static_cast<unsigned char>(((v2 & 0x03) << 6) | v3);
    bytes.count = 3;
    return bytes;
}

bool Base64::IsOutsideAlphabet(unsigned char character) const
{
    return !((character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
             (character >= '0' && character <= '9') || character == '+' || character == '/' ||
             character == '=');
}
