// The service requests "60" of the sync client, each one connection: the payload of its
// sub-code with the scrambled password, the "61" answer read as UTF-8, a refusal
// ("NOTOK") or the list, the record or the acceptance, then the end of communication.
#include "sync/link/SyncClientServices.h"

#include "sync/link/RequestFieldKey.h"
#include "sync/link/SyncClient.h"

#include "foundation/Conversions.h"
#include "foundation/StringCipher.h"
#include "foundation/TextSearch.h"
#include "foundation/Tokenizer.h"
#include "runtime/TextLimits.h"

#include <cstdint>
#include <string>
#include <utility>

namespace synclink {
namespace {

constexpr const char* kServiceRequestCode = "60";
constexpr const char* kServiceAnswerCode = "61";
constexpr char16_t kEntrySeparator = u'\x0002';
constexpr char16_t kNumberSeparator = u'\x0003';

bool IsRefusal(const CString& answer)
{
    return answer.Left(5) == CString(u"NOTOK");
}

// Opens the connection, sends "60" with the sub-code, the scrambled password and the
// further fields, and reads the "61" answer: 0 with the answer, else the result
// (kAnswerPastCap when a text of the answer passed the cap on texts as it came;
// `separators` are the bytes that end the answer's texts).
int ServiceExchange(SyncClient& client, const CString& subCode, const CString& password, const CString& fields,
                    CString& answer, std::string separators = std::string(1, '\x08'))
{
    if (client.Kind() < 1 || client.Kind() > 4)
        return 1;
    CString fieldKey;
    CString keyError;
    if (!ReadRequestFieldKey(fieldKey, keyError)) {
        // The server reads the password with the same key: nothing can go without it.
        client.SetLastError(keyError);
        return 21;
    }
    if (const int connected = client.OpenRequestConnection())
        return connected;
    // The scrambled password is decimal digits only, so the low-byte form loses nothing.
    CString payload = subCode + CString(kSyncFieldSeparator) + ScrambleText(password, fieldKey, true);
    if (subCode != CString(u"2"))
        payload += CString(kSyncFieldSeparator) + fields;
    if (!client.SendMessage(kServiceRequestCode, payload)) {
        client.Disconnect();
        return 21;
    }
    bool pastCap = false;
    if (!client.ReceiveTextAnswer(std::move(separators), pastCap)) {
        if (pastCap)
            return kAnswerPastCap;
        client.Disconnect();
        return 22;
    }
    if (client.ReceivedCode() != kServiceAnswerCode) {
        client.Disconnect();
        return 23;
    }
    answer = client.PayloadUtf8();
    return 0;
}

// A refusal of sub-codes "2" to "4": the server's message becomes the last error text.
int EndRefused(SyncClient& client, const CString& answer)
{
    client.EndCommunication();
    client.Disconnect();
    // Set after the end of communication, whose own failure text would replace it.
    client.SetLastError(answer.Mid(6));
    return -1;
}

// Ends the communication after an answer and closes the link.
int EndAndClose(SyncClient& client)
{
    const int ended = client.EndCommunication();
    client.Disconnect();
    return ended;
}

}  // namespace

int ServiceFieldIndex(int number)
{
    for (size_t i = 0; i < kServiceFieldNumbers.size(); ++i)
        if (kServiceFieldNumbers[i] == number)
            return static_cast<int>(i);
    return -1;
}

int SyncClient::ServiceRequest2(const CString& password, CString& list, int& count)
{
    CString answer;
    if (const int result = ServiceExchange(*this, u"2", password, CString(), answer))
        return result;
    if (IsRefusal(answer))
        return EndRefused(*this, answer);
    list = GetDelimitedField(answer, 1, kSyncFieldSeparator);
    count = list.IsEmpty() ? 0 : CountChar(list, kEntrySeparator) + 1;
    return EndAndClose(*this);
}

int SyncClient::ServiceRequest3(const CString& password, const CString& key, ServiceFieldTexts& fields)
{
    CString answer;
    if (const int result = ServiceExchange(*this, u"3", password, key, answer, std::string("\x08\x02\x03")))
        return result;
    if (IsRefusal(answer))
        return EndRefused(*this, answer);
    const CString record = GetDelimitedField(answer, 1, kSyncFieldSeparator);
    // One pass over the record: each entry is taken where the last one ended.
    int start = -1;
    int end = 0;
    while (start < 0 || end < record.GetLength()) {
        const CString entry = NextDelimitedPartByChar(record, kEntrySeparator, start, end);
        if (entry.IsEmpty())
            break;
        const int index = ServiceFieldIndex(StringToInt(GetDelimitedField(entry, 0, kNumberSeparator)));
        if (index >= 0)
            fields[static_cast<size_t>(index)] = GetDelimitedField(entry, 1, kNumberSeparator);
    }
    return EndAndClose(*this);
}

int SyncClient::ServiceRequest4(const CString& password, const CString& key, const ServiceFieldFlags& write,
                                const ServiceFieldTexts& fields)
{
    CString list;
    for (size_t i = 0; i < kServiceFieldNumbers.size(); ++i)
        if (write[i] != 0)
            list += CString(kEntrySeparator) + IntToString(kServiceFieldNumbers[i]) + CString(kNumberSeparator) +
                    fields[i];
    CString answer;
    if (const int result =
            ServiceExchange(*this, u"4", password, key + CString(kSyncFieldSeparator) + list.Mid(1), answer))
        return result;
    if (IsRefusal(answer))
        return EndRefused(*this, answer);
    return EndAndClose(*this);
}

int SyncClient::ServiceRequest5(const CString& password, const CString& key, const CString& type,
                                const CString& value, int& accepted)
{
    const CString s(kSyncFieldSeparator);
    CString answer;
    if (const int result = ServiceExchange(*this, u"5", password, key + s + TerminalId() + s + type + s + value, answer))
        return result;
    // A refusal here is the answer, not a failure: no error text.
    accepted = IsRefusal(answer) ? 0 : 1;
    return EndAndClose(*this);
}

}  // namespace synclink
