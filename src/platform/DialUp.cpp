// The dial-up service: the host's (DialUpHost.cpp), unless a test has installed the
// stand-in kept here: a phone book, the active connections with their handles, the
// scripted outcome of the next dial and the log of the calls.
#include "platform/DialUp.h"

#include "platform/DialUpHost.h"

#include <deque>
#include <mutex>

namespace platform::dialup {
namespace {

// An entry with connected false is still listed, enumerated and given a status; only HangUp or a
// reset removes it.
struct Connection {
    ConnectionHandle handle = 0;
    CString entryName;
    bool connected = false;
};

struct Service {
    std::mutex lock;
    std::vector<CString> phoneBook;
    std::vector<Connection> connections;
    std::deque<std::pair<DialOutcome, std::uint32_t>> outcomes;
    std::vector<std::string> log;
    // Incremented before use, so the first handle is 0x101, logged in decimal as 257. Install
    // leaves it alone, so a handle from before a reset is not issued again and answers
    // kInvalidHandle.
    ConnectionHandle nextHandle = 0x100;
    bool installed = false;  // the stand-in answers in place of the host
};

Service& TheService()
{
    static Service service;
    return service;
}

// The limit itself still passes: an entry name of 20 characters is accepted, one of 21 refused.
bool TooLong(const CString& text, int limit) { return text.GetLength() > limit; }

// Empties the stand-in and puts it in place of the host's service, or takes it away.
void Install(bool standIn)
{
    Service& service = TheService();
    const std::lock_guard guard(service.lock);
    service.installed = standIn;
    service.phoneBook.clear();
    service.connections.clear();
    service.outcomes.clear();
    service.log.clear();
}

}  // namespace

std::uint32_t Dial(const DialParameters& parameters, ConnectionHandle& handle)
{
    Service& service = TheService();
    std::unique_lock guard(service.lock);
    if (!service.installed) {
        // Released before the host is called, so a slow dial does not hold up other threads that
        // need this lock.
        guard.unlock();
        return host::Dial(parameters, handle);
    }
    // Logged before the checks, so refused dials appear too. The password must stay out of this
    // text.
    service.log.push_back("Dial " + parameters.entryName.ToUtf8() + " " + parameters.phoneNumber.ToUtf8() + " " +
                          parameters.userName.ToUtf8());
    // Returning here leaves the scripted outcome in its queue for the next dial.
    if (TooLong(parameters.entryName, kMaxEntryName) || TooLong(parameters.phoneNumber, kMaxPhoneNumber) ||
        TooLong(parameters.callbackNumber, kMaxCallbackNumber) || TooLong(parameters.userName, kMaxUserName) ||
        TooLong(parameters.password, kMaxPassword) || TooLong(parameters.domain, kMaxDomain))
        return kParameterTooLong;
    bool known = false;
    for (const CString& name : service.phoneBook)
        known = known || name == parameters.entryName;
    auto outcome = std::make_pair(DialOutcome::Connect, kSuccess);
    // Taken before the phone book result is acted on: a dial of an unknown entry also uses up one
    // scripted outcome.
    if (!service.outcomes.empty()) {
        outcome = service.outcomes.front();
        service.outcomes.pop_front();
    }
    if (!known)
        return kCannotFindPhoneBookEntry;
    if (outcome.first == DialOutcome::Fail)
        return outcome.second;
    // Reached by Connect and FailWithHandle. The latter returns its error but still sets the
    // handle and lists an unconnected entry, which stays until it is hung up. Dialling the same
    // entry twice lists two connections.
    handle = ++service.nextHandle;
    service.connections.push_back({handle, parameters.entryName, outcome.first == DialOutcome::Connect});
    return outcome.first == DialOutcome::Connect ? kSuccess : outcome.second;
}

std::uint32_t HangUp(ConnectionHandle handle)
{
    Service& service = TheService();
    std::unique_lock guard(service.lock);
    if (!service.installed) {
        guard.unlock();
        return host::HangUp(handle);
    }
    service.log.push_back("HangUp " + std::to_string(handle));
    for (auto it = service.connections.begin(); it != service.connections.end(); ++it) {
        if (it->handle == handle) {
            // Erasing invalidates the iterator, so the loop must end here. A second hang-up of the
            // same handle finds nothing and gives kInvalidHandle.
            service.connections.erase(it);
            return kSuccess;
        }
    }
    return kInvalidHandle;
}

std::uint32_t EnumConnections(ConnectionEntry* entries, std::uint32_t& bufferSize, std::uint32_t& count)
{
    Service& service = TheService();
    std::unique_lock guard(service.lock);
    if (!service.installed) {
        guard.unlock();
        return host::EnumConnections(entries, bufferSize, count);
    }
    service.log.push_back("Enum " + std::to_string(bufferSize));
    // The first record is read whatever bufferSize says, so even a call that only asks for the
    // size needs one record with its size field set.
    if (entries == nullptr || entries[0].size != kConnectionRecordSize)
        return kInvalidSize;
    count = static_cast<std::uint32_t>(service.connections.size());
    // Counted in platform records, not in sizeof(ConnectionEntry). With two connections and a
    // bufferSize of 52, needed is 104: the call sets bufferSize to 104 and count to 2, and fills
    // no entry.
    const std::uint32_t needed = count * kConnectionRecordSize;
    if (needed > bufferSize) {
        bufferSize = needed;
        return kBufferTooSmall;
    }
    for (std::uint32_t i = 0; i < count; ++i)
        entries[i] = {kConnectionRecordSize, service.connections[i].handle, service.connections[i].entryName};
    return kSuccess;
}

std::uint32_t GetConnectStatus(ConnectionHandle handle, std::uint32_t statusSize, std::uint32_t& state)
{
    Service& service = TheService();
    std::unique_lock guard(service.lock);
    if (!service.installed) {
        guard.unlock();
        return host::GetConnectStatus(handle, statusSize, state);
    }
    service.log.push_back("Status " + std::to_string(handle));
    if (statusSize != kStatusRecordSize)
        return kInvalidSize;
    // A listed but unconnected handle is a successful query with kStateDisconnected; state stays
    // untouched when the handle is unknown.
    for (const Connection& connection : service.connections) {
        if (connection.handle == handle) {
            state = connection.connected ? kStateConnected : kStateDisconnected;
            return kSuccess;
        }
    }
    return kInvalidHandle;
}

void ResetService()
{
    Install(true);
}

void AddPhoneBookEntry(const CString& name)
{
    Service& service = TheService();
    const std::lock_guard guard(service.lock);
    service.installed = true;
    service.phoneBook.push_back(name);
}

void ScriptNextDial(DialOutcome outcome, std::uint32_t error)
{
    Service& service = TheService();
    const std::lock_guard guard(service.lock);
    service.installed = true;
    // Outcomes queue up, one per dial in call order. The error is ignored for Connect, where Dial
    // returns kSuccess.
    service.outcomes.emplace_back(outcome, error);
}

ConnectionHandle SetConnection(const CString& name, bool connected)
{
    Service& service = TheService();
    const std::lock_guard guard(service.lock);
    service.installed = true;
    // An entry already listed keeps its handle and only changes state; the phone book is not
    // consulted.
    for (Connection& connection : service.connections) {
        if (connection.entryName == name) {
            connection.connected = connected;
            return connection.handle;
        }
    }
    const ConnectionHandle handle = ++service.nextHandle;
    service.connections.push_back({handle, name, connected});
    return handle;
}

bool IsConnected(const CString& name)
{
    Service& service = TheService();
    const std::lock_guard guard(service.lock);
    // While the host's service is in use this list is empty, so the answer is false.
    for (const Connection& connection : service.connections)
        if (connection.entryName == name && connection.connected)
            return true;
    return false;
}

void UseHostService()
{
    // This clears the log as well, so CallLog has to be read first.
    Install(false);
}

std::vector<std::string> CallLog()
{
    Service& service = TheService();
    const std::lock_guard guard(service.lock);
    return service.log;
}

}  // namespace platform::dialup
