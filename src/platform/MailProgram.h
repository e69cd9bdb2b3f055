// Hands a "mailto:" link to the device's mail program, as the shell opens a link with
// the program associated with it: the program named by the device setting
// [Shell] MailProgram gets the link as its one argument, never through a command shell;
// without the setting the host's default handler of mailto links (HostApplications.h).
#pragma once

#include "platform/CString.h"

namespace platform {

// The system's code for "no application is associated with the file".

// Starts the mail program with the link and returns without waiting for it. False with
// last error kErrorNoAssociation when neither the settings nor the host name a program,
// or the start's error.
bool OpenWithMailProgram(const CString& link);

}  // namespace platform
