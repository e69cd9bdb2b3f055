// The commands that this device build does not carry out: each reports why nothing
// happened (only on Windows Mobile, or not in this client) with a location of its own,
// and the action list goes on. The scanner's serial-barcode refusals live with the
// scanner commands.
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>
#include <span>

class CMyFormDlg;

// One stub: its code, error code, message and location.
struct CommandStub {
    int32_t code;
    int32_t errorCode;
    const char16_t* message;
    const char16_t* location;
};

// Every stub, in code order.
std::span<const CommandStub> CommandStubs();

// The stub of one code; the command table binds each code to its own instance.
template <int32_t Code>
int32_t CmdStub(CMyFormDlg* page, CommandArgs args);

// Reports the stub of `code` (nothing for a code without one).
void ReportCommandStub(int32_t code, const CommandArgs& args);

template <int32_t Code>
int32_t CmdStub(CMyFormDlg*, CommandArgs args)
{
    ReportCommandStub(Code, args);
    return 0;
}
