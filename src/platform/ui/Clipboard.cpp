// The process-wide clipboard: its blocks, who holds it open and who owns it, under one
// mutex, so that windows of any thread (and commands on worker threads) can use it.
// With a display the host's clipboard stands behind it: opening it takes over the text
// another program copied, and closing it after a change hands the text to the host.
#include "platform/ui/Clipboard.h"

#include "platform/ui/HostClipboard.h"

#include "platform/LastError.h"
#include "platform/Threads.h"

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace ui {
namespace {

constexpr uint32_t kErrorClipboardNotOpen = 1418;
// No data of the format asked for.
constexpr uint32_t kErrorNotFound = 1168;

struct ClipboardState {
    std::mutex mutex;
    std::map<UINT, ClipboardBlock> blocks;
    bool open = false;
    ThreadId openBy = 0;
    HWND opener;
    HWND owner;
    bool changed = false;  // emptied or written since it was opened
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

// The text the host's clipboard is to offer for the blocks: the Unicode text, else the
// 8-bit text with each byte as the character of that code; none without text.
std::optional<std::u16string> HostText(const std::map<UINT, ClipboardBlock>& blocks)
{
    for (const UINT format : {CF_UNICODETEXT, CF_TEXT}) {
        const auto found = blocks.find(format);
        if (found != blocks.end())
            return ClipboardBlockText(format, found->second).Str();
    }
    return std::nullopt;
}

}  // namespace

BOOL OpenClipboard(HWND owner)
{
    ClipboardState& s = State();
    {
        std::lock_guard<std::mutex> guard(s.mutex);
        const ThreadId self = platform::GetCurrentThreadId();
        if (s.open && s.openBy != self) {
            platform::SetLastError(platform::kErrorAccessDenied);
            return FALSE;
        }
        const bool nested = s.open;
        s.open = true;
        s.openBy = self;
        s.opener = owner;
        if (nested)
            return TRUE;
        s.changed = false;
    }
    // Another program copied since this one last put something there: its plain text is
    // now the clipboard's only block (nothing when it copied no text).
    const HostClipboardContent host = ReadHostClipboard();
    if (host.available && !host.ours) {
        std::lock_guard<std::mutex> guard(s.mutex);
        s.blocks.clear();
        s.owner = HWND();
        if (host.text) {
            std::u16string block = *host.text;
            block.push_back(u'\0');
            const auto* bytes = reinterpret_cast<const BYTE*>(block.data());
            s.blocks[CF_UNICODETEXT] =
                std::make_shared<const std::vector<BYTE>>(bytes, bytes + block.size() * sizeof(char16_t));
        }
    }
    return TRUE;
}

BOOL CloseClipboard()
{
    ClipboardState& s = State();
    std::unique_lock<std::mutex> guard(s.mutex);
    if (!HeldHere(s)) {
        platform::SetLastError(kErrorClipboardNotOpen);
        return FALSE;
    }
    // Nested opens on one thread are closed by one close, as on the device.
    s.open = false;
    s.opener = HWND();
    if (s.changed) {
        s.changed = false;
        const std::optional<std::u16string> text = HostText(s.blocks);
        guard.unlock();
        WriteHostClipboard(text);
    }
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
    s.changed = true;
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
    s.changed = true;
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
    if (found == s.blocks.end()) {
        // The reason is this one, never what an earlier call left.
        platform::SetLastError(kErrorNotFound);
        return nullptr;
    }
    return found->second;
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
