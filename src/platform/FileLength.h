// Cutting a file back to a length it had: how a writer that appended to a file undoes a
// write that failed half-way.
#pragma once

#include "platform/CString.h"

#include <cstdint>

namespace platform {

// Cuts the regular file at the device path to the length (which it must not be shorter
// than). False, with the thread's last error, when it is no regular file or cannot be cut.
bool CutFileToLength(const CString& path, uint64_t length);

}  // namespace platform
