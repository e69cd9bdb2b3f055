// The key handling of the control classes that take Enter before the page does (Input
// and Table), for the containers that hand Enter to their focused control: the page and
// the Looper's current item.
#pragma once

#include "pages/ControlBase.h"
#include "platform/ui/Types.h"

#include <cstdint>

class ControlContainer;

// Runs the key handler registered for the control's class (SetControlKeyHandler,
// PageKeys.h) with the key; true when the key was not handled, also when the class has
// no handler.
bool RunControlKeyHandler(ControlBase& control, int32_t keyCode);

// The container's Input or Table whose window is `focus`; null when none is.
ControlBase* FocusedKeyControl(ControlContainer& controls, ui::HWND focus);
