// Dialogs that wait for a person's answer (an input dialog, a list to pick from, a dialog
// left open to be read) in an unattended headless run: each takes its default action as
// soon as its modal loop runs and tells standard error, as message boxes do. Windows that
// end by themselves or are driven by the project (pages, progress windows) are not marked.
#pragma once

#include "platform/CString.h"

#include <functional>

namespace ui {

class Dialog;

// What the default action does: it acts (as a click would) and returns the name that
// standard error is told, such as the button's text.
using UnattendedAction = std::function<CString()>;

// Marks the dialog as one that waits for an answer; without an action its default is
// the default button (its DM_GETDEFID, else IDOK) as if it were clicked. The mark ends
// with the dialog.
void AnswerWhenUnattended(Dialog& dialog, UnattendedAction action = {});

}  // namespace ui
