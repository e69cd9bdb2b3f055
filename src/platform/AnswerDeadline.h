// The time one answer from a peer may take in all. Readers bound each wait for bytes by
// their own time-out; this bounds the whole answer, so a peer that sends a byte just
// inside every wait still ends the exchange within it.
#pragma once

#include <cstdint>

namespace platform {

// The seconds one answer may take in all ([Limits] MaxAnswerSeconds).
constexpr int64_t kDefaultMaxAnswerSeconds = 900;
int64_t MaxAnswerSeconds();

class AnswerDeadline {
public:
    // Starts now on the device clock. The whole answer may take MaxAnswerSeconds, or the
    // reader's longest single wait when that is longer (one wait is never cut short).
    explicit AnswerDeadline(uint32_t longestWaitMs);
    // The time-out for the next wait: `waitMs`, or what is left of the whole when that is
    // less (0 once it has passed).
    uint32_t Wait(uint32_t waitMs) const;
    bool Passed() const;

private:
    int64_t m_end = 0;  // the device clock's MonotonicMs at which the answer's time is up
};

}  // namespace platform
