// Byte builders shared by tests: reproducible random bytes from a seed, in whichever byte
// container the test keeps its data (std::string or std::vector of bytes).
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace testing_support {

// count bytes drawn from std::mt19937(seed), one low byte of each draw; the same seed
// gives the same bytes in every container.
template <class Container = std::string>
Container RandomBytes(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    Container bytes(count, typename Container::value_type{});
    for (auto& b : bytes)
        b = static_cast<typename Container::value_type>(random());
    return bytes;
}

}  // namespace testing_support
