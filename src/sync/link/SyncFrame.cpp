// The frame codec of the synchronisation protocol: building frames and control
// messages, the checksum and the decoder that reads frames back byte by byte.
#include "sync/link/SyncFrame.h"

#include "foundation/CipherContainer.h"
#include "foundation/Conversions.h"
#include "foundation/StringCipher.h"
#include "platform/DeviceSettings.h"
#include "platform/NumberSetting.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

namespace synclink {

namespace {

// The weight grows by one per byte, so where the payload starts depends on the length form: the
// code takes 11 and 12, the sequence 13 and the length characters 14 on, which puts the first
// payload byte at 18 after a four-digit length and at 24 after the ten-character form.
constexpr int32_t kFirstWeight = 11;  // weight of the first code character

// Leading blanks, an optional sign and digits, as the length and checksum texts are
// read; anything else ends the number and a value beyond 32 bits saturates.
int32_t ParseLeadingInt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    // Clamping at every digit keeps the 64-bit value from overflowing however long the text is.
    // The clamp sits one above INT_MAX so that "-2147483648" still reads back exactly; a positive
    // value that high is cut to INT_MAX at the end.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), static_cast<int64_t>(INT_MAX) + 1);
    if (negative)
        return static_cast<int32_t>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int32_t>(value);
}

}  // namespace

int64_t ConfiguredMaxPayload()
{
    return platform::NumberSetting(CString("SyncLink"), CString("MaxFramePayload"), kDefaultMaxPayload, 1,
                                   kLargestFramedPayload);
}

int ConfiguredMaxWaitFrames()
{
    return static_cast<int>(platform::NumberSetting(CString("SyncLink"), CString("MaxWaitFrames"),
                                                    kDefaultMaxWaitFrames, 1, 999999999));
}

std::vector<unsigned char> FramePayloadFromText(const CString& text, int mode, ProtocolVersion version)
{
    if (mode == 1) {
        const std::string utf8 = StringToUtf8(text);
        return std::vector<unsigned char>(utf8.begin(), utf8.end());
    }
    // The upper byte of a character is lost here: U+20AC travels as the single byte 0xAC.
    if (version == ProtocolVersion::Second) {
        // One byte per character, zero units included.
        std::vector<unsigned char> bytes;
        bytes.reserve(static_cast<size_t>(text.GetLength()));
        for (int i = 0; i < text.GetLength(); ++i)
            bytes.push_back(static_cast<unsigned char>(text[i] & 0xFF));
        return bytes;
    }
    // The length comes from strlen, so a text with an embedded zero is cut there, unlike in the
    // second version, which sends the zero and what follows it.
    const std::unique_ptr<char[]> converted = StringToMultiByte(text, 1);
    const size_t length = std::strlen(converted.get());
    return std::vector<unsigned char>(converted.get(), converted.get() + length);
}

// 9999 gives "9999"; 10000 gives 0x05 and "000010000". The decoder picks the width from the first
// character alone, so both forms must keep their exact widths of 4 and 10.
std::string FrameLengthText(int64_t n)
{
    char text[32];
    if (n < kLongLengthFrom) {
        std::snprintf(text, sizeof text, "%04d", static_cast<int>(n));
        return text;
    }
    std::snprintf(text, sizeof text, "%c%09lld", static_cast<char>(kLongLengthMark), static_cast<long long>(n));
    return text;
}

// An empty frame with code "51", sequence '0' and length "0000" sums 53*11 + 49*12 + 48*13 +
// 48*(14+15+16+17) = 4771, which travels as "000000004771".
int32_t FrameChecksum(std::string_view code, char sequence, std::string_view lengthText,
                      const unsigned char* payload, size_t n)
{
    // The sum wraps like the 32-bit integer it is sent as; unsigned arithmetic keeps
    // that defined.
    uint32_t sum = 0;
    uint32_t weight = kFirstWeight;
    auto add = [&](unsigned char value) { sum += static_cast<uint32_t>(value) * weight++; };
    for (char c : code)
        add(static_cast<unsigned char>(c));
    add(static_cast<unsigned char>(sequence));
    for (char c : lengthText)
        add(static_cast<unsigned char>(c));
    for (size_t i = 0; i < n; ++i)
        add(payload[i]);
    return static_cast<int32_t>(sum);
}

std::string FrameChecksumText(int32_t checksum)
{
    char text[32];
    // Both forms fill exactly the kChecksumWidth characters that the decoder counts off: -5
    // becomes "-00000000005". Widening before the negation matters for the lowest 32-bit value,
    // whose positive counterpart does not fit an int32_t.
    if (checksum < 0)
        std::snprintf(text, sizeof text, "-%011lld", -static_cast<long long>(checksum));
    else
        std::snprintf(text, sizeof text, "%012d", checksum);
    return text;
}

std::vector<unsigned char> EncodeFrame(FrameKind kind, std::string_view code, char sequence,
                                       const unsigned char* payload, size_t n)
{
    std::vector<unsigned char> frame;
    // An empty vector is the only sign of failure, since even a frame without payload has its
    // start, code, length and end bytes. The decoder counts off exactly two code characters, so
    // another code size would shift everything after it.
    if (static_cast<int64_t>(n) > kLargestFramedPayload || code.size() != 2)
        return frame;
    const std::string length = FrameLengthText(static_cast<int64_t>(n));
    // The 5 covers the start byte, two code characters, the sequence and the end byte; a stream
    // frame leaves part of the reserve unused.
    frame.reserve(n + length.size() + kChecksumWidth + 5);
    frame.push_back(kFrameStart);
    frame.insert(frame.end(), code.begin(), code.end());
    if (kind == FrameKind::Serial)
        frame.push_back(static_cast<unsigned char>(sequence));
    frame.insert(frame.end(), length.begin(), length.end());
    frame.insert(frame.end(), payload, payload + n);
    if (kind == FrameKind::Serial) {
        // The sum runs over the same length characters that were just written, mark included,
        // because the receiver sums them as they arrived.
        const std::string checksum = FrameChecksumText(FrameChecksum(code, sequence, length, payload, n));
        frame.insert(frame.end(), checksum.begin(), checksum.end());
    }
    frame.push_back(kFrameEnd);
    return frame;
}

std::vector<unsigned char> AcknowledgeMessage(char sequence)
{
    // Control messages have no length or checksum. SyncFrameDecoder would take 0x06 and the
    // sequence character for a message code, so a reader has to tell them apart before feeding it.
    return {kFrameStart, kAcknowledge, static_cast<unsigned char>(sequence), kFrameEnd};
}

std::vector<unsigned char> NegativeAcknowledgeMessage()
{
    return {kFrameStart, kNegativeAcknowledge, kFrameEnd};
}

std::optional<std::vector<unsigned char>> EncipherPayload(const CString& key, const unsigned char* data, size_t n)
{
    // An empty vector here means success; only nullopt means that the cipher failed.
    if (n == 0)
        return std::vector<unsigned char>();
    std::vector<unsigned char> output;
    if (!EncryptBufferWithPassword(key, data, static_cast<int64_t>(n), output, false, true))
        return std::nullopt;
    return output;
}

std::optional<std::vector<unsigned char>> DecipherPayload(const CString& key, const unsigned char* data, size_t n)
{
    if (n == 0)
        return std::vector<unsigned char>();
    std::vector<unsigned char> output;
    int64_t length = 0;
    if (!DecryptBufferWithPassword(key, data, static_cast<int64_t>(n), output, length, false, true))
        return std::nullopt;
    // The cipher reports the plain length separately, and the buffer is cut or set to it.
    output.resize(static_cast<size_t>(length));
    return output;
}

PayloadDecipherStream::PayloadDecipherStream(const CString& key, size_t payloadLength)
    : m_reader(BufferStreamReaderWithPassword(key, static_cast<int64_t>(payloadLength), true))
{
}

// Defined here because the header only declares ContainerStreamReader, and unique_ptr needs the
// complete type to delete it.
PayloadDecipherStream::~PayloadDecipherStream() = default;

bool PayloadDecipherStream::Take(const unsigned char* data, size_t n, std::vector<unsigned char>& plain)
{
    return m_reader->Take(data, n, plain) == FileCipher::kSuccess;
}

// ---- SyncFrameDecoder ----------------------------------------------------------------

SyncFrameDecoder::SyncFrameDecoder(FrameKind kind, int64_t maxPayload)
    : m_kind(kind), m_maxPayload(std::min(maxPayload, kLargestFramedPayload))
{
}

// The frame is replaced, so whatever a caller still needs from the reference returned by Frame()
// must be copied or used before this call.
void SyncFrameDecoder::Reset()
{
    m_step = Step::Start;
    m_status = Status::NeedMore;
    m_frame = ReceivedFrame();
    m_lengthText.clear();
    m_checksumText.clear();
    m_lengthWanted = 0;
    m_payloadLength = 0;
    m_error.clear();
}

// Returns the status so that Feed can pass it straight on. The partly read frame stays in m_frame
// until Reset.
SyncFrameDecoder::Status SyncFrameDecoder::Fail(std::string message)
{
    m_error = std::move(message);
    m_status = Status::Failed;
    return m_status;
}

bool SyncFrameDecoder::StartPayload()
{
    const int32_t announced = ParseLeadingInt(m_lengthText.front() == static_cast<char>(kLongLengthMark)
                                                  ? std::string_view(m_lengthText).substr(1)
                                                  : std::string_view(m_lengthText));
    // Text that holds no positive number counts as an empty payload: "-001" and "abcd" both give
    // 0, while "12x4" gives 12.
    m_payloadLength = announced < 1 ? 0 : static_cast<size_t>(announced);
    if (static_cast<int64_t>(m_payloadLength) > m_maxPayload) {
        // differs: sync-link-texts
        Fail("The frame announces " + std::to_string(m_payloadLength) + " bytes, more than the limit of " +
             std::to_string(m_maxPayload) + " bytes!");
        return false;
    }
    m_frame.payload.clear();
    m_frame.payload.reserve(m_payloadLength);
    // Only serial frames have a checksum to read; a stream frame goes directly to its end byte.
    m_step = m_payloadLength > 0 ? Step::Payload : (m_kind == FrameKind::Serial ? Step::Checksum : Step::End);
    return true;
}

SyncFrameDecoder::Status SyncFrameDecoder::Finish()
{
    // differs: sync-link-texts
    if (m_frame.code.empty() || m_frame.code[0] == '\0')
        return Fail("The frame has no message code!");
    // A wrong checksum still completes the frame. The caller has to look at checksumMatches before
    // using the payload.
    if (m_kind == FrameKind::Serial) {
        m_frame.receivedChecksum = ParseLeadingInt(m_checksumText);
        m_frame.checksumMatches = m_frame.receivedChecksum ==
            FrameChecksum(m_frame.code, m_frame.sequence, m_lengthText, m_frame.payload.data(), m_frame.payload.size());
    }
    m_status = Status::Complete;
    return m_status;
}

// One call stops at the end of a frame even if bytes remain; those from data + consumed on belong
// to the next frame and must be fed again after Reset. Without a Reset, a finished or failed
// decoder consumes nothing and repeats its status.
SyncFrameDecoder::Status SyncFrameDecoder::Feed(const unsigned char* data, size_t size, size_t& consumed)
{
    consumed = 0;
    while (consumed < size && m_status == Status::NeedMore) {
        if (m_step == Step::Payload) {
            // Payload bytes are taken in bulk and by count, so a 0x17 among them does not end the
            // frame. With 10 bytes announced and 4 held, a piece of 20 gives 6 to the payload and
            // leaves 14 for the steps after it.
            const size_t take = std::min(size - consumed, m_payloadLength - m_frame.payload.size());
            m_frame.payload.insert(m_frame.payload.end(), data + consumed, data + consumed + take);
            consumed += take;
            if (m_frame.payload.size() == m_payloadLength)
                m_step = m_kind == FrameKind::Serial ? Step::Checksum : Step::End;
            continue;
        }
        const unsigned char byte = data[consumed++];
        switch (m_step) {
        case Step::Start:
            if (byte == kFrameStart)
                m_step = Step::Code;
            else
                ++m_dropped;
            break;
        case Step::Code:
            m_frame.code.push_back(static_cast<char>(byte));
            if (m_frame.code.size() == 2) {
                // A stream frame with an empty code ends at once; a serial frame is read
                // to its end first, as the serial receive does.
                // differs: sync-link-texts
                if (m_kind == FrameKind::Stream && m_frame.code[0] == '\0')
                    return Fail("The frame has no message code!");
                m_step = m_kind == FrameKind::Serial ? Step::Sequence : Step::LengthFirst;
            }
            break;
        case Step::Sequence:
            m_frame.sequence = static_cast<char>(byte);
            m_step = Step::LengthFirst;
            break;
        case Step::LengthFirst:
            // A serial frame goes on past a zero byte here, and its length then reads as 0.
            if (m_kind == FrameKind::Stream && byte == 0)
                return Fail("The frame has no length!");
            m_lengthText.push_back(static_cast<char>(byte));
            // The count includes this first character: the mark and nine digits, or four digits.
            m_lengthWanted = byte == kLongLengthMark ? 10 : 4;
            m_step = Step::LengthRest;
            break;
        case Step::LengthRest:
            m_lengthText.push_back(static_cast<char>(byte));
            // On success StartPayload has already moved m_step on; on failure it has set the
            // status that is returned.
            if (m_lengthText.size() == m_lengthWanted && !StartPayload())
                return m_status;
            break;
        case Step::Checksum:
            m_checksumText.push_back(static_cast<char>(byte));
            // The checksum is also taken by count, whatever its bytes are; its text is only parsed
            // in Finish.
            if (m_checksumText.size() == kChecksumWidth)
                m_step = Step::End;
            break;
        case Step::End:
            if (byte == kFrameEnd)
                return Finish();
            ++m_dropped;
            break;
        // The branch above the switch handles this step, so the case only completes the list of
        // Step values.
        case Step::Payload:
            break;
        }
    }
    // NeedMore here means that the whole piece was consumed and the state waits in the members for
    // the next one.
    return m_status;
}

}  // namespace synclink
