// The executor loop. Each action: key filter, stop check, then either a flow code
// handled here (the context put into its record) or a command called through the table
// with its record and the run's context (a copy of the record that carries the context,
// unless the command reads the list's record in place), and the result handling of the
// few codes that end pages. Failures of commands stay in the
// context's error record; the only error the executor writes itself is the one for a
// command that is not built yet (ReportNotBuilt, the one place that adds the action's
// code, name and id). After each call the page's lifetime token is checked: a command
// that destroyed the page ends the list, and the page is not touched again.
#include "actions/Executor.h"

#include "actions/ActionSets.h"
#include "actions/CommandTable.h"
#include "actions/PageThread.h"
#include "actions/RaiseEvent.h"
#include "foundation/Conversions.h"
#include "foundation/Tokenizer.h"
#include "platform/HostEvents.h"
#include "platform/Threads.h"
#include "runtime/TextLimits.h"

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Flow codes.
constexpr int32_t kElse = 25;
constexpr int32_t kIf = 31;
constexpr int32_t kEndIf = 32;
constexpr int32_t kStop = 38;
constexpr int32_t kCallActionSet = 47;
constexpr int32_t kLoop = 70;
constexpr int32_t kEndLoop = 71;
constexpr int32_t kBreak = 72;
constexpr int32_t kContinue = 73;
constexpr int32_t kStopAndEnd = 74;
constexpr int32_t kWhile = 75;
constexpr int32_t kEndWhile = 76;
constexpr int32_t kCallGlobalActionSet = 226;
constexpr int32_t kElseIf = 235;
constexpr int32_t kIfError = 368;
constexpr int32_t kEndIfError = 369;

// Commands with result handling.
constexpr int32_t kOpenPage = 1;
constexpr int32_t kCloseCurrentPage = 16;
constexpr int32_t kOpenOtherProject = 17;
constexpr int32_t kCloseForm = 23;
constexpr int32_t kRaiseEventCommand = 77;
constexpr int32_t kGoToPage = 253;
constexpr int32_t kRunConfigurator = 296;
constexpr int32_t kReturnValues = 491;
constexpr int32_t kCheckProjectUpdate = 558;

constexpr int32_t kCloseCodeGoToPage = 10;

// How many actions ahead the executor asks for the parameter text of a long list.
constexpr int kReadAhead = 8;

std::atomic<ConditionEvaluator> g_conditionEvaluator{nullptr};
std::atomic<ActionSetCaller> g_actionSetCaller{nullptr};
std::atomic<CommandCaller> g_commandCaller{nullptr};
std::atomic<CommandRecordCaller> g_commandRecordCaller{nullptr};
std::atomic<decltype(LoopFunctions::open)> g_loopOpen{nullptr};
std::atomic<decltype(LoopFunctions::fetchNext)> g_loopFetchNext{nullptr};

// The codes that open and close one kind of block, for the forward scans.
struct ScanCodes {
    int32_t open1, open2, close1, close2;
    bool stopAtBranch;  // at nesting 0, also stop at ELSE and ELSE IF
};
constexpr ScanCodes kScanIfBranch{kIf, kIfError, kEndIf, kEndIfError, true};
constexpr ScanCodes kScanEndIf{kIf, kIfError, kEndIf, kEndIfError, false};
constexpr ScanCodes kScanEndWhile{kWhile, kWhile, kEndWhile, kEndWhile, false};
constexpr ScanCodes kScanEndLoop{kLoop, kLoop, kEndLoop, kEndLoop, false};

class ActionRun;

// The chain of calls this thread runs, and the list that runs innermost in it here.
thread_local CallChain t_chain;
thread_local ActionRun* t_innermostRun = nullptr;
// Set while a refused step's message box is shown.
thread_local bool t_tellingRefusal = false;

// Counts one list in the thread's chain while it lives.
// The outermost list of the chain (or of a page opened in it) starts the chain's work.
struct ChainedRun {
    ChainedRun() : fresh(t_chain.runs == t_chain.pageBase || !t_chain.work)
    {
        if (fresh) {
            saved = std::move(t_chain.work);
            t_chain.work = std::make_shared<ChainWork>();
        }
        ++t_chain.runs;
    }
    ~ChainedRun()
    {
        --t_chain.runs;
        if (fresh)
            t_chain.work = std::move(saved);
    }
    ChainedRun(const ChainedRun&) = delete;
    ChainedRun& operator=(const ChainedRun&) = delete;
    bool fresh;
    std::shared_ptr<ChainWork> saved;
};

bool HandToPageThread(ActionPage& page, ActionRun* run, const std::function<void()>& work);

class ActionRun {
public:
    ActionRun(ActionPage& page, std::span<CommandArgs> records, std::span<const int32_t> codes, int32_t controlId,
              std::unique_ptr<ExecutionContext> context, PageReturnValues* returnValues)
        : m_page(page),
          m_lifetime(page.LifetimeToken()),
          m_records(records),
          m_codes(codes),
          m_count(static_cast<int>(std::min(records.size(), codes.size()))),
          m_controlId(controlId),
          m_context(std::move(context)),
          m_returnValues(returnValues)
    {
    }

    bool Run(int32_t keyValue, std::span<const int32_t> keyList, bool refresh);
    uint8_t Ended() const { return m_ended ? 1 : 0; }
    // Where a refused nested step of this list is told: the list's record and the id of
    // the action that asked for the step.
    ErrorRecord* Errors() const { return m_context ? m_context->GetErrorRecord() : nullptr; }
    int32_t CurrentActionId() const { return m_index < m_count ? m_records[m_index].actionId : 0; }

private:
    bool PageGone() const { return m_lifetime.expired(); }
    FlowBlock* Current() { return m_blocks.empty() ? nullptr : &m_blocks.back(); }
    void PopBlock() { m_blocks.pop_back(); }
    void Stop(bool ended)
    {
        m_stop = true;
        m_ended = m_ended || ended;
    }

    void AttachRecords();
    // Runs the action at m_index; sets m_next to where the list goes on.
    void RunAction(int32_t code);
    void RunCommand(const CommandEntry& entry, int32_t code);
    void RunFlow(int32_t code);
    void RunFlowCode(int32_t code);
    // The value of a condition; a condition refused (a text past the cap, nesting past the
    // bound) is neither true nor false: ValueRefused leaves RunFlowCode.
    bool Condition(const CString& text);
    // After a refused condition or element of a LOOP, or memory that ran out while a flow
    // code read one or opened its block: the block of the action runs no further (neither
    // branch of an IF, no further round of a WHILE or LOOP) and the list goes on after its
    // end, where the error RunAction records stays readable.
    void LeaveRefusedBlock(int32_t code);
    int Scan(int from, const ScanCodes& codes) const;
    void ResumeAtOrEnd(int position) { m_next = position >= 0 ? position : m_count; }
    // The innermost WHILE or LOOP block, with the IF blocks above it removed; null (and
    // nothing removed) when there is none.
    FlowBlock* InnermostLoop();
    // Calls the command of a code with the record (a list's, which it only reads) and the
    // context the command works in.
    int32_t CallCommandCode(const CommandEntry& entry, const CommandArgs& record, ExecutionContext* context,
                            const CommandCall& call);
    int32_t CallCommandCode(int32_t code, const CommandArgs& record, ExecutionContext* context,
                            const CommandCall& call)
    {
        return CallCommandCode(*FindCommandEntry(code), record, context, call);
    }
    // A command that works on the page's windows, called on another thread than the
    // page's: the page's thread runs it and this one waits. False when this thread may
    // run it itself.
    bool RanOnPageThread(const std::function<void()>& callCommand);
    void ReportNotBuilt(int32_t code);

    ActionPage& m_page;
    std::weak_ptr<const void> m_lifetime;
    std::span<CommandArgs> m_records;
    std::span<const int32_t> m_codes;
    int m_count;
    int32_t m_controlId;
    std::unique_ptr<ExecutionContext> m_context;
    PageReturnValues* m_returnValues;

    // The run's own record and counters when the shared-error setting is off.
    ErrorRecord m_ownErrors;
    int32_t m_ownRecordCount = 0;
    int32_t m_ownPopupResult = 0;

    // The block stack, innermost block at the back (a vector in place of a linked list;
    // removing a block releases it and its loop source).
    std::vector<FlowBlock> m_blocks;
    bool m_stop = false;
    bool m_ended = false;
    bool m_endedByRun = false;  // the action was ended by the run's end (platform::RunEnding)
    bool m_loopOpenFailed = false;
    int m_index = 0;
    int m_next = 0;
};

void ActionRun::AttachRecords()
{
    ActionEnvironment& environment = m_page.Environment();
    if (!m_context) {
        const CString prefix = m_page.GetProjectPrefix();
        m_context = environment.globals != nullptr ? MakeExecutionContext(*environment.globals, prefix)
                                                   : std::make_unique<ExecutionContext>(prefix, nullptr);
    }
    if (environment.sharedErrors)
        m_context->AttachRecords(environment.errorRecord, environment.recordCount, environment.popupResult);
    else
        m_context->AttachRecords(&m_ownErrors, &m_ownRecordCount, &m_ownPopupResult);
}

bool ActionRun::Run(int32_t keyValue, std::span<const int32_t> keyList, bool refresh)
{
    m_page.SuspendIdleTimer();
    AttachRecords();
    ActionRun* const outerRun = t_innermostRun;
    t_innermostRun = this;

    const bool filterOn = !keyList.empty();
    bool matched = false;
    // A list that began before the run was asked to end stops at its next action; one
    // the end itself runs (a page's closing) runs whole.
    const bool beganBeforeEnd = !platform::RunEndRequested();
    for (m_index = 0; m_index < m_count; m_index = m_next) {
        m_next = m_index + 1;
        if (filterOn && (static_cast<size_t>(m_index) >= keyList.size() || keyList[m_index] != keyValue))
            continue;
        matched = true;
        if (m_stop) {
            m_blocks.clear();
            continue;
        }
        // The thread of an asynchronous set whose page or project ends, or the run's end
        // (the window's close heard even while the list waits for nothing): no further
        // action.
        platform::TakeHostEventsNowAndThen();
        if (platform::StopRequestedOnThisThread() || (beganBeforeEnd && platform::RunEndRequested())) {
            Stop(false);
            break;
        }
        // A long list is read from memory as it runs: the parameter text of an action a
        // few places on is asked for now, so that it is at hand when its turn comes.
        if (m_index + kReadAhead < m_count)
            __builtin_prefetch(m_records[m_index + kReadAhead].parameters.GetString());
        // Once the run's end is asked for, the waits of a command of a list that began
        // before it unwind the command (platform::RunEnding); one the end itself runs
        // keeps its waits.
        m_endedByRun = false;
        {
            const platform::RunEndUnwindScope unwinding(beganBeforeEnd);
            RunAction(m_codes[m_index]);
        }
        if (m_endedByRun) {
            // The run's end: nothing after the command runs.
            Stop(PageGone());
            break;
        }
        if (PageGone()) {
            // A command destroyed the page: nothing more may touch it.
            Stop(true);
            break;
        }
    }
    m_blocks.clear();
    t_innermostRun = outerRun;

    if (!PageGone()) {
        // A set that was stopped leaves the refresh to its page, which is ending.
        if (refresh && !platform::StopRequestedOnThisThread())
            RefreshAfterActions(m_page);
        m_page.ResumeIdleTimer();
    }
    return matched;
}

void ActionRun::RunAction(int32_t code)
{
    const CommandEntry* entry = FindCommandEntry(code);
    if (entry == nullptr)
        return;  // below 1 or above 622
    // A text refused past the cap, or a command that ran out of memory, fails this action
    // alone: the record says why and the list goes on.
    const int32_t actionId = m_records[m_index].actionId;
    // A note left by the action that runs this list (an action set's caller) is its own:
    // kept aside and given back after this action.
    const std::optional<ValueRefusal> callerNote = TakeValueRefusal();
    bool outOfMemory = false;
    try {
        // A value refused while the command evaluates its fields stops it there.
        const CommandFrame frame;
        switch (entry->kind) {
        case CommandKind::Flow:
            // The flow codes hand the record itself on (a loop's source, an action set).
            m_records[m_index].context = m_context.get();
            RunFlow(code);
            break;
        case CommandKind::Command: RunCommand(*entry, code); break;
        case CommandKind::Empty:
        case CommandKind::NoEntry: break;
        }
    } catch (const ValueRefused&) {
        // Recorded below from the note.
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    } catch (const std::length_error&) {
        outOfMemory = true;
    } catch (const platform::RunEnding&) {
        // The run's end unwound the command: the list stops (Run).
        m_endedByRun = true;
    }
    const std::optional<ValueRefusal> refusal = TakeValueRefusal();
    if (outOfMemory && !PageGone())
        SetError(Errors(), kOutOfMemoryError, kOutOfMemoryMessage, kOutOfMemoryLocation, actionId);
    else if (refusal && !PageGone())
        SetError(Errors(), refusal->code, refusal->message, refusal->location, actionId);
    if (callerNote)
        NoteValueRefused(*callerNote);
}

int32_t ActionRun::CallCommandCode(const CommandEntry& entry, const CommandArgs& record, ExecutionContext* context,
                                   const CommandCall& call)
{
    const CommandRecordCaller recordCaller = entry.recordFunction != nullptr ? g_commandRecordCaller.load() : nullptr;
    const CommandCaller caller = g_commandCaller.load();
    int32_t result = 0;
    const auto callCommand = [&] {
        if (recordCaller != nullptr) {
            result = recordCaller(entry, m_page.CommandPage(), record, context, call);
        } else if (caller != nullptr) {
            // A stand-in takes its own copy, as a command without a record form does.
            CommandArgs args = record;
            args.context = context;
            result = caller(entry, m_page.CommandPage(), std::move(args), call);
        } else {
            result = CallCommandOnRecord(entry, m_page.CommandPage(), record, context, call);
        }
    };
    if (!entry.onPageThread || !RanOnPageThread(callCommand))
        callCommand();
    if (result == CommandNotBuiltResult && !PageGone())
        ReportNotBuilt(entry.code);
    return result;
}

bool ActionRun::RanOnPageThread(const std::function<void()>& callCommand)
{
    return HandToPageThread(m_page, this, callCommand);
}

// The work runs on the page's thread as it would here: inside this thread's chain, as
// part of `run`, inside a command when this thread is in one (its refusals and failures
// come back to this thread), and with the page thread's own state given back afterwards.
// How deep the calling thread is in work a list on another thread handed it.
thread_local int t_handedWork = 0;

bool HandToPageThread(ActionPage& page, ActionRun* run, const std::function<void()>& work)
{
    const CallChain chain = t_chain;
    const bool inCommand = InsideCommand();
    std::optional<ValueRefusal> refusal;
    std::exception_ptr failure;
    const bool handedOver = page.RunOnPageThread([&] {
        const std::optional<ValueRefusal> pageNote = TakeValueRefusal();
        ActionRun* const pageRun = t_innermostRun;
        t_innermostRun = run;
        {
            const CallChainScope scope(chain);
            std::optional<CommandFrame> frame;
            if (inCommand)
                frame.emplace();
            ++t_handedWork;
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            --t_handedWork;
            refusal = TakeValueRefusal();
        }
        t_innermostRun = pageRun;
        if (pageNote)
            NoteValueRefused(*pageNote);
    });
    if (!handedOver)
        return false;
    if (refusal)
        NoteValueRefused(*refusal);
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

void ActionRun::ReportNotBuilt(int32_t code)
{
    SetError(Errors(), kCommandNotBuiltError, CommandNotBuiltMessage(code), kCommandNotBuiltLocation,
             m_records[m_index].actionId);
}

void ActionRun::RunCommand(const CommandEntry& entry, int32_t code)
{
    // Codes that end the page or the project stop the list before their call.
    switch (code) {
    case kCloseCurrentPage:
    case kOpenOtherProject:
    case kCloseForm:
    case kGoToPage:
    case kRunConfigurator: Stop(true); break;
    default: break;
    }

    uint8_t endedByCommand = m_ended ? 1 : 0;
    const CommandCall call = CommandCallFor(entry.rule, m_controlId, &endedByCommand, m_returnValues);
    // The command gets the record with the run's context beside it (a command that keeps
    // or changes its action takes its own copy); the list's records are only read, so a
    // long list is not written back to memory as it runs.
    const int32_t result = CallCommandCode(entry, m_records[m_index], m_context.get(), call);
    if (PageGone() || result == CommandNotBuiltResult)
        return;

    switch (code) {
    case kOpenPage:
        if (result == kCloseCodeGoToPage) {
            if (m_page.IsGoToTarget())
                break;
            Stop(true);
            // CloseForm without ending the dialog, then end it with the go-to code.
            CommandCall closeCall;
            closeCall.number = 0;
            CallCommandCode(kCloseForm, CommandArgs{}, nullptr, closeCall);
            if (!PageGone())
                m_page.EndDialog(kCloseCodeGoToPage);
        } else if (result >= 5 && result <= 9) {
            Stop(true);
            CommandCall closeCall;
            closeCall.number = result;
            CallCommandCode(kCloseCurrentPage, CommandArgs{}, nullptr, closeCall);
        }
        break;
    case kRaiseEventCommand:
        // The nested list may have ended this one through the flag.
        m_ended = endedByCommand != 0;
        m_stop = m_ended;
        break;
    case kReturnValues: m_stop = true; break;
    case kCheckProjectUpdate:
        if (result != 0)
            Stop(true);
        break;
    default: break;
    }
}

bool ActionRun::Condition(const CString& text)
{
    const ConditionEvaluator evaluator = g_conditionEvaluator.load();
    if (evaluator == nullptr) {
        ReportNotBuilt(m_codes[m_index]);
        return false;
    }
    return evaluator(m_page.CommandPage(), text, m_context.get(), 1);
}

int ActionRun::Scan(int from, const ScanCodes& codes) const
{
    int nesting = 0;
    for (int position = from; position < m_count; ++position) {
        const int32_t code = m_codes[position];
        if (code == codes.open1 || code == codes.open2) {
            ++nesting;
        } else if (code == codes.close1 || code == codes.close2) {
            if (nesting == 0)
                return position;
            --nesting;
        } else if (nesting == 0 && codes.stopAtBranch && (code == kElse || code == kElseIf)) {
            return position;
        }
    }
    return -1;
}

FlowBlock* ActionRun::InnermostLoop()
{
    for (size_t index = m_blocks.size(); index-- > 0;) {
        if (m_blocks[index].kind == FlowBlockKind::While || m_blocks[index].kind == FlowBlockKind::Loop) {
            m_blocks.resize(index + 1);
            return &m_blocks.back();
        }
    }
    return nullptr;
}

void ActionRun::RunFlow(int32_t code)
{
    // The block is left here; RunAction records why (the refusal's note, or memory).
    const auto leave = [this, code] {
        if (!PageGone())
            LeaveRefusedBlock(code);
    };
    try {
        RunFlowCode(code);
    } catch (const ValueRefused&) {
        leave();
        throw;
    } catch (const std::bad_alloc&) {
        leave();
        throw;
    } catch (const std::length_error&) {
        leave();
        throw;
    }
}

void ActionRun::LeaveRefusedBlock(int32_t code)
{
    // Past the end of the block that starts at m_index (the list's end without one).
    const auto resumeAfter = [this](const ScanCodes& codes) {
        const int end = Scan(m_index + 1, codes);
        ResumeAtOrEnd(end >= 0 ? end + 1 : -1);
    };
    switch (code) {
    case kIf: resumeAfter(kScanEndIf); break;  // its block was not opened yet
    case kElseIf:
        if (Current() != nullptr)
            PopBlock();
        resumeAfter(kScanEndIf);
        break;
    case kWhile: resumeAfter(kScanEndWhile); break;  // its block was not opened yet
    case kLoop:
        if (Current() != nullptr && Current()->kind == FlowBlockKind::Loop && Current()->startIndex == m_index)
            PopBlock();
        resumeAfter(kScanEndLoop);
        break;
    case kEndWhile:
    case kEndLoop:
        // At the end of the block: the list goes on after it.
        if (Current() != nullptr)
            PopBlock();
        m_next = m_index + 1;
        break;
    default: break;
    }
}

void ActionRun::RunFlowCode(int32_t code)
{
    const CommandArgs& action = m_records[m_index];
    switch (code) {
    case kIf:
    case kIfError: {
        const bool holds = code == kIf ? Condition(action.parameters) : GetErrorCode(Errors()) != 0;
        FlowBlock block;
        block.kind = FlowBlockKind::If;
        block.actionId = action.actionId;
        block.conditionText = action.parameters;
        block.skipping = !holds;
        m_blocks.push_back(std::move(block));
        if (!holds)
            ResumeAtOrEnd(Scan(m_index + 1, kScanIfBranch));
        break;
    }
    case kElse: {
        FlowBlock* block = Current();
        if (block == nullptr)
            break;
        block->skipping = !block->skipping;
        if (block->skipping)
            ResumeAtOrEnd(Scan(m_index + 1, kScanEndIf));
        break;
    }
    case kElseIf: {
        FlowBlock* block = Current();
        if (block == nullptr)
            break;
        block->skipping = !block->skipping;
        if (block->skipping) {
            ResumeAtOrEnd(Scan(m_index + 1, kScanEndIf));
            break;
        }
        const bool holds = Condition(action.parameters);
        block = Current();
        block->kind = FlowBlockKind::If;
        block->conditionText = action.parameters;
        block->skipping = !holds;
        if (!holds)
            ResumeAtOrEnd(Scan(m_index + 1, kScanIfBranch));
        break;
    }
    case kEndIf:
    case kEndIfError:
        if (Current() != nullptr)
            PopBlock();
        break;
    case kWhile: {
        const bool holds = Condition(action.parameters);
        FlowBlock block;
        block.kind = FlowBlockKind::While;
        block.actionId = action.actionId;
        block.conditionText = action.parameters;
        block.startIndex = m_index;
        block.conditionFalse = !holds;
        m_blocks.push_back(std::move(block));
        if (!holds)
            ResumeAtOrEnd(Scan(m_index + 1, kScanEndWhile));
        break;
    }
    case kEndWhile: {
        FlowBlock* block = Current();
        if (block == nullptr)
            break;
        if (block->conditionFalse) {
            PopBlock();
            break;
        }
        const int start = block->startIndex;
        // The condition is read again from the list, not from the block.
        const bool holds = start >= 0 && start < m_count && Condition(m_records[start].parameters);
        if (holds)
            m_next = start + 1;
        else if (Current() != nullptr)
            PopBlock();
        break;
    }
    case kLoop: {
        FlowBlock block;
        block.kind = FlowBlockKind::Loop;
        block.actionId = action.actionId;
        block.loopParameters = action.parameters;
        block.startIndex = m_index;
        m_blocks.push_back(std::move(block));
        m_loopOpenFailed = false;
        const auto open = g_loopOpen.load();
        const auto fetchNext = g_loopFetchNext.load();
        bool opened = false;
        if (open == nullptr || fetchNext == nullptr)
            ReportNotBuilt(code);
        else
            opened = open(m_page.CommandPage(), action, m_blocks.back());
        if (PageGone())
            return;
        if (!opened) {
            m_loopOpenFailed = true;
            ResumeAtOrEnd(Scan(m_index + 1, kScanEndLoop));
            break;
        }
        const bool fetched =
            fetchNext(m_page.CommandPage(), m_blocks.back(), m_context.get(), m_context->GetProjectPrefix(), action.actionId);
        if (PageGone())
            return;
        if (!fetched)
            ResumeAtOrEnd(Scan(m_index + 1, kScanEndLoop));
        break;
    }
    case kEndLoop: {
        FlowBlock* block = Current();
        if (block == nullptr)
            break;
        if (m_loopOpenFailed)
            m_loopOpenFailed = false;
        else
            ClearError(Errors());
        const auto fetchNext = g_loopFetchNext.load();
        const bool fetched = fetchNext != nullptr && fetchNext(m_page.CommandPage(), *block, m_context.get(),
                                                               m_context->GetProjectPrefix(), action.actionId);
        if (PageGone())
            return;
        if (fetched)
            m_next = Current()->startIndex + 1;
        else
            PopBlock();
        break;
    }
    case kBreak:
    case kContinue: {
        FlowBlock* block = InnermostLoop();
        if (block == nullptr)
            break;
        const bool isLoop = block->kind == FlowBlockKind::Loop;
        const int end = Scan(m_index + 1, isLoop ? kScanEndLoop : kScanEndWhile);
        if (code == kContinue) {
            ResumeAtOrEnd(end);
            break;
        }
        if (isLoop && end >= 0)
            ClearError(Errors());
        PopBlock();
        ResumeAtOrEnd(end >= 0 ? end + 1 : -1);
        break;
    }
    case kStop: Stop(false); break;
    case kStopAndEnd: Stop(true); break;
    case kCallActionSet:
    case kCallGlobalActionSet: {
        const ActionSetCaller installed = g_actionSetCaller.load();
        const ActionSetCaller caller = installed != nullptr ? installed : CmdCallActionSet;
        const CString pageIdText = code == kCallActionSet ? m_page.GetPageIdText() : CString(u"-1");
        const uint8_t ended = caller(m_page, action, pageIdText, -1, m_controlId, false);
        m_stop = ended != 0;
        m_ended = ended != 0;
        break;
    }
    default: break;
    }
}

}  // namespace

CallChain CurrentCallChain()
{
    return t_chain;
}

bool CallChainFull()
{
    return t_chain.runs >= kMaxNestedRuns;
}

bool PageChainFull()
{
    return t_chain.pages >= kMaxNestedPages || CallChainFull();
}

CallChainScope::CallChainScope(CallChain chain) : m_saved(t_chain)
{
    t_chain = chain;
}

CallChainScope::~CallChainScope()
{
    t_chain = m_saved;
}

NestedPage::NestedPage() : m_refused(PageChainFull())
{
    if (!m_refused) {
        ++t_chain.pages;
        m_savedBase = std::exchange(t_chain.pageBase, t_chain.runs);
    }
}

NestedPage::~NestedPage()
{
    if (!m_refused) {
        --t_chain.pages;
        t_chain.pageBase = m_savedBase;
    }
}

ChainedEntry::ChainedEntry(const void* page, int32_t controlId, const CString& code, bool ownThread)
{
    bool recursive = false;
    for (const ChainedEntryFrame* frame = t_chain.entries.get(); frame != nullptr && !recursive;
         frame = frame->outer.get())
        recursive = frame->page == page && frame->controlId == controlId && frame->code.CompareNoCase(code) == 0;
    const bool spent = recursive && t_chain.work &&
                       (ownThread ? t_chain.work->recursiveThreads.fetch_add(1) >= kMaxRecursiveThreads
                                  : t_chain.work->recursiveRuns.fetch_add(1) >= kMaxRecursiveRuns);
    if (spent) {
        m_refused = true;
        return;
    }
    m_saved = t_chain.entries;
    t_chain.entries = std::make_shared<const ChainedEntryFrame>(ChainedEntryFrame{page, controlId, code, m_saved});
}

ChainedEntry::~ChainedEntry()
{
    if (!m_refused)
        t_chain.entries = std::move(m_saved);
}

void ReportRefusedNesting(const CString& message, const char16_t* location, ExecutionContext* context,
                          int32_t actionId)
{
    // The box takes the focus and gives it back, which may raise the refused event again
    // inside it: that refusal is recorded without a box of its own, or boxes would nest.
    // A chain shows one box: a design that fans out meets its refusals many times.
    if (!t_tellingRefusal && !(t_chain.work && t_chain.work->told.exchange(true))) {
        t_tellingRefusal = true;
        ShowActionMessage(message);
        t_tellingRefusal = false;
    }
    if (context != nullptr)
        SetError(context->GetErrorRecord(), kNestingLimitError, message, location, actionId);
    else if (t_innermostRun != nullptr)
        SetError(t_innermostRun->Errors(), kNestingLimitError, message, location, t_innermostRun->CurrentActionId());
}

bool RunOnPageThreadForList(ActionPage& page, const std::function<void()>& work)
{
    return HandToPageThread(page, t_innermostRun, work);
}

bool RunningHandedWork()
{
    return t_handedWork > 0;
}

void RefreshAfterActions(ActionPage& page)
{
    // A list that ran on another thread than the page's leaves the refresh to the page.
    if (page.PostRefreshToPageThread())
        return;
    // The refresh draws the page: a value refused there is the controls', not the action's
    // that ran this list (when it ran inside one).
    const OutsideCommandFrame display;
    const bool repaint = page.TakeRepaintRequest();
    const CString list = page.TakeChangedControls();
    if (repaint)
        page.InvalidatePage();
    // One walk over "#;1;2;...": a page of thousands of changed controls stays linear.
    const int length = list.GetLength();
    for (int start = 0; start < length;) {
        int end = list.Find(u';', start);
        if (end < 0)
            end = length;
        const CString item = list.Mid(start, end - start);
        start = end + 1;
        if (item.IsEmpty())
            break;
        if (item == u"#")
            continue;
        const int32_t controlId = StringToInt(item);
        page.RelayoutLoopers(controlId);
        if (!repaint)
            page.InvalidateControl(controlId);
    }
}

void SetConditionEvaluator(ConditionEvaluator evaluator)
{
    g_conditionEvaluator.store(evaluator);
}

ConditionEvaluator GetConditionEvaluator()
{
    return g_conditionEvaluator.load();
}

void SetLoopFunctions(LoopFunctions functions)
{
    g_loopOpen.store(functions.open);
    g_loopFetchNext.store(functions.fetchNext);
}

LoopFunctions GetLoopFunctions()
{
    LoopFunctions functions;
    functions.open = g_loopOpen.load();
    functions.fetchNext = g_loopFetchNext.load();
    return functions;
}

void SetActionSetCaller(ActionSetCaller caller)
{
    g_actionSetCaller.store(caller);
}

void SetCommandCaller(CommandCaller caller)
{
    g_commandCaller.store(caller);
}

void SetCommandRecordCaller(CommandRecordCaller caller)
{
    g_commandRecordCaller.store(caller);
}

ActionSetCaller GetActionSetCaller()
{
    return g_actionSetCaller.load();
}

bool ExecuteActions(ActionPage& page, std::span<CommandArgs> records, std::span<const int32_t> codes,
                    int32_t controlId, CString startTrace, CString endTrace, int32_t keyValue,
                    std::span<const int32_t> keyList, uint8_t* endedFlag, std::unique_ptr<ExecutionContext> context,
                    PageReturnValues* returnValues, bool refresh)
{
    // The trace texts travel with the call for a debugger's eyes; they are written nowhere.
    static_cast<void>(startTrace);
    static_cast<void>(endTrace);
    if (records.empty() || codes.empty()) {
        if (endedFlag != nullptr)
            *endedFlag = 0;
        return false;  // the handed-over context is released here
    }
    // Every list counts in the chain of calls, whatever raised it.
    if (CallChainFull()) {
        ReportRefusedNesting(kNestedRunsMessage, kNestedRunsLocation, nullptr, 0);
        if (endedFlag != nullptr)
            *endedFlag = 0;
        return false;
    }
    // The actions bound to a key of a control (or of the page) are an entry of their own:
    // a key list that sends its key again and serves the queue runs inside itself.
    std::optional<ChainedEntry> keyEntry;
    if (!keyList.empty()) {
        const CString keyCode = IntToString(keyValue);
        keyEntry.emplace(&page, controlId, keyCode, false);
        if (keyEntry->Refused()) {
            ReportRefusedNesting(kRefusedEventsMessage + keyCode + kRefusedEventsMessageEnd, kNestedRunsLocation,
                                 nullptr, 0);
            if (endedFlag != nullptr)
                *endedFlag = 0;
            return false;
        }
    }
    const ChainedRun counted;
    ActionRun run(page, records, codes, controlId, std::move(context), returnValues);
    const bool matched = run.Run(keyValue, keyList, refresh);
    if (endedFlag != nullptr)
        *endedFlag = run.Ended();
    return matched;
}
