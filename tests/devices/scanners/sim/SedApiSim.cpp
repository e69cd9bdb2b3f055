// A stand-in for sedapi.dll (vendor/sedapi.h): the members of DLScanner and
// DLScannerSetup, exported under the decorated names the compiler gives them, working on
// objects in the blocks the driver hands their constructors. Labels reach the
// registered window as message 1039, posted from the library's own thread through the
// host calls the test handed it, or set the registered label event; the current label
// is the one the driver takes next. `Sim_` controls inject labels, answer the next read,
// set the reader identifier and parameters, make init fail, count the live objects and
// read the call log, in which a member called on any object but the library's own
// live one is marked.
#include "SimHost.h"
#include "SimSupport.h"

#include "devices/scanners/vendor/sedapi.h"

#include <vector>

static_assert(sizeof(DLScanner) <= kSedApiObjectBlock, "a scanner object fits the driver's block");
static_assert(sizeof(DLScannerSetup) <= kSedApiObjectBlock, "a setup object fits the driver's block");

namespace {

struct Label {
    std::u16string text;
    int identifier = 0;
};

sim::Library g_library;
std::mutex g_lock;
SimHostCalls g_host{};
const void* g_scanner = nullptr;  // the live DLScanner
const void* g_setup = nullptr;    // the live DLScannerSetup
int32_t g_objects = 0;            // constructed and not yet destroyed
bool g_enabled = false;
uint64_t g_window = 0;
uint32_t g_message = 0;
void* g_labelEvent = nullptr;
std::deque<Label> g_delivered;  // labels announced and not yet taken
Label g_current;                // the label the driver reads
Label g_pendingRead;            // answers the next label event
bool g_hasPendingRead = false;
int g_readerIdentifier = 0;
std::map<unsigned int, unsigned int> g_parameters;

// Logs the call, marked when it is made on another object than the live one.
void Call(const void* object, const void* live, const std::string& entry)
{
    g_library.Log(object == live ? entry : entry + " on a wrong object");
}

// Announces a label: to the label event when one is registered, else by message 1039 to
// the registered window while scanning is enabled; else it is dropped. Called with the
// lock held, on the library's thread.
void Announce(const Label& label)
{
    if (g_labelEvent != nullptr) {
        g_delivered.push_back(label);
        if (g_host.setEvent != nullptr)
            g_host.setEvent(g_labelEvent);
    } else if (g_window != 0 && g_enabled && g_host.post != nullptr) {
        g_delivered.push_back(label);
        g_host.post(g_window, g_message, 0, 0);
    } else {
        g_library.Log("Dropped");
    }
}

}  // namespace

DLScanner::DLScanner()
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_scanner = this;
    ++g_objects;
    g_library.Log("DLScanner()");
}

DLScanner::~DLScanner()
{
    std::lock_guard<std::mutex> guard(g_lock);
    Call(this, g_scanner, "~DLScanner()");
    g_scanner = nullptr;
    --g_objects;
}

bool DLScanner::init()
{
    std::lock_guard<std::mutex> guard(g_lock);
    Call(this, g_scanner, "init()");
    return g_library.TakeFailure("init") == 0;
}

void DLScanner::deinit()
{
    std::lock_guard<std::mutex> guard(g_lock);
    Call(this, g_scanner, "deinit()");
    g_enabled = false;
}

void DLScanner::scanEnable()
{
    std::lock_guard<std::mutex> guard(g_lock);
    Call(this, g_scanner, "scanEnable()");
    g_enabled = true;
}

void DLScanner::scanDisable()
{
    std::lock_guard<std::mutex> guard(g_lock);
    Call(this, g_scanner, "scanDisable()");
    g_enabled = false;
}

void DLScanner::registerLabelMessage(uint64_t window, unsigned int message)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Call(this, g_scanner, "registerLabelMessage(" + std::to_string(window != 0) + "," + std::to_string(message) + ")");
    g_window = window;
    g_message = message;
}

void DLScanner::deregisterLabelMessage()
{
    std::lock_guard<std::mutex> guard(g_lock);
    Call(this, g_scanner, "deregisterLabelMessage()");
    g_window = 0;
    g_message = 0;
}

unsigned int DLScanner::getLabelTextLength()
{
    std::lock_guard<std::mutex> guard(g_lock);
    Call(this, g_scanner, "getLabelTextLength()");
    if (!g_delivered.empty()) {
        g_current = g_delivered.front();
        g_delivered.pop_front();
    }
    return static_cast<unsigned int>(g_current.text.size());
}

unsigned int DLScanner::getLabelText(uint16_t* buffer, unsigned int capacity)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Call(this, g_scanner, "getLabelText(" + std::to_string(capacity) + ")");
    const size_t count = std::min<size_t>(capacity, g_current.text.size());
    for (size_t i = 0; i < count; ++i)
        buffer[i] = g_current.text[i];
    return static_cast<unsigned int>(count);
}

int DLScanner::getIdentifier()
{
    std::lock_guard<std::mutex> guard(g_lock);
    Call(this, g_scanner, "getIdentifier()");
    return g_current.identifier;
}

void DLScanner::registerLabelEvent(void* event)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Call(this, g_scanner, "registerLabelEvent()");
    g_labelEvent = event;
    if (g_hasPendingRead) {
        g_hasPendingRead = false;
        const Label label = g_pendingRead;
        g_library.RunOnWorker([label] {
            std::lock_guard<std::mutex> inner(g_lock);
            Announce(label);
        });
    }
}

void DLScanner::deregisterLabelEvent()
{
    std::lock_guard<std::mutex> guard(g_lock);
    Call(this, g_scanner, "deregisterLabelEvent()");
    g_labelEvent = nullptr;
}

void DLScanner::pressSoftTrigger()
{
    std::lock_guard<std::mutex> guard(g_lock);
    Call(this, g_scanner, "pressSoftTrigger()");
}

void DLScanner::releaseSoftTrigger()
{
    std::lock_guard<std::mutex> guard(g_lock);
    Call(this, g_scanner, "releaseSoftTrigger()");
}

DLScannerSetup::DLScannerSetup()
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_setup = this;
    ++g_objects;
    g_library.Log("DLScannerSetup()");
}

DLScannerSetup::~DLScannerSetup()
{
    std::lock_guard<std::mutex> guard(g_lock);
    Call(this, g_setup, "~DLScannerSetup()");
    g_setup = nullptr;
    --g_objects;
}

int DLScannerSetup::getReaderIdentifier()
{
    std::lock_guard<std::mutex> guard(g_lock);
    Call(this, g_setup, "getReaderIdentifier()");
    return g_readerIdentifier;
}

unsigned int DLScannerSetup::getParameter(unsigned int parameter)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Call(this, g_setup, "getParameter(" + std::to_string(parameter) + ")");
    const auto found = g_parameters.find(parameter);
    return found == g_parameters.end() ? 0 : found->second;
}

void DLScannerSetup::setParameter(unsigned int parameter, unsigned int value)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Call(this, g_setup, "setParameter(" + std::to_string(parameter) + "," + std::to_string(value) + ")");
    g_parameters[parameter] = value;
}

// ---- Controls -------------------------------------------------------------------------

SIM_EXPORT void Sim_Reset(void)
{
    g_library.Reset();
    std::lock_guard<std::mutex> guard(g_lock);
    g_scanner = nullptr;
    g_setup = nullptr;
    g_objects = 0;
    g_enabled = false;
    g_window = 0;
    g_message = 0;
    g_labelEvent = nullptr;
    g_delivered.clear();
    g_current = Label{};
    g_hasPendingRead = false;
    g_readerIdentifier = 0;
    g_parameters.clear();
}

SIM_EXPORT void Sim_SetHost(const SimHostCalls* host)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_host = host != nullptr ? *host : SimHostCalls{};
}

SIM_EXPORT void Sim_SetReaderIdentifier(int32_t identifier)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_readerIdentifier = identifier;
}

SIM_EXPORT void Sim_SetParameter(uint32_t parameter, uint32_t value)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_parameters[parameter] = value;
}

SIM_EXPORT uint32_t Sim_GetParameter(uint32_t parameter)
{
    std::lock_guard<std::mutex> guard(g_lock);
    const auto found = g_parameters.find(parameter);
    return found == g_parameters.end() ? 0 : found->second;
}

// Objects constructed and not destroyed.
SIM_EXPORT int32_t Sim_Objects(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_objects;
}

// A label scanned now, announced from the library's own thread.
SIM_EXPORT void Sim_InjectLabel(const uint16_t* text, uint32_t length, int32_t identifier)
{
    const Label label{std::u16string(text, text + length), identifier};
    g_library.RunOnWorker([label] {
        std::lock_guard<std::mutex> guard(g_lock);
        Announce(label);
    });
}

// The label the next registered label event is answered with.
SIM_EXPORT void Sim_AnswerRead(const uint16_t* text, uint32_t length, int32_t identifier)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_pendingRead = Label{std::u16string(text, text + length), identifier};
    g_hasPendingRead = true;
}

SIM_EXPORT int32_t Sim_Pending(void)
{
    return g_library.Pending();
}

SIM_EXPORT void Sim_FailNext(const char* exportName, int32_t code)
{
    g_library.FailNext(exportName, code);
}

SIM_EXPORT int32_t Sim_CallLog(char* buffer, int32_t size)
{
    return g_library.CopyLog(buffer, size);
}

SIM_EXPORT void Sim_ClearLog(void)
{
    g_library.ClearLog();
}
