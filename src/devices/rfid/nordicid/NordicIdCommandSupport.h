// What the Nordic ID reader commands and the HF interface commands share: finding the
// binding that the initialise command made, and reporting a library call's result: a
// failure with the result on the line after the message, success for a call that ends
// its command.
#pragma once

#include "devices/scanners/NordicIdApi.h"
#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

namespace rfid {

// The binding for a command; null, with "Not connected!" reported at the location,
// while there is none. The page has an application state.
scanners::NordicIdApi* ConnectedNordicIdApi(CMyFormDlg* page, const CommandArgs& args, const char16_t* location);

// A library call's result: true when it is 0; otherwise false, with the message and the
// result's number on the next line reported under `code` at the location.
bool NordicIdSucceeded(const CommandArgs& args, int32_t result, int32_t code, const char16_t* message,
                       const char16_t* location);
// The same for a call that ends a command: success reported when the result is 0. The
// command's result, 0.
std::int32_t FinishNordicIdCall(const CommandArgs& args, int32_t result, int32_t code, const char16_t* message,
                                const char16_t* location);

}  // namespace rfid
