// The host's default applications as a test gives them: the freedesktop.org folders
// (XDG_CONFIG_HOME, XDG_CONFIG_DIRS, XDG_DATA_HOME, XDG_DATA_DIRS) point into a folder of
// the test's own for the object's life, with the host's MIME database beside them, so no
// application of the machine takes part. Applications are desktop entries written there,
// defaults lines of the test's mimeapps.list.
#pragma once

#include "support/TempDir.h"

#include <map>
#include <optional>
#include <string>

namespace testing_support {

class XdgFolders {
public:
    XdgFolders();
    ~XdgFolders();
    XdgFolders(const XdgFolders&) = delete;
    XdgFolders& operator=(const XdgFolders&) = delete;

    // A desktop entry "<id>" of type Application with this Exec line (as it stands in
    // the file) in the data folder's applications.
    void AddApplication(const std::string& id, const std::string& exec);
    // The line "<mimeType>=<ids>" in the [Default Applications] of the user's list.
    void SetDefault(const std::string& mimeType, const std::string& ids);
    // A script "<name>" in the test's folder that writes its arguments, one a line, into
    // the file `mark` (whole, through a rename); its host path.
    std::string AddMarkingProgram(const std::string& name, const std::string& mark);
    const std::filesystem::path& Folder() const { return m_folder.Path(); }

private:
    TempDir m_folder;
    std::map<std::string, std::optional<std::string>> m_previous;
    std::string m_defaults;
};

}  // namespace testing_support
