// The RFIDAPI32 reader's tag access and settings: reading and writing tag memory (with
// or without a tag identifier; without one the driver waits, for a bounded time, for
// the reader to end the access), passwords, lock and kill, the capability tables and the
// antenna and singulation settings, and the GPI/GPO ports with the GPI event thread.
#include "devices/rfid/rfidapi32/RfidApi32Reader.h"

#include "foundation/Conversions.h"
#include "foundation/HexText.h"
#include "pages/SystemNotifications.h"
#include "platform/DeviceSettings.h"
#include "platform/ui/MessageQueue.h"
#include "platform/NumberSetting.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace rfid {
namespace {

// Carries the reader's tag accesses, settings and GPI/GPO calls to the driver library through one
// reader handle. Tag accesses and antenna settings first join ended runs and are refused while an
// inventory runs; the GPI and GPO calls skip that test. An access naming a tag has its outcome
// when the driver call returns, while a read or write without a tag waits for the access end event
// and then asks for the counts. Enabling a GPI port for the first time starts a thread that turns
// the driver's event into window messages, and stopping that thread needs the stop request before
// the stop event.
constexpr uint32_t kGpiWaitMs = 3000;
// The antenna configuration and singulation control are read with this number but written with
// kWriteAntenna. Values that SetAntennaConfig leaves unchanged are therefore the ones read here.
constexpr uint32_t kReadAntenna = 1;
constexpr uint32_t kWriteAntenna = 0;
// 65535, the most that the 16-bit length of a write record can state. DataText also caps what it
// converts at this size.
constexpr size_t kMaximumDataBytes = std::numeric_limits<uint16_t>::max();

// The Gen2 bank of a project's bank number.
uint32_t MapBank(int32_t bank)
{
    // 0, 1 and 2 follow the Gen2 numbering, and 10 is a second number for the TID bank. The user
    // bank takes 3 and also every number not listed, so an unknown bank is not reported as an
    // error.
    switch (bank) {
    case 0: return RFID_BANK_RESERVED;
    case 1: return RFID_BANK_EPC;
    case 2:
    case 10: return RFID_BANK_TID;
    default: return RFID_BANK_USER;
    }
}

// Passwords go to the driver as 32-bit numbers. An empty text becomes 0, which on a Gen2 tag
// stands for no password set.
uint32_t Password(const CString& text)
{
    return text.IsEmpty() ? 0 : StringToLong(text);
}

// A tag identifier's bytes; the length is half the text's length.
struct TagIdBytes {
    // An empty text leaves Data() null and the length 0, which is how the accesses below tell the
    // driver that no particular tag is meant. A text of 24 hex digits gives a length of 12 bytes.
    // The object owns the bytes, so it has to outlive the driver call that gets the pointer.
    explicit TagIdBytes(const CString& hex)
    {
        if (!hex.IsEmpty()) {
            bytes = HexTextToBytes(hex);
            length = static_cast<uint32_t>(hex.GetLength() / 2);
        }
    }
    const uint8_t* Data() const { return bytes.get(); }
    std::unique_ptr<unsigned char[]> bytes;
    uint32_t length = 0;
};

CString DataText(const RfidTagData& record)
{
    // A record without bank data gives an empty text, so the pointer is not touched when it is
    // null.
    if (record.memoryBankData == nullptr || record.memoryBankDataLength == 0)
        return CString();
    const uint32_t count = std::min<uint32_t>(record.memoryBankDataLength, kMaximumDataBytes);
    // Passes an explicit byte count, so the conversion does not depend on a terminating zero in
    // the tag memory.
    return MultiByteToString(reinterpret_cast<const char*>(record.memoryBankData), static_cast<int>(count), 0);
}

// How long a read or write without a tag identifier waits for the access end event, in
// milliseconds. Both bounds passed to the setting, 1 and 0x7FFFFFFE, are positive, so the cast to
// unsigned keeps a value between them as it is.
uint32_t AccessTimeout()
{
    return static_cast<uint32_t>(platform::NumberSetting(kRfidSettingsSection, kAccessTimeoutSetting,
                                                         kDefaultAccessTimeoutMs, 1, 0x7FFFFFFE));
}

// Joins a driver table into one text with the separator between entries and none at the end: 10,
// 20 and 30 with ";" give "10;20;30". A null table or a count of 0 gives an empty text.
template <typename Value>
CString JoinValues(const Value* values, uint16_t count, const CString& separator)
{
    CString text;
    for (uint16_t i = 0; values != nullptr && i < count; ++i) {
        if (i > 0)
            text += separator;
        text += UIntToString(values[i]);
    }
    return text;
}

}  // namespace

// ---- Tag memory -----------------------------------------------------------------------------

CString RfidApi32Reader::Read(const CString& tagId, int32_t bank, int32_t offset, int32_t count, CString& data,
                              const CString& accessPassword)
{
    // Ended runs are joined before the flag is tested, here and in the other tag accesses. Keep
    // this order, so that the test follows the clean-up of a run that is already over.
    JoinEndedRuns();
    if (m_inventoryRunning)
        return kInventoryRunning;
    if (m_library == nullptr)
        return u"Error allocating tag data structure!";
    const RfidReaderHandle handle = m_readerHandle.load();
    RfidTagData* record = m_library->allocateTag(handle);
    if (record == nullptr)
        return u"Error allocating tag data structure!";
    // Built before the driver is called, with the bank, offset and length in the driver's own
    // types; the password text is turned into its number here.
    const RfidReadAccess access{MapBank(bank), static_cast<uint16_t>(offset), static_cast<uint16_t>(count),
                                Password(accessPassword)};
    // Empties the driver's tag queue before the access starts. Without this, the getReadTag calls
    // below could deliver tags left over from an earlier operation.
    m_library->purgeTags(handle, 0);
    const TagIdBytes id(tagId);
    CString result;
    CString message;
    // From here on errors are collected in `message` instead of being returned, because the record
    // allocated above must reach deallocateTag on every path.
    if (m_library->read(handle, id.Data(), id.length, &access, nullptr, nullptr, record, nullptr) != 0) {
        message = Failure(u"Error reading tag!\r\n");
    } else if (!tagId.IsEmpty()) {
        // With an identifier the driver has filled the record by the time the call returns, so
        // there is no event to wait for and no queue to empty.
        result = DataText(*record);
    } else if (m_accessEndEvent == nullptr ||
               platform::WaitForSingleObjectUnlessStopped(*m_accessEndEvent, AccessTimeout()) != platform::kWaitObject0) {
        // differs: reader-values-refused
        message = u"Error getting read result!\r\nThe reader did not end the access in time.";
    } else {
        // The access can end without having reached a tag. The counts tell that case, reported as
        // "No tag found!", from a failure of the driver.
        uint16_t successes = 0;
        uint16_t failures = 0;
        if (m_library->getLastAccessResult(handle, &successes, &failures) != 0)
            message = Failure(u"Error getting read result!\r\n");
        else if (successes == 0)
            message = u"No tag found!";
        else if (m_library->getReadTag(handle, record) != 0)
            message = Failure(u"Error getting read data!\r\n");
        else {
            // The text is taken from the first tag before the loop below reuses the same record.
            // When several tags answered, the caller gets the data of this first one.
            result = DataText(*record);
            // Takes the remaining tags out of the queue until the driver has no more to give;
            // their data are dropped.
            while (m_library->getReadTag(handle, record) == 0) {
            }
        }
    }
    m_library->deallocateTag(handle, record);
    // The caller's text is replaced on success and keeps its former content on failure.
    if (message.IsEmpty())
        data = result;
    return message;
}

CString RfidApi32Reader::Write(const CString& tagId, int32_t bank, int32_t offset, const CString& data,
                               const CString& accessPassword)
{
    JoinEndedRuns();
    if (m_inventoryRunning)
        return kInventoryRunning;
    // A 16-bit length would cut longer data short.
    // differs: reader-values-refused
    if (static_cast<size_t>(data.GetLength()) > kMaximumDataBytes)
        return u"Error writing tag!\r\nThe data are longer than 65535 bytes.";
    if (m_library == nullptr)
        return u"Error writing tag!\r\n\r\n";
    const RfidReaderHandle handle = m_readerHandle.load();
    // One byte per UTF-16 unit, its low eight bits, so the byte count equals the text length
    // checked above. The access record only points into this vector, which must stay alive and
    // unchanged until the write call has returned.
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(data.GetLength()));
    for (char16_t unit : data.Str())
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    RfidWriteAccess access{};
    access.memoryBank = MapBank(bank);
    access.byteOffset = static_cast<uint16_t>(offset);
    access.data = bytes.data();
    access.dataLength = static_cast<uint16_t>(bytes.size());
    access.accessPassword = Password(accessPassword);
    m_library->purgeTags(handle, 0);
    const TagIdBytes id(tagId);
    if (m_library->write(handle, id.Data(), id.length, &access, nullptr, nullptr, nullptr) != 0)
        return Failure(u"Error writing tag!\r\n");
    // With an identifier the result of the write call is final. Without one, success so far means
    // that the access was started, and its outcome follows below.
    if (!tagId.IsEmpty())
        return CString();
    if (m_accessEndEvent == nullptr ||
        platform::WaitForSingleObjectUnlessStopped(*m_accessEndEvent, AccessTimeout()) != platform::kWaitObject0)
        return u"Error getting write result!\r\nThe reader did not end the access in time.";
    uint16_t successes = 0;
    uint16_t failures = 0;
    if (m_library->getLastAccessResult(handle, &successes, &failures) != 0)
        return Failure(u"Error getting write result!\r\n");
    // An access that ended without a single success wrote nothing, and this is reported as a
    // missing tag although no driver call failed.
    return successes == 0 ? CString(u"No tag found!") : CString();
}

// ---- Passwords, lock and kill ---------------------------------------------------------------

CString RfidApi32Reader::WritePasswords(const CString& tagId, const CString& accessPassword,
                                        const CString& newAccessPassword, const CString& newKillPassword)
{
    JoinEndedRuns();
    if (m_inventoryRunning)
        return kInventoryRunning;
    if (m_library == nullptr)
        return newAccessPassword.IsEmpty() && newKillPassword.IsEmpty() ? CString() : CString(u"\r\n");
    const RfidReaderHandle handle = m_readerHandle.load();
    const TagIdBytes id(tagId);
    // Writes one password through the driver function it is given. The record points at the local
    // `value`, which lives until the call returns, and its length is the 4 bytes of that number.
    // The current access password goes along to authorise the write.
    const auto write = [&](RFID_WritePassword_t function, const CString& password) {
        const uint32_t value = Password(password);
        RfidPasswordWrite record{};
        record.password = reinterpret_cast<const uint8_t*>(&value);
        record.length = sizeof(value);
        record.accessPassword = Password(accessPassword);
        return function(handle, id.Data(), id.length, &record, nullptr, nullptr) == 0;
    };
    // An empty new password leaves that password of the tag as it is. A failure here returns
    // before the kill password is tried.
    if (!newAccessPassword.IsEmpty() && !write(m_library->writeAccessPassword, newAccessPassword))
        return Failure(u"Error setting access password!\r\n");
    // When this write fails, an access password set just before stays changed; there is no step
    // back.
    if (!newKillPassword.IsEmpty() && !write(m_library->writeKillPassword, newKillPassword))
        return Failure(u"Error setting kill password!\r\n");
    return CString();
}

CString RfidApi32Reader::Lock(const CString& tagId, const CString& accessPassword, int32_t target, int32_t kind,
                              int32_t type)
{
    JoinEndedRuns();
    if (m_inventoryRunning)
        return kInventoryRunning;
    uint32_t privilege = 0;
    // Kind and type together select the driver's privilege value: 1 with 1 gives 4, 1 with 2 gives
    // 3, 2 with 1 gives 1, and 2 with 2 gives 2.
    if (kind == 1 && type == 1)
        privilege = 4;
    else if (kind == 1 && type == 2)
        privilege = 3;
    else if (kind == 2 && type == 1)
        privilege = 1;
    else if (kind == 2 && type == 2)
        privilege = 2;
    // The position of the target in the privileges array. The targets run -1, -2, 1, 2, 3 and take
    // the slots 0 to 4 in that order; other targets, 0 among them, are refused before the library
    // is looked at.
    int slot = -1;
    switch (target) {
    case -1: slot = 0; break;
    case -2: slot = 1; break;
    case 1: slot = 2; break;
    case 2: slot = 3; break;
    case 3: slot = 4; break;
    default: return u"Specifyed memory bank can't be locked or is invalid!";
    }
    if (m_library == nullptr)
        return u"Error locking tag!\r\n\r\n";
    RfidLockAccess record{};
    // One slot is set and the others keep the 0 of the zeroed record. Target 2 with kind 2 and
    // type 1, for example, sets slot 3 to 1.
    record.privileges[slot] = privilege;
    record.accessPassword = Password(accessPassword);
    const TagIdBytes id(tagId);
    if (m_library->lock(m_readerHandle.load(), id.Data(), id.length, &record, nullptr, nullptr, nullptr) != 0)
        return Failure(u"Error locking tag!\r\n");
    return CString();
}

// The identifier is not tested here: an empty one would go to the driver as null with length 0.
// Callers have to refuse it first, as CmdRfidApi32KillTag does, and the same holds for Lock.
CString RfidApi32Reader::Kill(const CString& tagId, const CString& killPassword)
{
    JoinEndedRuns();
    if (m_inventoryRunning)
        return kInventoryRunning;
    if (m_library == nullptr)
        return u"Error killing tag!\r\n\r\n";
    RfidKillAccess record{};
    // An empty text is sent as 0. A Gen2 tag whose kill password is 0 does not carry out a kill,
    // so a tag needs a password of its own first.
    record.killPassword = Password(killPassword);
    const TagIdBytes id(tagId);
    if (m_library->kill(m_readerHandle.load(), id.Data(), id.length, &record, nullptr, nullptr, nullptr) != 0)
        return Failure(u"Error killing tag!\r\n");
    return CString();
}

// ---- Antenna settings -----------------------------------------------------------------------

CString RfidApi32Reader::GetAntennaConfig(CString* receiveSensitivityList, int32_t* receiveSensitivityIndex,
                                          CString* transmitPowerList, int32_t* transmitPowerIndex,
                                          CString* frequencyList, int32_t* frequencyIndex, int32_t* tagPopulation,
                                          int32_t* session)
{
    JoinEndedRuns();
    if (m_inventoryRunning)
        return kInventoryRunning;
    if (m_library == nullptr)
        return u"Error retrieving reader capabilies!\r\n\r\n";
    const RfidReaderHandle handle = m_readerHandle.load();
    // A null output means that the value is not wanted. The outputs form three groups with one
    // driver call for each, and a group without a wanted output costs no call.
    if (receiveSensitivityList != nullptr || transmitPowerList != nullptr || frequencyList != nullptr) {
        auto caps = std::make_unique<RfidReaderCaps>();
        // The size and version are filled in before the call, as they tell the driver which layout
        // of the structure it is given.
        caps->structSize = RFID_CAPS_SIZE;
        caps->version = RFID_CAPS_VERSION;
        if (m_library->getReaderCaps(handle, caps.get()) != 0)
            return Failure(u"Error retrieving reader capabilies!\r\n");
        const CString lineEnd(u"\r");
        if (receiveSensitivityList != nullptr)
            *receiveSensitivityList =
                JoinValues(caps->receiveSensitivities, caps->receiveSensitivityCount, lineEnd);
        if (transmitPowerList != nullptr)
            *transmitPowerList = JoinValues(caps->transmitPowers, caps->transmitPowerCount, lineEnd);
        if (frequencyList != nullptr) {
            // A hopping reader has tables of frequencies instead of a fixed list. Each table
            // becomes one line with ";" between its frequencies, so tables of {902750, 903250} and
            // {915250} give "902750;903250\r915250".
            if (caps->hopping != 0) {
                CString text;
                for (uint16_t i = 0; caps->hopTables != nullptr && i < caps->hopTableCount; ++i) {
                    if (i > 0)
                        text += lineEnd;
                    const RfidHopTable& table = caps->hopTables[i];
                    text += JoinValues(table.frequencies, table.frequencyCount, CString(u";"));
                }
                *frequencyList = text;
            } else {
                *frequencyList = JoinValues(caps->fixedFrequencies, caps->fixedFrequencyCount, lineEnd);
            }
        }
    }
    if (receiveSensitivityIndex != nullptr || transmitPowerIndex != nullptr || frequencyIndex != nullptr) {
        // In the driver's order: receive sensitivity, transmit power, frequency. SetAntennaConfig
        // relies on the same positions.
        uint16_t indexes[3] = {};
        if (m_library->getAntennaConfig(handle, kReadAntenna, &indexes[0], &indexes[1], &indexes[2]) != 0)
            return Failure(u"Error retrieving antenna configuration!\r\n");
        if (receiveSensitivityIndex != nullptr)
            *receiveSensitivityIndex = indexes[0];
        if (transmitPowerIndex != nullptr)
            *transmitPowerIndex = indexes[1];
        if (frequencyIndex != nullptr)
            *frequencyIndex = indexes[2];
    }
    if (tagPopulation != nullptr || session != nullptr) {
        RfidSingulationControl control{};
        if (m_library->getSingulationControl(handle, kReadAntenna, &control) != 0)
            return Failure(u"Error retrieving antenna singulation control configuration!\r\n");
        if (tagPopulation != nullptr)
            *tagPopulation = control.tagPopulation;
        if (session != nullptr)
            *session = static_cast<int32_t>(control.session);
    }
    return CString();
}

CString RfidApi32Reader::SetAntennaConfig(std::optional<int32_t> receiveSensitivityIndex,
                                          std::optional<int32_t> transmitPowerIndex,
                                          std::optional<int32_t> frequencyIndex, std::optional<int32_t> tagPopulation,
                                          std::optional<int32_t> session)
{
    JoinEndedRuns();
    if (m_inventoryRunning)
        return kInventoryRunning;
    const bool indexes = receiveSensitivityIndex || transmitPowerIndex || frequencyIndex;
    const bool singulation = tagPopulation || session;
    // With no value given there is nothing to change, and the call succeeds even without a loaded
    // library.
    if (!indexes && !singulation)
        return CString();
    if (m_library == nullptr)
        return u"Error retrieving antenna configuration!\r\n\r\n";
    const RfidReaderHandle handle = m_readerHandle.load();
    if (indexes) {
        // The driver sets the three indexes together, so the present ones are read first and those
        // given replace their entry. With only a transmit power of 4 given, entries 0 and 2 go
        // back as they were read.
        uint16_t values[3] = {};
        if (m_library->getAntennaConfig(handle, kReadAntenna, &values[0], &values[1], &values[2]) != 0)
            return Failure(u"Error retrieving antenna configuration!\r\n");
        if (receiveSensitivityIndex)
            values[0] = static_cast<uint16_t>(*receiveSensitivityIndex);
        if (transmitPowerIndex)
            values[1] = static_cast<uint16_t>(*transmitPowerIndex);
        if (frequencyIndex)
            values[2] = static_cast<uint16_t>(*frequencyIndex);
        if (m_library->setAntennaConfig(handle, kWriteAntenna, values[0], values[1], values[2]) != 0)
            return Failure(u"Error setting antenna configuration!\r\n");
    }
    // The same read, change and write for the singulation control. A failure here comes after the
    // indexes were set, and those stay in force.
    if (singulation) {
        RfidSingulationControl control{};
        if (m_library->getSingulationControl(handle, kReadAntenna, &control) != 0)
            return Failure(u"Error retrieving antenna singulation control configuration!\r\n");
        if (tagPopulation)
            control.tagPopulation = static_cast<uint16_t>(*tagPopulation);
        if (session)
            control.session = static_cast<uint32_t>(*session);
        if (m_library->setSingulationControl(handle, kWriteAntenna, &control) != 0)
            return Failure(u"Error setting antenna singulation control configuration!\r\n");
    }
    return CString();
}

// ---- GPI and GPO ----------------------------------------------------------------------------

CString RfidApi32Reader::EnableGpiPort(int32_t port, bool enable, ui::HWND window)
{
    // differs: system-failure-texts
    const char16_t* failure = enable ? u"Error enabling GPI port!\r\n" : u"Error disabling GPI port!\r\n";
    if (m_library == nullptr)
        return CString(failure) + u"\r\n";
    const RfidReaderHandle handle = m_readerHandle.load();
    if (m_library->enableGpiPort(handle, static_cast<uint32_t>(port), enable ? 1 : 0) != 0)
        return Failure(failure);
    // The event and its thread are set up by the first successful enabling. Later ports share
    // them, and disabling a port does not end the thread.
    if (!enable || m_gpiEvent != nullptr)
        return CString();
    // Stored before the thread starts, since the loop loads the window from here for each message
    // it posts.
    m_gpiWindow.store(window.Value());
    m_gpiEvent = platform::CreateEvent(false, false, CString());
    // A failed registration keeps the event: it is not tried again before Disconnect.
    if (m_library->registerEvent(handle, RFID_EVENT_GPI, m_gpiEvent.get()) != 0)
        return Failure(u"Error registering for GPI port event!\r\n");
    // Manual reset, unlike the GPI event: once set it stays set, so the loop cannot miss it.
    m_gpiStopEvent = platform::CreateEvent(true, false, CString());
    // Set before the start, because the loop clears the flag as its last step. Setting it
    // afterwards could overwrite the false of a thread that had already ended.
    m_gpiThreadRunning.store(true);
    // The thread gets its own shared references, so both events outlive a reset of the members
    // while it is still waiting on them. The reader itself is captured as a plain pointer and must
    // not go away before the thread is joined.
    const std::shared_ptr<platform::Event> event = m_gpiEvent;
    const std::shared_ptr<platform::Event> stopEvent = m_gpiStopEvent;
    if (!m_gpiThread.Start([this, event, stopEvent](std::stop_token stop) { GpiEventLoop(stop, *event, *stopEvent); }))
        m_gpiThreadRunning.store(false);
    return CString();
}

void RfidApi32Reader::GpiEventLoop(std::stop_token stop, platform::Event& event, platform::Event& stopEvent)
{
    // The order matters: the GPI event at position 0 answers with kWaitObject0, the stop event
    // with a different value that posts nothing.
    std::array<platform::WaitableObject*, 2> events{&event, &stopEvent};
    while (!stop.stop_requested()) {
        // The time limit makes the loop look at the stop token again after 3 seconds even when
        // neither event is set.
        const uint32_t woken = platform::WaitForMultipleObjects(events, false, kGpiWaitMs);
        // Posting does not wait for the window's thread, so that thread can join this one without
        // a deadlock. The message carries no data; port and state are fetched through
        // GetGpiEventData.
        if (woken == platform::kWaitObject0 && !stop.stop_requested())
            ui::PostMessage(ui::HWND::FromValue(m_gpiWindow.load()), kGpiEventMessage, 0, 0);
    }
    m_gpiThreadRunning.store(false);
}

void RfidApi32Reader::StopGpiThread()
{
    if (!m_gpiThread.Joinable())
        return;
    // The token is set before the event. The other way round, the loop could wake, find no stop
    // request yet and go round again on an event that stays set.
    m_gpiThread.RequestStop();
    if (m_gpiStopEvent != nullptr)
        m_gpiStopEvent->Set();
    m_gpiThread.Join();
    // Released only after the join, when the loop is over. The GPI event itself is left alone
    // here, and while it exists EnableGpiPort starts no new thread.
    m_gpiStopEvent.reset();
}

CString RfidApi32Reader::GetGpiState(int32_t port, bool& enabled, int32_t& state)
{
    uint8_t on = 0;
    uint32_t value = 0;
    if (m_library == nullptr ||
        m_library->getGpiState(m_readerHandle.load(), static_cast<uint32_t>(port), &on, &value) != 0)
        return Failure(u"Error reading GPI port state!\r\n");
    // Both outputs are written after the driver has succeeded, so a failure leaves the caller's
    // values untouched.
    enabled = on != 0;
    state = static_cast<int32_t>(value);
    return CString();
}

CString RfidApi32Reader::GetGpiEventData(int32_t& port, int32_t& state)
{
    // Fetches what the posted GPI message leaves out: the port and its state.
    RfidGpiEventData data{};
    if (m_library == nullptr || m_library->getEventData(m_readerHandle.load(), 0, &data) != 0)
        return Failure(u"Error reading GPI event data!\r\n");
    port = data.port;
    state = data.state;
    return CString();
}

CString RfidApi32Reader::SetGpoState(int32_t port, bool on)
{
    if (m_library == nullptr ||
        m_library->setGpoState(m_readerHandle.load(), static_cast<uint32_t>(port), on ? 1 : 0) != 0)
        return Failure(u"Error setting GPO port state!\r\n");
    return CString();
}

CString RfidApi32Reader::GetGpoState(int32_t port, bool& on)
{
    uint8_t value = 0;
    if (m_library == nullptr || m_library->getGpoState(m_readerHandle.load(), static_cast<uint32_t>(port), &value) != 0)
        return Failure(u"Error reading GPO port state!\r\n");
    on = value != 0;
    return CString();
}

}  // namespace rfid
