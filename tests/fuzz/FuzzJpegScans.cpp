// Fuzz target: the count of a JPEG file's scans read from its marker segments before
// decoding. Any bytes give a count no larger than the bound asked for, in one pass, and
// a lower bound only cuts the same count short.
#include "platform/imaging/Codecs.h"

#include <algorithm>
#include <cstdlib>

using platform::imaging::detail::CountJpegScans;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t all = CountJpegScans(data, size, static_cast<size_t>(-1));
    for (const size_t bound : {size_t{0}, size_t{1}, size_t{3}, platform::imaging::detail::kMaxJpegScans}) {
        if (CountJpegScans(data, size, bound) != std::min(all, bound))
            std::abort();
    }
    return 0;
}
