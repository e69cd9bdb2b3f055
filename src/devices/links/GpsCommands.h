// The GPS commands of the action language: open the receiver's port (173), read a fix
// into references (174) and the great-circle distance and initial course between two
// positions in project coordinate units (176). Closing the receiver is the voice layer's
// command 175.
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>

class CMyFormDlg;

int32_t CmdGpsOpen(CMyFormDlg* page, CommandArgs args);      // 173
int32_t CmdGpsRead(CMyFormDlg* page, CommandArgs args);      // 174
int32_t CmdGpsDistance(CMyFormDlg* page, CommandArgs args);  // 176

// The distance in metres and the initial course in degrees on the sphere, the inputs in
// project units with `factor` units to the degree. Identical points give 0 and 0; the
// cosines are kept within [-1, 1], so no result is ever not a number.
struct GpsDistance {
    double metres = 0;
    double course = 0;
};
GpsDistance ComputeGpsDistance(double longitude1, double latitude1, double longitude2, double latitude2,
                               double factor);
