// The GPS receiver: opening its port (mapped serial port, else a device path under the
// device root), reading chunks until a block with a valid RMC sentence arrives or the
// time-out passes, and the NMEA checksum, coordinate and block interpretation.
#include "devices/links/GpsReceiver.h"

#include "foundation/Conversions.h"
#include "foundation/NumberFormat.h"
#include "foundation/Tokenizer.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Threads.h"
#include "runtime/TextLimits.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr char16_t kRmcTag[] = u"$GPRMC";
constexpr char16_t kGgaTag[] = u"$GPGGA";
constexpr int kChunkSize = 10;
constexpr int kDrainBlockSize = 4096;
// A drain ends after this many bytes even when the receiver never stops sending.
constexpr int kDrainLimit = 64 * 1024;
constexpr uint32_t kChunkWaitMs = 1000;

CString Field(const CString& sentence, int index)
{
    return GetDelimitedFieldByText(sentence, index, CString(u","));
}

// The text up to the first CR from `start` on; empty when no CR follows.
CString LineFrom(const CString& block, int start)
{
    const int end = block.Find(u'\r', start);
    return end < 0 ? CString() : block.Mid(start, end - start);
}

CString TwoHexDigits(const CString& text)
{
    return (CString(u"00") + text).Right(2);
}

}  // namespace

// ---- Sentences and blocks --------------------------------------------------------------

void NmeaBlockCollector::Add(const CString& chunk)
{
    m_pending += chunk;
    if (m_pending.IsEmpty())
        return;
    if (!m_collecting.IsEmpty()) {
        m_collecting += m_pending;
        m_pending.Empty();
        return;
    }
    // Only the units that may begin a tag are kept from one search to the next: a receiver
    // sending in small reads costs its bytes, not its bytes per read.
    const int tagLength = static_cast<int>(std::char_traits<char16_t>::length(kRmcTag));
    const int start = m_pending.Find(CString(kRmcTag));
    if (start >= 0) {
        m_collecting = m_pending.Mid(start);
        m_collectingSearched = 0;
        m_pending.Empty();
    } else {
        // Nothing before the last units can begin the tag any more.
        m_pending = m_pending.Right(tagLength - 1);
    }
}

bool NmeaBlockCollector::TakeBlock(CString& block)
{
    if (m_collecting.GetLength() < 6)
        return false;
    // No receiver sends a block past the cap on texts: such a one is dropped.
    if (!FitsTextCap(m_collecting.GetLength())) {
        Reset();
        return false;
    }
    const int tagLength = static_cast<int>(std::char_traits<char16_t>::length(kRmcTag));
    const int next = m_collecting.Find(CString(kRmcTag), std::max(m_collectingSearched, 6));
    if (next < 0) {
        // The next search begins where a tag could still be completed by later units.
        m_collectingSearched = std::max(m_collecting.GetLength() - tagLength + 1, 6);
        return false;
    }
    block = m_collecting.Left(next);
    m_collecting.Empty();
    m_collectingSearched = 0;
    return true;
}

void NmeaBlockCollector::Reset()
{
    m_pending.Empty();
    m_collecting.Empty();
    m_collectingSearched = 0;
}

bool NmeaHasValidChecksum(const CString& sentence)
{
    unsigned sum = 0;
    int index = 0;
    const int length = sentence.GetLength();
    for (; index < length; ++index) {
        const unsigned unit = sentence[index] & 0xFFu;
        if (unit == '*')
            break;
        sum = unit == '$' ? 0 : (sum ^ unit);
    }
    CString received = index < length ? sentence.Mid(index + 1) : CString();
    received.MakeUpper();
    char digits[16];
    std::snprintf(digits, sizeof digits, "%X", sum);
    return TwoHexDigits(received) == TwoHexDigits(CString(digits));
}

CString NmeaToDegrees(const CString& text, double factor)
{
    const int point = text.Find(u'.');
    if (text.IsEmpty() || point < 0)
        return CString();
    const CString degrees = point >= 2 ? text.Left(point - 2) : CString();
    const CString minutes = point >= 2 ? text.Mid(point - 2) : text;
    const double value =
        factor * StringToDouble(degrees) + factor * (StringToDouble(minutes) * 0.016666666666666666);
    return FormatNumber(value, 12, 10, false);
}

bool InterpretGpsBlock(const CString& block, double factor, GpsFixTexts& fix)
{
    fix.block = block;
    fix.rmcSentence = LineFrom(block, 0);
    const int gga = block.Find(CString(kGgaTag));
    fix.ggaSentence = gga < 0 ? CString() : LineFrom(block, gga);
    bool found = false;
    const CString& rmc = fix.rmcSentence;
    if (!rmc.IsEmpty() && NmeaHasValidChecksum(rmc)) {
        CString status = Field(rmc, 2);
        if (status.MakeUpper() == CString(u"A")) {
            CString longitude = Field(rmc, 5);
            if (!longitude.IsEmpty()) {
                longitude = NmeaToDegrees(longitude, factor);
                CString hemisphere = Field(rmc, 6);
                if (hemisphere.MakeUpper() == CString(u"W"))
                    longitude = CString(u"-") + longitude;
            }
            CString latitude = Field(rmc, 3);
            if (!latitude.IsEmpty()) {
                latitude = NmeaToDegrees(latitude, factor);
                CString hemisphere = Field(rmc, 4);
                if (hemisphere.MakeUpper() == CString(u"S"))
                    latitude = CString(u"-") + latitude;
            }
            if (!longitude.IsEmpty() && !latitude.IsEmpty()) {
                fix.longitude = longitude;
                fix.latitude = latitude;
                fix.speed = FormatNumber(StringToDouble(Field(rmc, 7)) * 1.852, 12, 0, false);
                fix.course = Field(rmc, 8);
                const CString date = Field(rmc, 9);
                fix.date = CString(u"20") + date.Right(2) + date.Mid(2, 2) + date.Left(2);
                fix.time = Field(rmc, 1).Left(6);
                found = true;
            }
        }
    }
    fix.altitude.Empty();
    fix.satellites.Empty();
    if (!fix.ggaSentence.IsEmpty() && NmeaHasValidChecksum(fix.ggaSentence)) {
        fix.satellites = Field(fix.ggaSentence, 7);
        fix.altitude = Field(fix.ggaSentence, 9);
    }
    return found;
}

// ---- The receiver ----------------------------------------------------------------------

GpsReceiver::GpsReceiver() : m_factor(&m_ownFactor) {}

GpsReceiver::GpsReceiver(const double& factor) : m_factor(&factor) {}

GpsReceiver::~GpsReceiver()
{
    const platform::RunEndNoUnwinding noUnwinding;
    std::lock_guard<std::mutex> guard(m_lock);
    ClosePort();
}

bool GpsReceiver::IsOpen() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_open;
}

int32_t GpsReceiver::ErrorCode() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_errorCode;
}

CString GpsReceiver::ErrorMessage() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_errorMessage;
}

CString GpsReceiver::ErrorLocation() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_errorLocation;
}

CString GpsReceiver::Open(int32_t portNumber, int32_t baudRate, int32_t dataBitsIndex, int32_t parityIndex,
                          int32_t stopBits, const CString& portName)
{
    // Taking the lock waits for a read that runs on another thread; the lock itself is
    // never re-created under it.
    std::lock_guard<std::mutex> guard(m_lock);
    m_baudRate = baudRate;
    m_dataBitsIndex = dataBitsIndex;
    m_parityIndex = parityIndex;
    m_stopBits = stopBits;
    m_portName = !portName.IsEmpty() ? portName : platform::SerialPortDeviceName(portNumber);
    if (!OpenPort())
        return CString(u"Error opening COM port!");
    m_open = true;
    return CString();
}

CString GpsReceiver::Close()
{
    std::lock_guard<std::mutex> guard(m_lock);
    ClosePort();
    m_open = false;
    return CString();
}

void GpsReceiver::ClosePort()
{
    m_port.reset();
}

bool GpsReceiver::OpenPort()
{
    ClosePort();
    auto port = std::make_unique<platform::SerialPort>();
    // A name outside the port map is a device path under the device root.
    if (!port->Open(m_portName))
        return false;
    if (port->IsTerminal()) {
        platform::SerialLineSettings settings;
        settings.baudRate = m_baudRate;
        settings.dataBits = m_dataBitsIndex == 1 ? 7 : (m_dataBitsIndex == 2 ? 8 : 0);
        settings.parity = m_parityIndex == 2   ? platform::SerialParity::Even
                          : m_parityIndex == 3 ? platform::SerialParity::Odd
                                               : platform::SerialParity::None;
        settings.stopBits = m_stopBits == 1 || m_stopBits == 2 ? m_stopBits : 0;
        if (!port->Configure(settings))
            return false;
        // Pseudo terminals have no modem lines; a real port raises them.
        port->SetDtr(true);
        port->SetRts(true);
    }
    port->SetReadTimeout(kChunkWaitMs);
    port->SetWriteTimeout(1000);
    m_port = std::move(port);
    return true;
}

void GpsReceiver::FlushInput()
{
    if (!m_port)
        return;
    const uint32_t wait = m_port->ReadTimeout();
    m_port->SetReadTimeout(0);
    char buffer[kDrainBlockSize];
    for (int drained = 0; drained < kDrainLimit;) {
        const int got = m_port->Read(buffer, sizeof buffer);
        if (got <= 0)
            break;
        drained += got;
    }
    m_port->SetReadTimeout(wait);
}

CString GpsReceiver::ReadChunk()
{
    if (!m_port)
        return CString();
    char buffer[kChunkSize];
    const int got = m_port->Read(buffer, sizeof buffer);
    if (got <= 0)
        return CString();
    return platform::AnsiToString(std::string_view(buffer, static_cast<size_t>(got)));
}

void GpsReceiver::SetFailure(int32_t code, const char16_t* message, const char16_t* location)
{
    m_errorCode = code;
    m_errorMessage = message;
    m_errorLocation = location;
}

bool GpsReceiver::ReadFix(int32_t timeoutSeconds)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return ReadFixLocked(timeoutSeconds);
}

bool GpsReceiver::ReadFixLocked(int32_t timeoutSeconds)
{
    if (!m_open) {
        SetFailure(-605, u"Not connected!", u"4.1");
        return false;
    }
    m_fix = GpsFixTexts();
    // What the receiver sent before the read is stale: drop it.
    FlushInput();
    if (!m_port && !OpenPort()) {
        SetFailure(-602, u"Error opening COM port!", u"4.2");
        return false;
    }
    platform::Clock& clock = platform::GetClock();
    const int64_t start = clock.UtcMs() / 1000;
    NmeaBlockCollector collector;
    bool found = false;
    // A set whose page ends stops waiting for a fix, as the time-out would.
    while (!found && clock.UtcMs() / 1000 - start <= timeoutSeconds && !platform::StopRequestedOnThisThread()) {
        collector.Add(ReadChunk());
        CString block;
        if (!collector.TakeBlock(block))
            continue;
        GpsFixTexts fix = m_fix;
        found = InterpretGpsBlock(block, *m_factor, fix);
        m_fix = fix;
    }
    if (!found)
        SetFailure(-1, u"Error reading GPS position! Unable to determine position!", u"4.3");
    return found;
}

bool GpsReceiver::GetFix(GpsFixTexts& out, int32_t timeoutSeconds)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const bool found = ReadFixLocked(timeoutSeconds);
    if (found) {
        out.longitude = m_fix.longitude;
        out.latitude = m_fix.latitude;
        out.altitude = m_fix.altitude;
        out.speed = m_fix.speed;
        out.course = m_fix.course;
        out.date = m_fix.date;
        out.time = m_fix.time;
    }
    out.satellites = m_fix.satellites;
    out.rmcSentence = m_fix.rmcSentence;
    out.ggaSentence = m_fix.ggaSentence;
    out.block = m_fix.block;
    return found;
}

GpsReceiver& GetGpsReceiver(AppState& state)
{
    std::lock_guard<std::mutex> guard(state.gpsReceiverLock);
    if (!state.gpsReceiver)
        state.gpsReceiver = std::make_unique<GpsReceiver>(state.flags.gpsUnitFactor);
    return static_cast<GpsReceiver&>(*state.gpsReceiver);
}
