// The file exchange of a table synchronisation: the profile's dial-up entry brought up
// when needed, "SINCRONIZE" run through the communication client (what waits in ToPC
// goes to the server, its files arrive in ToPDA), the entry hung up again, and the
// received files distributed: along the routing table when it has routes, else by their
// names ("#01name" to the working folder, "#folder#name" to a folder below it). Every
// name taken from a received file must be one plain name; a target is replaced by a move
// that replaces it, so a failed move loses nothing. The program's settings file and the
// files of open databases are never replaced: such a file stays in ToPDA.
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "foundation/Tokenizer.h"
#include "platform/FileSystem.h"
#include "platform/OutsideFiles.h"
#include "platform/LastError.h"
#include "platform/ui/MessageBox.h"
#include "runtime/AppState.h"
#include "sync/control/CommClientDialog.h"
#include "sync/transfer/DataTransfer.h"
#include "sync/transfer/SynchronizationDialog.h"

namespace {

// One name of a single folder level: not empty, no folder separator or drive colon,
// neither "." nor "..".
// differs: outside-names-stay-in-folder
bool IsPlainName(const CString& name)
{
    if (name.IsEmpty() || name == u"." || name == u"..")
        return false;
    for (int i = 0; i < name.GetLength(); ++i) {
        const char16_t c = name[i];
        if (c == u'\\' || c == u'/' || c == u':')
            return false;
    }
    return true;
}

// A client text with the profile's deciphered passwords blotted out.
// differs: error-texts-without-secrets
CString WithoutSecrets(CString text, const CommunicationProfile& profile)
{
    for (const CString* secret : {&profile.password, &profile.makerPassword})
        if (!secret->IsEmpty())
            text.Replace(*secret, CString(u"***"));
    return text;
}

void ShowMoveFailure(const CString& source, const CString& target, const CString& reason)
{
    ui::MessageBox(ui::HWND(),
                   u"Error renaming file \"" + source + u"\" to \"" + target + u"\"!\r\n" + reason, CString(),
                   ui::MB_OK);
}

// What became of one received file.
enum class Moved { Yes, Refused, Failed };

// Moves one received file over its target (after the message box on failure).
Moved MoveOver(const CString& source, const CString& target)
{
    if (platform::MoveOutsideFile(source, target, true))
        return Moved::Yes;
    ShowMoveFailure(source, target, GetLastErrorText());
    return Moved::Failed;
}

// A file whose name does not give plain names stays where it is, reported like a failed
// move; the files after it are still distributed.
Moved Refuse(const CString& source, const CString& target)
{
    // differs: outside-names-stay-in-folder
    ShowMoveFailure(source, target, u"The name of the received file is not a plain file name.");
    return Moved::Refused;
}

// Moves one received file over its target, unless the target is one that nothing from
// outside may replace (the program's settings file, a database in use): that file stays
// where it is, reported like a failed move and named in the synchronisation log, and the
// files after it are still distributed.
Moved Place(const AppState& appState, const CString& source, const CString& target)
{
    const CString reason = platform::OutsideTargetReason(target);
    if (reason.IsEmpty())
        return MoveOver(source, target);
    ShowMoveFailure(source, target, reason);
    AppendToSyncLog(appState, u"Error renaming file \"" + source + u"\" to \"" + target + u"\"! " + reason + u"\r\n");
    return Moved::Refused;
}

// The listings ask for "#01*", "#*#*" and prefix + "*": the device's own listing lets a
// final ".*" match names without an extension too, which our file search does only for
// the whole pattern "*.*", so the patterns leave it out and find the same files.
//
// Runs a listing of \ToPDA\ and hands each file (not folder) name to the visitor; a
// failed move stops the listing. 1 when every file was moved and the listing ended
// normally (or found nothing); 0 after a listing failure (shown), a failed move or a
// refused name.
template <typename Visit>
int ForEachReceivedFile(const CString& pattern, bool& stopped, Visit visit)
{
    stopped = true;
    platform::FileSearch search;
    if (!search.Start(pattern)) {
        const uint32_t error = platform::GetLastError();
        if (error == 2 || error == 3 || error == 18) {
            stopped = false;
            return 1;
        }
        ui::MessageBox(ui::HWND(), u"Error listing files!\r\n" + GetErrorCodeText(error), CString(), ui::MB_OK);
        return 0;
    }
    int result = 1;
    do {
        const platform::FileInfo& entry = search.Data();
        if ((entry.attributes & platform::kFileAttributeDirectory) != 0)
            continue;
        const Moved moved = visit(entry.name);
        if (moved == Moved::Failed)
            return 0;  // the moving stops here
        if (moved == Moved::Refused)
            result = 0;
    } while (search.Next());
    const uint32_t error = platform::GetLastError();
    if (error != 18) {
        ui::MessageBox(ui::HWND(), u"Error listing files!\r\n" + GetErrorCodeText(error), CString(), ui::MB_OK);
        return 0;
    }
    stopped = false;
    return result;
}

}  // namespace

int SynchronizationDialog::ExchangeFiles(const CString& exchange)
{
    const bool tcp = profile.linkKind == u"3";
    if (tcp && !ActivateSyncConnection()) {
        SetFailure(-18, u"Error activating connection: " + profile.connection, u"3.23");
        return 0;
    }
    CommClientParameters parameters = sync_control::CommonParameters(*this);
    parameters.synchronizeValue = profile.receive ? 1 : 0;
    parameters.extraIdentification = exchange;
    CommClientDialog dialog(*appState, u"Sincronize", std::move(parameters));
    const int32_t result = dialog.RunCommand();
    HangUpDialled();
    MoveReceivedFiles();
    if (result == 0)
        return 1;
    SetFailure(-19, u"(" + IntToString(result) + u") " + WithoutSecrets(dialog.Message(), profile), u"3.24");
    return 0;
}

int SynchronizationDialog::MoveReceivedFiles()
{
    if (appState->receivedFileRoutes.Count() > 0)
        return MoveRoutedFiles();
    const CString working = appState->folders.workingFolder;
    const CString incoming = working + u"\\ToPDA\\";
    bool stopped = false;
    const int fromFirst = ForEachReceivedFile(incoming + u"#01*", stopped, [&](const CString& name) {
        const CString target = name.Mid(3);
        if (!IsPlainName(target))
            return Refuse(incoming + name, working + u"\\" + target);
        return Place(*appState, incoming + name, working + u"\\" + target);
    });
    if (stopped)
        return 0;
    const int fromFolders = ForEachReceivedFile(incoming + u"#*#*", stopped, [&](const CString& name) {
        const CString folder = GetDelimitedField(name, 1, u'#');
        const CString file = GetDelimitedField(name, 2, u'#');
        if (!IsPlainName(folder) || !IsPlainName(file))
            return Refuse(incoming + name, working + u"\\" + folder + u"\\" + file);
        return Place(*appState, incoming + name, working + u"\\" + folder + u"\\" + file);
    });
    return fromFirst != 0 && fromFolders != 0 ? 1 : 0;
}

int SynchronizationDialog::MoveRoutedFiles()
{
    const ReceivedFileRoutes& routes = appState->receivedFileRoutes;
    const CString incoming = appState->folders.workingFolder + u"\\ToPDA\\";
    int result = 1;
    for (int i = 0; i < routes.Count(); ++i) {
        const CString prefix = routes.prefixes[static_cast<size_t>(i)];
        const CString folder = routes.folders[static_cast<size_t>(i)];
        if (prefix.IsEmpty() || folder.IsEmpty())
            continue;
        const CString destination = folder.Right(1) == u"\\" ? folder : folder + u"\\";
        bool stopped = false;
        const int listed = ForEachReceivedFile(incoming + prefix + u"*", stopped, [&](const CString& name) {
            const CString target = name.Mid(prefix.GetLength());
            if (!IsPlainName(target))
                return Refuse(incoming + name, destination + target);
            return Place(*appState, incoming + name, destination + target);
        });
        if (stopped)
            return 0;
        if (listed == 0)
            result = 0;
    }
    return result;
}
