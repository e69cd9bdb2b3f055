// An icon of the notification area shown in the host's system tray on an X11 display,
// by the tray protocol of freedesktop.org (XEmbed): a small window of the icon's picture
// that asks the owner of the screen's tray selection to dock it, and asks again when a
// new tray comes. Presses and releases of its left button are handed to the owner's
// function on the icon's own thread. Internal to the window layer (NotifyIcon.cpp).
#pragma once

#include "platform/ui/Types.h"

#include <QImage>

#include <functional>
#include <memory>
#include <string>

namespace ui::detail {

class HostTrayIcon {
public:
    // `button` gets WM_LBUTTONDOWN or WM_LBUTTONUP.
    using ButtonFunction = std::function<void(UINT button)>;

    // Opens the display DISPLAY names; Shown() says whether the window exists (a tray
    // may dock it now or when one comes).
    HostTrayIcon(const QImage& picture, const std::string& tip, ButtonFunction button);
    ~HostTrayIcon();
    HostTrayIcon(const HostTrayIcon&) = delete;
    HostTrayIcon& operator=(const HostTrayIcon&) = delete;

    bool Shown() const;
    // The X window of the icon; 0 when not shown.
    uint32_t WindowId() const;
    void SetPicture(const QImage& picture);
    void SetTip(const std::string& tip);

private:
    struct Host;
    std::unique_ptr<Host> m_host;
};

}  // namespace ui::detail
