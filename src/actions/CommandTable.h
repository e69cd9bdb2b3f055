// The command table: what each action code 1 to 622 means. A code is a command (a
// function of the subsystem that owns its matter), one of the flow codes that the
// executor handles itself, or nothing. The table is the only place that binds codes to
// command functions; every lookup below is read from it. The executor does the calling.
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

class CMyFormDlg;
class PageReturnValues;

// The signature of every command function: the page and a copy of the action (action
// id, parameter text, the run's context). The function owns its copy. The executor
// ignores the result except for codes 1 and 558; CommandNotBuiltResult is reserved.
using CommandFunction = std::int32_t (*)(CMyFormDlg* page, CommandArgs args);

// What a command receives beyond the page and the action. The row's argument rule says
// which of these the executor hands over: a rule that does not name a field leaves it at
// its default, so a command cannot read a value its row does not give it.
enum class ArgumentRule : std::uint8_t {
    PageAndAction,    // nothing more
    ControlId,        // the run's control id
    NumberZero,       // the fixed number 0
    NumberOne,        // the fixed number 1
    NumberTwo,        // the fixed number 2
    CloseCodeFive,    // the close code 5 (the command takes it before the action)
    EndDialog,        // the end-dialog flag 1 (taken before the action)
    PageActionSet,    // flow: the page's id text, timer -1, the run's control id, refresh 0
    GlobalActionSet,  // flow: page id text "-1", timer -1, the run's control id, refresh 0
    EndedFlag,        // a pointer to the run's ended flag, then the number 1
    ReturnValues,     // the run's return-value list
};

// The values of one call of a command whose rule is not PageAndAction.
struct CommandCall {
    // ControlId and the action-set rules: the control of the event, -2 the page.
    std::int32_t controlId = -2;
    // NumberZero, NumberOne, NumberTwo: 0, 1, 2; CloseCodeFive: 5; EndDialog, EndedFlag: 1.
    std::int32_t number = 0;
    // EndedFlag: the run's ended flag, so that a list the command runs can end this one.
    std::uint8_t* endedFlag = nullptr;
    // ReturnValues: the list that the caller of an action set reads back.
    PageReturnValues* returnValues = nullptr;
};

// The signature of a command that takes the values of its rule. A subsystem whose
// function takes them in another order (the close code before the action, a member of
// the page) binds a small function of this form that calls it.
using CommandCallFunction = std::int32_t (*)(CMyFormDlg* page, CommandArgs args, const CommandCall& call);

// The second form of a command that reads its action only at its start (before anything
// it does may run other actions or end the page): the executor hands it the list's own
// record and the run's context beside it, so a long list is neither copied nor written
// as it runs. The record's own context field is not the run's and is not read.
using CommandRecordFunction = std::int32_t (*)(CMyFormDlg* page, const CommandArgs& record,
                                               ExecutionContext* context, const CommandCall& call);

// The call values of a rule, filled from the run's own values. Fields that the rule does
// not name keep their defaults.
constexpr CommandCall CommandCallFor(ArgumentRule rule, std::int32_t controlId, std::uint8_t* endedFlag,
                                     PageReturnValues* returnValues)
{
    CommandCall call;
    switch (rule) {
    case ArgumentRule::ControlId:
    case ArgumentRule::PageActionSet:
    case ArgumentRule::GlobalActionSet: call.controlId = controlId; break;
    case ArgumentRule::NumberZero: call.number = 0; break;
    case ArgumentRule::NumberOne: call.number = 1; break;
    case ArgumentRule::NumberTwo: call.number = 2; break;
    case ArgumentRule::CloseCodeFive: call.number = 5; break;
    case ArgumentRule::EndDialog: call.number = 1; break;
    case ArgumentRule::EndedFlag:
        call.endedFlag = endedFlag;
        call.number = 1;
        break;
    case ArgumentRule::ReturnValues: call.returnValues = returnValues; break;
    case ArgumentRule::PageAndAction: break;
    }
    return call;
}

enum class CommandKind : std::uint8_t {
    Command,   // calls the row's function
    Flow,      // handled by the executor (IF, LOOP, STOP, action-set calls ...)
    Empty,     // a code without a command: skipped
    NoEntry,   // only from CommandKindOf: a code below 1 or above 622, skipped
};

// One row of the table. A command row has exactly one function: `function` when its rule
// is PageAndAction, `callFunction` otherwise; flow and empty rows have none.
struct CommandEntry {
    std::int32_t code;
    CommandKind kind;
    std::uint8_t owner;                 // number of the subsystem that owns the command; 0 for an empty code
    ArgumentRule rule;
    CommandFunction function;
    CommandCallFunction callFunction;
    std::u16string_view name;           // given name, or a short name of the command's role
    // The command creates, changes or destroys the page's windows or the lists of the
    // controls that hold them (items, lines, planes, focus, the page's end): a list that
    // runs on another thread than the page's (an asynchronous set) has the page's thread
    // carry it out and waits for it. A page that such a list opens is a window of its own
    // with a modal loop on the list's thread, not one of its page's.
    bool onPageThread = false;
    // The same command taking the list's record (see CommandRecordFunction), beside its
    // function; null for a command that takes its own copy of the action.
    CommandRecordFunction recordFunction = nullptr;
};

constexpr std::int32_t FirstCommandCode = 1;
constexpr std::int32_t LastCommandCode = 622;

// The whole table, row i holding code i + 1.
std::span<const CommandEntry> CommandTableRows();

// The row of a code; null for a code below 1 or above 622.
const CommandEntry* FindCommandEntry(std::int32_t code);

// Derived lookups. A code without a row answers NoEntry, the empty name, owner 0, the
// PageAndAction rule and no function.
CommandKind CommandKindOf(std::int32_t code);
std::u16string_view CommandNameOf(std::int32_t code);
int CommandOwnerOf(std::int32_t code);
ArgumentRule ArgumentRuleOf(std::int32_t code);
// True when an action with this code does nothing at all: no row, or an empty row.
bool IsSkippedCode(std::int32_t code);

// Number of rows of one kind (NoEntry counts 0).
int CountCommandRows(CommandKind kind);

// How many commands the executor has called, on every thread, since the program
// started: whoever keeps what it built can tell whether any command has run since, and
// so may have changed it.
std::uint64_t CommandCallCount();
// Whether the calling thread is inside a command's call now.
bool InsideCommandOnThisThread();
// Counts one command's call and marks its thread as inside a command while it lives: the
// executor holds one around each command it calls, whoever carries the command out.
class CountedCommandCall {
public:
    CountedCommandCall();
    ~CountedCommandCall();
    CountedCommandCall(const CountedCommandCall&) = delete;
    CountedCommandCall& operator=(const CountedCommandCall&) = delete;
};

// Calls the command of a command row with the page, the action and the values of its
// rule. The row must be a command row.
std::int32_t CallCommand(const CommandEntry& entry, CMyFormDlg* page, CommandArgs args, const CommandCall& call);
// The same for an action of a list: the row's record form when it has one, else its
// function with a copy of the record that carries the context.
std::int32_t CallCommandOnRecord(const CommandEntry& entry, CMyFormDlg* page, const CommandArgs& record,
                                 ExecutionContext* context, const CommandCall& call);

// The placeholder bound to every command whose subsystem is not built yet. It does
// nothing and returns CommandNotBuiltResult; the executor, which knows the code, then
// fills the run's error record with CommandNotBuiltMessage(code) and the action id.
// One form per function type of the table.
constexpr std::int32_t CommandNotBuiltResult = std::numeric_limits<std::int32_t>::min();
std::int32_t CmdNotBuilt(CMyFormDlg* page, CommandArgs args);
std::int32_t CmdNotBuilt(CMyFormDlg* page, CommandArgs args, const CommandCall& call);

// The message for a command that is not built yet, naming its code and its name.
CString CommandNotBuiltMessage(std::int32_t code);
