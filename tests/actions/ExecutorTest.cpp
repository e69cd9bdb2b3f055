// The action executor: flow codes as a table of lists, loops over a stand-in source,
// result handling of the commands that end pages, commands that are not built, key
// filtering, shared and per-run error records, the refresh after a list, a page that a
// command destroys in the middle of a list, and the commands on the page's windows that
// a list on another thread hands to the page's thread.
#include "actions/Executor.h"

#include "FakeActionPage.h"
#include "foundation/Conversions.h"
#include "runtime/TextLimits.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Action {
    int32_t code;
    const char16_t* parameters = u"";
};

// State the stand-ins reach (the command caller is a plain function).
struct StandIns {
    std::string log;
    FakeActionPage* page = nullptr;
    std::unique_ptr<FakeActionPage>* ownedPage = nullptr;
    std::map<int32_t, int32_t> results;  // result of the page-ending commands by code
    uint8_t raiseEventEnds = 0;          // what code 77's nested list reports
    PageReturnValues* seenReturnValues = nullptr;
    std::vector<ExecutionContext*> contexts;
    int sourcesReleased = 0;
    int keyRuns = 0;
};
StandIns* g_standIns = nullptr;

void Log(const std::string& text)
{
    if (!g_standIns->log.empty())
        g_standIns->log += ' ';
    g_standIns->log += text;
}

// Conditions: "1" true, "0" false, "TVAR0<n" compares TVAR(0) as a number; "cut" is
// refused as a text past the cap is (the evaluator raises the refusal), "TVAR0cutn" once
// TVAR(0) reaches n (true before); "oom" runs out of memory, "TVAR0oomn" once TVAR(0)
// reaches n.
bool StandInCondition(CMyFormDlg*, const CString& condition, ExecutionContext* context, int32_t depth)
{
    EXPECT_EQ(depth, 1);
    if (condition.Left(6) == u"TVAR0<")
        return StringToInt(context->GetTemporary(0)) < StringToInt(condition.Mid(6));
    const auto reached = [&](const char16_t* head) {
        return condition.Left(8) == head && StringToInt(context->GetTemporary(0)) >= StringToInt(condition.Mid(8));
    };
    if (condition == u"cut" || reached(u"TVAR0cut"))
        RefuseTextTooLong();
    if (condition == u"oom" || reached(u"TVAR0oom"))
        throw std::bad_alloc();
    return condition != u"0";
}

// A loop source over the characters of the LOOP's parameter text; "fail" does not open.
class CharacterSource : public LoopSource {
public:
    explicit CharacterSource(CString text) : items(std::move(text)) {}
    ~CharacterSource() override { ++g_standIns->sourcesReleased; }
    CString items;
    int next = 0;
};

bool StandInLoopOpen(CMyFormDlg*, CommandArgs args, FlowBlock& block)
{
    if (args.parameters == u"oom")
        throw std::bad_alloc();
    if (args.parameters == u"fail") {
        SetError(args.context->GetErrorRecord(), -3, u"source", u"1.3", args.actionId);
        return false;
    }
    block.loopSourceKind = 5;
    block.loopSource = std::make_unique<CharacterSource>(args.parameters);
    return true;
}

bool StandInLoopFetch(CMyFormDlg*, FlowBlock& block, ExecutionContext* context, const CString&, int32_t)
{
    auto* source = dynamic_cast<CharacterSource*>(block.loopSource.get());
    if (source == nullptr || source->next >= source->items.GetLength())
        return false;
    // "!" stands for an element refused past the cap on texts, "%" for one that runs out
    // of memory.
    if (source->items[source->next] == u'!')
        RefuseTextTooLong();
    if (source->items[source->next] == u'%')
        throw std::bad_alloc();
    context->SetTemporary(1, CString(source->items[source->next++]), true, kVariableText);
    return true;
}

// Stand-in commands: 5 logs its parameter ("close" closes the page's window, "delete"
// destroys the page), 33 counts TVAR(0) up, 22 records an error, 6 logs TVAR(1); the
// page-ending commands log their code and call number and give the configured result.
// Every other code calls the table's binding (the not-built placeholder).
int32_t StandInCommands(const CommandEntry& entry, CMyFormDlg* page, CommandArgs args, const CommandCall& call)
{
    g_standIns->contexts.push_back(args.context);
    switch (entry.code) {
    case 5:
        if (args.parameters == u"close")
            g_standIns->page->CloseWindow();
        else if (args.parameters == u"delete")
            g_standIns->ownedPage->reset();
        else
            Log(args.parameters.ToUtf8());
        return 0;
    case 33:
        args.context->SetTemporary(0, CString::Formatted(u"%d", StringToInt(args.context->GetTemporary(0)) + 1), true,
                                   kVariableNumber);
        Log("+");
        return 0;
    case 22: SetError(args.context->GetErrorRecord(), -5, u"failed", u"1.1", args.actionId); return 0;
    case 6: Log("[" + args.context->GetTemporary(1).ToUtf8() + "]"); return 0;
    case 7: {
        // The key list of key 13 run again twice, as a list that sends its own key twice
        // and serves the queue would.
        ++g_standIns->keyRuns;
        std::vector<CommandArgs> records(1);
        const std::vector<int32_t> codes{7};
        const std::vector<int32_t> keys{13};
        for (int again = 0; again < 2; ++again)
            ExecuteActions(*g_standIns->page, records, codes, 12, CString(), CString(), 13, keys, nullptr, nullptr,
                           nullptr, false);
        return 0;
    }
    case 1:
    case 16:
    case 17:
    case 23:
    case 77:
    case 253:
    case 296:
    case 491:
    case 558:
        Log("cmd" + std::to_string(entry.code) + "/" + std::to_string(call.number) +
            (args.parameters.IsEmpty() ? "" : ":" + args.parameters.ToUtf8()));
        if (entry.code == 77 && call.endedFlag != nullptr)
            *call.endedFlag = g_standIns->raiseEventEnds;
        if (entry.code == 491)
            g_standIns->seenReturnValues = call.returnValues;
        return g_standIns->results[entry.code];
    default: return CallCommand(entry, page, std::move(args), call);
    }
}

struct ActionSetCall {
    CString pageIdText;
    int32_t timer = 0;
    int32_t controlId = 0;
    bool refresh = true;
};
std::vector<ActionSetCall> g_actionSetCalls;
uint8_t g_actionSetResult = 0;

uint8_t StandInActionSet(ActionPage&, CommandArgs args, CString pageIdText, int32_t timer, int32_t controlId,
                         bool refresh)
{
    Log("set:" + args.parameters.ToUtf8());
    g_actionSetCalls.push_back({pageIdText, timer, controlId, refresh});
    return g_actionSetResult;
}

class ExecutorTest : public ::testing::Test {
protected:
    ExecutorTest()
    {
        g_standIns = &m_standIns;
        m_standIns.page = &m_page;
        SetConditionEvaluator(StandInCondition);
        SetLoopFunctions({StandInLoopOpen, StandInLoopFetch});
        SetCommandCaller(StandInCommands);
        SetActionSetCaller(StandInActionSet);
        g_actionSetCalls.clear();
        g_actionSetResult = 0;
    }
    ~ExecutorTest() override
    {
        SetConditionEvaluator(nullptr);
        SetLoopFunctions({});
        SetCommandCaller(nullptr);
        SetActionSetCaller(nullptr);
        g_standIns = nullptr;
    }

    // Runs the list on the page; returns the log.
    std::string Run(const std::vector<Action>& actions, ActionPage* page = nullptr,
                    std::span<const int32_t> keys = {}, int32_t key = 0,
                    std::unique_ptr<ExecutionContext> context = nullptr, bool refresh = true)
    {
        m_records.clear();
        m_codes.clear();
        for (size_t i = 0; i < actions.size(); ++i) {
            CommandArgs args;
            args.actionId = static_cast<int32_t>(100 + i);
            args.parameters = actions[i].parameters;
            m_records.push_back(args);
            m_codes.push_back(actions[i].code);
        }
        m_standIns.log.clear();
        m_ended = 0xEE;
        m_matched = ExecuteActions(page != nullptr ? *page : m_page, m_records, m_codes, 12, u"Form::Click (P) <<",
                                   u"Form::Click (P) >>", key, keys, &m_ended, std::move(context), m_returnValues,
                                   refresh);
        return m_standIns.log;
    }

    StandIns m_standIns;
    FakeActionPage m_page;
    std::vector<CommandArgs> m_records;
    std::vector<int32_t> m_codes;
    uint8_t m_ended = 0;
    bool m_matched = false;
    PageReturnValues* m_returnValues = reinterpret_cast<PageReturnValues*>(&m_standIns);
};

struct FlowCase {
    const char* name;
    std::vector<Action> actions;
    const char* expected;
};

TEST_F(ExecutorTest, FlowCodes)
{
    const std::vector<FlowCase> cases = {
        {"if true skips else", {{31, u"1"}, {5, u"a"}, {25}, {5, u"b"}, {32}, {5, u"c"}}, "a c"},
        {"if false runs else", {{31, u"0"}, {5, u"a"}, {25}, {5, u"b"}, {32}, {5, u"c"}}, "b c"},
        {"if false without end ends the list", {{5, u"x"}, {31, u"0"}, {5, u"a"}, {25, u"no"}}, "x"},
        {"if false, else if true, else",
         {{31, u"0"}, {5, u"a"}, {235, u"1"}, {5, u"b"}, {25}, {5, u"c"}, {32}, {5, u"d"}},
         "b d"},
        {"if true, else if, else", {{31, u"1"}, {5, u"a"}, {235, u"1"}, {5, u"b"}, {25}, {5, u"c"}, {32}, {5, u"d"}}, "a d"},
        {"if false, else if false, else",
         {{31, u"0"}, {5, u"a"}, {235, u"0"}, {5, u"b"}, {25}, {5, u"c"}, {32}, {5, u"d"}},
         "c d"},
        {"nested if in skipped branch",
         {{31, u"0"}, {31, u"1"}, {5, u"a"}, {25}, {5, u"b"}, {32}, {5, u"c"}, {25}, {5, u"d"}, {32}, {5, u"e"}},
         "d e"},
        {"nested if in running branch",
         {{31, u"1"}, {31, u"0"}, {5, u"a"}, {25}, {5, u"b"}, {32}, {5, u"c"}, {25}, {5, u"d"}, {32}, {5, u"e"}},
         "b c e"},
        {"if error closes with 369 after an error", {{22}, {368}, {5, u"a"}, {369}, {5, u"b"}}, "a b"},
        {"if error without an error", {{368}, {5, u"a"}, {369}, {5, u"b"}}, "b"},
        {"block ends without a block do nothing", {{32}, {5, u"a"}, {25}, {5, u"b"}, {369}, {235, u"0"}, {76}, {71}, {5, u"c"}},
         "a b c"},
        {"while false at entry", {{75, u"0"}, {5, u"a"}, {76}, {5, u"b"}}, "b"},
        {"while false without end ends the list", {{75, u"0"}, {5, u"a"}}, ""},
        {"while runs until its condition turns false", {{75, u"TVAR0<3"}, {33}, {76}, {5, u"b"}}, "+ + + b"},
        {"nested while", {{75, u"TVAR0<2"}, {33}, {75, u"0"}, {5, u"x"}, {76}, {76}, {5, u"b"}}, "+ + b"},
        {"break in if in while", {{75, u"1"}, {5, u"a"}, {31, u"1"}, {72}, {32}, {5, u"x"}, {76}, {5, u"b"}}, "a b"},
        {"continue in while", {{75, u"TVAR0<2"}, {33}, {31, u"1"}, {73}, {32}, {5, u"x"}, {76}, {5, u"b"}}, "+ + b"},
        {"break and continue outside a loop", {{5, u"a"}, {72}, {73}, {5, u"b"}}, "a b"},
        {"break without end while ends the list", {{75, u"1"}, {5, u"a"}, {72}, {5, u"x"}}, "a"},
        {"loop over elements", {{70, u"abc"}, {6}, {71}, {5, u"end"}}, "[a] [b] [c] end"},
        {"loop over nothing", {{70, u""}, {6}, {71}, {5, u"end"}}, "end"},
        {"loop that does not open", {{70, u"fail"}, {6}, {71}, {5, u"end"}}, "end"},
        {"break in if in loop", {{70, u"abc"}, {6}, {31, u"1"}, {72}, {32}, {71}, {5, u"end"}}, "[a] end"},
        {"continue in loop", {{70, u"abc"}, {6}, {31, u"1"}, {73}, {32}, {5, u"x"}, {71}, {5, u"end"}}, "[a] [b] [c] end"},
        {"nested loops", {{70, u"ab"}, {70, u"xy"}, {6}, {71}, {71}, {5, u"end"}}, "[x] [y] [x] [y] end"},
        {"stop skips the rest", {{5, u"a"}, {38}, {5, u"b"}}, "a"},
        {"stop inside if", {{31, u"1"}, {38}, {32}, {5, u"b"}}, ""},
        {"codes without a command and outside the table",
         {{0}, {5, u"a"}, {-1}, {623}, {18}, {700}, {37}, {5, u"b"}},
         "a b"},
        {"action sets", {{47, u"ASET(1)"}, {226, u"GASET(2)"}, {5, u"b"}}, "set:ASET(1) set:GASET(2) b"},
    };
    for (const FlowCase& flow : cases) {
        m_page.sharedErrors = {};
        EXPECT_EQ(Run(flow.actions), flow.expected) << flow.name;
        EXPECT_TRUE(m_matched) << flow.name;
        EXPECT_EQ(m_ended, 0) << flow.name;
    }
}

// A refused condition (or loop element) is neither true nor false: its action records
// -9996, its whole block is skipped (no branch of an IF, no further round of a WHILE or
// LOOP, blocks nested inside it too) and the list goes on after the block's end.
TEST_F(ExecutorTest, RefusedConditionsSkipTheirWholeBlock)
{
    struct RefusedCase {
        const char* name;
        std::vector<Action> actions;
        const char* expected;
        int32_t refusedAction;  // the action id that records the refusal
    };
    const std::vector<RefusedCase> cases = {
        {"if", {{31, u"cut"}, {5, u"a"}, {25}, {5, u"b"}, {32}, {5, u"c"}}, "c", 100},
        {"if with blocks nested in both branches",
         {{31, u"cut"}, {31, u"1"}, {5, u"a"}, {32}, {25}, {75, u"1"}, {5, u"b"}, {76}, {32}, {5, u"c"}},
         "c", 100},
        {"if without its end", {{5, u"x"}, {31, u"cut"}, {5, u"a"}, {25}, {5, u"b"}}, "x", 101},
        {"else if", {{31, u"0"}, {5, u"a"}, {235, u"cut"}, {5, u"b"}, {25}, {5, u"c"}, {32}, {5, u"d"}}, "d", 102},
        {"while at entry", {{75, u"cut"}, {5, u"a"}, {76}, {5, u"b"}}, "b", 100},
        {"while read again", {{75, u"TVAR0cut2"}, {33}, {76}, {5, u"b"}}, "+ + b", 102},
        {"while inside while", {{75, u"TVAR0<2"}, {33}, {75, u"cut"}, {5, u"x"}, {76}, {76}, {5, u"b"}}, "+ + b", 102},
        {"while inside if", {{31, u"1"}, {75, u"cut"}, {5, u"x"}, {76}, {5, u"a"}, {25}, {5, u"y"}, {32}, {5, u"b"}},
         "a b", 101},
        {"loop at its first element", {{70, u"!ab"}, {6}, {71}, {5, u"end"}}, "end", 100},
        {"loop at a later element", {{70, u"ab!c"}, {6}, {71}, {5, u"end"}}, "[a] [b] end", 102},
        {"loop inside while", {{75, u"TVAR0<1"}, {33}, {70, u"x!"}, {6}, {71}, {76}, {5, u"end"}}, "+ [x] end", 104},
    };
    for (const RefusedCase& refused : cases) {
        m_page.sharedErrors = {};
        EXPECT_EQ(Run(refused.actions), refused.expected) << refused.name;
        EXPECT_EQ(m_page.sharedErrors.code, kTextTooLongError) << refused.name;
        EXPECT_EQ(m_page.sharedErrors.actionId, refused.refusedAction) << refused.name;
        EXPECT_EQ(m_ended, 0) << refused.name;
        EXPECT_FALSE(TakeValueRefusal()) << refused.name << ": the note was taken by its action";
    }
    EXPECT_EQ(m_standIns.sourcesReleased, 3) << "each source released once, the refused inner ones included";
}

// Memory that runs out while a flow code reads its condition or opens its block ends the
// block as a refused value does. The fault: the error was recorded, the body still ran
// once (with the loop's targets unset) and END LOOP cleared the error.
TEST_F(ExecutorTest, OutOfMemoryInAFlowCodeEndsItsBlockAndKeepsTheError)
{
    struct OutOfMemoryCase {
        const char* name;
        std::vector<Action> actions;
        const char* expected;
        int32_t failedAction;
    };
    const std::vector<OutOfMemoryCase> cases = {
        {"if", {{31, u"oom"}, {5, u"a"}, {25}, {5, u"b"}, {32}, {5, u"c"}}, "c", 100},
        {"else if", {{31, u"0"}, {5, u"a"}, {235, u"oom"}, {5, u"b"}, {25}, {5, u"c"}, {32}, {5, u"d"}}, "d", 102},
        {"while at entry", {{75, u"oom"}, {5, u"a"}, {76}, {5, u"b"}}, "b", 100},
        {"while read again", {{75, u"TVAR0oom2"}, {33}, {76}, {5, u"b"}}, "+ + b", 102},
        {"loop that opens", {{70, u"oom"}, {6}, {71}, {5, u"end"}}, "end", 100},
        {"loop at its first element", {{70, u"%ab"}, {6}, {71}, {5, u"end"}}, "end", 100},
        {"loop at a later element", {{70, u"ab%c"}, {6}, {71}, {5, u"end"}}, "[a] [b] end", 102},
        {"loop inside while", {{75, u"TVAR0<1"}, {33}, {70, u"x%"}, {6}, {71}, {76}, {5, u"end"}}, "+ [x] end", 104},
    };
    for (const OutOfMemoryCase& failed : cases) {
        m_page.sharedErrors = {};
        EXPECT_EQ(Run(failed.actions), failed.expected) << failed.name;
        // Readable after the block: nothing in the list cleared it.
        EXPECT_EQ(m_page.sharedErrors.code, kOutOfMemoryError) << failed.name;
        EXPECT_EQ(m_page.sharedErrors.actionId, failed.failedAction) << failed.name;
        EXPECT_EQ(m_ended, 0) << failed.name;
    }
}

TEST_F(ExecutorTest, StopAndEndSetsTheEndedFlagAndReleasesLoopSources)
{
    EXPECT_EQ(Run({{70, u"abc"}, {6}, {74}, {71}, {5, u"x"}}), "[a]");
    EXPECT_EQ(m_ended, 1);
    EXPECT_EQ(m_standIns.sourcesReleased, 1);

    EXPECT_EQ(Run({{70, u"abc"}, {6}, {38}, {71}}), "[a]");
    EXPECT_EQ(m_ended, 0);
    EXPECT_EQ(m_standIns.sourcesReleased, 2);
}

TEST_F(ExecutorTest, EndLoopClearsTheErrorUnlessTheSourceDidNotOpen)
{
    Run({{70, u"ab"}, {22}, {71}});
    EXPECT_EQ(m_page.sharedErrors.code, 0);

    Run({{70, u"fail"}, {5, u"body"}, {71}, {368}, {5, u"seen"}, {369}});
    EXPECT_EQ(m_standIns.log, "seen");
    EXPECT_EQ(m_page.sharedErrors.code, -3);
    EXPECT_EQ(m_page.sharedErrors.actionId, 100);

    // BREAK that finds its END LOOP clears the error as well.
    Run({{70, u"ab"}, {22}, {72}, {71}});
    EXPECT_EQ(m_page.sharedErrors.code, 0);
}

TEST_F(ExecutorTest, ActionSetCallsPassThePageAndEndTheList)
{
    m_page.pageIdText = u"41";
    Run({{47, u"ASET(1)"}, {226, u"GASET(1)"}});
    ASSERT_EQ(g_actionSetCalls.size(), 2u);
    EXPECT_EQ(g_actionSetCalls[0].pageIdText, u"41");
    EXPECT_EQ(g_actionSetCalls[1].pageIdText, u"-1");
    for (const ActionSetCall& call : g_actionSetCalls) {
        EXPECT_EQ(call.timer, -1);
        EXPECT_EQ(call.controlId, 12);
        EXPECT_FALSE(call.refresh);
    }

    g_actionSetResult = 1;
    EXPECT_EQ(Run({{47, u"ASET(1)"}, {5, u"x"}}), "set:ASET(1)");
    EXPECT_EQ(m_ended, 1);
}

struct ResultCase {
    const char* name;
    int32_t code;
    int32_t result;
    bool goToTarget;
    const char* expectedLog;
    std::vector<std::string> expectedPageCalls;  // between suspend and the end
    uint8_t ended;
};

TEST_F(ExecutorTest, ResultHandlingOfPageEndingCommands)
{
    const std::vector<ResultCase> cases = {
        {"open page, ordinary return", 1, 0, false, "cmd1/0 after", {}, 0},
        {"open page, go to this page", 1, 10, true, "cmd1/0 after", {}, 0},
        {"open page, go to a page below", 1, 10, false, "cmd1/0 cmd23/0", {"end dialog 10"}, 1},
        {"open page, close all", 1, 5, false, "cmd1/0 cmd16/5", {}, 1},
        {"open page, open other project", 1, 8, false, "cmd1/0 cmd16/8", {}, 1},
        {"open page, code 11 is ordinary", 1, 11, false, "cmd1/0 after", {}, 0},
        {"close current page", 16, 0, false, "cmd16/5", {}, 1},
        {"open other project", 17, 0, false, "cmd17/0", {}, 1},
        {"close form", 23, 0, false, "cmd23/1", {}, 1},
        {"go to page", 253, 0, false, "cmd253/0", {}, 1},
        {"run configurator", 296, 0, false, "cmd296/0", {}, 1},
        {"return values stop without ending", 491, 0, false, "cmd491/0", {}, 0},
        {"project update found", 558, 1, false, "cmd558/0", {}, 1},
        {"no project update", 558, 0, false, "cmd558/0 after", {}, 0},
    };
    for (const ResultCase& test : cases) {
        m_standIns.results = {{test.code, test.result}};
        m_page.goToTarget = test.goToTarget;
        m_page.calls.clear();
        EXPECT_EQ(Run({{test.code}, {5, u"after"}}), test.expectedLog) << test.name;
        EXPECT_EQ(m_ended, test.ended) << test.name;
        std::vector<std::string> expectedCalls = {"suspend"};
        expectedCalls.insert(expectedCalls.end(), test.expectedPageCalls.begin(), test.expectedPageCalls.end());
        expectedCalls.push_back("resume");
        EXPECT_EQ(m_page.calls, expectedCalls) << test.name;
    }
    EXPECT_EQ(m_standIns.seenReturnValues, m_returnValues);
}

TEST_F(ExecutorTest, RaiseEventCommandEndsTheListThroughItsFlag)
{
    EXPECT_EQ(Run({{77}, {5, u"after"}}), "cmd77/1 after");
    EXPECT_EQ(m_ended, 0);
    m_standIns.raiseEventEnds = 1;
    EXPECT_EQ(Run({{77}, {5, u"after"}}), "cmd77/1");
    EXPECT_EQ(m_ended, 1);
}

TEST_F(ExecutorTest, CommandNotBuiltFillsTheErrorRecordAndTheListGoesOn)
{
    EXPECT_EQ(Run({{5, u"a"}, {22}, {368}, {5, u"error seen"}, {369}}), "a error seen");
    m_page.sharedErrors = {};

    // The table's own binding of the first command that is not built yet (none once all are).
    const CommandEntry* placeholder = nullptr;
    for (const CommandEntry& entry : CommandTableRows()) {
        if (placeholder == nullptr && entry.function == static_cast<CommandFunction>(CmdNotBuilt))
            placeholder = &entry;
    }
    if (placeholder == nullptr)
        return;
    SetCommandCaller(nullptr);
    Run({{5, u"a"}, {placeholder->code, u"x"}});
    EXPECT_EQ(m_page.sharedErrors.code, kCommandNotBuiltError);
    EXPECT_EQ(m_page.sharedErrors.message, CommandNotBuiltMessage(placeholder->code));
    EXPECT_NE(m_page.sharedErrors.message.Find(CString(placeholder->name)), -1);
    EXPECT_EQ(m_page.sharedErrors.location, kCommandNotBuiltLocation);
    EXPECT_EQ(m_page.sharedErrors.actionId, 101);
}

TEST_F(ExecutorTest, MissingHelpersAreReportedAsNotBuilt)
{
    SetConditionEvaluator(nullptr);
    SetLoopFunctions({});
    SetActionSetCaller(nullptr);
    struct Case {
        std::vector<Action> actions;
        int32_t code;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {{{31, u"1"}, {5, u"a"}, {32}, {5, u"b"}}, 31, "b"},
        {{{70, u"ab"}, {5, u"a"}, {71}, {5, u"b"}}, 70, "b"},
        {{{47, u"ASET(1)"}, {5, u"b"}}, 47, "b"},
    };
    for (const Case& test : cases) {
        m_page.sharedErrors = {};
        EXPECT_EQ(Run(test.actions), test.expected) << test.code;
        EXPECT_EQ(m_page.sharedErrors.code, kCommandNotBuiltError) << test.code;
        EXPECT_EQ(m_page.sharedErrors.message, CommandNotBuiltMessage(test.code)) << test.code;
        EXPECT_EQ(m_page.sharedErrors.actionId, 100) << test.code;
    }
}

TEST_F(ExecutorTest, KeyListFiltersActions)
{
    const std::vector<int32_t> keys = {13, 27, 13};
    EXPECT_EQ(Run({{5, u"a"}, {5, u"b"}, {5, u"c"}}, nullptr, keys, 13), "a c");
    EXPECT_TRUE(m_matched);

    m_page.calls.clear();
    m_page.changedControls = u"4";
    EXPECT_EQ(Run({{5, u"a"}, {5, u"b"}, {5, u"c"}}, nullptr, keys, 99), "");
    EXPECT_FALSE(m_matched);
    // Nothing matched, yet the idle timer was suspended and resumed and the page refreshed.
    EXPECT_EQ(m_page.calls, (std::vector<std::string>{"suspend", "relayout 4", "invalidate 4", "resume"}));
}

// The actions of a key that run themselves twice end within the work of their chain: the
// first run and kMaxRecursiveRuns inside it; the refusals are recorded as the nesting error.
TEST_F(ExecutorTest, AKeyListRunInsideItselfEndsWithinTheWorkOfItsChain)
{
    const std::vector<int32_t> keys = {13};
    Run({{7}}, nullptr, keys, 13);
    EXPECT_EQ(m_standIns.keyRuns, static_cast<int>(kMaxRecursiveRuns) + 1);
    EXPECT_EQ(m_page.sharedErrors.code, kNestingLimitError);
    EXPECT_EQ(m_page.sharedErrors.location, CString(kNestedRunsLocation));

    // The same key run again from outside starts afresh.
    m_standIns.keyRuns = 0;
    Run({{7}}, nullptr, keys, 13);
    EXPECT_EQ(m_standIns.keyRuns, static_cast<int>(kMaxRecursiveRuns) + 1);
}

TEST_F(ExecutorTest, EmptyListTouchesNothingAndClearsTheEndedFlag)
{
    auto context = std::make_unique<ExecutionContext>();
    EXPECT_EQ(Run({}, nullptr, {}, 0, std::move(context)), "");
    EXPECT_FALSE(m_matched);
    EXPECT_EQ(m_ended, 0);
    EXPECT_TRUE(m_page.calls.empty());
}

TEST_F(ExecutorTest, EveryActionGetsTheRunsContext)
{
    m_page.globals.SetLinkedProjects(u"SALES");
    auto context = MakeExecutionContext(m_page.globals, u"SALES.");
    context->SetTemporary(0, u"5", true, kVariableNumber);
    EXPECT_EQ(Run({{33}, {33}}, nullptr, {}, 0, std::move(context)), "+ +");
    ASSERT_EQ(m_standIns.contexts.size(), 2u);
    EXPECT_NE(m_standIns.contexts[0], nullptr);
    EXPECT_EQ(m_standIns.contexts[0], m_standIns.contexts[1]);

    // Without a context the run makes one for the page's project, TVARs empty.
    m_standIns.contexts.clear();
    Run({{75, u"TVAR0<1"}, {33}, {76}});
    EXPECT_EQ(m_standIns.log, "+");
}

TEST_F(ExecutorTest, SharedErrorsCarryOverOnlyWhenTheSettingIsOn)
{
    Run({{22}});
    EXPECT_EQ(m_page.sharedErrors.code, -5);
    EXPECT_EQ(Run({{368}, {5, u"carried"}, {369}}), "carried");

    m_page.sharedErrors = {};
    m_page.environment.sharedErrors = false;
    Run({{22}, {368}, {5, u"own"}, {369}});
    EXPECT_EQ(m_standIns.log, "own");
    EXPECT_EQ(m_page.sharedErrors.code, 0);
    EXPECT_EQ(Run({{368}, {5, u"carried"}, {369}}), "");
}

TEST_F(ExecutorTest, RefreshAfterTheList)
{
    m_page.changedControls = u"5;#;7;;9";
    Run({{5, u"a"}});
    EXPECT_EQ(m_page.calls,
              (std::vector<std::string>{"suspend", "relayout 5", "invalidate 5", "relayout 7", "invalidate 7", "resume"}));
    EXPECT_EQ(m_page.changedControls, u"");

    m_page.calls.clear();
    m_page.repaintRequested = true;
    m_page.changedControls = u"5;7";
    Run({{5, u"a"}});
    EXPECT_EQ(m_page.calls,
              (std::vector<std::string>{"suspend", "invalidate page", "relayout 5", "relayout 7", "resume"}));
    EXPECT_FALSE(m_page.repaintRequested);

    m_page.calls.clear();
    m_page.changedControls = u"5";
    Run({{5, u"a"}}, nullptr, {}, 0, nullptr, false);
    EXPECT_EQ(m_page.calls, (std::vector<std::string>{"suspend", "resume"}));
    EXPECT_EQ(m_page.changedControls, u"5");
}

// What a record form of a command received: the record's place in the list, the context
// beside it and the context field of the record itself.
struct RecordCall {
    int32_t code;
    const CommandArgs* record;
    ExecutionContext* context;
    ExecutionContext* recordsOwnContext;
};
std::vector<RecordCall> g_recordCalls;

int32_t RecordingRecordForms(const CommandEntry& entry, CMyFormDlg*, const CommandArgs& record,
                             ExecutionContext* context, const CommandCall&)
{
    g_recordCalls.push_back({entry.code, &record, context, record.context});
    Log(std::to_string(entry.code) + ":" + record.parameters.ToUtf8());
    return 0;
}

// The assignment rows (33, 46, 371) read the list's own record with the run's context
// beside it: nothing is copied and the list is not written. A row without a record form
// still gets its own copy that carries the context.
TEST_F(ExecutorTest, RowsWithARecordFormReadTheListsRecordsWithTheRunsContext)
{
    g_recordCalls.clear();
    SetCommandRecordCaller(RecordingRecordForms);
    const std::string log = Run({{33, u"a"}, {5, u"b"}, {46, u"c"}, {371, u"d"}, {22}});
    SetCommandRecordCaller(nullptr);
    EXPECT_EQ(log, "33:a b 46:c 371:d");
    ASSERT_EQ(g_recordCalls.size(), 3u);
    ASSERT_EQ(m_standIns.contexts.size(), 2u);  // 5 and 22, through the copying stand-in
    ExecutionContext* const runContext = m_standIns.contexts[0];
    ASSERT_NE(runContext, nullptr);
    EXPECT_EQ(m_standIns.contexts[1], runContext);
    const size_t places[] = {0, 2, 3};
    for (size_t i = 0; i < g_recordCalls.size(); ++i) {
        SCOPED_TRACE(g_recordCalls[i].code);
        EXPECT_EQ(g_recordCalls[i].record, &m_records[places[i]]);
        EXPECT_EQ(g_recordCalls[i].context, runContext);
        EXPECT_EQ(g_recordCalls[i].recordsOwnContext, nullptr);
    }
    for (const CommandArgs& record : m_records)
        EXPECT_EQ(record.context, nullptr) << record.actionId;
    // The error of 22 went to the run's record as before.
    EXPECT_EQ(m_page.sharedErrors.code, -5);
    EXPECT_EQ(m_page.sharedErrors.actionId, 104);

    // Without a stand-in for record forms, the copying stand-in gets those rows too.
    g_recordCalls.clear();
    m_standIns.contexts.clear();
    EXPECT_EQ(Run({{33}, {5, u"b"}}), "+ b");
    EXPECT_TRUE(g_recordCalls.empty());
    EXPECT_EQ(m_standIns.contexts.size(), 2u);
}

TEST_F(ExecutorTest, PageClosedByACommandEndsTheListWithoutTouchingThePage)
{
    m_page.changedControls = u"3";
    EXPECT_EQ(Run({{5, u"a"}, {70, u"abc"}, {5, u"close"}, {5, u"b"}, {71}, {5, u"c"}}), "a");
    EXPECT_EQ(m_ended, 1);
    EXPECT_TRUE(m_page.closed);
    EXPECT_EQ(m_page.touchesAfterClose, 0);
    EXPECT_EQ(m_page.calls, (std::vector<std::string>{"suspend"}));
    EXPECT_EQ(m_standIns.sourcesReleased, 1);
}

TEST_F(ExecutorTest, PageDestroyedByACommandEndsTheList)
{
    auto page = std::make_unique<FakeActionPage>();
    m_standIns.page = page.get();
    m_standIns.ownedPage = &page;
    EXPECT_EQ(Run({{5, u"a"}, {5, u"delete"}, {5, u"b"}}, page.get()), "a");
    EXPECT_EQ(page, nullptr);
    EXPECT_EQ(m_ended, 1);
}

// A page whose own thread is another than the list's: each command handed to it runs on
// a thread of the page's (here one made for the command), while the list waits.
class PageOnItsOwnThread : public FakeActionPage {
public:
    bool RunOnPageThread(const std::function<void()>& work) override
    {
        std::thread thread([&] {
            pageThread = std::this_thread::get_id();
            work();
            // The refusal noted on the page's thread went back with the command.
            leftOnPageThread = TakeValueRefusal().has_value();
        });
        thread.join();
        ++handedOver;
        return true;
    }
    std::thread::id pageThread;
    int handedOver = 0;
    bool leftOnPageThread = false;
};

// Where each command ran: "p" on the page's thread, "l" on the list's. 538 is refused
// a value, 539 runs out of memory on request.
std::string g_threadsLog;
bool g_539OutOfMemory = false;
PageOnItsOwnThread* g_threadedPage = nullptr;
int32_t ThreadRecordingCommands(const CommandEntry& entry, CMyFormDlg*, CommandArgs, const CommandCall&)
{
    g_threadsLog += std::to_string(entry.code) + (std::this_thread::get_id() == g_threadedPage->pageThread ? "p " : "l ");
    if (entry.code == 538)
        RefuseValue(kTextTooLong);
    if (entry.code == 539 && g_539OutOfMemory)
        throw std::bad_alloc();
    return 0;
}

// A list on another thread than its page's (an asynchronous set) crashed the program when
// its 539 deleted a Looper line there while the page painted the Looper: every command
// that works on the page's windows now runs on the page's thread, its refusal and its
// failure reaching the list's record as if it had run here; the others run on the list's,
// the assignment (33) among them, whose control values the page itself takes to its thread.
TEST_F(ExecutorTest, CommandsOnThePagesWindowsRunOnThePagesThreadAndReportToTheList)
{
    PageOnItsOwnThread page;
    g_threadedPage = &page;
    g_threadsLog.clear();
    g_539OutOfMemory = false;
    SetCommandCaller(ThreadRecordingCommands);
    Run({{539}, {5}, {24}, {54}, {33}, {402}}, &page);
    EXPECT_EQ(g_threadsLog, "539p 5l 24p 54l 33l 402p ");
    EXPECT_EQ(page.handedOver, 3);
    EXPECT_EQ(page.sharedErrors.code, 0);

    g_threadsLog.clear();
    Run({{538}, {5}}, &page);
    EXPECT_EQ(g_threadsLog, "538p 5l ") << "a refused command fails alone; the list goes on";
    EXPECT_EQ(page.sharedErrors.code, kTextTooLongError);
    EXPECT_EQ(page.sharedErrors.actionId, 100);
    EXPECT_FALSE(page.leftOnPageThread);

    g_threadsLog.clear();
    g_539OutOfMemory = true;
    Run({{539}, {5}}, &page);
    EXPECT_EQ(g_threadsLog, "539p 5l ");
    EXPECT_EQ(page.sharedErrors.code, kOutOfMemoryError);
    g_threadedPage = nullptr;
}

}  // namespace
