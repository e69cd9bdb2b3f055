// The icon modules of the running projects: the resource-only .QIM file of the main
// project and of each linked project, mapped as data files on first use and cached for
// the run, and the project icon taken from the main project's module. Reading pictures
// from a module and setting window icons are the image loader's and the pages'.
#pragma once

#include "platform/CString.h"
#include "platform/Library.h"
#include "platform/Resources.h"

#include <mutex>
#include <optional>
#include <vector>

class Database;

// The group-icon resource that holds the project icon, and the size it is read at.
constexpr uint16_t kProjectIconResource = 1000;
constexpr int kProjectIconPixels = 32;

// The icon module cache; the application state holds one by value. It owns the modules
// it loaded and frees them when a project opens again or the cache ends.
class IconModuleCache {
public:
    IconModuleCache() = default;
    ~IconModuleCache();
    IconModuleCache(const IconModuleCache&) = delete;
    IconModuleCache& operator=(const IconModuleCache&) = delete;

    // At project open: frees what the cache held, maps applicationFolder\projectName.QIM
    // as the main module (null when missing) and makes linkedProjectCount free entries.
    void Open(const CString& applicationFolder, const CString& projectName, int linkedProjectCount);
    // Frees every module and leaves no entries.
    void Release();

    // The module of a project: the main one for an empty name (also when null); else the
    // linked entry of that name (a final "." dropped; names compare exactly), loaded into
    // the first free entry on first use. A module that failed to load stays null and is
    // not tried again; with every entry taken by other names, and for ".", the result is
    // null.
    platform::ModuleHandle GetIconModule(const CString& projectName);
    platform::ModuleHandle MainModule() const;

private:
    void FreeModules();

    mutable std::mutex m_lock;  // GetIconModule is called from page and worker threads
    CString m_applicationFolder;
    platform::ModuleHandle iconModule = nullptr;
    std::vector<platform::ModuleHandle> linkedIconModules;
    std::vector<CString> linkedIconModuleNames;  // an empty name marks a free entry
};

// The project icon of the main project: the 32 x 32 image of group icon 1000, and the
// window icon slot it is meant for (0 none, 1 small, 2 large) from PRJ_ICON_SIZE.
struct ProjectIcon {
    std::optional<platform::IconImage> icon;
    int size = 0;
};

// Drops the previous icon, then reads group icon 1000 from
// workingFolder\mainProjectName\mainProjectName.QIM (mapped only while reading) and, when
// there is one, the size from the parameter "PRJ_ICON_SIZE" of the project database:
// 16 gives 1, 32 gives 2, anything else 0. Missing modules and icons leave no icon.
void LoadProjectIcon(ProjectIcon& projectIcon, const CString& workingFolder, const CString& mainProjectName,
                     Database* projectDatabase);
