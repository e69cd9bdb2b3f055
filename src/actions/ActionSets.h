// Action sets: named lists of actions that a project calls like procedures, ASET(n) of
// a page and GASET(n) of the project (MFACT rows with event "P_" + n). A call hands
// values into the set's TVAR slots, runs the set in a fresh context at once or on a
// thread of its own, and assigns the values the set returned to the caller's references.
#pragma once

#include "actions/ActionPage.h"
#include "actions/ExecutionContext.h"
#include "foundation/CommandArgs.h"
#include "platform/CString.h"
#include "platform/Threads.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

class CMyFormDlg;

// The evaluators and the reference assignment that a call uses: text at depth 1
// (EvaluateExpression), a number at depth 1 (EvaluateNumeric) and AssignToReference.
// Installed at start-up by the expression front end; without them a call records
// kCommandNotBuiltError for its action and runs nothing.
struct ActionSetValueFunctions {
    CString (*evaluateText)(CMyFormDlg* page, const CString& expression, ExecutionContext* context) = nullptr;
    CString (*evaluateNumber)(CMyFormDlg* page, const CString& expression, ExecutionContext* context) = nullptr;
    int32_t (*assign)(CMyFormDlg* page, const CString& reference, const CString& value, bool setType, bool isText,
                      ExecutionContext* context) = nullptr;
};
void SetActionSetValueFunctions(ActionSetValueFunctions functions);

// The threads of asynchronous action sets and their one owner (the page whose list
// called them): the owner asks them to stop and awaits them before the page ends;
// finished threads are joined when the next one starts.
class ActionSetThreads {
public:
    ActionSetThreads() = default;
    ~ActionSetThreads();
    ActionSetThreads(const ActionSetThreads&) = delete;
    ActionSetThreads& operator=(const ActionSetThreads&) = delete;

    // False when the system refuses the thread, and once the threads were asked to stop
    // (a page that ends starts no more sets).
    bool Start(std::function<void()> body);
    // Asks every thread to stop (platform::StopRequestedOnThisThread turns true on it)
    // and calls `wake` with the number of each thread that runs, so that one waiting
    // for messages looks again.
    void RequestStopAll(const std::function<void(uint32_t threadId)>& wake);
    // Waits until every thread started so far has ended (tests, shut-down).
    void JoinAll();
    // True while a thread started here has not ended.
    bool AnyRunning();

private:
    struct Entry {
        std::unique_ptr<platform::Thread> thread;
        // The thread's number once its body runs (0 before).
        std::shared_ptr<std::atomic<uint32_t>> threadId;
    };
    std::mutex m_lock;
    std::list<Entry> m_threads;
    bool m_stopping = false;
};

// The event code of a set reference: "P_" + n in upper case, where n stands between
// "GASET(" (page id text "-1") or "ASET(" (any other) and ")"; "P_" alone for a
// reference of the other form.
CString ActionSetEventCode(const CString& reference, const CString& pageIdText);

// Calls an action set. Parameter fields (U+0002): the reference, the mode (1 runs the
// set on its own thread), the inputs (reference U+0005 type U+0005 expression, items
// separated by U+0004), the outputs (references separated by U+0004) and PRJ(name).
// timerIndex is 0..9 for a page timer's call, -1 otherwise. Returns the ended flag of a
// synchronous run (1 when the set ended its page or asked its caller to stop), 0 for an
// asynchronous call. Fits ActionSetCaller; the executor calls it for codes 47 and 226.
uint8_t CmdCallActionSet(ActionPage& page, CommandArgs args, CString pageIdText, int32_t timerIndex,
                         int32_t controlId, bool refresh);
