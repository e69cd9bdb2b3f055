// The screen profile of the device being emulated (size, orientation, dots per inch and
// the sizes of the system's bars and frames), and the system metrics and colours read
// from it. The default is the 240 x 320 portrait handheld at 96 dpi; the 480 x 640 one
// and landscape orientations can be selected.
#pragma once

#include "platform/ui/Types.h"

namespace ui {

struct ScreenProfile {
    int width = 240;
    int height = 320;
    int dpi = 96;
    int captionHeight = 26;   // title bar of a window with WS_CAPTION
    int menuBarHeight = 26;
    int taskBarHeight = 26;
    int borderWidth = 1;      // WS_BORDER, and the frame of WS_DLGFRAME
    int edgeWidth = 2;        // three-dimensional edge (WS_EX_CLIENTEDGE)
    int scrollBarSize = 13;   // width of a vertical, height of a horizontal scroll bar
    int iconSize = 32;
    int smallIconSize = 16;

    // The profiles of the devices we emulate.
    static ScreenProfile Portrait240();   // 240 x 320, 96 dpi
    static ScreenProfile Portrait480();   // 480 x 640, 192 dpi, bars twice as high
    ScreenProfile Landscape() const;      // the same device turned sideways
};

// The profile in use. Changing it resizes the screen (a turn between portrait and
// landscape, say); windows keep their places and every top-level window is posted
// WM_SETTINGCHANGE with SETTINGCHANGE_RESET, as the device does after a rotation.
ScreenProfile GetScreenProfile();
void SetScreenProfile(const ScreenProfile& profile);
constexpr uintptr_t SETTINGCHANGE_RESET = 0x3002;

// System metrics.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CYVTHUMB = 9;
constexpr int SM_CXHTHUMB = 10;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_CYVSCROLL = 20;
constexpr int SM_CXHSCROLL = 21;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
int GetSystemMetrics(int index);

// The task bar's height is not a system metric on the device; pages read it here.
int GetTaskBarHeight();

// System colours.
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
constexpr int COLOR_STATIC = 25;
constexpr int COLOR_STATICTEXT = 26;
constexpr int kSystemColorCount = 27;
// The device lets an index carry this flag; it is ignored.
constexpr int SYS_COLOR_INDEX_FLAG = 0x40000000;
COLORREF GetSysColor(int index);

}  // namespace ui
