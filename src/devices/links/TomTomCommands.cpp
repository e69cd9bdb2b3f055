// The TomTom navigator commands: fields evaluated by kind, coordinates converted between
// project units (the GPS unit divisor to the degree) and the library's hundred-
// thousandths of a degree, one interface operation each, results stored by reference.
#include "devices/links/NavigatorCommands.h"

#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "devices/links/GpsReceiver.h"
#include "foundation/Conversions.h"
#include "foundation/NumberFormat.h"
#include "pages/CMyFormDlg.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <limits>

using namespace command_support;

namespace {

// differs: navigator-coordinates-checked
constexpr char16_t kOutOfRange[] = u"Coordinate out of the navigator's range!";

// Project units per degree, read from the page's GPS receiver at each conversion. A zero here
// would make the division in ToNavigatorUnits infinite or NaN, which its range test refuses.
double Divisor(CMyFormDlg* page)
{
    return GetGpsReceiver(*page->appState).Factor();
}

// A project coordinate in navigator units; false when it has no 32-bit value there.
bool ToNavigatorUnits(CMyFormDlg* page, const CString& coordinate, CString& converted)
{
    // Dividing by the divisor gives degrees, and the factor scales them to hundred-thousandths:
    // with a divisor of 60, "3150" becomes 52.5 degrees and then 5250000. The remaining fraction
    // is dropped toward zero, for negative coordinates too.
    const double value = std::trunc(StringToDouble(coordinate) / Divisor(page) * 100000);
    // The test is written as a negated "inside the range" so that NaN, for which both comparisons
    // are false, is refused as well. It must come before the cast, since converting a double that
    // does not fit in 32 bits is undefined.
    if (!(value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()))
        return false;
    converted = IntToString(static_cast<int32_t>(value));
    return true;
}

// The inverse of ToNavigatorUnits, apart from the fraction dropped there: with a divisor of 60,
// "5250000" becomes 3150.
CString FromNavigatorUnits(CMyFormDlg* page, const CString& coordinate)
{
    return FormatNumber(StringToDouble(coordinate) * Divisor(page) * 0.00001, 15, 8, false);
}

CString Text(CMyFormDlg* page, const std::vector<CString>& fields, size_t index, const CommandArgs& args)
{
    return EvaluateTextField(*page, FieldAt(fields, index), args.context);
}

// The evaluated number stays text, so callers convert it or compare it themselves.
CString Number(CMyFormDlg* page, const std::vector<CString>& fields, size_t index, const CommandArgs& args)
{
    return EvaluateNumericField(*page, FieldAt(fields, index), args.context);
}

// The message of an operation into the record; true when it was a failure.
bool Failed(const CString& message, const CommandArgs& args, const char16_t* location)
{
    // An empty message means the operation succeeded. Nothing is recorded then, and the caller
    // still has to call Succeed.
    if (message.IsEmpty())
        return false;
    Fail(args, -1, message, location);
    return true;
}

// Both coordinates of fields 2 and 3 (number or text expressions) in navigator units;
// false after the refusal was reported.
bool CoordinatePair(CMyFormDlg* page, const CString& first, const CString& second, CString& x, CString& y,
                    const CommandArgs& args, const char16_t* location)
{
    // The second coordinate is converted only if the first one fits, so after a refusal x may be
    // set while y is not. Callers use the pair only when the result is true.
    if (!ToNavigatorUnits(page, first, x) || !ToNavigatorUnits(page, second, y)) {
        Fail(args, -1, kOutOfRange, location);
        return false;
    }
    return true;
}

// Codes 120 and 123: the kind picks the address, postal-code or coordinate operation.
int32_t NavigateOrShow(CMyFormDlg* page, const CommandArgs& args, bool navigate)
{
    const char16_t* location = navigate ? u"1.441" : u"1.442";
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    AppState& state = *page->appState;
    // Only 2 and 3 select an address or a postal code; every other value, 0 included, is handled
    // as coordinates.
    const int32_t kind = StringToInt(Number(page, fields, 0, args));
    CString message;
    if (kind == 2) {
        // Separate locals fix the evaluation order of the fields; as arguments of one call they
        // could be evaluated in any order.
        const CString a = Text(page, fields, 1, args);
        const CString b = Text(page, fields, 2, args);
        const CString c = Text(page, fields, 3, args);
        const CString d = Text(page, fields, 4, args);
        message = navigate ? state.TomTomNavigateToAddress(a, b, c, d) : state.TomTomShowAddressOnMap(a, b, c, d);
    } else if (kind == 3) {
        const CString a = Text(page, fields, 1, args);
        const CString b = Text(page, fields, 2, args);
        const CString c = Text(page, fields, 3, args);
        message = navigate ? state.TomTomNavigateToPostalCode(a, b, c) : state.TomTomShowPostalCodeOnMap(a, b, c);
    } else {
        const CString first = Number(page, fields, 1, args);
        const CString second = Number(page, fields, 2, args);
        // The text goes only with navigation; when showing on the map, field 3 is not evaluated.
        const CString text = navigate ? Text(page, fields, 3, args) : CString();
        CString x;
        CString y;
        // The refusal is already in the record, so Succeed must not follow.
        if (!CoordinatePair(page, first, second, x, y, args, location))
            return 0;
        message = navigate ? state.TomTomNavigateToCoordinates(x, y, text) : state.TomTomShowCoordinatesOnMap(x, y);
    }
    // The return value is 0 either way; the outcome is told only through the record.
    if (!Failed(message, args, location))
        Succeed(args);
    return 0;
}

}  // namespace

int32_t CmdNavigatorIsRunning(CMyFormDlg* page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    bool running = false;
    // On failure the target reference keeps its previous value.
    if (Failed(page->appState->TomTomIsRunning(running), args, u"1.550"))
        return 0;
    AssignToReference(*page, FieldAt(fields, 0), running ? CString(u"1") : CString(u"0"), true, false,
                      args.context);
    Succeed(args);
    return 0;
}

int32_t CmdNavigatorGetLocationInfo(CMyFormDlg* page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString first = Text(page, fields, 0, args);
    const CString second = Text(page, fields, 1, args);
    CString x;
    CString y;
    if (!CoordinatePair(page, first, second, x, y, args, u"1.552"))
        return 0;
    CString texts[4];
    if (Failed(page->appState->TomTomGetLocationInfo(x, y, texts[0], texts[1], texts[2], texts[3]), args,
               u"1.552"))
        return 0;
    // Fields 0 and 1 held the coordinates, so the four texts go to fields 2 to 5 in the order the
    // operation returned them.
    for (size_t n = 0; n < 4; ++n)
        AssignToReference(*page, FieldAt(fields, 2 + n), texts[n], true, true, args.context);
    Succeed(args);
    return 0;
}

int32_t CmdNavigatorGetCoordinates(CMyFormDlg* page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    // Only a result that reads exactly "1" sets the flag.
    const uint8_t flag = Number(page, fields, 2, args) == CString(u"1") ? 1 : 0;
    CString first;
    CString second;
    const CString message = page->appState->TomTomGetCoordinates(first, second, flag);
    if (Failed(message, args, u"1.440")) {
        // The page's window comes to the foreground after a failure as well as after a success.
        ui::SetForegroundWindow(page->GetSafeHwnd());
        return 0;
    }
    // The targets receive project units, so the stored values can be passed back to the other
    // navigator commands.
    AssignToReference(*page, FieldAt(fields, 0), FromNavigatorUnits(page, first), true, false, args.context);
    AssignToReference(*page, FieldAt(fields, 1), FromNavigatorUnits(page, second), true, false, args.context);
    ui::SetForegroundWindow(page->GetSafeHwnd());
    Succeed(args);
    return 0;
}

int32_t CmdNavigatorNavigateTo(CMyFormDlg* page, CommandArgs args)
{
    return NavigateOrShow(page, args, true);
}

int32_t CmdNavigatorShowOnMap(CMyFormDlg* page, CommandArgs args)
{
    return NavigateOrShow(page, args, false);
}
