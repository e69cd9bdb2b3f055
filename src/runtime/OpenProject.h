// The project loop: OpenProject takes the next name off the project stack, opens the
// project and data databases, attaches the linked projects, reads the parameters,
// shows the splash, runs the first page and, when the page closes, tears the project
// down and acts on its close code. The launcher calls it until it returns false. What
// it needs of the launcher (message boxes, its window, the update dialog, starting the
// configuration program) comes through `ProjectLoopHost`.
#pragma once

#include "platform/CString.h"

#include <vector>

class AppState;
class Database;
struct SplashSettings;

// Messages of project opening.
inline constexpr const char16_t* kProjectNotFoundMessage = u"The specified project was not found!\r\nProject: ";
inline constexpr const char16_t* kProjectOpenError = u"Error connecting to the project database!";
inline constexpr const char16_t* kDataOpenError = u"Error connecting to the project data database!";
inline constexpr const char16_t* kFirstPageReadError = u"Error reading the first page from the Data Base!";
inline constexpr const char16_t* kNoFirstPageError = u"There is no first page in the project!";
inline constexpr const char16_t* kProjectCommitError = u"Error commiting exclusive transaction!";
// The data database's commit at the project's end failed: the rows since its last commit
// are lost (the reason follows).
// differs: project-end-loss-told
inline constexpr const char16_t* kDataCommitError =
    u"Error commiting the data database's transaction! What the project wrote since its last commit is lost.\r\n";

// How the synchronisation and project-update dialog is asked to run.
struct SyncDialogRequest {
    int updateMode = 0;            // 1 repair, 2 replace, 0 ask
    bool localUpdate = false;      // update from \ToPDA without a profile
    bool importData = false;
    bool importWithoutAsking = false;
    CString projectName;           // close codes 6 and 7
    bool packageMissing = false;   // \ToPDA\<name>.QZP does not exist
};

class ProjectLoopHost {
public:
    virtual ~ProjectLoopHost() = default;
    virtual AppState& State() = 0;
    // The terminal configuration database (the launcher's).
    virtual Database& TerminalDatabase() = 0;
    // A message box with an OK button, the launcher shown and in front first.
    virtual void ShowMessage(const CString& text) = 0;
    // The launcher window while a project runs (hidden) and after it (shown, in front,
    // its pending messages dispatched).
    virtual void HideLauncher() = 0;
    virtual void ShowLauncher() = 0;
    // Ends the launcher, and with it the program (close code 9).
    virtual void EndLauncher() = 0;
    // Runs the synchronisation and project-update dialog modally.
    virtual void RunSyncDialog(const SyncDialogRequest& request) = 0;
    // Starts a program with one argument; false when it cannot start.
    virtual bool StartProgram(const CString& program, const CString& argument) = 0;
    // Runs the splash dialog modally.
    virtual void RunSplash(const SplashSettings& splash) = 0;
};

// Runs the next project of the stack; false when the stack is empty.
bool OpenProject(ProjectLoopHost& host);

// Sets every global variable of the main project to the empty text with flag 1.
void ResetGlobalVariables(AppState& state);
// The project loop from its start: the globals cleared, keepGlobals off, then
// OpenProject until it returns false.
void RunProjectLoop(ProjectLoopHost& host);

// What command 17 (open another project) does to the application state before it closes
// the pages with the code this returns (8): pushes the running project when it is to
// come back, then the other project; keepGlobals follows keepVariables, and without it
// the global variables of `variablesProject` (the run's project, empty for the main one)
// are cleared.
int RequestOtherProject(AppState& state, const CString& name, bool comeBack, bool keepVariables,
                        const CString& variablesProject);
// What command 296 does: keeps the configuration program's argument and gives the close
// code (9) that ends the project loop and starts the program.
int RequestConfigurator(AppState& state, const CString& argument);

// The line that tells what a database's failed commit at an end lost ("data", "project",
// "terminal"), for the run's end (AppState::NoteLostAtEnd).
CString LostAtEndLine(const CString& role, const Database& database);

// The project database's fixed key: a setting of the program (see platform/Settings.h).
CString ProjectDatabaseKey();
