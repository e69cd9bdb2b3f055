// Fuzz target: the freedesktop.org association lists and desktop entries, and the Exec
// line split into an argument vector. Every text ends in a result; no id can leave the
// applications folder; an argument vector starts with a program and holds the target.
#include "FuzzSupport.h"

#include "platform/DesktopEntries.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string mimeType = input.ConsumeRandomLengthString(64);
    const std::string text = input.ConsumeRemainingBytesAsString();

    for (const char* group : {"Default Applications", "Added Associations", "MIME Cache"}) {
        for (const std::string& id : platform::AssociatedApplications(text, group, mimeType)) {
            if (id.find('/') != std::string::npos || id.find("..") != std::string::npos ||
                id.size() <= 8 || id.compare(id.size() - 8, 8, ".desktop") != 0)
                std::abort();  // an id that could name another file
        }
    }

    const std::optional<platform::DesktopEntry> entry = platform::ParseDesktopEntry(text);
    if (!entry)
        return 0;
    const std::string target = "/tmp/a file.txt";
    const std::optional<std::vector<std::string>> arguments = platform::ExecArguments(*entry, target, "/x.desktop");
    if (!arguments)
        return 0;
    if (arguments->empty() || arguments->front().empty())
        std::abort();  // no program to start
    size_t bytes = 0;
    bool targetSeen = false;
    for (const std::string& argument : *arguments) {
        bytes += argument.size();
        targetSeen = targetSeen || argument.find(target) != std::string::npos;
    }
    // Each byte of the line gives at most the longest of the texts put in its place.
    const size_t longest = std::max({target.size(), entry->name.size(), entry->icon.size(), size_t{10}});
    if (!targetSeen || bytes > (entry->exec.size() + 1) * longest + target.size())
        std::abort();
    return 0;
}
