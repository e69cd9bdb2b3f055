// The pool's slot choice, its lent links and the close of all connections.
#include "sync/link/ServerConnectionPool.h"

#include "platform/Threads.h"
#include "runtime/DeviceIdentity.h"

#include <algorithm>

namespace synclink {
namespace {

// Lends server links by slot number. Open has FindSlot choose and mark a slot, then either reuses
// the link there or opens a new session and stores it; the calls that follow fetch the link
// through LinkOf, and ReleaseSlot gives the slot back but leaves its link for a later Open. The
// slots and their two marks, in use and stale holder, are shared under m_lock, while sessions are
// opened, used and closed outside it. CloseAll empties the slots and turns in-use marks into stale
// ones, which block a slot until its former user releases it.
constexpr int kDeviceIdCalls = 99;          // calls while the identification is empty
constexpr uint32_t kDeviceIdPauseMs = 100;  // between two of them

// Has to pass before a slot becomes an array index: the -1 of a failed Open, cast to size_t, would
// be a huge one.
bool ValidSlot(int32_t slot)
{
    return slot >= 0 && slot < kPoolSlotCount;
}

CString TrimmedRight(CString text)
{
    text.TrimRight();
    return text;
}

}  // namespace

// An empty source is replaced by the device's own identifier, so TerminalId can call it without a
// test.
ServerConnectionPool::ServerConnectionPool(DeviceIdSource deviceId) : m_deviceIdSource(std::move(deviceId))
{
    if (!m_deviceIdSource)
        m_deviceIdSource = [] { return GetDeviceIdText(kDeviceIdVersion); };
}

ServerConnectionPool::~ServerConnectionPool() = default;

CString ServerConnectionPool::TerminalId()
{
    // One thread asks for the identifier and others wait until it is done; the result, even an
    // empty one, is kept for the life of the pool.
    std::call_once(m_deviceIdOnce, [this] {
        // A device whose identifier is not ready yet gets a few seconds; an empty one
        // is used as it is.
        for (int call = 1; call <= kDeviceIdCalls; ++call) {
            m_deviceId = m_deviceIdSource();
            // The last call leaves before the pause, so 99 calls make at most 98 pauses, about 9.8
            // seconds in all.
            if (!m_deviceId.IsEmpty() || call == kDeviceIdCalls)
                break;
            platform::Sleep(kDeviceIdPauseMs);
        }
    });
    return TerminalIdFromDeviceId(m_deviceId);
}

// Returns a shared copy, so the link outlives a CloseAll that empties the slot meanwhile. It takes
// m_lock, which is not recursive, so it must not be called with that lock held.
std::shared_ptr<ServerLink> ServerConnectionPool::LinkOf(int32_t slot)
{
    if (!ValidSlot(slot))
        return nullptr;
    std::lock_guard<std::mutex> guard(m_lock);
    return m_slots[static_cast<size_t>(slot)];
}

bool ServerConnectionPool::InUse(int32_t slot)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return ValidSlot(slot) && (m_inUse[static_cast<size_t>(slot)] || m_staleHolder[static_cast<size_t>(slot)]);
}

bool ServerConnectionPool::HoldsLink(int32_t slot)
{
    return LinkOf(slot) != nullptr;
}

// Takes the first free-to-use slot whose link is the same and connected. Otherwise it prefers the
// same link broken, then an empty slot or a broken link to elsewhere, then a working link to
// elsewhere. With slot 0 empty, slot 1 connected elsewhere and slot 2 the same but broken, it
// chooses 2. Returns -1 when every slot is marked.
int32_t ServerConnectionPool::FindSlot(const ServerLinkSettings& settings, const DatabaseProfile& profile,
                                       bool& reused)
{
    reused = false;
    std::shared_ptr<ServerLink> ended;  // a session replaced here ends outside the lock
    int32_t chosen = -1;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        int32_t sameButBroken = -1;
        int32_t free = -1;
        int32_t busyElsewhere = -1;
        for (int32_t i = 0; i < kPoolSlotCount; ++i) {
            if (m_inUse[static_cast<size_t>(i)] || m_staleHolder[static_cast<size_t>(i)])
                continue;
            const std::shared_ptr<ServerLink>& link = m_slots[static_cast<size_t>(i)];
            if (!link) {
                if (free < 0)
                    free = i;
                continue;
            }
            const bool same = link->IsSameLink(settings, profile);
            const bool connected = link->IsConnected() != 0;
            if (same && connected) {
                // Marked under the same lock as the search, so two callers cannot get one slot.
                m_inUse[static_cast<size_t>(i)] = true;
                reused = true;
                return i;
            }
            if (same) {
                if (sameButBroken < 0)
                    sameButBroken = i;
            } else if (!connected) {
                if (free < 0)
                    free = i;
            } else if (busyElsewhere < 0) {
                busyElsewhere = i;
            }
        }
        // A working session to another server is given up last, when nothing cheaper to replace is
        // left.
        chosen = sameButBroken >= 0 ? sameButBroken : free >= 0 ? free : busyElsewhere;
        if (chosen < 0)
            return -1;
        m_inUse[static_cast<size_t>(chosen)] = true;
        // The slot is empty from here until Open stores its new link; the mark keeps it from being
        // chosen in between.
        ended = std::move(m_slots[static_cast<size_t>(chosen)]);
        m_slots[static_cast<size_t>(chosen)].reset();
    }
    if (ended)
        ended->CloseSession();
    return chosen;
}

// Returns 0 with slot set. Without a free slot, slot and error stay unchanged; a session that
// fails to open sets slot to -1 and passes on the link's result and error.
int ServerConnectionPool::Open(int32_t& slot, const RemoteConnectionProfile& profile, CString& error)
{
    ServerLinkSettings settings;
    settings.kind = static_cast<int>(LinkKind::Tcp);
    settings.port = profile.serverPort;
    // Trailing blanks are cut before FindSlot, so the comparison with existing links and a new
    // session work with the same texts.
    settings.server = TrimmedRight(profile.serverAddress);
    settings.timeout = profile.timeout;
    settings.tries = profile.tries;
    settings.wait = profile.wait;
    settings.password = TrimmedRight(profile.communicationPassword);
    settings.cipher = profile.encryptedLink;
    DatabaseProfile database;
    database.type = profile.profileType;
    database.dataSourceName = TrimmedRight(profile.dataSourceName);
    database.databaseName = TrimmedRight(profile.databaseName);
    database.user = TrimmedRight(profile.user);
    database.password = TrimmedRight(profile.password);
    database.olp = profile.olpValue;
    database.dataSourceName2 = TrimmedRight(profile.serverName);
    database.port = profile.databasePort;
    database.connectionString = TrimmedRight(profile.connectionString);
    database.ltm = profile.ltmFlag;
    database.rtm = profile.rtmFlag;

    bool reused = false;
    const int32_t chosen = FindSlot(settings, database, reused);
    if (chosen < 0)
        return kPoolNoFreeSlot;
    if (reused) {
        slot = chosen;
        return 0;
    }
    ServerIdentity identity;
    identity.clientId = m_clientId;
    identity.terminalNumber = profile.terminalCode;
    identity.deviceDescriptor = TrimmedRight(profile.clientVersion);
    identity.terminalId = TerminalId();
    // The in-use flag keeps other threads away from the slot while the session opens.
    auto link = std::make_shared<ServerLink>();
    link->SetSqlGuard(profile.sqlInjectionOn);
    const int result = link->OpenDatabaseSession(settings, identity, database, &error);
    // Taken only after the session attempt, so other slots stay usable while it runs.
    std::lock_guard<std::mutex> guard(m_lock);
    if (result != 0) {
        // The caller gets -1, which ReleaseSlot ignores, so the mark has to be cleared here.
        m_inUse[static_cast<size_t>(chosen)] = false;
        slot = -1;
        return result;
    }
    m_slots[static_cast<size_t>(chosen)] = std::move(link);
    slot = chosen;
    return 0;
}

// Reconnects a dropped link before running the statement; if that fails, its code is returned and
// the statement is not sent.
int ServerConnectionPool::Execute(int32_t slot, const CString& sql)
{
    if (!ValidSlot(slot))
        return kPoolBadSlot;
    const std::shared_ptr<ServerLink> link = LinkOf(slot);
    if (!link)
        return kPoolEmptySlot;
    if (!link->IsConnected()) {
        if (const int reconnected = link->Reconnect(nullptr))
            return reconnected;
    }
    return link->ExecuteRemoteSql(sql);
}

void ServerConnectionPool::ReleaseSlot(int32_t slot)
{
    if (!ValidSlot(slot))
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    // The release of a user whose slot was closed under it frees that slot for the next
    // open, never the slot of a later user.
    if (m_staleHolder[static_cast<size_t>(slot)])
        m_staleHolder[static_cast<size_t>(slot)] = false;
    else
        m_inUse[static_cast<size_t>(slot)] = false;
}

CString ServerConnectionPool::GetLastError(int32_t slot)
{
    const std::shared_ptr<ServerLink> link = LinkOf(slot);
    return link ? link->GetLastErrorText() : CString();
}

int ServerConnectionPool::MoveFirst(int32_t slot)
{
    const std::shared_ptr<ServerLink> link = LinkOf(slot);
    return link ? link->MoveFirst() : 0;
}

int ServerConnectionPool::MoveNext(int32_t slot)
{
    const std::shared_ptr<ServerLink> link = LinkOf(slot);
    return link ? link->MoveNext() : 0;
}

// LinkOf has released m_lock before it is taken again below; holding it across both would
// deadlock.
int ServerConnectionPool::IsEOF(int32_t slot)
{
    const std::shared_ptr<ServerLink> link = LinkOf(slot);
    if (link)
        return link->IsEOF();
    if (!ValidSlot(slot))
        return 0;
    // A slot closed under its user is at its end for that user: a reader looping until
    // the end stops there instead of reading an empty slot for ever.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_staleHolder[static_cast<size_t>(slot)] ? 1 : 0;
}

int32_t ServerConnectionPool::GetRowCount(int32_t slot)
{
    if (!ValidSlot(slot))
        return kPoolBadSlot;
    const std::shared_ptr<ServerLink> link = LinkOf(slot);
    return link ? link->GetRowCount() : kPoolEmptySlot;
}

int32_t ServerConnectionPool::GetColumnCount(int32_t slot)
{
    if (!ValidSlot(slot))
        return kPoolBadSlot;
    const std::shared_ptr<ServerLink> link = LinkOf(slot);
    return link ? link->GetColumnCount() : kPoolEmptySlot;
}

CString ServerConnectionPool::GetField(int32_t slot, int32_t column)
{
    const std::shared_ptr<ServerLink> link = LinkOf(slot);
    return link ? link->GetField(column) : CString();
}

DetachedResult ServerConnectionPool::DetachResult(int32_t slot)
{
    const std::shared_ptr<ServerLink> link = LinkOf(slot);
    if (!link)
        return DetachedResult();
    // The counts are read before the rows are handed over, because RemoteResult::Detach clears its
    // rows and RowsHeld then gives 0.
    const int32_t rows = link->GetRowCount();
    const int32_t columns = link->GetColumnCount();
    const auto held = static_cast<int32_t>(link->Result().RowsHeld());
    std::unique_ptr<CString[]> texts = link->DetachResult();
    if (!texts)
        return DetachedResult();
    DetachedResult table(new ResultTable);
    // Keeps the count within the array: -1, the count without a result, becomes 0, and a count
    // above the rows held becomes that number.
    table->rowCount = std::clamp(rows, 0, held);
    table->columnCount = columns;
    table->textRows = true;
    // The table takes over the array here; until this line texts still frees it if creating the
    // table throws.
    table->rowTexts = texts.release();
    return table;
}

// Empties all slots under the lock and closes the sessions after it, so other threads are not held
// up by the closing.
void ServerConnectionPool::CloseAll()
{
    std::array<std::shared_ptr<ServerLink>, kPoolSlotCount> links;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (size_t i = 0; i < links.size(); ++i) {
            links[i] = std::move(m_slots[i]);
            m_slots[i].reset();
            // Or-ing keeps a stale mark from an earlier CloseAll. A slot in use becomes stale and
            // not in use; its user's ReleaseSlot then clears the stale mark, and FindSlot can
            // choose it again.
            m_staleHolder[i] = m_staleHolder[i] || m_inUse[i];
            m_inUse[i] = false;
        }
    }
    // A link still in a user's call stays alive in that call until it returns.
    for (const std::shared_ptr<ServerLink>& link : links) {
        if (link)
            link->CloseSession();
    }
}

// Works on a link of its own, without a slot or m_lock. An empty return text means success, with
// the server's reply in answer; otherwise the text names the failed step.
CString ServerConnectionPool::GetServerDateTime(const ServerLinkSettings& settings, int terminalNumber,
                                                const CString& deviceDescriptor, CString& answer)
{
    // The caller's settings are const, so the blanks are cut from a copy.
    ServerLinkSettings trimmed = settings;
    trimmed.server.TrimRight();
    trimmed.phoneNumber.TrimRight();
    trimmed.password.TrimRight();
    trimmed.parity.TrimRight();
    trimmed.flowControl.TrimRight();
    ServerLink link;
    switch (link.RequestDateTime(trimmed, terminalNumber, deviceDescriptor, answer)) {
    case 0:
        return CString();
    case 1:
        return u"Invalid parameter!";
    case 2:
        return u"Unable to connect!";
    case 3:
        return u"Unable to establish GSM connection!";
    case 4:
        return u"Error sending request!";
    case 5:
        return u"Error receiving answer!";
    case 6:
        return u"Invalid answer!";
    default:
        return u"Unknown error!";
    }
}

}  // namespace synclink
