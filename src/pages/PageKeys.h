// What the page's key handling offers the rest of the runtime: the preloading of the
// actions the page binds to keys, and the key handlers of the control classes that take
// Enter before the page does (Input and Table; the control classes register them).
#pragma once

#include "pages/ControlBase.h"

#include <cstdint>

class CMyFormDlg;

// Reads the page's own MFACT rows (control -2) whose event code does not begin with X,
// V or S into its PageKeyActions, in ACTORD order, with the key code read from ACTEVN
// (0 when it does not begin with digits). A failing read shows "Error reading the
// actions of the page!" and leaves the page without key actions.
void LoadPageKeyActions(CMyFormDlg& page);

// The key handler of a control class: runs the control's own key actions for the key
// and returns true when the key was not handled (the page's KeyPressed then runs).
using ControlKeyHandler = bool (*)(ControlBase& control, int32_t keyCode);
// Registers the handler of Input (type 2) or Table (type 9) controls; null removes it.
// A class without one leaves every key unhandled. The program registers the Input's
// (RegisterControlClasses); a Table needs none, as its own message filter takes Enter
// before the page's.
void SetControlKeyHandler(ControlType type, ControlKeyHandler handler);
