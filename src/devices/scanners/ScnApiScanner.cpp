// The SCNAPI scanner (kind 1): SCNAPI32.DLL bound at run time, its device search, open,
// message-mode request, blocking read and decoder list, the trigger registration with
// RCMAPI32.DLL, commands 374 to 381 and the page's handling of message 1035. Everything
// runs on the UI thread: the library reports only through posted messages.
#include "devices/scanners/ScnApiScanner.h"

#include "devices/scanners/BarcodeTypes.h"
#include "devices/scanners/ScanCommands.h"
#include "devices/scanners/ScannerFrame.h"
#include "devices/scanners/Scanners.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "pages/CMyFormDlg.h"
#include "pages/SystemNotifications.h"
#include "runtime/AppState.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>

namespace scanners {
namespace {

constexpr const char16_t* kLibraryName = u"SCNAPI32.DLL";
constexpr const char16_t* kRcmLibraryName = u"RCMAPI32.DLL";
constexpr const char16_t* kNotInitialized = u"API not initialized!";
// The buffers are requested by their data size alone, so the header is added here. TakeLabel uses
// the sum as the limit for the offsets the library writes.
constexpr uint32_t kScanBufferBytes = SCNAPI_SCAN_HEADER_BYTES + SCNAPI_SCAN_DATA_BYTES;

// Stops at the first zero unit or after `room` units, so a field filled to its end without a
// terminator is not read past.
CString FromUnits(const uint16_t* units, size_t room)
{
    CString text;
    for (size_t i = 0; i < room && units[i] != 0; ++i)
        text += static_cast<char16_t>(units[i]);
    return text;
}

bool HoldsAny(const std::vector<int32_t>& list, std::initializer_list<int32_t> wanted)
{
    return std::any_of(wanted.begin(), wanted.end(),
                       [&](int32_t n) { return std::find(list.begin(), list.end(), n) != list.end(); });
}

}  // namespace

// Appends to `out` and does not clear it. One decoder can stand for several code ids: '<' gives
// the four ids "<?AC". A decoder that is unknown adds nothing.
void MapScnApiDecoderToCodeIds(uint8_t decoder, std::string& out)
{
    switch (decoder) {
    case '0': out += "02"; return;
    case '1': out += "12"; return;
    case '2': out += "2CD"; return;
    case '4': out += "45"; return;
    case '5': out += "5D"; return;
    case '7': out += "7F"; return;
    case '8': out += "8>"; return;
    case '9': out += "95"; return;
    case '<': out += "<?AC"; return;
    case 'G': out += "G@"; return;
    case 'K': out += "KE"; return;
    case 'L': out += "L25"; return;
    case 'M': out += "M25"; return;
    default: break;
    }
    // These decoders have a code id of the same character, and case matters. The view's length
    // leaves out the literal's terminator, so a zero byte does not match.
    static constexpr std::string_view kThemselves = "36:;@BEHIJNQRTUVWXabcdefgptuvwyz";
    if (kThemselves.find(static_cast<char>(decoder)) != std::string_view::npos)
        out += static_cast<char>(decoder);
}

// Not an exact inverse of MapScnApiDecoderToCodeIds. Code id 'D' enables decoder '2', but decoder
// '2' reads back as "2CD", so a list read after a set can be longer than the list that was set.
void MapCodeIdToScnApiDecoders(uint8_t codeId, std::string& out)
{
    switch (codeId) {
    case 'D': out += "2"; return;
    case 'F': out += "7"; return;
    case '>': out += "8"; return;
    case '?':
    case 'A': out += "<"; return;
    case '@': out += "@G"; return;
    case 'C': out += "2<"; return;
    case 'E': out += "EK"; return;
    case 'X': out += "7X"; return;
    case 'e': out += "eg"; return;
    case 'g': out += "ge"; return;
    default: break;
    }
    static constexpr std::string_view kThemselves = "0123456789:;<BGHIJKLMNQRTUVWabcdfptuvwyz";
    if (kThemselves.find(static_cast<char>(codeId)) != std::string_view::npos)
        out += static_cast<char>(codeId);
}

// ---- ScnApiScanner ------------------------------------------------------------------------

ScnApiScanner::ScnApiScanner() = default;

ScnApiScanner::~ScnApiScanner()
{
    FreeLibraryHandle();
}

// Does nothing harmful when no library is held. The bound function pointers keep their old values,
// so a null m_library is the sign that they must not be called; public operations test it first.
void ScnApiScanner::FreeLibraryHandle()
{
    if (m_library != nullptr)
        platform::FreeLibrary(m_library);
    m_library = nullptr;
}

int32_t ScnApiScanner::NotLoaded()
{
    m_lastError = kNotInitialized;
    return -912;
}

// The prefix must end with the opening bracket, since this adds the code and the closing part.
// "Error opening scanner device (" with code 5 becomes "Error opening scanner device (5)!".
void ScnApiScanner::SetCodeError(const char16_t* prefix, uint32_t code)
{
    m_lastError = CString(prefix) + UIntToString(code) + u")!";
}

// Binds everything anew on each call, after letting go of a library loaded earlier. On any failure
// m_library is null, so the other operations answer -912.
int32_t ScnApiScanner::LoadLibrary()
{
    FreeLibraryHandle();
    m_library = platform::LoadLibrary(kLibraryName);
    if (m_library == nullptr) {
        // The system's error text is fetched straight after the failed load, before another system
        // call can replace it.
        m_lastError = CString(u"Error Loading DLL!\r\n") + GetLastErrorText(false);
        return -801;
    }
    // Each entry pairs an export name with the address of the member that receives it, so name and
    // member must describe the same function; the casts hide a mismatch from the compiler.
    const std::array<ExportBinding, 21> bindings{{
        {"SCAN_FindFirst_W", reinterpret_cast<void**>(&m_findFirst)},
        {"SCAN_FindNext_W", reinterpret_cast<void**>(&m_findNext)},
        {"SCAN_FindClose", reinterpret_cast<void**>(&m_findClose)},
        {"SCAN_Open", reinterpret_cast<void**>(&m_open)},
        {"SCAN_Enable", reinterpret_cast<void**>(&m_enable)},
        {"SCAN_Disable", reinterpret_cast<void**>(&m_disable)},
        {"SCAN_Close", reinterpret_cast<void**>(&m_close)},
        {"SCAN_GetScanParameters_W", reinterpret_cast<void**>(&m_getScanParameters)},
        {"SCAN_SetScanParameters_W", reinterpret_cast<void**>(&m_setScanParameters)},
        {"SCAN_ReadLabelWait_W", reinterpret_cast<void**>(&m_readLabelWait)},
        {"SCAN_ReadLabelMsg_W", reinterpret_cast<void**>(&m_readLabelMsg)},
        {"SCAN_SetSoftTrigger", reinterpret_cast<void**>(&m_setSoftTrigger)},
        {"SCAN_AllocateBuffer_W", reinterpret_cast<void**>(&m_allocateBuffer)},
        {"SCAN_CancelRead", reinterpret_cast<void**>(&m_cancelRead)},
        {"SCAN_DeallocateBuffer_W", reinterpret_cast<void**>(&m_deallocateBuffer)},
        {"SCAN_SetEnabledDecoders", reinterpret_cast<void**>(&m_setEnabledDecoders)},
        {"SCAN_GetEnabledDecoders", reinterpret_cast<void**>(&m_getEnabledDecoders)},
        {"SCAN_SetDecoderParams", reinterpret_cast<void**>(&m_setDecoderParams)},
        {"SCAN_GetDecoderParams", reinterpret_cast<void**>(&m_getDecoderParams)},
        {"SCAN_SetUPCEANParams", reinterpret_cast<void**>(&m_setUpcEanParams)},
        {"SCAN_GetUPCEANParams", reinterpret_cast<void**>(&m_getUpcEanParams)},
    }};
    // Binding is all or nothing. The result indexes the table at a missing export and is negative
    // when all were found, so one absent function is enough to release the library and return
    // -804.
    if (const int missing = BindExports(m_library, bindings); missing >= 0) {
        FreeLibraryHandle();
        m_lastError = MissingExportText(u"SCNAPI32.dll", bindings[static_cast<size_t>(missing)]);
        return -804;
    }
    return 0;
}

int32_t ScnApiScanner::Unload()
{
    FreeLibraryHandle();
    return 0;
}

// Works with or without a connected scanner. The three outputs are cleared only after the library
// is available, so a failed load leaves the caller's values as they were.
int32_t ScnApiScanner::FindDevices(CString& names, CString& descriptions, int32_t& count, const CString& separator)
{
    // Remembers who loaded the library. One loaded for this search is freed at the end, while one
    // that was already there stays, because an open device still needs it.
    const bool loadedHere = m_library == nullptr;
    if (loadedHere) {
        const int32_t loaded = LoadLibrary();
        if (loaded != 0)
            return loaded;
    }
    count = 0;
    names = u"";
    descriptions = u"";
    int32_t result = 0;
    ScnDeviceSearch record{};
    record.allocated = sizeof(ScnDeviceSearch);
    record.used = 8;
    uint32_t search = 0;
    uint32_t code = m_findFirst(&record, &search);
    // Having no devices is a success with a count of 0 and empty lists. Open turns that into its
    // own error.
    if (code == SCNAPI_NO_MORE_ITEMS) {
        // No device: an empty list.
    } else if (code != 0) {
        SetCodeError(u"Error finding devices (", code);
        result = -915;
    } else {
        for (;;) {
            // The separator goes before every item but the first, so two devices with a carriage
            // return between them give "A\rB" without a trailing separator.
            if (count > 0) {
                names += separator;
                descriptions += separator;
            }
            names += FromUnits(record.name, std::size(record.name));
            descriptions += FromUnits(record.description, std::size(record.description));
            ++count;
            // The next item overwrites the same record, so both texts have to be copied out before
            // this call.
            code = m_findNext(&record, search);
            if (code == 0)
                continue;
            if (code != SCNAPI_NO_MORE_ITEMS) {
                // An error in mid-search closes the search here and sets the result, which makes
                // the close after the loop be skipped. Either way the search is closed exactly
                // once.
                m_findClose(search);
                SetCodeError(u"Error finding devices (", code);
                result = -915;
            }
            break;
        }
        if (result == 0)
            m_findClose(search);
    }
    if (loadedHere)
        FreeLibraryHandle();
    return result;
}

// With a name, only that device is tried. With an empty name the found devices are tried in order
// and the first that both opens and enables is used. The library must be loaded already; on
// success m_device is open and enabled with no read request issued.
int32_t ScnApiScanner::Open(const CString& name)
{
    if (m_library == nullptr)
        return NotLoaded();
    if (name.IsEmpty()) {
        CString names;
        CString descriptions;
        int32_t count = 0;
        // The library is known to be loaded at this point, so FindDevices does not free it. The
        // descriptions are not used.
        const int32_t found = FindDevices(names, descriptions, count, u"\r");
        if (found != 0)
            return found;
        if (count < 1) {
            m_lastError = u"No scanning device found!";
            return -915;
        }
        std::vector<CString> list;
        CString rest = names;
        // Splits by count and not by searching for the end. For "A\rB" and a count of 2, the first
        // round takes "A" and leaves "B", and the second finds no separator and takes the whole
        // rest.
        for (int32_t i = 0; i < count; ++i) {
            const int at = rest.Find(u'\r');
            list.push_back(at < 0 ? rest : rest.Left(at));
            rest = at < 0 ? CString() : rest.Mid(at + 1);
        }
        // Only the first failure is kept. If the first device fails to open (-910) and the second
        // fails to enable (-915), the caller gets -910 with the first device's text. The list has
        // at least one entry here, so when nothing opened the code is not 0.
        int32_t firstCode = 0;
        CString firstText;
        bool opened = false;
        for (const CString& device : list) {
            // The copy owns zero-terminated units that stay alive during the call to the library.
            const std::u16string units(device.GetString());
            uint32_t code = m_open(reinterpret_cast<const uint16_t*>(units.c_str()), &m_device);
            if (code != 0) {
                if (firstCode == 0) {
                    firstCode = -910;
                    SetCodeError(u"Error opening scanner device (", code);
                    firstText = m_lastError;
                }
                continue;
            }
            code = m_enable(m_device);
            if (code != 0) {
                // A device that opened but did not enable is closed before the next try, because
                // the next open overwrites m_device and the handle would be lost.
                m_close(m_device);
                if (firstCode == 0) {
                    firstCode = -915;
                    SetCodeError(u"Error enabling scanner device (", code);
                    firstText = m_lastError;
                }
                continue;
            }
            opened = true;
            break;
        }
        if (!opened) {
            m_lastError = firstText;
            return firstCode;
        }
    } else {
        const std::u16string units(name.GetString());
        uint32_t code = m_open(reinterpret_cast<const uint16_t*>(units.c_str()), &m_device);
        if (code != 0) {
            SetCodeError(u"Error opening scanner device (", code);
            return -910;
        }
        code = m_enable(m_device);
        if (code != 0) {
            m_close(m_device);
            SetCodeError(u"Error enabling scanner device (", code);
            return -915;
        }
    }
    // The result is left out on purpose of the outcome: a device that refuses these decoder
    // settings still opens.
    SetDecoderDefaults();
    ScnScanParameters parameters{};
    parameters.allocated = sizeof(ScnScanParameters);
    parameters.used = 8;
    // The parameters are read before they are written so that only acceptAll changes and the
    // device's other values go back as they were.
    uint32_t code = m_getScanParameters(m_device, &parameters);
    if (code != 0) {
        // From here the device is open and enabled, so a failure undoes both steps in reverse
        // order.
        m_disable(m_device);
        m_close(m_device);
        SetCodeError(u"Error reading scanner parameters (", code);
        return -905;
    }
    parameters.acceptAll = 1;
    code = m_setScanParameters(m_device, &parameters);
    if (code != 0) {
        m_disable(m_device);
        m_close(m_device);
        SetCodeError(u"Error setting scanner parameters (", code);
        return -905;
    }
    // A newly opened device has no outstanding request, so the next Enable takes the path that
    // allocates a buffer.
    m_requestPending = false;
    return 0;
}

// Decoder '9' is written from a record that is zero apart from its sizes and id. Decoders '0' and
// '1' are read first, so only switchOn changes in them. The first failure ends the sequence,
// leaving earlier decoders already written.
int32_t ScnApiScanner::SetDecoderDefaults()
{
    const uint8_t nine[2] = {'9', 0};
    ScnDecoderParameters record{};
    record.allocated = sizeof(ScnDecoderParameters);
    record.used = sizeof(ScnDecoderParameters);
    record.decoder = '9';
    if (m_setDecoderParams(m_device, nine, &record) != 0)
        return -905;
    for (uint8_t id : {uint8_t('0'), uint8_t('1')}) {
        const uint8_t decoder[2] = {id, 0};
        // The record is cleared for each decoder, so values read for '0' do not carry over to '1'.
        record = ScnDecoderParameters{};
        record.allocated = sizeof(ScnDecoderParameters);
        record.used = 8;
        if (m_getDecoderParams(m_device, decoder, &record) != 0)
            return -905;
        record.used = sizeof(ScnDecoderParameters);
        record.switchOn = 1;
        if (m_setDecoderParams(m_device, decoder, &record) != 0)
            return -905;
    }
    return 0;
}

// The library stays loaded, since unloading is a separate step.
int32_t ScnApiScanner::Close()
{
    if (m_library == nullptr)
        return NotLoaded();
    uint32_t code = m_disable(m_device);
    if (code != 0) {
        // The close is still attempted after a failed disable, and its own result is dropped so
        // that the caller sees the disable error.
        m_close(m_device);
        SetCodeError(u"Error disabling scanner device (", code);
        return -915;
    }
    code = m_close(m_device);
    if (code != 0) {
        SetCodeError(u"Error closing scanner device (", code);
        return -911;
    }
    return 0;
}

// Issues one read request that the library answers by posting kScnApiScanMessage to the window.
// ReadScanData then issues the following one, so a single enable serves repeated scans.
int32_t ScnApiScanner::Enable(ui::HWND window)
{
    if (m_library == nullptr)
        return NotLoaded();
    // Enabling again while a request is outstanding cancels that request and uses its buffer
    // again. A fresh request follows, so messages go to the window given in this call.
    if (m_requestPending) {
        m_cancelRead(m_device, m_requestId);
        m_requestPending = false;
    } else {
        m_scanBuffer = m_allocateBuffer(0, SCNAPI_SCAN_DATA_BYTES);
        if (m_scanBuffer == nullptr) {
            m_lastError = u"Error allocating scan buffer!";
            return -915;
        }
    }
    const uint32_t code =
        m_readLabelMsg(m_device, m_scanBuffer, window.Value(), kScnApiScanMessage, 0, &m_requestId);
    if (code != 0) {
        SetCodeError(u"Error issuing scan request to scanner device (", code);
        return -903;
    }
    m_requestPending = true;
    // The window is kept because ReadScanData and ReissueRequest issue later requests without
    // being given one.
    m_requestWindow = window;
    return 0;
}

int32_t ScnApiScanner::Disable()
{
    if (m_library == nullptr)
        return NotLoaded();
    if (!m_requestPending) {
        m_lastError = u"Scanner is not enabled!";
        return -912;
    }
    // Both the cancel and the release run before either result is examined. The state is therefore
    // cleared even on failure, and a cancel error is reported ahead of a release error.
    const uint32_t cancel = m_cancelRead(m_device, m_requestId);
    const uint32_t freed = m_deallocateBuffer(m_scanBuffer);
    m_scanBuffer = nullptr;
    m_requestPending = false;
    if (cancel != 0) {
        SetCodeError(u"Error canceling scan request to scanner device (", cancel);
        return -915;
    }
    if (freed != 0) {
        SetCodeError(u"Error deallocating scan buffer (", freed);
        return -915;
    }
    return 0;
}

// The label of a scan buffer; false when the offset and length the library wrote do not
// lie inside the buffer.
bool ScnApiScanner::TakeLabel(const ScnScanBuffer* buffer, CString& data, CString& type) const
{
    // Both values are read once into locals, so the numbers that are checked are the same ones
    // used below.
    const uint32_t offset = buffer->dataOffset;
    const uint32_t length = buffer->dataLength;
    // The order of the tests matters. The offset is known to be at most kScanBufferBytes before it
    // is subtracted, so the unsigned difference cannot wrap to a huge value. An offset equal to
    // the full size leaves room for a length of 0 only.
    if (offset < SCNAPI_SCAN_HEADER_BYTES || offset > kScanBufferBytes || length > kScanBufferBytes - offset)
        return false;
    const char* bytes = reinterpret_cast<const char*>(buffer) + offset;
    // The label is converted by its length, so it needs no terminator in the buffer.
    data = MultiByteToString(bytes, static_cast<int>(length), 0);
    // The type is the symbology number as decimal text, mapped from the library's code id.
    type = UIntToString(static_cast<uint32_t>(MapScnApiSymbology(static_cast<int32_t>(buffer->codeId))));
    return true;
}

// Issues the request again after PauseRequest, with the same buffer and window. If that fails, the
// buffer is freed and the state is the same as after Disable, so the scanner needs a new enable.
bool ScnApiScanner::ReissueRequest()
{
    const uint32_t code =
        m_readLabelMsg(m_device, m_scanBuffer, m_requestWindow.Value(), kScnApiScanMessage, 0, &m_requestId);
    if (code == 0) {
        m_requestPending = true;
        return true;
    }
    m_deallocateBuffer(m_scanBuffer);
    m_scanBuffer = nullptr;
    m_requestPending = false;
    SetCodeError(u"Error re-issuing scan request to scanner device (", code);
    return false;
}

// A return of -1 means the message is to be ignored, and m_lastError is left alone. Otherwise the
// label is copied out and the next request issued before returning.
int32_t ScnApiScanner::ReadScanData(ui::WPARAM status, ui::LPARAM buffer, CString& data, CString& type)
{
    if (m_library == nullptr)
        return NotLoaded();
    // A message with a failing status yields no label and issues no new request.
    if (status != 0)
        return -1;
    // Only the driver's own outstanding buffer is read: the message's address is a check,
    // never a pointer taken on trust, and a message left from a cancelled request (after
    // 378 freed its buffer) neither stores nor issues a request again.
    // differs: scan-message-own-buffer
    if (!m_requestPending || m_scanBuffer == nullptr ||
        static_cast<uintptr_t>(buffer) != reinterpret_cast<uintptr_t>(m_scanBuffer))
        return -1;
    // The label must be copied before the next request is issued, because that request hands the
    // same buffer back to the library to fill.
    const bool taken = TakeLabel(m_scanBuffer, data, type);
    const uint32_t code =
        m_readLabelMsg(m_device, m_scanBuffer, m_requestWindow.Value(), kScnApiScanMessage, 0, &m_requestId);
    // A failure to issue the next request does not spoil the scan in hand: a label already taken
    // is still returned with 0. Only later scans stop, as the buffer is released and the request
    // marked as gone.
    if (code != 0) {
        m_requestPending = false;
        m_deallocateBuffer(m_scanBuffer);
        m_scanBuffer = nullptr;
    } else {
        m_requestPending = true;
    }
    // This is tested only after the next request was issued, so one bad label does not end the
    // scanning.
    if (!taken) {
        // differs: reader-values-refused
        m_lastError = u"Error reading barcode (label outside the scan buffer)!";
        return -903;
    }
    return 0;
}

// After a successful cancel m_requestPending stays true and the buffer is kept. For the caller the
// flag then means that a request has to be issued again when its work is done. If the cancel
// fails, the buffer is freed and the flag cleared, so there is nothing to resume.
int32_t ScnApiScanner::PauseRequest()
{
    if (!m_requestPending)
        return 0;
    const uint32_t code = m_cancelRead(m_device, m_requestId);
    if (code == 0)
        return 0;
    m_deallocateBuffer(m_scanBuffer);
    m_scanBuffer = nullptr;
    m_requestPending = false;
    SetCodeError(u"Error canceling scan request to scanner device (", code);
    return -915;
}

// Suspends the message request, waits for one label in a buffer of its own and then resumes the
// request. The call blocks until a label, an error or the timeout. The clean-up steps below run
// after a failed read too, which is why errors are gathered in `result` instead of returned at
// once.
int32_t ScnApiScanner::Read(CString& data, CString& type, int32_t timeout, bool softTrigger)
{
    if (m_library == nullptr)
        return NotLoaded();
    if (const int32_t paused = PauseRequest(); paused != 0)
        return paused;
    int32_t result = 0;
    // A separate buffer is used because m_scanBuffer still belongs to the paused request and is
    // needed to issue it again.
    ScnScanBuffer* readBuffer = m_allocateBuffer(0, SCNAPI_SCAN_DATA_BYTES);
    if (readBuffer == nullptr) {
        m_lastError = u"Error allocating scan buffer!";
        result = -915;
    } else {
        uint32_t value = softTrigger ? 1 : 0;
        // The trigger is written even when it is not wanted, so a value of 1 from earlier use
        // cannot start this read.
        uint32_t code = m_setSoftTrigger(m_device, &value);
        if (code != 0) {
            SetCodeError(softTrigger ? u"Error enabling soft trigger (" : u"Error disabling soft trigger (", code);
            result = -915;
        } else {
            code = m_readLabelWait(m_device, readBuffer, static_cast<uint32_t>(timeout));
            // A timeout gets its own code, -916, so callers can tell it from a failed read (-903).
            if (code == SCNAPI_READ_TIMEOUT) {
                m_lastError = u"Timeout scanning!";
                result = -916;
            } else if (code != 0) {
                SetCodeError(u"Error reading barcode (", code);
                result = -903;
            }
        }
    }
    // The soft trigger is released whenever it was asked for, including after a failed or
    // timed-out read. The outcome is not checked, which keeps the earlier result and its text.
    if (softTrigger) {
        uint32_t release = 0;
        m_setSoftTrigger(m_device, &release);
    }
    // The label must be taken before the buffer is released below.
    if (result == 0 && !TakeLabel(readBuffer, data, type)) {
        // differs: reader-values-refused
        m_lastError = u"Error reading barcode (label outside the scan buffer)!";
        result = -903;
    }
    if (readBuffer != nullptr) {
        // A failed release replaces whatever result came before. Even a read that filled `data`
        // and `type` then returns -915.
        const uint32_t code = m_deallocateBuffer(readBuffer);
        if (code != 0) {
            SetCodeError(u"Error deallocating scan buffer (", code);
            result = -915;
        }
    }
    // The flag is still true only if a request was paused above. Failing to resume it makes the
    // whole read return -903, although the label may have been read.
    if (m_requestPending && !ReissueRequest())
        result = -903;
    return result;
}

// Replaces the enabled decoders with those the numbers need and sets the UPC/EAN add-ons to match.
// The message request is paused while the device is changed. Decoders are written first, so a
// later add-on failure leaves the new decoders in force.
int32_t ScnApiScanner::SetSymbologies(const std::vector<int32_t>& numbers)
{
    if (m_library == nullptr)
        return NotLoaded();
    if (const int32_t paused = PauseRequest(); paused != 0)
        return paused;
    std::string decoders;
    for (int32_t number : numbers) {
        // A number with no code id maps to 0 and is passed over without an error.
        const uint8_t codeId = static_cast<uint8_t>(MapSymbologyToScnApi(number));
        if (codeId != 0)
            MapCodeIdToScnApiDecoders(codeId, decoders);
    }
    std::vector<uint8_t> ids(decoders.begin(), decoders.end());
    int count = static_cast<int>(ids.size());
    // Several code ids can need the same decoder. Ids 'D' and 'C' give "2" and "2<", together
    // "22<", which shrinks to "2<". The call lowers `count` and leaves the vector's size alone, so
    // only `count` is used afterwards.
    RemoveDuplicateBytes(ids.data(), count);
    // Limits the copy below to one less than the most the list can hold. With a maximum of 128, at
    // most 127 ids are copied and the zeroed record keeps a zero after them.
    count = std::min(count, static_cast<int>(SCNAPI_MAX_DECODERS) - 1);
    ScnEnabledDecoders enabled{};
    enabled.allocated = sizeof(ScnEnabledDecoders);
    enabled.used = sizeof(ScnEnabledDecoders);
    enabled.count = static_cast<uint32_t>(count);
    std::memcpy(enabled.ids, ids.data(), static_cast<size_t>(count));
    uint32_t code = m_setEnabledDecoders(m_device, &enabled);
    if (code != 0) {
        SetCodeError(u"Error setting enabled decoders (", code);
        // The paused request is resumed even though setting failed. Its own failure would
        // overwrite m_lastError, so the text that explains the -905 is saved and put back.
        if (m_requestPending) {
            const CString text = m_lastError;
            ReissueRequest();
            m_lastError = text;
        }
        return -905;
    }
    ScnUpcEanParameters upcEan{};
    upcEan.allocated = sizeof(ScnUpcEanParameters);
    upcEan.used = 8;
    // The current values are read first so that only the two add-on settings change.
    code = m_getUpcEanParams(m_device, &upcEan);
    if (code == 0) {
        // The add-ons follow the list in both directions: they are switched off when no matching
        // number is present. The list {1, 5} turns the two-digit add-on on and the five-digit one
        // off.
        upcEan.twoDigitAddOn = HoldsAny(numbers, {5, 6, 7, 8, 109}) ? 1 : 0;
        upcEan.fiveDigitAddOn = HoldsAny(numbers, {9, 10, 11, 12, 110}) ? 1 : 0;
        code = m_setUpcEanParams(m_device, &upcEan);
        if (code != 0)
            SetCodeError(u"Error setting UPC EAN parameters (", code);
    } else {
        SetCodeError(u"Error reading UPC EAN parameters (", code);
    }
    // Here the paused request is given up instead of resumed: its buffer is freed and the flag
    // cleared. After this error scanning needs a new enable, unlike after the decoder error above.
    if (code != 0) {
        if (m_requestPending) {
            m_deallocateBuffer(m_scanBuffer);
            m_scanBuffer = nullptr;
            m_requestPending = false;
        }
        return -905;
    }
    if (m_requestPending && !ReissueRequest())
        return -903;
    return 0;
}

// Builds the list from the enabled decoders, then adds the add-on variants of the UPC/EAN numbers.
// `numbers` is assigned only at the very end, so a failure leaves it untouched. The message
// request is not paused for reading.
int32_t ScnApiScanner::GetSymbologies(std::vector<int32_t>& numbers)
{
    if (m_library == nullptr)
        return NotLoaded();
    ScnEnabledDecoders enabled{};
    enabled.allocated = sizeof(ScnEnabledDecoders);
    enabled.used = sizeof(ScnEnabledDecoders);
    uint32_t code = m_getEnabledDecoders(m_device, &enabled);
    if (code != 0) {
        SetCodeError(u"Error setting setting enabled decoders (", code);
        return -905;
    }
    // The list holds at most 128 ids whatever count the library wrote.
    const uint32_t count = std::min<uint32_t>(enabled.count, SCNAPI_MAX_DECODERS);
    std::string codeIds;
    for (uint32_t i = 0; i < count; ++i)
        if (enabled.ids[i] != 0)
            MapScnApiDecoderToCodeIds(enabled.ids[i], codeIds);
    std::vector<int32_t> list;
    // Stops adding at kMaximumSymbologies. Several code ids may yield the same number, and such
    // duplicates are removed only at the end.
    for (char codeId : codeIds)
        if (list.size() < kMaximumSymbologies)
            list.push_back(MapScnApiSymbology(static_cast<uint8_t>(codeId)));
    ScnUpcEanParameters upcEan{};
    upcEan.allocated = sizeof(ScnUpcEanParameters);
    upcEan.used = 8;
    code = m_getUpcEanParams(m_device, &upcEan);
    if (code != 0) {
        SetCodeError(u"Error reading UPC EAN parameters (", code);
        return -905;
    }
    // The two lists are matched by position, so `add` must step on for every base, found or not.
    // With {1, 3} in the list and the two-digit add-on set, 5 and 7 are appended.
    auto addOns = [&list](std::initializer_list<int32_t> bases, std::initializer_list<int32_t> added) {
        auto add = added.begin();
        for (int32_t base : bases) {
            if (std::find(list.begin(), list.end(), base) != list.end() && list.size() < 2 * kMaximumSymbologies)
                list.push_back(*add);
            ++add;
        }
    };
    if (upcEan.twoDigitAddOn != 0)
        addOns({1, 2, 3, 4, 108}, {5, 6, 7, 8, 109});
    // The numbers added for two digits are not among the bases, so the first call does not affect
    // what this one adds.
    if (upcEan.fiveDigitAddOn != 0)
        addOns({1, 2, 3, 4, 108}, {9, 10, 11, 12, 110});
    // The helper moves the distinct values to the front and lowers `kept`; the resize then drops
    // the leftover tail.
    int kept = static_cast<int>(list.size());
    RemoveDuplicateValues(list.data(), kept);
    list.resize(static_cast<size_t>(kept));
    numbers = std::move(list);
    return 0;
}

// ---- RcmTrigger ---------------------------------------------------------------------------

RcmTrigger::~RcmTrigger()
{
    // The order matters: the trigger is deregistered, the interface closed and only then the
    // library freed, because both functions live in that library.
    if (m_trigger != 0 && m_deregister != nullptr)
        m_deregister(m_trigger);
    if (m_library != nullptr && m_rcmClose != nullptr)
        m_rcmClose();
    FreeLibraryHandle();
}

void RcmTrigger::FreeLibraryHandle()
{
    if (m_library != nullptr)
        platform::FreeLibrary(m_library);
    m_library = nullptr;
    // Clearing these two with the library keeps the destructor from calling into code that is no
    // longer loaded.
    m_rcmClose = nullptr;
    m_deregister = nullptr;
}

int32_t RcmTrigger::RegisterTriggerMessage(ui::HWND window, ui::UINT message)
{
    // A trigger that is already registered stays as it is. The call succeeds, but a different
    // window or message passed now has no effect.
    if (m_trigger != 0)
        return 0;
    FreeLibraryHandle();
    m_library = platform::LoadLibrary(kRcmLibraryName);
    if (m_library == nullptr) {
        m_lastError = CString(u"Error Loading DLL!\r\n") + GetLastErrorText(false);
        return -801;
    }
    const std::array<ExportBinding, 4> bindings{{
        {"RCM_Open", reinterpret_cast<void**>(&m_rcmOpen)},
        {"RCM_Close", reinterpret_cast<void**>(&m_rcmClose)},
        {"RCM_RegisterTriggerMessage", reinterpret_cast<void**>(&m_register)},
        {"RCM_DeregisterTrigger", reinterpret_cast<void**>(&m_deregister)},
    }};
    if (const int missing = BindExports(m_library, bindings); missing >= 0) {
        FreeLibraryHandle();
        m_lastError = MissingExportText(u"RCMAPI32.dll", bindings[static_cast<size_t>(missing)]);
        return -804;
    }
    uint32_t code = m_rcmOpen();
    if (code != 0) {
        // Freeing also clears m_rcmClose, so the destructor does not close an interface that
        // failed to open.
        FreeLibraryHandle();
        m_lastError = CString(u"Error initializing resource coordinator API (") + UIntToString(code) + u")!";
        return -915;
    }
    code = m_register(0xFFFF, 0, window.Value(), message, &m_trigger);
    if (code != 0) {
        m_rcmClose();
        FreeLibraryHandle();
        // A zero handle means not registered, whatever the failed call wrote. The next attempt
        // therefore starts afresh and the destructor has nothing to deregister.
        m_trigger = 0;
        m_lastError = CString(u"Error registering trigger message (") + UIntToString(code) + u")!";
        return -915;
    }
    return 0;
}

// ---- Commands -----------------------------------------------------------------------------

int32_t CmdScannerFindDevicesScnApi(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    // Each call takes the next field of the command, so these statements must keep the order in
    // which the fields arrive.
    const CString namesReference = fields.Reference();
    const CString descriptionsReference = fields.Reference();
    const CString countReference = fields.Reference();
    const CString separator = fields.Separator();
    ScnApiScanner& driver = GetScannerDrivers(page).scnApi;
    CString names;
    CString descriptions;
    int32_t count = 0;
    const int32_t result = driver.FindDevices(names, descriptions, count, separator);
    // When the search fails, none of the three references is stored into.
    if (!Succeeded(args, result, driver.LastError(), u"1.1402"))
        return 0;
    StoreText(page, namesReference, names, args);
    StoreText(page, descriptionsReference, descriptions, args);
    StoreNumber(page, countReference, IntToString(count), args);
    ReportSuccess(args);
    return 0;
}

int32_t CmdScannerConnectScnApi(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const CString name = fields.Text();
    ScannerDrivers& drivers = GetScannerDrivers(*page->appState);
    // Open needs a loaded library, so loading comes first, and the two failures are told apart by
    // their locations, 1.1403 and 1.1404. Connecting does not write drivers.kind.
    int32_t result = drivers.scnApi.LoadLibrary();
    if (!Succeeded(args, result, drivers.scnApi.LastError(), u"1.1403"))
        return 0;
    result = drivers.scnApi.Open(name);
    if (!Succeeded(args, result, drivers.scnApi.LastError(), u"1.1404"))
        return 0;
    // A trigger that cannot be registered leaves the scanner connected.
    drivers.rcmTrigger.RegisterTriggerMessage(RedirectorWindow(page), kScanTriggerMessage);
    ReportSuccess(args);
    return 0;
}

int32_t CmdScannerCloseScnApi(CMyFormDlg* page, CommandArgs args)
{
    return DriverCloseCommand(page, args, &ScannerDrivers::scnApi, u"1.1405");
}

int32_t CmdScannerEnableScnApi(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScnApiScanner& driver = GetScannerDrivers(page).scnApi;
    return EnableScanCommand(page, args, driver.LastError(), u"1.1407", [&](const CString& data, const CString& type) {
        // The references are set before the request is issued, so they are in place by the time
        // the first scan message is handled.
        driver.SetReferences(data, type);
        return driver.Enable(RedirectorWindow(page));
    });
}

int32_t CmdScannerDisableScnApi(CMyFormDlg* page, CommandArgs args)
{
    return DriverDisableCommand(page, args, &ScannerDrivers::scnApi, u"1.1408");
}

int32_t CmdScannerReadScnApi(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScnApiScanner& driver = GetScannerDrivers(page).scnApi;
    return ReadScanCommand<CString>(page, args, driver.LastError(), u"1.1409",
                                    [&](int32_t timeout, bool softTrigger, CString& data, CString& type) {
                                        // The helper passes timeout and trigger first while Read
                                        // takes the texts first, so the arguments are reordered
                                        // here.
                                        return driver.Read(data, type, timeout, softTrigger);
                                    });
}

int32_t CmdScannerSetSymbologiesScnApi(CMyFormDlg* page, CommandArgs args)
{
    return DriverSetSymbologiesCommand(page, args, &ScannerDrivers::scnApi, SymbologyListField::AfterReference,
                                       u"1.1410", SymbologyCodes::LowByte);
}

int32_t CmdScannerGetSymbologiesScnApi(CMyFormDlg* page, CommandArgs args)
{
    return DriverGetSymbologiesCommand(page, args, &ScannerDrivers::scnApi, SymbologyZeros::LeftOut, u"1.1411");
}

// ---- The page's side ----------------------------------------------------------------------

void HandleScnApiScanMessage(CMyFormDlg& page, ui::WPARAM wParam, ui::LPARAM lParam)
{
    // Looks the drivers up without making them: a message that arrives before any driver exists is
    // dropped.
    ScannerDrivers* drivers = page.appState != nullptr ? FindScannerDrivers(*page.appState) : nullptr;
    if (drivers == nullptr)
        return;
    CString data;
    CString type;
    // Ignored messages and unreadable labels both end here, and no failure is reported to the
    // page. On success the next request has already been attempted, so delivery works on copies
    // and not on the shared buffer.
    if (drivers->scnApi.ReadScanData(wParam, lParam, data, type) != 0)
        return;
    DeliverScan(page, drivers->scnApi, data, type);
}

}  // namespace scanners
