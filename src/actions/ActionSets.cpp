// Calls of action sets: the event code of a reference, the project of the call, the
// inputs into the set's context, the synchronous run with its outputs, and the thread
// of an asynchronous set with the after-run work of its page timer.
#include "actions/ActionSets.h"

#include "actions/CommandTable.h"
#include "actions/Executor.h"
#include "actions/PageReturnValues.h"
#include "actions/RaiseEvent.h"
#include "foundation/Conversions.h"
#include "foundation/TextSearch.h"
#include "foundation/Tokenizer.h"
#include "platform/Threads.h"
#include "runtime/TextLimits.h"

#include <atomic>
#include <optional>
#include <utility>

namespace {

constexpr char16_t kFieldSeparator = u'\x02';
constexpr char16_t kItemSeparator = u'\x04';
constexpr char16_t kPartSeparator = u'\x05';

constexpr int32_t kCallActionSetCode = 47;
constexpr int32_t kCallGlobalActionSetCode = 226;

std::atomic<CString (*)(CMyFormDlg*, const CString&, ExecutionContext*)> g_evaluateText{nullptr};
std::atomic<CString (*)(CMyFormDlg*, const CString&, ExecutionContext*)> g_evaluateNumber{nullptr};
std::atomic<int32_t (*)(CMyFormDlg*, const CString&, const CString&, bool, bool, ExecutionContext*)> g_assign{nullptr};

// What the thread of an asynchronous set needs; made by the call, released by the thread.
struct ActionSetThreadRecord {
    CString eventCode;
    ActionPage* page = nullptr;
    std::weak_ptr<const void> pageLifetime;
    CString pageIdText;
    int32_t timerIndex = -1;
    int32_t controlId = -2;
    std::unique_ptr<ExecutionContext> context;
    CallChain chain;  // the caller's: the set's list runs inside it
};

int RunActionSetThread(std::unique_ptr<ActionSetThreadRecord> record)
{
    // A page that went away before the thread ran gets no list and no timer work.
    if (record->pageLifetime.expired())
        return 0;
    const CallChainScope chain(record->chain);
    RunNamedEventActions(*record->page, record->eventCode, record->pageIdText, record->controlId,
                         std::move(record->context), nullptr, true);
    if (record->timerIndex >= 0 && !record->pageLifetime.expired())
        record->page->ActionSetTimerFinished(record->timerIndex, record->eventCode);
    return 0;
}

// The project prefix of the call: PRJ(name) names it; the main project's name means
// the main project; without PRJ, the calling context's prefix (the page's without one).
CString CallPrefix(ActionPage& page, const CString& projectField, const ExecutionContext* callingContext)
{
    const CString name = ExtractBetween(u"PRJ(", projectField, u")", true);
    if (name.IsEmpty())
        return callingContext != nullptr ? callingContext->GetProjectPrefix() : page.GetProjectPrefix();
    if (name == page.Environment().mainProjectName)
        return CString();
    return name + u".";
}

}  // namespace

void SetActionSetValueFunctions(ActionSetValueFunctions functions)
{
    g_evaluateText.store(functions.evaluateText);
    g_evaluateNumber.store(functions.evaluateNumber);
    g_assign.store(functions.assign);
}

ActionSetThreads::~ActionSetThreads()
{
    const platform::RunEndNoUnwinding noUnwinding;
    JoinAll();
}

bool ActionSetThreads::Start(std::function<void()> body)
{
    std::lock_guard lock(m_lock);
    if (m_stopping)
        return false;
    m_threads.remove_if([](const Entry& entry) { return !entry.thread->IsRunning(); });
    Entry entry{std::make_unique<platform::Thread>(), std::make_shared<std::atomic<uint32_t>>(0)};
    const bool started = entry.thread->Start([body = std::move(body), id = entry.threadId](std::stop_token) {
        id->store(platform::GetCurrentThreadId());
        body();
    });
    if (!started)
        return false;
    m_threads.push_back(std::move(entry));
    return true;
}

void ActionSetThreads::RequestStopAll(const std::function<void(uint32_t threadId)>& wake)
{
    std::lock_guard lock(m_lock);
    m_stopping = true;
    for (const Entry& entry : m_threads) {
        entry.thread->RequestStop();
        // A thread that has not stored its number yet looks at the request before it waits.
        const uint32_t id = entry.threadId->load();
        if (id != 0 && entry.thread->IsRunning())
            wake(id);
    }
}

bool ActionSetThreads::AnyRunning()
{
    std::lock_guard lock(m_lock);
    for (const Entry& entry : m_threads)
        if (entry.thread->IsRunning())
            return true;
    return false;
}

void ActionSetThreads::JoinAll()
{
    std::list<Entry> threads;
    {
        std::lock_guard lock(m_lock);
        threads.swap(m_threads);
    }
    for (Entry& entry : threads)
        entry.thread->Join();
}

CString ActionSetEventCode(const CString& reference, const CString& pageIdText)
{
    const CString prefix = pageIdText == u"-1" ? CString(u"GASET(") : CString(u"ASET(");
    CString code = u"P_" + ExtractBetween(prefix, reference, u")", true);
    code.MakeUpper();
    return code;
}

uint8_t CmdCallActionSet(ActionPage& page, CommandArgs args, CString pageIdText, int32_t timerIndex,
                         int32_t controlId, bool refresh)
{
    ExecutionContext* callingContext = args.context;
    const auto evaluateText = g_evaluateText.load();
    const auto evaluateNumber = g_evaluateNumber.load();
    const auto assign = g_assign.load();
    if (evaluateText == nullptr || evaluateNumber == nullptr || assign == nullptr) {
        const int32_t code = pageIdText == u"-1" ? kCallGlobalActionSetCode : kCallActionSetCode;
        if (callingContext != nullptr)
            SetError(callingContext->GetErrorRecord(), kCommandNotBuiltError, CommandNotBuiltMessage(code),
                     kCommandNotBuiltLocation, args.actionId);
        return 0;
    }

    Tokenizer fields(args.parameters, kFieldSeparator);
    const CString reference = fields.NextToken();
    const CString modeField = fields.NextToken();
    const CString inputs = fields.NextToken();
    const CString outputs = fields.NextToken();
    const CString projectField = fields.NextToken();

    CMyFormDlg* commandPage = page.CommandPage();
    const CString eventCode = ActionSetEventCode(reference, pageIdText);
    const bool asynchronous = StringToInt(evaluateNumber(commandPage, modeField, callingContext)) == 1;

    // A synchronous set runs its list on this thread's stack, inside its caller's; an
    // asynchronous one carries the caller's chain into its thread.
    if (CallChainFull()) {
        ReportRefusedNesting(u"Too many nested calls of action sets: " + reference + u" was not run!",
                             kNestedActionSetsLocation, callingContext, args.actionId);
        return 0;
    }
    // The set counts in the chain while its list runs here, or in the chain its thread
    // carries; a set that calls itself without end is refused once the chain's work is spent.
    const ChainedEntry chainedSet(&page, kActionSetEntry, pageIdText + u"|" + eventCode, asynchronous);
    if (chainedSet.Refused()) {
        ReportRefusedNesting(kRecursiveSetsMessage + reference + u" was not run!", kNestedActionSetsLocation,
                             callingContext, args.actionId);
        return 0;
    }

    const CString prefix = CallPrefix(page, projectField, callingContext);
    ActionEnvironment& environment = page.Environment();
    std::unique_ptr<ExecutionContext> context =
        environment.globals != nullptr ? MakeExecutionContext(*environment.globals, prefix)
                                       : std::make_unique<ExecutionContext>(prefix, nullptr);

    // Inputs: evaluated in the calling context, stored through the set's context (a
    // TVAR reference fills the set's slot). A value refused while the call reads them (a
    // text past the cap) stops the call before the set runs with what was left of it:
    // inside an action the refusal unwinds to it, which records it; the call of a timer
    // reads them as a command would and ends here.
    std::optional<CommandFrame> timerFrame;
    if (!InsideCommand())
        timerFrame.emplace();
    try {
        Tokenizer items(inputs, kItemSeparator);
        while (items.HasMoreTokens()) {
            const CString item = items.NextToken();
            if (item.IsEmpty())
                break;
            Tokenizer parts(item, kPartSeparator);
            const CString target = parts.NextToken();
            const bool isText = parts.NextToken() == u"1";
            const CString expression = parts.NextToken();
            const CString value = isText ? evaluateText(commandPage, expression, callingContext)
                                         : evaluateNumber(commandPage, expression, callingContext);
            assign(commandPage, target, value, true, isText, context.get());
        }
    } catch (const ValueRefused&) {
        if (!timerFrame)
            throw;
        TakeValueRefusal();
        return 0;
    }
    timerFrame.reset();

    if (asynchronous) {
        auto record = std::make_unique<ActionSetThreadRecord>();
        record->eventCode = eventCode;
        record->page = &page;
        record->pageLifetime = page.LifetimeToken();
        record->pageIdText = pageIdText;
        record->timerIndex = timerIndex;
        record->controlId = controlId;
        record->context = std::move(context);
        record->chain = CurrentCallChain();
        if (timerIndex >= 0 && timerIndex <= 9)
            page.SetActionSetTimerRunning(timerIndex);
        bool started = false;
        if (environment.actionSetThreads != nullptr) {
            // The record moves into the thread; when the system refuses the thread it is
            // released with the function object.
            auto shared = std::make_shared<std::unique_ptr<ActionSetThreadRecord>>(std::move(record));
            started = environment.actionSetThreads->Start([shared] { RunActionSetThread(std::move(*shared)); });
        }
        // A timer whose thread never started would stay marked running for good.
        if (!started && timerIndex >= 0 && timerIndex <= 9)
            page.ActionSetThreadRefused(timerIndex, eventCode);
        return 0;
    }

    const std::weak_ptr<const void> lifetime = page.LifetimeToken();
    PageReturnValues returned;
    const uint8_t ended =
        RunNamedEventActions(page, eventCode, pageIdText, controlId, std::move(context), &returned, refresh);
    // A set that destroyed its page leaves no one to receive the outputs.
    if (lifetime.expired())
        return 1;

    Tokenizer targets(outputs, kItemSeparator);
    for (int32_t index = 0; targets.HasMoreTokens(); ++index) {
        const CString target = targets.NextToken();
        if (target.IsEmpty())
            break;
        if (index < returned.Count())
            assign(commandPage, target, returned.GetValue(index), true, returned.IsText(index), callingContext);
        else
            assign(commandPage, target, CString(), false, true, callingContext);
    }
    return ended;
}
