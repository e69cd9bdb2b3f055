// The synchronisation session SINCRONIZE: apply what an earlier session left, connect
// and identify, upload every file of the outgoing folder compressed ("03" ... "06"), send
// "07", receive the server's files until its "07", end the communication, close the link
// and put the received files in place. Files move only: their contents are others'.
#include "sync/link/SyncClient.h"

#include "foundation/CompressedFile.h"
#include "foundation/Conversions.h"
#include "platform/FileSystem.h"
#include "platform/Threads.h"

#include <algorithm>

namespace synclink {
namespace {

constexpr uint32_t kDeleteRetryMs = 1000;  // before the second try to delete an uploaded file

}  // namespace

// The trimmed upper-case copy serves only the comparison. No dot is looked for before QDF, so
// "stock.qdf" and "stockqdf" both give "A", while "note.txt" gives "R". The letter opens the "03"
// header of the upload.
CString SyncClient::UploadFunction(const CString& name)
{
    CString test = name;
    test.Trim();
    test.MakeUpper();
    if (test == CString(u"TRF_B_A.TXT") || test.Right(3) == CString(u"QDF"))
        return u"A";
    return u"R";
}

// Each turn searches the folder afresh and takes the first name found, so the loop advances only
// because the sent original is deleted. Returns 0 once "07" is sent, 15 when "07" fails, 16 for
// compression, 17 for sending or deleting.
int SyncClient::SendOutgoingFiles(int endOfFilesValue)
{
    const CString work = m_settings.outgoingFolder + u"\\" + kSyncWorkFolder;
    platform::CreateDirectory(work);
    for (;;) {
        ShowStatus(1, GetMessage(kMsgSendingFiles), false);
        // With -1 the folder is not searched: the empty name leads straight to "07", which carries
        // "-1", and the waiting files stay for another session.
        const CString name =
            endOfFilesValue == -1 ? CString() : FindFirstFileName(m_settings.outgoingFolder + u"\\*.*");
        if (name.IsEmpty()) {
            ShowStatus(1, GetMessage(kMsgSentAllFiles), false);
            ShowStatus(2, CString(), false);
            if (!SendMessage("07", IntToString(endOfFilesValue))) {
                ShowStatus(2, GetMessage(kMsgCommunicationError), true);
                return 15;
            }
            return 0;
        }
        ShowStatus(2, name, false);
        const CString function = UploadFunction(name);
        const CString original = m_settings.outgoingFolder + u"\\" + name;
        ResetIdleTimer();
        // Compressing sends no frames of its own, so the keep-alive covers that time; both paths
        // below stop it before the next frame goes out.
        StartKeepAlive();
        const CString failure = CompressFile(kCompressionLzma, original, work + u"\\" + name + u".LZM");
        if (!failure.IsEmpty()) {
            StopKeepAlive();
            SendFrame("97", u"Error compressing file! " + failure, 1);
            ShowStatus(2, GetMessage(kMsgErrorCompressing) + name + u"\r\n" + failure, true);
            return 16;
        }
        StopKeepAlive();
        ResetIdleTimer();
        // Zero means failure. TransmitFile deletes the packed copy on success and failure alike,
        // so only the original is left to handle here.
        if (!TransmitFile(u"03", function, name + u".LZM", work, m_settings.tries)) {
            ShowStatus(2, GetMessage(kMsgErrorSendingFile) + name, true);
            return 17;
        }
        // The server holds the file now. One that stays would be found first again and
        // sent over and over: it is tried once more, then the run stops naming it.
        if (!platform::DeleteFile(original)) {
            platform::Sleep(kDeleteRetryMs);
            if (!platform::DeleteFile(original)) {
                ShowStatus(2, u"Error deleting sent file " + name, true);
                return 17;
            }
        }
        ShowStatus(2, CString(), false);
    }
}

// Works one frame ahead: at the top of each turn the last received frame is either the "03" of a
// file or the closing "07". Any other code ends with 18.
int SyncClient::ReceiveIncomingFiles()
{
    const CString work = m_settings.incomingFolder + u"\\" + kSyncWorkFolder;
    ShowStatus(1, GetMessage(kMsgProcessingOnServer), false);
    ShowStatus(2, GetMessage(kMsgPleaseWait), false);
    const auto noFrame = [&] {
        ShowStatus(2, CString(), false);
        ShowStatus(1, GetMessage(kMsgErrorReceivingFrame), true);
        return 18;
    };
    const auto badFile = [&] {
        ShowStatus(2, CString(), false);
        ShowStatus(1, GetMessage(kMsgErrorReceivingFiles), true);
        return 18;
    };
    if (!ReceiveFrame())
        return noFrame();
    for (;;) {
        ResetIdleTimer();
        ShowStatus(1, GetMessage(kMsgReceivingFiles), false);
        ShowStatus(2, CString(), false);
        if (m_receivedCode == "07") {
            ShowStatus(1, GetMessage(kMsgReceivedAllFiles), false);
            return 0;
        }
        if (m_receivedCode != "03")
            return badFile();
        // The header is one letter, ten digits of size, then the name: "R0000001500Note.TXT.LZM"
        // gives "R", 1500 and "Note.TXT.LZM", shown as "Note.TXT".
        const CString header = PayloadUtf8();
        const CString function = header.Left(1);
        const int size = StringToInt(header.Mid(1, 10));
        const CString name = header.Mid(11);
        ShowStatus(2, name.Left(std::max(name.GetLength() - 4, 0)), false);
        // The size only scales the progress display. The result is 0 for a stored file, 1 for one
        // refused with "NOTOK", negative when the transfer broke off.
        const int received = ReceiveFile(function, name, size, work);
        if (received < 0)
            return badFile();
        if (received == 0)
            ShowStatus(2, CString(), false);
        if (!ReceiveFrame())
            return noFrame();
        // After a refusal only another "03" is accepted; a "07" here would end the session as a
        // success with that file missing.
        if (received == 1 && m_receivedCode != "03")
            return badFile();
    }
}

int SyncClient::Synchronize(int endOfFilesValue)
{
    // A nonzero result, including 22 for a function file set aside, ends the session before
    // connecting.
    int result = ApplyReceivedFiles(kSyncWorkFolder, CString());
    if (result != 0)
        return result;
    result = Connect();
    ResetIdleTimer();
    if (result != 0)
        return result;
    result = SendOutgoingFiles(endOfFilesValue);
    if (result == 0)
        result = ReceiveIncomingFiles();
    if (result == 0)
        result = EndCommunication();
    Disconnect();
    if (result != 0)
        return result;
    // Reached only after a complete session. Files stored before a failure wait in the work folder
    // for the first step of the next one.
    return ApplyReceivedFiles(kSyncWorkFolder, CString());
}

}  // namespace synclink
