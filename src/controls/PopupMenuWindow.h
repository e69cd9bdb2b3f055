// `CMyPopupWnd`, the project-styled popup menu: a bordered top-level popup holding one
// owner-drawn list (`CPopupListBox`) of menu texts in the project's font and colours,
// kept on the screen and run in a loop of its own until the user picks an entry, taps
// elsewhere, presses Escape or moves the focus away. An empty text is a separator: an
// etched line that cannot be chosen and is not counted in the result. The popup-menu
// command uses it when the project asks for the custom popup (POPUP_CUSTOM 1).
#pragma once

#include "platform/CString.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/Window.h"

#include <functional>
#include <vector>

class CMyPopupWnd;

class CPopupListBox : public ui::ListBoxControl {
public:
    static constexpr int kSeparatorHeight = 3;

    int lastSelectable = -1;
    CMyPopupWnd* owner = nullptr;
    int itemHeight = 0;
    int fixedWidth = 0;       // 0: the popup grows to the widest text
    bool closed = false;
    int result = -1;          // list index of the chosen entry
    ui::COLORREF backColor = 0;
    ui::HBRUSH backBrush = nullptr;
    ui::COLORREF textColor = 0;
    ui::COLORREF selectionBackColor = 0;
    ui::HBRUSH selectionBrush = nullptr;
    ui::COLORREF selectionTextColor = 0;
    ui::HFONT font = nullptr;
    int widest = 0;

    bool IsSeparator(int index) { return index >= 0 && index < GetCount() && GetText(index).IsEmpty(); }

    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    bool OnChildNotify(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* result) override;

private:
    void DrawItem(const struct ui::DRAWITEMSTRUCT& item);
    void OnSelectionChange();
};

class CMyPopupWnd : public ui::Window {
public:
    struct Look {
        int width = 0;             // 0: fit to the widest text
        int itemHeight = 0;        // 0: from the font
        CString fontFace;          // empty: the platform's font
        int fontSize = 0;
        int fontStyle = 0;
        CString backColor;         // colour texts; empty or negative: the system colour
        CString textColor;
        CString selectionBackColor;
        CString selectionTextColor;
        int margin = 0;
    };

    // Shows the menu at (x, y) and runs it. `result` gets the chosen entry counted among
    // the texts that are not separators (from 0), -1 when dismissed or for no texts.
    // `page` is the page whose messages are served during the first second (may be
    // null); `scaleFontHeight` turns the font size into a height (the page's scaling).
    // Returns 1 when the popup ran (or there was nothing to show), 0 when its windows
    // could not be made.
    int Show(int* result, const std::vector<CString>& texts, ui::HWND page, int x, int y, const Look& look,
             const std::function<int(int)>& scaleFontHeight = {});

    CPopupListBox& List() { return m_list; }
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

private:
    CPopupListBox m_list;
};
