// Helpers of the control tests: a modeless host dialog that logs what its controls tell
// it (WM_COMMAND notifications, owner-draw requests, colour requests) in order, and
// stylus helpers that tap controls at client points under a virtual clock, so that two
// taps are a double tap only when a test means them to be.
#pragma once

#include "UiTestSupport.h"

#include "platform/Clock.h"
#include "platform/ui/Input.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <vector>

namespace ui_test {

struct Notification {
    int id;
    UINT code;
    friend bool operator==(const Notification&, const Notification&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Notification& n)
{
    return out << "{" << n.id << ", " << n.code << "}";
}

struct DrawCall {
    UINT ctlType;
    UINT ctlId;
    int item;
    UINT action;
    UINT state;
    HWND window;
    RECT rect;
    uintptr_t data;
};

// A dialog that holds the controls of a test and records what they send it. Tests set
// `measure` to answer WM_MEASUREITEM and `colours` to answer WM_CTLCOLOR* requests.
class HostDialog : public ProbeDialog {
public:
    HostDialog()
    {
        SetTemplate(RECT{0, 0, 240, 294}, WS_POPUP | WS_CAPTION | WS_SYSMENU, u"Controls");
        handler = [this](UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
            return Record(message, wParam, lParam, result);
        };
    }
    std::vector<Notification> notes;
    std::vector<MEASUREITEMSTRUCT> measures;
    std::vector<DrawCall> draws;
    std::vector<std::pair<UINT, HWND>> colourRequests;  // message and asking window
    std::function<UINT(const MEASUREITEMSTRUCT&)> measure;
    std::function<HBRUSH(UINT, HDC, HWND)> colours;
    std::function<void(const Notification&)> onNote;

    void ClearLogs()
    {
        notes.clear();
        measures.clear();
        draws.clear();
        colourRequests.clear();
    }

private:
    bool Record(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
    {
        switch (message) {
        case WM_COMMAND: {
            const Notification note{LOWORD(wParam), HIWORD(wParam)};
            if (note.id == IDOK || note.id == IDCANCEL)
                return false;
            notes.push_back(note);
            if (onNote)
                onNote(note);
            *result = 0;
            return true;
        }
        case WM_MEASUREITEM: {
            auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            if (measure)
                m->itemHeight = measure(*m);
            measures.push_back(*m);
            *result = TRUE;
            return true;
        }
        case WM_DRAWITEM: {
            const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            draws.push_back(DrawCall{d->CtlType, d->CtlID, static_cast<int>(d->itemID), d->itemAction, d->itemState,
                                     d->hwndItem, d->rcItem, d->itemData});
            if (d->itemID != static_cast<UINT>(-1)) {
                RECT box = d->rcItem;
                FillRect(d->hDC, &box, GetSysColorBrush((d->itemState & ODS_SELECTED) ? COLOR_HIGHLIGHT : COLOR_WINDOW));
            }
            *result = TRUE;
            return true;
        }
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORSTATIC: {
            const HWND asking = HWND::FromParam(static_cast<uintptr_t>(lParam));
            colourRequests.emplace_back(message, asking);
            if (colours) {
                if (HBRUSH brush = colours(message, reinterpret_cast<HDC>(wParam), asking)) {
                    *result = reinterpret_cast<LRESULT>(brush);
                    return true;
                }
            }
            return false;
        }
        default:
            return false;
        }
    }
};

// Taps a point of a window's client area; the clock moves on first, so taps are single
// unless `sameMoment`.
class Stylus {
public:
    Stylus() : m_scoped(m_clock) {}
    void Tap(HWND window, POINT client, bool sameMoment = false)
    {
        if (!sameMoment)
            m_clock.Advance(1000);
        ClientToScreen(window, &client);
        TapAt(client);
        PumpMessages();
    }
    void TapCentre(HWND window, const RECT& clientRect, bool sameMoment = false)
    {
        Tap(window, POINT{(clientRect.left + clientRect.right) / 2, (clientRect.top + clientRect.bottom) / 2},
            sameMoment);
    }
    void Key(UINT key)
    {
        m_clock.Advance(10);
        PressKey(key);
        PumpMessages();
    }
    platform::VirtualClock& Clock() { return m_clock; }

private:
    platform::VirtualClock m_clock;
    platform::ScopedClock m_scoped;
};

inline std::vector<UINT> Codes(const std::vector<Notification>& notes)
{
    std::vector<UINT> codes;
    for (const Notification& n : notes)
        codes.push_back(n.code);
    return codes;
}

}  // namespace ui_test
