// The input queue's key bookkeeping against the plain walk over the whole queue it
// replaced: over random queues of keyboard keys (the user's and injected ones, packet
// keys), targeted keys and taps, the count of keys per scan code, the order after the
// user's keys are moved behind the injected ones, and the key state that follows the new
// order are those of the walk. The walk made a page's Tab translation cost the length
// of the queue per key (30,000 queued Tabs took 47 s).
#include "platform/ui/RawInputQueue.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <random>
#include <vector>

namespace {

using namespace ui;
using ui::detail::RawInput;
using ui::detail::RawInputQueue;

constexpr BYTE kInjected = 0xE9;

bool IsKeyMessage(UINT message)
{
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}

BYTE ScanCode(const RawInput& input)
{
    return static_cast<BYTE>((static_cast<uint64_t>(input.msg.lParam) >> 16) & 0xFF);
}

// The walk the queue did before, on a plain deque.
void WalkedRequeue(std::deque<RawInput>& raw, const MSG& msg, BYTE scanCode, BYTE* keys)
{
    auto isKey = [](const RawInput& input) { return !input.target && IsKeyMessage(input.msg.message); };
    auto carries = [&](const RawInput& input) {
        return isKey(input) && input.msg.wParam != VK_PACKET && ScanCode(input) == scanCode;
    };
    MSG back = msg;
    back.hwnd = HWND();
    raw.push_front(RawInput{HWND(), back});
    const auto last = std::find_if(raw.rbegin(), raw.rend(), carries);
    if (last == raw.rend())
        return;
    const auto end = last.base();
    std::vector<RawInput> moved;
    std::deque<RawInput> ahead;
    for (auto it = raw.begin(); it != end; ++it) {
        if (isKey(*it) && !carries(*it))
            moved.push_back(*it);
        else
            ahead.push_back(*it);
    }
    ahead.insert(ahead.end(), moved.begin(), moved.end());
    ahead.insert(ahead.end(), end, raw.end());
    raw = std::move(ahead);
    bool moves[256] = {};
    for (const RawInput& input : moved)
        moves[static_cast<UINT>(input.msg.wParam) & 0xFF] = true;
    moves[VK_PACKET & 0xFF] = false;
    bool seen[256] = {};
    for (auto it = raw.rbegin(); it != raw.rend(); ++it) {
        if (!isKey(*it))
            continue;
        const UINT vk = static_cast<UINT>(it->msg.wParam) & 0xFF;
        if (seen[vk])
            continue;
        seen[vk] = true;
        if (!moves[vk])
            continue;
        if (it->msg.message == WM_KEYDOWN || it->msg.message == WM_SYSKEYDOWN)
            keys[vk] |= 0x80;
        else
            keys[vk] &= static_cast<BYTE>(~0x80);
    }
}

size_t WalkedCount(const std::deque<RawInput>& raw, BYTE scanCode)
{
    size_t count = 0;
    for (const RawInput& input : raw)
        count += IsKeyMessage(input.msg.message) && input.msg.wParam != VK_PACKET && ScanCode(input) == scanCode;
    return count;
}

// A random event: mostly keyboard keys of a few keys (Tab, Shift, A, packets), the
// user's (scan code 0) or injected; some keys sent to a window, some taps.
RawInput RandomEvent(std::mt19937& random, int serial)
{
    RawInput input;
    const int kind = static_cast<int>(random() % 20);
    const UINT keys[] = {VK_TAB, VK_SHIFT, 'A', VK_PACKET};
    input.msg.wParam = keys[random() % 4];
    input.msg.message = random() % 2 ? WM_KEYDOWN : WM_KEYUP;
    const BYTE scan = random() % 3 == 0 ? kInjected : 0;
    input.msg.lParam = static_cast<LPARAM>(1u | (uint32_t(scan) << 16));
    input.msg.time = static_cast<DWORD>(serial);  // tells the events apart
    if (kind == 0) {
        input.msg.message = WM_LBUTTONDOWN;
        input.target = HWND::FromValue(7);
    } else if (kind == 1) {
        input.target = HWND::FromValue(9);  // a key sent to one window
    }
    return input;
}

std::vector<DWORD> Serials(const std::deque<RawInput>& raw)
{
    std::vector<DWORD> serials;
    for (const RawInput& input : raw)
        serials.push_back(input.msg.time);
    return serials;
}

std::vector<DWORD> Serials(const RawInputQueue& queue)
{
    std::vector<DWORD> serials;
    for (size_t index = 0; index < queue.size(); ++index)
        serials.push_back(queue[index].msg.time);
    return serials;
}

TEST(RawInputQueueTest, KeepsTheCountsOrderAndKeyStateOfTheWalk)
{
    std::mt19937 random(20261216);
    int serial = 0;
    for (int round = 0; round < 300; ++round) {
        std::deque<RawInput> walked;
        RawInputQueue queue;
        std::array<BYTE, 256> walkedKeys{};
        for (int step = 0; step < 60; ++step) {
            const int action = static_cast<int>(random() % 10);
            if (action < 5) {
                const RawInput input = RandomEvent(random, ++serial);
                walked.push_back(input);
                queue.push_back(input);
                // The key state follows the last keyboard key delivered, as the queue's
                // users keep it.
                if (!input.target && IsKeyMessage(input.msg.message) && input.msg.wParam != VK_PACKET) {
                    BYTE& state = walkedKeys[input.msg.wParam & 0xFF];
                    state = input.msg.message == WM_KEYDOWN ? (state | 0x80) : (state & 0x7F);
                }
            } else if (!walked.empty() && (action < 7 || walked.front().target || ScanCode(walked.front()) == kInjected ||
                                           !IsKeyMessage(walked.front().msg.message))) {
                walked.pop_front();
                queue.pop_front();
            } else if (!walked.empty()) {
                // A key of the user's just read put back behind the injected ones (the page
                // reads every other event, its own keys among them, as they come).
                const RawInput read = walked.front();
                walked.pop_front();
                queue.pop_front();
                std::array<BYTE, 256> keys = walkedKeys;
                WalkedRequeue(walked, read.msg, kInjected, walkedKeys.data());
                queue.RequeueBehind(read.msg, kInjected, keys.data());
                for (size_t key = 0; key < keys.size(); ++key)
                    ASSERT_EQ(keys[key], walkedKeys[key]) << "key " << key << ", round " << round << " step " << step
                                                          << ", read " << read.msg.wParam << " scan "
                                                          << int(ScanCode(read)) << " target " << !!read.target;
            }
            ASSERT_EQ(Serials(queue), Serials(walked)) << "round " << round << " step " << step;
            for (const BYTE scan : {BYTE{0}, kInjected})
                ASSERT_EQ(queue.KeyEvents(scan), WalkedCount(walked, scan));
        }
    }
}

}  // namespace
