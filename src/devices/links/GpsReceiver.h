// The GPS receiver: NMEA 0183 sentences read from a serial port on the caller's thread,
// collected into blocks from one "$GPRMC" to the next and turned into a position fix
// (degrees times the project's coordinate factor, date, time, speed, course, altitude,
// satellites). The block collector and the block interpreter stand alone for the tests.
#pragma once

#include "platform/CString.h"
#include "platform/SerialPort.h"
#include "runtime/AppState.h"

#include <cstdint>
#include <memory>
#include <mutex>

// The texts of one block of sentences and, when it held a valid fix, its position.
struct GpsFixTexts {
    CString block;
    CString ggaSentence;
    CString rmcSentence;
    CString satellites;
    CString time;
    CString date;
    CString course;
    CString speed;
    CString altitude;
    CString latitude;
    CString longitude;
};

// Collects chunks of received text into blocks: from a "$GPRMC" up to, not including,
// the next one. The second "$GPRMC" and what follows it in the same collecting text are
// dropped with the block, so the next block begins at a later sentence.
class NmeaBlockCollector {
public:
    void Add(const CString& chunk);
    // Takes a complete block; false while none is complete.
    bool TakeBlock(CString& block);
    void Reset();

private:
    CString m_pending;     // what came before any "$GPRMC": only units that may begin one
    CString m_collecting;
    int m_collectingSearched = 0;  // where the search for the next "$GPRMC" goes on
};

// The NMEA checksum: the exclusive or of the characters after the last "$" before the
// first "*", compared with the two hex digits after it (any case; one digit counts as
// with a leading 0). A sentence without "*" passes when its sum is 0.
bool NmeaHasValidChecksum(const CString& sentence);
// "ddmm.mmmm" or "dddmm.mmmm" to decimal degrees times the factor, 12 significant
// digits and 10 decimals at most; empty for an empty text or one without ".".
CString NmeaToDegrees(const CString& text, double factor);
// Interprets a complete block: the sentences, satellites and altitude always; the
// position, speed, course, date and time only for a valid fix (true).
bool InterpretGpsBlock(const CString& block, double factor, GpsFixTexts& fix);

class GpsReceiver : public GpsDevice {
public:
    // A receiver with its own coordinate factor of 1.0.
    GpsReceiver();
    // A receiver whose coordinate factor is the given value wherever it changes (the
    // application state's project flag).
    explicit GpsReceiver(const double& factor);
    ~GpsReceiver() override;
    GpsReceiver(const GpsReceiver&) = delete;
    GpsReceiver& operator=(const GpsReceiver&) = delete;

    // Records the settings and opens the port: the name when it is given, else the
    // device name of the port number. Empty on success, else "Error opening COM port!".
    CString Open(int32_t portNumber, int32_t baudRate, int32_t dataBitsIndex, int32_t parityIndex, int32_t stopBits,
                 const CString& portName);
    // Closes the port and clears the open flag; always the empty text. Waits for a read
    // that runs on another thread.
    CString Close();
    // Reads until a valid fix comes or more than `timeoutSeconds` whole seconds passed.
    bool ReadFix(int32_t timeoutSeconds);
    // ReadFix, then the fix texts: the position, speed, course, date and time only when
    // a fix was read; the sentences and satellites in either case.
    bool GetFix(GpsFixTexts& out, int32_t timeoutSeconds);

    double Factor() const { return *m_factor; }
    bool IsOpen() const;
    int32_t ErrorCode() const;
    CString ErrorMessage() const;
    CString ErrorLocation() const;

private:
    bool OpenPort();
    void ClosePort();
    void FlushInput();
    CString ReadChunk();
    bool ReadFixLocked(int32_t timeoutSeconds);
    void SetFailure(int32_t code, const char16_t* message, const char16_t* location);

    double m_ownFactor = 1.0;
    const double* m_factor;
    // Held for the whole of a read, and by open and close, which thereby wait for it;
    // every member below is touched only while it is held.
    mutable std::mutex m_lock;
    GpsFixTexts m_fix;
    int32_t m_errorCode = 0;
    CString m_errorMessage;
    CString m_errorLocation;
    bool m_open = false;
    CString m_portName;
    int32_t m_baudRate = 0;
    int32_t m_dataBitsIndex = 0;
    int32_t m_stopBits = 0;
    int32_t m_parityIndex = 0;
    std::unique_ptr<platform::SerialPort> m_port;
};

// The application state's receiver, made on first use; its coordinate factor is the
// project flag `gpsUnitFactor`.
GpsReceiver& GetGpsReceiver(AppState& state);
