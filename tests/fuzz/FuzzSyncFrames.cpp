// What a synchronisation server sends the frame decoder: the input's first byte picks the
// link kind (stream or serial) and a payload bound of 0 to 127 bytes, the rest arrives in
// bursts whose sizes the stream's own bytes pick. Every frame taken is within the bound,
// counts what it consumed, and comes out the same when framed again and decoded whole.
#include "sync/link/SyncFrame.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace synclink;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// A taken frame framed again (payload bound kept) decodes to the same frame in one piece.
void CheckRoundTrip(FrameKind kind, const ReceivedFrame& frame, int64_t bound)
{
    const std::vector<unsigned char> bytes =
        EncodeFrame(kind, frame.code, frame.sequence == 0 ? '0' : frame.sequence, frame.payload.data(), frame.payload.size());
    Check(!bytes.empty());
    SyncFrameDecoder again(kind, bound);
    size_t used = 0;
    Check(again.Feed(bytes.data(), bytes.size(), used) == SyncFrameDecoder::Status::Complete);
    Check(used == bytes.size());
    Check(again.Frame().code == frame.code);
    Check(again.Frame().payload == frame.payload);
    Check(again.Frame().checksumMatches);
    Check(again.DroppedBytes() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const FrameKind kind = (data[0] & 0x80) != 0 ? FrameKind::Serial : FrameKind::Stream;
    const int64_t bound = data[0] & 0x7F;
    SyncFrameDecoder decoder(kind, bound);
    uint64_t consumedTotal = 0;
    size_t at = 1;
    while (at < size) {
        const size_t burst = std::min<size_t>(1 + data[at] % 32, size - at);
        size_t offset = 0;
        while (offset < burst) {
            size_t used = 0;
            const auto status = decoder.Feed(data + at + offset, burst - offset, used);
            Check(used <= burst - offset);
            offset += used;
            consumedTotal += used;
            Check(decoder.DroppedBytes() <= consumedTotal);
            if (status == SyncFrameDecoder::Status::NeedMore) {
                Check(offset == burst);  // all of it taken while a frame is incomplete
                break;
            }
            if (status == SyncFrameDecoder::Status::Complete) {
                const ReceivedFrame& frame = decoder.Frame();
                Check(frame.code.size() == 2);
                Check(static_cast<int64_t>(frame.payload.size()) <= bound);
                if (kind == FrameKind::Stream)
                    Check(frame.checksumMatches);
                if (frame.code[0] != '\0')
                    CheckRoundTrip(kind, frame, bound);
            } else {
                Check(!decoder.Error().empty());
            }
            decoder.Reset();
        }
        at += burst;
    }
    return 0;
}
