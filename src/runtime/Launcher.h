// The launcher: the program's main window for the whole run. Its initialisation is the
// start-up (embedded project, folders, terminal database, QClient.ini, the choice of
// the project) and runs the project loop; when no project is chosen it stays up as a
// full-screen list of the installed projects with the Sync., Open, Info, Shortcut and
// Exit buttons. It owns the application state and the terminal database.
#pragma once

#include "platform/CString.h"
#include "platform/Resources.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Dialog.h"
#include "runtime/AppState.h"
#include "runtime/Database.h"
#include "runtime/OpenProject.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

inline constexpr const char16_t* kTerminalDatabaseError =
    u"Error. Unable to connect to the terminal configuration Data Base.\r\nCheck if the application is already running.";
inline constexpr const char16_t* kNoLocationError = u"Unable to determine quorvel location!";
inline constexpr const char16_t* kExitQuestion = u"Do you wish to exit the application?";
inline constexpr const char16_t* kShortcutQuestion = u"Do you want to create a shortcut for this project?\r\n";
inline constexpr const char16_t* kShortcutCreated = u"Shortcut created.";

// One installed project as the list shows it.
struct ProjectListItem {
    CString name;
    std::optional<platform::DecodedImage> image;  // from its icon module; none: the default image
};

// The installed projects of a working folder: every subfolder N holding N\N.QPR, in
// the order the folder search gives them, each with icon 1000 (or bitmap 1002) of
// N\N.QIM at 32 x 32 when there is one.
std::vector<ProjectListItem> FindInstalledProjects(const CString& workingFolder);

// The project list control of the launcher. The launcher talks to it through this
// interface only, so that the system's list view can take the place of the plain list.
class ProjectListControl {
public:
    virtual ~ProjectListControl() = default;
    virtual bool Create(ui::HWND parent, int id) = 0;
    virtual ui::HWND Handle() const = 0;
    virtual void Clear() = 0;
    virtual void Add(const ProjectListItem& item) = 0;
    // The selected item, -1 when none.
    virtual int GetSelection() const = 0;
    virtual void SetSelection(int index) = 0;
    virtual CString GetItemText(int index) const = 0;
    virtual int GetCount() const = 0;
    // Whether a point in the list's client coordinates lies on the selected item.
    virtual bool IsOnSelection(ui::POINT point) const = 0;
};

// The plain project list: names (and images) one per row, drawn by itself. A tap
// selects; a double tap sends the parent WM_COMMAND with kDoubleClick as the code.
std::unique_ptr<ProjectListControl> MakePlainProjectList();
constexpr ui::UINT kProjectListDoubleClick = 0x0203;

// The launcher's project list: the system's list view in icon view, each project a
// cell with its image over its name; a tap selects, a double tap on a project reports
// like the plain list. Enter reaches the dialog as its OK command.
std::unique_ptr<ProjectListControl> MakeListViewProjectList();

// The shortcut text of a project: length, "#", the quoted program, blank, name, "?" and
// the icon reference.
CString BuildShortcutText(const CString& workingFolder, const CString& name);

// The command line's project and mode words: cut at the first "?", the first and the
// second blank-separated word (the mode without leading white space).
void SplitCommandLine(const CString& commandLine, CString& name, CString& mode);

// How the launcher ended, for the program's exit status.
enum class LauncherEnd {
    Normal,                  // the project loop ended after a project ran, or the user chose Exit
    EmbeddedProjectFailed,   // the program's embedded project could not be installed
    TerminalDatabaseFailed,  // the terminal database could not be opened
    TerminalDatabaseDamaged, // the terminal database is no database (SQLite: 26) or damaged (11)
    NoProjectOpened,         // the project loop of the start-up ended without running a project
    NoProjectChosen,         // an unattended run showed the project list and nobody could pick one
    NoProjectInstalled,      // an unattended run showed the project list, and it was empty
    AnotherInstance,         // another instance holds the terminal database (OtherInstance())
};

// The other running instance a start-up met: its process and whether its windows came
// to the front.
struct OtherInstance {
    uint32_t processId = 0;
    bool broughtForward = false;
};

class LauncherDialog : public ui::Dialog, public ProjectLoopHost {
public:
    explicit LauncherDialog(ui::HWND parent = ui::HWND());
    ~LauncherDialog() override;

    // The process command line without the program name; set before DoModal.
    CString commandLine;
    AppState appState;

    ui::BOOL OnInitDialog() override;
    ui::BOOL OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) override;
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

    void FillProjectList();
    void OnExit();
    void CreateShortcut();
    void OpenSelectedProject(bool fromDoubleClick);

    // Start-up steps.
    bool ConnectTerminalDatabase();
    // Creates MFTER and MFSYN in the terminal database where they are missing.
    bool AddTerminalTables();
    bool ResolveSyncFolders();
    bool ReadClientIni();
    bool IsAnotherInstanceRunning();

    // How the run ended, once DoModal has returned.
    LauncherEnd Ended() const;
    // Closes the terminal database once DoModal has returned, committing what the run
    // wrote into it; a commit that fails is shown and noted in the state's losses
    // (AppState::NoteLostAtEnd). False then.
    bool CloseTerminalDatabase();
    const OtherInstance& OtherInstanceMet() const { return m_otherInstance; }

    ProjectListControl* ProjectList() { return m_projectList.get(); }
    bool IsLaidOut() const { return m_laidOut; }
    // The window's large and small icons (icon 128 of the program); null when it has none.
    ui::HICON BigIcon() const { return m_bigIcon; }
    ui::HICON SmallIcon() const { return m_smallIcon; }

    // ProjectLoopHost.
    AppState& State() override { return appState; }
    Database& TerminalDatabase() override { return m_terminalDatabase; }
    void ShowMessage(const CString& text) override;
    void HideLauncher() override;
    void ShowLauncher() override;
    void EndLauncher() override;
    void RunSyncDialog(const SyncDialogRequest& request) override;
    bool StartProgram(const CString& program, const CString& argument) override;
    void RunSplash(const SplashSettings& splash) override;

    // Controls.
    static constexpr int kTitleId = 1000;
    static constexpr int kVersionId = 1031;
    static constexpr int kListId = 1017;
    static constexpr int kSyncId = 1021;
    static constexpr int kOpenId = 1030;
    static constexpr int kInfoId = 1029;
    static constexpr int kShortcutId = 1032;
    static constexpr int kExitId = 1007;

    // The synchronisation and project-update dialog (the Sync. button, the mode words 2
    // and 5, close codes 6 and 7); the program installs the synchronisation control's. A
    // launcher without one goes on as after a dialog that installed nothing.
    std::function<void(LauncherDialog&, const SyncDialogRequest&)> syncDialog;

protected:
    // Runs the project loop from the start (globals cleared, keepGlobals off).
    void StartProjectLoop();

private:
    // An unattended run's answer to the project list: the selected project is opened and
    // the launcher ends after it; without a selection the launcher ends at once.
    CString TakeUnattendedDefault();
    void CreateControls();
    void LayOut();
    void PaintStrip();

    Database m_terminalDatabase;
    std::unique_ptr<ProjectListControl> m_projectList;
    ui::HBRUSH m_stripBrush = nullptr;
    ui::HFONT m_listFont = nullptr;
    bool m_laidOut = false;
    void SetProgramIcons();
    ui::HICON m_bigIcon = nullptr;    // owned here
    ui::HICON m_smallIcon = nullptr;  // owned here
    bool m_ended = false;
    LauncherEnd m_startUpFailure = LauncherEnd::Normal;
    OtherInstance m_otherInstance;
    bool m_startUpLoop = false;  // the start-up ran the project loop
    int m_projectsRun = 0;       // first pages run (the launcher is hidden for each)
};
