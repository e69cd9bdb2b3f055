// The freedesktop.org files that name the host's default applications, read from their
// text: the MIME association lists (mimeapps.list, mimeinfo.cache) and desktop entries
// (*.desktop) with their Exec line turned into an argument vector. Outside input: every
// text is taken as it comes, malformed parts are passed over, nothing here reads a file or
// runs a program (HostApplications.cpp does).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The desktop ids that a group of an association list gives for a MIME type ("a.desktop;
// b.desktop;"), in order; ids that could name a file outside the applications folder
// ("/", "..") or do not end in ".desktop" are left out.
std::vector<std::string> AssociatedApplications(std::string_view listText, std::string_view group,
                                                std::string_view mimeType);

// The keys of a desktop entry that starting it needs.
struct DesktopEntry {
    std::string type;      // "Application" for a program
    std::string exec;      // the Exec line with the value's escapes undone
    std::string name;      // the untranslated Name
    std::string icon;
    bool hidden = false;   // Hidden=true: the entry counts as deleted
};
// The [Desktop Entry] group of a desktop file; none without the group.
std::optional<DesktopEntry> ParseDesktopEntry(std::string_view text);

// The argument vector of an Exec line for one file or URL: quoting as freedesktop's desktop entry
// format has it; %f and %F take the target as a path, %u and %U as given; %i the
// icon ("--icon", icon), %c the name, %k the desktop file, %% a percent sign; the
// deprecated codes vanish. A line without a target's code gets the target as its last
// argument. None for a line that is malformed (an open quotation, an unknown code, %F or
// %U inside a word, any code but %% inside quotes, as in `sh -c "viewer %f"`, where the
// target would become words of the quoted command) or empty: such an entry is not used.
std::optional<std::vector<std::string>> ExecArguments(const DesktopEntry& entry, const std::string& target,
                                                      const std::string& desktopFile);

}  // namespace platform
