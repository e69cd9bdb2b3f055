// The test peer's frame codec: whole-buffer building and reading of stream and serial
// frames, as the server side of the link does it.
#include "support/PeerFrames.h"

#include "foundation/StringCipher.h"

#include <cstdlib>
#include <vector>

namespace testing_support {

// Weights each byte by its position, starting at 11, over code, sequence, length text and payload
// joined together. Code "AB", sequence '1' and an empty payload with length "0000" give 715 + 792
// + 637 + 2976 = 5120.
int32_t PeerChecksum(const std::string& code, char sequence, const std::string& lengthText, const std::string& payload)
{
    const std::string covered = code + std::string(1, sequence) + lengthText + payload;
    int64_t sum = 0;
    // The cast to unsigned char keeps bytes from 0x80 up positive where char is signed.
    for (size_t i = 0; i < covered.size(); ++i)
        sum += static_cast<int64_t>(static_cast<unsigned char>(covered[i])) * static_cast<int64_t>(11 + i);
    // Keeps the low 32 bits and reads them as signed, so a sum of 2147483648 becomes -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sum) & 0xFFFFFFFFu));
}

// Up to 9999 the length is four digits, so 42 gives "0042". Above that it is 0x05 and nine digits,
// so 12345 gives "\x05" and "000012345".
std::string PeerLengthText(size_t n)
{
    std::string digits = std::to_string(n);
    const size_t width = n <= 9999 ? 4 : 9;
    digits.insert(0, width - digits.size(), '0');
    return n <= 9999 ? digits : "\x05" + digits;
}

std::string PeerChecksumText(int32_t sum)
{
    // Widened before the sign is turned, as the lowest int32_t has no positive counterpart in 32
    // bits.
    std::string digits = std::to_string(sum < 0 ? -static_cast<int64_t>(sum) : static_cast<int64_t>(sum));
    // The minus sign takes one place, so both forms are 12 characters long, the width
    // PeerDecodeFrame reads: 5120 gives "000000005120", -5 gives "-00000000005".
    const size_t width = sum < 0 ? 11 : 12;
    digits.insert(0, width - digits.size(), '0');
    return sum < 0 ? "-" + digits : digits;
}

// Without serial, code "AB" and payload "hi" give 0x16, "AB0002hi", 0x17. Serial frames add the
// sequence after the code and the checksum before the end byte; the checksum leaves out both frame
// bytes.
std::string PeerEncodeFrame(bool serial, const std::string& code, char sequence, const std::string& payload)
{
    const std::string length = PeerLengthText(payload.size());
    std::string frame = "\x16" + code;
    if (serial)
        frame += sequence;
    frame += length + payload;
    if (serial)
        frame += PeerChecksumText(PeerChecksum(code, sequence, length, payload));
    return frame + "\x17";
}

bool PeerDecodeFrame(bool serial, const std::string& bytes, PeerFrame& frame, size_t& used)
{
    size_t at = bytes.find('\x16');
    if (at == std::string::npos)
        return false;
    ++at;
    // Moves at only when n bytes are there. After a false result frame may be partly filled and
    // used is unchanged, so neither should be read.
    auto take = [&](size_t n, std::string& into) {
        if (at + n > bytes.size())
            return false;
        into = bytes.substr(at, n);
        at += n;
        return true;
    };
    std::string sequence, lengthText;
    if (!take(2, frame.code) || (serial && !take(1, sequence)) || !take(4, lengthText))
        return false;
    // The long form is ten characters, so six more follow the four already read.
    if (lengthText[0] == '\x05') {
        std::string rest;
        if (!take(6, rest))
            return false;
        lengthText += rest;
    }
    frame.sequence = serial ? sequence[0] : 0;
    const long announced = std::atol(lengthText[0] == '\x05' ? lengthText.c_str() + 1 : lengthText.c_str());
    if (!take(announced > 0 ? static_cast<size_t>(announced) : 0, frame.payload))
        return false;
    if (serial && !take(12, frame.checksumText))
        return false;
    // Searched only behind the counted fields, so a 0x17 inside the payload doesn't end the frame.
    const size_t end = bytes.find('\x17', at);
    if (end == std::string::npos)
        return false;
    // Counted from the start of bytes, so the bytes skipped before 0x16 are included.
    used = end + 1;
    return true;
}

// The length text is rebuilt from the payload's size, as the frame doesn't keep the received one.
// Comparing numbers lets the padding zeros drop out.
bool PeerChecksumMatches(const PeerFrame& frame)
{
    return std::atol(frame.checksumText.c_str()) ==
        PeerChecksum(frame.code, frame.sequence, PeerLengthText(frame.payload.size()), frame.payload);
}

std::string PeerCipher(const CString& key, const std::string& payload, bool encipher)
{
    if (payload.empty())
        return payload;
    std::vector<unsigned char> output;
    const auto* bytes = reinterpret_cast<const unsigned char*>(payload.data());
    if (encipher) {
        if (!EncryptBufferWithPassword(key, bytes, static_cast<int64_t>(payload.size()), output, false, true))
            return {};
        return std::string(output.begin(), output.end());
    }
    int64_t length = 0;
    if (!DecryptBufferWithPassword(key, bytes, static_cast<int64_t>(payload.size()), output, length, false, true))
        return {};
    // The length reported by the decryption, not the size of output, says how many bytes belong to
    // the payload.
    return std::string(output.begin(), output.begin() + length);
}

}  // namespace testing_support
