// The input events waiting to be read (keys, taps, pointer moves), oldest first, with
// what the key look-ups need kept up to date as events join and leave: the key events
// waiting per scan code and, per key, where its events stand. Counting the keys a
// component injected and moving the user's keys behind them thus cost no walk over the
// whole queue, however many keys wait. The window lock guards it (Input.cpp).
#pragma once

#include "platform/ui/Messages.h"
#include "platform/ui/Types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

namespace ui::detail {

// One input event waiting to be read.
struct RawInput {
    HWND target;  // null for keyboard input: the focus when read
    MSG msg;
    // Stylus input (msg.pt its screen point, msg.message its client-area message): the
    // window it goes to, its client point and whether it lands on a frame are settled
    // when it is read, from the capture and the windows as they are then.
    bool pointer = false;
};

class RawInputQueue {
public:
    bool empty() const { return m_entries.empty(); }
    size_t size() const { return m_entries.size(); }
    const RawInput& front() const { return m_entries.front().input; }
    const RawInput& operator[](size_t index) const { return m_entries[index].input; }
    void push_back(const RawInput& input);
    void push_front(const RawInput& input);
    void pop_front();

    // The key events (any target, packet keys left out) whose scan code is scanCode.
    size_t KeyEvents(BYTE scanCode) const { return m_keysByScanCode[scanCode]; }

    // Puts `msg` back at the front as keyboard input, then moves the keyboard keys
    // ahead of the last keyboard key whose scan code is scanCode behind it, in the order
    // they came (see RequeueKeyInputBehind). A key whose last event in the queue is now
    // another than before takes the state of its new last event in `keys` (down or up).
    void RequeueBehind(const MSG& msg, BYTE scanCode, BYTE* keys);

private:
    struct Entry {
        RawInput input;
        uint64_t order = 0;  // rises from front to back
    };
    static bool IsKeyboardKey(const RawInput& input);
    static BYTE ScanCodeOf(const RawInput& input);
    static bool IsPacket(const RawInput& input) { return input.msg.wParam == VK_PACKET; }
    static BYTE KeyOf(const RawInput& input) { return static_cast<BYTE>(input.msg.wParam & 0xFF); }
    bool Carries(const RawInput& input, BYTE scanCode) const
    {
        return IsKeyboardKey(input) && !IsPacket(input) && ScanCodeOf(input) == scanCode;
    }
    void Count(const Entry& entry, bool joins);
    size_t IndexOfOrder(uint64_t order) const;

    static constexpr uint64_t kMiddle = uint64_t{1} << 62;
    std::deque<Entry> m_entries;
    uint64_t m_nextBack = kMiddle;
    uint64_t m_nextFront = kMiddle - 1;
    std::array<size_t, 256> m_keysByScanCode{};       // key events, any target, no packets
    std::array<size_t, 256> m_keyboardByScanCode{};   // keyboard key events, no packets
    size_t m_others = 0;                              // events that are not keyboard keys
    // Each key's keyboard events, in order; a key's list is made at its first event (a
    // deque holds a block from its construction on, 256 of them a start-up's worth).
    std::array<std::unique_ptr<std::deque<uint64_t>>, 256> m_keyOrders;
    std::deque<uint64_t>& KeyOrders(BYTE key);
    const std::deque<uint64_t>& KeyOrders(BYTE key) const;
};

}  // namespace ui::detail
