// The synchronisation profile dialog's installation run: fetches new files from the
// server, installs or updates every waiting project package in its own folder, keys and
// updates the project's data database, imports the data that came with the package and
// installs the linked projects the project names. Every step is a line of the log list.
#pragma once

#include "platform/CString.h"
#include "platform/ui/Window.h"

#include <cstdint>

class AppState;
class DataTransfer;
class Database;

namespace ui {
class ListViewControl;
}

class SyncProfileDialog : public ui::Window {
public:
    SyncProfileDialog() = default;
    ~SyncProfileDialog() override = default;

    // Settings given by the dialog's creator.
    bool automaticStart = false;
    int32_t existingProjectMode = 0;   // 0 ask (and exchange files first), 1 keep data, 2 replace
    bool updateDataDatabase = true;    // clear: project files only, no data database
    bool importWithoutAsking = false;
    CString projectFilter;             // only this project's package when not empty
    // Result of the last run; cleared at its start.
    bool errorFlag = false;
    // Whether a profile beyond the placeholder is selected.
    bool profileSelected = false;

    AppState* appState = nullptr;
    ui::ListViewControl* logList = nullptr;

    void RunSynchronization();
    void InstallLinkedProject(const CString& parent, const CString& project, CString& visited,
                              DataTransfer& transfer, bool required);
    void UpdateLinkedProjects(const CString& folder, const CString& project, CString& visited);

    // Whether a name from outside (a package's or a linked entry's project name) is one
    // plain file name: not empty, no folder or drive separators, no wildcard, not "." or "..".
    static bool IsPlainProjectName(const CString& name);
    // The key that guards a new data database until it is re-keyed in the same run.
    static CString ProvisionalKey();

private:
    // Extracts the entries of a package into the folder (the name is the one the repair
    // question names). The replace flag and the old data key come back; false after an
    // extraction failure, which is logged and flagged.
    enum class Unpack { Done, OpenFailed, ExtractFailed };
    Unpack UnpackPackage(DataTransfer& transfer, const CString& package, const CString& folder,
                         const CString& project, CString& oldDataKey, bool& replaced);
    // Keys, creates and updates the data database of an installed project database;
    // false after a logged and flagged failure (the project database stays open).
    bool UpdateDataDatabase(DataTransfer& transfer, Database& projectDatabase, const CString& dataPath,
                            const CString& project, const CString& oldDataKey, bool replaced, bool import);
    // The LINKED_PROJECTS list of an open project database; false when it cannot be read.
    static bool ReadLinkedProjects(Database& projectDatabase, CString& list);
    void Log(DataTransfer& transfer, const CString& text);
};
