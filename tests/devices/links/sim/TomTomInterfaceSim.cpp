// A simulated "TomTomInterface.dll" for the navigator tests: the interface's exports,
// which log their arguments, answer the result a test arms and hand out texts allocated
// here, and test-only controls (Sim_) to arm results and texts, read the log and count
// the answers not yet given back.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

// C linkage keeps the export names unmangled, so a lookup by plain name finds them. The visibility
// attribute exports them even from a library built with hidden symbols.
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One instance serves all exports. Its fields are read and written under lock; the helpers below
// rely on their caller for that, except Call, which takes it itself.
struct State {
    std::mutex lock;
    std::string log;
    std::map<std::string, int32_t> results;  // per export; 0 when none is armed
    std::string texts[4];                    // what the outputs hand out ("\x01": null)
    // Buffers from Allocate that TomTomFreeCharPBuffer has not yet taken back.
    std::set<char*> outstanding;
    int32_t running = 1;
};

State& Sim()
{
    static State state;
    return state;
}

// Looks up with find instead of the index operator, so asking for an export that was never armed
// adds no entry. The caller holds the lock.
int32_t Result(const char* name)
{
    const auto found = Sim().results.find(name);
    return found == Sim().results.end() ? 0 : found->second;
}

void Log(const std::string& entry)
{
    Sim().log += entry;
    Sim().log += '\n';
}

// Building a std::string from a null pointer is undefined, so null gets a text of its own and
// stays distinct from an empty argument in the log.
std::string Text(const char* text)
{
    return text == nullptr ? std::string("(null)") : std::string(text);
}

// The extra byte carries the terminator, so an empty text still yields a one-byte buffer and not
// null. The caller holds the lock.
char* Allocate(const std::string& text)
{
    if (text == "\x01")
        return nullptr;
    char* buffer = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    Sim().outstanding.insert(buffer);
    return buffer;
}

// Logs and looks up the result under one lock. The mutex is not recursive, so an export that
// already holds it must use Log and Result directly.
int32_t Call(const char* name, const std::string& arguments)
{
    std::lock_guard<std::mutex> guard(Sim().lock);
    Log(std::string(name) + "(" + arguments + ")");
    return Result(name);
}

}  // namespace

SIM_EXPORT int32_t TomTomInitialize()
{
    return Call("TomTomInitialize", "");
}

SIM_EXPORT int32_t TomTomPutOnForeground()
{
    return Call("TomTomPutOnForeground", "");
}

SIM_EXPORT int32_t TomTomIsRunning()
{
    // The returned result is dropped, so one armed for this export has no effect; running decides.
    // Call has released the lock by now, which lets the next line take it again.
    Call("TomTomIsRunning", "");
    std::lock_guard<std::mutex> guard(Sim().lock);
    return Sim().running;
}

SIM_EXPORT int32_t TomTomFreeCharPBuffer(int32_t zero, char* buffer)
{
    std::lock_guard<std::mutex> guard(Sim().lock);
    // The entry contains the buffer's text, so it has to be written before the buffer is freed.
    Log("TomTomFreeCharPBuffer(" + std::to_string(zero) + "," + Text(buffer) + ")");
    // Only a pointer still in the set is released; one that did not come from Allocate is logged
    // and left alone.
    if (buffer != nullptr && Sim().outstanding.erase(buffer) == 1)
        std::free(buffer);
    return 0;
}

SIM_EXPORT int32_t TomTomGetCoordinates(int32_t zero, char** first, char** second, uint8_t flag)
{
    std::lock_guard<std::mutex> guard(Sim().lock);
    // std::to_string promotes the uint8_t to int, so a flag of 1 is logged as the digit 1 and not
    // as a control character.
    Log("TomTomGetCoordinates(" + std::to_string(zero) + "," + std::to_string(flag) + ")");
    *first = Allocate(Sim().texts[0]);
    *second = Allocate(Sim().texts[1]);
    // The texts are handed out whatever result is armed, so after a failure code the caller still
    // has buffers to give back.
    return Result("TomTomGetCoordinates");
}

SIM_EXPORT int32_t TomTomGetLocationInfo(int32_t zero, const char* x, const char* y, char** t1, char** t2, char** t3,
                                         char** t4)
{
    std::lock_guard<std::mutex> guard(Sim().lock);
    Log("TomTomGetLocationInfo(" + std::to_string(zero) + "," + Text(x) + "," + Text(y) + ")");
    *t1 = Allocate(Sim().texts[0]);
    *t2 = Allocate(Sim().texts[1]);
    *t3 = Allocate(Sim().texts[2]);
    *t4 = Allocate(Sim().texts[3]);
    return Result("TomTomGetLocationInfo");
}

SIM_EXPORT int32_t TomTomNavigateToCoordinates(int32_t zero, const char* x, const char* y, const char* text)
{
    return Call("TomTomNavigateToCoordinates", std::to_string(zero) + "," + Text(x) + "," + Text(y) + "," + Text(text));
}

SIM_EXPORT int32_t TomTomNavigateToAddress(int32_t zero, const char* a, const char* b, const char* c, const char* d)
{
    return Call("TomTomNavigateToAddress",
                std::to_string(zero) + "," + Text(a) + "," + Text(b) + "," + Text(c) + "," + Text(d));
}

SIM_EXPORT int32_t TomTomNavigateToPostalCode(int32_t zero, const char* a, const char* b, const char* c)
{
    return Call("TomTomNavigateToPostalCode", std::to_string(zero) + "," + Text(a) + "," + Text(b) + "," + Text(c));
}

SIM_EXPORT int32_t TomTomShowCoordinatesOnMap(int32_t zero, const char* x, const char* y)
{
    return Call("TomTomShowCoordinatesOnMap", std::to_string(zero) + "," + Text(x) + "," + Text(y));
}

SIM_EXPORT int32_t TomTomShowAddressOnMap(int32_t zero, const char* a, const char* b, const char* c, const char* d)
{
    return Call("TomTomShowAddressOnMap",
                std::to_string(zero) + "," + Text(a) + "," + Text(b) + "," + Text(c) + "," + Text(d));
}

SIM_EXPORT int32_t TomTomShowPostalCodeOnMap(int32_t zero, const char* a, const char* b, const char* c)
{
    return Call("TomTomShowPostalCodeOnMap", std::to_string(zero) + "," + Text(a) + "," + Text(b) + "," + Text(c));
}

// ---- Test controls ------------------------------------------------------------------

SIM_EXPORT void Sim_Reset()
{
    // The outstanding set is kept: buffers handed out before the reset still count and can still
    // be given back.
    std::lock_guard<std::mutex> guard(Sim().lock);
    Sim().log.clear();
    Sim().results.clear();
    for (std::string& text : Sim().texts)
        text.clear();
    Sim().running = 1;
}

// The export's result from now on.
SIM_EXPORT void Sim_SetResult(const char* exportName, int32_t result)
{
    std::lock_guard<std::mutex> guard(Sim().lock);
    Sim().results[exportName] = result;
}

// The text the n-th output hands out (0 to 3); "\x01" hands out a null pointer.
SIM_EXPORT void Sim_SetText(int32_t index, const char* text)
{
    std::lock_guard<std::mutex> guard(Sim().lock);
    Sim().texts[index] = text;
}

SIM_EXPORT void Sim_SetRunning(int32_t running)
{
    std::lock_guard<std::mutex> guard(Sim().lock);
    Sim().running = running;
}

// Returns the full log length without the terminator, even when less was copied. A first call with
// a null buffer therefore gives the size: for a result of 20 the second call needs 21 bytes.
SIM_EXPORT int32_t Sim_CallLog(char* buffer, int32_t size)
{
    std::lock_guard<std::mutex> guard(Sim().lock);
    if (buffer != nullptr && size > 0) {
        // One byte is reserved for the terminator: with size 5 and a log of 20 characters, 4 are
        // copied and the zero goes to index 4.
        const size_t count = std::min(Sim().log.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, Sim().log.data(), count);
        buffer[count] = 0;
    }
    return static_cast<int32_t>(Sim().log.size());
}

// Answers handed out and not yet given back.
SIM_EXPORT int32_t Sim_Outstanding()
{
    std::lock_guard<std::mutex> guard(Sim().lock);
    return static_cast<int32_t>(Sim().outstanding.size());
}
