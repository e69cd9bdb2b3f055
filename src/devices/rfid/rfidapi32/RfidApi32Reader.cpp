// The RFIDAPI32 reader driver: the library's binding and its last error, connecting and
// disconnecting, the pre-filter, the synchronous inventory and the asynchronous one with
// its thread, which sends each tag's values to the current page and waits until the page
// has stored them and run OnRFIDTagFound. Tag access and the GPI/GPO ports are in
// RfidApi32Access.cpp.
#include "devices/rfid/rfidapi32/RfidApi32Reader.h"

#include "devices/rfid/Rfid.h"
#include "devices/scanners/ScannerFrame.h"
#include "foundation/Conversions.h"
#include "foundation/HexText.h"
#include "foundation/TextEscapes.h"
#include "pages/SystemNotifications.h"
#include "platform/ui/MessageQueue.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

namespace rfid {

// One run of the asynchronous inventory. The thread reads only what is copied here and
// the driver's reader handle and lock; the flags are shared with the UI thread.
struct InventoryRun {
    // Compared with the driver's m_currentRun on each pass of the loop. A run whose number no
    // longer matches ends itself, even when a newer run has already taken its place.
    uint64_t identity = 0;
    // The run's own share of the library keeps the module loaded while the thread still calls into
    // it, even after Unload has dropped the driver's share.
    std::shared_ptr<RfidApi32Library> library;
    std::shared_ptr<platform::Event> tagRead;
    // Manual reset: once set it stays set, so the thread sees the stop whether it is already
    // waiting or only reaches the wait later.
    platform::Event stop{true, false};
    // The event above only wakes the thread. This flag is what the loops test, and the page is
    // given a pointer to it with each tag.
    std::atomic<bool> stopRequested{false};
    // Set while the thread waits for the page to take a tag.
    std::atomic<bool> delivering{false};
    CString tagIdTarget;
    CString rssiTarget;
    CString antennaTarget;
    bool uniqueOnly = false;
    // Points at the owner's atomic and is read again for every tag, so tags follow the user from
    // page to page. Null when the driver has no owner. The owner must outlive the thread.
    std::atomic<uint64_t>* pageWindow = nullptr;
    // Declared last and therefore destroyed first, before the events, flags and texts that the
    // thread reads.
    platform::Thread thread;
};

namespace {

// Upper bound of one wait in the thread. When it passes without a tag, the loop tests again
// whether its run is still the current one.
constexpr uint32_t kTagReadWaitMs = 2000;
// Longest wait for a first tag. With no tag in the field, a synchronous inventory blocks its
// caller for about these 3 seconds.
constexpr uint32_t kSynchronousInventoryWaitMs = 3000;
constexpr uint32_t kSynchronousInventorySettleMs = 50;
constexpr uint32_t kInventoryStartSettleMs = 100;
// How long a stop waits for a thread that is not delivering to the stopping page.
constexpr uint32_t kInventoryJoinMs = 10000;
constexpr uint32_t kFilterBitOffsetBase = 32;
constexpr uint32_t kFilterAction = 2;
constexpr uint32_t kFilterMatch = 2;
// Used as the room of both texts in the error record, so it must not exceed the length of either
// array.
constexpr size_t kErrorTextUnits = 260;

// A text the library wrote into a fixed buffer: up to its terminator, never beyond.
CString BoundedWideText(const uint16_t* units, size_t room)
{
    // The bound is tested before the unit is read. A text that fills all 260 units without a
    // terminator gives 260 characters and no read past the end.
    size_t length = 0;
    while (length < room && units[length] != 0)
        ++length;
    return CString(reinterpret_cast<const char16_t*>(units), static_cast<int>(length));
}

// The values of one fetched tag record, copied while the reader lock is held.
struct FetchedTag {
    // Holds raw bytes, not text. The length is stored with them, so zero bytes inside an
    // identifier are kept.
    std::string id;
    int32_t rssi = 0;
    int32_t antenna = 0;
};

// Whether the record holds an identifier (non-empty, within the bound), copied out.
// differs: reader-lengths-bounded
bool TakeTag(const RfidTagData& record, FetchedTag& tag)
{
    // Rejecting an over-long length comes before the copy, because the length is reported by the
    // library and would otherwise decide how much memory is read.
    if (record.tagId == nullptr || record.tagIdLength == 0 || record.tagIdLength > kMaximumTagIdBytes)
        return false;
    // A copy is needed because the same record is filled again by the next fetch, and the thread
    // uses the values after it has released the reader lock.
    tag.id.assign(reinterpret_cast<const char*>(record.tagId), record.tagIdLength);
    tag.rssi = record.peakRssi;
    tag.antenna = record.antennaId;
    return true;
}

CString IdText(const std::string& id)
{
    return BytesToHex(id.data(), static_cast<int>(id.size()));
}

}  // namespace

// Creates the driver on first use and returns that same one afterwards. The cast relies on
// state.rfidApi32Reader holding nothing but an RfidApi32Reader.
RfidApi32Reader& GetRfidApi32Reader(AppState& state)
{
    if (state.rfidApi32Reader == nullptr)
        state.rfidApi32Reader = std::make_unique<RfidApi32Reader>();
    return static_cast<RfidApi32Reader&>(*state.rfidApi32Reader);
}

// Runs when the last share is dropped, which may be the driver's or that of a run still in the
// stopped list. The function pointers are dead from then on.
RfidApi32Library::~RfidApi32Library()
{
    if (module != nullptr)
        platform::FreeLibrary(module);
}

// The order matters. Disconnect stops the inventory and closes the connection, JoinAllRuns then
// waits for the threads left over, which hold a reference to this object, and only after that may
// the members go.
RfidApi32Reader::~RfidApi32Reader()
{
    Disconnect();
    JoinAllRuns();
    Unload();
}

// Counts the current run and the stopped ones not yet ended. The result can be above zero after
// StopInventory, when the stop came from the actions of the tag being delivered.
size_t RfidApi32Reader::InventoryThreadsAlive() const
{
    size_t alive = 0;
    if (m_run != nullptr && m_run->thread.IsRunning())
        ++alive;
    for (const auto& run : m_stoppedRuns)
        if (run->thread.IsRunning())
            ++alive;
    return alive;
}

// Looks at the current run only. Once StopInventory has let go of the run this is false, even if
// its thread still waits for the page.
bool RfidApi32Reader::IsDeliveringTag() const
{
    return m_run != nullptr && m_run->delivering.load();
}

// ---- Binding ----------------------------------------------------------------------------

CString RfidApi32Reader::LoadLibrary()
{
    // Dropping the old binding first means that a failed load leaves m_library null, the state the
    // other methods test for, and not a stale library.
    Unload();
    auto library = std::make_shared<RfidApi32Library>();
    library->module = platform::LoadLibrary(kRfidApi32LibraryName);
    if (library->module == nullptr)
        return u"Error loading RFIDAPI32.Dll!";
    RfidApi32Library& l = *library;
    // The declared size must equal the number of rows: a larger one would add rows with a null
    // name and target. The order of rows only decides which missing export is reported first.
    const std::array<scanners::ExportBinding, 30> exports{{
        {"RFID_GetLastErrorInfoW", reinterpret_cast<void**>(&l.getLastErrorInfo)},
        {"RFID_ConnectW", reinterpret_cast<void**>(&l.connect)},
        {"RFID_Disconnect", reinterpret_cast<void**>(&l.disconnect)},
        {"RFID_RegisterEventNotification", reinterpret_cast<void**>(&l.registerEvent)},
        {"RFID_DeregisterEventNotification", reinterpret_cast<void**>(&l.deregisterEvent)},
        {"RFID_PurgeTags", reinterpret_cast<void**>(&l.purgeTags)},
        {"RFID_PerformInventory", reinterpret_cast<void**>(&l.performInventory)},
        {"RFID_StopInventory", reinterpret_cast<void**>(&l.stopInventory)},
        {"RFID_AllocateTag", reinterpret_cast<void**>(&l.allocateTag)},
        {"RFID_DeallocateTag", reinterpret_cast<void**>(&l.deallocateTag)},
        {"RFID_GetReadTag", reinterpret_cast<void**>(&l.getReadTag)},
        {"RFID_AddPreFilter", reinterpret_cast<void**>(&l.addPreFilter)},
        {"RFID_DeletePreFilter", reinterpret_cast<void**>(&l.deletePreFilter)},
        {"RFID_Read", reinterpret_cast<void**>(&l.read)},
        {"RFID_GetLastAccessResult", reinterpret_cast<void**>(&l.getLastAccessResult)},
        {"RFID_Write", reinterpret_cast<void**>(&l.write)},
        {"RFID_WriteAccessPassword", reinterpret_cast<void**>(&l.writeAccessPassword)},
        {"RFID_WriteKillPassword", reinterpret_cast<void**>(&l.writeKillPassword)},
        {"RFID_Lock", reinterpret_cast<void**>(&l.lock)},
        {"RFID_Kill", reinterpret_cast<void**>(&l.kill)},
        {"RFID_GetReaderCapsW", reinterpret_cast<void**>(&l.getReaderCaps)},
        {"RFID_GetAntennaConfig", reinterpret_cast<void**>(&l.getAntennaConfig)},
        {"RFID_SetAntennaConfig", reinterpret_cast<void**>(&l.setAntennaConfig)},
        {"RFID_GetSingulationControl", reinterpret_cast<void**>(&l.getSingulationControl)},
        {"RFID_SetSingulationControl", reinterpret_cast<void**>(&l.setSingulationControl)},
        {"RFID_EnableGPIPort", reinterpret_cast<void**>(&l.enableGpiPort)},
        {"RFID_GetGPIState", reinterpret_cast<void**>(&l.getGpiState)},
        {"RFID_SetGPOState", reinterpret_cast<void**>(&l.setGpoState)},
        {"RFID_GetGPOState", reinterpret_cast<void**>(&l.getGpoState)},
        {"RFID_GetEventData", reinterpret_cast<void**>(&l.getEventData)},
    }};
    // Gives the index of an export that could not be found, or a negative number when all were
    // bound. An index of 2 yields "Error loading RFID_Disconnect from RFIDAPI32.dll!". On that
    // return the local share goes and its destructor frees the module.
    const int missing = scanners::BindExports(library->module, exports);
    if (missing >= 0)
        return CString(u"Error loading ") + CString::FromUtf8(exports[static_cast<size_t>(missing)].name) +
               u" from RFIDAPI32.dll!";
    // Published only when every pointer is bound, so a non-null m_library means that all its
    // functions can be called.
    m_library = std::move(library);
    return CString();
}

CString RfidApi32Reader::Unload()
{
    // A thread still running keeps its own share; the module goes with the last one.
    m_library.reset();
    return CString();
}

// Describes the most recent failure, so it has to be read before any further library call that
// might replace it. Without a library the two texts are empty and only the line break between them
// remains.
CString RfidApi32Reader::GetLastLibraryError()
{
    if (m_library == nullptr)
        return u"\r\n";
    RfidLastErrorInfo info{};
    m_library->getLastErrorInfo(m_readerHandle.load(), &info);
    return BoundedWideText(info.statusText, kErrorTextUnits) + u"\r\n" +
           BoundedWideText(info.vendorText, kErrorTextUnits);
}

CString RfidApi32Reader::Failure(const char16_t* text)
{
    return CString(text) + GetLastLibraryError();
}

// ---- Connection -------------------------------------------------------------------------

CString RfidApi32Reader::Connect(const CString& host, int32_t port, AppState* owner)
{
    m_owner = owner;
    const CString bound = LoadLibrary();
    if (!bound.IsEmpty())
        return bound;
    // An empty host is passed as a null pointer. The buffer is held in a local so that it lives
    // until the connect call has returned.
    const std::unique_ptr<char16_t[]> wideHost = host.IsEmpty() ? nullptr : StringToWideBuffer(host);
    RfidReaderHandle handle = 0;
    const uint32_t result = m_library->connect(&handle, reinterpret_cast<const uint16_t*>(wideHost.get()),
                                               static_cast<uint32_t>(port), 0, nullptr);
    if (result == RFID_CONNECTION_EXISTS)
        return u"Another Connection exists";
    if (result == RFID_HOST_NOT_RESOLVED)
        return u"Unable to resolve IP or Host Name";
    if (result != 0)
        return u"Unable to open connection with reader";
    {
        // Inventory threads compare and use the handle under this lock, so it may change only
        // while the lock is held.
        std::lock_guard<std::mutex> guard(m_readerLock);
        m_readerHandle.store(handle);
    }
    // Automatic reset: one successful wait consumes the signal. Whoever is woken must therefore
    // fetch all waiting tags, not just one.
    m_tagReadEvent = platform::CreateEvent(false, false, CString());
    m_library->registerEvent(handle, RFID_EVENT_TAG_READ, m_tagReadEvent.get());
    m_accessEndEvent = platform::CreateEvent(false, false, CString());
    m_library->registerEvent(handle, RFID_EVENT_ACCESS_END, m_accessEndEvent.get());
    // A run of the connection before ends; it is joined once it has.
    if (m_run != nullptr) {
        // The old thread is only told to stop here, not waited for. A later JoinEndedRuns or
        // JoinAllRuns collects it from the stopped list.
        m_run->stopRequested.store(true);
        m_run->stop.Set();
        m_stoppedRuns.push_back(std::move(m_run));
    }
    m_currentRun.store(0);
    m_inventoryRunning = false;
    return CString();
}

// Can be called again without a connection: the events are then null and the handle is 0, so the
// steps below have nothing left to undo. The result is always empty.
CString RfidApi32Reader::Disconnect()
{
    JoinEndedRuns();
    // Has to come before the handle is closed, since stopping, purging and deleting the filter all
    // need a live connection.
    if (m_inventoryRunning)
        StopInventory();
    const RfidReaderHandle handle = m_readerHandle.load();
    if (m_library != nullptr) {
        if (m_tagReadEvent != nullptr)
            m_library->deregisterEvent(handle, RFID_EVENT_TAG_READ);
        if (m_accessEndEvent != nullptr)
            m_library->deregisterEvent(handle, RFID_EVENT_ACCESS_END);
        if (m_gpiEvent != nullptr)
            m_library->deregisterEvent(handle, RFID_EVENT_GPI);
    }
    m_tagReadEvent.reset();
    m_accessEndEvent.reset();
    StopGpiThread();
    m_gpiEvent.reset();
    if (handle != 0) {
        // Waits until no inventory thread is inside a library call with this handle. Once 0 is
        // stored, a late thread sees the mismatch and makes no more calls with the closed handle.
        std::lock_guard<std::mutex> guard(m_readerLock);
        if (m_library != nullptr)
            m_library->disconnect(handle);
        m_readerHandle.store(0);
    }
    Unload();
    return CString();
}

// ---- Pre-filter -------------------------------------------------------------------------

bool RfidApi32Reader::SetUpPreFilter(const CString& pattern, int32_t offset, int32_t length, RfidPreFilter& filter,
                                     std::vector<uint8_t>& patternBytes, uint32_t& index)
{
    const CString text = HexToText(pattern, false);
    patternBytes.clear();
    for (char16_t unit : text.Str())
        patternBytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    // The bit count may not exceed the bytes really present. A pattern of 2 bytes allows 16 bits,
    // so a length of 24 becomes 16 and a length of -1 becomes 0.
    const int64_t mostBits = static_cast<int64_t>(patternBytes.size()) * 8;
    filter = RfidPreFilter{};
    filter.memoryBank = RFID_BANK_EPC;
    // Points into the caller's vector, which must be neither changed nor destroyed while the
    // filter is in use. That is why StartInventory passes members and ReadTags can pass locals.
    filter.pattern = patternBytes.data();
    filter.patternBitCount = static_cast<uint16_t>(std::clamp<int64_t>(length, 0, mostBits));
    // The caller counts from bit 32 of the bank: offset 0 is sent as 32 and offset 16 as 48.
    filter.bitOffset = static_cast<uint16_t>(offset + static_cast<int32_t>(kFilterBitOffsetBase));
    filter.filterAction = kFilterAction;
    filter.filterMatch = kFilterMatch;
    if (m_library->addPreFilter(m_readerHandle.load(), 0, &filter, &index) != 0) {
        patternBytes.clear();
        return false;
    }
    return true;
}

// ---- Synchronous inventory ----------------------------------------------------------------

CString RfidApi32Reader::ReadTags(CString& tagList, const CString& separator, int32_t& count, bool useFilter,
                                  const CString& filterPattern, int32_t filterOffset, int32_t filterLength,
                                  CString* rssiList, CString* antennaList)
{
    JoinEndedRuns();
    // Both kinds of inventory use the same tag queue and the same event, so running together each
    // would take tags from the other.
    if (m_inventoryRunning)
        return kInventoryRunning;
    if (m_library == nullptr)
        return u"Error allocating tag data structure!";
    const RfidReaderHandle handle = m_readerHandle.load();
    RfidTagData* record = m_library->allocateTag(handle);
    if (record == nullptr)
        return u"Error allocating tag data structure!";
    RfidPreFilter filter{};
    std::vector<uint8_t> pattern;
    uint32_t filterIndex = 0;
    if (useFilter && !SetUpPreFilter(filterPattern, filterOffset, filterLength, filter, pattern, filterIndex)) {
        // The message is built before the record is released, so that it carries the error of the
        // failed call and not the outcome of the cleanup.
        const CString message = Failure(u"Error setting filter!\r\n");
        m_library->deallocateTag(handle, record);
        return message;
    }
    // Tags left in the queue by an earlier inventory would otherwise appear in this list.
    m_library->purgeTags(handle, 0);
    if (m_library->performInventory(handle, nullptr, nullptr, nullptr, nullptr) != 0) {
        const CString message = Failure(u"Error performing inventory!\r\n");
        if (useFilter)
            m_library->deletePreFilter(handle, 0, filterIndex);
        m_library->deallocateTag(handle, record);
        return message;
    }
    // The first tag ends the wait early, and the short pause then lets further tags arrive. A
    // timeout is no error: the inventory is stopped and the list may simply be empty, with a count
    // of 0.
    if (m_tagReadEvent != nullptr &&
        platform::WaitForSingleObjectUnlessStopped(*m_tagReadEvent, kSynchronousInventoryWaitMs) == platform::kWaitObject0)
        platform::Sleep(kSynchronousInventorySettleMs);
    m_library->stopInventory(handle);

    CString tags;
    CString rssis;
    CString antennas;
    int32_t found = 0;
    while (m_library->getReadTag(handle, record) == 0) {
        FetchedTag tag;
        if (!TakeTag(*record, tag))
            continue;
        // The separator goes before each tag but the first, so three tags have two separators.
        // Rejected records are not counted, which keeps the identifier, signal and antenna lists
        // aligned by position.
        if (++found > 1) {
            tags += separator;
            rssis += separator;
            antennas += separator;
        }
        tags += IdText(tag.id);
        if (rssiList != nullptr)
            rssis += IntToString(tag.rssi);
        if (antennaList != nullptr)
            antennas += IntToString(tag.antenna);
    }
    // The results are written only here, after the last point of failure. On an error return the
    // caller's variables keep their old values.
    count = found;
    tagList = tags;
    if (rssiList != nullptr)
        *rssiList = rssis;
    if (antennaList != nullptr)
        *antennaList = antennas;
    if (useFilter)
        m_library->deletePreFilter(handle, 0, filterIndex);
    m_library->deallocateTag(handle, record);
    return CString();
}

// ---- Asynchronous inventory ---------------------------------------------------------------

CString RfidApi32Reader::StartInventory(const CString& tagIdTarget, bool useFilter, const CString& filterPattern,
                                        int32_t filterOffset, int32_t filterLength, bool uniqueOnly,
                                        const CString& rssiTarget, const CString& antennaTarget)
{
    JoinEndedRuns();
    // A second start replaces the running inventory and does not fail.
    if (m_inventoryRunning)
        StopInventory();
    if (m_library == nullptr)
        return u"Error performing inventory!\r\n\r\n";
    auto run = std::make_shared<InventoryRun>();
    // Everything the thread needs is copied into the run before it starts, so these fields need no
    // lock.
    run->tagIdTarget = tagIdTarget;
    run->rssiTarget = rssiTarget;
    run->antennaTarget = antennaTarget;
    run->uniqueOnly = uniqueOnly;
    run->library = m_library;
    run->tagRead = m_tagReadEvent;
    run->pageWindow = m_owner != nullptr ? &m_owner->watchedPageWindow : nullptr;
    // Remembered for StopInventory, which has to delete the filter long after this call has
    // returned. The failure paths below clear it again.
    m_filterActive = useFilter;
    const RfidReaderHandle handle = m_readerHandle.load();
    if (useFilter && !SetUpPreFilter(filterPattern, filterOffset, filterLength, m_preFilter, m_filterPattern,
                                     m_filterIndex)) {
        m_filterActive = false;
        return Failure(u"Error setting filter!\r\n");
    }
    m_library->purgeTags(handle, 0);
    if (m_library->performInventory(handle, nullptr, nullptr, nullptr, nullptr) != 0) {
        const CString message = Failure(u"Error performing inventory!\r\n");
        if (useFilter) {
            m_library->deletePreFilter(handle, 0, m_filterIndex);
            m_filterPattern.clear();
        }
        m_filterActive = false;
        return message;
    }
    run->identity = ++m_runCount;
    // Must be stored before the thread starts. The loop compares it with its own identity at once
    // and would end without reading a tag if it still found the old value.
    m_currentRun.store(run->identity);
    // The driver holds the run until it has joined its thread.
    InventoryRun* running = run.get();
    // The thread refers to this driver and to the run by address. Both stay valid because a run is
    // kept in m_run or m_stoppedRuns until joined, and the destructor joins them all.
    const bool started = run->thread.Start([this, running](std::stop_token) { InventoryLoop(*this, *running); });
    if (!started) {
        // The reader is already taking inventory at this point, so a failed thread start has to
        // stop it and remove the filter.
        m_library->stopInventory(handle);
        if (useFilter) {
            m_library->deletePreFilter(handle, 0, m_filterIndex);
            m_filterPattern.clear();
        }
        m_filterActive = false;
        return Failure(u"Error performing inventory!\r\n");
    }
    m_run = std::move(run);
    m_inventoryRunning = true;
    platform::Sleep(kInventoryStartSettleMs);
    return CString();
}

// Ends the run and removes the filter even when the library refuses to stop, and reports that
// refusal at the end. Afterwards the driver counts as not running in either case.
CString RfidApi32Reader::StopInventory()
{
    JoinEndedRuns();
    if (!m_inventoryRunning)
        return u"No inventory running!";
    const RfidReaderHandle handle = m_readerHandle.load();
    const bool stopFailed = m_library == nullptr || m_library->stopInventory(handle) != 0;
    if (m_run != nullptr) {
        // Clearing the current run and setting the flag make the loop's test fail. The event cuts
        // short a wait that could otherwise last up to 2 seconds.
        m_currentRun.store(0);
        m_run->stopRequested.store(true);
        m_run->stop.Set();
        // From the actions of the tag the thread is delivering, the thread cannot end
        // before they return: it is joined once it has.
        if ((m_run->delivering.load() && ui::InSendMessage()) || !JoinRun(*m_run, kInventoryJoinMs))
            m_stoppedRuns.push_back(m_run);
        m_run.reset();
    }
    m_inventoryRunning = false;
    // The error text is fetched before the purge and the filter removal below, whose own outcome
    // could replace it.
    const CString error = stopFailed ? Failure(u"Error stopping inventory!\r\n") : CString();
    if (m_library != nullptr) {
        m_library->purgeTags(handle, 0);
        if (m_filterActive)
            m_library->deletePreFilter(handle, 0, m_filterIndex);
    }
    if (m_filterActive) {
        m_filterPattern.clear();
        m_filterActive = false;
    }
    return error;
}

// Returns false if the thread still runs after the given time, leaving it unjoined. The wait
// serves sent messages, because the thread may be blocked in a send to the calling UI thread and a
// plain join would then leave each waiting for the other.
bool RfidApi32Reader::JoinRun(InventoryRun& run, uint32_t milliseconds)
{
    if (run.thread.IsRunning() &&
        !ui::WaitServingSent([&run] { return !run.thread.IsRunning(); }, static_cast<int64_t>(milliseconds)))
        return false;
    run.thread.Join();
    return true;
}

void RfidApi32Reader::JoinEndedRuns()
{
    // A stopped thread ends at once unless it waits for the page to take a tag; that wait
    // is served here, except from the actions of that very tag.
    std::erase_if(m_stoppedRuns, [](const std::shared_ptr<InventoryRun>& run) {
        if (run->thread.IsRunning() && run->delivering.load() && ui::InSendMessage())
            return false;
        // A joined run is erased from the list, which drops the list's share of it. One that
        // outlasts the wait stays and is tried again at the next call.
        return JoinRun(*run, kInventoryJoinMs);
    });
}

void RfidApi32Reader::JoinAllRuns()
{
    // The current run is told to stop and moved to the others, so one loop joins them all.
    if (m_run != nullptr) {
        m_run->stopRequested.store(true);
        m_run->stop.Set();
        m_stoppedRuns.push_back(std::move(m_run));
    }
    for (const auto& run : m_stoppedRuns) {
        // Serving the sends lets a thread blocked on a page go; the join is unconditional.
        JoinRun(*run, kInventoryJoinMs);
        run->thread.Join();
    }
    m_stoppedRuns.clear();
}

// Body of the inventory thread: it waits for the tag event, fetches the queued tags one by one and
// sends each to the page, until its run is stopped or replaced.
void RfidApi32Reader::InventoryLoop(RfidApi32Reader& reader, InventoryRun& runState)
{
    InventoryRun* const run = &runState;
    RfidApi32Library& library = *run->library;
    RfidReaderHandle handle = 0;
    RfidTagData* record = nullptr;
    {
        // Reading the handle and allocating the record under one lock keeps Disconnect from
        // closing the connection between the two steps.
        std::lock_guard<std::mutex> guard(reader.m_readerLock);
        handle = reader.m_readerHandle.load();
        if (handle != 0)
            record = library.allocateTag(handle);
    }
    if (record == nullptr || run->tagRead == nullptr)
        return;
    // Whole identifiers, so that no identifier hides inside another.
    // differs: inventory-whole-ids
    std::unordered_set<std::string> seen;
    const auto current = [&] { return !run->stopRequested.load() && reader.m_currentRun.load() == run->identity; };
    // The position matters: only the first event, the tag event, gives kWaitObject0. A stop or a
    // timeout gives another value and leads back to the test of the loop.
    std::array<platform::WaitableObject*, 2> events{run->tagRead.get(), &run->stop};
    while (current()) {
        const uint32_t woken = platform::WaitForMultipleObjects(events, false, kTagReadWaitMs);
        if (woken != platform::kWaitObject0)
            continue;
        // One signal can stand for several tags, so the queue is read until it is empty. The test
        // on every pass lets a stop take effect between two tags.
        while (current()) {
            FetchedTag tag;
            bool fetched = false;
            {
                // Held for the fetch only and released before the send. If it were held longer, a
                // page action that disconnects would wait for this lock while the thread waits for
                // that same action.
                std::lock_guard<std::mutex> guard(reader.m_readerLock);
                if (reader.m_readerHandle.load() != handle)
                    break;
                if (library.getReadTag(handle, record) != 0)
                    break;
                fetched = TakeTag(*record, tag);
            }
            if (!fetched)
                continue;
            // The insertion reports false for an identifier already in the set, so with uniqueOnly
            // a tag read five times is sent once per run.
            if (run->uniqueOnly && !seen.insert(tag.id).second)
                continue;
            // With no page window to receive it, the tag is dropped and the loop goes on with the
            // next.
            const uint64_t window = run->pageWindow != nullptr ? run->pageWindow->load() : 0;
            if (window == 0)
                continue;
            // Lives on this thread's stack and is passed by address. That holds because
            // SendMessage returns only after the page has handled the message, so the page must
            // not keep the pointer.
            RfidTagValues values;
            values.tagIdTarget = run->tagIdTarget;
            values.rssiTarget = run->rssiTarget;
            values.antennaTarget = run->antennaTarget;
            values.tagId = IdText(tag.id);
            values.rssi = IntToString(tag.rssi);
            values.antenna = IntToString(tag.antenna);
            // Lets the receiver see that the inventory was stopped after this tag had been
            // fetched.
            values.withdrawn = &run->stopRequested;
            // Set before the send, so that a stop made from the page's own handling of this tag
            // finds it true and does not wait for the thread.
            run->delivering.store(true);
            ui::SendMessage(ui::HWND::FromValue(window), kRfidTagFoundMessage, reinterpret_cast<ui::WPARAM>(&values),
                            kRfidTagValuesMarker);
            run->delivering.store(false);
        }
    }
    // The record belongs to the connection it was allocated on. It is released only while that
    // connection is still the open one, under the lock so that it cannot close in between.
    std::lock_guard<std::mutex> guard(reader.m_readerLock);
    if (reader.m_readerHandle.load() == handle)
        library.deallocateTag(handle, record);
}

}  // namespace rfid
