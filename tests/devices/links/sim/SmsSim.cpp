// The device's SMS library as the tests build it ("sms.so" for "sms.dll"): SmsOpen,
// SmsSendMessage and SmsClose record every call with the records they were given, and
// answer 0 or the code a test armed for the export's next call. Test controls:
// Sim_Reset, Sim_CallLog (copy of the log, its length) and Sim_FailNext.
#include "devices/links/SmsLibrary.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

// C linkage keeps the export names unmangled so they can be found by name, and default visibility
// exports them even in a build that hides symbols.
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace links::sms;

// Guards the log, the armed codes and the handle counter. The exports take it; Log and Answer
// expect it to be held already and must not lock it again, since std::mutex is not recursive.
std::mutex g_lock;
std::string g_log;
// Holds at most one armed code for each export name.
std::map<std::string, int32_t> g_failures;
// Not cleared by Sim_Reset, so handle values keep rising from one test to the next.
int g_handles = 0;

void Log(const std::string& entry)
{
    g_log += entry;
    g_log += '\n';
}

// An armed code is used up by the call that receives it; the following call answers 0 again.
int32_t Answer(const std::string& name)
{
    const auto armed = g_failures.find(name);
    if (armed == g_failures.end())
        return 0;
    // Copied first, because erasing the entry invalidates the iterator.
    const int32_t code = armed->second;
    g_failures.erase(armed);
    return code;
}

// UTF-16 to UTF-8 for the log (the tests use the basic plane only).
std::string Narrow(const char16_t* text, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        const char16_t unit = text[i];
        // One byte below 0x80, two below 0x800, otherwise three: U+00E9 becomes C3 A9 and U+20AC
        // becomes E2 82 AC. Surrogates are not paired; each half would be written as three bytes
        // of its own.
        if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
        } else if (unit < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
            out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
            out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        }
    }
    return out;
}

// Counts units up to the closing zero, without it; the text must be non-null and terminated.
size_t Length(const char16_t* text)
{
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

}  // namespace

SIM_EXPORT SmsResult SmsOpen(const char16_t* protocol, uint32_t modes, SmsHandle* handle, void** event)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // Logged before the answer is chosen, so a call that fails is in the log too.
    Log("SmsOpen(" + (protocol ? Narrow(protocol, Length(protocol)) : std::string("null")) + "," +
        std::to_string(modes) + "," + (event ? "event" : "null") + ")");
    const int32_t result = Answer("SmsOpen");
    // Only a successful open writes the handle. The counter is raised first, so the first value is
    // 0x5A001 and a handle is never null.
    if (result == 0 && handle != nullptr)
        *handle = reinterpret_cast<SmsHandle>(static_cast<uintptr_t>(0x5A000 + ++g_handles));
    return result;
}

SIM_EXPORT SmsResult SmsSendMessage(SmsHandle handle, const SmsAddress* centre, const SmsAddress* destination,
                                    const SystemTime* validity, const uint8_t* data, uint32_t size,
                                    const uint8_t* provider, uint32_t providerSize, uint32_t encoding,
                                    uint32_t options, uint32_t* messageId)
{
    std::lock_guard<std::mutex> guard(g_lock);
    std::string entry = "SmsSendMessage(" + std::string(handle ? "handle" : "null") + "," + (centre ? "centre" : "null");
    // At most kMaxAddressLength units of the address are logged.
    if (destination != nullptr)
        entry += ",type=" + std::to_string(destination->smsatAddressType) + ",to=" +
                 Narrow(destination->ptsAddress, std::min<size_t>(Length(destination->ptsAddress), kMaxAddressLength));
    entry += std::string(",") + (validity ? "validity" : "null") + ",size=" + std::to_string(size);
    if (data != nullptr && size > 0) {
        // The size counts bytes and the body UTF-16 units: 5 bytes give 2 units, and the odd last
        // byte is left out although size=5 is logged. Copying avoids relying on the alignment of
        // the caller's data.
        std::u16string body(size / 2, u'\0');
        std::memcpy(body.data(), data, body.size() * 2);
        entry += ",body=" + Narrow(body.data(), body.size());
    }
    // The fields are read only when the size matches the structure exactly; otherwise the entry
    // shows just psize.
    if (provider != nullptr && providerSize == sizeof(TextProviderSpecificData)) {
        // Hides the parameter of the same name inside this block; the flags logged further down
        // are the parameter again.
        TextProviderSpecificData options{};
        std::memcpy(&options, provider, sizeof options);
        entry += ",options=" + std::to_string(options.dwMessageOptions) + ",class=" +
                 std::to_string(options.psMessageClass) + ",replace=" + std::to_string(options.psReplaceOption) +
                 ",header=" + std::to_string(options.dwHeaderDataSize) + ",ems=" +
                 std::to_string(options.fMessageContainsEMSHeaders) + ",protocol=" + std::to_string(options.dwProtocolID);
    }
    entry += ",psize=" + std::to_string(providerSize) + ",encoding=" + std::to_string(encoding) +
             ",flags=" + std::to_string(options) + "," + (messageId ? "id" : "null") + ")";
    Log(entry);
    return Answer("SmsSendMessage");
}

SIM_EXPORT SmsResult SmsClose(SmsHandle handle)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Log(std::string("SmsClose(") + (handle ? "handle" : "null") + ")");
    return Answer("SmsClose");
}

SIM_EXPORT void Sim_Reset()
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_log.clear();
    g_failures.clear();
}

// Returns the full log length even when the copy is cut, so a call without a buffer asks for the
// size. With a size of 4 and a log of 10 characters, 3 characters and a zero are written and 10 is
// returned.
SIM_EXPORT int32_t Sim_CallLog(char* buffer, int32_t size)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (buffer != nullptr && size > 0) {
        const size_t count = std::min(g_log.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, g_log.data(), count);
        buffer[count] = 0;
    }
    return static_cast<int32_t>(g_log.size());
}

SIM_EXPORT void Sim_FailNext(const char* exportName, int32_t code)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // Arming the same export again replaces the earlier code. The name must match the export's
    // exactly, or the code waits unused until Sim_Reset.
    g_failures[exportName] = code;
}
