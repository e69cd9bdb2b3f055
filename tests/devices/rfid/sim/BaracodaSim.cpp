// A simulated "BaracodaDLL.dll": the reader exports answer with the result, texts, tag
// type and data the test sets through Sim_ controls and keep what they were given.
#include "devices/rfid/baracoda/vendor/BaracodaDLL.h"

#include <cstring>
#include <string>

// Stands in for the reader library by playing back state held in file-level variables. A test
// first sets the answers through the controls, then the driver calls the exports, and the test
// finally reads back what they recorded. Listing, connecting, acknowledging, reading and writing
// share one result, while initialising, disconnecting and pairing have their own. A failing result
// does not hold back the outputs, which are filled just as on success. Nothing here clears the
// state, so values stay until they are set or recorded again.
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int32_t g_result = 0;
std::string g_first;
std::string g_second;
int32_t g_count = 0;
int32_t g_tagType = 1;
std::string g_data;
int32_t g_reportedCount = -1;  // -1: the data's length
std::string g_given;
// Shared by several exports, each of which writes only its own leading slots, so the others still
// hold values from earlier calls.
int32_t g_arguments[4] = {};
bool g_fill = true;

}  // namespace

SIM_EXPORT void Sim_Set(int32_t result, const char* first, const char* second, int32_t count)
{
    g_result = result;
    g_first = first;
    g_second = second;
    g_count = count;
}
SIM_EXPORT void Sim_SetTag(int32_t tagType, const char* data, int32_t length, int32_t reportedCount)
{
    g_tagType = tagType;
    // The explicit length keeps zero bytes inside the data, which a plain string assignment would
    // cut off.
    g_data.assign(data, static_cast<size_t>(length));
    g_reportedCount = reportedCount;
}
// A library that leaves the inquiry buffers as it found them.
SIM_EXPORT void Sim_LeaveUntouched(int32_t leave) { g_fill = leave == 0; }
// The pointer refers to the live string, so it should be read before the next connect or write
// replaces the text.
SIM_EXPORT const char* Sim_Given() { return g_given.c_str(); }
SIM_EXPORT int32_t Sim_Argument(int32_t index) { return g_arguments[index]; }

// The initialisation's answer and what it was given; the calls of the uninitialise and
// disconnect exports, and the disconnect's answer.
int32_t g_initializeResult = 0;
void* g_initializeWindow = nullptr;
int32_t g_uninitializeCalls = 0;
int32_t g_disconnectCalls = 0;
int32_t g_disconnectResult = 0;
SIM_EXPORT void Sim_SetInitialize(int32_t result) { g_initializeResult = result; }
SIM_EXPORT void Sim_SetDisconnect(int32_t result) { g_disconnectResult = result; }
SIM_EXPORT void* Sim_InitializeWindow() { return g_initializeWindow; }
SIM_EXPORT int32_t Sim_UninitializeCalls() { return g_uninitializeCalls; }
SIM_EXPORT int32_t Sim_DisconnectCalls() { return g_disconnectCalls; }

SIM_EXPORT int32_t IInitialize(int32_t, void* window, void*, void*)
{
    g_initializeWindow = window;
    return g_initializeResult;
}
SIM_EXPORT int32_t IUninitialize()
{
    ++g_uninitializeCalls;
    return 0;
}
SIM_EXPORT int32_t IDisconnectDevice()
{
    ++g_disconnectCalls;
    return g_disconnectResult;
}

SIM_EXPORT int32_t IGetDeviceList(int32_t, char* first, char* second, int32_t* count, int32_t inquiry)
{
    g_arguments[0] = inquiry;
    if (g_fill) {
        // strncpy pads the rest of the buffer with zeros, so both buffers must hold the full
        // constant. A text shorter than that ends with a terminator, one that fills it does not.
        std::strncpy(first, g_first.c_str(), BARACODA_INQUIRY_TEXT_BYTES);
        std::strncpy(second, g_second.c_str(), BARACODA_INQUIRY_TEXT_BYTES);
        *count = g_count;
    }
    return g_result;
}

SIM_EXPORT int32_t IConnectDevice(int32_t, const char* address, int32_t first, int32_t second)
{
    g_given = address;
    g_arguments[0] = first;
    g_arguments[1] = second;
    return g_result;
}

SIM_EXPORT int32_t ISendAcknowledgement(int32_t, int32_t flag)
{
    g_arguments[0] = flag;
    return g_result;
}

SIM_EXPORT int32_t IReadTagData(int32_t, int32_t* tagType, char* data, int32_t address, int32_t* count)
{
    g_arguments[0] = address;
    g_arguments[1] = *count;
    *tagType = g_tagType;
    // On entry the count is the caller's room, and it must be read before the answer overwrites
    // it. With room 4 and 10 bytes of data, 4 bytes are copied and 4 is reported; a set count of
    // 20 reports 20 with still only 4 copied.
    const size_t room = static_cast<size_t>(*count);
    std::memcpy(data, g_data.data(), std::min(room, g_data.size()));
    *count = g_reportedCount >= 0 ? g_reportedCount : static_cast<int32_t>(std::min(room, g_data.size()));
    return g_result;
}

SIM_EXPORT int32_t IWriteTagData(int32_t, int32_t tagType, const char* data, int32_t address, int32_t length)
{
    // The text is taken up to its terminating zero; the length is only recorded and does not limit
    // the copy.
    g_given = data;
    g_arguments[0] = tagType;
    g_arguments[1] = address;
    g_arguments[2] = length;
    return g_result;
}

// ---- Pairing: the address and PIN each call was given, the result the test set ---------
namespace {
std::string g_pairedAddress;
std::string g_pin;
int32_t g_pairingResult = 0;
int32_t g_pairingCalls = 0;
}  // namespace

SIM_EXPORT void Sim_SetPairingResult(int32_t result) { g_pairingResult = result; }
SIM_EXPORT const char* Sim_PairingAddress() { return g_pairedAddress.c_str(); }
SIM_EXPORT const char* Sim_PairingPin() { return g_pin.c_str(); }
SIM_EXPORT int32_t Sim_PairingCalls() { return g_pairingCalls; }

SIM_EXPORT int32_t IIsDevicePaired(int32_t, const char* address)
{
    ++g_pairingCalls;
    g_pairedAddress = address;
    return g_pairingResult;
}

SIM_EXPORT int32_t IPairDevice(int32_t, const char* address, const char* pin)
{
    ++g_pairingCalls;
    g_pairedAddress = address;
    g_pin = pin;
    return g_pairingResult;
}

// The PIN kept from an earlier pairing call stays as it was.
SIM_EXPORT int32_t IUnpairDevice(int32_t, const char* address)
{
    ++g_pairingCalls;
    g_pairedAddress = address;
    return g_pairingResult;
}

// Counts as a pairing call and answers with the pairing result, but leaves the recorded address
// alone.
SIM_EXPORT int32_t IIsDeviceConnected()
{
    ++g_pairingCalls;
    return g_pairingResult;
}
