// Popup menus: a menu of items and separators shown at a screen point and tracked in a
// loop of its own on the calling thread until an item is chosen or the menu dismissed
// (a tap outside it, Escape). Tests script the choice like message boxes.
#pragma once

#include "platform/CString.h"
#include "platform/ui/Types.h"

#include <memory>
#include <vector>

namespace ui {

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_SEPARATOR = 0x0800;

constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

struct MenuItem {
    UINT flags = MF_STRING;
    UINT_PTR id = 0;
    CString text;
};

class Menu {
public:
    std::vector<MenuItem> items;
};
using HMENU = Menu*;

// A new empty menu, the caller's for its scope: it is freed however the scope is left,
// the run's end unwinding a tracking loop included.
using OwnedMenu = std::unique_ptr<Menu>;
OwnedMenu CreatePopupMenu();
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, const CString& text);
int GetMenuItemCount(HMENU menu);

// Shows the menu with its corner at (x, y) as the alignment flags say, kept on the screen.
// With TPM_RETURNCMD returns the chosen id (0 when dismissed); otherwise posts
// WM_COMMAND with the id to `owner` (unless TPM_NONOTIFY) and returns TRUE when an item
// was chosen.
int TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* excluded);

// Scripting for tests: the next menu shown chooses `id` (0: dismissed).
void QueueMenuAnswer(UINT_PTR id);
void ClearMenuScript();

}  // namespace ui
