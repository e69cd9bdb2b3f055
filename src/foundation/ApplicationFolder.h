// The folder that holds the program's own executable, as a device path.
#pragma once

#include "platform/CString.h"

// The folder without a trailing "\" (the empty text for a program in the root folder);
// "\" when the program's path cannot be obtained.
CString GetApplicationFolder();
