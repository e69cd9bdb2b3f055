// The host's own words for the thread's last error, where a layer has them (libpcap's
// reason for a refused capture): the error's text shows them after the system's message.
// SetLastError drops them, so they are set after the code.
#pragma once

#include "platform/CString.h"

namespace platform {

void SetLastErrorDetail(const CString& text);
CString GetLastErrorDetail();

}  // namespace platform
