// The process-wide clipboard: its blocks, who holds it open and who owns it, under one
// mutex, so that windows of any thread (and commands on worker threads) can use it.
#include "platform/ui/Clipboard.h"

#include "platform/LastError.h"
#include "platform/Threads.h"

#include <cstring>
#include <map>
#include <mutex>

namespace ui {
namespace {

constexpr uint32_t kErrorClipboardNotOpen = 1418;

struct ClipboardState {
    std::mutex mutex;
    std::map<UINT, ClipboardBlock> blocks;
    bool open = false;
    ThreadId openBy = 0;
    HWND opener;
    HWND owner;
};

ClipboardState& State()
{
    static ClipboardState state;
    return state;
}

// True when the calling thread holds the clipboard open (mutex held).
bool HeldHere(const ClipboardState& s)
{
    return s.open && s.openBy == platform::GetCurrentThreadId();
}

}  // namespace

BOOL OpenClipboard(HWND owner)
{
    ClipboardState& s = State();
    std::lock_guard<std::mutex> guard(s.mutex);
    const ThreadId self = platform::GetCurrentThreadId();
    if (s.open && s.openBy != self) {
        platform::SetLastError(platform::kErrorAccessDenied);
        return FALSE;
    }
    s.open = true;
    s.openBy = self;
    s.opener = owner;
    return TRUE;
}

BOOL CloseClipboard()
{
    ClipboardState& s = State();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (!HeldHere(s)) {
        platform::SetLastError(kErrorClipboardNotOpen);
        return FALSE;
    }
    // Nested opens on one thread are closed by one close, as on the device.
    s.open = false;
    s.opener = HWND();
    return TRUE;
}

BOOL EmptyClipboard()
{
    ClipboardState& s = State();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (!HeldHere(s)) {
        platform::SetLastError(kErrorClipboardNotOpen);
        return FALSE;
    }
    s.blocks.clear();
    s.owner = s.opener;
    return TRUE;
}

BOOL SetClipboardData(UINT format, const void* data, size_t size)
{
    ClipboardState& s = State();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (!HeldHere(s)) {
        platform::SetLastError(kErrorClipboardNotOpen);
        return FALSE;
    }
    if (format == 0 || (size && !data)) {
        platform::SetLastError(platform::kErrorInvalidParameter);
        return FALSE;
    }
    auto bytes = std::make_shared<std::vector<BYTE>>(size);
    if (size)
        std::memcpy(bytes->data(), data, size);
    s.blocks[format] = std::move(bytes);
    return TRUE;
}

ClipboardBlock GetClipboardData(UINT format)
{
    ClipboardState& s = State();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (!HeldHere(s)) {
        platform::SetLastError(kErrorClipboardNotOpen);
        return nullptr;
    }
    auto found = s.blocks.find(format);
    return found == s.blocks.end() ? nullptr : found->second;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    ClipboardState& s = State();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.blocks.count(format) ? TRUE : FALSE;
}

HWND GetClipboardOwner()
{
    ClipboardState& s = State();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.owner;
}

CString ClipboardBlockText(UINT format, const ClipboardBlock& block)
{
    if (!block)
        return CString();
    const std::vector<BYTE>& bytes = *block;
    std::u16string text;
    if (format == CF_UNICODETEXT) {
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            char16_t unit;
            std::memcpy(&unit, bytes.data() + i, 2);
            if (unit == 0)
                break;
            text += unit;
        }
    } else {
        for (BYTE b : bytes) {
            if (b == 0)
                break;
            text += static_cast<char16_t>(b);
        }
    }
    return CString(std::move(text));
}

BOOL SetClipboardText(HWND owner, const CString& text)
{
    if (!OpenClipboard(owner))
        return FALSE;
    const BOOL done = EmptyClipboard() &&
                      SetClipboardData(CF_UNICODETEXT, text.GetString(), (text.GetLength() + 1) * sizeof(char16_t));
    CloseClipboard();
    return done;
}

BOOL GetClipboardText(HWND owner, CString* text)
{
    if (!OpenClipboard(owner))
        return FALSE;
    UINT format = CF_UNICODETEXT;
    ClipboardBlock block = GetClipboardData(format);
    if (!block) {
        format = CF_TEXT;
        block = GetClipboardData(format);
    }
    CloseClipboard();
    if (!block)
        return FALSE;
    if (text)
        *text = ClipboardBlockText(format, block);
    return TRUE;
}

}  // namespace ui
