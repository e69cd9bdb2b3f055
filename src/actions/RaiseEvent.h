// Event raising: reads the actions bound to one event of a page or control (or to an
// action set, a named event of a page or of the project) from the project table MFACT
// and hands them to the executor. A failing read is shown in a message box through a
// hook that the window layer installs.
#pragma once

#include "actions/ActionPage.h"
#include "actions/ExecutionContext.h"
#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>
#include <memory>
#include <vector>

class Database;
class PageReturnValues;

// Shown when the actions of an event cannot be read.
inline constexpr const char16_t* kActionsReadErrorMessage = u"Error reading the actions of the page!";
// Shown when the actions of an action set cannot be read.
inline constexpr const char16_t* kActionSetReadErrorMessage = u"Error reading a set of actions!";

// The message box (one OK button, no caption of its own). The window layer installs it
// at start-up; without one the text is dropped.
using ActionMessageBox = void (*)(const CString& text);
void SetActionMessageBox(ActionMessageBox show);

// The actions of one event, in ACTORD order: records (action id, parameter text, no
// context) and the parallel command codes.
struct ActionRows {
    std::vector<CommandArgs> records;
    std::vector<int32_t> codes;
};

// Whether a text may stand as the project prefix in front of a design table name:
// empty, or a name of letters, digits and "_" followed by one ".".
bool IsProjectPrefix(const CString& prefix);

// Reads the rows of MFACT (with the project prefix) for a page id, an event code
// (compared without regard to case, as SQLite's NOCASE compares) and, unless controlId
// is null, one control, in ACTORD order. The page's rows are read once (the page id
// bound as a value, never put into the SQL text) and kept while the project database
// is unchanged; the event and the control are picked from them. A page id that is not
// a whole number or a prefix that is not a name followed by "." counts as a failed
// read. False when the read failed.
bool ReadEventActions(Database* database, const CString& projectPrefix, const CString& pageIdText,
                      const int32_t* controlId, const CString& eventCode, ActionRows& rows);

// Reads the actions bound to keys of one control: the rows of MFACT whose event code
// does not begin with X, V or S (any case), in ACTORD order, with each row's key code
// (the event code read as an integer; 0 for a text that is no number, which no key
// has). Ids are bound as values. False when the read failed.
bool ReadKeyBoundActions(Database* database, const CString& projectPrefix, const CString& pageIdText,
                         int32_t controlId, ActionRows& rows, std::vector<int32_t>& keyCodes);

// Shows a text through the installed message box (see SetActionMessageBox).
void ShowActionMessage(const CString& text);

// Runs the actions of an event of the page (controlId -2) or of one of its controls.
// Nothing runs while the page's events are not enabled. A failing read shows
// kActionsReadErrorMessage. Returns true when at least one action ran.
bool RaiseEvent(ActionPage& page, CString pageIdText, int32_t controlId, CString eventCode, CString startTrace,
                CString endTrace, uint8_t* endedFlag, bool refresh);

// Runs the actions of a named event ("P_" + n: an action set) of a page id ("-1": the
// project's global sets), whatever control they belong to, in the given context (handed
// over; null makes the executor build one). The design tables are those of the
// context's project prefix (the page's without a context). A failing read shows
// kActionSetReadErrorMessage. Returns the ended flag of the run; 0 when nothing ran.
uint8_t RunNamedEventActions(ActionPage& page, CString eventCode, CString pageIdText, int32_t controlId,
                             std::unique_ptr<ExecutionContext> context, PageReturnValues* returnValues,
                             bool refresh);
