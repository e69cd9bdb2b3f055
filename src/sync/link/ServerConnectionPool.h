// The server connection pool: up to eight numbered links (slots 0 to 7) to the PC
// synchronisation server, each with an open remote database session, lent to the data
// sources that read remote tables. An idle session with the same parameters is reused
// without any exchange. Slots share ownership of their links with the call that uses
// them, so closing all connections never frees a link under its user: that user's call
// fails cleanly and the stale slot number then gives -200.
#pragma once

#include "runtime/DataSource.h"
#include "sync/link/ServerLink.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>

namespace synclink {

// Result codes of the pool (distinct from the link's own).
inline constexpr int kPoolBadSlot = -100;    // slot number outside 0 to 7
inline constexpr int kPoolEmptySlot = -200;  // the slot holds no link
inline constexpr int kPoolNoFreeSlot = -300; // every slot is in use
inline constexpr int kPoolSlotCount = 8;

// Gives the device identification text; asked at the first open.
using DeviceIdSource = std::function<CString()>;

class ServerConnectionPool : public RemoteConnectionPool {
public:
    // The device identification comes from GetDeviceIdText("3.0.0") unless the owner
    // gives another source; nothing is asked before the first open.
    explicit ServerConnectionPool(DeviceIdSource deviceId = {});
    // Deletes the links without ending their sessions.
    ~ServerConnectionPool() override;
    ServerConnectionPool(const ServerConnectionPool&) = delete;
    ServerConnectionPool& operator=(const ServerConnectionPool&) = delete;

    // RemoteConnectionPool.
    int Open(int32_t& slot, const RemoteConnectionProfile& profile, CString& error) override;
    int Execute(int32_t slot, const CString& sql) override;
    void ReleaseSlot(int32_t slot) override;
    CString GetLastError(int32_t slot) override;
    int MoveFirst(int32_t slot) override;
    int MoveNext(int32_t slot) override;
    int IsEOF(int32_t slot) override;
    int32_t GetRowCount(int32_t slot) override;
    int32_t GetColumnCount(int32_t slot) override;
    CString GetField(int32_t slot, int32_t column) override;
    DetachedResult DetachResult(int32_t slot) override;

    // Ends every session ("16", "90") and empties every slot, lent or not. A slot that
    // was lent gives -200 to its user, answers "at end" to its cursor and is lent again
    // once that user has released it.
    void CloseAll();
    // The server's date and time over a link of its own: the empty text and the answer,
    // else the reason.
    CString GetServerDateTime(const ServerLinkSettings& settings, int terminalNumber, const CString& deviceDescriptor,
                              CString& answer);

    // The terminal identification the pool's sessions send (after the first open).
    CString TerminalId();
    // Whether slot i is lent, or closed under a user that has not released it (checks).
    bool InUse(int32_t slot);
    bool HoldsLink(int32_t slot);

private:
    // The link of a slot for one call; null for a bad or empty slot.
    std::shared_ptr<ServerLink> LinkOf(int32_t slot);
    // The slot for a request, lent under the lock; reused tells that it holds a connected
    // session with these parameters. -1 when every slot is lent.
    int32_t FindSlot(const ServerLinkSettings& settings, const DatabaseProfile& profile, bool& reused);

    std::mutex m_lock;  // the slots and the in-use flags
    std::array<std::shared_ptr<ServerLink>, kPoolSlotCount> m_slots;
    std::array<bool, kPoolSlotCount> m_inUse{};
    // Set by CloseAll for a slot that was lent: its user still holds the number and
    // will release it; until then the slot is not lent again.
    std::array<bool, kPoolSlotCount> m_staleHolder{};
    DeviceIdSource m_deviceIdSource;
    std::once_flag m_deviceIdOnce;
    CString m_deviceId;
    CString m_clientId = kClientDatabase;
};

}  // namespace synclink
