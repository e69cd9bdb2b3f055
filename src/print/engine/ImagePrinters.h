// The image printer back-ends: IT3000 (printer type -6, prnlib.dll), PIDION (-9, the
// printer exports of bbappapi.dll), SKEYE (-19, HuWPTCPrinter.dll) and A01X (-22,
// tvout.dll driving the device "PNT1:"). Each brings its library up, renders the report
// into one BMP page image per page, hands the pages to the library in order, shuts the
// library down and prints the further copies in a loop.
#pragma once

#include "platform/CString.h"

class PrintContext;

// Each: 1 printed (or counted); 0 after recording its errors in the context.
int PrintIt3000(PrintContext& context, const CString& templatePath);
int PrintPidion(PrintContext& context, const CString& templatePath);
int PrintSkeye(PrintContext& context, const CString& templatePath);
int PrintA01x(PrintContext& context, const CString& templatePath);
