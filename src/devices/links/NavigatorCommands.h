// The navigator commands of the action language. The TomTom commands (119, 120, 122,
// 123, 172) go through the application state's TomTom interface library; the navigator
// link commands (350 to 357, 366, 367, 441 to 443) start the navigator program and talk
// to it with XML command documents over one TCP link to 127.0.0.1. Closing the link
// (353) belongs to the system commands.
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>

class CMyFormDlg;

int32_t CmdNavigatorIsRunning(CMyFormDlg* page, CommandArgs args);        // 172
int32_t CmdNavigatorGetLocationInfo(CMyFormDlg* page, CommandArgs args);  // 122
int32_t CmdNavigatorGetCoordinates(CMyFormDlg* page, CommandArgs args);   // 119
int32_t CmdNavigatorNavigateTo(CMyFormDlg* page, CommandArgs args);       // 120
int32_t CmdNavigatorShowOnMap(CMyFormDlg* page, CommandArgs args);        // 123

int32_t CmdSatNavStart(CMyFormDlg* page, CommandArgs args);           // 350
int32_t CmdSatNavExit(CMyFormDlg* page, CommandArgs args);            // 351
int32_t CmdSatNavConnect(CMyFormDlg* page, CommandArgs args);         // 352
int32_t CmdSatNavShow(CMyFormDlg* page, CommandArgs args);            // 354
int32_t CmdSatNavHide(CMyFormDlg* page, CommandArgs args);            // 355
int32_t CmdSatNavSetDestination(CMyFormDlg* page, CommandArgs args);  // 356
int32_t CmdSatNavSetLocation(CMyFormDlg* page, CommandArgs args);     // 357
int32_t CmdSatNavGetPosition(CMyFormDlg* page, CommandArgs args);     // 366
int32_t CmdSatNavSendCommand(CMyFormDlg* page, CommandArgs args);     // 367
int32_t CmdSatNavSuspend(CMyFormDlg* page, CommandArgs args);         // 441
int32_t CmdSatNavResume(CMyFormDlg* page, CommandArgs args);          // 442
int32_t CmdSatNavStop(CMyFormDlg* page, CommandArgs args);            // 443

// Sends one request over the navigator link and reads one answer (up to an empty line,
// 2000 bytes, or a pause); false after a failure it has reported into the args' record.
bool SatNavSendAndReceive(CMyFormDlg* page, const CString& request, CString& answer, const CommandArgs& args);

// What the answer check makes of an answer text: the failing step (0: success, 1 no
// document, 2 no root, 3 no "Error" attribute, 4 the navigator refused) with its code
// and message.
struct SatNavVerdict {
    int step = 0;
    int32_t code = 0;
    CString message;
};
SatNavVerdict CheckSatNavAnswer(const CString& answer);

// The position answer: step 0 with the texts, else the failing step (1 no document,
// 2 no root, 3 refused, 4 to 7 the missing UTCTime, Location, Speed or Heading).
struct SatNavPosition {
    int step = 0;
    CString refusal;
    CString time;
    CString latitude;
    CString longitude;
    CString speed;
    CString heading;
};
SatNavPosition ReadSatNavPosition(const CString& answer);
