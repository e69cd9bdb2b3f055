// The CAEN reader driver: binding "CaenRfidLib.dll", switching the module's connection on
// and off through the RFID manager, the inventory with its current tag list, tag memory,
// passwords, lock, kill and the four reader properties, and the library's error texts.
#include "devices/rfid/caen/CaenReader.h"

#include "foundation/Conversions.h"
#include "foundation/HexText.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextEscapes.h"
#include "platform/Threads.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace rfid {
namespace {

// Drives one reader through a library loaded at run time. Connecting has a fixed order: bind the
// library, open the RFID manager device, enable the module, wait, initialise the reader;
// disconnecting undoes this backwards. An inventory leaves its tag array in the object, and the
// tag operations look up their record there or run a new inventory when it is missing. Results are
// texts: empty for success, otherwise a message ready to report. A record pointer is valid only
// until the next inventory or disconnect, because the array is freed then.
constexpr const char16_t* kLibraryName = u"CaenRfidLib.dll";
constexpr const char* kSource = "Source_0";
constexpr uint32_t kEnableSettleMs = 700;
constexpr uint32_t kConnectSettleMs = 300;
// Spare bytes behind the requested length in the read buffer, so that a library call writing up to
// 17 bytes more still stays inside it.
constexpr int32_t kReadSlack = 17;
// Twelve id bytes. ReadTags shortens this for an id that has fewer.
constexpr int32_t kFilterBitsOfTagId = 96;
constexpr uint16_t kReservedBank = 0;
// Offsets are in bytes and each password takes four: the kill password fills bytes 0 to 3 of the
// reserved bank, the access password bytes 4 to 7.
constexpr int32_t kAccessPasswordAddress = 4;
constexpr int32_t kKillPasswordAddress = 0;

struct ErrorText {
    int32_t code;
    const char16_t* text;
};

// Each code may appear once only, because GetErrorText searches to the end and would keep the last
// match.
constexpr ErrorText kErrorTexts[] = {
    {0, u"Operation completed successfully!"},
    {-1, u"To many clients open!"},
    {-2, u"Error on selected port!"},
    {-3, u"Can't open winsock 2.2 Library!"},
    {-4, u"Can't open socket!"},
    {-5, u"Invalid Handle!"},
    {-6, u"Out of memory!"},
    {-7, u"Communication error!"},
    {-8, u"Communication timeout!"},
    {-9, u"Channel exist!"},
    {-10, u"Generic error!"},
    {-11, u"Invalid parameter!"},
    {-12, u"Reader busy!"},
    {-13, u"End of file!"},
    {102, u"Unknown error!"},
    {127, u"Invalid command!"},
    {183, u"Power out of range!"},
    {202, u"Tag not preset!"},
    {203, u"Error writing to tag!"},
    {206, u"Invalid function!"},
    {209, u"Locked!"},
    {210, u"Failed!"},
};

// The lock and permalock values of one area: lock state 1, 2; permalock state 1, 2.
struct AreaBits {
    int32_t area;
    // In the C1G2 lock payload the upper ten of the 20 bits choose which settings change and the
    // lower ten give their new value. State 1 therefore sets just the upper bit, which clears the
    // setting, and state 2 sets both, which switches it on.
    uint32_t lock1, lock2, perma1, perma2;
};

// Area 0 has no row of its own; CaenLockPayload forms it from rows -2 and -1. No bit is used by
// two rows, so the payloads of several rows can be joined with OR.
constexpr AreaBits kAreaBits[] = {
    {-2, 0x20000, 0x20080, 0x10000, 0x10040},
    {-1, 0x80000, 0x80200, 0x40000, 0x40100},
    {1, 0x08000, 0x08020, 0x04000, 0x04010},
    {2, 0x02000, 0x02008, 0x01000, 0x01004},
    {3, 0x00800, 0x00802, 0x00400, 0x00401},
};

// Lock and permalock are chosen independently, and a state other than 1 or 2 adds no bits, which
// leaves that setting alone. Area 3 with lock state 1 and permalock state 2 gives 0x800 | 0x401 =
// 0xC01.
uint32_t AreaPayload(const AreaBits& bits, int32_t lockState, int32_t permalockState)
{
    uint32_t payload = 0;
    if (lockState == 1)
        payload |= bits.lock1;
    else if (lockState == 2)
        payload |= bits.lock2;
    if (permalockState == 1)
        payload |= bits.perma1;
    else if (permalockState == 2)
        payload |= bits.perma2;
    return payload;
}

// The id text of a record: its used id bytes, at most the record's 64.
CString IdText(const CaenTagRecord& record)
{
    const int length = std::clamp<int>(record.idLength, 0, CAEN_TAG_ID_BYTES);
    // This hexadecimal form is what ReadTags lists and SearchTags compares, so a change here
    // affects both.
    return BytesToHex(record.id, length);
}

// The 32-bit password of a decimal text (a leading minus gives its two's complement).
uint32_t PasswordValue(const CString& password)
{
    // Callers test for an empty text first, so a password of "0" still counts as one and takes the
    // secured call. "-1" gives 0xFFFFFFFF.
    return StringToLong(password);
}

CString NotAvailable(const char16_t* what, int32_t type)
{
    return CString(what) + IntToString(type) + u" not available";
}

}  // namespace

// Joins the rows the area selects. Area 0 means both password rows: with lock state 2 and
// permalock state 0 it gives 0x20080 | 0x80200 = 0xA0280. An area without a row gives 0.
uint32_t CaenLockPayload(int32_t area, int32_t lockState, int32_t permalockState)
{
    uint32_t payload = 0;
    for (const AreaBits& bits : kAreaBits) {
        const bool passwords = area == 0 && (bits.area == -2 || bits.area == -1);
        if (bits.area == area || passwords)
            payload |= AreaPayload(bits, lockState, permalockState);
    }
    return payload;
}

CaenReader::~CaenReader()
{
    const platform::RunEndNoUnwinding noUnwinding;
    // Disconnect returns early when the reader connection cannot be ended, leaving the manager and
    // the library open. The calls after it finish the work in that case and find nothing to do
    // otherwise.
    Disconnect();
    CloseManager();
    Unload();
    FreeTags();
}

CString CaenReader::LoadLibrary()
{
    // A library still bound from before is released, so the program holds one reference.
    Unload();
    library = platform::LoadLibrary(kLibraryName);
    if (library == nullptr)
        return u"Error loading CaenRfidLib.dll!";
    struct Binding {
        void** slot;
        const char* name;
    };
    // Pairs each function pointer member with its export name. A new library call needs a member
    // and a row here.
    const Binding bindings[] = {
        {reinterpret_cast<void**>(&init), "CAENRFID_Init"},
        {reinterpret_cast<void**>(&end), "CAENRFID_End"},
        {reinterpret_cast<void**>(&inventoryTag), "CAENRFID_InventoryTag"},
        {reinterpret_cast<void**>(&filteredInventoryTag), "CAENRFID_FilteredInventoryTag"},
        {reinterpret_cast<void**>(&readC1G2), "CAENRFID_Read_C1G2"},
        {reinterpret_cast<void**>(&secureReadC1G2), "CAENRFID_SecureRead_C1G2"},
        {reinterpret_cast<void**>(&read), "CAENRFID_Read"},
        {reinterpret_cast<void**>(&writeC1G2), "CAENRFID_Write_C1G2"},
        {reinterpret_cast<void**>(&secureWriteC1G2), "CAENRFID_SecureWrite_C1G2"},
        {reinterpret_cast<void**>(&write), "CAENRFID_Write"},
        {reinterpret_cast<void**>(&getRFRegulation), "CAENRFID_GetRFRegulation"},
        {reinterpret_cast<void**>(&setRFRegulation), "CAENRFID_SetRFRegulation"},
        {reinterpret_cast<void**>(&getPower), "CAENRFID_GetPower"},
        {reinterpret_cast<void**>(&setPower), "CAENRFID_SetPower"},
        {reinterpret_cast<void**>(&getLBTMode), "CAENRFID_GetLBTMode"},
        {reinterpret_cast<void**>(&setLBTMode), "CAENRFID_SetLBTMode"},
        {reinterpret_cast<void**>(&getQ), "CAENRFID_GetQ_C1G2"},
        {reinterpret_cast<void**>(&setQ), "CAENRFID_SetQ_C1G2"},
        {reinterpret_cast<void**>(&lockC1G2), "CAENRFID_Lock_C1G2"},
        {reinterpret_cast<void**>(&secureLockC1G2), "CAENRFID_SecureLock_C1G2"},
        {reinterpret_cast<void**>(&killTagC1G2), "CAENRFID_KillTag_C1G2"},
    };
    for (const Binding& binding : bindings) {
        *binding.slot = platform::GetProcAddress(library, binding.name);
        // Binding is all or nothing: one missing export releases the library again. After a
        // successful load the other methods can therefore call their pointers without testing
        // them.
        if (*binding.slot == nullptr) {
            Unload();
            return CString(u"Error loading ") + CString::FromUtf8(binding.name) + u" from CaenRfidLib.dll!";
        }
    }
    return CString();
}

CString CaenReader::Unload()
{
    if (library != nullptr)
        platform::FreeLibrary(library);
    // Clearing the handle makes a second call do nothing. The function pointers keep their old
    // values, so they may be used only while the library is loaded.
    library = nullptr;
    return CString();
}

CString CaenReader::GetErrorText(int32_t code)
{
    // The fallback stays when no row matches: -8 gives "-8:Communication timeout!", while 5 gives
    // "5:Undocumented error description!".
    const char16_t* text = u"Undocumented error description!";
    for (const ErrorText& entry : kErrorTexts) {
        if (entry.code == code)
            text = entry.text;
    }
    return IntToString(code) + u":" + text;
}

void CaenReader::FreeTags()
{
    // The inventory call hands the array over to this object, and it is released with free, not
    // delete. Record pointers given out by FindTag are dead after this, and the count goes to 0 so
    // that no loop reads the freed array.
    std::free(tags);
    tags = nullptr;
    tagCount = 0;
}

void CaenReader::CloseManager()
{
    if (managerHandle != 0)
        platform::CloseDevice(managerHandle);
    // Without this a later call would close the same handle twice.
    managerHandle = 0;
}

CString CaenReader::Connect(int32_t connectionType, CString address)
{
    // A connect on an open connection ends that one first, so that no second manager
    // handle, reader connection or library reference is left behind.
    if (IsConnected()) {
        // If the old connection cannot be ended, its handles are kept and the new connect stops
        // with that error.
        const CString ended = Disconnect();
        if (!ended.IsEmpty())
            return ended;
    }
    const CString loaded = LoadLibrary();
    if (!loaded.IsEmpty())
        return loaded;
    managerHandle = platform::OpenDevice(kRfidManagerDevice, kRfidManagerAccess, 0);
    if (managerHandle == 0) {
        // The error text is fetched before Unload, because releasing the library may replace the
        // last error.
        const CString reason = GetLastErrorText();
        Unload();
        return CString(u"Error connecting to RFID manager!\r\n") + reason;
    }
    // Any failure below closes the manager and releases the library.
    auto fail = [this](const CString& message) {
        // The message is complete before this runs, so the error text in it belongs to the failed
        // call and not to the clean-up.
        CloseManager();
        Unload();
        return message;
    };
    uint8_t flag = 0;
    uint32_t returned = 0;
    if (!platform::DeviceIoControl(managerHandle, kRfidManagerEnable, nullptr, 0, &flag, 1, &returned))
        return fail(CString(u"Error enabling RFID connection!\r\n") + GetLastErrorText());
    // The module gets 700 ms after being enabled before its port is asked for or the reader is
    // initialised.
    platform::Sleep(kEnableSettleMs);
    // Types 0 and 1 may leave the address empty: the manager then supplies the port number, and 5
    // becomes "COM5". For other types the address goes to the library as given, even when empty.
    if ((connectionType == 0 || connectionType == 1) && address.IsEmpty()) {
        int32_t port = 0;
        if (!platform::DeviceIoControl(managerHandle, kRfidManagerComPort, nullptr, 0, &port, sizeof port, &returned))
            return fail(CString(u"Error retrieving RFID COM port number!\r\n") + GetLastErrorText());
        address = CString(u"COM") + IntToString(port);
    }
    const auto narrow = StringToNarrow(address);
    // This fills the reader handle that the later library calls need.
    const int32_t code = init(connectionType, narrow.get(), &readerHandle, &protocol);
    if (code != 0)
        return fail(CString(u"Error conneting to RFID device!\r\n") + GetErrorText(code));
    platform::Sleep(kConnectSettleMs);
    return CString();
}

CString CaenReader::Disconnect()
{
    // The tag list goes first, even if ending the connection fails below; the next tag operation
    // then has to run a new inventory.
    FreeTags();
    if (managerHandle != 0) {
        // Connect opens the manager only after binding the library, so `end` is bound whenever
        // this handle is set. On failure the manager and the library stay open and the disconnect
        // can be tried again.
        if (end(readerHandle) != 0)
            return u"Error disconnecting from RFID device!";
        uint32_t zero = 0;
        uint8_t flag = 0;
        uint32_t returned = 0;
        // This needs the open handle and so comes before CloseManager. Its answer is not looked
        // at, and the manager is closed either way.
        platform::DeviceIoControl(managerHandle, kRfidManagerDisable, &zero, 0, &flag, 1, &returned);
        CloseManager();
    }
    return Unload();
}

// The output pointers may be null: FindTag runs the inventory just to refill the stored list and
// asks for no texts.
CString CaenReader::ReadTags(CString* idList, CString* typeList, const CString& separator, int32_t* count,
                             bool filtered, const CString& mask, int32_t maskPosition, int32_t maskBits)
{
    // The old list is dropped before the call, so a failed inventory leaves no tags behind and not
    // outdated ones.
    FreeTags();
    CaenTagRecord* found = nullptr;
    int32_t foundCount = 0;
    int32_t code = 0;
    if (!filtered) {
        code = inventoryTag(readerHandle, kSource, &found, &foundCount);
    } else {
        const CString maskText = HexToText(mask, false);
        const auto maskBytes = StringToMultiByte(maskText, 0);
        // The filter is never longer than the mask itself: a mask that decodes to 4 characters
        // cuts 96 requested bits to 32.
        const int32_t length = std::min(maskBits, 8 * maskText.GetLength());
        code = filteredInventoryTag(readerHandle, kSource, reinterpret_cast<const uint8_t*>(maskBytes.get()),
                                    static_cast<uint8_t>(length), static_cast<uint8_t>(maskPosition), &found,
                                    &foundCount);
    }
    if (code != 0) {
        // An array may have been handed over despite the failure; free accepts null, so no test is
        // needed.
        std::free(found);
        return CString(u"Error reading tags\r\n") + GetErrorText(code);
    }
    // The library's count is trusted only with an array behind it.
    tags = found;
    // A null array or a negative count becomes 0, and the loop below then adds nothing.
    tagCount = found != nullptr ? std::max<int32_t>(foundCount, 0) : 0;
    if (count != nullptr)
        *count = tagCount;
    if (idList != nullptr)
        idList->Empty();
    if (typeList != nullptr)
        typeList->Empty();
    // The separator goes in front of each entry but the first. Both lists are built in the same
    // order, so entries at the same position belong to the same tag.
    for (int32_t i = 0; i < tagCount; ++i) {
        if (idList != nullptr)
            *idList += (i > 0 ? separator : CString()) + IdText(tags[i]);
        if (typeList != nullptr)
            *typeList += (i > 0 ? separator : CString()) + IntToString(tags[i].type);
    }
    return CString();
}

CaenTagRecord* CaenReader::SearchTags(const CString& tagId)
{
    for (int32_t i = 0; i < tagCount; ++i) {
        // Case is ignored, so an id given in lower-case hexadecimal digits matches as well.
        if (IdText(tags[i]).CompareNoCase(tagId) == 0)
            return &tags[i];
    }
    return nullptr;
}

// On success `record` points into the stored tag list, which this object owns; the caller must not
// free it or keep it past the operation.
CString CaenReader::FindTag(const CString& tagId, CaenTagRecord*& record)
{
    // An empty id skips the stored list, so it takes the first tag of a fresh inventory and not
    // one left from an earlier run.
    record = tagId.IsEmpty() ? nullptr : SearchTags(tagId);
    if (record != nullptr)
        return CString();
    // Either inventory replaces the stored list. After a search by id only the tags that matched
    // the filter remain, and looking for another tag asks the reader again.
    const CString result = tagId.IsEmpty() ? ReadTags(nullptr, nullptr, CString(), nullptr, false, CString(), 0, 0)
                                           : ReadTags(nullptr, nullptr, CString(), nullptr, true, tagId, 0,
                                                      kFilterBitsOfTagId);
    if (!result.IsEmpty())
        return result;
    // The filter covers at most 96 bits, and tags with longer ids may share those, so the whole id
    // is compared once more.
    if (tagId.IsEmpty())
        record = tagCount > 0 ? &tags[0] : nullptr;
    else
        record = SearchTags(tagId);
    return record != nullptr ? CString() : CString(u"Tag not found!");
}

CString CaenReader::Read(const CString& tagId, uint16_t bank, int32_t address, int32_t length, CString& data,
                         const CString& password)
{
// differs: reader-values-refused
    // A length the buffer cannot be made for is refused before the reader is asked.
    if (length < 0 || length > kCaenMaximumReadLength)
        return CString(u"Invalid read length ") + IntToString(length) + u"!";
    CaenTagRecord* record = nullptr;
    const CString found = FindTag(tagId, record);
    if (!found.IsEmpty())
        return found;
    if (record->type != CAEN_TAG_C1G2 && record->type != CAEN_TAG_GENERIC)
        return NotAvailable(u"Interface for reading data from tags of type ", record->type);
    std::vector<uint8_t> buffer(static_cast<size_t>(length) + kReadSlack, 0);
    int32_t code = 0;
    // Generic tags use a call that takes neither bank nor password, so both are ignored for them.
    // For C1G2 tags the password decides between the plain and the secured call.
    if (record->type == CAEN_TAG_GENERIC)
        code = read(readerHandle, record, address, length, buffer.data());
    else if (password.IsEmpty())
        code = readC1G2(readerHandle, record, bank, address, length, buffer.data());
    else
        code = secureReadC1G2(readerHandle, record, bank, address, length, PasswordValue(password), buffer.data());
    if (code != 0)
        return CString(u"Error reading tag\r\n") + GetErrorText(code);
    // `data` is assigned only here, so a failed read leaves the caller's text as it was. The spare
    // bytes are left out.
    data = MultiByteToString(reinterpret_cast<const char*>(buffer.data()), length, 0);
    return CString();
}

CString CaenReader::Write(const CString& tagId, uint16_t bank, int32_t address, const CString& data,
                          const CString& password)
{
    CaenTagRecord* record = nullptr;
    const CString found = FindTag(tagId, record);
    if (!found.IsEmpty())
        return found;
    if (record->type != CAEN_TAG_C1G2 && record->type != CAEN_TAG_GENERIC)
        return NotAvailable(u"Interface for writing data to tags of type ", record->type);
    const auto bytes = StringToMultiByte(data, 0);
    const auto* dataBytes = reinterpret_cast<const uint8_t*>(bytes.get());
    const int32_t length = data.GetLength();
    int32_t code = 0;
    // The call is chosen as in Read: generic tags ignore bank and password, C1G2 tags use the
    // secured call when a password is given.
    if (record->type == CAEN_TAG_GENERIC)
        code = write(readerHandle, record, address, length, dataBytes);
    else if (password.IsEmpty())
        code = writeC1G2(readerHandle, record, bank, address, length, dataBytes);
    else
        code = secureWriteC1G2(readerHandle, record, bank, address, length, dataBytes, PasswordValue(password));
    if (code != 0)
        return CString(u"Error writing tag\r\n") + GetErrorText(code);
    return CString();
}

CString CaenReader::WriteWord(CaenTagRecord* record, int32_t address, uint32_t value, const CString& password)
{
    // The most significant byte goes first: the password 305419896 is 0x12345678 and is written as
    // 12 34 56 78.
    const std::array<uint8_t, 4> bytes = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                                          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    // `password` is the one that authorises the write, while `value` is the new one being stored.
    const int32_t code = password.IsEmpty()
                             ? writeC1G2(readerHandle, record, kReservedBank, address, 4, bytes.data())
                             : secureWriteC1G2(readerHandle, record, kReservedBank, address, 4, bytes.data(),
                                               PasswordValue(password));
    if (code != 0)
        return CString(u"Error writing access password to tag\r\n") + GetErrorText(code);
    return CString();
}

CString CaenReader::WritePasswords(const CString& tagId, const CString& password, const CString& newAccessPassword,
                                   const CString& newKillPassword)
{
    CaenTagRecord* record = nullptr;
    const CString found = FindTag(tagId, record);
    if (!found.IsEmpty())
        return found;
    if (record->type != CAEN_TAG_C1G2)
        return NotAvailable(u"Interface for seting password to tags of type ", record->type);
    // The access password is written first. If that fails, the kill password is not touched; if
    // the kill password fails, the new access password is already on the tag.
    if (!newAccessPassword.IsEmpty()) {
        const CString written = WriteWord(record, kAccessPasswordAddress, PasswordValue(newAccessPassword), password);
        if (!written.IsEmpty())
            return written;
    }
    // An empty new password means no change. With both empty, just the tag lookup and its type
    // check take place and the result is success.
    if (!newKillPassword.IsEmpty())
        return WriteWord(record, kKillPasswordAddress, PasswordValue(newKillPassword), password);
    return CString();
}

CString CaenReader::Lock(const CString& tagId, const CString& password, int32_t area, int32_t lockState,
                         int32_t permalockState)
{
    // Locking cannot be undone: it acts only on a named tag, never on the first that answers.
    // differs: reader-values-refused
    if (tagId.IsEmpty())
        return u"No tag ID specified for locking!";
    CaenTagRecord* record = nullptr;
    const CString found = FindTag(tagId, record);
    if (!found.IsEmpty())
        return found;
    if (record->type != CAEN_TAG_C1G2)
        return NotAvailable(u"Interface for setting lock state of tags of type ", record->type);
    // An unknown area, or two unknown states, gives a payload of 0, which is still sent.
    const uint32_t payload = CaenLockPayload(area, lockState, permalockState);
    const int32_t code = password.IsEmpty()
                             ? lockC1G2(readerHandle, record, payload)
                             : secureLockC1G2(readerHandle, record, payload, PasswordValue(password));
    if (code != 0)
        return CString(u"Error setting lock state of tag\r\n") + GetErrorText(code);
    return CString();
}

CString CaenReader::Kill(const CString& tagId, const CString& killPassword)
{
    // Killing cannot be undone: it acts only on a named tag, never on the first that answers.
    // differs: reader-values-refused
    if (tagId.IsEmpty())
        return u"No tag ID specified for killing!";
    CaenTagRecord* record = nullptr;
    const CString found = FindTag(tagId, record);
    if (!found.IsEmpty())
        return found;
    if (record->type != CAEN_TAG_C1G2)
        return NotAvailable(u"Interface for killing tags of type ", record->type);
    // A C1G2 tag does not carry out a kill while its stored kill password is 0, so a nonzero one
    // has to be set beforehand, as WritePasswords can do.
    const int32_t code = killTagC1G2(readerHandle, record, killPassword.IsEmpty() ? 0 : PasswordValue(killPassword));
    if (code != 0)
        return CString(u"Error killing tag\r\n") + GetErrorText(code);
    return CString();
}

namespace {

// Serves getters and setters alike: a getter passes the address of the caller's variable, which
// the library fills, and a setter passes the value itself. The message ends in a line break
// because the library's error text follows it.
template <typename Function, typename Value>
CString Property(Function function, int32_t readerHandle, Value value, const char16_t* message)
{
    const int32_t code = function(readerHandle, value);
    return code != 0 ? CString(message) + CaenReader::GetErrorText(code) : CString();
}

}  // namespace

CString CaenReader::GetRFRegulation(uint16_t& value)
{
    return Property(getRFRegulation, readerHandle, &value, u"Error reading RF regulation\r\n");
}

CString CaenReader::SetRFRegulation(uint16_t value)
{
    return Property(setRFRegulation, readerHandle, value, u"Error setting RF regulation\r\n");
}

CString CaenReader::GetPower(int32_t& value)
{
    return Property(getPower, readerHandle, &value, u"Error reading power\r\n");
}

CString CaenReader::SetPower(int32_t value)
{
    // No range is checked here. A value the reader refuses comes back as a library code, such as
    // 183, "Power out of range!".
    return Property(setPower, readerHandle, value, u"Error setting power\r\n");
}

CString CaenReader::GetLBTMode(uint16_t& value)
{
    return Property(getLBTMode, readerHandle, &value, u"Error reading LBT/FH mode\r\n");
}

CString CaenReader::SetLBTMode(uint16_t value)
{
    return Property(setLBTMode, readerHandle, value, u"Error setting LBT/FH mode\r\n");
}

CString CaenReader::GetQValue(int32_t& value)
{
    return Property(getQ, readerHandle, &value, u"Error reading C1G2 Q value\r\n");
}

CString CaenReader::SetQValue(int32_t value)
{
    return Property(setQ, readerHandle, value, u"Error setting C1G2 Q value\r\n");
}

}  // namespace rfid
