// What the page control classes share beside ControlBase: their event flags (one flag
// per event code a class can raise, read from the control's event list), the raising
// of a control event with its trace texts, the writing of a control's value into its
// bound variables, and the forwarding of keys to the page. The classes themselves are
// one file pair each (CMyButton, CMyEdit ...).
#pragma once

#include "pages/ControlBase.h"
#include "platform/CString.h"
#include "platform/ui/Types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>

// The flags of a class's event codes, in the class's fixed order. All set until the
// first `Assign`: a control raises every event until the loader hands it its list.
template <size_t N>
class EventFlags {
public:
    explicit EventFlags(const std::array<const char16_t*, N>& codes) : m_codes(codes) { m_flags.fill(true); }

    // Clears every flag, then sets the flag of each code that the list (codes separated
    // by U+0002, compared without regard to case) names; unknown codes are ignored.
    void Assign(const ControlBase& control)
    {
        for (size_t i = 0; i < N; ++i)
            m_flags[i] = control.HasEvent(m_codes[i]);
    }
    bool IsSet(size_t index) const { return m_flags[index]; }
    void Set(size_t index, bool on) { m_flags[index] = on; }
    const char16_t* Code(size_t index) const { return m_codes[index]; }

private:
    std::array<const char16_t*, N> m_codes;
    std::array<bool, N> m_flags{};
};

// Raises an event of a control: RaiseEvent with the page, its id text, the control
// number, the code and the trace texts traceWord + name + ") <<" and ") >>". Returns
// whether the window `window` still exists afterwards (the actions may have closed the
// page and deleted the control): a caller with work left tests this before touching
// the control again. Without a page nothing is raised and the result is whether the
// window exists.
bool RaiseControlEvent(ControlBase& control, const CString& code, const CString& traceWord, ui::HWND window);
// The same with the end text's subject given apart: traceWord + endSubject + ") >>"
// (the List names some of its events' ends by its control number). `ran` (may be null)
// receives whether at least one action ran.
bool RaiseControlEvent(ControlBase& control, const CString& code, const CString& traceWord,
                       const CString& endSubject, ui::HWND window, bool* ran = nullptr);

// Sees every control event just before it is raised, with its code and both trace
// texts (tests and diagnostics; none by default). Null removes it.
using ControlEventObserver =
    std::function<void(const ControlBase& control, const CString& code, const CString& start, const CString& end)>;
void SetControlEventObserver(ControlEventObserver observer);

// Writes a value into the control's bound variables: VAR(n) for an index 0 to 999 of
// the global table of the page's project, LVAR(n) for an index 0 to 99 of the page;
// each with the type flag (kVariableNumber or kVariableText). Other indexes write nothing.
void WriteBoundVariables(ControlBase& control, const CString& value, uint8_t typeFlag);

// The refresh rule of a setter that changed what a control shows, while its window
// exists: a control with a negative (transparent) back colour is invalidated together
// with the page area under it; any other is marked changed for the executor's refresh.
void RefreshAfterChange(ControlBase& control);

// Key forwarding: a control passes its window's key-down and key-up messages to the
// page as the project's EVN_KEY mode says (1 key-down, 3 both, otherwise key-up); the
// Enter key is never forwarded. The page's handler receives the key code. False when
// the page's actions destroyed the control's window meanwhile (the page was closed).
bool ForwardKeyToPage(ControlBase& control, ui::UINT message, int32_t keyCode);

// Raises the page's KeyPressed for a key that a control did not handle, whatever the
// key and the EVN_KEY mode (the Table's Enter key).
void RaisePageKeyPressed(CMyFormDlg& page, int32_t keyCode);

// The page's key handler that ForwardKeyToPage calls (the page's KeyPressed event).
// The default stores the key as the last key code (KEYPRESSED) and raises the page's
// "X15" with the "Form::KeyPressed (" trace texts when the page has that event.
using PageKeyHandler = std::function<void(CMyFormDlg& page, int32_t keyCode)>;
void SetPageKeyHandler(PageKeyHandler handler);
