// What a GPS receiver sends: NMEA sentences in chunks whose sizes the stream's own bytes
// pick, collected into blocks and interpreted at two coordinate factors; the checksum
// and coordinate conversions see every line, and the distance of the fix to itself is 0.
#include "devices/links/GpsCommands.h"
#include "devices/links/GpsReceiver.h"
#include "foundation/Conversions.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const char* data = reinterpret_cast<const char*>(bytes);
    NmeaBlockCollector collector;
    size_t at = 0;
    while (at < size) {
        const size_t chunk = std::min<size_t>(1 + static_cast<uint8_t>(data[at]) % 16, size - at);
        collector.Add(MultiByteToString(data + at, static_cast<int>(chunk), 0));
        at += chunk;
        CString block;
        if (!collector.TakeBlock(block))
            continue;
        for (const double factor : {1.0, 100000.0}) {
            GpsFixTexts fix;
            if (InterpretGpsBlock(block, factor, fix)) {
                if (fix.latitude.IsEmpty() || fix.longitude.IsEmpty() || fix.date.Left(2) != CString(u"20"))
                    std::abort();
                const double longitude = StringToDouble(fix.longitude);
                const double latitude = StringToDouble(fix.latitude);
                const GpsDistance self = ComputeGpsDistance(longitude, latitude, longitude, latitude, factor);
                if (std::isnan(self.metres) || std::isnan(self.course) || self.course != 0)
                    std::abort();
            }
            NmeaHasValidChecksum(fix.rmcSentence);
            NmeaToDegrees(fix.satellites, factor);
        }
    }
    return 0;
}
