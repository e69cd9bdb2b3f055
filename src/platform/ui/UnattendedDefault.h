// Dialogs that wait for a person's answer (an input dialog, a list to pick from, a dialog
// left open to be read) in an unattended headless run: each takes its default action as
// soon as its modal loop runs and tells standard error, as message boxes do; popup menus
// are dismissed at once. Windows that end by themselves or are driven by the project
// (pages, progress windows) are not marked.
#pragma once

#include "platform/CString.h"

#include <functional>
#include <vector>

namespace ui {

class Dialog;

// What the default action does: it acts (as a click would) and returns the name that
// standard error is told, such as the button's text.
using UnattendedAction = std::function<CString()>;

// Marks the dialog as one that waits for an answer; without an action its default is
// the default button (its DM_GETDEFID, else IDOK) as if it were clicked. The mark ends
// with the dialog.
void AnswerWhenUnattended(Dialog& dialog, UnattendedAction action = {});

// A push button of the dialog clicked as a tap would; its text without "&", or
// `fallback` when it has none. The default of a dialog that a button of its own ends
// (Exit, Cancel).
CString ClickDialogButton(Dialog& dialog, int id, const CString& fallback);

// The default of a dialog whose own keys accept and cancel it (the input dialogs): the
// accept key clicked; when the dialog refuses what it holds and stays open, the cancel
// key clicked too, so that it always closes. The text of the key that closed it.
CString ClickAcceptElseCancel(Dialog& dialog, int acceptId, int cancelId);

// Tells standard error of a window that waits for a person and cannot be answered in an
// unattended run (a popup menu): a heading, its lines, and the answer it takes, in the
// form of the dialogs' own block.
void TellUnattendedAnswer(const CString& heading, const std::vector<CString>& lines, const CString& answer);

}  // namespace ui
