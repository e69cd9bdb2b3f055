// The screen profiles, system metrics and system colours.
#include "platform/ui/Screen.h"

#include "platform/ScreenDpi.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowInternal.h"

namespace ui {
namespace {

// Read and written only under the window lock, by GetScreenProfile and SetScreenProfile.
ScreenProfile g_profile;

// Indexed directly by the COLOR_ constants, so the order of the entries must follow their values.
// An entry left out would shift all those after it and leave the last one zero.
const COLORREF kSystemColors[kSystemColorCount] = {
    RGB(200, 200, 200),  // scroll bar
    RGB(0, 128, 128),    // desktop
    RGB(0, 0, 128),      // active caption
    RGB(128, 128, 128),  // inactive caption
    RGB(255, 255, 255),  // menu
    RGB(255, 255, 255),  // window
    RGB(0, 0, 0),        // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(255, 255, 255),  // caption text
    RGB(192, 192, 192),  // active border
    RGB(192, 192, 192),  // inactive border
    RGB(128, 128, 128),  // application workspace
    RGB(0, 0, 128),      // highlight
    RGB(255, 255, 255),  // highlight text
    RGB(192, 192, 192),  // button face
    RGB(128, 128, 128),  // button shadow
    RGB(128, 128, 128),  // grey text
    RGB(0, 0, 0),        // button text
    RGB(192, 192, 192),  // inactive caption text
    RGB(255, 255, 255),  // button highlight
    RGB(0, 0, 0),        // 3-D dark shadow
    RGB(223, 223, 223),  // 3-D light
    RGB(0, 0, 0),        // tooltip text
    RGB(255, 255, 225),  // tooltip background
    RGB(192, 192, 192),  // static background
    RGB(0, 0, 0),        // static text
};

}  // namespace

ScreenProfile ScreenProfile::Portrait240()
{
    return ScreenProfile{};
}

// Every pixel size is twice the default, in step with the dpi going from 96 to 192. A field added
// to ScreenProfile keeps its 240 x 320 value here unless it is set too.
ScreenProfile ScreenProfile::Portrait480()
{
    ScreenProfile p;
    p.width = 480;
    p.height = 640;
    p.dpi = 192;
    p.captionHeight = 52;
    p.menuBarHeight = 52;
    p.taskBarHeight = 52;
    p.borderWidth = 2;
    p.edgeWidth = 4;
    p.scrollBarSize = 26;
    p.iconSize = 64;
    p.smallIconSize = 32;
    return p;
}

// Swaps only a profile that is taller than wide (240 x 320 becomes 320 x 240), so calling it on a
// landscape profile changes nothing. Bar sizes and dpi stay as they are.
ScreenProfile ScreenProfile::Landscape() const
{
    ScreenProfile p = *this;
    if (p.height > p.width)
        std::swap(p.width, p.height);
    return p;
}

// Hands back a copy taken under the lock, so a caller keeps a consistent set of values even if the
// profile changes afterwards.
ScreenProfile GetScreenProfile()
{
    detail::Guard guard(detail::WindowLock());
    return g_profile;
}

void SetScreenProfile(const ScreenProfile& profile)
{
    bool sizeChanged;
    {
        detail::Guard guard(detail::WindowLock());
        // The comparison has to come before the assignment, which overwrites the old size.
        sizeChanged = g_profile.width != profile.width || g_profile.height != profile.height;
        g_profile = profile;
    }
    // From here on the lock taken above is released, and the new profile is already in place for
    // whatever these calls read.
    platform::SetScreenDpi(profile.dpi);
    detail::ScreenChanged();
    // A change of dpi or bar sizes alone stops here, without the resize step or WM_SETTINGCHANGE.
    // The message is posted, so this call does not wait for the windows to handle it.
    if (sizeChanged) {
        detail::ScreenResized();
        for (HWND top : GetTopLevelWindows())
            PostMessage(top, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
    }
}

int GetTaskBarHeight()
{
    return GetScreenProfile().taskBarHeight;
}

int GetSystemMetrics(int index)
{
    // The reference keeps the returned copy alive to the end of the function, so a metric made of
    // several fields comes from one profile.
    const ScreenProfile& p = GetScreenProfile();
    switch (index) {
    case SM_CXSCREEN: return p.width;
    case SM_CYSCREEN: return p.height;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return p.scrollBarSize;
    case SM_CYCAPTION: return p.captionHeight;
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return p.borderWidth;
    case SM_CXICON:
    case SM_CYICON: return p.iconSize;
    case SM_CXSMICON:
    case SM_CYSMICON: return p.smallIconSize;
    case SM_CYMENU: return p.menuBarHeight;
    case SM_CXFULLSCREEN: return p.width;
    // Only the height loses the bars: 320 - 26 - 26 = 268 by default, 640 - 52 - 52 = 536 on the
    // larger profile.
    case SM_CYFULLSCREEN: return p.height - p.taskBarHeight - p.menuBarHeight;
    case SM_CXEDGE:
    case SM_CYEDGE: return p.edgeWidth;
    default: return 0;
    }
}

COLORREF GetSysColor(int index)
{
    // The flag must go before the range check: 0x40000005 becomes 5, the window colour, where it
    // would otherwise be out of range. An index outside the table gives 0, which cannot be told
    // from black.
    index &= ~SYS_COLOR_INDEX_FLAG;
    if (index < 0 || index >= kSystemColorCount)
        return 0;
    return kSystemColors[index];
}

}  // namespace ui
