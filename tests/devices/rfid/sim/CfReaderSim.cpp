// A simulated "CFReader.dll" (and, built with CFREADER_SIM_ACG, "CFReaderACG.dll"): every
// export of the libraries, a log of every call with its arguments, and results the test
// sets per export through the Sim_ controls. The reader's answers are scripted: each
// command sent releases the next queued reply (one or more lines) into the receive buffer;
// GetData takes the lines one by one and EmptyCommRcvBuffer drops those not taken.
#include "devices/rfid/cfreader/vendor/CFReader.h"

#include <cstring>
#include <deque>
#include <map>
#include <string>

#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Answer {
    std::string bytes;
    bool terminated = true;
};

std::deque<std::deque<Answer>> g_script;  // one reply per command to come
std::deque<Answer> g_received;  // what the port has received
std::string g_log;
std::map<std::string, int32_t> g_results;
std::string g_detectedPort;
CfReaderConfig g_config = {};

void Log(const std::string& line)
{
    g_log += line;
    g_log += '\n';
}

int32_t ResultOf(const char* exportName, int32_t fallback = 1)
{
    const auto found = g_results.find(exportName);
    return found != g_results.end() ? found->second : fallback;
}

std::string Text(const char* text)
{
    return text != nullptr ? text : "(null)";
}

std::string ConfigHex(const CfReaderConfig& config)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (uint8_t byte : config.bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

}  // namespace

// ---- Test controls ------------------------------------------------------------------

SIM_EXPORT void Sim_Reset()
{
    g_script.clear();
    g_received.clear();
    g_log.clear();
    g_results.clear();
    g_detectedPort.clear();
    g_config = {};
}
// The reply to a command still to come: its lines separated by "\n" ("" is one empty line).
SIM_EXPORT void Sim_QueueAnswer(const char* reply)
{
    std::deque<Answer> lines;
    const std::string text = Text(reply);
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        lines.push_back({text.substr(start, end == std::string::npos ? std::string::npos : end - start), true});
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    g_script.push_back(lines);
}
// An answer line already received, before any command.
SIM_EXPORT void Sim_QueueReceived(const char* line)
{
    g_received.push_back({Text(line), true});
}
// An answer already received: `count` bytes "A" that GetData writes without a zero byte.
SIM_EXPORT void Sim_QueueUnterminated(int32_t count)
{
    g_received.push_back({std::string(static_cast<size_t>(count), 'A'), false});
}
// What an export returns from now on (DetectReader: the reader type). GetData returns
// its result only while answers are queued, 0 otherwise.
SIM_EXPORT void Sim_SetResult(const char* exportName, int32_t result)
{
    g_results[exportName] = result;
}
SIM_EXPORT void Sim_SetDetectedPort(const char* name)
{
    g_detectedPort = Text(name);
}
SIM_EXPORT void Sim_SetConfig(const uint8_t* bytes)
{
    std::memcpy(g_config.bytes, bytes, sizeof g_config.bytes);
}
// Every call since the last reset, one line each: "Export(arguments)".
SIM_EXPORT const char* Sim_Log()
{
    return g_log.c_str();
}
SIM_EXPORT void Sim_ClearLog()
{
    g_log.clear();
}
SIM_EXPORT int32_t Sim_Pending()
{
    return static_cast<int32_t>(g_script.size() + g_received.size());  // replies to come, lines received
}

// ---- The library's exports -------------------------------------------------------------

SIM_EXPORT int32_t DetectSerialPort(char* portName)
{
    Log("DetectSerialPort()");
    std::strcpy(portName, g_detectedPort.c_str());
    return ResultOf("DetectSerialPort");
}

SIM_EXPORT int32_t OpenComm(const char* portName, int32_t automaticBaud, const CfReaderPortSettings* settings)
{
    Log("OpenComm(" + Text(portName) + "," + std::to_string(automaticBaud) + "," +
        (settings != nullptr ? std::to_string(settings->baudRate) + "/" + std::to_string(settings->reserved) : "null") +
        ")");
    return ResultOf("OpenComm");
}

SIM_EXPORT int32_t CloseComm()
{
    Log("CloseComm()");
    return 1;
}

SIM_EXPORT int32_t EmptyCommRcvBuffer()
{
    Log("EmptyCommRcvBuffer()");
    g_received.clear();
    return 1;
}

SIM_EXPORT int32_t SetCommContRcv(int32_t on)
{
    Log("SetCommContRcv(" + std::to_string(on) + ")");
    return 1;
}

SIM_EXPORT int32_t SetCommTimeout(int32_t timeout)
{
    Log("SetCommTimeout(" + std::to_string(timeout) + ")");
    return 1;
}

SIM_EXPORT int32_t DetectReader()
{
    Log("DetectReader()");
    return ResultOf("DetectReader", 0);
}

SIM_EXPORT int32_t OpenReader(uint8_t readerType, int32_t zero)
{
    Log("OpenReader(" + std::to_string(readerType) + "," + std::to_string(zero) + ")");
    return ResultOf("OpenReader");
}

SIM_EXPORT int32_t CloseReader()
{
    Log("CloseReader()");
    return 1;
}

SIM_EXPORT int32_t SendCommand(const char* command, const char* parameters)
{
    Log("SendCommand(" + Text(command) + "|" + Text(parameters) + ")");
    const int32_t result = ResultOf("SendCommand");
    if (result != 0 && !g_script.empty()) {
        g_received.insert(g_received.end(), g_script.front().begin(), g_script.front().end());
        g_script.pop_front();
    }
    return result;
}

SIM_EXPORT int32_t GetData(char* answer)
{
    Log("GetData()");
    if (g_received.empty())
        return 0;
    const int32_t result = ResultOf("GetData");
    if (result == 0)
        return 0;
    const Answer next = g_received.front();
    g_received.pop_front();
    std::memcpy(answer, next.bytes.data(), next.bytes.size());
    if (next.terminated)
        answer[next.bytes.size()] = '\0';
    return result;
}

SIM_EXPORT int32_t SetReaderConfig(const CfReaderConfig* config, int32_t zero)
{
    Log("SetReaderConfig(" + (config != nullptr ? ConfigHex(*config) : std::string("null")) + "," +
        std::to_string(zero) + ")");
    return 1;
}

SIM_EXPORT CfReaderConfig GetReaderConfig()
{
    Log("GetReaderConfig()");
    return g_config;
}

#ifdef CFREADER_SIM_ACG
SIM_EXPORT int32_t AbortContinuousRead()
{
    Log("AbortContinuousRead()");
    return 1;
}
#endif

// The exports no command calls: present so the library binds, logged if ever called.
#define UNCALLED(name)                \
    SIM_EXPORT int32_t name()         \
    {                                 \
        Log(#name "()");              \
        return 0;                     \
    }
UNCALLED(SetCommProtocol)
UNCALLED(GetCommProtocol)
UNCALLED(SetCommBaudRate)
UNCALLED(GetCommBaudRate)
UNCALLED(GetCommContRcv)
UNCALLED(GetCommTimeout)
UNCALLED(GetResumeState)
UNCALLED(ResetReader)
UNCALLED(SendCommandGetData)
UNCALLED(GetDataTimeout)
UNCALLED(SendCommandGetDataTimeout)
UNCALLED(GetReaderType)
UNCALLED(GetStationID)
UNCALLED(IsCommandAvailable)
UNCALLED(GetDeviceID)
UNCALLED(SetBroadcast)
UNCALLED(GetBroadcast)
UNCALLED(GetDLLVersion)
