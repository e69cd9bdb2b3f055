// Bytes of a numbered code page to UTF-16 through the host's character converter, in
// place of the system's multi-byte conversion: the Windows code page numbers of mail
// charsets (UTF-8 and UTF-7, the ISO-8859 parts, the Windows code pages) are mapped to
// the converter's names.
#pragma once

#include "platform/CString.h"

#include <string_view>

namespace platform {

// The bytes in the code page as text; bytes that are not valid in it become U+FFFD.
// False (and the text untouched) when the host has no converter for the code page.
bool CodePageToString(int codePage, std::string_view bytes, CString& text);

}  // namespace platform
