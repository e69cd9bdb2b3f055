// The shared frame of the control classes: event raising, bound variables, keys.
#include "controls/ControlFrame.h"

#include "actions/RaiseEvent.h"
#include "foundation/Conversions.h"
#include "foundation/RuntimeHelpers.h"
#include "pages/CMyFormDlg.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"
#include "runtime/AppState.h"
#include "runtime/Variables.h"

#include <utility>

namespace {

// ForwardKeyToPage holds this key back from the page handler, whatever the key mode.
constexpr int32_t kEnterKey = 13;

void DefaultPageKeyHandler(CMyFormDlg& page, int32_t keyCode)
{
    // The key code is stored even when the page has no KeyPressed event, so the early return below
    // does not lose it.
    if (page.appState != nullptr)
        page.appState->lastKeyCode = keyCode;
    if (!page.HasPageEvent(PageEvent::KeyPressed))
        return;
    const CString word = u"Form::KeyPressed (";
    // For a page titled Main and key 65 the start text is "Form::KeyPressed (Main) <<" and the end
    // text "Form::KeyPressed (Main::65) >>".
    RaiseEvent(page, page.pageId, kPageControlId, u"X15", word + page.pageTitle + u") <<",
               word + page.pageTitle + u"::" + IntToString(keyCode) + u") >>", nullptr, true);
}

ControlEventObserver& EventObserver()
{
    // Built on first use, so it can be set during static initialisation; it stays empty until an
    // observer is set.
    static ControlEventObserver observer;
    return observer;
}

PageKeyHandler& KeyHandler()
{
    static PageKeyHandler handler = DefaultPageKeyHandler;
    return handler;
}

}  // namespace

void SetControlEventObserver(ControlEventObserver observer)
{
    EventObserver() = std::move(observer);
}

bool RaiseControlEvent(ControlBase& control, const CString& code, const CString& traceWord, ui::HWND window)
{
    return RaiseControlEvent(control, code, traceWord, control.name, window);
}

bool RaiseControlEvent(ControlBase& control, const CString& code, const CString& traceWord,
                       const CString& endSubject, ui::HWND window, bool* ran)
{
    // Cleared first, so a control without a page reports that nothing ran.
    if (ran != nullptr)
        *ran = false;
    if (control.page != nullptr) {
        // Copies: the control (and its name) may be gone when RaiseEvent returns.
        const CString start = traceWord + control.name + u") <<";
        const CString end = traceWord + endSubject + u") >>";
        if (EventObserver())
            EventObserver()(control, code, start, end);
        CMyFormDlg& page = *control.page;
        const bool any = RaiseEvent(page, page.pageId, control.id, code, start, end, nullptr, true);
        if (ran != nullptr)
            *ran = any;
    }
    // Only the handle passed by value is used here, since the event may have destroyed the
    // control. On false the caller must not touch the control; a null window also gives false,
    // even if the event ran.
    return window && ui::IsWindow(window);
}

void WriteBoundVariables(ControlBase& control, const CString& value, uint8_t typeFlag)
{
    // An index outside 0 to the count less one, such as -1, means not bound. The global and the
    // page variable are tested separately, so one call can write both.
    if (control.boundGlobalVariable >= 0 && control.boundGlobalVariable < kGlobalVariableCount &&
        control.appState != nullptr) {
        const CString project = control.page != nullptr ? control.page->projectPrefix : CString();
        SetVariable(control.appState->globals, nullptr, nullptr, control.boundGlobalVariable, value, true, typeFlag,
                    project);
    }
    if (control.boundPageVariable >= 0 && control.boundPageVariable < kLocalVariableCount && control.page != nullptr)
        control.page->localVariables.Set(control.boundPageVariable, value, true, typeFlag);
}

void RefreshAfterChange(ControlBase& control)
{
    if (control.GetWindow() == nullptr)
        return;
    if (StringToInt(control.backColor) < 0)
        control.Invalidate();
    else
        control.MarkChanged();
}

bool ForwardKeyToPage(ControlBase& control, ui::UINT message, int32_t keyCode)
{
    if (keyCode == kEnterKey || control.page == nullptr)
        return true;
    // Mode 1 forwards key down only, 3 both messages, and any other value key up only; without an
    // app state 2 applies.
    const int mode = control.appState != nullptr ? control.appState->flags.eventKeyMode : 2;
    const bool forward = message == ui::WM_KEYDOWN ? (mode == 1 || mode == 3)
                                                   : message == ui::WM_KEYUP && mode != 1;
    if (!forward || !KeyHandler())
        return true;
    ui::Window* window = control.GetWindow();
    // The handle is taken before the handler runs, because the handler may destroy the control. A
    // control that had no window still returns true.
    const ui::HWND self = window != nullptr ? window->GetSafeHwnd() : ui::HWND();
    KeyHandler()(*control.page, keyCode);
    return !self || ui::IsWindow(self);
}

void RaisePageKeyPressed(CMyFormDlg& page, int32_t keyCode)
{
    // Neither the key mode nor the Enter exception applies on this path.
    if (KeyHandler())
        KeyHandler()(page, keyCode);
}

void SetPageKeyHandler(PageKeyHandler handler)
{
    // An empty handler restores the default one.
    KeyHandler() = handler ? std::move(handler) : PageKeyHandler(DefaultPageKeyHandler);
}
