// The UHF reader settings commands: read (327) and change (328) the power level, the two
// frequency variants, the hop channel spacing and listen before talk, and read the
// library and firmware versions. Both use the "SkyeDll.dll" exports whichever library the
// open command loaded; each setting is one export around one call.
#include "devices/rfid/Rfid.h"
#include "devices/rfid/RfidCommandFrame.h"
#include "devices/rfid/uhf/UhfReader.h"
#include "devices/scanners/ScannerFrame.h"
#include "foundation/Conversions.h"
#include "foundation/TextEscapes.h"
#include "pages/CMyFormDlg.h"
#include "runtime/AppState.h"

#include <vector>

namespace rfid {
namespace {

using namespace uhf;
using scanners::ReportFailure;
using scanners::ReportSuccess;
using scanners::ScannerFields;

// A "SkyeDll.dll" text buffer, zero-filled.
struct TextBuffer {
    // Zero-filled so that a call which writes nothing leaves an empty text; Text() stops at the
    // first zero byte or, without one, at the end of the vector.
    std::vector<char> bytes = std::vector<char>(UHF_TEXT_BUFFER_BYTES, 0);
    char* data() { return bytes.data(); }
    CString Text() const { return BufferText(bytes.data(), bytes.size()); }
};

}  // namespace

// The fields are taken in sequence: the setting number, then the target that receives the value.
// Each case binds one export, calls it and stores the result. Failures are reported through args,
// while the return value is 0 on every path.
std::int32_t CmdUhfReaderGetSettings(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const int32_t setting = fields.Number();
    const CString target = fields.Reference();
    AppState& state = *page->appState;
    // Must come before any lookup, because Find hands this library handle to GetProcAddress and
    // frees it when the export is missing.
    if (!ReaderReady(state.uhfReaderLibrary != nullptr, args, u"1.1149"))
        return 0;
    // The name given here only words the error message; the lookup itself searches whichever
    // library is loaded. If that one lacks the export, the command ends with -804 and the library
    // is unloaded, so later commands find a null handle.
    ExportLookup lookup(state, args, kSkyeLibrary);
    TextBuffer buffer;
    switch (setting) {
    case 1:
    // Both settings are read through the same integer signature, so only the export name, the
    // location and the error text depend on the setting.
    case 5: {
        UhfSkyeGetNumberFn get = nullptr;
        const bool power = setting == 1;
        // When this fails, the error is already reported and the library freed, so nothing may
        // follow but the return.
        if (!lookup.Find(get, power ? "GetPowerLevel" : "GetListenBeforeTalk", power ? u"1.1150" : u"1.1156"))
            return 0;
        int32_t value = 0;
        // Zero means failure here; the target then keeps what it held, since storing comes after
        // this check.
        if (get(&value) == 0) {
            if (power)
                ReportFailure(args, -915, u"Error reading power level!", u"1.1151");
            else
                ReportFailure(args, -915, u"Error reading listen before talk!", u"1.1157");
            return 0;
        }
        scanners::StoreNumber(page, target, IntToString(value), args);
        break;
    }
    case 2:
    case 3: {
        UhfSkyeGetFrequencyFn get = nullptr;
        if (!lookup.Find(get, "GetFrequency", u"1.1152"))
            return 0;
        // Setting 2 asks for variant 1 and setting 3 for variant 2.
        if (get(setting == 2 ? 1 : 2, buffer.data()) == 0) {
            ReportFailure(args, -915, u"Error reading frequency!", u"1.1153");
            return 0;
        }
        // The library delivers this value as text, and it is passed on without a conversion to a
        // number.
        scanners::StoreNumber(page, target, buffer.Text(), args);
        break;
    }
    case 4: {
        UhfSkyeGetTextFn get = nullptr;
        if (!lookup.Find(get, "GetHopChannelSpacing", u"1.1154"))
            return 0;
        if (get(buffer.data()) == 0) {
            ReportFailure(args, -915, u"Error reading Hop Channel Spacing!", u"1.1155");
            return 0;
        }
        scanners::StoreNumber(page, target, buffer.Text(), args);
        break;
    }
    case 6: {
        UhfSkyeGetTextFn get = nullptr;
        if (!lookup.Find(get, "GetLibraryVersion", u"1.1158"))
            return 0;
        get(buffer.data());
        scanners::StoreText(page, target, EncodeControlCodes(buffer.Text(), false), args);
        break;
    }
    // Takes every number outside 1 to 6, so 0, 7 or a negative setting also reads the firmware
    // version.
    default: {
        UhfSkyeGetTextFn get = nullptr;
        if (!lookup.Find(get, "GetFWVersion", u"1.1159"))
            return 0;
        if (get(buffer.data()) == 0) {
            ReportFailure(args, -915, u"Error reading library version!", u"1.1160");
            return 0;
        }
        scanners::StoreText(page, target, EncodeControlCodes(buffer.Text(), false), args);
        break;
    }
    }
    ReportSuccess(args);
    return 0;
}

// Takes the setting, the value and a flag, in that order. The value stays text until a case needs
// it, because two of the exports take text and the others an integer.
std::int32_t CmdUhfReaderSetSettings(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const int32_t setting = fields.Number();
    const CString value = fields.NumberText();
    // Only 1 sets the flag; 0, 2 or -1 all give 0.
    const int32_t flag = fields.Number() == 1 ? 1 : 0;
    AppState& state = *page->appState;
    if (!ReaderReady(state.uhfReaderLibrary != nullptr, args, u"1.1161"))
        return 0;
    ExportLookup lookup(state, args, kSkyeLibrary);
    switch (setting) {
    case 2:
    case 3: {
        UhfSkyeSetFrequencyFn set = nullptr;
        if (!lookup.Find(set, "SetFrequency", u"1.1164"))
            return 0;
        // The narrow copy is a temporary that lives until the call returns. Keeping its pointer in
        // a variable beforehand would leave it dangling.
        if (set(setting == 2 ? 1 : 2, StringToNarrow(value).get(), flag) == 0) {
            ReportFailure(args, -915, u"Error setting frequency!", u"1.1165");
            return 0;
        }
        break;
    }
    case 4: {
        UhfSkyeSetTextFn set = nullptr;
        if (!lookup.Find(set, "SetHopChannelSpacing", u"1.1166"))
            return 0;
        if (set(StringToNarrow(value).get(), flag) == 0) {
            ReportFailure(args, -915, u"Error setting Hop Channel Spacing!", u"1.1167");
            return 0;
        }
        break;
    }
    // Setting 1 changes the power level; every other number not handled above, such as 0, 5 or 6,
    // changes listen before talk. The numbers therefore do not mirror the read command, where 6 is
    // the library version.
    default: {
        UhfSkyeSetNumberFn set = nullptr;
        const bool power = setting == 1;
        if (!lookup.Find(set, power ? "SetPowerLevel" : "SetListenBeforeTalk", power ? u"1.1162" : u"1.1168"))
            return 0;
        if (set(StringToInt(value), flag) == 0) {
            if (power)
                ReportFailure(args, -915, u"Error setting power level!", u"1.1163");
            else
                ReportFailure(args, -915, u"Error setting listen before talk!", u"1.1169");
            return 0;
        }
        break;
    }
    }
    // Reached only by a break after a nonzero result, so a run reports either one failure or this
    // success.
    ReportSuccess(args);
    return 0;
}

}  // namespace rfid
