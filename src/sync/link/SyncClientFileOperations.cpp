// SENDFILE, GETFILE, LISTFILES and PRINTPDF over the file-transfer layer of the sync
// client: one connection each, the upload compressed to ".LZM" in the outgoing work
// folder (the keep-alive runs while it is packed), a fetched file received into the
// incoming folder's "TempR" and put in place by its function file, then the end of
// communication. Every way out closes the link.
#include "sync/link/SyncClientFileOperations.h"

#include "sync/link/SyncClient.h"

#include "foundation/CompressedFile.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextSearch.h"
#include "platform/FileSystem.h"
#include "runtime/TextLimits.h"

namespace synclink {
namespace {

constexpr const char* kSendFileCode = "35";
constexpr const char* kGetFileCode = "36";
constexpr const char* kListFilesCode = "38";
constexpr const char* kPrintPdfCode = "22";
constexpr const char* kFileHeaderCode = "03";
constexpr const char* kServerErrorCode = "37";
constexpr const char* kFileListCode = "39";
constexpr const char* kPrintAnswerCode = "23";
constexpr int kHeaderSizeDigits = 10;

// Ends the communication after a successful exchange and closes the link.
int EndAndClose(SyncClient& client)
{
    const int ended = client.EndCommunication();
    client.Disconnect();
    return ended;
}

// A failure of a fetch or a list: status line 2 cleared, the message (with the server's
// text on a line of its own, when it sent one) on line 1 as an error, the link closed.
int FailFileRequest(SyncClient& client, unsigned message, int result, const CString* serverText = nullptr)
{
    client.ShowStatus(2, CString(), false);
    client.ShowStatus(1, serverText ? client.GetMessage(message) + u"\r\n" + *serverText : client.GetMessage(message),
                      true);
    client.Disconnect();
    return result;
}

// Packs the file into the outgoing work folder and uploads it: "35" for a file, "22"
// for a PDF to print. 0, 16 or 17.
int CompressAndUpload(SyncClient& client, const CString& source, const CString& remoteName, const CString& function,
                      bool pdf, int number, const CString& text, bool deleteAfter)
{
    const CString work = client.OutgoingFolder() + u"\\" + kSyncWorkFolder;
    platform::CreateDirectory(work);
    CString folder;
    CString name;
    const int slash = source.ReverseFind(u'\\');
    if (slash < 0) {
        folder = client.OutgoingFolder() + u"\\";
        name = source;
    } else {
        folder = source.Left(slash + 1);
        name = source.Mid(slash + 1);
    }
    const CString remote = remoteName.IsEmpty() ? name : remoteName;
    client.ShowStatus(1, client.GetMessage(kMsgSendingFiles), false);
    client.ShowStatus(2, name, false);

    SyncClient::ResetIdleTimer();
    client.StartKeepAlive();
    const CString packed = name + u".LZM";
    const CString compressError = CompressFile(kCompressionLzma, folder + name, work + u"\\" + packed);
    client.StopKeepAlive();
    if (!compressError.IsEmpty()) {
        client.SendFrame("97", u"Error compressing file! " + compressError, 1);
        client.ShowStatus(2, client.GetMessage(kMsgErrorCompressing) + name + u"\r\n" + compressError, true);
        return 16;
    }
    SyncClient::ResetIdleTimer();
    client.SetServerError(CString());
    const int sent =
        pdf ? client.TransmitFile(CString(kPrintPdfCode), function, packed, work, client.Tries(), CString(), number, text)
            : client.TransmitFile(CString(kSendFileCode), function, packed, work, client.Tries(), remote + u".ZIP");
    if (!sent) {
        client.ShowStatus(2, client.GetMessage(kMsgErrorSendingFile) + name + u"\r\n" + client.ServerError(), true);
        return 17;
    }
    if (deleteAfter)
        platform::DeleteFile(folder + name);
    client.ShowStatus(1, CString(), false);
    client.ShowStatus(2, CString(), false);
    return 0;
}

}  // namespace

CString FileFunctionOfWriteMode(int writeMode)
{
    if (writeMode == 1)
        return u"R";
    if (writeMode == 2)
        return u"A";
    return u"C";
}

// ---- Uploads ----------------------------------------------------------------------------------

int SyncClient::CompressAndSendFile(const CString& source, const CString& remoteName, int writeMode,
                                    bool deleteAfter)
{
    return CompressAndUpload(*this, source, remoteName, FileFunctionOfWriteMode(writeMode), false, 0, CString(),
                             deleteAfter);
}

int SyncClient::CompressAndSendPdf(const CString& text, const CString& pdfPath, int number)
{
    // The "C" travels along but is no part of the "22" header.
    return CompressAndUpload(*this, pdfPath, CString(), u"C", true, number, text, false);
}

int SyncClient::SendFile(const CString& source, const CString& remoteName, int writeMode, bool deleteAfter)
{
    if (const int connected = OpenRequestConnection())
        return connected;
    if (const int sent = CompressAndSendFile(source, remoteName, writeMode, deleteAfter)) {
        Disconnect();
        return sent;
    }
    return EndAndClose(*this);
}

int SyncClient::PrintPdf(const CString& text, const CString& pdfPath, int number)
{
    if (const int connected = OpenRequestConnection())
        return connected;
    if (const int sent = CompressAndSendPdf(text, pdfPath, number)) {
        Disconnect();
        return sent;
    }
    if (!ReceiveFrame())
        return FailRequest(kMsgErrorReceivingAnswer, 18);
    if (ReceivedCode() != kPrintAnswerCode)
        return FailRequest(kMsgInvalidAnswer, 19);
    const CString answer = PayloadText();
    if (answer.Left(1) != CString(u"1")) {
        ShowStatus(2, answer.Mid(1), true);
        Disconnect();
        return 20;
    }
    return EndAndClose(*this);
}

// ---- Fetching and listing -----------------------------------------------------------------------

int SyncClient::GetFile(const CString& remoteName, const CString& target, int writeMode, bool flag)
{
    if (const int connected = OpenRequestConnection())
        return connected;
    ShowStatus(1, GetMessage(kMsgReceivingFiles), false);
    ResetIdleTimer();
    if (!SendFrame(kGetFileCode, CString(flag ? u"D" : u"N") + remoteName, 1))
        return FailFileRequest(*this, kMsgErrorReceivingFrame, 18);
    if (!ReceiveFrame())
        return FailFileRequest(*this, kMsgErrorReceivingFrame, 18);
    if (ReceivedCode() == kServerErrorCode) {
        const CString serverText = PayloadText();
        return FailFileRequest(*this, kMsgErrorReceivingFrame, 18, &serverText);
    }
    if (ReceivedCode() != kFileHeaderCode)
        return FailFileRequest(*this, kMsgErrorReceivingFiles, 18);

    const CString fetchFolder = IncomingFolder() + u"\\" + kSyncFetchWorkFolder;
    for (;;) {
        // The header's own file function is not used: the caller's write mode decides.
        const CString header = PayloadUtf8();
        const int size = StringToInt(header.Mid(1, kHeaderSizeDigits));
        const CString name = header.Mid(1 + kHeaderSizeDigits);
        ShowStatus(2, name.Left(name.GetLength() - 4), false);
        DeleteFolderTree(fetchFolder, true);
        const int received = ReceiveFile(FileFunctionOfWriteMode(writeMode), name, size, fetchFolder);
        if (received == 0)
            break;
        if (received < 0)
            return FailFileRequest(*this, kMsgErrorReceivingFiles, 21);
        // Refused: the server may send the file again.
        if (!ReceiveFrame())
            return FailFileRequest(*this, kMsgErrorReceivingFrame, 18);
        if (ReceivedCode() != kFileHeaderCode)
            return FailFileRequest(*this, kMsgErrorReceivingFiles, 21);
    }
    ShowStatus(1, GetMessage(kMsgReceivedAllFiles), false);
    CString destination;
    if (!target.IsEmpty())
        destination = target.Find(u'\\') < 0 ? IncomingFolder() + u"\\" + target : target;
    if (const int applied = ApplyReceivedFiles(kSyncFetchWorkFolder, destination)) {
        Disconnect();
        return applied;
    }
    return EndAndClose(*this);
}

int SyncClient::ListFiles(const CString& path, bool flag, CString& list, int& count)
{
    if (const int connected = OpenRequestConnection())
        return connected;
    ShowStatus(1, GetMessage(kMsgReceivingFiles), false);
    ResetIdleTimer();
    if (!SendFrame(kListFilesCode, CString(flag ? u"S" : u"N") + path, 1))
        return FailFileRequest(*this, kMsgErrorSendingRequest, 18);
    // The list is one text: refused at the byte that takes it past the cap.
    bool pastCap = false;
    const bool received = ReceiveTextAnswer(std::string(), pastCap) != 0;
    if (pastCap)
        return kAnswerPastCap;
    if (!received)
        return FailFileRequest(*this, kMsgErrorReceivingAnswer, 19);
    if (ReceivedCode() == kFileListCode) {
        list = PayloadUtf8();
        count = list.IsEmpty() ? 0 : CountChar(list, u'*') + 1;
        return EndAndClose(*this);
    }
    if (ReceivedCode() == kServerErrorCode) {
        const CString serverText = PayloadUtf8();
        return FailFileRequest(*this, kMsgErrorReceivingFrame, 20, &serverText);
    }
    return FailFileRequest(*this, kMsgInvalidAnswer, 21);
}

}  // namespace synclink
