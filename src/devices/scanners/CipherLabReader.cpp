// The CipherLab reader: binding the reader library by name in either interface
// generation, initialising the barcode and RFID readers, selecting and deselecting them,
// closing them, the reader type, reset and synchronous read commands, and the page's
// handling of the library's "WM_DECODEDATA" message.
#include "devices/scanners/CipherLabReader.h"

#include "devices/scanners/CipherLabLibrary.h"

#include "devices/scanners/ScannerFrame.h"
#include "devices/scanners/Scanners.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "pages/CMyFormDlg.h"
#include "platform/ui/Messages.h"
#include "runtime/AppState.h"

#include <algorithm>
#include <array>
#include <vector>

namespace scanners {
namespace {

using IntFunction = int32_t (*)();
using IntArgFunction = int32_t (*)(int32_t);
using DataOutputSettingsFunction = int32_t (*)(int32_t, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, char*,
                                               int32_t, char*, int32_t);
using RfidSettingsFunction = int32_t (*)(int32_t, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*,
                                         void*, void*, int32_t*);
using BufferFunction = int32_t (*)(char*, int32_t);
using ReadBarcodeDataFunction = int32_t (*)(int32_t*, char*, int32_t, int32_t);

// Tried in this order by CmdReaderInit; the first one that loads is kept.
constexpr const char16_t* kLibraryNames[] = {u"ReaderDll_CE.dll", u"ReaderAPI.dll", u"CipherLab9xxxReaderDll_CE.dll"};
// These values serve twice: as the argument of SetActiveDevice and, for the barcode and RFID
// values, as the wParam that tells which reader a decode message comes from.
constexpr int32_t kDeviceBarcode = 7;
constexpr int32_t kDeviceRfid = 32;
constexpr int32_t kDeviceBoth = 255;
constexpr int32_t kDecodeBufferSize = 256;

// Goes through the page's application state without a null check, so the commands call
// HasApplicationState first.
CipherLabReaderState& State(CMyFormDlg* page)
{
    return GetScannerDrivers(*page->appState).cipherLab;
}

// Null means either no library or no such name, and callers test for it before calling. Nothing
// checks the cast, so the function type given here must match the library's real signature.
template <typename Function>
Function Entry(const CipherLabReaderState& state, const char* name)
{
    if (state.library == nullptr)
        return nullptr;
    return reinterpret_cast<Function>(platform::GetProcAddress(state.library, name));
}

void FreeReaderLibrary(CipherLabReaderState& state)
{
    if (state.library != nullptr)
        platform::FreeLibrary(state.library);
    // The null pointer is also the mark of "not connected" that CipherLabConnected and the message
    // filter test, and it keeps the destructor from freeing the library twice.
    state.library = nullptr;
}

CString MissingEntry(const char* name, const CString& library)
{
    return CString(u"Error loading ") + CString::FromUtf8(name) + u" function from " + library + u"!";
}

// The library's settings are read and, when the read succeeds, written back with the
// first value replaced (`change` gives it from the value read; false leaves all as read
// and writes nothing). Answers whether the read succeeded.
template <typename Change>
bool RewriteDataOutput(const CipherLabReaderState& state, Change change)
{
    auto settings = Entry<DataOutputSettingsFunction>(state, "DataOutputSettings");
    if (settings == nullptr)
        return false;
    std::array<int32_t, 5> values{};
    std::vector<char> first(128, 0);
    std::vector<char> second(128, 0);
    const int32_t result = settings(kCipherLabRead, &values[0], &values[1], &values[2], &values[3], &values[4],
                                    first.data(), 128, second.data(), 128);
    // The generations report success differently: with 1 any result from 0 up is good, with 2 only
    // 0 is. apiGeneration must therefore be set before this is called.
    const bool read = state.apiGeneration == 1 ? result >= 0 : result == 0;
    if (!read)
        return false;
    int32_t replacement = 0;
    // The other four values and both text buffers go back exactly as the read filled them, so only
    // the first setting changes.
    if (change(values[0], replacement)) {
        values[0] = replacement;
        settings(kCipherLabWrite, &values[0], &values[1], &values[2], &values[3], &values[4], first.data(), 128,
                 second.data(), 128);
    }
    return true;
}

bool RegisterDecodeMessage(CipherLabReaderState& state)
{
    // The number is requested once and then kept in the state; 0 means not registered, which is
    // also why the message filter ignores everything while it is 0.
    if (state.decodeMessage == 0)
        state.decodeMessage = ui::RegisterWindowMessage(u"WM_DECODEDATA");
    return state.decodeMessage != 0;
}

// The library's bytes, each one character; a count from the library never reaches
// past the buffer it was given.
CString LibraryBytes(const std::vector<char>& buffer, int32_t count)
{
    // With a 256-byte buffer a count of 300 is cut to 255, and a negative count becomes 0 on the
    // next line.
    const int32_t bounded = std::min<int32_t>(count, static_cast<int32_t>(buffer.size()) - 1);
    return MultiByteToString(buffer.data(), std::max<int32_t>(bounded, 0), 0);
}

// The location points at a string literal, so it needs no owner and stays valid after the message
// is gone.
struct InitMessage {
    CString message;
    const char16_t* location;
};

InitMessage InitFailure(int32_t r)
{
    switch (r) {
    case -102: return {u"Error initializing reader (-102)!", u"1.1281"};
    case -103: return {u"Error initializing reader (-103)! No reader installed!", u"1.1282"};
    case -111: return {u"Error initializing reader (-111)! BC reset failed!", u"1.1283"};
    case -112: return {u"Error initializing reader (-112)! RFID reset failed!", u"1.1558"};
    case -133: return {u"Error initializing reader (-133)! No Spec DC!", u"1.1284"};
    default: return {u"Error initializing reader (" + IntToString(r) + u")!", u"1.1285"};
    }
}

// CmdCipherLabGetReaderType translates the same eight values. A type added here without a case
// there initialises but is then reported as unknown with -901.
bool IsAcceptedType(int32_t type)
{
    switch (type) {
    case 1: case 64: case 128: case 512: case 1024: case 11: case 12: case 13:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Gives the other CipherLab commands access to State, which is local to this source file.
CipherLabReaderState& CipherLabState(CMyFormDlg* page)
{
    return State(page);
}

void* CipherLabEntry(const CipherLabReaderState& state, const char* name)
{
    return Entry<void*>(state, name);
}

CString CipherLabMissingEntry(const char* name)
{
    return MissingEntry(name, kCipherLabMessageLibrary);
}

bool CipherLabConnected(const CipherLabReaderState& state, const CommandArgs& args, const char16_t* location)
{
    if (state.library != nullptr)
        return true;
    ReportFailure(args, -912, kCipherLabNotConnected, location);
    return false;
}

CString CipherLabBytes(const std::vector<char>& buffer, int32_t count)
{
    return LibraryBytes(buffer, count);
}

// Only unloads the library; calling DeInitReader and rewriting the data output setting are left to
// CmdReaderClose.
CipherLabReaderState::~CipherLabReaderState()
{
    FreeReaderLibrary(*this);
}

// Mode 2 sets up the RFID reader and any other mode the barcode reader; both share one loaded
// library. The steps run in a fixed order: load, find the generation, initialise, select,
// configure, register the message, and only then store the references and mark the reader open.
int32_t CmdReaderInit(CMyFormDlg* page, CommandArgs args, int32_t mode)
{
    if (!HasApplicationState(page))
        return 0;
    // The fields are taken one after another, so the calls must keep this order even where a mode
    // has no use for a value; the first text is read and dropped.
    ScannerFields fields(page, args);
    fields.Text();
    const CString typeRef = fields.Reference();
    const CString dataRef = fields.Reference();
    int32_t fourth = fields.Number();
    int32_t fifth = fields.Number();
    const CString uidRef = fields.Reference();
    CipherLabReaderState& state = State(page);
    // A data length that no tag buffer can be made for is refused before anything is loaded.
    if (mode == 2 && (fifth < 0 || fifth > 65535)) {
        // differs: reader-values-refused
        ReportFailure(args, -905, u"Invalid RFID data length (" + IntToString(fifth) + u")!", u"1.2760");
        return 0;
    }
    CString library = kLibraryNames[0];
    // A library already loaded for the other reader is reused. Loading it again would raise its
    // reference count, and the single FreeLibrary at the end would no longer unload it.
    if (state.library == nullptr) {
        for (const char16_t* name : kLibraryNames) {
            state.library = platform::LoadLibrary(name);
            if (state.library != nullptr) {
                library = name;
                break;
            }
        }
        if (state.library == nullptr) {
            ReportFailure(args, -801, CString(u"Error loading ") + kCipherLabMessageLibrary + u"!", u"1.1277");
            return 0;
        }
    }
    // Every failure after loading goes through here, so the library is released before the error
    // is reported, even if the other reader was using it.
    auto fail = [&](int32_t code, const CString& message, const char16_t* location) {
        FreeReaderLibrary(state);
        ReportFailure(args, code, message, location);
        return 0;
    };
    auto initReader = Entry<IntFunction>(state, "InitReader");
    if (initReader == nullptr)
        return fail(-804, MissingEntry("InitReader", library), u"1.1278");
    state.apiGeneration = 2;
    // The generation is found by probing: a library with the separate selection entry for this
    // mode counts as 2, and one with only SetActiveDevice as 1. Later commands choose entry points
    // and success tests by this number.
    auto select = Entry<IntArgFunction>(state, mode == 2 ? "SetActiveRFIDReader" : "SetActiveBcReader");
    if (select == nullptr) {
        select = Entry<IntArgFunction>(state, "SetActiveDevice");
        if (select == nullptr)
            return fail(-804, MissingEntry("SetActiveDevice", library), u"1.1279");
        state.apiGeneration = 1;
    }
    const bool first = state.apiGeneration == 1;
    auto getType = Entry<IntFunction>(state, first ? "GetReaderType" : "GetBcReaderType");
    if (getType == nullptr)
        return fail(-804, MissingEntry("GetReaderType", library), first ? u"1.1280" : u"1.1838");
    const int32_t initResult = initReader();
    if (initResult < 0)
        return fail(-908, InitFailure(initResult).message, InitFailure(initResult).location);
    if (mode == 2) {
        if (first) {
            // SetActiveDevice takes one value for the whole selection, so an open barcode reader
            // has to be included: 255 for both, 32 for RFID alone.
            const int32_t r = select(state.barcodeReaderOpen ? kDeviceBoth : kDeviceRfid);
            if (r == -101)
                return fail(-908, u"Error selecting device(-101)! Reader not initialized", u"1.1560");
            if (r < 0)
                return fail(-908, u"Error selecting device (" + IntToString(r) + u")!", u"1.1561");
        } else if (const int32_t r = select(1); r != 0) {
            return fail(-908, u"Error enabling device (" + IntToString(r) + u")!", u"1.1830");
        }
        auto rfidSettings = Entry<RfidSettingsFunction>(state, "RfidSettings");
        if (rfidSettings == nullptr)
            return fail(-804, MissingEntry("RfidSettings", library), u"1.1559");
        // An empty reference switches that part off: with only a UID reference given, the first
        // flag is 1 and the second 0.
        int32_t uidOn = uidRef.IsEmpty() ? 0 : 1;
        int32_t dataOn = dataRef.IsEmpty() ? 0 : 1;
        int32_t zero = 0;
        int32_t five = 5;
        int32_t last = 0;
        // Unlike the data output settings, these are written without a read before, so all values
        // come from the action or from the constants above. The data length is passed by address,
        // and what the variable holds after the call is what gets stored below.
        const int32_t r =
            rfidSettings(kCipherLabWrite, &uidOn, &dataOn, &fourth, &fifth, &zero, &five, nullptr, nullptr, &last);
        if (r == -253)
            return fail(-908, u"Error configuring device(-253)! Wrong reader type", u"1.1562");
        if (r < 0)
            return fail(-908, u"Error configuring device (" + IntToString(r) + u")!", u"1.1563");
    } else {
        // Cleared first because the lambda does not run when the settings cannot be read. It then
        // becomes true only if the first value was not 0, which tells CmdReaderClose that there is
        // something to switch back on.
        state.dataOutputSwitchedOff = false;
        // The result is ignored, so a library without DataOutputSettings, or one whose read fails,
        // still initialises.
        RewriteDataOutput(state, [&](int32_t value, int32_t& replacement) {
            state.dataOutputSwitchedOff = value != 0;
            replacement = 0;
            return value != 0;
        });
        int32_t type = 0;
        if (first) {
            const int32_t r = select(state.rfidReaderOpen ? kDeviceBoth : kDeviceBarcode);
            if (r == -101)
                return fail(-908, u"Error selecting device(-101)! Reader not initialized", u"1.1286");
            if (r < 0)
                return fail(-908, u"Error selecting device (" + IntToString(r) + u")!", u"1.1287");
            type = getType();
            // Generation 1 answers are tested bit by bit, lowest first, so 65 (64 + 1) becomes 1
            // and not 64.
            if (type & 0x1)
                type = 1;
            else if (type & 0x40)
                type = 64;
            else if (type & 0x80)
                type = 128;
        } else {
            if (const int32_t r = select(1); r != 0)
                return fail(-908, u"Error enabling device (" + IntToString(r) + u")!", u"1.1831");
            type = getType();
            // Generation 2 numbers its types from 1, which would collide with the generation 1
            // values; adding 10 keeps them apart, so 1 becomes 11 and 3 becomes 13.
            if (type >= 1 && type <= 9)
                type += 10;
        }
        // Runs after the shift, so an answer of 4 or 9 from generation 2 arrives here as 14 or 19
        // and joins type 1024.
        if (type == 14 || type == 19)
            type = 1024;
        // A value that is not accepted as a whole falls back to the first known bit in it: 514
        // (512 + 2) becomes 512. A value such as 16 has none of these bits and fails, with the
        // unreduced number in the message.
        if (!IsAcceptedType(type)) {
            const int32_t v = type;
            for (int32_t bit : {1, 64, 128, 512, 1024})
                if (v & bit) {
                    type = bit;
                    break;
                }
            if (!IsAcceptedType(type))
                return fail(-908, u"Error detecting device type (" + IntToString(v) + u")!", u"1.1288");
        }
        state.readerType = type;
    }
    // The filter recognises decode messages by this number alone, so without it no scan would
    // reach the page and the initialisation counts as failed.
    if (!RegisterDecodeMessage(state))
        return fail(-1, u"Error registering window message!\r\n" + GetLastErrorText(), u"1.1289");
    // Stored after the last failing step, so a failed initialisation leaves the references of an
    // earlier one as they were. The barcode and RFID references are separate, and the filter picks
    // the set by the message's wParam.
    if (mode == 2) {
        state.rfidTypeRef = typeRef;
        state.rfidDataRef = dataRef;
        state.rfidDataLength = fifth;
        state.rfidUidRef = uidRef;
        state.rfidReaderOpen = true;
    } else {
        state.barcodeTypeRef = typeRef;
        state.barcodeDataRef = dataRef;
        state.barcodeReaderOpen = true;
    }
    // A skip left over from an earlier synchronous read would swallow the first scan of the new
    // session.
    state.skipNextDecodeMessage = false;
    ReportSuccess(args);
    return 0;
}

int32_t CmdReaderInitBarcode(CMyFormDlg* page, CommandArgs args)
{
    return CmdReaderInit(page, args, 1);
}

// The mode comes from the number of the call; 2 means RFID and every other number is handled as
// barcode.
int32_t CmdReaderInitCall(CMyFormDlg* page, CommandArgs args, const CommandCall& call)
{
    return CmdReaderInit(page, args, call.number);
}

// Closes one reader and keeps the library for the other. With the other reader not open, the
// library is unloaded, after DeInitReader in generation 2; otherwise generation 1 selects the
// remaining device alone and generation 2 switches off just the one being closed.
int32_t CmdReaderClose(CMyFormDlg* page, CommandArgs args, int32_t mode)
{
    if (!HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    fields.Text();
    CipherLabReaderState& state = State(page);
    // Has to happen while the library is still loaded, as the settings entry point is looked up in
    // it. The first value is written as 1, whatever it was before the initialisation set it to 0.
    if (state.dataOutputSwitchedOff)
        RewriteDataOutput(state, [](int32_t, int32_t& replacement) {
            replacement = 1;
            return true;
        });
    auto fail = [&](int32_t code, const CString& message, const char16_t* location) {
        FreeReaderLibrary(state);
        ReportFailure(args, code, message, location);
        return 0;
    };
    const bool first = state.apiGeneration == 1;
    IntArgFunction select = nullptr;
    IntFunction deInit = nullptr;
    if (first) {
        select = Entry<IntArgFunction>(state, "SetActiveDevice");
        if (select == nullptr)
            return fail(-804, CipherLabMissingEntry("SetActiveDevice"), u"1.1552");
    } else {
        select = Entry<IntArgFunction>(state, mode == 2 ? "SetActiveRFIDReader" : "SetActiveBcReader");
        if (select == nullptr)
            return mode == 2 ? fail(-804, CipherLabMissingEntry("SetActiveRFIDReader"), u"1.1839")
                             : fail(-804, CipherLabMissingEntry("SetActiveBcReader"), u"1.1840");
        // Looked up before anything is deselected, and needed even if the other reader stays open:
        // without it the close fails and the library is unloaded.
        deInit = Entry<IntFunction>(state, "DeInitReader");
        if (deInit == nullptr)
            return fail(-804, CipherLabMissingEntry("DeInitReader"), u"1.1841");
    }
    if (mode == 2) {
        // No barcode reader is left to serve, so the library can go. DeInitReader must come before
        // the unloading, since its code lives in that library.
        if (!state.barcodeReaderOpen) {
            if (!first)
                deInit();
            FreeReaderLibrary(state);
            state.rfidReaderOpen = false;
        } else if (first) {
            // Selecting the barcode device alone is how generation 1 drops the RFID reader, as the
            // new value replaces the selection for both.
            const int32_t r = select(kDeviceBarcode);
            if (r < 0) {
                // The failure path unloads the library that both readers share, so neither may
                // stay marked as open.
                state.barcodeReaderOpen = false;
                state.rfidReaderOpen = false;
                return r == -101 ? fail(-908, u"Error selecting device(-101)! Reader not initialized", u"1.1553")
                                 : fail(-908, u"Error selecting device (" + IntToString(r) + u")!", u"1.1554");
            }
            state.rfidReaderOpen = false;
        } else {
            if (const int32_t r = select(0); r != 0) {
                state.rfidReaderOpen = false;
                return fail(-908, u"Error disabling device (" + IntToString(r) + u")!", u"1.1832");
            }
            state.rfidReaderOpen = false;
        }
    } else {
        // Generation 2 deselects the barcode reader in either case, before it is decided whether
        // the library is still needed. Generation 1 has no step here; its selection changes below,
        // and only if RFID stays open.
        if (!first)
            if (const int32_t r = select(0); r != 0) {
                state.barcodeReaderOpen = false;
                return fail(-908, u"Error disabling device (" + IntToString(r) + u")!", u"1.1833");
            }
        if (!state.rfidReaderOpen) {
            if (!first)
                deInit();
            FreeReaderLibrary(state);
        } else if (first) {
            const int32_t r = select(kDeviceRfid);
            if (r < 0) {
                state.barcodeReaderOpen = false;
                state.rfidReaderOpen = false;
                return r == -101 ? fail(-908, u"Error selecting device(-101)! Reader not initialized", u"1.1555")
                                 : fail(-908, u"Error selecting device (" + IntToString(r) + u")!", u"1.1556");
            }
        }
        state.barcodeReaderOpen = false;
    }
    ReportSuccess(args);
    return 0;
}

int32_t CmdReaderCloseCall(CMyFormDlg* page, CommandArgs args, const CommandCall& call)
{
    return CmdReaderClose(page, args, call.number);
}

int32_t CmdReaderCloseBarcode(CMyFormDlg* page, CommandArgs args)
{
    return CmdReaderClose(page, args, 1);
}

namespace {

// The enable and the disable: the barcode reader selected (`on`) or deselected.
int32_t SelectBarcodeReader(CMyFormDlg* page, CommandArgs args, bool on)
{
    if (!HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    // The data reference comes first here and the type reference second, the reverse of
    // CmdReaderInit. Both are read when disabling too, but not used.
    const CString first = fields.Reference();
    const CString second = fields.Reference();
    CipherLabReaderState& state = State(page);
    if (!CipherLabConnected(state, args, on ? u"1.1727" : u"1.1734"))
        return 0;
    auto fail = [&](int32_t code, const CString& message, const char16_t* location) {
        FreeReaderLibrary(state);
        ReportFailure(args, code, message, location);
        return 0;
    };
    const bool generationOne = state.apiGeneration == 1;
    auto select = Entry<IntArgFunction>(state, generationOne ? "SetActiveDevice" : "SetActiveBcReader");
    if (select == nullptr)
        return generationOne ? fail(-804, CipherLabMissingEntry("SetActiveDevice"), on ? u"1.1728" : u"1.1735")
                             : fail(-804, CipherLabMissingEntry("SetActiveBcReader"), on ? u"1.1842" : u"1.1843");
    if (generationOne) {
        // The value covers both devices, so an open RFID reader must stay in it: enabling gives
        // 255 with RFID open and 7 without, disabling gives 32 or 0.
        int32_t mask = 0;
        if (on)
            mask = state.rfidReaderOpen ? kDeviceBoth : kDeviceBarcode;
        else
            mask = state.rfidReaderOpen ? kDeviceRfid : 0;
        const int32_t r = select(mask);
        if (r == -101)
            return fail(-908, u"Error selecting device(-101)! Reader not initialized", on ? u"1.1730" : u"1.1736");
        if (r < 0)
            return fail(-908, u"Error selecting device (" + IntToString(r) + u")!", on ? u"1.1731" : u"1.1737");
    } else if (const int32_t r = select(on ? 1 : 0); r != 0) {
        return fail(-908, u"Error selecting device (" + IntToString(r) + u")!", on ? u"1.1834" : u"1.1835");
    }
    // Disabling changes nothing in the state: the references and the open flag stay, so
    // CmdReaderClose still treats the barcode reader as open.
    if (on) {
        if (!RegisterDecodeMessage(state))
            return fail(-1, u"Error registering window message!\r\n" + GetLastErrorText(), u"1.1733");
        state.barcodeTypeRef = second;
        state.barcodeDataRef = first;
        state.barcodeReaderOpen = true;
        state.skipNextDecodeMessage = false;
    }
    ReportSuccess(args);
    return 0;
}

// Reads a barcode at once instead of waiting for a decode message. Its failures are only reported
// and leave the library loaded, unlike those of the enable and disable commands.
int32_t ReadCipherLab(CMyFormDlg* page, CommandArgs args, bool typeFirst)
{
    if (!HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const CString first = fields.Reference();
    const CString second = fields.Reference();
    // The two commands built on this take their references in opposite order; `typeFirst` tells
    // which one holds the type.
    const CString& typeRef = typeFirst ? first : second;
    const CString& dataRef = typeFirst ? second : first;
    CipherLabReaderState& state = State(page);
    if (!CipherLabConnected(state, args, u"1.1297"))
        return 0;
    if (state.apiGeneration != 1) {
        ReportFailure(args, -804, u"Function not supported by this reader API version!", u"1.1298");
        return 0;
    }
    auto read = Entry<ReadBarcodeDataFunction>(state, "ReadBarcodeData");
    if (read == nullptr) {
        ReportFailure(args, -804, CipherLabMissingEntry("ReadBarcodeData"), u"1.1298");
        return 0;
    }
    std::vector<char> buffer(kDecodeBufferSize, 0);
    int32_t type = 0;
    // One byte less than the buffer is offered, so the last byte stays 0 even when the library
    // fills all it was given.
    const int32_t n = read(&type, buffer.data(), kDecodeBufferSize - 1, 0);
    // A count of 0 is a failure here, with 0 as the number in the message, whereas the message
    // filter goes on with a count of 0.
    if (n <= 0) {
        ReportFailure(args, -903,
                      n == -101 ? CString(u"Error reading barcode(-101)! Reader not initialized")
                                : u"Error reading barcode (" + IntToString(n) + u")!",
                      n == -101 ? u"1.1299" : u"1.1300");
        return 0;
    }
    StoreNumber(page, typeRef, IntToString(type), args);
    StoreText(page, dataRef, LibraryBytes(buffer, n), args);
    // Makes FilterCipherLabDecodeMessage drop the next reader message, so that one neither
    // overwrites the stored values nor raises the scanned event. Failed reads return earlier and
    // leave the flag alone.
    state.skipNextDecodeMessage = true;
    ReportSuccess(args);
    return 0;
}

}  // namespace

int32_t CmdScannerEnableCipherLab(CMyFormDlg* page, CommandArgs args)
{
    return SelectBarcodeReader(page, args, true);
}

int32_t CmdScannerDisableCipherLab(CMyFormDlg* page, CommandArgs args)
{
    return SelectBarcodeReader(page, args, false);
}

int32_t CmdCipherLabGetReaderType(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const CString reference = fields.Reference();
    const CipherLabReaderState& state = State(page);
    if (!CipherLabConnected(state, args, u"1.1290"))
        return 0;
    int32_t number = 0;
    // Turns the stored type into the number given to the action, for example 64 into 2 and both 13
    // and 512 into 6. The type is set by a barcode initialisation only; an RFID one leaves it as
    // it was.
    switch (state.readerType) {
    case 1: number = 1; break;
    case 64: number = 2; break;
    case 128: number = 3; break;
    case 11: number = 4; break;
    case 12: number = 5; break;
    case 13: case 512: number = 6; break;
    case 1024: number = 7; break;
    default:
        ReportFailure(args, -901, u"Unknown/Unsupported scanner type!", u"1.1291");
        return 0;
    }
    StoreNumber(page, reference, IntToString(number), args);
    ReportSuccess(args);
    return 0;
}

int32_t CmdCipherLabResetReader(CMyFormDlg* page, CommandArgs args, int32_t mode)
{
    if (!HasApplicationState(page))
        return 0;
    const CipherLabReaderState& state = State(page);
    if (!CipherLabConnected(state, args, u"1.1292"))
        return 0;
    const bool first = state.apiGeneration == 1;
    const CString missing = CipherLabMissingEntry("ResetReaderToDefault");
    // Generation 1 resets the device named by its argument, so the mode matters there. The
    // generation 2 entry point takes no argument, and the mode has no effect.
    if (first) {
        auto reset = Entry<IntArgFunction>(state, "ResetReaderToDefault");
        if (reset == nullptr) {
            ReportFailure(args, -804, missing, u"1.1293");
            return 0;
        }
        const int32_t r = reset(mode == 2 ? kDeviceRfid : kDeviceBarcode);
        // The codes with their own text are tested before the general `r < 0`, which would catch
        // them as well. Each return reports the failure and then answers 0 through the comma
        // operator.
        if (r == -101)
            return ReportFailure(args, -905, u"Error reseting scanner (-101)! Reader not initialized", u"1.1294"), 0;
        if (r == -111)
            return ReportFailure(args, -905, u"Error reseting scanner (-111)! BC reset failed", u"1.1295"), 0;
        if (r == -112)
            return ReportFailure(args, -905, u"Error reseting scanner (-112)! RFID reset failed", u"1.1557"), 0;
        if (r < 0)
            return ReportFailure(args, -905, u"Error reseting scanner (" + IntToString(r) + u")!", u"1.1296"), 0;
    } else {
        auto reset = Entry<IntFunction>(state, "ResetReaderToDefault");
        if (reset == nullptr) {
            ReportFailure(args, -804, missing, u"1.1836");
            return 0;
        }
        // Generation 2 counts any result but 0 as a failure, where generation 1 accepts positive
        // results too.
        if (const int32_t r = reset(); r != 0)
            return ReportFailure(args, -905, u"Error reseting scanner (" + IntToString(r) + u")!", u"1.1837"), 0;
    }
    ReportSuccess(args);
    return 0;
}

int32_t CmdCipherLabResetReaderCall(CMyFormDlg* page, CommandArgs args, const CommandCall& call)
{
    return CmdCipherLabResetReader(page, args, call.number);
}

int32_t CmdScannerReadCipherLabCall(CMyFormDlg* page, CommandArgs args, const CommandCall&)
{
    return ReadCipherLab(page, args, true);
}

int32_t CmdScannerReadCipherLabGeneric(CMyFormDlg* page, CommandArgs args)
{
    return ReadCipherLab(page, args, false);
}

namespace {

// Fetches type, UID and data first and stores them only when all three succeeded, so a failed
// fetch leaves the page's values untouched and raises no event.
void DeliverTag(CMyFormDlg& page, const CipherLabReaderState& state)
{
    auto getType = Entry<IntFunction>(state, "GetDecodeTagType");
    auto getData = Entry<BufferFunction>(state, "GetDecodeRfidData");
    auto getUid = Entry<BufferFunction>(state, "GetDecodeRfidUID");
    if (getType == nullptr || getData == nullptr || getUid == nullptr)
        return;
    const int32_t type = getType();
    if (type < 0)
        return;
    std::vector<char> uid(kDecodeBufferSize, 0);
    const int32_t uidCount = getUid(uid.data(), kDecodeBufferSize - 1);
    if (uidCount < 0)
        return;
    // The initialisation refused lengths outside 0 to 65,535.
    const int32_t size = std::clamp(state.rfidDataLength, 0, 65535) + 1;
    std::vector<char> data(static_cast<size_t>(size), 0);
    // The whole buffer is offered, one byte more than the configured length. For a length of 16
    // that is 17 bytes; the byte appended below makes 18, so LibraryBytes can take all 17.
    const int32_t dataCount = getData(data.data(), size);
    if (dataCount < 0)
        return;
    // The data buffer holds no terminator of its own: one more byte for it.
    data.push_back(0);
    StoreScannedNumber(page, state.rfidTypeRef, IntToString(type));
    StoreScannedText(page, state.rfidDataRef, LibraryBytes(data, dataCount));
    StoreScannedText(page, state.rfidUidRef, LibraryBytes(uid, uidCount));
    page.RaiseOnScanned();
}

}  // namespace

// Answers true when the message is used up and false when it should go on to normal handling. Only
// the application's current page handles reader messages, and only while a library is loaded.
bool FilterCipherLabDecodeMessage(CMyFormDlg& page, const ui::MSG& msg)
{
    if (page.appState == nullptr)
        return false;
    // This lookup can come back null, unlike the one behind State, so messages are passed on when
    // no scanner drivers exist.
    ScannerDrivers* drivers = FindScannerDrivers(*page.appState);
    if (drivers == nullptr)
        return false;
    CipherLabReaderState& state = drivers->cipherLab;
    if (state.decodeMessage == 0 || msg.message != state.decodeMessage || state.library == nullptr ||
        page.appState->currentPage != &page)
        return false;
    // From here on the message is the reader's and goes no further, whatever it brought.
    if (state.skipNextDecodeMessage) {
        // The skip counts for one message of either reader, because it is tested before wParam is
        // looked at.
        state.skipNextDecodeMessage = false;
        return true;
    }
    if (msg.wParam == static_cast<ui::WPARAM>(kDeviceRfid)) {
        DeliverTag(page, state);
        return true;
    }
    if (msg.wParam != static_cast<ui::WPARAM>(kDeviceBarcode))
        return true;
    auto getType = Entry<IntFunction>(state, "GetDecodeType");
    auto getData = Entry<BufferFunction>(state, "GetDecodeData");
    if (getType == nullptr || getData == nullptr)
        return true;
    const int32_t type = getType();
    if (type < 0)
        return true;
    std::vector<char> buffer(kDecodeBufferSize, 0);
    const int32_t n = getData(buffer.data(), kDecodeBufferSize - 1);
    // Only a negative count stops the delivery; with 0 the type and text are still stored and the
    // event is raised.
    if (n < 0)
        return true;
    StoreScannedNumber(page, state.barcodeTypeRef, IntToString(type));
    StoreScannedText(page, state.barcodeDataRef, LibraryBytes(buffer, n));
    // Raised after both values are stored, so a handler of the event finds the new scan in place.
    page.RaiseOnScanned();
    return true;
}

}  // namespace scanners
