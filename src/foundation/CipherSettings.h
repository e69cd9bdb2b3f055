// The program's own fixed values that guard the cipher container and the stored
// passwords: the stored-password key, the container's fixed header values, the case
// pattern of the container key text and the signature of the buffer cipher. They are
// settings (section "Keys" of the device settings) with built-in defaults; every maker
// and reader of containers and stored passwords must use the same values, so the
// defaults must never change once data exist.
#pragma once

#include "platform/CString.h"

#include <array>

// The 20-character key of the stored passwords (the platform's secret setting
// "StoredPasswordKey").
CString StoredPasswordKey();
// The four single digits at header positions 21 to 24 of every container
// (setting "ContainerFixedValues", four digits).
std::array<int, 4> ContainerFixedValues();
// One entry per MD5 byte of the container key text: true writes that byte's two digits
// in lower case, false in upper case (setting "ContainerKeyCaseTable", sixteen 0/1
// digits, 1 for lower case).
std::array<bool, 16> ContainerKeyCaseTable();
// The signature of the containers of the synchronisation link's buffer cipher
// (setting "BufferCipherSignature", nineteen digits).
std::array<int, 19> BufferCipherSignature();
