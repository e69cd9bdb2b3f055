// The service requests through the server ("60" with the sub-codes 2 to 5): each reads
// the profile, dials its entry for a TCP link, runs one request on a sync client built
// for it alone, hangs up what it dialled and reports in the holder's error fields.
#include "foundation/Conversions.h"
#include "runtime/AppState.h"
#include "runtime/TextLimits.h"
#include "sync/control/CommClientDialog.h"
#include "sync/link/ServerLink.h"
#include "sync/link/SyncClient.h"
#include "sync/transfer/SynchronizationDialog.h"

#include <functional>

namespace {

// Location codes for the three points where a request can fail. The profile code ends in a
// semicolon because the location left by the profile reader is appended to it; the other two are
// used as they stand.
struct RequestCodes {
    const char16_t* profile;
    const char16_t* dialUp;
    const char16_t* request;
};

// Turns the callback's convention round: the callback gives 0 for success, while this returns 1
// for success and 0 for every failure, with the details left in the holder.
int RunServiceRequest(SynchronizationDialog& holder, const RequestCodes& codes, const CString& prefix,
                      const std::function<int(synclink::SyncClient&)>& request)
{
    if (!holder.ReadSyncProfile(prefix)) {
        // Puts this request's code in front of the location already set, so a reader's "x" becomes
        // "3.81;x" for request 2. The error number and text stay as the reader left them.
        holder.errorLocation = CString(codes.profile) + holder.errorLocation;
        return 0;
    }
    // Only link kind "3" dials here; for other kinds the activation call is skipped by the short
    // circuit.
    if (holder.profile.linkKind == u"3" && !holder.ActivateSyncConnection()) {
        holder.SetFailure(-18, u"Error activating connection: " + holder.profile.connection, codes.dialUp);
        return 0;
    }
    const CommClientParameters p = sync_control::CommonParameters(holder);
    synclink::SyncClientSettings settings = sync_control::ClientSettings(p);
    settings.incomingFolder = p.incomingFolder;
    settings.outgoingFolder = p.outgoingFolder;
    settings.statusControl1 = 0;
    settings.statusControl2 = 0;
    int result = 0;
    CString message;
    {
        // The inner block destroys the client before the line is hung up, so its error text has to
        // be copied out first.
        synclink::SyncClient client(*holder.appState, settings);
        result = request(client);
        message = client.LastError();
    }
    // Comes before the result is looked at, so that success and both failure paths below release
    // the connection.
    holder.HangUpDialled();
    if (result == 0)
        return 1;
    if (result == synclink::kAnswerPastCap) {
        holder.SetFailure(kTextTooLongError, kTextTooLongMessage, kTextTooLongLocation);
        return 0;
    }
    // differs: error-texts-without-secrets
    for (const CString* secret : {&holder.profile.password, &holder.profile.makerPassword})
        if (!secret->IsEmpty())
            message.Replace(*secret, CString(u"***"));
    // A result of 7 with the text "abc" is reported as error -19, "(7) abc".
    holder.SetFailure(-19, u"(" + IntToString(result) + u") " + message, codes.request);
    return 0;
}

}  // namespace

// The lambda may capture by reference because it runs before this call returns. If the profile or
// dialling fails it never runs, and list and count keep the caller's values.
int SynchronizationDialog::SyncActionServiceRequest2(const CString& password, CString& list, int& count,
                                                     const CString& prefix)
{
    return RunServiceRequest(*this, {u"3.81;", u"3.82", u"3.83"}, prefix, [&](synclink::SyncClient& client) {
        return client.ServiceRequest2(password, list, count);
    });
}

int SynchronizationDialog::SyncActionServiceRequest3(const CString& password, const CString& entry,
                                                     std::array<CString, 17>& fields, const CString& prefix)
{
    return RunServiceRequest(*this, {u"3.84;", u"3.85", u"3.86"}, prefix, [&](synclink::SyncClient& client) {
        return client.ServiceRequest3(password, entry, fields);
    });
}

// Both arrays are passed on unchanged, and their type fixes them at 17 elements.
int SynchronizationDialog::SyncActionServiceRequest4(const CString& password, const CString& entry,
                                                     const std::array<unsigned char, 17>& send,
                                                     const std::array<CString, 17>& values, const CString& prefix)
{
    return RunServiceRequest(*this, {u"3.87;", u"3.88", u"3.89"}, prefix, [&](synclink::SyncClient& client) {
        return client.ServiceRequest4(password, entry, send, values);
    });
}

// The return value covers only the request's result code; accepted is handed to the client
// separately and stays untouched when an earlier step fails.
int SynchronizationDialog::SyncActionServiceRequest5(const CString& password, const CString& entry,
                                                     const CString& type, const CString& value, int& accepted,
                                                     const CString& prefix)
{
    return RunServiceRequest(*this, {u"3.90;", u"3.91", u"3.92"}, prefix, [&](synclink::SyncClient& client) {
        return client.ServiceRequest5(password, entry, type, value, accepted);
    });
}
