// The page commands of the action language that act on the running page and on the
// page stack: control and page properties by id (34, 293), page flow (go to page, return
// values, close the current page, set plane, message box), the plane steps and the
// plane reset, focus moves, stopping a Table's or Looper's filling, the voice and
// network-logging stops, and the small commands that reset the page or take down a
// connection the application state holds. The command table binds them; each takes the
// page and a copy of the action, and none reports through the error record unless its
// comment says so.
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>

class CMyFormDlg;
class ControlContainer;
class ExecutionContext;
struct CommandCall;

// ---- Control properties by id (PageProperties.cpp) ------------------------------------------
// Fields: references (CURRENTCTRL, DYN_CTRL(expr), FORM..., CTRL_TYP(type), CTRL(n),
// several separated by U+0004), property id, value expression, plane filter (CTRL_TYP
// only; below 0 every plane), looper row (0 the current item, n item n, below 0 every
// item). The rule hands the current control id.
std::int32_t CmdSetPropertyById(CMyFormDlg* page, CommandArgs args, const CommandCall& call);
// Fields: one reference, property id, target reference, looper row (below 1 the current
// item). Stores nothing when the reference names nothing.
std::int32_t CmdGetPropertyById(CMyFormDlg* page, CommandArgs args, const CommandCall& call);

// ---- Page flow (PageFlowCommands.cpp) -------------------------------------------------------
// Action 253: FORM(page expression), value list, PRJ(project). Sets the go-to target and
// ends the page with close code 10 (the openers pass it down to the target).
std::int32_t CmdGoToPage(CMyFormDlg* page, CommandArgs args);
// Action 491: the value list goes into the return-value list of the action set's caller.
std::int32_t CmdReturnValues(CMyFormDlg* page, CommandArgs args, const CommandCall& call);
// Action 16 (close code 5) and the executor after a nested page ended with 5 to 9: the
// innermost page of the stack below `page` closes with the code of the call.
std::int32_t CmdCloseCurrentPage(CMyFormDlg* page, CommandArgs args, const CommandCall& call);
void CloseCurrentPage(CMyFormDlg& page, int32_t closeCode, const CommandArgs& args);
// Action 30: PLANE(expression) or a numeric expression.
std::int32_t CmdSetPlane(CMyFormDlg* page, CommandArgs args);
// Action 5: caption, message, icon code, button set, default answer, answer target.
std::int32_t CmdMessageBox(CMyFormDlg* page, CommandArgs args);

// ---- Planes and controls (PlaneCommands.cpp) ------------------------------------------------
std::int32_t CmdFirstPlane(CMyFormDlg* page, CommandArgs args);     // 26
std::int32_t CmdLastPlane(CMyFormDlg* page, CommandArgs args);      // 27
std::int32_t CmdNextPlane(CMyFormDlg* page, CommandArgs args);      // 28
std::int32_t CmdPreviousPlane(CMyFormDlg* page, CommandArgs args);  // 29
// 42: the controls of the plane and of plane 0 go back to their start state.
std::int32_t CmdResetPlaneControls(CMyFormDlg* page, CommandArgs args);
// 36: "1" next, "2" previous in focus order, or CTRL(n).
std::int32_t CmdMoveFocus(CMyFormDlg* page, CommandArgs args);
// 432: CTRL(n) of a Table or Looper: its filling is asked to stop.
std::int32_t CmdStopControlFilling(CMyFormDlg* page, CommandArgs args);
// 92, 85, 337: the voice engine's stops; the error record is cleared, or set with the
// engine's code and message at "1.347;", "1.352;" or "1.1190;" + the engine's location.
std::int32_t CmdStopSpeaking(CMyFormDlg* page, CommandArgs args);
std::int32_t CmdStopRecognizer(CMyFormDlg* page, CommandArgs args);
std::int32_t CmdStopAudioRecording(CMyFormDlg* page, CommandArgs args);
// 98: asks the network logging to stop, waits while it is busy, stops the two drivers.
std::int32_t CmdStopNetlog(CMyFormDlg* page, CommandArgs args);

// The plane switch of the set-plane and plane commands: hide the controls of the old
// plane, show the visible ones of the new plane (repaint requested), then the caption
// from MFPLN and the plane event S_(14). Nothing happens when the plane is current.
void SwitchToPlane(CMyFormDlg& page, int16_t plane);
// The reset of actions 2 (every plane) and 42: the page's own Inputs, Combos, Lists,
// Tables, Loopers, Checks and Radios of the plane and of plane 0 go back to their start
// state, in that order; then the page's initial focus control takes the focus.
void ResetControlsOfPlane(CMyFormDlg& page, bool allPlanes, int16_t plane);

// ---- Small page commands (SmallPageCommands.cpp) --------------------------------------------
std::int32_t CmdResetPageControls(CMyFormDlg* page, CommandArgs args);        // 2
std::int32_t CmdFtpDisconnect(CMyFormDlg* page, CommandArgs args);            // 114
std::int32_t CmdKeepDeviceActive(CMyFormDlg* page, CommandArgs args);         // 138
std::int32_t CmdReaderApiClose(CMyFormDlg* page, CommandArgs args);           // 140
std::int32_t CmdRfidTextDisconnect(CMyFormDlg* page, CommandArgs args);       // 149
std::int32_t CmdSmtpDisconnect(CMyFormDlg* page, CommandArgs args);           // 163
std::int32_t CmdPop3Disconnect(CMyFormDlg* page, CommandArgs args);           // 168
std::int32_t CmdReaderAcgClose(CMyFormDlg* page, CommandArgs args);           // 191
std::int32_t CmdCloseServerConnections(CMyFormDlg* page, CommandArgs args);   // 299
std::int32_t CmdStopDeviceDiscovery(CMyFormDlg* page, CommandArgs args);      // 578
std::int32_t CmdNoEffect(CMyFormDlg* page, CommandArgs args);                 // 530, 545
// 255 (the rule's number 0: close even when not shown). The go-to-page, close-page and
// message-box commands call it with onlyWhenShown set.
std::int32_t CmdClosePopupMessage(CMyFormDlg* page, CommandArgs args, const CommandCall& call);
void ClosePopupMessage(CMyFormDlg& page, bool onlyWhenShown);

// Shared routines of the expression language and the serial RFID reader commands.
// The sum of column `column` (from 1) over the rows of every Table of the page with the
// id; a cell that is no number counts 0.
double SumTableColumn(CMyFormDlg& page, const CString& tableId, int32_t column);
// One variable as SQL text: TVAR of the context (contextFlag), else LVAR (localFlag),
// else VAR; a text variable between single quotes (inner quotes doubled), a number
// bare. An index outside the table reads the empty text.
CString VariableAsSqlText(CMyFormDlg& page, const CString& index, bool localFlag, bool contextFlag,
                          ExecutionContext* context);
// The text of a one-byte error code of the serial RFID reader protocol.
CString GetRfidReaderErrorText(CMyFormDlg* page, int32_t code);

