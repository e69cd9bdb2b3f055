// The input queue's bookkeeping: counts and per-key positions updated as events join
// and leave, and the move of the user's keys behind the injected ones done by moving the
// few injected events (and what else stays ahead) rather than the many keys behind.
#include "platform/ui/RawInputQueue.h"

#include "platform/ui/WindowInternal.h"

#include <algorithm>
#include <cassert>
#include <utility>
#include <vector>

namespace ui::detail {

bool RawInputQueue::IsKeyboardKey(const RawInput& input)
{
    const UINT message = input.msg.message;
    return !input.target &&
           (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP);
}

BYTE RawInputQueue::ScanCodeOf(const RawInput& input)
{
    return static_cast<BYTE>((static_cast<uint64_t>(input.msg.lParam) >> 16) & 0xFF);
}

void RawInputQueue::Count(const Entry& entry, bool joins)
{
    const RawInput& input = entry.input;
    const UINT message = input.msg.message;
    const bool key = message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
    const auto change = [joins](size_t& count) {
        if (joins)
            ++count;
        else
            --count;
    };
    if (key && !IsPacket(input))
        change(m_keysByScanCode[ScanCodeOf(input)]);
    if (!IsKeyboardKey(input)) {
        change(m_others);
        return;
    }
    if (!IsPacket(input))
        change(m_keyboardByScanCode[ScanCodeOf(input)]);
}

std::deque<uint64_t>& RawInputQueue::KeyOrders(BYTE key)
{
    std::unique_ptr<std::deque<uint64_t>>& orders = m_keyOrders[key];
    if (!orders)
        orders = std::make_unique<std::deque<uint64_t>>();
    return *orders;
}

const std::deque<uint64_t>& RawInputQueue::KeyOrders(BYTE key) const
{
    static const std::deque<uint64_t> kNone;
    return m_keyOrders[key] ? *m_keyOrders[key] : kNone;
}

void RawInputQueue::push_back(const RawInput& input)
{
    Entry entry{input, m_nextBack++};
    entry.input.msg.sequence = NextMessageSequence();
    Count(entry, true);
    if (IsKeyboardKey(input))
        KeyOrders(KeyOf(input)).push_back(entry.order);
    m_entries.push_back(std::move(entry));
}

void RawInputQueue::push_front(const RawInput& input)
{
    Entry entry{input, m_nextFront--};
    Count(entry, true);
    if (IsKeyboardKey(input))
        KeyOrders(KeyOf(input)).push_front(entry.order);
    m_entries.push_front(std::move(entry));
}

void RawInputQueue::pop_front()
{
    const Entry& entry = m_entries.front();
    Count(entry, false);
    if (IsKeyboardKey(entry.input)) {
        std::deque<uint64_t>& orders = KeyOrders(KeyOf(entry.input));
        assert(!orders.empty() && orders.front() == entry.order);
        orders.pop_front();
    }
    m_entries.pop_front();
}

size_t RawInputQueue::IndexOfOrder(uint64_t order) const
{
    const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), order,
                                     [](const Entry& entry, uint64_t value) { return entry.order < value; });
    return static_cast<size_t>(at - m_entries.begin());
}

void RawInputQueue::RequeueBehind(const MSG& msg, BYTE scanCode, BYTE* keys)
{
    MSG back = msg;
    back.hwnd = HWND();
    push_front(RawInput{HWND(), back});
    if (m_keyboardByScanCode[scanCode] == 0)
        return;
    // The last key carrying scanCode, and the events behind it that are no keyboard keys.
    size_t last = m_entries.size() - 1;
    size_t othersBehind = 0;
    while (!Carries(m_entries[last].input, scanCode)) {
        othersBehind += IsKeyboardKey(m_entries[last].input) ? 0 : 1;
        --last;
    }
    const uint64_t lastOrder = m_entries[last].order;
    // What stays ahead of the moved keys (the other keys carrying scanCode, and the events
    // that are no keyboard keys) lies from `first` to `last`; before `first` all are keys
    // that move, and they keep their place relative to each other.
    size_t staying = (m_keyboardByScanCode[scanCode] - 1) + (m_others - othersBehind);
    size_t first = last;
    while (staying > 0) {
        --first;
        const RawInput& input = m_entries[first].input;
        if (!IsKeyboardKey(input) || Carries(input, scanCode))
            --staying;
    }
    std::vector<Entry> stay;
    std::vector<Entry> moved;
    for (size_t index = first; index <= last; ++index) {
        const RawInput& input = m_entries[index].input;
        (IsKeyboardKey(input) && !Carries(input, scanCode) ? moved : stay).push_back(m_entries[index]);
    }
    if (first == 0 && moved.empty())
        return;  // nothing waits ahead to move

    // A key's last event changes only where it was one that stays ahead and keys of it
    // move behind: those keys take the state of their new last event. (Packet keys give
    // no key state.)
    std::array<size_t, 256> stayingOfKey{};
    for (const Entry& entry : stay)
        if (IsKeyboardKey(entry.input))
            ++stayingOfKey[KeyOf(entry.input)];
    std::vector<BYTE> changing;
    for (size_t key = 0; key < stayingOfKey.size(); ++key) {
        if (stayingOfKey[key] == 0 || key == (VK_PACKET & 0xFF))
            continue;
        const std::deque<uint64_t>& orders = std::as_const(*this).KeyOrders(static_cast<BYTE>(key));
        const auto behind = orders.end() - std::upper_bound(orders.begin(), orders.end(), lastOrder);
        if (behind == 0 && orders.size() > stayingOfKey[key])
            changing.push_back(static_cast<BYTE>(key));
    }

    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(first),
                    m_entries.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(first), moved.begin(), moved.end());
    for (auto entry = stay.rbegin(); entry != stay.rend(); ++entry) {
        const uint64_t old = entry->order;
        entry->order = m_nextFront--;
        if (IsKeyboardKey(entry->input)) {
            std::deque<uint64_t>& orders = KeyOrders(KeyOf(entry->input));
            orders.erase(std::lower_bound(orders.begin(), orders.end(), old));
            orders.push_front(entry->order);
        }
        m_entries.push_front(std::move(*entry));
    }
    for (const BYTE key : changing) {
        const RawInput& input = m_entries[IndexOfOrder(KeyOrders(key).back())].input;
        if (input.msg.message == WM_KEYDOWN || input.msg.message == WM_SYSKEYDOWN)
            keys[key] |= 0x80;
        else
            keys[key] &= static_cast<BYTE>(~0x80);
    }
}

}  // namespace ui::detail
