// The action executor: runs one list of actions of a page front to back. Flow codes
// (IF/ELSE/END IF, WHILE, LOOP, BREAK, CONTINUE, STOP, action-set calls) are handled
// here; every other code goes through the command table. After the list the changed
// controls are refreshed. The expression evaluator, the loop sources of the database
// commands and the action-set call are reached through hooks installed at start-up.
#pragma once

#include "actions/ActionPage.h"
#include "actions/CommandTable.h"
#include "actions/ExecutionContext.h"
#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <span>

class CMyFormDlg;
class PageReturnValues;

// The error code a run records (with CommandNotBuiltMessage(code), the location text
// kCommandNotBuiltLocation and the action id) for an action whose command, or whose
// flow helper (condition evaluator, loop source, action-set call), is not built yet.
constexpr int32_t kCommandNotBuiltError = -9999;
inline constexpr const char16_t* kCommandNotBuiltLocation = u"1.9999";

// Action lists run inside action lists (events raised by actions, the plane and focus
// changes that raise events, action sets, the lists of pages opened by actions) and
// pages opened inside pages nest on the thread's stack. One chain of calls counts both,
// whatever the entry, also across the thread of an asynchronous action set, which
// starts with the count of its caller. Past kMaxNestedRuns lists or kMaxNestedPages
// pages the step that would nest is refused with a message box and kNestingLimitError
// (with the location of its kind) in the error record of the list that asked for it, so
// a design that raises, calls or opens itself without end fails clearly instead of
// exhausting the stack or the threads; the refused step's list goes on and the nested
// runs unwind as they end.
// differs: runaway-nesting
constexpr int kMaxNestedPages = 64;
constexpr int kMaxNestedRuns = 256;
constexpr int32_t kNestingLimitError = -9998;
inline constexpr const char16_t* kNestedRunsLocation = u"1.9994";
inline constexpr const char16_t* kNestedPagesLocation = u"1.9997";
inline constexpr const char16_t* kNestedActionSetsLocation = u"1.9998";
// What the refusal of a list says when no entry named it (events name their code, action
// sets their reference, pages their number).
inline constexpr const char16_t* kNestedRunsMessage =
    u"Too many action lists running inside each other: the actions were not run!";

// The depth bound alone lets an entry that runs itself more than once run exponentially
// many lists within it: a set that calls itself twice, an event whose actions raise it
// twice (an Input whose change actions set its own text twice, a plane event that turns
// the plane twice). So each chain also counts its work: the runs of an entry started
// while the same entry runs in the chain. An entry is an action set of a page (its own
// call, directly or through other sets, on this thread or in asynchronous sets the chain
// started), one event of one control (or of the page itself) of a page, however it is
// raised (command 77, a value set, a plane change, a focus move), or the actions bound to
// one key of a control (a key list that sends its key and serves the queue). All share
// the chain's count: past kMaxRecursiveRuns such runs (kMaxRecursiveThreads of them on
// threads of their own, since each makes a thread) the entry is refused like a nesting
// too deep (kNestingLimitError) and the list that asked for it goes on. A chain shows the
// box of its first refused step only; later refusals are recorded alone.
// A chain is counted from its outermost list, or from the outermost list of a page
// opened inside it, so that the lists of a page a user works in do not add up.
// differs: reentry-limit
constexpr int64_t kMaxRecursiveRuns = 10000;
constexpr int64_t kMaxRecursiveThreads = kMaxNestedRuns;
inline constexpr const char16_t* kRecursiveSetsMessage = u"Too many calls of an action set by itself: ";
// The start of the refusal of an event's or a key's actions; the code and
// kRefusedEventsMessageEnd follow.
inline constexpr const char16_t* kRefusedEventsMessage = u"Too many events raised inside each other: the actions of ";
inline constexpr const char16_t* kRefusedEventsMessageEnd = u" were not run!";

struct ChainWork {
    std::atomic<int64_t> recursiveRuns{0};
    std::atomic<int64_t> recursiveThreads{0};
    std::atomic<bool> told{false};  // a refusal's box was shown
};

// The control id of an action set's entry: no control, nor the page (-2), has it.
constexpr int32_t kActionSetEntry = INT32_MIN;

// An entry running in the chain, with the ones it runs inside.
struct ChainedEntryFrame {
    const void* page = nullptr;
    int32_t controlId = kActionSetEntry;  // an event's control (-2 the page), or kActionSetEntry
    CString code;                         // the event code, or a set's page id text and code
    std::shared_ptr<const ChainedEntryFrame> outer;
};

// The nesting of the chain of calls that the calling thread runs.
struct CallChain {
    int runs = 0;      // action lists running inside each other
    int pages = 0;     // pages opened by actions inside each other (the root page not counted)
    int pageBase = 0;  // runs when the innermost page opened in the chain opened
    std::shared_ptr<ChainWork> work;                  // of the outermost list (of the page)
    std::shared_ptr<const ChainedEntryFrame> entries;  // the entries running in the chain
};
CallChain CurrentCallChain();
// True when no further action list may run inside the chain, and (pages) when no page
// may open: a page opens only while its own lists can still run.
bool CallChainFull();
bool PageChainFull();
// True while the calling thread (a page's) runs work that a list on another thread (an
// asynchronous set) handed it: a command on the page's windows, a control reference.
bool RunningHandedWork();

// The thread of an asynchronous set carries on its caller's chain while it lives.
class CallChainScope {
public:
    explicit CallChainScope(CallChain chain);
    ~CallChainScope();
    CallChainScope(const CallChainScope&) = delete;
    CallChainScope& operator=(const CallChainScope&) = delete;

private:
    CallChain m_saved;
};

// Counts one page opened inside the chain while it lives (refused when PageChainFull).
class NestedPage {
public:
    NestedPage();
    ~NestedPage();
    NestedPage(const NestedPage&) = delete;
    NestedPage& operator=(const NestedPage&) = delete;
    bool Refused() const { return m_refused; }

private:
    bool m_refused;
    int m_savedBase = 0;
};

// One entry of a page entered into the thread's chain while it lives (the caller records
// it before the entry's list runs, or before the chain is handed to a set's thread).
// Refused, and not entered, when the entry already runs in the chain and the chain's work
// is spent. Codes compare without regard to case.
class ChainedEntry {
public:
    ChainedEntry(const void* page, int32_t controlId, const CString& code, bool ownThread);
    ~ChainedEntry();
    ChainedEntry(const ChainedEntry&) = delete;
    ChainedEntry& operator=(const ChainedEntry&) = delete;
    bool Refused() const { return m_refused; }

private:
    bool m_refused = false;
    std::shared_ptr<const ChainedEntryFrame> m_saved;
};

// Tells a refused step: the message box, and kNestingLimitError with the message and
// location in the error record of `context` or, without one, of the list that runs
// innermost on this thread (with the id of its current action).
void ReportRefusedNesting(const CString& message, const char16_t* location, ExecutionContext* context,
                          int32_t actionId);

// ---- Flow blocks ----------------------------------------------------------------------

enum class FlowBlockKind : int32_t { If = 1, While = 2, Loop = 3 };

// What a LOOP block walks. The loop commands derive their own record from it (the rows
// of a query, an XML document, a JSON array ...) with the loop numbers and texts they
// keep; destroying it releases the source (an XML document is written back first when
// its save flag is set, a result table is freed ...).
class LoopSource {
public:
    virtual ~LoopSource() = default;
};

// One open IF, WHILE or LOOP block of a run.
struct FlowBlock {
    FlowBlockKind kind = FlowBlockKind::If;
    // Set by the loop-open command: 1 rows of a control, 2 stored procedure result, 3
    // local SQL query, 4 query through a database profile, 5 a text, 6 an XML document,
    // 7 a buffer, 8 a JSON array.
    int32_t loopSourceKind = 0;
    std::unique_ptr<LoopSource> loopSource;  // released with the block
    bool resultTableOwned = false;           // kinds 3 and 4: the source is an SQL result table
    CString conditionText;                   // IF, ELSE IF, WHILE: the parameter text
    int32_t actionId = 0;                    // ACTIDA of the opening action
    CString loopParameters;                  // LOOP: the parameter text
    bool skipping = false;                   // IF: the current branch is skipped
    bool conditionFalse = false;             // WHILE: false when the block was entered
    int32_t startIndex = 0;                  // WHILE, LOOP: position of the opening action
};

// ---- Hooks ----------------------------------------------------------------------------

// Evaluates a condition (a chain of comparisons joined by AND and OR) at a nesting
// depth; the executor passes depth 1. The expression language installs
// EvaluateCondition here at start-up. Without one, a condition reads as false and the
// run records kCommandNotBuiltError for the action.
using ConditionEvaluator = bool (*)(CMyFormDlg* page, const CString& condition, ExecutionContext* context,
                                    int32_t depth);
void SetConditionEvaluator(ConditionEvaluator evaluator);
ConditionEvaluator GetConditionEvaluator();

// The loop commands of the database commands: open the source of a LOOP action into the
// block (false when it does not open; the command has filled the error record), and
// fetch the next element (false when there is none). Without them a LOOP does not open
// and the run records kCommandNotBuiltError.
struct LoopFunctions {
    bool (*open)(CMyFormDlg* page, CommandArgs args, FlowBlock& block) = nullptr;
    bool (*fetchNext)(CMyFormDlg* page, FlowBlock& block, ExecutionContext* context, const CString& projectPrefix,
                      int32_t actionId) = nullptr;
};
void SetLoopFunctions(LoopFunctions functions);
LoopFunctions GetLoopFunctions();

// The call of an action set (codes 47 and 226): page id text (the page's, or "-1" for a
// global set), timer index (-1 here), the run's control id and refresh (0 here). The
// result is 1 when the set's list ended its page or asked its caller to stop. Null (the
// default) calls CmdCallActionSet; tests put a stand-in here.
using ActionSetCaller = uint8_t (*)(ActionPage& page, CommandArgs args, CString pageIdText, int32_t timerIndex,
                                    int32_t controlId, bool refresh);
void SetActionSetCaller(ActionSetCaller caller);
ActionSetCaller GetActionSetCaller();

// The function that calls a command row: CallCommand (the table's binding) unless
// replaced. Tests and tools put stand-in commands here; null restores CallCommand.
using CommandCaller = int32_t (*)(const CommandEntry& entry, CMyFormDlg* page, CommandArgs args,
                                  const CommandCall& call);
void SetCommandCaller(CommandCaller caller);
// The same for the rows with a record form (see CommandRecordFunction): called with the
// list's record and the run's context in place of a copy. Null (the default) leaves
// those rows to the caller above.
using CommandRecordCaller = int32_t (*)(const CommandEntry& entry, CMyFormDlg* page, const CommandArgs& record,
                                        ExecutionContext* context, const CommandCall& call);
void SetCommandRecordCaller(CommandRecordCaller caller);

// ---- The executor ---------------------------------------------------------------------

// The refresh after a list: repaints the page when a command asked for it, else each
// changed control, and lays out the changed Loopers again. A list that ran on another
// thread than the page's hands the refresh to the page's thread.
void RefreshAfterActions(ActionPage& page);

// Runs the actions (records and codes are parallel; only the shorter length counts).
// controlId: the control that raised the event, -2 for the page. The two trace texts are
// taken and released. With a non-empty key list (parallel to the records) only actions
// whose key equals keyValue run. endedFlag (may be null) receives 1 when the list ended
// its page or project or asked its caller to stop. The context, when given, belongs to
// the run from now on; without one the run makes one for the page's project.
// returnValues is the list that the return-values command fills for an action set's
// caller. refresh: repaint the page and refresh the changed controls after the list.
// Returns true when at least one action passed the key filter.
bool ExecuteActions(ActionPage& page, std::span<CommandArgs> records, std::span<const int32_t> codes,
                    int32_t controlId, CString startTrace, CString endTrace, int32_t keyValue,
                    std::span<const int32_t> keyList, uint8_t* endedFlag, std::unique_ptr<ExecutionContext> context,
                    PageReturnValues* returnValues, bool refresh);
