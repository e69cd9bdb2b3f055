// Action sets on a real project database: event codes of references, inputs into the
// set's own TVAR slots, outputs from the returned values, the project of the call,
// asynchronous sets on their own thread with the page timer's after-run work, and sets
// that end or destroy their page.
#include "actions/ActionSets.h"

#include "FakeActionPage.h"
#include "actions/Executor.h"
#include "actions/PageReturnValues.h"
#include "foundation/Conversions.h"
#include "foundation/TextSearch.h"
#include "foundation/Tokenizer.h"
#include "platform/DevicePath.h"
#include "runtime/Database.h"
#include "runtime/Query.h"
#include "support/DeviceFolder.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

namespace {

// The asynchronous set logs from its own thread, so both helpers below hold this lock while they
// touch g_log.
std::mutex g_logLock;
std::string g_log;
// The constructor points this at the fixture's page and the destructor clears it. Commands needs
// it to close the window, since it ignores the CMyFormDlg pointer it is given.
FakeActionPage* g_page = nullptr;

void Log(const std::string& text)
{
    std::lock_guard lock(g_logLock);
    if (!g_log.empty())
        g_log += ' ';
    g_log += text;
}

// Hands over the log and empties it under one lock, so the next check in the same test sees just
// what was logged after this call.
std::string TakeLog()
{
    std::lock_guard lock(g_logLock);
    return std::exchange(g_log, std::string());
}

// Text expressions read as written; numeric ones too, the empty one as "0".
CString EvaluateText(CMyFormDlg*, const CString& expression, ExecutionContext*)
{
    return expression;
}
CString EvaluateNumber(CMyFormDlg*, const CString& expression, ExecutionContext*)
{
    return expression.IsEmpty() ? CString(u"0") : expression;
}
// TVAR(n) and VAR(n) go through the context; other references are logged.
int32_t Assign(CMyFormDlg*, const CString& reference, const CString& value, bool setType, bool isText,
               ExecutionContext* context)
{
    // TVAR has to be tried before VAR, because the text "TVAR(1)" also contains "VAR(". The result
    // is 1 when the table took the value and 0 when it refused it.
    const CString tvar = ExtractBetween(u"TVAR(", reference, u")", true);
    if (!tvar.IsEmpty())
        return context->SetTemporary(StringToInt(tvar), value, setType, isText ? 1 : 0) ? 1 : 0;
    const CString var = ExtractBetween(u"VAR(", reference, u")", true);
    if (!var.IsEmpty())
        return context->GetGlobalVariables()->Set(StringToInt(var), value, setType, isText ? 1 : 0) ? 1 : 0;
    Log("assign " + reference.ToUtf8() + "=" + value.ToUtf8());
    return 1;
}

// 5 logs its parameter and the run's TVAR(0) and VAR(0); 491 returns the values of its
// parameter (separated by ","), "close" as parameter of 5 closes the page's window.
int32_t Commands(const CommandEntry& entry, CMyFormDlg*, CommandArgs args, const CommandCall& call)
{
    if (entry.code == 5) {
        if (args.parameters == u"close") {
            g_page->CloseWindow();
            return 0;
        }
        // A context without a global table shows as "-". A normal entry such as "inside[hello|main
        // var]" reads as parameter, TVAR(0), VAR(0).
        const VariableTable* globals = args.context->GetGlobalVariables();
        Log(args.parameters.ToUtf8() + "[" + args.context->GetTemporary(0).ToUtf8() + "|" +
            (globals != nullptr ? globals->GetValue(0).ToUtf8() : "-") + "]");
    } else if (entry.code == 491 && call.returnValues != nullptr) {
        Tokenizer values(args.parameters, u',');
        while (values.HasMoreTokens())
            call.returnValues->Add(values.NextToken(), true);
    }
    return 0;
}

// Empty fields keep their separators, the first one too, which is why a flag is used instead of a
// test for empty text. In {"GASET(2)", "0", "", "", "PRJ(Main)"} the project therefore stays the
// fifth field.
CString Fields(std::initializer_list<const char16_t*> fields)
{
    CString text;
    bool first = true;
    for (const char16_t* field : fields) {
        if (!first)
            text += u'\x02';
        text += field;
        first = false;
    }
    return text;
}

class ActionSetsTest : public ::testing::Test {
protected:
    // Builds two projects with an MFACT table each: Main, and SALES attached to the same
    // connection. The attach must come before the second CreateActions, and the linked project
    // must be set before Resolve can find its VAR table. VAR(0) differs between the two, so a log
    // entry shows which table a set used.
    ActionSetsTest()
    {
        EXPECT_TRUE(m_database.Open(u"\\Main.QPR", u"", kDatabaseBusyTimeoutMs, false));
        CreateActions(u"");
        const std::string linked = platform::ResolvePath(u"\\Sales.QPR").string();
        Run(u"Attach Database '" + CString(linked) + u"' As SALES");
        CreateActions(u"SALES.");
        m_page.environment.projectDatabase = &m_database;
        m_page.environment.mainProjectName = u"Main";
        m_page.environment.actionSetThreads = &m_threads;
        m_page.globals.SetLinkedProjects(u"SALES");
        m_page.globals.MainTable().Set(0, u"main var", true, 1);
        m_page.globals.Resolve(u"SALES")->Set(0, u"sales var", true, 1);
        g_page = &m_page;
        TakeLog();
        SetCommandCaller(Commands);
        SetActionSetValueFunctions({EvaluateText, EvaluateNumber, Assign});
    }
    // The threads are joined first: a set still running would otherwise meet cleared functions, a
    // null g_page or a page being destroyed.
    ~ActionSetsTest() override
    {
        m_threads.JoinAll();
        SetCommandCaller(nullptr);
        SetActionSetValueFunctions({});
        g_page = nullptr;
    }

    void Run(const CString& sql)
    {
        Query query(&m_database);
        EXPECT_TRUE(query.Execute(sql)) << query.errorText.ToUtf8();
    }
    // The prefix is joined to the table name as it is, so it must be empty or end in a dot, as in
    // "SALES.".
    void CreateActions(const CString& prefix)
    {
        Run(u"Create Table " + prefix +
            u"MFACT (ACTIDJ INTEGER, ACTIDC INTEGER, ACTEVN TEXT, ACTORD INTEGER, ACTACT TEXT, ACTPAR TEXT, ACTIDA TEXT)");
    }
    // Table names cannot be bound as SQL parameters, so the prefix goes into the text and the five
    // values are bound. Page -1 holds the global sets that GASET calls.
    void AddAction(const CString& prefix, int page, const CString& event, int order, int code, const CString& parameters)
    {
        Query query(&m_database);
        EXPECT_TRUE(query.ExecuteWithValues(u"Insert Into " + prefix + u"MFACT Values (?, -2, ?, ?, ?, ?, '1')",
                                            {CString::Formatted(u"%d", page), event, CString::Formatted(u"%d", order),
                                             CString::Formatted(u"%d", code), parameters}))
            << query.errorText.ToUtf8();
    }

    // Runs a calling list on the page in a context of its own; returns the ended flag.
    uint8_t RunList(std::vector<std::pair<int32_t, CString>> actions)
    {
        // Two parallel lists: the parameters at one index belong to the code at the same index.
        std::vector<CommandArgs> records;
        std::vector<int32_t> codes;
        for (auto& [code, parameters] : actions) {
            CommandArgs args;
            args.parameters = parameters;
            records.push_back(args);
            codes.push_back(code);
        }
        // A fresh context for each list keeps the TVAR values of one run out of the next. It takes
        // the page's current prefix, which ProjectOfTheCall changes between runs.
        auto context = MakeExecutionContext(m_page.globals, m_page.projectPrefix);
        uint8_t ended = 0;
        ExecuteActions(m_page, records, codes, -2, u"", u"", 0, {}, &ended, std::move(context), nullptr, false);
        return ended;
    }

    // Declared first, so it is built before the database and destroyed after it.
    testing_support::DeviceFolder m_temp;
    Database m_database;
    ActionSetThreads m_threads;
    FakeActionPage m_page;
};

TEST_F(ActionSetsTest, EventCodeOfAReference)
{
    struct Case {
        const char16_t* reference;
        const char16_t* pageIdText;
        const char16_t* expected;
    };
    // A page set needs a real page id and a global set needs -1. A mismatch, or a missing closing
    // bracket, leaves the bare "P_", while a match adds the upper-cased name: "x1" gives "P_X1".
    const Case cases[] = {
        {u"ASET(3)", u"7", u"P_3"},   {u"aset(x1)", u"7", u"P_X1"}, {u"GASET(2)", u"-1", u"P_2"},
        {u"ASET(2)", u"-1", u"P_"},   {u"GASET(2)", u"7", u"P_"},   {u"ASET(3", u"7", u"P_"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(ActionSetEventCode(test.reference, test.pageIdText), test.expected) << CString(test.reference).ToUtf8();
}

TEST_F(ActionSetsTest, InputsFillTheSetsOwnSlotsAndOutputsComeBack)
{
    AddAction(u"", 7, u"P_3", 1, 5, u"inside");
    AddAction(u"", 7, u"P_3", 2, 491, u"r1,r2");
    // The fields are the set, the second field "0", the inputs and the outputs. An input is
    // reference, type flag and value, split by U+0005. The literal is broken after \x05 because a
    // hex escape swallows the digits that follow, so "\x051" would be one character.
    const CString call = Fields({u"ASET(3)", u"0", u"TVAR(0)\x05" u"1\x05hello", u"TVAR(1)\x04TVAR(2)\x04TVAR(3)"});
    const uint8_t ended = RunList({{47, call}, {5, u"after"}});
    EXPECT_EQ(ended, 0);
    // The set saw "hello" in TVAR(0), yet the caller's own TVAR(0) is still empty afterwards.
    EXPECT_EQ(TakeLog(), "inside[hello|main var] after[|main var]");
    EXPECT_EQ(m_page.sharedErrors.code, 0);
}

TEST_F(ActionSetsTest, OutputsBeyondTheReturnedValuesReceiveTheEmptyText)
{
    AddAction(u"", 7, u"P_3", 1, 491, u"r1,r2");
    auto context = MakeExecutionContext(m_page.globals, u"");
    // The old text makes the later check meaningful: TVAR(3) can read as empty only if the call
    // assigned it. Two values are returned for three references, so the third gets the empty text
    // and keeps type 0.
    context->SetTemporary(3, u"old", true, 0);
    CommandArgs args;
    args.parameters = Fields({u"ASET(3)", u"", u"", u"TVAR(1)\x04TVAR(2)\x04TVAR(3)\x04\x04TVAR(4)"});
    args.context = context.get();
    EXPECT_EQ(CmdCallActionSet(m_page, args, u"7", -1, -2, false), 0);
    EXPECT_EQ(context->GetTemporary(1), u"r1");
    EXPECT_EQ(context->GetTemporaryType(1), 1);
    EXPECT_EQ(context->GetTemporary(2), u"r2");
    EXPECT_EQ(context->GetTemporary(3), u"");
    EXPECT_EQ(context->GetTemporaryType(3), 0);  // assigned without its type
    EXPECT_EQ(context->GetTemporary(4), u"");    // after the first empty reference: untouched
}

TEST_F(ActionSetsTest, ProjectOfTheCall)
{
    // Both tables hold the same page and event, so only the parameter and VAR(0) tell which
    // project ran.
    AddAction(u"", -1, u"P_2", 1, 5, u"main set");
    AddAction(u"SALES.", -1, u"P_2", 1, 5, u"sales set");
    // A page of the linked project: the calling context's prefix.
    m_page.projectPrefix = u"SALES.";
    RunList({{226, Fields({u"GASET(2)", u"0"})}});
    EXPECT_EQ(TakeLog(), "sales set[|sales var]");
    // PRJ naming the main project reads the main tables and the main VAR table.
    RunList({{226, Fields({u"GASET(2)", u"0", u"", u"", u"PRJ(Main)"})}});
    EXPECT_EQ(TakeLog(), "main set[|main var]");
    m_page.projectPrefix = u"";
    RunList({{226, Fields({u"GASET(2)", u"0", u"", u"", u"PRJ(SALES)"})}});
    EXPECT_EQ(TakeLog(), "sales set[|sales var]");
}

TEST_F(ActionSetsTest, AsynchronousSetRunsOnItsOwnThread)
{
    AddAction(u"", 7, u"P_4", 1, 5, u"async");
    AddAction(u"", 7, u"P_4", 2, 491, u"ignored");
    auto context = MakeExecutionContext(m_page.globals, u"");
    CommandArgs args;
    args.parameters = Fields({u"ASET(4)", u"1", u"TVAR(0)\x05" u"1\x05in", u"TVAR(1)"});
    args.context = context.get();
    EXPECT_EQ(CmdCallActionSet(m_page, args, u"7", 2, -2, true), 0);
    // Joining first makes the log and the page's calls complete before they are read.
    m_threads.JoinAll();
    EXPECT_EQ(TakeLog(), "async[in|main var]");
    EXPECT_EQ(context->GetTemporary(1), u"");  // outputs are not assigned
    ASSERT_GE(m_page.calls.size(), 2u);
    EXPECT_EQ(m_page.calls.front(), "timer running 2");
    EXPECT_EQ(m_page.calls.back(), "timer finished 2 P_4");
}

TEST_F(ActionSetsTest, SetThatEndsItsPageStopsTheCallingList)
{
    AddAction(u"", 7, u"P_5", 1, 74, u"");
    EXPECT_EQ(RunList({{47, Fields({u"ASET(5)", u"0"})}, {5, u"after"}}), 1);
    EXPECT_EQ(TakeLog(), "");

    // A set that destroys its page: the call ends the list and assigns nothing.
    AddAction(u"", 7, u"P_6", 1, 5, u"close");
    // Assign would log "assign OUT=" for this output, so the empty log proves that neither the
    // output nor the next row was reached.
    EXPECT_EQ(RunList({{47, Fields({u"ASET(6)", u"0", u"", u"OUT"})}, {5, u"after"}}), 1);
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(m_page.touchesAfterClose, 0);
}

TEST_F(ActionSetsTest, CallWithoutTheValueFunctionsIsNotBuilt)
{
    // With empty value functions the call reports an error under its own code, 47, and does not
    // run the set. The destructor clears them again, which does no harm.
    SetActionSetValueFunctions({});
    AddAction(u"", 7, u"P_3", 1, 5, u"inside");
    RunList({{47, Fields({u"ASET(3)", u"0"})}});
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(m_page.sharedErrors.code, kCommandNotBuiltError);
    EXPECT_EQ(m_page.sharedErrors.message, CommandNotBuiltMessage(47));
}

}  // namespace
