// What a serial scanner sends the device link: a byte stream cut at an end-of-scan text.
// The input's first byte gives the terminator's length (0 to 3) and the bytes after it
// the terminator; the rest arrives in bursts whose sizes the stream's own bytes pick.
// The scans and the waiting rest, joined again with the terminator, give the stream back.
#include "devices/links/DeviceLink.h"
#include "foundation/Conversions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size == 0)
        return 0;
    const size_t terminatorLength = std::min<size_t>(bytes[0] % 4, size - 1);
    const char* data = reinterpret_cast<const char*>(bytes) + 1;
    const CString terminator = MultiByteToString(data, static_cast<int>(terminatorLength), 0);
    const char* stream = data + terminatorLength;
    const size_t streamSize = size - 1 - terminatorLength;

    CString pending;
    CString rebuilt;
    int searched = 0;
    size_t at = 0;
    while (at < streamSize) {
        const size_t burst = std::min<size_t>(1 + static_cast<uint8_t>(stream[at]) % 64, streamSize - at);
        pending += MultiByteToString(stream + at, static_cast<int>(burst), 0);
        at += burst;
        links::CutMessages(pending, terminator, [&](const CString& message) {
            if (!terminator.IsEmpty() && message.Find(terminator) >= 0)
                std::abort();  // a scan never holds the terminator
            rebuilt += message;
            rebuilt += terminator;
        }, &searched);
    }
    rebuilt += pending;
    if (rebuilt != MultiByteToString(stream, static_cast<int>(streamSize), 0))
        std::abort();
    return 0;
}
