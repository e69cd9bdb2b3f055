// The sync client's short requests: each opens its own connection, sends one request,
// reads its answer, ends the communication ("98"/"98") and closes the link. PING,
// GET SERVER INFO and ONLINEREQUEST; the end of communication is shared with every
// operation of the client.
#include "sync/link/SyncClient.h"
#include "sync/link/SyncClientServices.h"

#include "foundation/Conversions.h"
#include "platform/Threads.h"
#include "runtime/TextLimits.h"

namespace synclink {
namespace {

constexpr uint32_t kEndOfCommunicationPauseMs = 500;

// Field n (from 0) of a text split at U+0008; the last field asked for runs to the next
// separator or the end.
bool SplitServerInfo(const CString& text, CString fields[4])
{
    int start = 0;
    for (int n = 0; n < 3; ++n) {
        const int at = text.Find(kSyncFieldSeparator, start);
        if (at < 0)
            return false;
        fields[n] = text.Mid(start, at - start);
        start = at + 1;
    }
    const int end = text.Find(kSyncFieldSeparator, start);
    fields[3] = end < 0 ? text.Mid(start) : text.Mid(start, end - start);
    return true;
}

}  // namespace

int SyncClient::OpenRequestConnection()
{
    if (m_settings.kind < 1 || m_settings.kind > 4)
        return 1;
    const int connected = Connect();
    ResetIdleTimer();
    return connected;
}

int SyncClient::FailRequest(unsigned message, int result)
{
    ShowStatus(2, GetMessage(message), true);
    Disconnect();
    return result;
}

int SyncClient::EndCommunication()
{
    if (!SendMessage("98", CString())) {
        ShowStatus(2, GetMessage(kMsgEndNotSent), true);
        return 19;
    }
    if (!ReceiveFrame()) {
        ShowStatus(2, GetMessage(kMsgEndNotReceived), true);
        SendFrame("97", u"Did not receive end of communication reply from server!", 1);
        return 20;
    }
    if (m_receivedCode != "98") {
        ShowStatus(2, GetMessage(kMsgEndNotReceived), true);
        SendFrame("97", u"Did not receive valid end of communication reply from server!", 1);
        return 20;
    }
    ShowStatus(1, GetMessage(kMsgEndOfCommunication), false);
    ShowStatus(2, CString(), false);
    platform::Sleep(kEndOfCommunicationPauseMs);
    return 0;
}

int SyncClient::Ping(bool& answered)
{
    const int opened = OpenRequestConnection();
    if (opened == 1)
        return 1;
    if (opened != 0) {
        answered = false;
        return 0;
    }
    if (!SendMessage("30", u"PING") || !ReceiveFrame()) {
        Disconnect();
        answered = false;
        return 0;
    }
    answered = m_receivedCode == "31" && PayloadText() == CString(u"PING REPLY");
    EndCommunication();
    Disconnect();
    return 0;
}

int SyncClient::GetServerInfo(CString& text1, CString& text3, CString& text4, int& number)
{
    const int opened = OpenRequestConnection();
    if (opened != 0)
        return opened;
    if (!SendMessage("30", u"GET SERVER INFO")) {
        Disconnect();
        return 21;
    }
    // The answer's fields become texts: one is refused at the byte that takes it past the
    // cap, so that a server that sends on without end, or stalls after that byte, is not
    // waited for.
    bool pastCap = false;
    const bool received = ReceiveTextAnswer(std::string(1, static_cast<char>(kSyncFieldSeparator)), pastCap) != 0;
    if (pastCap)
        return kAnswerPastCap;
    if (!received)
        return FailRequest(kMsgErrorReceivingAnswer, 22);
    if (m_receivedCode != "31")
        return FailRequest(kMsgInvalidAnswer, 23);
    const CString answer = PayloadText();
    const int ended = EndCommunication();
    Disconnect();
    if (ended != 0)
        return ended;
    CString fields[4];
    if (!SplitServerInfo(answer, fields))
        return 24;
    text1 = fields[0];
    number = StringToInt(fields[1]);
    text3 = fields[2];
    text4 = fields[3];
    return 0;
}

int SyncClient::OnlineRequest(const CString& text1, const CString& text2, const CString& text3, const CString& text4,
                              const CString& answerFile)
{
    const int opened = OpenRequestConnection();
    if (opened != 0)
        return opened;
    ShowStatus(1, GetMessage(kMsgOnlineRequest), false);
    ShowStatus(2, GetMessage(kMsgSendingRequest), false);
    const auto fail = [&](unsigned message, int code) {
        Disconnect();
        ShowStatus(2, CString(), false);
        ShowStatus(1, GetMessage(message), true);
        return code;
    };
    if (!SendMessage("08", text1 + u"|" + text2 + u"|" + text3 + u"|" + text4))
        return fail(kMsgErrorSendingRequest, 22);
    ResetIdleTimer();
    ShowStatus(2, GetMessage(kMsgWaitingForAnswer), false);
    if (!CreateEmptyFile(answerFile) || !ReceiveDataFrame())
        return fail(kMsgErrorReceivingAnswer, 23);
    while (m_receivedCode == "09") {
        const CString piece = PayloadText().Left(PayloadLength());
        if (!AppendToFile(answerFile, piece) || !ReceiveDataFrame())
            return fail(kMsgErrorReceivingAnswer, 23);
    }
    if (m_receivedCode != "10") {
        SendFrame("97", u"Did not receive end of data reply from server!", 1);
        return fail(kMsgInvalidAnswer, 24);
    }
    const CString end = PayloadText().Left(PayloadLength());
    ShowStatus(2, GetMessage(kMsgReceivedAnswer), false);
    ResetIdleTimer();
    const int ended = EndCommunication();
    ResetIdleTimer();
    Disconnect();
    if (ended != 0)
        return ended;
    return end.Left(2) == CString(u"OK") ? 0 : 25;
}

}  // namespace synclink
