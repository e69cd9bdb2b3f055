// The whole-answer time bound of the peer readers, on the device clock.
#include "platform/AnswerDeadline.h"

#include "platform/Clock.h"
#include "platform/DeviceSettings.h"

#include <algorithm>

namespace platform {

int64_t MaxAnswerSeconds()
{
    return LimitSetting(u"MaxAnswerSeconds", kDefaultMaxAnswerSeconds);
}

// differs: answer-and-listing-time-bounded
AnswerDeadline::AnswerDeadline(uint32_t longestWaitMs)
{
    // Capped at a day, so that no sum below overflows.
    const int64_t wholeMs = std::max<int64_t>(std::min<int64_t>(MaxAnswerSeconds(), 86400) * 1000, longestWaitMs);
    m_end = GetClock().MonotonicMs() + wholeMs;
}

uint32_t AnswerDeadline::Wait(uint32_t waitMs) const
{
    const int64_t left = m_end - GetClock().MonotonicMs();
    return left <= 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(waitMs, left));
}

bool AnswerDeadline::Passed() const
{
    return GetClock().MonotonicMs() >= m_end;
}

}  // namespace platform
