// Frames of the synchronisation protocol: encoding, the weighted checksum, the
// acknowledgement messages, the payload cipher and an incremental decoder that both
// link classes feed with the bytes they read. One codec serves stream links (TCP,
// Bluetooth) and serial links (cable, infrared, modem); the kind is an option. Reading
// and writing the bytes, acknowledging and resending are left to the link channel.
#pragma once

#include "platform/CString.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ContainerStreamReader;

namespace synclink {

constexpr unsigned char kFrameStart = 0x16;        // opens every frame and control message
constexpr unsigned char kFrameEnd = 0x17;          // closes every frame and control message
constexpr unsigned char kLongLengthMark = 0x05;    // a 9-digit length follows (10000 bytes on)
constexpr unsigned char kAcknowledge = 0x06;       // serial: frame taken, then its sequence character
constexpr unsigned char kNegativeAcknowledge = 0x15;  // serial: wrong checksum, send again
constexpr int64_t kLongLengthFrom = 10000;          // first payload length with the 9-digit form
constexpr int64_t kLargestFramedPayload = 999999999;  // the most the 9-digit form can announce
constexpr int64_t kDefaultMaxPayload = 256LL * 1024 * 1024;  // default bound on a received payload
constexpr int kChecksumWidth = 12;                 // characters of the serial checksum text
constexpr int kDefaultMaxWaitFrames = 1000;        // default bound on "96"/"99" frames in one receive

// Stream frames travel bare; serial frames carry a sequence character and a checksum.
enum class FrameKind { Stream, Serial };

// The two link classes share the format and differ in small ways named where they apply.
enum class ProtocolVersion {
    First,   // the server link: remote SQL, printing, the connection pool
    Second,  // the sync client: files, synchronisation, service requests
};

// The bytes a text payload travels as: mode 1 UTF-8; any other mode the system code
// page (first version) or the low byte of each character (second version).
std::vector<unsigned char> FramePayloadFromText(const CString& text, int mode, ProtocolVersion version);

// The bound on a received payload: the key "MaxFramePayload" of the [SyncLink] section
// of the device settings, in bytes; kDefaultMaxPayload when missing or not a positive
// number, and never above kLargestFramedPayload.
int64_t ConfiguredMaxPayload();

// The bound on the "96" (keep-alive) and "99" (wait) frames that one receive skips before
// it gives the link up: the key "MaxWaitFrames" of the [SyncLink] section of the device
// settings; kDefaultMaxWaitFrames when missing or not a positive number.
int ConfiguredMaxWaitFrames();

// The length characters of a payload of n bytes: four digits, or 0x05 and nine digits.
std::string FrameLengthText(int64_t n);

// The checksum of a serial frame: a wrapping signed 32-bit sum of the code, sequence
// character and length characters weighted 11, 12, 13, ... and of the payload bytes
// (unsigned) weighted on from there.
int32_t FrameChecksum(std::string_view code, char sequence, std::string_view lengthText,
                      const unsigned char* payload, size_t n);
// Twelve characters: zero-padded digits, a negative sum with "-" in front.
std::string FrameChecksumText(int32_t checksum);

// The whole frame as it travels. The code must be two characters; sequence is used on
// serial frames only. A payload beyond kLargestFramedPayload cannot be framed: empty result.
std::vector<unsigned char> EncodeFrame(FrameKind kind, std::string_view code, char sequence,
                                       const unsigned char* payload, size_t n);
// The serial control messages.
std::vector<unsigned char> AcknowledgeMessage(char sequence);
std::vector<unsigned char> NegativeAcknowledgeMessage();

// The payload cipher of a session: the foundation's buffer cipher under the send or
// receive key, with the options the links use. Empty payloads are left as they are.
// No value when the cipher fails.
std::optional<std::vector<unsigned char>> EncipherPayload(const CString& key, const unsigned char* data, size_t n);
std::optional<std::vector<unsigned char>> DecipherPayload(const CString& key, const unsigned char* data, size_t n);

// The payload cipher read as the enciphered payload arrives: its plain bytes that are sure
// before the whole payload is there (all but the padding at its end), so that a watch
// judges the answer while it comes. DecipherPayload still gives the payload itself, which
// begins with every byte given here.
class PayloadDecipherStream {
public:
    PayloadDecipherStream(const CString& key, size_t payloadLength);
    ~PayloadDecipherStream();
    PayloadDecipherStream(const PayloadDecipherStream&) = delete;
    PayloadDecipherStream& operator=(const PayloadDecipherStream&) = delete;
    // The next enciphered bytes; appends the plain bytes that became sure. False once the
    // bytes so far show that the payload cannot be deciphered.
    bool Take(const unsigned char* data, size_t n, std::vector<unsigned char>& plain);

private:
    std::unique_ptr<ContainerStreamReader> m_reader;
};

// One received frame. checksumMatches is always true on stream links.
struct ReceivedFrame {
    std::string code;
    char sequence = 0;
    std::vector<unsigned char> payload;
    int32_t receivedChecksum = 0;
    bool checksumMatches = true;
};

// Takes the bytes of one frame as they arrive, in pieces of any size. Bytes before 0x16
// and between the payload (stream) or checksum (serial) and 0x17 are dropped. A length
// above the bound fails at once, before anything is allocated for the payload.
class SyncFrameDecoder {
public:
    enum class Status { NeedMore, Complete, Failed };

    explicit SyncFrameDecoder(FrameKind kind, int64_t maxPayload = ConfiguredMaxPayload());

    // Consumes bytes up to the end of one frame (or a failure); consumed tells how many.
    // After Complete or Failed the decoder must be Reset before it takes the next frame.
    Status Feed(const unsigned char* data, size_t size, size_t& consumed);
    void Reset();

    Status GetStatus() const { return m_status; }
    const ReceivedFrame& Frame() const { return m_frame; }
    // Why the last frame failed, in the words of the link's error texts.
    const std::string& Error() const { return m_error; }
    // Bytes dropped outside frames (before 0x16, and before 0x17 after the payload or the
    // checksum) since the decoder was made; Reset keeps the count.
    uint64_t DroppedBytes() const { return m_dropped; }
    FrameKind Kind() const { return m_kind; }
    int64_t MaxPayload() const { return m_maxPayload; }
    // The payload length the frame announced, once its length characters are read.
    size_t AnnouncedPayload() const { return m_payloadLength; }

private:
    enum class Step { Start, Code, Sequence, LengthFirst, LengthRest, Payload, Checksum, End };

    Status Fail(std::string message);
    bool StartPayload();
    Status Finish();

    FrameKind m_kind;
    int64_t m_maxPayload;
    Step m_step = Step::Start;
    Status m_status = Status::NeedMore;
    ReceivedFrame m_frame;
    std::string m_lengthText;
    std::string m_checksumText;
    size_t m_lengthWanted = 0;
    size_t m_payloadLength = 0;
    uint64_t m_dropped = 0;
    std::string m_error;
};

}  // namespace synclink
