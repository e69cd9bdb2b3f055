// OpenProject: one project from the stack, from opening its databases to acting on the
// close code of its first page; and the project loop around it.
#include "runtime/OpenProject.h"

#include "foundation/SystemHelpers.h"
#include "platform/FileSystem.h"
#include "platform/OutsideFiles.h"
#include "platform/Settings.h"
#include "runtime/AppState.h"
#include "runtime/Database.h"
#include "runtime/DeviceFileVfs.h"
#include "runtime/FirstPage.h"
#include "runtime/LinkedProjects.h"
#include "runtime/ProjectParameters.h"
#include "runtime/Query.h"
#include "sync/link/ServerConnectionPool.h"

#include <memory>

CString ProjectDatabaseKey()
{
    return platform::GetSecretSetting(platform::SecretSetting::ProjectKey);
}

CString LostAtEndLine(const CString& role, const Database& database)
{
    // SQLite's reason: the first line of the commit's error text.
    CString reason = database.GetCloseError();
    const int lineEnd = reason.FindOneOf(u"\r\n");
    if (lineEnd >= 0)
        reason = reason.Left(lineEnd);
    return u"the " + role + u" database " + database.GetFileName() + u" could not commit its transaction (" + reason +
           u"): what the run wrote into it since its last commit is lost";
}

void ResetGlobalVariables(AppState& state)
{
    state.globals.ResetMainTable();
}

void RunProjectLoop(ProjectLoopHost& host)
{
    ResetGlobalVariables(host.State());
    host.State().keepGlobals = false;
    while (OpenProject(host)) {
    }
}

int RequestOtherProject(AppState& state, const CString& name, bool comeBack, bool keepVariables,
                        const CString& variablesProject)
{
    if (comeBack)
        state.PushProject(state.mainProjectName);
    state.PushProject(name);
    state.keepGlobals = keepVariables;
    if (!keepVariables)
        if (const std::shared_ptr<VariableTable> table = state.globals.Resolve(variablesProject))
            table->Reset(kVariableText);
    return kCloseOtherProject;
}

int RequestConfigurator(AppState& state, const CString& argument)
{
    state.configuratorArgument = argument;
    return kCloseConfigurator;
}

bool OpenProject(ProjectLoopHost& host)
{
    AppState& state = host.State();
    CString name;
    if (!state.PopProject(name))
        return false;

    const CString& workingFolder = state.folders.workingFolder;
    state.mainProjectName = name;
    state.folders.applicationFolder = workingFolder + u"\\" + name;
    state.profileStamp.Clear();
    const CString projectBase = state.folders.applicationFolder + u"\\" + name;

    if (!FileExists(projectBase + u".QPR")) {
        host.ShowMessage(CString(kProjectNotFoundMessage) + name);
        return true;
    }
    // An empty file is no project; opened, it would be written as a new database.
    // differs: empty-project-file-refused
    platform::FileInfo projectFile;
    if (!platform::GetFileInfo(projectBase + u".QPR", projectFile) || projectFile.size == 0) {
        host.ShowMessage(kProjectOpenError);
        return true;
    }
    Database projectDatabase;
    state.projectKey = ProjectDatabaseKey();
    if (!projectDatabase.Open(projectBase + u".QPR", state.projectKey, kDatabaseBusyTimeoutMs, true)) {
        host.ShowMessage(kProjectOpenError);
        return true;
    }
    auto firstQuery = std::make_unique<Query>(&projectDatabase);
    state.dataKey = ReadDataKeyParameter(*firstQuery);
    ReadVersionParameter(state, *firstQuery);

    Database dataDatabase;
    // A data database this open makes goes again when the project cannot be opened.
    // differs: project-data-made-removed
    const bool dataExisted = FileExists(projectBase + u".QDB");
    // A file that is no database of the project's data key is refused before anything
    // reads or writes it as the project's data: the connection alone does not read it.
    if (!dataDatabase.Open(projectBase + u".QDB", state.dataKey, kDatabaseBusyTimeoutMs, false) ||
        !dataDatabase.ReadsAsDatabase()) {
        dataDatabase.Close();
        host.ShowMessage(kDataOpenError);
        firstQuery.reset();
        projectDatabase.Close();
        return true;
    }

    // Closes both databases of a project that could not be opened to the end.
    auto abandon = [&]() {
        LinkedProjectState linked = state.LinkedState();
        DetachLinkedProjects(projectDatabase, dataDatabase, linked);
        firstQuery.reset();
        // A data file this open made is taken away again as it closes, from the folder it
        // was made in.
        if (!dataExisted && dataDatabase.Handle() != nullptr)
            RemoveDatabaseFileWhenClosed(dataDatabase.Handle(), "main");
        dataDatabase.Close();
        projectDatabase.Close();
        return true;
    };

    state.globals.ClearLinkedProjects();
    CString attachedNames = InitialAttachedNames(name);
    {
        LinkedProjectState linked = state.LinkedState();
        if (!AttachLinkedProjects([&host](const CString& text) { host.ShowMessage(text); }, projectDatabase,
                                  dataDatabase, CString(), attachedNames, linked))
            return abandon();
    }
    ReadVoiceAndLanguageParameters(state, *firstQuery);

    if (!firstQuery->Execute(kFirstPageStatement)) {
        host.ShowMessage(kFirstPageReadError);
        return abandon();
    }
    if (!firstQuery->MoveFirst()) {
        host.ShowMessage(kNoFirstPageError);
        return abandon();
    }

    state.projectDatabase = &projectDatabase;
    state.dataDatabase = &dataDatabase;
    state.attachedDatabases.Empty();
    state.messages.SetDefaultCommMessages();
    state.messages.SetDefaultPrintMessages();
    state.iconModules.Open(state.folders.applicationFolder, name, state.globals.GetLinkedProjectCount());

    auto secondQuery = std::make_unique<Query>(&projectDatabase);
    ReadProjectParameters(state, *secondQuery);
    LoadProjectIcon(state.projectIcon, workingFolder, state.mainProjectName, state.projectDatabase);
    ReadResizeParameter(state, *secondQuery);

    // differs: first-page-after-resize
    const FirstPageSettings settings = FirstPageFromRow(state, *firstQuery);
    std::unique_ptr<FirstPage> page = MakeFirstPage(state, settings);
    const SplashSettings splash =
        ReadSplashParameters(*secondQuery, [&page](const CString& text) { return page->EvaluateText(text); });
    if (!splash.picture.IsEmpty())
        host.RunSplash(splash);

    state.rootPage = page->Page();
    state.currentPage = page->Page();
    state.redirectedRootPage = page->MessageTarget();
    host.HideLauncher();
    const int closeCode = page->RunModal();
    // The page's asynchronous sets write the databases closed below: they stop first.
    page->StopPageWork();
    host.ShowLauncher();

    // Tear-down.
    state.rootPage = nullptr;
    state.currentPage = nullptr;
    state.redirectedRootPage = nullptr;
    state.currentPageWindow = ui::HWND();
    state.ReleaseProjectIcon();
    state.ClosePortHandles();
    state.CloseSockets();
    state.serverPool->CloseAll();
    // differs: project-end-commits
    // A transaction a stopped set left open on the data connection holds its rows, those
    // of the databases attached to it and those the pages wrote meanwhile: it is committed
    // as the project database's own is, before the attached databases are detached (which
    // an open transaction refuses).
    // A commit refused here (another program reading the file) is tried once more by the
    // close below; what that cannot keep is told there.
    dataDatabase.CommitOpenTransaction();
    state.DetachNamedDatabases();
    state.iconModules.Release();

    const bool committed = firstQuery->Commit();
    if (!committed)
        host.ShowMessage(kProjectCommitError);
    {
        LinkedProjectState linked = state.LinkedState();
        DetachLinkedProjects(projectDatabase, dataDatabase, linked);
    }
    state.projectDatabase = nullptr;
    state.dataDatabase = nullptr;
    // The companion's request and answer events stay for the run, as its channel keeps
    // them, over the end of the project that made them.
    state.flags.productCode = kDefaultProductCode;

    firstQuery.reset();
    secondQuery.reset();
    // A close whose commit fails rolls back what the project wrote since its last commit:
    // the loss is shown as the project database's is, and the run's end tells it.
    // differs: project-end-loss-told
    if (!dataDatabase.Close()) {
        host.ShowMessage(kDataCommitError + dataDatabase.GetCloseError());
        state.NoteLostAtEnd(LostAtEndLine(u"data", dataDatabase));
    }
    // A commit that failed above is tried once more by the close; its failure is shown
    // once.
    if (!projectDatabase.Close()) {
        if (committed)
            host.ShowMessage(kProjectCommitError);
        // differs: project-end-loss-told
        state.NoteLostAtEnd(LostAtEndLine(u"project", projectDatabase));
    }
    page.reset();

    if (closeCode != kCloseNormal && closeCode != kCloseOtherProject && !state.keepGlobals)
        ResetGlobalVariables(state);

    switch (closeCode) {
    case kCloseUpdateRepair:
    case kCloseUpdateReplace: {
        SyncDialogRequest request;
        request.updateMode = closeCode == kCloseUpdateRepair ? 1 : 2;
        request.projectName = name;
        request.packageMissing = !FileExists(workingFolder + u"\\ToPDA\\" + name + u".QZP");
        request.importData = true;
        host.RunSyncDialog(request);
        state.PushProject(name);
        break;
    }
    case kCloseConfigurator:
        state.projectStack.Empty();
        if (state.configuratorArgument.IsEmpty())
            state.configuratorArgument = name;
        host.StartProgram(workingFolder + u"\\" + platform::kConfiguratorProgramName, state.configuratorArgument);
        host.EndLauncher();
        break;
    default:
        break;
    }
    return true;
}
