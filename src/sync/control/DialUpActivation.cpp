// Bringing up the profile's dial-up entry before a TCP link is used, and hanging up
// exactly the connection that was dialled (never one that was already up).
#include "platform/DialUp.h"
#include "sync/transfer/SynchronizationDialog.h"

#include <vector>

namespace dialup = platform::dialup;

bool SynchronizationDialog::IsRasConnectionActive()
{
    std::vector<dialup::ConnectionEntry> entries(1);
    std::uint32_t bufferSize = dialup::kConnectionRecordSize;
    std::uint32_t count = 0;
    const std::uint32_t first = dialup::EnumConnections(entries.data(), bufferSize, count);
    if (!((first == dialup::kSuccess || first == dialup::kBufferTooSmall || first == dialup::kNotEnoughMemory) &&
          count > 0))
        return false;
    entries.assign(count, dialup::ConnectionEntry{});
    bufferSize = count * dialup::kConnectionRecordSize;
    if (dialup::EnumConnections(entries.data(), bufferSize, count) != dialup::kSuccess)
        return false;
    for (std::uint32_t i = 0; i < count && i < entries.size(); ++i) {
        if (entries[i].entryName == profile.connection) {
            std::uint32_t state = 0;
            return dialup::GetConnectStatus(entries[i].handle, dialup::kStatusRecordSize, state) == dialup::kSuccess &&
                   state == dialup::kStateConnected;
        }
    }
    return false;
}

bool SynchronizationDialog::ActivateSyncConnection()
{
    if (profile.connection.IsEmpty())
        return true;
    profile.connectionManager = u"2";
    alreadyConnected = IsRasConnectionActive();
    if (alreadyConnected)
        return true;
    dialup::DialParameters parameters;
    parameters.entryName = profile.connection;
    parameters.phoneNumber = profile.phone;
    parameters.userName = profile.user;
    parameters.password = profile.password;
    // A text longer than its record field would be cut, and a cut entry name could dial
    // another entry: nothing is dialled.
    if (parameters.entryName.GetLength() > dialup::kMaxEntryName ||
        parameters.phoneNumber.GetLength() > dialup::kMaxPhoneNumber ||
        parameters.userName.GetLength() > dialup::kMaxUserName ||
        parameters.password.GetLength() > dialup::kMaxPassword) {
        dialHandle = 0;
        return false;
    }
    dialHandle = 0;
    if (dialup::Dial(parameters, dialHandle) != dialup::kSuccess) {
        if (dialHandle != 0)
            dialup::HangUp(dialHandle);
        dialHandle = 0;
        return false;
    }
    return true;
}

bool SynchronizationDialog::DeactivateSyncConnection()
{
    if (profile.connection.IsEmpty() || alreadyConnected)
        return true;
    if (dialHandle == 0)
        return true;  // nothing was dialled
    return dialup::HangUp(dialHandle) == dialup::kSuccess;
}

void SynchronizationDialog::HangUpDialled()
{
    if (profile.linkKind == u"3" && !profile.connection.IsEmpty() && !alreadyConnected && dialHandle != 0)
        dialup::HangUp(dialHandle);
}
