// The synchronisation profile dialog (dialog 149): the communication profile from the
// Sinc sections of QClient.ini or the terminal database's MFSYN, and the installation run
// that fetches new files from the server, installs or updates every waiting project
// package, keys and updates its data database, imports its data and installs the linked
// projects it names. Every step is a line of the log list.
#pragma once

#include "platform/CString.h"
#include "platform/ui/Dialog.h"
#include "sync/control/CommunicationProfile.h"

#include <cstdint>
#include <vector>

class AppState;
class DataTransfer;
class Database;

namespace ui {
class ListViewControl;
}

struct SyncDialogRequest;
class LauncherDialog;

class SyncProfileDialog : public ui::Dialog {
public:
    static constexpr int kResourceId = 149;
    static constexpr int kProfileListId = 1674;
    static constexpr int kLogListId = 1360;
    static constexpr int kSyncButtonId = 1171;
    static constexpr int kExitButtonId = 1104;

    explicit SyncProfileDialog(ui::HWND parent = ui::HWND());
    // Brings the device's task bar back when the dialog hid it.
    ~SyncProfileDialog() override;

    // The settings a launcher request stands for.
    void ApplyRequest(const SyncDialogRequest& request);

    // Fills the profile list from QClient.ini (Sinc, else Sync sections) or MFSYN; false
    // when MFSYN cannot be read.
    bool FillProfileList();
    // Reads the profile of the selected list entry into the profile settings.
    void OnProfileSelected();
    // Takes a click on the OK button (1104) out of the queue: the import's cancel.
    bool IsCancelClicked();

    // Settings given by the dialog's creator.
    bool automaticStart = false;
    int32_t existingProjectMode = 0;   // 0 ask (and exchange files first), 1 keep data, 2 replace
    bool updateDataDatabase = true;    // clear: project files only, no data database
    bool importWithoutAsking = false;
    CString projectFilter;             // only this project's package when not empty
    // Result of the last run; cleared at its start.
    bool errorFlag = false;
    // Whether a profile beyond the placeholder is selected (kept up to date by the
    // profile list when the dialog runs).
    bool profileSelected = false;
    bool linkedProjectsOnly = false;
    bool taskBarHidden = false;

    AppState* appState = nullptr;
    Database* terminalDatabase = nullptr;
    // The selected profile; its passwords are secrets kept in memory only.
    CommunicationProfile profile;
    // One per list entry after the placeholder: -n for QClient.ini section n, else SYNNUM.
    std::vector<int32_t> profileNumbers;
    CString profilePrefix = u"Sinc";
    // The log list: the dialog's own while it runs; tests may give another.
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

protected:
    ui::BOOL OnInitDialog() override;
    ui::BOOL OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) override;

private:
    // Unattended: the log list told on standard error, then the OK button.
    CString TakeUnattendedDefault();
    void LayOutSmallScreen();
    ui::LRESULT ProfileListMessage(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam);
    ui::ListViewControl* m_logList = nullptr;
    // A package on its way into the folder that receives it: the files extracted into
    // the staging folder beside them (names relative to both, "\\" between folders).
    struct StagedPackage {
        CString folder;
        CString staging;
        CString project;  // the name the repair question and the log lines give
        std::vector<CString> files;
    };
    // Extracts the entries of a package into the staging folder. The replace flag and the
    // old data key come back; ExtractFailed after an extraction failure, which is logged
    // and flagged. Nothing is written to the project's folder.
    enum class Unpack { Done, OpenFailed, ExtractFailed };
    Unpack UnpackPackage(DataTransfer& transfer, const CString& package, StagedPackage& staged, CString& oldDataKey,
                         bool& replaced);
    // Keys, creates and updates the staged data database of the staged project database;
    // false after a logged and flagged failure (the project database stays open).
    bool UpdateDataDatabase(DataTransfer& transfer, Database& projectDatabase, StagedPackage& staged,
                            const CString& oldDataKey, bool replaced, bool import);
    // The steps after unpacking: the project database opened, its data database updated
    // (`import` as UpdateDataDatabase takes it) and the linked-project list read, all in
    // the staging folder; then the staged files put in place and the received files
    // deleted. False after a failure, logged and flagged, with the installed project as
    // it was and the staging folder removed.
    bool InstallUnpackedProject(DataTransfer& transfer, StagedPackage& staged, const CString& oldDataKey,
                                bool replaced, bool import, CString& linked);
    // Moves the staged files over the installed ones and takes the removed names away;
    // false, with everything put back, when a move fails.
    bool CommitStaged(const StagedPackage& staged, const std::vector<CString>& removed);
    // A package's file that would take the place of the program's settings file or of a
    // database in use: named in the log list and the synchronisation log, the error flag
    // set; true then, and the package is not installed.
    bool RefuseProtectedTarget(DataTransfer& transfer, const CString& target);
    // The LINKED_PROJECTS list of an open project database; false when it cannot be read.
    static bool ReadLinkedProjects(Database& projectDatabase, CString& list);
    void Log(DataTransfer& transfer, const CString& text);
};

// The launcher's synchronisation and project-update dialog: the profile dialog with the
// request's settings over the launcher, run modally.
void RunSyncProfileDialog(LauncherDialog& launcher, const SyncDialogRequest& request);
