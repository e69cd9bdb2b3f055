// The host's MIME types and default applications: the type of a file from Qt's MIME
// database (shared-mime-info), and the program the host opens a file type or a URL scheme
// with, found through the freedesktop.org associations (mimeapps.list in
// XDG_CONFIG_HOME, XDG_CONFIG_DIRS, XDG_DATA_HOME/applications and
// XDG_DATA_DIRS/applications, then the installed applications' mimeinfo.cache) and
// started from its desktop entry's Exec line as an argument vector, never through a shell.
#pragma once

#include "platform/CString.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The MIME type of a file by its name and, where the name leaves it open, its first
// bytes ("application/octet-stream" when neither tells).
CString HostMimeType(const CString& fileName, const std::string& bytes);

// Starts the host's default application for the file (its type, else the types it
// derives from) with the file and then the extra arguments, without waiting. False with
// last error 1155 when the host has no application for it, or the start's error.
bool OpenWithHostApplication(const std::filesystem::path& file, const std::vector<CString>& extraArguments);
// The same for a URL, by its scheme ("mailto:..." opens with the handler of
// x-scheme-handler/mailto, "https://..." with that of x-scheme-handler/https).
bool OpenUrlWithHostApplication(const std::string& url, const std::vector<CString>& extraArguments = {});
// The scheme of a URL, lower case ("https" of "HTTPS://x"); none for a text without
// one, a drive letter's "C:" included.
std::optional<std::string> UrlScheme(const std::string& text);

}  // namespace platform
