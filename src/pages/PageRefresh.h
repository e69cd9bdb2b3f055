// The refresh of a page's data-bound controls: the engine that reloads every control of
// a container whose loaded flags are clear (entries of Combos, Lists and Radios, rows of
// Tables, Charts, Loopers and their current item pages, values from the page's table
// handles, lookups, automatic Input values and value expressions) and reports what
// failed in one error, and the three refresh commands 21, 24 and 43. A refresh command
// called on another thread than the page's sends itself to the page window and waits,
// so that the controls are only touched on the page's own thread.
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/ui/Messages.h"
#include "runtime/ErrorRecord.h"

#include <cstdint>

class CMyFormDlg;
class ControlContainer;

// The requests a refresh command sends from another thread; wParam points to the
// sender's CommandArgs, which live until the send returns.
constexpr ui::UINT kRefreshPageRequest = ui::WM_USER + 101;     // command 21
constexpr ui::UINT kRefreshPlaneRequest = ui::WM_USER + 102;    // command 43
constexpr ui::UINT kRefreshControlRequest = ui::WM_USER + 103;  // command 24

// The message of every refresh failure (code -2, location "1.1"), followed by one part
// per failing control.
inline constexpr const char16_t* kRefreshErrorMessage = u"Error refreshing controls!";

// Reloads the controls of the container (the page's when null) whose flags are clear
// and sets the flags. `first` and `second` go unchanged to the fill operations. Every
// fill is tried; failures, those of Looper item pages included, end in one SetError
// (-2, "1.1"), otherwise the record is cleared. A null record gets nothing.
void RefreshDataControls(CMyFormDlg& page, ErrorRecord* record, int32_t fillOption, int32_t actionId,
                         ControlContainer* container, int32_t first, int32_t second);
// The same pass over one container for a caller that reports on its own (a Looper
// refreshing the controls of a new item page): the collected failures, one
// "\r\nError refreshing <kind>(<name>)!\r\n\t..." part each, empty when all succeeded.
CString RefreshContainerControls(CMyFormDlg& page, int32_t fillOption, ControlContainer& container, int32_t first,
                                 int32_t second);

// Command 21. Fields: kind; reset ("1" reloads values); fill option. Every control of
// the page (and of the Loopers' current items) is reset, then refreshed.
int32_t CmdRefreshPageControls(CMyFormDlg* page, CommandArgs args);
// Command 24. Fields: CTRL(id) (read as written); kind; reset; fill option; the first
// refresh option (a list-like control copies the item before's entries; a Looper
// refreshes the controls of each new item); the second (a Looper hands it to those
// controls as their first). Only the control with the id is reset (none when absent);
// the refresh pass runs all the same.
int32_t CmdRefreshControl(CMyFormDlg* page, CommandArgs args);
// Command 43. Fields: plane (PLANE(n) in any case, or a number expression); kind;
// reset; fill option. The controls of that plane and of plane 0 are reset.
int32_t CmdRefreshPlane(CMyFormDlg* page, CommandArgs args);
