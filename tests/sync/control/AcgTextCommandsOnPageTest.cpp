// The ACG reader text commands (193, 194, 197, 198) as a project runs them: an ACG reader
// opened by its open command (190) over the simulated "CFReaderACG.dll", answers scripted
// per command, the command words sent read from the library's log, and the references
// keeping their values after every failure.
#include "ActionRowsOnPage.h"
#include "sim/CfReaderSimControls.h"

#include "platform/DevicePath.h"
#include "runtime/ErrorRecord.h"
#include "support/BuildPaths.h"

#include <optional>

namespace {

using namespace on_page_test;
using cfreader_sim::CfReaderSimulation;
using Strings = std::vector<std::string>;

// The error record a successful command leaves, as code, message and location. RunCases collects
// each record in this same order, so the two compare directly.
std::vector<CString> Cleared()
{
    return {u"0", u"", u""};
}

// The whole message is compared, so a reply quoted after "\r\n" belongs in it.
std::vector<CString> Failed(int code, const CString& message, const char16_t* location)
{
    return {IntToString(code), message, location};
}

// One case: the reply scripted for the command, the command row, what it must leave.
struct Case {
    std::string name;
    // An empty list queues nothing, so a read finds no answer (-914); a list with one empty string
    // is an answer of no characters, which the select command rejects with -915.
    Strings reply;  // the lines of the reply to the command sent
    Row command;
    std::vector<CString> error;
    // An empty list claims that nothing was sent, even where a reply is scripted.
    Strings sent;
    std::vector<CString> stored;  // LVAR(1), LVAR(2) after the command
};

class AcgTextCommandsTest : public ActionRowsPageTest {
protected:
    // The library path outlives the test, so the former one is kept for TearDown. It points at the
    // simulator's folder before the simulation is created from a bare file name.
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        previousPath = platform::GetLibraryPath();
        platform::SetLibraryPath({std::filesystem::path(testing_support::build_paths::qclient_scanner_sim_dir)});
        sim.emplace(u"CFReaderACG.dll");
    }
    void TearDown() override
    {
        // The reader held by the run's state is dropped while the simulation still exists; the
        // simulation and the path follow, in reverse of SetUp.
        state.rfidReaderAcgDll.reset();
        sim.reset();
        platform::SetLibraryPath(previousPath);
        ActionRowsPageTest::TearDown();
    }

    // The action is copied into the row because it runs only when the page does. The counter keeps
    // the row names of one test apart: "do1", "do2" and so on.
    Row Do(std::function<void()> action)
    {
        return Check(u"do" + IntToString(++checks), [action](CMyFormDlg&) { action(); });
    }

    // Runs the cases on one page, each after LVAR(1) and LVAR(2) were set to "old" through
    // the receive command; with `open` after the ACG reader's open command.
    void RunCases(const std::vector<Case>& cases, bool open)
    {
        // The rows are only collected here and run in RunCase. Each case adds one entry to errors,
        // sent and calls and one report, so index i means the same case in all of them. The open
        // command runs once, so the reader has to stay open across the Reset that ends each case.
        std::vector<Row> rows;
        if (open)
            rows.push_back({190, Fields(u"1¤1¤100")});
        for (const Case& c : cases) {
            rows.push_back(Do([this, open] {
                if (open) {
                    // One "old" for each of the two receive commands that follow.
                    sim->QueueReceived("old");
                    sim->QueueReceived("old");
                }
            }));
            if (open) {
                rows.push_back({198, u"LVAR(1)"});
                rows.push_back({198, u"LVAR(2)"});
            }
            const Strings reply = c.reply;
            rows.push_back(Do([this, reply] {
                // Drops the calls made by the open command and by the two receives, so that the
                // log holds the tested command alone.
                sim->ClearLog();
                if (!reply.empty())
                    sim->QueueLines(reply);
            }));
            rows.push_back(c.command);
            // Record and log are copied before Reset and before the report row runs.
            rows.push_back(Do([this] {
                const ErrorRecord& error = state.sharedError;
                errors.push_back({IntToString(error.code), error.message, error.location});
                sent.push_back(sim->Sent());
                calls.push_back(sim->Log());
                sim->Reset();
            }));
            rows.push_back(Report({u"LVAR(1)", u"LVAR(2)"}));
        }
        AddCasePage(1, rows);
        OpenProjectAndData();
        const auto reports = RunCase(1);
        // The loop below indexes by case, so a run that stopped early must end here.
        ASSERT_EQ(errors.size(), cases.size());
        ASSERT_EQ(reports.size(), cases.size());
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            EXPECT_EQ(errors[i], cases[i].error);
            EXPECT_EQ(sent[i], cases[i].sent);
            EXPECT_EQ(reports[i], cases[i].stored);
        }
    }

    std::vector<std::filesystem::path> previousPath;
    std::optional<CfReaderSimulation> sim;
    std::vector<std::vector<CString>> errors;
    std::vector<Strings> sent;
    std::vector<Strings> calls;
    int checks = 0;
};

// The list ends with "N" or with a line of two hexadecimal digits giving the count: "0A" is stored
// as 10 although one tag came, so the count is the reader's and not a tally. Each tag line loses
// its first character, "AE001" becoming E001. An empty separator turns into "\r", and "<44>" is
// the comma by its character code. Without the end line both references keep "old", although two
// tags had arrived.
TEST_F(AcgTextCommandsTest, ListStoresTheIdsAndTheReportedCount)
{
    const Row list = {193, Fields(u"LVAR(1)¤LVAR(2)¤\",\"")};
    RunCases({
                 {"N", {"N"}, list, Cleared(), {"multilist|"}, {u"", u"0"}},
                 {"three and 03", {"AE001", "BE002", "CE003", "03"}, list, Cleared(), {"multilist|"},
                  {u"E001,E002,E003", u"3"}},
                 {"count 0A", {"AE001", "0A"}, list, Cleared(), {"multilist|"}, {u"E001", u"10"}},
                 {"empty separator", {"AE001", "BE002", "02"}, {193, Fields(u"LVAR(1)¤LVAR(2)¤\"\"")}, Cleared(),
                  {"multilist|"}, {u"E001\rE002", u"2"}},
                 {"comma as code", {"AE001", "BE002", "02"}, {193, Fields(u"LVAR(1)¤LVAR(2)¤\"<44>\"")}, Cleared(),
                  {"multilist|"}, {u"E001,E002", u"2"}},
                 {"no end line", {"AE001", "BE002"}, list, Failed(-914, u"Error receiving answer!", u"1.743"),
                  {"multilist|"}, {u"old", u"old"}},
             },
             true);
    // Case 0 is the answer "N", which ends the list after a single read.
    EXPECT_EQ(calls[0], (Strings{"EmptyCommRcvBuffer()", "SendCommand(multilist|)", "GetData()"}));
}

// With an empty id the command sends "select|" and stores the tag that answers. With an id it
// sends "multiselect|" and the id, and accepts only the exact echo, case included; LVAR(2) then
// stays "old" even on success.
TEST_F(AcgTextCommandsTest, SelectStoresTheSelectedTagAndMultiselectWantsItsIdBack)
{
    const Row select = {194, Fields(u"\"\"¤LVAR(2)")};
    const Row multiselect = {194, Fields(u"\"E004\"¤LVAR(2)")};
    // The longest id that is still sent. One character more is refused before anything goes out,
    // so the reply queued for that case is not used.
    const std::string longest(511, 'E');
    std::vector<Case> cases = {
        {"select F", {"F"}, select, Failed(-915, u"Error executing command!\r\nF", u"1.747"), {"select|"}, {u"old", u"old"}},
        {"select N", {"N"}, select, Failed(-915, u"Error executing command!\r\nN", u"1.747"), {"select|"}, {u"old", u"old"}},
        {"select ?", {"?"}, select, Failed(-915, u"Error executing command!\r\n?", u"1.747"), {"select|"}, {u"old", u"old"}},
        {"select empty", {""}, select, Failed(-915, u"Error executing command!\r\n", u"1.747"), {"select|"},
         {u"old", u"old"}},
        {"select tag", {"E00401"}, select, Cleared(), {"select|"}, {u"old", u"E00401"}},
        {"multiselect echoed", {"E004"}, multiselect, Cleared(), {"multiselect|E004"}, {u"old", u"old"}},
        {"multiselect other case", {"e004"}, multiselect, Failed(-915, u"Error executing command!\r\ne004", u"1.750"),
         {"multiselect|E004"}, {u"old", u"old"}},
        {"multiselect no answer", {}, multiselect, Failed(-914, u"Error receiving answer!", u"1.749"),
         {"multiselect|E004"}, {u"old", u"old"}},
        {"511 characters", {longest}, {194, Fields((u"\"" + CString(std::u16string(511, u'E')) + u"\"¤LVAR(2)").GetString())},
         Cleared(), {"multiselect|" + longest}, {u"old", u"old"}},
        {"512 characters", {longest}, {194, Fields((u"\"" + CString(std::u16string(512, u'E')) + u"\"¤LVAR(2)").GetString())},
         Failed(-913, u"Error sending command!\r\nThe tag id is longer than 511 characters.", u"1.748"), {},
         {u"old", u"old"}},
    };
    RunCases(cases, true);
}

TEST_F(AcgTextCommandsTest, SendThenReceiveTakesTheAnswerToTheCommandSent)
{
    // What the port held before the send is dropped; the reply to it waits for 198. An
    // answer that fills the buffer without its zero byte is a failed read.
    std::vector<Row> rows = {{190, Fields(u"1¤1¤100")},
                             Do([this] {
                                 // Drops what opening the reader logged, so the check after 197
                                 // sees only the calls of 197.
                                 sim->ClearLog();
                                 sim->QueueReceived("stale");
                                 sim->Queue("V1.2 ready");
                             }),
                             {197, Fields(u"\"version\"¤\"x\"")},
                             Do([this] { EXPECT_EQ(sim->Log(), (Strings{"EmptyCommRcvBuffer()", "SendCommand(version|x)"})); }),
                             Report({u"ERRORCODE"}),
                             {198, u"LVAR(1)"},
                             Report({u"LVAR(1)", u"ERRORCODE"}),
                             Do([this] { sim->QueueUnterminated(516); }),
                             {198, u"LVAR(1)"},
                             Report({u"LVAR(1)", u"ERRORCODE", u"ERRORMSG"})};
    AddCasePage(1, rows);
    OpenProjectAndData();
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], std::vector<CString>{u"0"});
    EXPECT_EQ(reports[1], (std::vector<CString>{u"V1.2 ready", u"0"}));
    // The failed read leaves the earlier answer in LVAR(1).
    EXPECT_EQ(reports[2], (std::vector<CString>{u"V1.2 ready", u"-914", u"Error receiving answer!"}));
}

// There is no open row and hence no receive to set "old", so untouched references read as empty.
// Each command has its own location for the same error.
TEST_F(AcgTextCommandsTest, WithoutAnOpenReaderEachCommandReportsNotConnected)
{
    RunCases({
                 {"193", {"N"}, {193, Fields(u"LVAR(1)¤LVAR(2)¤\",\"")}, Failed(-912, u"Not connected!", u"1.741"), {},
                  {u"", u""}},
                 {"194", {"E004"}, {194, Fields(u"\"E004\"¤LVAR(2)")}, Failed(-912, u"Not connected!", u"1.744"), {},
                  {u"", u""}},
                 {"197", {"S"}, {197, Fields(u"\"x\"¤\"\"")}, Failed(-912, u"Not connected!", u"1.763"), {}, {u"", u""}},
                 {"198", {"S"}, {198, u"LVAR(1)"}, Failed(-912, u"Not connected!", u"1.765"), {}, {u"", u""}},
             },
             false);
    // An empty log rules out any logged library call, such as a read or a buffer clearing, which
    // an empty list of sent commands would not show.
    for (const Strings& log : calls)
        EXPECT_EQ(log, Strings{});
}

}  // namespace
