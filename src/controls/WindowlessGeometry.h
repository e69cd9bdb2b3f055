// A count of the changes to where window-less controls (Shapes, radio groups) paint:
// their pixel rectangles, line widths and whether they are created. What is worked out
// from those places once for many paints (the Looper's reach of its item Shapes beyond
// their cells) is kept with the count it was made at and made again when it moved on.
#pragma once

#include <atomic>
#include <cstdint>

namespace windowless_geometry {

inline std::atomic<uint64_t>& Counter()
{
    static std::atomic<uint64_t> counter{1};
    return counter;
}

// The current count.
inline uint64_t Epoch()
{
    return Counter().load(std::memory_order_acquire);
}

// Called after every such change.
inline void NoteChange()
{
    Counter().fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace windowless_geometry
