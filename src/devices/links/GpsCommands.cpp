// The GPS commands: the open command checks its fields in order and opens the
// application state's receiver, the read command stores a fix (or the last block seen)
// into its references, the distance command computes on a sphere.
#include "devices/links/GpsCommands.h"

#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "devices/links/GpsReceiver.h"
#include "foundation/Conversions.h"
#include "foundation/NumberFormat.h"
#include "pages/CMyFormDlg.h"

#include <algorithm>
#include <cmath>

using namespace command_support;

namespace {

// Baud-rate index texts "1" to "15" to bits per second.
constexpr int32_t kBaudRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                  19200, 38400, 56000, 57600, 115200, 128000, 256000};

// The index must match as text, so "07" or an empty text fails while "7" gives kBaudRates[6],
// 9600. On failure `rate` keeps its former value.
bool BaudRateOfIndex(const CString& index, int32_t& rate)
{
    for (int n = 1; n <= 15; ++n) {
        if (index == IntToString(n)) {
            rate = kBaudRates[n - 1];
            return true;
        }
    }
    return false;
}

// The result stays a text, so the callers choose between comparing it exactly and converting it to
// a number.
CString Numeric(CMyFormDlg* page, const std::vector<CString>& fields, size_t index, const CommandArgs& args)
{
    return EvaluateNumericField(*page, FieldAt(fields, index), args.context);
}

void Store(CMyFormDlg* page, const CString& reference, const CString& value, bool setType, bool isText,
           const CommandArgs& args)
{
    AssignToReference(*page, reference, value, setType, isText, args.context);
}

double Clamp(double value)
{
    return std::clamp(value, -1.0, 1.0);
}

}  // namespace

// Solves one spherical triangle twice: the law of cosines first gives the central angle, from
// which the distance follows, then the cosine of the angle at the start point, from which the
// course follows.
GpsDistance ComputeGpsDistance(double longitude1, double latitude1, double longitude2, double latitude2,
                               double factor)
{
    constexpr double kRadiansPerDegree = 0.017453292519943295;
    // With a factor of 60, a longitude of 600 units becomes 10 degrees, about 0.1745 radians.
    const double k = 1.0 / factor;
    const double l1 = k * longitude1 * kRadiansPerDegree;
    const double p1 = k * latitude1 * kRadiansPerDegree;
    const double l2 = k * longitude2 * kRadiansPerDegree;
    const double p2 = k * latitude2 * kRadiansPerDegree;
    GpsDistance result;
    // The same point twice: no way and no course (rounding must not invent either).
    if (l1 == l2 && p1 == p2)
        return result;
    // Rounding may put the cosine of the central angle just outside [-1, 1].
    const double u = Clamp(std::cos(l1 - l2) * (std::cos(p2) * std::cos(p1)) + std::sin(p2) * std::sin(p1));
    // Infinite or undefined inputs end here with the default 0 and 0.
    if (std::isnan(u))
        return result;
    // The arc cosine written with arc tangents, where 2 * atan(1) is a quarter turn. For u = 0 the
    // angle is that quarter turn; for u = 1 the division gives infinity and the angle comes out as
    // 0.
    const double c = std::atan(-(u / std::sqrt(1 - u * u))) + 2 * std::atan(1.0);
    // The constants multiply to a radius of about 6,366,833 metres, so one degree of arc is about
    // 111.1 km. The distance is stored before the course is tried and survives the return below.
    result.metres = c * 3956.1589829160002 * 1.6093470878864446 * 1000;
    const double x = (std::sin(p2) - std::cos(c) * std::sin(p1)) / (std::sin(c) * std::cos(p1));
    // Identical points (and a start at a pole) have no course.
    if (c == 0 || std::isnan(x))
        return result;
    // On a course along a meridian the cosine is close to 1 or -1; a slight overshoot would put a
    // negative number under the square root.
    const double xc = Clamp(x);
    const double a = std::atan(-(xc / std::sqrt(1 - xc * xc))) + 2 * std::atan(1.0);
    const double course = std::sin(l2 - l1) < 0 ? a : 6.283185307179586 - a;
    result.course = course * 57.29577951308232;
    return result;
}

// The fields are evaluated and checked one at a time, so the first bad one sets the error and the
// later ones are not evaluated. The return value is 0 either way; the outcome is told through Fail
// or Succeed.
int32_t CmdGpsOpen(CMyFormDlg* page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const int32_t port = StringToInt(Numeric(page, fields, 0, args));
    // The number must be in range even when field 5 names a port, although the receiver then uses
    // the name instead.
    if (port < 0 || port > 99) {
        Fail(args, -601, u"Invalid COM port specified!", u"1.553");
        return 0;
    }
    int32_t baudRate = 0;
    if (!BaudRateOfIndex(Numeric(page, fields, 1, args), baudRate)) {
        Fail(args, -601, u"Invalid baud rate specified!", u"1.554");
        return 0;
    }
    // An index, not a count: the receiver turns 1 into 7 data bits and 2 into 8.
    const CString dataBits = Numeric(page, fields, 2, args);
    if (dataBits != CString(u"1") && dataBits != CString(u"2")) {
        Fail(args, -601, u"Invalid data bits specified!", u"1.1721");
        return 0;
    }
    // 1 means no parity, 2 even and 3 odd.
    const CString parity = Numeric(page, fields, 3, args);
    if (parity != CString(u"1") && parity != CString(u"2") && parity != CString(u"3")) {
        Fail(args, -601, u"Invalid parity specified!", u"1.555");
        return 0;
    }
    // Not checked here: the receiver passes on 1 or 2 and turns other values into 0.
    const int32_t stopBits = StringToInt(Numeric(page, fields, 4, args));
    const CString portName = EvaluateTextField(*page, FieldAt(fields, 5), args.context);
    Numeric(page, fields, 6, args);
    // An empty text means success. The receiver belongs to the application state, so the port
    // stays open for later read commands.
    const CString result = GetGpsReceiver(*page->appState)
                               .Open(port, baudRate, StringToInt(dataBits), StringToInt(parity), stopBits, portName);
    if (!result.IsEmpty())
        Fail(args, -602, result, u"1.556");
    else
        Succeed(args);
    return 0;
}

int32_t CmdGpsRead(CMyFormDlg* page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    Numeric(page, fields, 0, args);
    // In seconds. The receiver compares whole elapsed seconds with <=, so 0 still tries until the
    // next second begins, while a negative value reads nothing.
    const int32_t timeout = StringToInt(Numeric(page, fields, 9, args));
    GpsReceiver& receiver = GetGpsReceiver(*page->appState);
    GpsFixTexts fix;
    auto at = [&fields](size_t index) { return FieldAt(fields, index); };
    if (receiver.GetFix(fix, timeout)) {
        Store(page, at(1), fix.longitude, true, false, args);
        Store(page, at(2), fix.latitude, true, false, args);
        Store(page, at(3), fix.altitude, true, true, args);
        Store(page, at(4), fix.speed, true, true, args);
        Store(page, at(5), fix.course, true, false, args);
        Store(page, at(6), fix.date, false, true, args);
        Store(page, at(7), fix.time, false, true, args);
        Store(page, at(8), fix.rmcSentence, true, true, args);
        Store(page, at(10), fix.satellites, true, true, args);
        Store(page, at(11), fix.ggaSentence, true, true, args);
        Store(page, at(12), fix.block, true, true, args);
        Store(page, at(13), CString(u"1"), true, false, args);
        Succeed(args);
        return 0;
    }
    // Without a fix the position, date and time references and the flag in field 13 are not
    // written. These four texts show the last complete block, or are empty when none arrived.
    Store(page, at(10), fix.satellites, true, true, args);
    Store(page, at(8), fix.rmcSentence, true, true, args);
    Store(page, at(11), fix.ggaSentence, true, true, args);
    Store(page, at(12), fix.block, true, true, args);
    // The receiver's own location is appended, so a time-out reports "1.557;4.3".
    Fail(args, receiver.ErrorCode(), receiver.ErrorMessage(),
         (CString(u"1.557;") + receiver.ErrorLocation()).GetString());
    return 0;
}

int32_t CmdGpsDistance(CMyFormDlg* page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    double values[4];
    for (size_t n = 0; n < 4; ++n)
        values[n] = StringToDouble(Numeric(page, fields, n, args));
    // The factor is the one the read command converts with, so coordinates it stored can be passed
    // in unchanged. No open port is needed.
    const GpsDistance result = ComputeGpsDistance(values[0], values[1], values[2], values[3],
                                                  GetGpsReceiver(*page->appState).Factor());
    Store(page, FieldAt(fields, 4), FormatNumber(result.metres, 15, 5, false), true, false, args);
    Store(page, FieldAt(fields, 5), FormatNumber(result.course, 15, 5, false), true, false, args);
    return 0;
}
