// Fuzz target: the count of a JPEG file's scans and the work of decoding it, read from
// its marker segments before decoding, and whether the segments run whole to the end
// marker. Any bytes give a count no larger than the bound asked for, in one pass, and a
// lower bound only cuts the same count short; the same for the work; a file that runs
// whole holds a scan.
#include "platform/imaging/Codecs.h"

#include <algorithm>
#include <cstdlib>

using platform::imaging::detail::CountJpegScans;
using platform::imaging::detail::JpegDecodeWork;
using platform::imaging::detail::JpegReachesItsEnd;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t all = CountJpegScans(data, size, static_cast<size_t>(-1));
    for (const size_t bound : {size_t{0}, size_t{1}, size_t{3}, platform::imaging::detail::kMaxJpegScans}) {
        if (CountJpegScans(data, size, bound) != std::min(all, bound))
            std::abort();
    }
    // The work read from the frame and the scans: a bound only cuts the sum short, and a
    // sum past the bound means the whole passes it too.
    const uint64_t work = JpegDecodeWork(data, size, static_cast<uint64_t>(-1));
    for (const uint64_t bound : {uint64_t{0}, uint64_t{5000}, platform::imaging::detail::kMaxJpegWork}) {
        const uint64_t cut = JpegDecodeWork(data, size, bound);
        if (cut > work || (cut > bound) != (work > bound))
            std::abort();
    }
    if (JpegReachesItsEnd(data, size) && all == 0)
        std::abort();
    return 0;
}
