// What the root page keeps for the system's messages while a project runs: the watcher
// of the network and wake-up notifications (the named events, the messages that belong
// to them and `WatcherThread`, which posts those messages to the current page), the
// router through which the top-window message redirector reaches the current page, and
// the clearing of notifications left from earlier runs. The handling of the messages
// themselves is the page's (PageSystemMessages.cpp).
#pragma once

#include "platform/CString.h"
#include "platform/HostSystemEvents.h"
#include "platform/Threads.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Types.h"
#include "runtime/MessageRedirector.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AppState;
class CMyFormDlg;

// Page window messages of the system's notifications and of device drivers.
constexpr ui::UINT kVoiceResultMessage = ui::WM_USER + 4;        // 1028
constexpr ui::UINT kMonitorCharacterMessage = ui::WM_USER + 5;   // 1029
constexpr ui::UINT kTrayCallbackMessage = ui::WM_USER + 6;       // 1030
constexpr ui::UINT kNetConnectMessage = ui::WM_USER + 7;         // 1031
constexpr ui::UINT kNetDisconnectMessage = ui::WM_USER + 8;      // 1032
constexpr ui::UINT kWakeupMessage = ui::WM_USER + 9;             // 1033
constexpr ui::UINT kBaracodaDataMessage = ui::WM_USER + 10;      // 1034
constexpr ui::UINT kScanTriggerMessage = ui::WM_USER + 16;       // 1040
constexpr ui::UINT kPsionScanMessage = ui::WM_USER + 17;         // 1041
constexpr ui::UINT kGpiEventMessage = ui::WM_USER + 18;          // 1042
constexpr ui::UINT kRfidTagFoundMessage = ui::WM_USER + 19;      // 1043
constexpr ui::UINT kScanApiDataMessage = ui::WM_USER + 21;       // 1045
constexpr ui::UINT kDeviceLinkDataMessage = ui::WM_USER + 23;    // 1047
constexpr ui::UINT kMovePageHomeMessage = ui::WM_USER + 25;      // 1049
constexpr ui::UINT kM3ScanDataMessage = ui::WM_USER + 26;        // 1050
// The refresh requests (1125 to 1127) are the refresh commands' (PageRefresh.h).
constexpr ui::UINT kM3ScannerMessage = 33118;

// What an RFID reader's thread sends with 1043 (wParam: the address of this record,
// lParam: kRfidTagValuesMarker): the tag's values and the targets they go into (the
// RFIDAPI32 inventory gives identifier, RSSI and antenna; the NUR stream identifier, RSSI,
// scaled RSSI and frequency). The page stores them (no execution context; the identifier
// as text, the others as numbers; an empty target stores nothing) and then raises
// OnRFIDTagFound; a tag whose run was stopped before the page took it (`withdrawn` set) is
// dropped. A 1043 without the marker only raises the event.
struct RfidTagValues {
    CString tagIdTarget;
    CString rssiTarget;
    CString antennaTarget;
    CString tagId;
    CString rssi;
    CString antenna;
    const std::atomic<bool>* withdrawn = nullptr;
    CString scaledRssiTarget;
    CString frequencyTarget;
    CString scaledRssi;
    CString frequency;
};
constexpr ui::LPARAM kRfidTagValuesMarker = 0x52464944;  // "RFID"

// The scan messages whose handling the scanner drivers bring: SCNAPI scan request ended
// (1035), Intermec scan queued (1036), Unitech scan (1037), decoder library scan (1038), DecodeAPI result
// (1039), Psion scan carried by the message (1041), BHT scan ready (1044), ScanAPI scan (1045), device link scan
// (1047), NDSI scan (1048), Nordic ID scan (1051), bbappapi scan ready (1726), M3 library scan (33118). The
// scanner layer fills the table when it makes its drivers; a handler answers whether it
// took the message. Without a handler 33118 is not taken and the others are consumed
// without effect.
using ScannerMessageHandler = bool (*)(CMyFormDlg& page, ui::WPARAM wParam, ui::LPARAM lParam);
constexpr ui::UINT kScannerHandledMessages[] = {1035, 1036, 1037, 1038, 1039, 1041, 1044, 1045,
                                                1047, 1048, 1051, 1726, 33118};
// False for a message outside the table.
bool SetScannerMessageHandler(ui::UINT message, ScannerMessageHandler handler);
// The page's filter step for the scanner drivers (the registered trigger messages): it
// sees every message the page filters, before the page's own tests; true when the message
// was a driver's own and goes no further (the page consumes it), false when it takes its
// normal course. Null removes it.
using ScannerMessageFilter = bool (*)(CMyFormDlg& page, const ui::MSG& msg);
void SetScannerMessageFilter(ScannerMessageFilter filter);
ScannerMessageFilter GetScannerMessageFilter();
// A driver whose scan message number is its own and may change (the PM decode scanner's
// result message, 0 while it is closed): it sees every message that is none of the
// page's own; the page leaves such a message unhandled. Null removes it.
using ScannerOtherMessageHandler = void (*)(CMyFormDlg& page, ui::UINT message, ui::WPARAM wParam,
                                            ui::LPARAM lParam);
void SetScannerOtherMessageHandler(ScannerOtherMessageHandler handler);

// The voice layer's part of the page: the root page's set-up as it opens (false ends
// the page with 0) and as it is destroyed, and the recognition result message (1028).
struct VoiceServices {
    bool (*rootPageOpened)(CMyFormDlg& page) = nullptr;
    void (*rootPageClosed)(CMyFormDlg& page) = nullptr;
    void (*recognitionResult)(CMyFormDlg& page) = nullptr;
};
void SetVoiceServices(const VoiceServices& services);
const VoiceServices& GetVoiceServices();

// The named events of the notifications and of the watcher's end.
inline constexpr const char16_t* kNetConnectEventName = u"QUORVEL_EVENT_NET_CONNECT";
inline constexpr const char16_t* kNetDisconnectEventName = u"QUORVEL_EVENT_NET_DISCONNECT";
inline constexpr const char16_t* kWakeupEventName = u"QUORVEL_EVENT_WAKEUP";
inline constexpr const char16_t* kThreadStopEventName = u"QUORVEL_EVENT_THREAD_STOP";

// The notification events by kind, in the order the root page registers them.
enum class NotificationKind { NetConnect, NetDisconnect, Wakeup, Stop };
constexpr size_t kNotificationKindCount = 4;

// Stops the network packet logging driver (control code 2) and then the capture-port
// driver (1001), as the root page's end and command 98 do; their results are not looked
// at (a driver that was never started, or is missing, answers with a failure).
void StopNetlogDrivers();

// Clears every user notification whose application text is the named-event path of the
// network connect, network disconnect or wake-up event (case ignored): those a root page
// of an earlier run registered.
void RemoveStaleNotifications();

// The root page's watched events and `WatcherThread`. The thread waits for any of them;
// an event with a message is reset and its message posted (wParam and lParam 0) to the
// window held in `targetWindow` (the current page's); the stop event (message 0) ends the
// thread. The owner starts it once and stops it (or the destructor does). The host is
// watched for the events (HostSystemEvents.h) from WatchHost to Stop.
class PageWatcher {
public:
    explicit PageWatcher(const std::atomic<uint64_t>& targetWindow) : m_targetWindow(targetWindow) {}
    ~PageWatcher();
    PageWatcher(const PageWatcher&) = delete;
    PageWatcher& operator=(const PageWatcher&) = delete;

    // Appends an event with the message that belongs to it (0 for the stop event); at
    // most four. Only before Start.
    void Watch(NotificationKind kind, std::shared_ptr<platform::Event> event, ui::UINT message);
    int WatchedCount() const { return static_cast<int>(m_events.size()); }
    ui::UINT WatchedMessage(int position) const { return m_messages[static_cast<size_t>(position)]; }
    // The event of a kind; null when none is held.
    platform::Event* NotificationEvent(NotificationKind kind) const;

    // Starts watching the host for the network events, the wake-up or both, before the
    // notifications are registered; the host's state is read before it returns. Once.
    void WatchHost(bool network, bool wakeup);
    // False when the host's source of the kind (the routing socket for the network
    // events, the system bus for the wake-up) was asked for and could not be opened.
    bool HostWatches(NotificationKind kind) const;
    // What the host's watch could not do, in order.
    std::vector<std::string> HostProblems() const;

    // Starts WatcherThread; false when the system cannot start it.
    bool Start();
    bool IsRunning() const { return m_thread.IsRunning(); }
    // Sets the stop event (the thread ends at its next look).
    void SignalStop();
    // Sets the stop event, waits for the thread to end and lets go of the events.
    void Stop();

private:
    void WatcherThread();

    const std::atomic<uint64_t>& m_targetWindow;
    std::vector<std::shared_ptr<platform::Event>> m_events;  // wait order
    std::vector<ui::UINT> m_messages;
    std::array<std::shared_ptr<platform::Event>, kNotificationKindCount> m_byKind;
    platform::Thread m_thread;
    std::unique_ptr<platform::HostSystemEvents> m_host;
    bool m_hostNetwork = false;  // asked for
    bool m_hostWakeup = false;
};

// How the top-window message redirector reaches the pages: messages for the page go to
// the application state's current page (the innermost open page), so a nested page gets
// the driver messages while it is open. The root page installs one for the run; it
// takes itself out of the application state when it goes.
class PageMessageRouter : public RedirectedMessageTarget {
public:
    explicit PageMessageRouter(AppState& state) : m_state(state) {}
    ~PageMessageRouter() override;
    PageMessageRouter(const PageMessageRouter&) = delete;
    PageMessageRouter& operator=(const PageMessageRouter&) = delete;

    // Makes this router the one the redirector calls.
    void Install();
    ui::LRESULT DispatchSystemMessage(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    // The scan-trigger hot keys: the current page's hot-key handling (0 without a page).
    ui::LRESULT HandleHotKey(int hotKeyId, ui::LPARAM lParam) override;

private:
    AppState& m_state;
};

// What the page does with a finished block of monitored text (message 1029). The
// default is the page's monitor event (RaiseFormMonitorEvent: stored into the monitor
// target, then S_(1) for the focused Input or Table, else the page), which the program
// keeps; tests install a recorder. An empty handler brings the default back.
using MonitorBlockHandler = void (*)(CMyFormDlg& page, const CString& text);
void SetMonitorBlockHandler(MonitorBlockHandler handler);
