// The installation run of the synchronisation profile dialog and the installation and
// update of linked projects. Packages come from the incoming folder; names that come
// from a package or a project's link list must be plain names, and every entry is
// extracted through the package reader that refuses names leaving the project folder.
#include "sync/control/SyncProfileDialog.h"

#include "foundation/Files.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "platform/FileSystem.h"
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
#include <vector>

namespace {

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

bool EndsWithNoCase(const CString& text, const char16_t* suffix)
{
    return text.Right(3).CompareNoCase(suffix) == 0;
}

struct LinkedEntry {
    CString fileName;
    CString project;
    bool flag = false;
};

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

}  // namespace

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

SyncProfileDialog::Unpack SyncProfileDialog::UnpackPackage(DataTransfer& transfer, const CString& package,
                                                           const CString& folder, const CString& project,
                                                           CString& oldDataKey, bool& replaced)
{
    oldDataKey.Empty();
    replaced = false;
    ProjectPackage archive;
    if (!archive.Open(package))
        return Unpack::OpenFailed;
    CString name;
    for (int64_t index = 0; archive.EntryName(index, name); ++index)
    {
        CString devicePath = name;
        devicePath.Replace(u"/", u"\\");
        const CString target = folder + u"\\" + devicePath;
        bool extract = !EndsWithNoCase(name, u"QIZ");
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
            bool replace = existingProjectMode == 2;
            if (existingProjectMode == 0)
            {
                const int answer = ui::MessageBox(GetSafeHwnd(),
                                                  u"The project " + project +
                                                      u" already exists. Do you wish to repair it?\nChoose 'No' to replace the project.",
                                                  CString(), ui::MB_YESNOCANCEL);
                replace = answer == ui::IDNO;
            }
            extract = replace;
            if (replace)
                replaced = true;
        }
        if (extract && !archive.ExtractEntry(index, folder))
        {
            archive.Close();
            Log(transfer, u"Error unzipping file " + Quoted(name) + u" from project file " + Quoted(package));
            errorFlag = true;
            return Unpack::ExtractFailed;
        }
    }
    archive.Close();
    return Unpack::Done;
}

bool SyncProfileDialog::UpdateDataDatabase(DataTransfer& transfer, Database& projectDatabase,
                                           const CString& dataPath, const CString& project,
                                           const CString& oldDataKey, bool replaced, bool import)
{
    const CString newDataKey = DataKeyOf(projectDatabase);
    const CString keptKey = replaced ? newDataKey : oldDataKey;
    const bool existed = FileIsThere(dataPath);
    const CString openingKey = keptKey.IsEmpty() && !existed ? ProvisionalKey() : keptKey;
    Log(transfer, u"Project " + project + u" created!");
    if (!updateDataDatabase)
        return true;
    if (!replaced && existingProjectMode == 2)
    {
        platform::DeleteFile(dataPath);
        platform::DeleteFile(dataPath + u"-journal");
    }
    Database data;
    if (!data.Open(dataPath, openingKey, kBusyTimeoutMs, false))
    {
        Log(transfer, u"Error creating project " + project);
        errorFlag = true;
        return false;
    }
    if (!transfer.SyncLocalSchema(&projectDatabase, &data))
    {
        Log(transfer, u"Error creating tables for project " + project);
        errorFlag = true;
        if (openingKey != newDataKey)
            data.ChangeKey(newDataKey);
        data.Close();
        return false;
    }
    if (openingKey != newDataKey)
        data.ChangeKey(newDataKey);
    if (import && appState != nullptr)
    {
        std::FILE* file = platform::OpenFile(appState->folders.transferFile, u"rb");
        if (file != nullptr)
        {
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
                appState->folders.transferFile.Empty();
                appState->folders.transferPackageFile.Empty();
            }
        }
    }
    data.Close();
    return true;
}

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
    if (!automaticStart && !profileSelected)
        return;
    if (logList != nullptr)
        logList->SendMessage(ui::LVM_DELETEALLITEMS, 0, 0);
    DataTransfer transfer(logList, this);
    transfer.appState = appState;
    Log(transfer, u"Initializing Synchronization...");
    if (existingProjectMode == 0)
        transfer.TransferFiles(CString());
    CString visited = u";";
    const CString working = appState->folders.workingFolder;
    platform::FileSearch search;
    if (search.Start(working + u"\\ToPDA\\*.QZP"))
    {
        do
        {
            const CString file = search.Data().name;
            const CString project = file.Left(file.GetLength() - 4);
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
            const Unpack unpacked = UnpackPackage(transfer, package, folder, project, oldDataKey, replaced);
            if (unpacked == Unpack::OpenFailed)
            {
                Log(transfer, u"Error opening project file " + Quoted(package));
                errorFlag = true;
                continue;
            }
            if (unpacked == Unpack::ExtractFailed)
                continue;
            appState->folders.transferFile = working + u"\\ToPDA\\" + project + u".QDF";
            appState->folders.transferPackageFile = working + u"\\ToPDA\\" + project + u".QZP";
            Database projectDatabase;
            if (!projectDatabase.Open(folder + u"\\" + project + u".QPR", ProjectKey(), kBusyTimeoutMs, false))
            {
                Log(transfer, u"Error creating project " + project);
                errorFlag = true;
                continue;
            }
            if (!UpdateDataDatabase(transfer, projectDatabase, folder + u"\\" + project + u".QDB", project,
                                    oldDataKey, replaced, true))
            {
                projectDatabase.Close();
                continue;
            }
            transfer.DeleteSynchronizedFiles();
            CString linked;
            if (!ReadLinkedProjects(projectDatabase, linked))
            {
                Log(transfer, u"Error reading project " + project + u" parameters!");
                errorFlag = true;
                projectDatabase.Close();
                continue;
            }
            projectDatabase.Close();
            visited += Upper(project) + u";";
            for (const LinkedEntry& entry : SplitLinkedProjects(linked))
                if (!entry.fileName.IsEmpty())
                    InstallLinkedProject(project, entry.project, visited, transfer, entry.flag);
        } while (search.Next());
    }
    Log(transfer, u"Synchronization finished!");
    if (transfer.errorFlag)
        errorFlag = true;
}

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
    if (visited.Find(u";" + upper + u";") >= 0)
    {
        appState->folders.transferFile.Empty();
        appState->folders.transferPackageFile = package;
        transfer.DeleteSynchronizedFiles();
        return;
    }
    if (!FileIsThere(package))
    {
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
    const Unpack unpacked = UnpackPackage(transfer, package, folder, project, oldDataKey, replaced);
    if (unpacked == Unpack::OpenFailed)
    {
        Log(transfer, u"Error opening project file " + Quoted(package));
        errorFlag = true;
        return;
    }
    if (unpacked == Unpack::ExtractFailed)
        return;
    appState->folders.transferFile.Empty();
    appState->folders.transferPackageFile = package;
    Database projectDatabase;
    if (!projectDatabase.Open(folder + u"\\" + project + u".QPR", ProjectKey(), kBusyTimeoutMs, false))
    {
        Log(transfer, u"Error creating project " + project);
        errorFlag = true;
        return;
    }
    if (!UpdateDataDatabase(transfer, projectDatabase, folder + u"\\" + project + u".QDB", project, oldDataKey,
                            replaced, false))
    {
        projectDatabase.Close();
        return;
    }
    transfer.DeleteSynchronizedFiles();
    CString linked;
    if (!ReadLinkedProjects(projectDatabase, linked))
    {
        Log(transfer, u"Error reading project " + project + u" parameters!");
        errorFlag = true;
        projectDatabase.Close();
        return;
    }
    projectDatabase.Close();
    visited += upper + u";";
    for (const LinkedEntry& entry : SplitLinkedProjects(linked))
        if (!entry.fileName.IsEmpty())
            InstallLinkedProject(parent, entry.project, visited, transfer, entry.flag);
}

void SyncProfileDialog::UpdateLinkedProjects(const CString& folder, const CString& project, CString& visited)
{
    const CString upper = Upper(project);
    if (visited.Find(u";" + upper + u";") >= 0)
        return;
    DataTransfer transfer(logList, this);
    transfer.appState = appState;
    const CString base = EnsureTrailingBackslash(folder);
    Database projectDatabase;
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
        if (!FileIsThere(waiting))
            continue;
        // One move that replaces a package left there before: the old one stays until
        // the new one has taken its place.
        if (!platform::MoveFile(waiting, base + entry.project + u".QZP", true))
        {
            Log(transfer, u"Error moving file to project folder!");
            Log(transfer, GetLastErrorText());
            return;
        }
        InstallLinkedProject(appState->mainProjectName, entry.project, visited, transfer, false);
    }
}
