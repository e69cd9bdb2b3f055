// The page's system messages: `CMyFormDlg::DispatchSystemMessage` (what drivers, the
// system and the watcher tell a page, turned into stored values and page events), the
// direct sends of `CMyFormDlg::DefWindowProc`, scanned data for the page or its focused
// Input, and the root page's services: the network logging drivers' start and stop, the
// tray icon, the registration of the network and wake-up notifications with their named
// events, the watcher thread (which watches the host for those events while it runs) and
// the router that hands the redirector's messages to the current page. Drivers that have
// not joined the runtime yet leave their rows consuming the message without effect.
#include "pages/CMyFormDlg.h"

#include "actions/CommandTable.h"
#include "actions/DeviceDriverCalls.h"
#include "actions/RaiseEvent.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/Conversions.h"
#include "foundation/TextEscapes.h"
#include "pages/ControlContainer.h"
#include "pages/PagePlanes.h"
#include "pages/PagesInternal.h"
#include "platform/HostSystemEvents.h"
#include "platform/Notifications.h"
#include "platform/Resources.h"
#include "platform/Threads.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/NotifyIcon.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "runtime/AppState.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"

#include <array>
#include <iterator>
#include <atomic>
#include <memory>
#include <string>

namespace {

// At most this many notifications are looked at when stale ones are cleared.
constexpr size_t kMaximumNotifications = 256;

// Monitor encodings of message 1029.
constexpr int kMonitorUtf16 = 2;
constexpr int kMonitorUtf8 = 4;
constexpr int kMonitorUtf7 = 5;

// One notification the root page registers when it has actions for its page event.
struct NotificationRegistration {
    PageEvent event;
    uint32_t systemEvent;
    const char16_t* eventName;
    ui::UINT message;
    NotificationKind kind;
    const char16_t* failure;
};

constexpr NotificationRegistration kRegistrations[] = {
    {PageEvent::OnNetConnect, platform::kNotificationEventNetConnect, kNetConnectEventName, kNetConnectMessage,
     NotificationKind::NetConnect, u"Error creating event NOTIFICATION_EVENT_NET_CONNECT!"},
    {PageEvent::OnNetDisconnect, platform::kNotificationEventNetDisconnect, kNetDisconnectEventName,
     kNetDisconnectMessage, NotificationKind::NetDisconnect,
     u"Error creating event NOTIFICATION_EVENT_NET_DISCONNECT!"},
    {PageEvent::OnWakeup, platform::kNotificationEventWakeup, kWakeupEventName, kWakeupMessage,
     NotificationKind::Wakeup, u"Error creating event NOTIFICATION_EVENT_WAKEUP!"},
};

void RaiseMonitorEventOnPage(CMyFormDlg& page, const CString& text)
{
    RaiseFormMonitorEvent(page, text);
}

std::atomic<MonitorBlockHandler> g_monitorBlockHandler{RaiseMonitorEventOnPage};

constexpr size_t kScannerHandlerCount = std::size(kScannerHandledMessages);
std::array<std::atomic<ScannerMessageHandler>, kScannerHandlerCount> g_scannerHandlers{};
std::atomic<ScannerMessageFilter> g_scannerFilter{nullptr};
std::atomic<ScannerOtherMessageHandler> g_scannerOtherHandler{nullptr};

// The table position of a scanner message; the count for any other message.
size_t ScannerHandlerPosition(ui::UINT message)
{
    size_t position = 0;
    while (position < kScannerHandlerCount && kScannerHandledMessages[position] != message)
        ++position;
    return position;
}

// The bytes of a text whose units each stand for one byte (the inverse of widening).
std::string UnitsToBytes(const CString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.GetLength()));
    for (char16_t unit : text.Str())
        bytes.push_back(static_cast<char>(unit & 0xFF));
    return bytes;
}

// An icon of the decoded picture, its transparent pixels masked; null for none.
ui::HICON IconFromImage(const std::optional<platform::DecodedImage>& image)
{
    return image ? ui::CreateIconFromPicture(image->width, image->height, image->pixels) : nullptr;
}

// The project icon's size modes (the icon module's): shown as the small or large icon.
constexpr int kProjectIconSmall = 1;
constexpr int kProjectIconLarge = 2;

// The tray icon's picture: the project's icon, else the program's own icon 128.
ui::HICON MakeTrayIcon(const AppState& state)
{
    if (state.projectIcon.icon)
        if (const ui::HICON icon = IconFromImage(platform::DecodeIconImage(*state.projectIcon.icon)))
            return icon;
    if (const platform::ModuleHandle program = platform::GetExecutableResources())
        if (const auto image = platform::LoadIconImage(program, platform::ResourceId(uint16_t{128}), 16, 16))
            return IconFromImage(platform::DecodeIconImage(*image));
    return nullptr;
}

}  // namespace

// ---- Stale notifications, the watcher and the router --------------------------------

void RemoveStaleNotifications()
{
    std::vector<platform::NotificationHandle> handles;
    if (!platform::GetUserNotificationHandles(handles, kMaximumNotifications))
        return;
    const CString path(platform::kNamedEventsPath);
    for (platform::NotificationHandle handle : handles) {
        platform::NotificationTrigger trigger;
        if (!platform::GetUserNotification(handle, trigger) || trigger.application.IsEmpty())
            continue;
        for (const NotificationRegistration& registration : kRegistrations) {
            if (trigger.application.CompareNoCase(path + registration.eventName) == 0) {
                platform::ClearUserNotification(handle);
                break;
            }
        }
    }
}

PageWatcher::~PageWatcher()
{
    const platform::RunEndNoUnwinding noUnwinding;
    Stop();
}

void PageWatcher::Watch(NotificationKind kind, std::shared_ptr<platform::Event> event, ui::UINT message)
{
    if (!event || m_events.size() >= kNotificationKindCount || m_thread.Joinable())
        return;
    m_events.push_back(event);
    m_messages.push_back(message);
    m_byKind[static_cast<size_t>(kind)] = std::move(event);
}

platform::Event* PageWatcher::NotificationEvent(NotificationKind kind) const
{
    return m_byKind[static_cast<size_t>(kind)].get();
}

void PageWatcher::WatchHost(bool network, bool wakeup)
{
    if (m_host || m_thread.Joinable() || (!network && !wakeup))
        return;
    m_hostNetwork = network;
    m_hostWakeup = wakeup;
    m_host = std::make_unique<platform::HostSystemEvents>(network, wakeup);
}

bool PageWatcher::HostWatches(NotificationKind kind) const
{
    switch (kind) {
    case NotificationKind::NetConnect:
    case NotificationKind::NetDisconnect: return !m_hostNetwork || (m_host && m_host->WatchesNetwork());
    case NotificationKind::Wakeup: return !m_hostWakeup || (m_host && m_host->WatchesWakeup());
    default: return true;
    }
}

std::vector<std::string> PageWatcher::HostProblems() const
{
    return m_host ? m_host->Problems() : std::vector<std::string>();
}

bool PageWatcher::Start()
{
    // Without its stop event the thread could never be ended.
    if (m_events.empty() || !m_byKind[static_cast<size_t>(NotificationKind::Stop)])
        return false;
    return m_thread.Start([this](std::stop_token) { WatcherThread(); });
}

void PageWatcher::SignalStop()
{
    if (platform::Event* stop = NotificationEvent(NotificationKind::Stop))
        stop->Set();
}

void PageWatcher::Stop()
{
    SignalStop();
    m_thread.Join();
    m_host.reset();
    m_events.clear();
    m_messages.clear();
    m_byKind = {};
}

void PageWatcher::WatcherThread()
{
    std::vector<platform::WaitableObject*> objects;
    for (const auto& event : m_events)
        objects.push_back(event.get());
    for (;;) {
        const uint32_t result = platform::WaitForMultipleObjects(objects, false, platform::kInfinite);
        const uint32_t position = result - platform::kWaitObject0;
        if (position >= objects.size())
            continue;
        m_events[position]->Reset();
        const ui::UINT message = m_messages[position];
        if (message == 0)
            return;
        ui::PostMessage(ui::HWND::FromValue(m_targetWindow.load()), message, 0, 0);
    }
}

PageMessageRouter::~PageMessageRouter()
{
    if (m_state.redirectedRootPage == this)
        m_state.redirectedRootPage = nullptr;
}

void PageMessageRouter::Install()
{
    m_state.redirectedRootPage = this;
}

ui::LRESULT PageMessageRouter::DispatchSystemMessage(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    if (CMyFormDlg* page = GetCurrentPage(&m_state))
        page->DispatchSystemMessage(message, wParam, lParam);
    return 1;
}

ui::LRESULT PageMessageRouter::HandleHotKey(int hotKeyId, ui::LPARAM lParam)
{
    CMyFormDlg* page = GetCurrentPage(&m_state);
    return page != nullptr ? page->OnScanTriggerHotKey(hotKeyId, lParam) : 0;
}

namespace {
VoiceServices g_voiceServices;
}

void SetVoiceServices(const VoiceServices& services) { g_voiceServices = services; }
const VoiceServices& GetVoiceServices() { return g_voiceServices; }

bool SetScannerMessageHandler(ui::UINT message, ScannerMessageHandler handler)
{
    const size_t position = ScannerHandlerPosition(message);
    if (position == kScannerHandlerCount)
        return false;
    g_scannerHandlers[position].store(handler);
    return true;
}

void SetScannerMessageFilter(ScannerMessageFilter filter)
{
    g_scannerFilter.store(filter);
}

ScannerMessageFilter GetScannerMessageFilter()
{
    return g_scannerFilter.load();
}

void SetScannerOtherMessageHandler(ScannerOtherMessageHandler handler)
{
    g_scannerOtherHandler.store(handler);
}

void SetMonitorBlockHandler(MonitorBlockHandler handler)
{
    g_monitorBlockHandler.store(handler != nullptr ? handler : RaiseMonitorEventOnPage);
}

// ---- The root page's services ----------------------------------------------------------

void CMyFormDlg::StartRootServices()
{
    if (appState == nullptr)
        return;
    m_messageRouter = std::make_unique<PageMessageRouter>(*appState);
    m_messageRouter->Install();
    StartNetlogDriver();
}

void CMyFormDlg::StartRootNotifications()
{
    if (appState == nullptr)
        return;
    AddTrayIcon();
    RegisterSystemNotifications();
}

void StopNetlogDrivers()
{
    CString ignored;
    CallNetLogDriver(kNetLogStop, nullptr, 0, ignored);
    CallCxPortDriver(kCxPortStop, ignored);
}

void CMyFormDlg::AddTrayIcon()
{
    if (!eventFlags.IsSet(PageEvent::OnSysTrayClick) || m_trayIconAdded)
        return;
    m_trayIcon = MakeTrayIcon(*appState);
    ui::NOTIFYICONDATA data;
    data.hWnd = GetSafeHwnd();
    data.uID = kTrayIconId;
    data.uFlags = ui::NIF_MESSAGE | ui::NIF_ICON | ui::NIF_TIP;
    data.uCallbackMessage = kTrayCallbackMessage;
    data.hIcon = m_trayIcon;
    const CString& tip = appState->mainProjectName;
    for (int i = 0; i < tip.GetLength() && i < ui::kNotifyIconTipLength; ++i)
        data.szTip[i] = tip[i];
    m_trayWindow = data.hWnd;
    m_trayIconAdded = ui::Shell_NotifyIcon(ui::NIM_ADD, &data) != ui::FALSE;
    if (!m_trayIconAdded && m_trayIcon != nullptr) {
        ui::DestroyIcon(m_trayIcon);
        m_trayIcon = nullptr;
    }
}

void CMyFormDlg::SetPageIcon()
{
    if (appState == nullptr || !appState->projectIcon.icon)
        return;
    const int mode = appState->projectIcon.size;
    if (mode != kProjectIconSmall && mode != kProjectIconLarge)
        return;
    const ui::HICON icon = IconFromImage(platform::DecodeIconImage(*appState->projectIcon.icon));
    if (icon == nullptr)
        return;
    ReleasePageIcon();
    m_pageIcon = icon;
    ui::SendMessage(GetSafeHwnd(), ui::WM_SETICON, mode == kProjectIconSmall ? ui::ICON_SMALL : ui::ICON_BIG,
                    reinterpret_cast<ui::LPARAM>(icon));
}

void CMyFormDlg::ReleasePageIcon()
{
    if (m_pageIcon != nullptr)
        ui::DestroyIcon(m_pageIcon);
    m_pageIcon = nullptr;
}

void CMyFormDlg::RemoveTrayIcon()
{
    if (m_trayIconAdded) {
        ui::NOTIFYICONDATA data;
        data.hWnd = m_trayWindow;
        data.uID = kTrayIconId;
        ui::Shell_NotifyIcon(ui::NIM_DELETE, &data);
        m_trayIconAdded = false;
    }
    if (m_trayIcon != nullptr) {
        ui::DestroyIcon(m_trayIcon);
        m_trayIcon = nullptr;
    }
}

void CMyFormDlg::StartNetlogDriver()
{
    if (ProjectUsesNetlog(*this) == 0)
        return;
    // The drivers are hosted in the process (DriverHost.h): nothing is copied to the
    // device's Windows folder. Each step runs only when the one before it worked; their
    // error texts are not shown.
    CString ignored;
    if (CallCxPortDriver(kCxPortStart, ignored) && CallNetLogDriver(kNetLogStart, nullptr, 0, ignored))
        CallNetLogDriver(kNetLogWindow, nullptr, 4, ignored);
}

void CMyFormDlg::RegisterSystemNotifications()
{
    RemoveStaleNotifications();
    auto watcher = std::make_unique<PageWatcher>(appState->watchedPageWindow);
    // The host's sources of the events: a registration whose source cannot be opened
    // (the routing socket, the system bus) fails as one the system refuses.
    watcher->WatchHost(eventFlags.IsSet(PageEvent::OnNetConnect) || eventFlags.IsSet(PageEvent::OnNetDisconnect),
                       eventFlags.IsSet(PageEvent::OnWakeup));
    for (const NotificationRegistration& registration : kRegistrations) {
        if (!eventFlags.IsSet(registration.event))
            continue;
        platform::NotificationTrigger trigger;
        trigger.type = platform::kNotificationTypeEvent;
        trigger.event = registration.systemEvent;
        trigger.application = CString(platform::kNamedEventsPath) + registration.eventName;
        const platform::NotificationHandle handle = platform::SetUserNotification(trigger);
        if (handle != 0)
            platform::CloseNotificationHandle(handle);
        if (handle == 0 || !watcher->HostWatches(registration.kind))
            ui::MessageBox(GetSafeHwnd(), registration.failure, CString(), ui::MB_OK);
        // Watched even when the registration failed (the system then never sets it).
        watcher->Watch(registration.kind, platform::CreateEvent(true, false, registration.eventName),
                       registration.message);
    }
    if (watcher->WatchedCount() == 0)
        return;
    watcher->Watch(NotificationKind::Stop, platform::CreateEvent(true, false, kThreadStopEventName), 0);
    watcher->Start();
    m_watcher = std::move(watcher);
}

void CMyFormDlg::SignalRootServicesStop()
{
    if (m_watcher)
        m_watcher->SignalStop();
}

void CMyFormDlg::StopRootServices()
{
    if (m_watcher)
        m_watcher->Stop();
    m_watcher.reset();
}

// ---- Messages ---------------------------------------------------------------------------

void CMyFormDlg::StoreMonitorCharacter(ui::LPARAM lParam)
{
    if (appState == nullptr)
        return;
    AppState& state = *appState;
    const auto bits = static_cast<uint32_t>(lParam);
    const char16_t unit =
        static_cast<char16_t>(state.monitorEncoding == kMonitorUtf16 ? (bits & 0xFFFF) : (bits & 0xFF));
    if (unit != 0) {
        state.monitorBuffer += unit;
        return;
    }
    state.monitorBlockComplete = true;
    if (state.monitorHold)
        return;
    CString block = state.monitorBuffer;
    state.monitorBuffer.Empty();
    if (state.monitorEncoding == kMonitorUtf8 || state.monitorEncoding == kMonitorUtf7) {
        // Each unit holds one byte as it came: the bytes are decoded as they were sent.
        const std::string bytes = UnitsToBytes(block);
        const int count = static_cast<int>(bytes.size());
        if (count == 0)
            block.Empty();
        else
            block = state.monitorEncoding == kMonitorUtf8 ? Utf8ToString(bytes.data(), count)
                                                         : Utf7ToString(bytes.data(), count);
    }
    g_monitorBlockHandler.load()(*this, block);
}

bool CMyFormDlg::DispatchSystemMessage(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    const auto raiseIfSet = [this](PageEvent event) {
        if (eventFlags.IsSet(event))
            RaisePageEvent(event);
    };
    switch (message) {
    case kMonitorCharacterMessage: StoreMonitorCharacter(lParam); return true;
    case kNetConnectMessage: raiseIfSet(PageEvent::OnNetConnect); return true;
    case kNetDisconnectMessage: raiseIfSet(PageEvent::OnNetDisconnect); return true;
    case kWakeupMessage: raiseIfSet(PageEvent::OnWakeup); return true;
    case kBaracodaDataMessage: {
        if (appState != nullptr) {
            const std::vector<uint8_t>& buffer = appState->baracodaData;
            CString data;
            for (size_t i = 0; i < static_cast<size_t>(wParam) && i < buffer.size(); ++i)
                data += static_cast<char16_t>(buffer[i]);
            AssignToReference(*this, appState->baracodaDataTarget, data, true, true, nullptr);
        }
        const std::weak_ptr<const void> lifetime = LifetimeToken();
        if (eventFlags.IsSet(PageEvent::OnBaracodaScanned))
            RaisePageEvent(PageEvent::OnBaracodaScanned);
        else if (!lifetime.expired())
            RaiseOnScanned();
        return true;
    }
    case kScanTriggerMessage: {
        // Compared as the 32-bit unsigned numbers the trigger driver sends.
        const auto first = static_cast<uint32_t>(wParam);
        const auto second = static_cast<uint32_t>(lParam);
        if (first > second)
            raiseIfSet(PageEvent::ScanTriggerPressed);
        else if (first < second)
            raiseIfSet(PageEvent::ScanTriggerReleased);
        return true;
    }
    // The Psion scan: the scanner layer stores what the message carries first.
    case kPsionScanMessage:
        if (const ScannerMessageHandler handler = g_scannerHandlers[ScannerHandlerPosition(message)].load())
            handler(*this, wParam, lParam);
        else
            RaiseOnScanned();
        return true;
    case kGpiEventMessage: raiseIfSet(PageEvent::GPIEvent); return true;
    case kMovePageHomeMessage:
        ui::SetWindowPos(GetSafeHwnd(), ui::HWND(), 0, 0, 0, 0, ui::SWP_NOSIZE | ui::SWP_NOZORDER);
        return false;
    case kM3ScanDataMessage: {
        // wParam is the text made for this message (the window layer frees it after the
        // handler), lParam the symbology as a signed number.
        const auto* text = reinterpret_cast<const CString*>(wParam);
        if (appState != nullptr) {
            AssignToReference(*this, appState->scanDataTarget, text != nullptr ? *text : CString(), true, true,
                              nullptr);
            AssignToReference(*this, appState->scanTypeTarget, IntToString(static_cast<int32_t>(lParam)), true,
                              false, nullptr);
        }
        RaiseOnScanned();
        return true;
    }
    // The scanner drivers' scan messages: handled by the scanner layer's table.
    case ui::WM_USER + 11:
    case ui::WM_USER + 12:
    case ui::WM_USER + 13:
    case ui::WM_USER + 14:
    case ui::WM_USER + 15:
    case ui::WM_USER + 20:
    case kScanApiDataMessage:
    case kDeviceLinkDataMessage:
    case ui::WM_USER + 24:
    case ui::WM_USER + 27:
    case ui::WM_USER + 702:
        if (const ScannerMessageHandler handler = g_scannerHandlers[ScannerHandlerPosition(message)].load())
            handler(*this, wParam, lParam);
        return true;
    // The M3 library's scan: taken only while an M3 engine is active.
    case kM3ScannerMessage:
        if (const ScannerMessageHandler handler = g_scannerHandlers[ScannerHandlerPosition(message)].load())
            return handler(*this, wParam, lParam);
        return false;
    case kVoiceResultMessage:
        if (g_voiceServices.recognitionResult != nullptr)
            g_voiceServices.recognitionResult(*this);
        return true;
    // The PM scanner's result message is 0 while no PM scanner is open, so 31607 is any
    // other message: the driver sees it and it stays unhandled.
    default:
        if (const ScannerOtherMessageHandler handler = g_scannerOtherHandler.load())
            handler(*this, message, wParam, lParam);
        return false;
    }
}

ui::LRESULT CMyFormDlg::DefWindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    switch (message) {
    case kRfidTagFoundMessage:
        if (lParam == kRfidTagValuesMarker && wParam != 0) {
            const auto* tag = reinterpret_cast<const RfidTagValues*>(wParam);
            if (tag->withdrawn != nullptr && tag->withdrawn->load())
                break;
            // The values first, then the event whose actions read them.
            AssignToReference(*this, tag->tagIdTarget, tag->tagId, true, true, nullptr);
            if (!tag->rssiTarget.IsEmpty())
                AssignToReference(*this, tag->rssiTarget, tag->rssi, true, false, nullptr);
            if (!tag->antennaTarget.IsEmpty())
                AssignToReference(*this, tag->antennaTarget, tag->antenna, true, false, nullptr);
            if (!tag->scaledRssiTarget.IsEmpty())
                AssignToReference(*this, tag->scaledRssiTarget, tag->scaledRssi, true, false, nullptr);
            if (!tag->frequencyTarget.IsEmpty())
                AssignToReference(*this, tag->frequencyTarget, tag->frequency, true, false, nullptr);
        }
        if (eventFlags.IsSet(PageEvent::OnRFIDTagFound))
            RaiseRfidTagFound();
        break;
    default: break;
    }
    return ui::Dialog::DefWindowProc(message, wParam, lParam);
}

void CMyFormDlg::RaiseOnScanned()
{
    const ui::HWND focus = ui::GetFocus();
    if (focus && m_controls != nullptr) {
        for (ControlBase* control : m_controls->Controls()) {
            ui::Window* window = control->GetWindow();
            if (control->type != static_cast<int32_t>(ControlType::Input) || window == nullptr ||
                window->GetSafeHwnd() != focus)
                continue;
            if (control->HasEvent(u"S_(6)")) {
                RaiseEvent(*this, pageId, control->id, CString(u"S_(6)"),
                           CString(u"Input::OnScanned (") + control->name + u") <<",
                           CString(u"Input::OnScanned (") + control->name + u") >>", nullptr, true);
                return;
            }
            break;
        }
    }
    if (eventFlags.IsSet(PageEvent::OnScanned))
        RaisePageEvent(PageEvent::OnScanned);
}
