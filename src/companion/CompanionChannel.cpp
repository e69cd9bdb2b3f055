// The request channel's state (events, connection, file) and its four operations. The
// lock covers the state and every statement on the companion connection; it is never
// held while a wait blocks or while windows are brought to the front, so another action
// thread can answer in the meantime and no window message waits for it.
#include "companion/CompanionChannel.h"

#include "companion/CompanionDatabase.h"
#include "companion/CompanionParameters.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "platform/Threads.h"
#include "platform/ui/HostWindows.h"
#include "platform/ui/Window.h"
#include "runtime/AppState.h"
#include "runtime/Database.h"
#include "runtime/Query.h"
#include "runtime/SavepointGuard.h"

#include <memory>
#include <mutex>

namespace {

constexpr const char16_t* kEventFailed = u"Error creating event for BRQ requests/answers!\r\n";
constexpr const char16_t* kOpenFailed = u"Error connecting to BRQ database!\r\n";
constexpr const char16_t* kTimeOut = u"TimeOut waiting for BRQ request";
constexpr const char16_t* kWaitFailed = u"Error waiting for BRQ request!\r\n";
constexpr const char16_t* kNotInitialised =
    u"At least one successful call to WaitForBRQRequest must be made to initialize BRQ interface!";
constexpr const char16_t* kReadFailed = u"Error reading parameter from BRQ Database!\r\n";
constexpr const char16_t* kSaveFailed = u"Error saving parameter to BRQ Database!\r\n";
// The answer code a request carries until the companion answers it.
constexpr int32_t kNoAnswerYet = -2;

class CompanionChannel : public HeldConnection {
public:
    // The two events are closed and cleared (a wait still blocking holds its own
    // reference); the connection stays until a wait names another file or the state goes.
    // The events stay for the run otherwise: a project's end leaves them.
    void Close() override
    {
        std::lock_guard lock(mutex);
        requestEvent.reset();
        answerEvent.reset();
    }

    std::mutex mutex;
    std::shared_ptr<platform::Event> requestEvent;
    std::shared_ptr<platform::Event> answerEvent;
    std::shared_ptr<Database> connection;
    CString file;
};

CompanionChannel& ChannelOf(AppState& state)
{
    // Only the channel's creation needs a lock beyond its own.
    static std::mutex creation;
    std::lock_guard lock(creation);
    if (state.companionChannel == nullptr)
        state.companionChannel = std::make_unique<CompanionChannel>();
    return static_cast<CompanionChannel&>(*state.companionChannel);
}

CString Failed(CompanionFailure& failure, int32_t code, const CString& location, const CString& message)
{
    failure.code = code;
    failure.location = location;
    return message;
}

CString Location(int number)
{
    return u"6." + IntToString(number);
}

// The location of value `index` (0 to 8): the first five count on from `firstFive`, the
// last four from `lastFour`.
CString ValueLocation(size_t index, int firstFive, int lastFour)
{
    return Location(index < 5 ? firstFive + static_cast<int>(index) : lastFour + static_cast<int>(index - 5));
}

CString Key(const char16_t* stem, size_t index)
{
    return stem + IntToString(static_cast<int32_t>(index + 1));
}

uint32_t WaitTime(int32_t timeout)
{
    return timeout <= 0 ? platform::kInfinite : static_cast<uint32_t>(timeout);
}

void BringToFront(ui::HWND window)
{
    ui::SetForegroundWindow(window);
    ui::BringWindowToTop(window);
}

// Waits for the request event; the empty text when it was set.
CString WaitForRequestEvent(platform::Event& event, int32_t timeout, int timeOutLocation, CompanionFailure& failure)
{
    // A set whose page ends stops waiting, as the time-out would.
    const uint32_t result = platform::WaitForSingleObjectUnlessStopped(event, WaitTime(timeout));
    if (result == platform::kWaitObject0)
        return CString();
    if (result == platform::kWaitTimeout || result == platform::kWaitStopped)
        return Failed(failure, -1, Location(timeOutLocation), kTimeOut);
    return Failed(failure, -1, Location(timeOutLocation + 1), kWaitFailed + GetLastErrorText());
}

// The process id of the companion program (BRQ_PID); 0 when it cannot be read.
uint32_t CompanionProcessId(CompanionChannel& channel)
{
    std::lock_guard lock(channel.mutex);
    if (channel.connection == nullptr)
        return 0;
    Query query(channel.connection.get());
    CString value;
    if (!ReadCompanionParameter(query, u"BRQ_PID", &value).IsEmpty())
        return 0;
    return static_cast<uint32_t>(StringToInt(value));
}

// Creates the events that are missing (lock held).
CString CreateEvents(CompanionChannel& channel, CompanionFailure& failure)
{
    if (channel.requestEvent == nullptr) {
        channel.requestEvent = platform::CreateEvent(false, false, kCompanionRequestEventName);
        if (channel.requestEvent == nullptr)
            return Failed(failure, -1, u"6.1", kEventFailed + GetLastErrorText());
    }
    if (channel.answerEvent == nullptr) {
        channel.answerEvent = platform::CreateEvent(false, false, kCompanionAnswerEventName);
        if (channel.answerEvent == nullptr)
            return Failed(failure, -1, u"6.2", kEventFailed + GetLastErrorText());
    }
    return CString();
}

// Opens the companion connection on the file unless it is open on it already (lock held).
CString OpenConnection(CompanionChannel& channel, const CString& file, CompanionFailure& failure)
{
    if (channel.connection != nullptr && channel.file == file)
        return CString();
    const bool reopen = channel.connection != nullptr;
    channel.connection.reset();
    channel.file.Empty();
    auto database = std::make_shared<Database>();
    switch (OpenCompanionDatabase(*database, file)) {
    case CompanionOpenResult::Opened:
        channel.connection = std::move(database);
        channel.file = file;
        return CString();
    case CompanionOpenResult::PlainOpenFailed:
        return Failed(failure, -101, reopen ? u"6.5" : u"6.3", kOpenFailed);
    case CompanionOpenResult::KeyedOpenFailed:
        break;
    }
    return Failed(failure, -101, reopen ? u"6.6" : u"6.4", kOpenFailed);
}

// The channel's events and connection for answering and sending; empty failure text when
// all three are there.
struct Prepared {
    std::shared_ptr<platform::Event> requestEvent;
    std::shared_ptr<platform::Event> answerEvent;
    std::shared_ptr<Database> connection;
};

CString CheckInitialised(const CompanionChannel& channel, int firstLocation, CompanionFailure& failure,
                         Prepared& prepared)
{
    prepared = {channel.requestEvent, channel.answerEvent, channel.connection};
    if (prepared.requestEvent == nullptr)
        return Failed(failure, -1, Location(firstLocation), kNotInitialised);
    if (prepared.answerEvent == nullptr)
        return Failed(failure, -1, Location(firstLocation + 1), kNotInitialised);
    if (prepared.connection == nullptr)
        return Failed(failure, -1, Location(firstLocation + 2), kNotInitialised);
    return CString();
}

// Reads one field into the target; the empty text on success.
CString ReadField(Query& query, const CString& key, CString& target, const CString& location,
                  CompanionFailure& failure)
{
    const CString error = ReadCompanionParameter(query, key, &target);
    return error.IsEmpty() ? error : Failed(failure, -103, location, error);
}

CString WriteField(Query& query, const CString& key, const CString& value, const CString& location,
                   CompanionFailure& failure)
{
    const CString error = WriteCompanionParameter(query, key, value);
    return error.IsEmpty() ? error : Failed(failure, -103, location, error);
}

// Reads a number field into the target.
CString ReadNumber(Query& query, const CString& key, int32_t& target, const CString& location,
                   CompanionFailure& failure)
{
    CString text;
    const CString error = ReadField(query, key, text, location, failure);
    if (error.IsEmpty())
        target = StringToInt(text);
    return error;
}

// The transaction of one send or read on the companion connection: all of it or nothing.
// Its end commits, or rolls back when the commit fails twice; every other way out (a
// failed statement, an early return, out of memory) rolls it back, so the connection
// never stays inside a transaction that locks the companion out and hides every later
// write of the channel from it.
class ChannelTransaction : public SavepointGuard<Query> {
public:
    explicit ChannelTransaction(Query& query) : SavepointGuard<Query>(query, CString(), SavepointUnwind::RollBack) {}
};

}  // namespace

CString WaitForCompanionRequest(AppState& state, ui::HWND page, const CString& file, int32_t timeout,
                                CompanionMessage& request, CompanionFailure& failure)
{
    CompanionChannel& channel = ChannelOf(state);
    std::shared_ptr<platform::Event> requestEvent;
    std::shared_ptr<Database> connection;
    {
        std::lock_guard lock(channel.mutex);
        CString error = CreateEvents(channel, failure);
        if (error.IsEmpty())
            error = OpenConnection(channel, file, failure);
        if (!error.IsEmpty())
            return error;
        requestEvent = channel.requestEvent;
        connection = channel.connection;
    }
    BringCompanionToFront(state);
    CString error = WaitForRequestEvent(*requestEvent, timeout, 7, failure);
    if (!error.IsEmpty())
        return error;
    if (page)
        BringToFront(page);

    std::lock_guard lock(channel.mutex);
    Query query(connection.get());
    error = ReadNumber(query, u"QRequestCode", request.code, u"6.9", failure);
    if (error.IsEmpty())
        error = ReadNumber(query, u"QRequestType", request.type, u"6.10", failure);
    for (size_t index = 0; error.IsEmpty() && index < kCompanionValueCount; ++index)
        error = ReadField(query, Key(u"QRequestP", index), request.values[index], ValueLocation(index, 11, 45), failure);
    return error;
}

CString AnswerCompanionRequest(AppState& state, int32_t code, const CompanionValues& values,
                               CompanionFailure& failure)
{
    CompanionChannel& channel = ChannelOf(state);
    std::lock_guard lock(channel.mutex);
    Prepared prepared;
    CString error = CheckInitialised(channel, 16, failure, prepared);
    if (!error.IsEmpty())
        return error;
    Query query(prepared.connection.get());
    error = WriteField(query, u"QRequestAnswerCode", IntToString(code), u"6.19", failure);
    for (size_t index = 0; error.IsEmpty() && index < kCompanionValueCount; ++index)
        error = WriteField(query, Key(u"QRequestA", index), values[index], ValueLocation(index, 20, 49), failure);
    if (!error.IsEmpty())
        return error;
    prepared.answerEvent->Set();
    return CString();
}

CString SendCompanionRequest(AppState& state, ui::HWND page, int32_t timeout, bool waitOnly, int32_t code,
                             const CompanionValues& values, CompanionMessage& reply, CompanionFailure& failure)
{
    CompanionChannel& channel = ChannelOf(state);
    Prepared prepared;
    {
        std::lock_guard lock(channel.mutex);
        CString error = CheckInitialised(channel, 25, failure, prepared);
        if (!error.IsEmpty())
            return error;
        if (!waitOnly) {
            // The companion must never see half a request: all of it or nothing.
            Query query(prepared.connection.get());
            ChannelTransaction transaction(query);
            // differs: companion-channel-transactions-checked
            if (!transaction.Begin())
                return Failed(failure, -103, u"6.28", kSaveFailed + query.errorText);
            error = WriteField(query, u"QRequestAnswerCode", IntToString(kNoAnswerYet), u"6.28", failure);
            if (error.IsEmpty())
                error = WriteField(query, u"QRequestCode", IntToString(code), u"6.29", failure);
            for (size_t index = 0; error.IsEmpty() && index < kCompanionValueCount; ++index)
                error = WriteField(query, Key(u"QRequestP", index), values[index], ValueLocation(index, 30, 53),
                                   failure);
            if (!error.IsEmpty()) {
                transaction.Rollback();
                return error;
            }
            if (!transaction.Release())
                return Failed(failure, -103, u"6.28", kSaveFailed + query.errorText);
            prepared.answerEvent->Set();
        }
    }
    if (code != 4 && code != 7)
        BringCompanionToFront(state);
    CString error = WaitForRequestEvent(*prepared.requestEvent, timeout, 35, failure);
    if (!error.IsEmpty())
        return error;
    if (page)
        BringToFront(page);

    std::lock_guard lock(channel.mutex);
    Query query(prepared.connection.get());
    ChannelTransaction transaction(query);
    // differs: companion-channel-transactions-checked
    if (!transaction.Begin())
        return Failed(failure, -103, u"6.37", kReadFailed + query.errorText);
    int32_t answerCode = 0;
    error = ReadNumber(query, u"QRequestAnswerCode", answerCode, u"6.37", failure);
    const bool counterRequest = answerCode == kNoAnswerYet;
    if (error.IsEmpty() && counterRequest) {
        error = ReadNumber(query, u"QRequestCode", reply.code, u"6.38", failure);
        if (error.IsEmpty())
            error = ReadNumber(query, u"QRequestType", reply.type, u"6.39", failure);
    } else if (error.IsEmpty()) {
        reply.code = answerCode;
        reply.type = 0;
    }
    const char16_t* stem = counterRequest ? u"QRequestP" : u"QRequestA";
    for (size_t index = 0; error.IsEmpty() && index < kCompanionValueCount; ++index)
        error = ReadField(query, Key(stem, index), reply.values[index], ValueLocation(index, 40, 57), failure);
    if (!error.IsEmpty()) {
        transaction.Rollback();
        return error;
    }
    // What was read stays read even when the end of the read transaction fails.
    transaction.Release();
    return CString();
}

void BringCompanionToFront(AppState& state)
{
    const uint32_t processId = CompanionProcessId(ChannelOf(state));
    if (processId == 0)
        return;
    for (const ui::HWND window : ui::GetTopLevelWindows()) {
        ui::DWORD owner = 0;
        ui::GetWindowThreadProcessId(window, &owner);
        if (owner == processId) {
            BringToFront(window);
            return;
        }
    }
    // The companion is another program: its window is on the host's window system.
    ui::host::ActivateProcessWindow(processId);
}
