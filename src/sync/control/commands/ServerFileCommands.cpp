// The server file and service commands: print a PDF on the server, send, fetch and list
// files, ping the server and ask for its information. Each builds a holder, runs one
// synchronisation action on it and reports under its own location.
#include "sync/control/commands/SyncCommands.h"

#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"
#include "pages/PageScaling.h"
#include "sync/control/commands/SyncCommandSupport.h"
#include "sync/transfer/SynchronizationDialog.h"

using namespace sync_commands;

namespace {

// The name part of a path: what follows its last "\" or "/" (the whole text without one),
// so a path never adds folders below the target folder.
CString FileNamePart(const CString& path)
{
    // The later of the two positions wins, so mixed separators work: in "a\b/c.txt" they are 1 and
    // 3, and "c.txt" remains. ReverseFind gives -1 for no match, so the result is negative only
    // when both are absent.
    const int slash = std::max(path.ReverseFind(u'\\'), path.ReverseFind(u'/'));
    return slash >= 0 ? path.Mid(slash + 1) : path;
}

// Only "\" counts: a text ending in "/" is not taken for a folder here.
bool EndsWithBackslash(const CString& text) { return !text.IsEmpty() && text.Right(1) == u"\\"; }

// The send and fetch commands alike: profile, source, target, mode, flag, silent and
// prefix fields; an empty source fails at `emptyLocation`, a target that ends in "\"
// gets the source's file name; transfer(holder, source, target, mode, flag, prefix)
// runs the action, reported under `location`.
template <class Transfer>
void TransferFile(CMyFormDlg& page, const CommandArgs& args, const char16_t* emptyLocation,
                  const char16_t* location, Transfer transfer)
{
    const CommandFields fields(page, args);
    const CString number = fields.Profile(1);
    const CString source = fields.Text(2);
    CString target = fields.Text(3);
    const int mode = fields.Number(4);
    const bool flag = fields.Flag(5);
    const bool silent = fields.Flag(6);
    const CString prefix = fields.Prefix(7);
    // Tested before the holder is prepared, so this way out needs no Finish.
    if (source.IsEmpty()) {
        fields.Fail(-6, u"Source file name is empty!", emptyLocation);
        return;
    }
    // Target "in\" with source "out/a.txt" becomes "in\a.txt"; an empty target stays empty.
    if (EndsWithBackslash(target))
        target += FileNamePart(source);
    SynchronizationDialog holder;
    // PrepareHolder and Finish enclose the action and have to get the same silent flag.
    PrepareHolder(holder, fields, number, silent);
    // Source and target are passed in this order for both directions; which of them is on the
    // server depends on the lambda.
    const bool ok = transfer(holder, source, target, mode, flag, prefix);
    Finish(fields, holder, ok, location, silent);
}

}  // namespace

// Stores no result: what the caller learns is the success or failure that Finish reports.
int32_t CmdPrintPdfOnServer(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CommandFields fields(*page, args);
    const CString number = fields.Profile(1);
    const CString pdf = fields.Text(2);
    const CString text2 = fields.Text(3);
    const int value = fields.Number(4);
    const bool silent = fields.Flag(5);
    const CString prefix = fields.Prefix(6);
    SynchronizationDialog holder;
    PrepareHolder(holder, fields, number, silent);
    const bool ok = holder.SyncActionPrintPdf(pdf, text2, value, prefix);
    Finish(fields, holder, ok, u"1.600;", silent);
    return 0;
}

// The source is the local file and the target the remote one, so a remote target ending in "\"
// gets the local file's name.
int32_t CmdSendFileToServer(CMyFormDlg* page, CommandArgs args)
{
    if (page != nullptr)
        TransferFile(*page, args, u"1.792", u"1.793;",
                     [](SynchronizationDialog& holder, const CString& local, const CString& remote, int mode,
                        bool deleteAfter, const CString& prefix) {
                         return holder.SyncActionSendFile(local, remote, mode, deleteAfter, prefix);
                     });
    return 0;
}

// The roles are turned round: field 2 is the remote file and field 3 the local target, which gets
// the remote file's name if it ends in "\".
int32_t CmdGetFileFromServer(CMyFormDlg* page, CommandArgs args)
{
    if (page != nullptr)
        TransferFile(*page, args, u"1.794", u"1.795;",
                     [](SynchronizationDialog& holder, const CString& remote, const CString& local, int mode,
                        bool serverFlag, const CString& prefix) {
                         return holder.SyncActionGetFile(remote, local, mode, serverFlag, prefix);
                     });
    return 0;
}

// Puts the list into field 4 and the number of entries into field 5; both keep their values when
// the action fails.
int32_t CmdListServerFiles(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CommandFields fields(*page, args);
    const CString number = fields.Profile(1);
    CString path = fields.Text(2);
    const bool listFlag = fields.Flag(3);
    const CString separator = fields.Separator(6);
    const bool silent = fields.Flag(7);
    const CString prefix = fields.Prefix(8);
    // A path without a file pattern is completed: empty becomes "*.*" and "data\" becomes
    // "data\*.*", while "data" is sent as it is.
    if (path.IsEmpty())
        path = u"*.*";
    else if (EndsWithBackslash(path))
        path += u"*.*";
    SynchronizationDialog holder;
    PrepareHolder(holder, fields, number, silent);
    CString list;
    int count = 0;
    const bool ok = holder.SyncActionListFiles(path, listFlag, list, count, prefix);
    if (ok) {
        // The entries come back parted by "*", which Windows does not allow in a file name, so the
        // replacement cannot cut a name in two.
        list.Replace(CString(u"*"), separator);
        fields.Store(4, list, true);
        fields.Store(5, IntToString(count), false);
    }
    Finish(fields, holder, ok, u"1.796;", silent);
    return 0;
}

int32_t CmdPingServer(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CommandFields fields(*page, args);
    const CString number = fields.Profile(1);
    const bool silent = fields.Flag(3);
    const CString prefix = fields.Prefix(4);
    SynchronizationDialog holder;
    PrepareHolder(holder, fields, number, silent);
    bool answered = false;
    const bool ok = holder.SyncActionPing(answered, prefix);
    // Two outcomes are kept apart: ok says whether the action succeeded, answered what it found. A
    // successful action without an answer stores "0" and is not an error.
    if (ok)
        fields.Store(2, answered ? u"1" : u"0", false);
    Finish(fields, holder, ok, u"1.1097;", silent);
    return 0;
}

// Gets three texts and a number for fields 2 to 5. The texts are checked before the first is
// stored, so a refused answer leaves the targets unchanged.
int32_t CmdGetServerInfo(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CommandFields fields(*page, args);
    const CString number = fields.Profile(1);
    const CString separator = fields.Separator(6);
    const bool silent = fields.Flag(7);
    const CString prefix = fields.Prefix(8);
    SynchronizationDialog holder;
    PrepareHolder(holder, fields, number, silent);
    CString text1, text3, text4;
    int value = 0;
    const bool ok = holder.SyncActionGetServerInfo(text1, text3, text4, value, prefix);
    // The last two texts are checked with the separator that will replace each "\r", since a
    // longer one makes the stored text grow: 100 marks replaced by two characters each add 100
    // characters. If the separator is "\r" itself nothing is replaced, and an empty text is
    // passed. The first refusal ends the test, so one error is reported.
    if (ok && (RefuseAnswerPastCap(fields, {&text1}) ||
               RefuseAnswerPastCap(fields, {&text3, &text4}, u'\r', separator != u"\r" ? separator : CString()))) {
        // This way out skips Finish because the refusal has already reported its error; a run that
        // is not silent still has its task bar to hide.
        if (!silent)
            HideTaskBar(fields.Page());
        return 0;
    }
    if (ok) {
        if (separator != u"\r") {
            text3.Replace(CString(u"\r"), separator);
            text4.Replace(CString(u"\r"), separator);
        }
        fields.Store(2, text1, true);
        fields.Store(3, text3, true);
        fields.Store(4, text4, true);
        fields.Store(5, IntToString(value), false);
    }
    Finish(fields, holder, ok, u"1.1098;", silent);
    return 0;
}
