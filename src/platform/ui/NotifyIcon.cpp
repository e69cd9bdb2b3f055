// The notification area: one list of icons in the order they were added, guarded by one
// lock; taps post outside it.
#include "platform/ui/NotifyIcon.h"

#include "platform/ui/Messages.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <mutex>

namespace ui {

namespace {

struct NotifyArea {
    std::mutex lock;
    std::vector<NotifyIconInfo> icons;
};

NotifyArea& GetArea()
{
    static NotifyArea area;
    return area;
}

// The tip up to its zero, at most the record's length.
CString TipOf(const NOTIFYICONDATA& data)
{
    CString tip;
    for (int i = 0; i < kNotifyIconTipLength && data.szTip[i] != u'\0'; ++i)
        tip += data.szTip[i];
    return tip;
}

void ApplyFields(NotifyIconInfo& icon, const NOTIFYICONDATA& data)
{
    if (data.uFlags & NIF_MESSAGE)
        icon.callbackMessage = data.uCallbackMessage;
    if (data.uFlags & NIF_ICON)
        icon.icon = data.hIcon;
    if (data.uFlags & NIF_TIP)
        icon.tip = TipOf(data);
}

void DropIconsOfGoneWindows(std::vector<NotifyIconInfo>& icons)
{
    std::erase_if(icons, [](const NotifyIconInfo& icon) { return !IsWindow(icon.window); });
}

}  // namespace

BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA* data)
{
    if (data == nullptr || data->cbSize != sizeof(NOTIFYICONDATA))
        return FALSE;
    NotifyArea& area = GetArea();
    std::lock_guard guard(area.lock);
    const auto found = std::find_if(area.icons.begin(), area.icons.end(), [data](const NotifyIconInfo& icon) {
        return icon.window == data->hWnd && icon.id == data->uID;
    });
    switch (message) {
    case NIM_ADD: {
        if (found != area.icons.end() || !IsWindow(data->hWnd))
            return FALSE;
        NotifyIconInfo icon;
        icon.window = data->hWnd;
        icon.id = data->uID;
        ApplyFields(icon, *data);
        area.icons.push_back(icon);
        return TRUE;
    }
    case NIM_MODIFY:
        if (found == area.icons.end())
            return FALSE;
        ApplyFields(*found, *data);
        return TRUE;
    case NIM_DELETE:
        if (found == area.icons.end())
            return FALSE;
        area.icons.erase(found);
        return TRUE;
    default:
        return FALSE;
    }
}

std::vector<NotifyIconInfo> GetNotifyIcons()
{
    NotifyArea& area = GetArea();
    std::lock_guard guard(area.lock);
    DropIconsOfGoneWindows(area.icons);
    return area.icons;
}

BOOL TapNotifyIcon(HWND window, UINT id)
{
    UINT message = 0;
    {
        NotifyArea& area = GetArea();
        std::lock_guard guard(area.lock);
        DropIconsOfGoneWindows(area.icons);
        const auto found = std::find_if(area.icons.begin(), area.icons.end(), [window, id](const NotifyIconInfo& icon) {
            return icon.window == window && icon.id == id;
        });
        if (found == area.icons.end())
            return FALSE;
        message = found->callbackMessage;
    }
    if (message == 0)
        return FALSE;
    PostMessage(window, message, id, WM_LBUTTONDOWN);
    PostMessage(window, message, id, WM_LBUTTONUP);
    return TRUE;
}

}  // namespace ui
