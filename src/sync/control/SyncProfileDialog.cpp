// The installation run of the synchronisation profile dialog and the installation and
// update of linked projects. Packages come from the incoming folder; names that come
// from a package or a project's link list must be plain names, and every entry is
// extracted through the package reader that refuses names leaving the project folder.
// A package is installed in a staging folder beside the project first: its entries, its
// data database (a copy of the installed one, the package's or a new one) brought up to
// date and its data imported there; only when every step succeeded do the staged files
// replace the installed ones, so a damaged package leaves the installed project as it was.
#include "sync/control/SyncProfileDialog.h"

#include "platform/Diagnostics.h"
#include "foundation/Files.h"
#include "foundation/IniFile.h"
#include "foundation/StringCipher.h"
#include "foundation/CipherSettings.h"
#include "pages/PageScaling.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DeviceShell.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UnattendedDefault.h"
#include "runtime/Launcher.h"
#include "runtime/OpenProject.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "platform/FileSystem.h"
#include "platform/OutsideFiles.h"
#include "platform/StorageCommit.h"
#include "platform/Settings.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MessageBox.h"
#include "runtime/AppState.h"
#include "runtime/Database.h"
#include "runtime/ProjectParameters.h"
#include "runtime/Query.h"
#include "sync/control/ProjectPackage.h"
#include "sync/transfer/DataTransfer.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Installs project packages from the ToPDA folder, by hand from a dialog or unattended right after
// it opens. OnInitDialog picks the route from the request; RunSynchronization takes each package
// through UnpackPackage and InstallUnpackedProject, which calls UpdateDataDatabase and then
// CommitStaged, and InstallLinkedProject repeats this for linked projects. The visited text
// carries the finished projects through the recursion. The transfer file and package names in the
// application state tell the DataTransfer object which files are current, so they must be set
// before each install. errorFlag keeps the dialog open when something failed.
constexpr int32_t kBusyTimeoutMs = 1000;

CString ProjectKey()
{
    return platform::GetSecretSetting(platform::SecretSetting::ProjectKey);
}

CString Quoted(const CString& text)
{
    return u"\"" + text + u"\"";
}

// The data key of a project database; empty when the parameter is absent or empty.
CString DataKeyOf(Database& projectDatabase)
{
    Query query(&projectDatabase);
    return ReadDataKeyParameter(query);
}

// Compares the last three characters only, so the suffix must be three characters long; the dot is
// not part of the test.
bool EndsWithNoCase(const CString& text, const char16_t* suffix)
{
    return text.Right(3).CompareNoCase(suffix) == 0;
}

// One entry of a project's link list; project is the file name up to its first dot. The flag has
// two uses: while packages are installed it makes a missing package an error, and in
// UpdateLinkedProjects it means descending into the project instead of looking for a waiting
// package.
struct LinkedEntry {
    CString fileName;
    CString project;
    bool flag = false;
};

// Entries are parted by character 2 and fields by character 5. With those shown as | and ~,
// "A.QPR~1|B.QPR" gives project A with the flag set and B without it. A separator at the end adds
// an entry with an empty file name, which the callers skip.
std::vector<LinkedEntry> SplitLinkedProjects(const CString& list)
{
    std::vector<LinkedEntry> entries;
    const std::u16string text = list.GetString();
    if (text.empty())
        return entries;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find(u'\x0002', start);
        if (end == std::u16string::npos)
            end = text.size();
        const std::u16string entry = text.substr(start, end - start);
        LinkedEntry linked;
        const size_t field = entry.find(u'\x0005');
        linked.fileName = CString(entry.substr(0, field).c_str());
        if (field != std::u16string::npos)
        {
            std::u16string flag = entry.substr(field + 1);
            const size_t next = flag.find(u'\x0005');
            // Fields after the second are cut off, so only the second one decides the flag.
            if (next != std::u16string::npos)
                flag.resize(next);
            linked.flag = StringToInt(CString(flag.c_str())) != 0;
        }
        const int dot = linked.fileName.Find(u'.');
        linked.project = dot >= 0 ? linked.fileName.Left(dot) : linked.fileName;
        entries.push_back(linked);
        start = end + 1;
        if (end == text.size())
            break;
    }
    return entries;
}

CString Upper(CString text)
{
    text.MakeUpper();
    return text;
}

bool FileIsThere(const CString& path)
{
    platform::FileInfo info;
    return platform::GetFileInfo(path, info);
}

// Where a package is staged inside the folder that receives it, and where the files it
// replaces wait until the last of them is in place.
CString StagingFolder(const CString& folder, const CString& project)
{
    return folder + u"\\.install-" + project;
}

CString SetAsidePath(const CString& staging, size_t index)
{
    // Numbered names keep the set-aside files side by side: "a\x.txt" and "b\x.txt" become
    // ".replaced-0" and ".replaced-1", with no clash and no subfolders to create.
    return staging + u"\\.replaced-" + CString(std::to_string(index));
}

// Deletes a folder with everything below it; failures are left as they are.
void RemoveFolderTree(const CString& folder)
{
    // The listing is complete before the first deletion, so removing entries cannot disturb the
    // search. The folder itself goes last, because it has to be empty by then.
    std::vector<platform::FileInfo> entries;
    platform::FileSearch search;
    if (search.Start(folder + u"\\*")) {
        do
            entries.push_back(search.Data());
        while (search.Next());
    }
    for (const platform::FileInfo& entry : entries) {
        const CString path = folder + u"\\" + entry.name;
        if ((entry.attributes & platform::kFileAttributeDirectory) != 0)
            RemoveFolderTree(path);
        else
            platform::DeleteFile(path);
    }
    platform::RemoveDirectory(folder);
}

// Creates the folders of a relative name below the folder (an existing one is fine).
void CreateFoldersOf(const CString& folder, const CString& relative)
{
    CString path = folder;
    // For "a\b\c.txt" this creates "a" and then "a\b"; the last part is the file and is left
    // alone. Only backslashes count, so the name must already be in device form.
    for (int at = relative.Find(u'\\'); at >= 0; at = relative.Find(u'\\', at + 1)) {
        path = folder + u"\\" + relative.Left(at);
        platform::CreateDirectory(path);
    }
}

// Takes position 0 of the profile list, which is why a selection counts as a profile only from
// position 1 on.
constexpr const char16_t* kPlaceholder = u"--- Sel. Comunic. ---";
constexpr const char16_t* kMfsynError = u"Error reading table MFSYN";

// The parts fill the dialog exactly: the log list runs from 12 to 125 and the buttons from 125 to
// 139, the full height. The captions given here are replaced in OnInitDialog.
ui::DialogTemplate ProfileDialogTemplate()
{
    ui::DialogTemplate dialog;
    dialog.style = ui::WS_POPUP | ui::WS_BORDER | ui::DS_SETFONT | ui::DS_CENTER;
    dialog.cx = 125;
    dialog.cy = 139;
    dialog.fontName = u"Arial";
    dialog.pointSize = 8;
    dialog.items.push_back({u"COMBOBOX", u"", SyncProfileDialog::kProfileListId,
                            ui::WS_VISIBLE | ui::WS_TABSTOP | ui::WS_VSCROLL | ui::CBS_DROPDOWNLIST, 0, 0, 124, 66});
    dialog.items.push_back({ui::WC_LISTVIEW, u"List1", SyncProfileDialog::kLogListId,
                            ui::WS_VISIBLE | ui::WS_BORDER | ui::LVS_REPORT | ui::LVS_SINGLESEL, 0, 12, 124, 113});
    dialog.items.push_back({u"BUTTON", u"Sincronizar", SyncProfileDialog::kSyncButtonId,
                            ui::WS_VISIBLE | ui::WS_TABSTOP | ui::BS_PUSHBUTTON, 0, 125, 63, 14});
    dialog.items.push_back({u"BUTTON", u"Sair", SyncProfileDialog::kExitButtonId,
                            ui::WS_VISIBLE | ui::WS_TABSTOP | ui::BS_PUSHBUTTON, 63, 125, 61, 14});
    return dialog;
}

}  // namespace

SyncProfileDialog::SyncProfileDialog(ui::HWND parent) : ui::Dialog(ProfileDialogTemplate(), parent)
{
    // A dialog left open after a run waits for its OK button; an unattended run takes it.
    ui::AnswerWhenUnattended(*this, [this] { return TakeUnattendedDefault(); });
}

CString SyncProfileDialog::TakeUnattendedDefault()
{
    // What the log list shows, for the reader of standard error.
    if (m_logList != nullptr) {
        for (int i = 0; i < m_logList->GetItemCount(); ++i) {
            // A log line longer than 511 characters is cut, since the buffer also holds the
            // terminator.
            char16_t buffer[512] = {};
            ui::LVITEM item;
            item.pszText = buffer;
            item.cchTextMax = 512;
            m_logList->SendMessage(ui::LVM_GETITEMTEXT, static_cast<ui::WPARAM>(i), reinterpret_cast<ui::LPARAM>(&item));
            platform::WriteDiagnostic("  " + CString(buffer).ToUtf8() + "\n");
        }
    }
    // Leaves through the same path as a real press of the button, so OnCommand ends the dialog.
    SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(kExitButtonId, static_cast<int>(ui::BN_CLICKED)), 0);
    return u"OK";
}

// Answers -1 when the dialog or its list does not exist. Callers asking for the selection treat
// that like no selection, because they accept only positions above 0.
ui::LRESULT SyncProfileDialog::ProfileListMessage(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    ui::Window* list = GetSafeHwnd() ? ui::Window::FromHandle(GetDlgItem(kProfileListId)) : nullptr;
    return list != nullptr ? list->SendMessage(message, wParam, lParam) : static_cast<ui::LRESULT>(-1);
}

SyncProfileDialog::~SyncProfileDialog()
{
    // The flag is also set by the small-screen layout that hides the task bar, so the bar comes
    // back however the dialog ended.
    if (taskBarHidden)
        ShowTaskBarWindow(true);
}

void SyncProfileDialog::ApplyRequest(const SyncDialogRequest& request)
{
    automaticStart = request.localUpdate;
    existingProjectMode = request.updateMode;
    updateDataDatabase = request.importData;
    importWithoutAsking = request.importWithoutAsking;
    projectFilter = request.projectName;
    // Skipping the package run needs both a named project and a missing package; without a name
    // there is no project whose links could be followed.
    linkedProjectsOnly = !request.projectName.IsEmpty() && request.packageMissing;
}

ui::BOOL SyncProfileDialog::OnInitDialog()
{
    ui::Dialog::OnInitDialog();
    SetWindowText(u"Synchronization");
    m_logList = dynamic_cast<ui::ListViewControl*>(ui::Window::FromHandle(GetDlgItem(kLogListId)));
    // A log list given by the caller is kept; the dialog's own list is used only when there is
    // none.
    if (logList == nullptr)
        logList = m_logList;
    if (m_logList != nullptr) {
        ui::LVCOLUMN column;
        column.mask = ui::LVCF_FMT | ui::LVCF_WIDTH | ui::LVCF_TEXT;
        column.fmt = ui::LVCFMT_LEFT;
        // The column is about twice as wide as the list so that long lines can be scrolled into
        // view: a client width of 245 gives 20 * 24 = 480.
        column.cx = 20 * (m_logList->GetClientRect().right / 10);
        CString title = u"Action";
        column.pszText = const_cast<char16_t*>(title.GetString());
        m_logList->SendMessage(ui::LVM_INSERTCOLUMN, 0, reinterpret_cast<ui::LPARAM>(&column));
        m_logList->SendMessage(ui::LVM_SETEXTENDEDLISTVIEWSTYLE, ui::LVS_EX_FULLROWSELECT, ui::LVS_EX_FULLROWSELECT);
    }
    SetDlgItemText(kSyncButtonId, u"Sync.");
    SetDlgItemText(kExitButtonId, u"OK");
    // Either a preset flag or a screen below 240 by 320 chooses the full-screen layout. The flag
    // is set here as well, since the destructor uses it to decide whether to show the task bar
    // again.
    if (taskBarHidden || ui::GetSystemMetrics(ui::SM_CXSCREEN) < 240 || ui::GetSystemMetrics(ui::SM_CYSCREEN) < 320) {
        taskBarHidden = true;
        LayOutSmallScreen();
    }
    // Without a readable profile source the dialog closes at once, before any package is touched.
    if (!FillProfileList()) {
        EndDialog(0);
        return 1;
    }
    const CString folder = appState != nullptr ? appState->folders.workingFolder + u"\\" + projectFilter : CString();
    // Only the links of the named project are handled here; its own package is not installed.
    // After an error the dialog stays open so that the log can be read.
    if (linkedProjectsOnly) {
        CString visited = u";";
        UpdateLinkedProjects(folder, projectFilter, visited);
        if (!errorFlag)
            EndDialog(0);
        return 1;
    }
    // With no automatic start and mode 0 the dialog waits for the user; any other combination runs
    // at once.
    if (!automaticStart && existingProjectMode == 0)
        return 1;
    RunSynchronization();
    if (errorFlag)
        return 1;
    // A run for one named project also follows the links of the installed project. The visited
    // text starts afresh, so this pass does not know what RunSynchronization installed.
    if (!projectFilter.IsEmpty()) {
        CString visited = u";";
        UpdateLinkedProjects(folder, projectFilter, visited);
        if (!errorFlag)
            EndDialog(0);
        return 1;
    }
    EndDialog(0);
    return 1;
}

void SyncProfileDialog::LayOutSmallScreen()
{
    ShowWindow(ui::SW_SHOWMAXIMIZED);
    const int edge = ui::GetSystemMetrics(ui::SM_CXEDGE);
    const ui::RECT client = GetClientRect();
    const int w = client.right - client.left;
    const int h = client.bottom - client.top;
    // Splits the width between the two buttons: with a width of 240 and an edge of 2 the first
    // gets 121 and the second the remaining 119.
    const int b = (w + edge) / 2;
    auto move = [this](int id, int x, int y, int cx, int cy) {
        if (ui::Window* control = ui::Window::FromHandle(GetDlgItem(id)))
            control->MoveWindow(x, y, cx, cy, ui::TRUE);
    };
    move(kProfileListId, 0, 0, w - edge, 25);
    // The 45 taken off are the 25 of the profile list above and the 20 of the buttons below; at a
    // height of 320 the log ends at 300, where the buttons begin.
    move(kLogListId, 0, 25, w - edge, h - 45);
    move(kSyncButtonId, 0, h - 20, b, 20);
    move(kExitButtonId, b, h - 20, w - b, 20);
    ShowTaskBarWindow(false);
}

ui::BOOL SyncProfileDialog::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam)
{
    const int id = static_cast<int>(wParam & 0xFFFF);
    const int code = static_cast<int>((wParam >> 16) & 0xFFFF);
    // IDOK starts a run and does not close the dialog; leaving goes through the exit button, even
    // though that one carries the caption OK.
    if (id == ui::IDOK && code == 0) {
        RunSynchronization();
        return ui::TRUE;
    }
    if (id == kExitButtonId) {
        EndDialog(0);
        return ui::TRUE;
    }
    if (id == kSyncButtonId) {
        RunSynchronization();
        return ui::TRUE;
    }
    if (id == kProfileListId && code == ui::CBN_SELCHANGE) {
        OnProfileSelected();
        return ui::TRUE;
    }
    return ui::Dialog::OnCommand(wParam, lParam);
}

bool SyncProfileDialog::FillProfileList()
{
    ui::ShowWaitCursor(true);
    IniFile ini;
    ini.SetFileName((appState != nullptr ? appState->folders.workingFolder : CString()) + u"\\QClient.ini");
    ini.SetProgramSettings();
    // Counts the numbered sections from 1 until one has no description, so a gap ends the count:
    // with 1, 2 and 4 present the result is 2.
    auto count = [&ini](const CString& prefix) {
        int n = 0;
        while (!ini.GetString(prefix + CString(std::to_string(n + 1)), u"Description", CString()).IsEmpty())
            ++n;
        return n;
    };
    profilePrefix = u"Sinc";
    int profiles = count(profilePrefix);
    // The second section name is tried only when the first has no profiles; the two are not mixed.
    // The chosen prefix is kept because OnProfileSelected builds the section name from it.
    if (profiles == 0 && count(u"Sync") > 0) {
        profilePrefix = u"Sync";
        profiles = count(profilePrefix);
    }
    profileNumbers.clear();
    std::vector<CString> texts;
    if (profiles > 0) {
        for (int i = 1; i <= profiles; ++i) {
            texts.push_back(ini.GetString(profilePrefix + CString(std::to_string(i)), u"Description", CString()));
            // A negative number marks a profile from the settings file: -2 stands for section 2.
            // Numbers from the table are stored as they are, and OnProfileSelected tells the
            // sources apart by the sign.
            profileNumbers.push_back(-i);
        }
    } else {
        Query query(terminalDatabase);
        if (terminalDatabase == nullptr || !query.Execute(u"Select SYNNUM, SYNDSC From MFSYN Order By SYNNUM", true)) {
            ui::ShowWaitCursor(false);
            ui::MessageBox(GetSafeHwnd(), kMfsynError, CString(), ui::MB_OK);
            return false;
        }
        for (bool row = query.MoveFirst(); row && !query.IsEOF(); row = query.MoveNext()) {
            profileNumbers.push_back(StringToInt(query.GetField(0)));
            texts.push_back(query.GetField(1));
        }
    }
    // Having no profiles is not an error: the list stays empty, without even the placeholder, and
    // the dialog goes on.
    if (texts.empty()) {
        ui::ShowWaitCursor(false);
        return true;
    }
    ProfileListMessage(ui::CB_ADDSTRING, 0, reinterpret_cast<ui::LPARAM>(kPlaceholder));
    for (const CString& text : texts)
        ProfileListMessage(ui::CB_ADDSTRING, 0, reinterpret_cast<ui::LPARAM>(text.GetString()));
    ProfileListMessage(ui::CB_SETCURSEL, 0, 0);
    // A single profile is selected right away. The selection is set by message here, so the
    // handler is called directly to load the record.
    if (texts.size() == 1) {
        ProfileListMessage(ui::CB_SETCURSEL, 1, 0);
        OnProfileSelected();
    }
    ui::ShowWaitCursor(false);
    return true;
}

void SyncProfileDialog::OnProfileSelected()
{
    const int index = static_cast<int>(ProfileListMessage(ui::CB_GETCURSEL, 0, 0));
    // The placeholder and a missing selection leave the current record unchanged.
    if (index <= 0 || index > static_cast<int>(profileNumbers.size()))
        return;
    // The placeholder shifts the positions by one: list position 3 belongs to profileNumbers[2].
    const int32_t number = profileNumbers[static_cast<size_t>(index - 1)];
    if (number < 0) {
        IniFile ini;
        ini.SetFileName((appState != nullptr ? appState->folders.workingFolder : CString()) + u"\\QClient.ini");
        ini.SetProgramSettings();
        const CString section = profilePrefix + CString(std::to_string(-number));
        auto read = [&](const char16_t* key, const char16_t* fallback = u"") {
            return ini.GetString(section, key, fallback);
        };
        profile.linkKind = read(u"Type");
        profile.port = read(u"Port");
        profile.baudRate = read(u"Baudrate");
        profile.parity = read(u"Parity");
        profile.dataBits = read(u"Databits");
        profile.stopBits = read(u"Stopbits");
        profile.flowControl = read(u"Flux");
        profile.timeout = read(u"Timeout");
        profile.tries = read(u"Tries");
        profile.wait = read(u"Timewait");
        profile.connection = read(u"Connection");
        profile.server = read(u"Server");
        profile.phone = read(u"Phone");
        profile.user = read(u"User");
        // The operator's own file: passwords are taken as written.
        profile.password = read(u"Password");
        profile.makerPassword = read(u"Password_QRV");
        profile.cipher = StringToInt(read(u"Encrypted", u"0")) == 1;
        // A settings file without this key gets "3"; receive and alternative below have no key at
        // all and take fixed values.
        profile.connectionManager = read(u"Use_Connection_Manager", u"3");
        profile.receive = true;
        profile.alternative = false;
    } else {
        Query query(terminalDatabase);
        const bool read =
            terminalDatabase != nullptr &&
            query.ExecuteWithValues(
                CString(u"Select ") + kMfsynProfileColumns + u" From MFSYN Where SYNNUM=?",
                {CString(std::to_string(number))}, true) &&
            query.MoveFirst() && !query.IsEOF();
        // Going back to the placeholder makes RunSynchronization see no selection, so a manual run
        // cannot start with a profile that failed to load.
        if (!read) {
            ui::MessageBox(GetSafeHwnd(), kMfsynError, CString(), ui::MB_OK);
            ProfileListMessage(ui::CB_SETCURSEL, 0, 0);
            return;
        }
        ReadProfileRow(query, profile);
    }
    NormalForm(profile);
    // The number is set only after the record was loaded. For a settings-file profile it is
    // negative, such as "-2".
    profile.number = CString(std::to_string(number));
}

// Lets the transfer notice a press of the exit button while it keeps the thread busy, by looking
// into the message queue instead of waiting for OnCommand. A click that is found is taken out of
// the queue, so it is reported once and does not also close the dialog later.
bool SyncProfileDialog::IsCancelClicked()
{
    if (!GetSafeHwnd())
        return false;
    ui::MSG message;
    const ui::HWND button = GetDlgItem(kExitButtonId);
    if (button && ui::PeekMessage(&message, button, ui::WM_LBUTTONUP, ui::WM_LBUTTONUP, ui::PM_REMOVE)) {
        ui::PeekMessage(&message, button, ui::WM_LBUTTONDOWN, ui::WM_LBUTTONDOWN, ui::PM_REMOVE);
        return true;
    }
    // A click that already became the button's command.
    if (ui::PeekMessage(&message, GetSafeHwnd(), ui::WM_COMMAND, ui::WM_COMMAND, ui::PM_NOREMOVE) &&
        (message.wParam & 0xFFFF) == static_cast<ui::WPARAM>(kExitButtonId)) {
        ui::PeekMessage(&message, GetSafeHwnd(), ui::WM_COMMAND, ui::WM_COMMAND, ui::PM_REMOVE);
        return true;
    }
    return false;
}

// The name becomes both a folder and a file name, so it must be a single path part. Separators,
// drive colons, wildcards, control characters and the names "." and ".." are refused, while a dot
// inside, as in "A.B", is allowed.
bool SyncProfileDialog::IsPlainProjectName(const CString& name)
{
    if (name.IsEmpty() || name == CString(u".") || name == CString(u".."))
        return false;
    for (int i = 0; i < name.GetLength(); ++i)
    {
        const char16_t c = name[i];
        if (c < 0x20 || c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' ||
            c == u'<' || c == u'>' || c == u'|')
            return false;
    }
    return true;
}

CString SyncProfileDialog::ProvisionalKey()
{
    return platform::GetKeySetting(u"ProvisionalDataKey", u"QKEY");
}

void SyncProfileDialog::Log(DataTransfer& transfer, const CString& text)
{
    transfer.LogLine(text);
}

// Fills the staging folder and records in staged.files what must be moved later. It also returns
// the data key of the installed project and whether its data database is to be replaced.
// OpenFailed leaves the message and errorFlag to the caller; ExtractFailed has already logged and
// flagged the error and removed the staging folder.
SyncProfileDialog::Unpack SyncProfileDialog::UnpackPackage(DataTransfer& transfer, const CString& package,
                                                           StagedPackage& staged, CString& oldDataKey, bool& replaced)
{
    oldDataKey.Empty();
    replaced = false;
    ProjectPackage archive;
    if (!archive.Open(package))
        return Unpack::OpenFailed;
    // What an earlier run left behind (a run stopped before its files were in place) is
    // dropped: the package is staged afresh.
    RemoveFolderTree(staged.staging);
    platform::CreateDirectory(staged.staging);
    CString name;
    for (int64_t index = 0; archive.EntryName(index, name); ++index)
    {
        // Archive names may use '/', while the target check, the file list and CommitStaged work
        // with backslashes: "data/x.txt" is recorded as "data\x.txt".
        CString devicePath = name;
        devicePath.Replace(u"/", u"\\");
        const CString target = staged.folder + u"\\" + devicePath;
        // Entries ending in QIZ are left out of the installation.
        bool extract = !EndsWithNoCase(name, u"QIZ");
        // The installed project is about to be replaced, so its data key is read now;
        // UpdateDataDatabase needs it to open the existing data. If the old project cannot be
        // opened, the key stays empty and the entry is still extracted.
        if (EndsWithNoCase(name, u"QPR") && FileIsThere(target))
        {
            Database old;
            if (old.Open(target, ProjectKey(), kBusyTimeoutMs, false))
            {
                oldDataKey = DataKeyOf(old);
                old.Close();
            }
        }
        else if (EndsWithNoCase(name, u"QDB") && FileIsThere(target))
        {
            // An existing data database is replaced without asking in mode 2 and by the user's
            // choice in mode 0; in other modes it is kept. Only the answer No replaces it, so both
            // Yes and Cancel keep the data.
            bool replace = existingProjectMode == 2;
            if (existingProjectMode == 0)
            {
                const int answer = ui::MessageBox(GetSafeHwnd(),
                                                  u"The project " + staged.project +
                                                      u" already exists. Do you wish to repair it?\nChoose 'No' to replace the project.",
                                                  CString(), ui::MB_YESNOCANCEL);
                replace = answer == ui::IDNO;
            }
            extract = replace;
            if (replace)
                replaced = true;
        }
        if (!extract)
            continue;
        // The final place is tested, not the staging path, so a refused target stops the package
        // before this entry is written. The helper has set errorFlag already.
        if (RefuseProtectedTarget(transfer, target))
        {
            archive.Close();
            Log(transfer, u"Error unzipping file " + Quoted(name) + u" from project file " + Quoted(package));
            RemoveFolderTree(staged.staging);
            return Unpack::ExtractFailed;
        }
        if (!archive.ExtractEntry(index, staged.staging))
        {
            const bool pastBound = archive.PastExtractionBound();
            archive.Close();
            Log(transfer, u"Error unzipping file " + Quoted(name) + u" from project file " + Quoted(package));
            if (pastBound)
                Log(transfer, u"The package unpacks to more than " + CString(std::to_string(ConfiguredMaxExtracted())) +
                                  u" bytes ([SyncLink] MaxExtractedSize)!");
            errorFlag = true;
            RemoveFolderTree(staged.staging);
            return Unpack::ExtractFailed;
        }
        bool listed = false;
        // Two entries whose names differ only in case land in one file and are listed once. A
        // second listing would make CommitStaged move a staged file that is already gone, and the
        // whole installation would be undone.
        for (const CString& entry : staged.files)
            listed = listed || entry.CompareNoCase(devicePath) == 0;
        if (!listed)
            staged.files.push_back(devicePath);
    }
    archive.Close();
    return Unpack::Done;
}

// Prepares the data database in the staging folder in a fixed order: find the key that opens it,
// match the tables to the project, change to the project's data key, then import. A failure logs,
// sets errorFlag and closes the database; removing the staging folder is the caller's part.
bool SyncProfileDialog::UpdateDataDatabase(DataTransfer& transfer, Database& projectDatabase, StagedPackage& staged,
                                           const CString& oldDataKey, bool replaced, bool import)
{
    const CString& project = staged.project;
    const CString name = project + u".QDB";
    const CString installedPath = staged.folder + u"\\" + name;
    const CString dataPath = staged.staging + u"\\" + name;
    const CString newDataKey = DataKeyOf(projectDatabase);
    // A replaced database is expected to use the new project's key; otherwise the data still has
    // the key of the project installed before.
    const CString keptKey = replaced ? newDataKey : oldDataKey;
    // Both this and the next test must come before the copy below, or the copied database would be
    // taken for one from the package.
    const bool fromPackage = FileIsThere(dataPath);
    const bool existed = fromPackage || FileIsThere(installedPath);
    // The provisional key serves only a database that does not exist yet. On a first installation
    // without a QDB file it is created with that key and changed to the project's key further
    // down; with a QDB in the package the first try is made without a key.
    CString openingKey = keptKey.IsEmpty() && !existed ? ProvisionalKey() : keptKey;
    Log(transfer, u"Project " + project + u" created!");
    // Without this option a database from the package is installed as it came, and no data is
    // imported.
    if (!updateDataDatabase)
        return true;
    // The data database is brought up to date in the staging folder: the package's, a
    // new one (mode 2 without one in the package: the installed one goes), or a copy of
    // the installed one with its journal, which the copy then rolls back if it is hot.
    if (!FileIsThere(dataPath) && FileIsThere(installedPath) && !(existingProjectMode == 2))
    {
        // A missing journal is fine, but a journal that cannot be copied stops the installation:
        // the copy alone might hold a half-finished transaction.
        if (!platform::CopyFile(installedPath, dataPath, false) ||
            (FileIsThere(installedPath + u"-journal") &&
             !platform::CopyFile(installedPath + u"-journal", dataPath + u"-journal", false)))
        {
            Log(transfer, u"Error creating project " + project);
            errorFlag = true;
            return false;
        }
    }
    Database data;
    if (!data.Open(dataPath, openingKey, kBusyTimeoutMs, false))
    {
        Log(transfer, u"Error creating project " + project);
        errorFlag = true;
        return false;
    }
    // differs: package-data-key
    // A package's data database comes plain or enciphered with its project's data key: a
    // first installation opens it without a key and a replacement with that key, and the
    // one that does not read it tries the other (a database opened plain is keyed below).
    const CString otherKey = openingKey == newDataKey ? CString() : newDataKey;
    // Only a package's database gets the second try. If the first key already was the project's,
    // the other one is empty, meaning plain; if both are empty there is nothing else to try.
    if (fromPackage && otherKey != openingKey && !data.TestKey())
    {
        data.Close();
        if (!data.Open(dataPath, otherKey, kBusyTimeoutMs, false))
        {
            Log(transfer, u"Error creating project " + project);
            errorFlag = true;
            return false;
        }
        if (data.TestKey())
        {
            // The key that worked is remembered, so the comparison below changes the key only if
            // the file does not have the project's key yet.
            openingKey = otherKey;
        }
        else
        {
            data.Close();
            // Neither key read the file, so it is opened with the first one again and the table
            // step below decides the outcome.
            if (!data.Open(dataPath, openingKey, kBusyTimeoutMs, false))
            {
                Log(transfer, u"Error creating project " + project);
                errorFlag = true;
                return false;
            }
        }
    }
    if (!transfer.SyncLocalSchema(&projectDatabase, &data))
    {
        Log(transfer, u"Error creating tables for project " + project);
        errorFlag = true;
        data.Close();
        return false;
    }
    // The key is changed after the tables are in place and only when it differs, for example from
    // the provisional or the empty key to the project's own.
    if (openingKey != newDataKey && !data.ChangeKey(newDataKey))
    {
        Log(transfer, u"Error creating project " + project);
        errorFlag = true;
        data.Close();
        return false;
    }
    if (import && appState != nullptr)
    {
        std::FILE* file = platform::OpenFile(appState->folders.transferFile, u"rb");
        if (file != nullptr)
        {
            // The file was opened only to see whether it is there; the import opens it by its name
            // in the application state.
            std::fclose(file);
            const bool yes = importWithoutAsking ||
                             ui::MessageBox(GetSafeHwnd(), u"Do you wish to import data to this project?", CString(),
                                            ui::MB_YESNO) == ui::IDYES;
            if (yes)
            {
                if (!transfer.ImportTransferFile(&projectDatabase, &data))
                {
                    Log(transfer, u"Error adding data to project " + project);
                    errorFlag = true;
                    data.Close();
                    return false;
                }
                Log(transfer, u"Data added to project " + project);
            }
            else
            {
                // Declining the import clears both names, so the later DeleteSynchronizedFiles
                // call finds neither the data file nor the package named.
                appState->folders.transferFile.Empty();
                appState->folders.transferPackageFile.Empty();
            }
        }
    }
    data.Close();
    return true;
}

// Works on the staged files until CommitStaged, so a failure before that point needs only the
// staging folder removed. The linked list is read before the commit too, so an unreadable project
// is found while the installed one is still in place.
bool SyncProfileDialog::InstallUnpackedProject(DataTransfer& transfer, StagedPackage& staged,
                                               const CString& oldDataKey, bool replaced, bool import, CString& linked)
{
    const CString& project = staged.project;
    const CString stagedProject = staged.staging + u"\\" + project + u".QPR";
    // A package without a project database updates the installed one's project.
    const CString projectPath = FileIsThere(stagedProject) ? stagedProject : staged.folder + u"\\" + project + u".QPR";
    // The database is closed before the folder is removed, because its file may lie inside.
    auto fail = [&](Database* open) {
        if (open != nullptr)
            open->Close();
        RemoveFolderTree(staged.staging);
        return false;
    };
    Database projectDatabase;
    if (!projectDatabase.Open(projectPath, ProjectKey(), kBusyTimeoutMs, false))
    {
        Log(transfer, u"Error creating project " + project);
        errorFlag = true;
        return fail(nullptr);
    }
    if (!UpdateDataDatabase(transfer, projectDatabase, staged, oldDataKey, replaced, import))
        return fail(&projectDatabase);
    if (!ReadLinkedProjects(projectDatabase, linked))
    {
        Log(transfer, u"Error reading project " + project + u" parameters!");
        errorFlag = true;
        return fail(&projectDatabase);
    }
    // The project file is about to be moved, so it must not be open any longer.
    projectDatabase.Close();
    // A data database staged anew replaces the installed one, whose journal goes with it.
    const CString dataName = project + u".QDB";
    std::vector<CString> removed;
    if (FileIsThere(staged.staging + u"\\" + dataName))
    {
        // The database was closed after its update, so a journal beside the staged copy has served
        // its purpose and is not installed.
        platform::DeleteFile(staged.staging + u"\\" + dataName + u"-journal");
        bool listed = false;
        for (const CString& entry : staged.files)
            listed = listed || entry.CompareNoCase(dataName) == 0;
        // A copied or newly created database did not come from the package and is missing from the
        // list; without this line it would be prepared but not installed.
        if (!listed)
            staged.files.push_back(dataName);
        // The installed journal belongs to the old database and must not end up beside the new
        // one, where it could be applied to the wrong file.
        removed.push_back(dataName + u"-journal");
    }
    bool refused = false;
    // Every target is tested before the first file is moved, so a refusal leaves the installation
    // as it is. Testing stops at the first refused one, which gives a single message.
    for (const std::vector<CString>* list : {&staged.files, &removed})
        for (const CString& relative : *list)
            refused = refused || RefuseProtectedTarget(transfer, staged.folder + u"\\" + relative);
    if (refused || !CommitStaged(staged, removed))
    {
        Log(transfer, u"Error creating project " + project);
        errorFlag = true;
        return fail(nullptr);
    }
    // The replaced files were set aside in this folder, so removing it drops them; it may happen
    // only after a successful commit.
    RemoveFolderTree(staged.staging);
    transfer.DeleteSynchronizedFiles();
    return true;
}

// Asks the platform whether the target may be written; an empty reason means yes. A refusal goes
// to the log list and the sync log and sets errorFlag, so callers add only their own message.
bool SyncProfileDialog::RefuseProtectedTarget(DataTransfer& transfer, const CString& target)
{
    const CString reason = platform::OutsideTargetReason(target);
    if (reason.IsEmpty())
        return false;
    const CString line = reason + u" " + Quoted(target);
    Log(transfer, line);
    transfer.AppendSyncLog(line + u"\r\n");
    errorFlag = true;
    return true;
}

// differs: installation-undone-on-failure
bool SyncProfileDialog::CommitStaged(const StagedPackage& staged, const std::vector<CString>& removed)
{
    // Each installed file that is replaced or removed is first set aside in the staging
    // folder; when a move fails, everything done so far is undone in reverse order.
    struct Step {
        CString target;
        CString setAside;  // empty: nothing stood there
        CString stagedFile;  // empty: a removal
    };
    // Holds the steps in the order they were made. For a removed journal, a QDB and a QPR that all
    // exist, the old files become ".replaced-0", "-1" and "-2"; if placing the QPR fails, the old
    // QPR returns first, then the QDB, then the journal.
    std::vector<Step> done;
    auto undo = [&] {
        for (auto step = done.rbegin(); step != done.rend(); ++step)
        {
            // The new file goes back to staging first, which frees the target for the file that
            // stood there before.
            if (!step->stagedFile.IsEmpty())
                platform::MoveFile(step->target, step->stagedFile, true);
            if (!step->setAside.IsEmpty())
                platform::MoveFile(step->setAside, step->target, true);
        }
        return false;
    };
    size_t index = 0;
    auto place = [&](const CString& relative, bool remove) {
        Step step;
        step.target = staged.folder + u"\\" + relative;
        if (FileIsThere(step.target))
        {
            step.setAside = SetAsidePath(staged.staging, index++);
            // A failure here has moved nothing for this file, so no step is recorded for it.
            if (!platform::MoveFile(step.target, step.setAside, true))
                return false;
        }
        // The step is recorded once the old file is set aside and before the new one is moved, so
        // a failure in between still brings the old file back. The staged path is filled in only
        // after its move succeeded.
        done.push_back(step);
        if (remove)
            return true;
        CreateFoldersOf(staged.folder, relative);
        if (!platform::MoveOutsideFile(staged.staging + u"\\" + relative, step.target, true))
            return false;
        // Recorded before the access rights are set, so a failure there takes the new project file
        // back as well.
        done.back().stagedFile = staged.staging + u"\\" + relative;
        // The project holds the stored sync passwords: its owner alone reads it.
        if (EndsWithNoCase(relative, u"QPR") && !platform::RestrictToOwner(step.target))
            return false;
        return true;
    };
    // Removals come first, so the old journal is gone by the time the new database takes its
    // place.
    for (const CString& relative : removed)
        if (!place(relative, true))
            return undo();
    for (const CString& relative : staged.files)
        if (!place(relative, false))
            return undo();
    platform::CommitFolderToStorage(staged.folder);
    return true;
}

// A project without this parameter is a success with an empty list; false means that the statement
// could not run.
bool SyncProfileDialog::ReadLinkedProjects(Database& projectDatabase, CString& list)
{
    list.Empty();
    Query query(&projectDatabase);
    if (!query.Execute(u"Select TERVAL From MFTER Where TERPAR='LINKED_PROJECTS'", true))
        return false;
    if (query.MoveFirst() && !query.IsEOF())
        list = query.GetField(0);
    return true;
}

void SyncProfileDialog::RunSynchronization()
{
    errorFlag = false;
    // Position 0 is the placeholder, so only a higher one counts. Without a window the earlier
    // value stays.
    if (GetSafeHwnd() && GetDlgItem(kProfileListId))
        profileSelected = ProfileListMessage(ui::CB_GETCURSEL, 0, 0) > 0;
    if (!automaticStart && !profileSelected)
        return;
    if (logList != nullptr)
        logList->SendMessage(ui::LVM_DELETEALLITEMS, 0, 0);
    ui::ShowWaitCursor(true);
    DataTransfer transfer(logList, this);
    transfer.appState = appState;
    transfer.profile = profile;
    transfer.cancelCheck = [this] { return IsCancelClicked(); };
    Log(transfer, u"Initializing Synchronization...");
    // Files are exchanged with the server only in mode 0; the other modes install what already
    // lies in the incoming folder.
    if (existingProjectMode == 0)
        transfer.TransferFiles(CString());
    // Names stand between semicolons, so a search for ";A;" finds A in ";A;B;" but does not match
    // a project called AB.
    CString visited = u";";
    const CString working = appState->folders.workingFolder;
    platform::FileSearch search;
    if (search.Start(working + u"\\ToPDA\\*.QZP"))
    {
        do
        {
            const CString file = search.Data().name;
            // Cuts off the four characters of the extension: "SHOP.QZP" gives "SHOP".
            const CString project = file.Left(file.GetLength() - 4);
            // In this loop continue goes on to search.Next(), so a skipped or failed package does
            // not keep the others from being processed.
            if (!projectFilter.IsEmpty() && projectFilter.CompareNoCase(project) != 0)
                continue;
            const CString package = working + u"\\ToPDA\\" + file;
            if (!IsPlainProjectName(project))
            {
                Log(transfer, u"Invalid project name " + Quoted(project));
                errorFlag = true;
                continue;
            }
            Log(transfer, u"Processing project " + project);
            const CString folder = working + u"\\" + project;
            platform::CreateDirectory(folder);
            CString oldDataKey;
            bool replaced = false;
            StagedPackage staged{folder, StagingFolder(folder, project), project, {}};
            const Unpack unpacked = UnpackPackage(transfer, package, staged, oldDataKey, replaced);
            if (unpacked == Unpack::OpenFailed)
            {
                Log(transfer, u"Error opening project file " + Quoted(package));
                errorFlag = true;
                continue;
            }
            if (unpacked == Unpack::ExtractFailed)
                continue;
            // UpdateDataDatabase looks for import data under this name, and
            // DeleteSynchronizedFiles works from the application state after the install, so both
            // names must belong to the current package.
            appState->folders.transferFile = working + u"\\ToPDA\\" + project + u".QDF";
            appState->folders.transferPackageFile = working + u"\\ToPDA\\" + project + u".QZP";
            CString linked;
            if (!InstallUnpackedProject(transfer, staged, oldDataKey, replaced, true, linked))
                continue;
            // A project is marked only after it was installed, and before its links are followed,
            // so a link back to it does not install it again.
            visited += Upper(project) + u";";
            for (const LinkedEntry& entry : SplitLinkedProjects(linked))
                if (!entry.fileName.IsEmpty())
                    InstallLinkedProject(project, entry.project, visited, transfer, entry.flag);
        } while (search.Next());
    }
    ui::ShowWaitCursor(false);
    Log(transfer, u"Synchronization finished!");
    // Errors noted by the transfer itself are carried over, so the dialog stays open for them too.
    if (transfer.errorFlag)
        errorFlag = true;
}

// Installs a linked project from a package lying in the parent's folder. Its files go into that
// same folder, not into one of its own, and its own links are followed with the same parent, so
// the whole chain shares one folder.
void SyncProfileDialog::InstallLinkedProject(const CString& parent, const CString& project, CString& visited,
                                             DataTransfer& transfer, bool required)
{
    const CString working = appState->folders.workingFolder;
    if (!IsPlainProjectName(project))
    {
        Log(transfer, u"Invalid project name " + Quoted(project));
        errorFlag = true;
        return;
    }
    const CString folder = working + u"\\" + parent;
    const CString package = folder + u"\\" + project + u".QZP";
    const CString upper = Upper(project);
    // An already installed project is not unpacked again; its package is only named to
    // DeleteSynchronizedFiles, with no data file beside it.
    if (visited.Find(u";" + upper + u";") >= 0)
    {
        appState->folders.transferFile.Empty();
        appState->folders.transferPackageFile = package;
        transfer.DeleteSynchronizedFiles();
        return;
    }
    if (!FileIsThere(package))
    {
        // A missing package is normal for an optional link and an error only when the link list
        // marks it as required.
        if (required)
        {
            Log(transfer, u"Error opening project file " + Quoted(package));
            errorFlag = true;
        }
        return;
    }
    Log(transfer, u"Processing sub project " + project);
    CString oldDataKey;
    bool replaced = false;
    StagedPackage staged{folder, StagingFolder(folder, project), project, {}};
    const Unpack unpacked = UnpackPackage(transfer, package, staged, oldDataKey, replaced);
    if (unpacked == Unpack::OpenFailed)
    {
        Log(transfer, u"Error opening project file " + Quoted(package));
        errorFlag = true;
        return;
    }
    if (unpacked == Unpack::ExtractFailed)
        return;
    // Linked projects bring no data file, and the install below is called with import off;
    // clearing the name keeps the main project's file out of the clean-up.
    appState->folders.transferFile.Empty();
    appState->folders.transferPackageFile = package;
    CString linked;
    if (!InstallUnpackedProject(transfer, staged, oldDataKey, replaced, false, linked))
        return;
    // Marking comes before the recursion, which ends circles such as A to B and back to A.
    visited += upper + u";";
    for (const LinkedEntry& entry : SplitLinkedProjects(linked))
        if (!entry.fileName.IsEmpty())
            InstallLinkedProject(parent, entry.project, visited, transfer, entry.flag);
}

// Follows the links of an installed project. A flagged link is walked further in the same folder;
// an unflagged one is installed if a package for it waits in the incoming folder.
void SyncProfileDialog::UpdateLinkedProjects(const CString& folder, const CString& project, CString& visited)
{
    const CString upper = Upper(project);
    if (visited.Find(u";" + upper + u";") >= 0)
        return;
    DataTransfer transfer(logList, this);
    transfer.appState = appState;
    const CString base = EnsureTrailingBackslash(folder);
    Database projectDatabase;
    // The name is checked before it becomes part of a path, because it may come from another
    // project's link list.
    if (!IsPlainProjectName(project) ||
        !projectDatabase.Open(base + project + u".QPR", ProjectKey(), kBusyTimeoutMs, false))
    {
        Log(transfer, u"Error opening project " + project);
        return;
    }
    CString linked;
    if (!ReadLinkedProjects(projectDatabase, linked))
    {
        Log(transfer, u"Error reading project " + project + u" parameters!");
        projectDatabase.Close();
        return;
    }
    // Closed before the links are followed, since installing a linked package can replace files in
    // this folder.
    projectDatabase.Close();
    visited += upper + u";";
    for (const LinkedEntry& entry : SplitLinkedProjects(linked))
    {
        if (entry.fileName.IsEmpty())
            continue;
        if (!IsPlainProjectName(entry.project))
        {
            Log(transfer, u"Invalid project name " + Quoted(entry.project));
            continue;
        }
        if (entry.flag)
        {
            UpdateLinkedProjects(folder, entry.project, visited);
            continue;
        }
        const CString waiting = appState->folders.workingFolder + u"\\ToPDA\\" + entry.project + u".QZP";
        // No waiting package simply means there is nothing to update for this link.
        if (!FileIsThere(waiting))
            continue;
        // One move that replaces a package left there before: the old one stays until
        // the new one has taken its place.
        if (!platform::MoveFile(waiting, base + entry.project + u".QZP", true))
        {
            Log(transfer, u"Error moving file to project folder!");
            Log(transfer, GetLastErrorText());
            // A failed move ends the work on this project's remaining links, while links handled
            // earlier stay installed.
            return;
        }
        // The package is looked for in the main project's folder, so the folder passed to this
        // method must be that one.
        InstallLinkedProject(appState->mainProjectName, entry.project, visited, transfer, false);
    }
}

// The request is applied before DoModal because OnInitDialog reads its flags to choose the route.
// The state and the terminal database are borrowed from the launcher, which must exist until the
// dialog closes.
void RunSyncProfileDialog(LauncherDialog& launcher, const SyncDialogRequest& request)
{
    SyncProfileDialog dialog(launcher.GetSafeHwnd());
    dialog.appState = &launcher.appState;
    dialog.terminalDatabase = &launcher.TerminalDatabase();
    dialog.ApplyRequest(request);
    dialog.DoModal();
}
