// The notification area: one list of icons in the order they were added, guarded by one
// lock; taps post outside it. With the display in a window, each icon is shown in the
// host's system tray too; those icons are ended outside the lock (their threads post
// the presses and look the message up under it).
#include "platform/ui/NotifyIcon.h"

#include "platform/ui/Display.h"
#include "platform/ui/GdiInternal.h"
#include "platform/ui/HostTrayIcon.h"
#include "platform/ui/Messages.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace ui {

namespace {

using HostIcons = std::vector<std::unique_ptr<detail::HostTrayIcon>>;

struct NotifyArea {
    std::mutex lock;
    std::vector<NotifyIconInfo> icons;
    HostIcons hosts;  // at the same positions as the icons; null when not on the host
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

// Moves out the icons whose window has gone (area lock held); the caller ends their host
// icons after letting go of the lock.
HostIcons DropIconsOfGoneWindows(NotifyArea& area)
{
    HostIcons dropped;
    for (size_t i = area.icons.size(); i-- > 0;) {
        if (IsWindow(area.icons[i].window))
            continue;
        dropped.push_back(std::move(area.hosts[i]));
        area.icons.erase(area.icons.begin() + static_cast<std::ptrdiff_t>(i));
        area.hosts.erase(area.hosts.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return dropped;
}

// A press or release of the left button on the host's icon of (window, id): posted as a
// tap's half is.
void PostHostButton(HWND window, UINT id, UINT button)
{
    UINT message = 0;
    {
        NotifyArea& area = GetArea();
        std::lock_guard guard(area.lock);
        const auto found = std::find_if(area.icons.begin(), area.icons.end(), [window, id](const NotifyIconInfo& icon) {
            return icon.window == window && icon.id == id;
        });
        if (found == area.icons.end())
            return;
        message = found->callbackMessage;
    }
    if (message != 0)
        PostMessage(window, message, id, static_cast<LPARAM>(button));
}

std::unique_ptr<detail::HostTrayIcon> MakeHostIcon(const NotifyIconInfo& icon)
{
    if (GetDisplayBackEnd() != DisplayBackEnd::Window)
        return nullptr;
    const HWND window = icon.window;
    const UINT id = icon.id;
    auto host = std::make_unique<detail::HostTrayIcon>(detail::IconPicture(icon.icon), icon.tip.ToUtf8(),
                                                       [window, id](UINT button) { PostHostButton(window, id, button); });
    return host->Shown() ? std::move(host) : nullptr;
}

}  // namespace

BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA* data)
{
    if (data == nullptr || data->cbSize != sizeof(NOTIFYICONDATA))
        return FALSE;
    std::unique_ptr<detail::HostTrayIcon> ended;  // ended after the lock
    NotifyArea& area = GetArea();
    std::lock_guard guard(area.lock);
    const auto found = std::find_if(area.icons.begin(), area.icons.end(), [data](const NotifyIconInfo& icon) {
        return icon.window == data->hWnd && icon.id == data->uID;
    });
    const size_t position = static_cast<size_t>(found - area.icons.begin());
    switch (message) {
    case NIM_ADD: {
        if (found != area.icons.end() || !IsWindow(data->hWnd))
            return FALSE;
        NotifyIconInfo icon;
        icon.window = data->hWnd;
        icon.id = data->uID;
        ApplyFields(icon, *data);
        // A press on the host's icon before the icon has joined finds nothing to post.
        area.hosts.push_back(MakeHostIcon(icon));
        area.icons.push_back(icon);
        return TRUE;
    }
    case NIM_MODIFY:
        if (found == area.icons.end())
            return FALSE;
        ApplyFields(*found, *data);
        if (detail::HostTrayIcon* host = area.hosts[position].get()) {
            if (data->uFlags & NIF_ICON)
                host->SetPicture(detail::IconPicture(found->icon));
            if (data->uFlags & NIF_TIP)
                host->SetTip(found->tip.ToUtf8());
        }
        return TRUE;
    case NIM_DELETE:
        if (found == area.icons.end())
            return FALSE;
        ended = std::move(area.hosts[position]);
        area.icons.erase(found);
        area.hosts.erase(area.hosts.begin() + static_cast<std::ptrdiff_t>(position));
        return TRUE;
    default:
        return FALSE;
    }
}

std::vector<NotifyIconInfo> GetNotifyIcons()
{
    HostIcons dropped;
    std::vector<NotifyIconInfo> icons;
    {
        NotifyArea& area = GetArea();
        std::lock_guard guard(area.lock);
        dropped = DropIconsOfGoneWindows(area);
        icons = area.icons;
        for (size_t i = 0; i < icons.size(); ++i)
            icons[i].hostWindow = area.hosts[i] ? area.hosts[i]->WindowId() : 0;
    }
    return icons;
}

BOOL TapNotifyIcon(HWND window, UINT id)
{
    UINT message = 0;
    HostIcons dropped;
    {
        NotifyArea& area = GetArea();
        std::lock_guard guard(area.lock);
        dropped = DropIconsOfGoneWindows(area);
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
