// The current printer profile: the values of one MFPRT row that the print command reads
// before a job and that every part of the print engine reads from the application state
// (printer type, connection, line settings, server, wait time, port name).
#pragma once

#include "platform/CString.h"

struct PrinterProfile {
    int printerType = 0;      // PRTPRT: negative for the built-in printer languages
    int connectionType = 0;   // PRTCTP: 4 TCP, 5 Bluetooth, 1 AsciiCE, else a port by name
    int portNumber = 0;       // PRTCOM as a number (COM port)
    CString portText;         // PRTCOM as written (the TCP port of a network printer)
    int baudRateCode = 0;     // PRTBDR: 1..9
    int dataBitsCode = 0;     // PRTDTB: 1 = 7 bits, 2 = 8 bits
    int stopBitsCode = 0;     // PRTSTB: 1 or 2
    int parityCode = 0;       // PRTPAR: 1 none, 2 even, 3 odd
    CString serverText;       // PRTSRV: TCP host or Bluetooth device address
    int waitTime = 0;         // PRTTMW: milliseconds
    int qrvValue = 0;         // PRTQRV: a size value of the printer
    CString portName;         // PRTACL up to its first U+0002: opened in place of the COM port
    CString endText;          // closing text the text printers add after the report (no column: empty)
};
