// What the commands of the reader families whose drivers answer with a failure text
// (RFIDAPI32, CAEN, the HF modules, the UHF readers) do alike: refuse a command while the
// reader is not there, and end a command with the driver's answer. For the commands of
// this folder only.
#pragma once

#include "devices/scanners/ScannerFrame.h"
#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>

namespace rfid {

// Whether the reader a command needs is connected (or loaded); false with "Reader not
// initialized!" reported under -912 at the location when it is not.
inline bool ReaderReady(bool ready, const CommandArgs& args, const char16_t* location)
{
    if (ready)
        return true;
    scanners::ReportFailure(args, -912, u"Reader not initialized!", location);
    return false;
}

// A driver answer that ends a command: success reported when the failure text is empty,
// otherwise the text under `code` at the location. The command's result, 0.
inline std::int32_t FinishWithText(const CommandArgs& args, std::int32_t code, const CString& failure,
                                   const char16_t* location)
{
    if (scanners::NoFailureText(args, code, failure, location))
        scanners::ReportSuccess(args);
    return 0;
}

}  // namespace rfid
