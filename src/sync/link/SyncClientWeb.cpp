// The HTTP request and the relayed raw request of the sync client: one connection each
// (the relayed request may work inside its caller's), the request frames, the "52"
// answer with its refusal or announced size, the "14" data frames with the progress bar,
// the "17" end and the check of the byte count, then the end of communication.
#include "sync/link/SyncClientWeb.h"

#include "sync/link/RequestFieldKey.h"
#include "sync/link/SyncClient.h"
#include "sync/link/SyncClientServices.h"

#include "foundation/Conversions.h"
#include "foundation/StringCipher.h"
#include "foundation/Tokenizer.h"
#include "platform/DeviceSettings.h"
#include "runtime/TextLimits.h"
#include "platform/NumberSetting.h"

#include <algorithm>
#include <cstring>

namespace synclink {
namespace {

constexpr const char* kHttpRequestCode = "51";
constexpr const char* kWebAnswerCode = "52";
constexpr const char* kRelayTargetCode = "53";
constexpr const char* kRelayBytesCode = "54";
constexpr const char* kDataCode = "14";
constexpr const char* kDataEndCode = "17";
constexpr int kDefaultHttpStatus = 200;

// The bytes of a payload up to its first zero byte.
size_t TextLength(const std::vector<unsigned char>& payload)
{
    const auto zero = std::find(payload.begin(), payload.end(), static_cast<unsigned char>(0));
    return static_cast<size_t>(zero - payload.begin());
}

// How many bytes the UTF-8 sequence that begins with this byte has (1 for a byte that
// begins none: it is decoded on its own).
size_t SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    if (lead >= 0xE0)
        return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2)
        return 2;
    return 1;
}

bool StartsWith(const CString& text, const char16_t* prefix)
{
    const CString head(prefix);
    return text.Left(head.GetLength()) == head;
}

// A "52" refusal: "NOTOK", the server's code, U+0008 and its message (without a
// separator the rest serves as both); the end of communication is made and the link
// closed. The message is set after the end of communication, whose own failure would
// otherwise replace it; a refusal without a code is never 0.
int EndRefused(SyncClient& client, const CString& answer)
{
    const CString rest = answer.Mid(5);
    const CString separator(kSyncFieldSeparator);
    client.EndCommunication();
    client.Disconnect();
    const int code = StringToInt(TextBefore(rest, separator));
    client.SetLastError(TextAfter(rest, separator));
    // differs: refusal-never-success
    return code != 0 ? code : kRefusedWithoutCode;
}

}  // namespace

int64_t ConfiguredMaxRelayAnswer()
{
    return platform::NumberSetting(CString("SyncLink"), CString("MaxRelayAnswer"), kDefaultMaxRelayAnswer, 1,
                                   INT64_MAX);
}

// ---- UTF-8 in pieces ------------------------------------------------------------------------

CString Utf8PieceReader::Add(const unsigned char* bytes, size_t count)
{
    m_held.append(reinterpret_cast<const char*>(bytes), count);
    // Find where the last sequence begins (at most three bytes back) and hold it back
    // when it is not complete yet.
    size_t complete = m_held.size();
    const size_t lookBack = std::min<size_t>(m_held.size(), 3);
    for (size_t back = 1; back <= lookBack; ++back) {
        const auto unit = static_cast<unsigned char>(m_held[m_held.size() - back]);
        if ((unit & 0xC0) == 0x80)
            continue;  // a continuation byte: the sequence began earlier
        if (SequenceLength(unit) > back)
            complete = m_held.size() - back;
        break;
    }
    const CString text = Utf8ToString(m_held.data(), static_cast<int>(complete));
    m_held.erase(0, complete);
    return text;
}

CString Utf8PieceReader::Finish()
{
    const CString text = Utf8ToString(m_held.data(), static_cast<int>(m_held.size()));
    m_held.clear();
    return text;
}

// ---- The HTTP request -------------------------------------------------------------------------

int SyncClient::HttpRequest(const CString& server, const CString& object, int port, const CString& user,
                            const CString& password, const CString& method, const CString& headers,
                            const CString& body, int encoding, unsigned char secure, int timeout,
                            CString& answerBody, CString& answerHeaders, int& status, CString& statusText)
{
    if (Kind() < 1 || Kind() > 4)
        return 1;
    CString fieldKey;
    CString keyError;
    if (!ReadRequestFieldKey(fieldKey, keyError)) {
        // The server reads the password with the same key: nothing can go without it.
        SetLastError(keyError);
        return 21;
    }
    if (const int connected = OpenRequestConnection())
        return connected;

    const CString s(kSyncFieldSeparator);
    const CString payload = server + s + object + s + IntToString(port) + s + user + s +
                            ScrambleText(password, fieldKey, true) + s + method + s + headers + s + body + s +
                            IntToString(encoding) + s + IntToString(secure) + s + IntToString(timeout);
    if (!SendFrame(kHttpRequestCode, payload, 1)) {
        Disconnect();
        return 21;
    }
    if (!ReceiveFrame())
        return FailRequest(kMsgErrorReceivingAnswer, 22);
    if (ReceivedCode() != kWebAnswerCode)
        return FailRequest(kMsgInvalidAnswer, 23);
    const CString announced = PayloadUtf8();
    if (StartsWith(announced, u"NOTOK"))
        return EndRefused(*this, announced);

    const int64_t total = StringToInt(announced.Mid(2));
    ShowStatus(2, GetMessage(kMsgReceivingAnswer), false);
    answerBody.Empty();
    // The answer is one text: each frame may bring only what the text can still take, so
    // the byte that takes it past the cap ends the receive while the server sends on.
    const auto receiveWithinCap = [&] {
        return ReceiveFrame(AnswerReading::Utf8, static_cast<uint64_t>(kMaxTextLength - answerBody.GetLength()));
    };
    const auto refusePastCap = [&] {
        answerBody.Empty();
        EnableProgress(false);
        Disconnect();
        SetLastError(kTextTooLongMessage);
        return kAnswerPastCap;
    };
    if (!receiveWithinCap())
        return AnswerRefused() ? refusePastCap() : FailRequest(kMsgErrorReceivingAnswer, 22);
    EnableProgress(true);
    int64_t byteCount = 0;
    Utf8PieceReader reader;
    while (ReceivedCode() == kDataCode) {
        answerBody += reader.Add(Payload().data(), TextLength(Payload()));
        // Bytes that begin no character decode to one each: the text itself is judged too.
        if (!FitsTextCap(answerBody.GetLength()))
            return refusePastCap();
        byteCount += static_cast<int64_t>(Payload().size());
        SetProgress(ProgressPercent(byteCount, total));
        if (!receiveWithinCap()) {
            if (AnswerRefused())
                return refusePastCap();
            answerBody += reader.Finish();
            ShowStatus(2, GetMessage(kMsgErrorReceivingAnswer), true);
            EnableProgress(false);
            Disconnect();
            return 22;
        }
    }
    answerBody += reader.Finish();
    EnableProgress(false);
    if (!FitsTextCap(answerBody.GetLength()))
        return refusePastCap();
    if (ReceivedCode() != kDataEndCode)
        return FailRequest(kMsgInvalidAnswer, 23);
    const CString end = PayloadUtf8();
    if (end.IsEmpty()) {
        status = kDefaultHttpStatus;
        statusText.Empty();
        answerHeaders.Empty();
    } else {
        status = StringToInt(GetDelimitedField(end, 0, kSyncFieldSeparator));
        statusText = GetDelimitedField(end, 1, kSyncFieldSeparator);
        answerHeaders = GetDelimitedField(end, 2, kSyncFieldSeparator);
    }
    ShowStatus(2, GetMessage(kMsgReceivedAnswer), false);
    if (byteCount != total)
        return FailRequest(kMsgErrorReceivingAnswer, 22);
    const int ended = EndCommunication();
    Disconnect();
    return ended;
}

// ---- The relayed request ------------------------------------------------------------------------

int SyncClient::RelayRawRequest(const CString& url, const std::vector<unsigned char>& request,
                                const CString& certificateFile, const CString& passphrase,
                                std::vector<unsigned char>& answer, int& answerLength, unsigned char connect)
{
    if (connect != 0) {
        if (Kind() < 1 || Kind() > 4)
            return 1;
        if (const int connected = OpenRequestConnection())
            return connected;
    }
    // The passphrase goes as it is: the server opens the certificate with it.
    const CString s(kSyncFieldSeparator);
    if (!SendFrame(kRelayTargetCode, url + s + certificateFile + s + passphrase, 1)) {
        Disconnect();
        return 21;
    }
    if (!WriteFrame(kRelayBytesCode, request, Tries())) {
        Disconnect();
        return 22;
    }
    if (!ReceiveFrame())
        return FailRequest(kMsgErrorReceivingAnswer, 23);
    if (ReceivedCode() != kWebAnswerCode)
        return FailRequest(kMsgInvalidAnswer, 24);
    const CString announced = PayloadUtf8();
    if (StartsWith(announced, u"NOTOK"))
        return EndRefused(*this, announced);

    ShowStatus(2, GetMessage(kMsgReceivingAnswer), false);
    const int64_t total = StringToInt(announced.Mid(2));
    answer.clear();
    answerLength = 0;
    if (total < 0 || total > ConfiguredMaxRelayAnswer()) {
        // No buffer for a size the device cannot hold; the server's data is not read.
        ShowStatus(2, GetMessage(kMsgInvalidAnswer), true);
        Disconnect();
        return 28;
    }
    answer.assign(static_cast<size_t>(total) + 1, 0);
    answerLength = static_cast<int>(total);
    int64_t position = 0;
    // Each data frame is held to what is left of the announced total as it arrives: the
    // byte past it ends the receive (and the link), so no frame of more is waited for or
    // taken whole. The other frames keep the data watch of one payload.
    const auto receiveData = [&] {
        LinkChannel::PayloadWatch payload =
            AnswerWatch(static_cast<uint64_t>(std::max<int64_t>(m_channel->MaxPayload(), 0)), AnswerReading::Data);
        return ReceiveFrame([this, payload, left = total - position, seen = int64_t{0}](
                                const unsigned char* bytes, size_t count, bool first) mutable {
            seen = (first ? 0 : seen) + static_cast<int64_t>(count);
            return (seen <= left || m_channel->ArrivingCode() != kDataCode) && payload(bytes, count, first);
        });
    };
    const auto moreThanAnnounced = [&] {
        // Nothing of it goes past the buffer's end.
        ShowStatus(2, GetMessage(kMsgErrorReceivingAnswer), true);
        EnableProgress(false);
        Disconnect();
        return 28;
    };
    if (!receiveData())
        return AnswerRefused() ? moreThanAnnounced() : FailRequest(kMsgErrorReceivingAnswer, 25);
    EnableProgress(true);
    while (ReceivedCode() == kDataCode) {
        const auto size = static_cast<int64_t>(Payload().size());
        if (size > total - position)
            return moreThanAnnounced();
        if (size > 0)
            std::memcpy(answer.data() + position, Payload().data(), static_cast<size_t>(size));
        position += size;
        SetProgress(ProgressPercent(position, total));
        if (!receiveData()) {
            if (AnswerRefused())
                return moreThanAnnounced();
            ShowStatus(2, GetMessage(kMsgErrorReceivingAnswer), true);
            EnableProgress(false);
            Disconnect();
            return 26;
        }
    }
    EnableProgress(false);
    if (ReceivedCode() != kDataEndCode)
        return FailRequest(kMsgInvalidAnswer, 27);
    ShowStatus(2, GetMessage(kMsgReceivedAnswer), false);
    if (position != total)
        return FailRequest(kMsgErrorReceivingAnswer, 28);
    answer[static_cast<size_t>(position)] = 0;
    const int ended = EndCommunication();
    Disconnect();
    return ended;
}

}  // namespace synclink
