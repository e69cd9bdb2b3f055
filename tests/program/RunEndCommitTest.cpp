// A run whose end cannot commit what its project wrote. The project's page opens a
// transaction on the data database, writes two rows in it and waits; the run is then
// asked to end (SIGTERM), and its project's end commits the transaction. While another
// program reads the data database (it holds SQLite's shared lock on the file) the commit
// is refused and the rows go back: the run shows the box (on standard error, headless),
// names the database in a `qclient:` line and ends with status 4. Nobody reading, the same
// run keeps the rows and ends with status 0. Before, both ended with 0 and no word of the
// rows lost.
#include "RunEndProject.h"

#include "support/ChildProcess.h"
#include "support/TimeBounds.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testing_support::ChildProcess;
using testing_support::TempDir;
using testing_support::TimeBound;

// Another program that reads the data database: a read transaction of its own, whose
// shared lock on the file it holds until it ends.
class Reader {
public:
    explicit Reader(const std::filesystem::path& file)
    {
        if (sqlite3_open_v2(file.string().c_str(), &m_database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            return;
        const std::string key = run_end::kDataKey;
        m_reading = sqlite3_key(m_database, key.data(), static_cast<int>(key.size())) == SQLITE_OK &&
                    sqlite3_exec(m_database, "Begin; Select Count(*) From MARKS;", nullptr, nullptr, nullptr) ==
                        SQLITE_OK;
    }
    ~Reader()
    {
        if (m_reading)
            sqlite3_exec(m_database, "Commit", nullptr, nullptr, nullptr);
        sqlite3_close(m_database);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool Reading() const { return m_reading; }

private:
    sqlite3* m_database = nullptr;
    bool m_reading = false;
};

bool HasLine(const std::vector<std::string>& lines, const std::string& part)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&part](const std::string& line) { return line.find(part) != std::string::npos; });
}

TEST(RunEndCommitTest, AnEndThatCannotCommitSaysSoAndEndsWithItsStatus)
{
    struct Case {
        const char* name;
        bool read;  // another program reads the data database as the run ends
        int status;
        testing_support::Rows marks;
    };
    const Case cases[] = {
        {"another program reads the data database", true, 4, {{u"before"}}},
        {"nobody reads it", false, 0, {{u"before"}, {u"held 1"}, {u"held 2"}}},
    };
    // After the sign that the page waits: a transaction, two rows in it, a sign of its own
    // and a wait that outlasts the test.
    const run_end::WaitingCase held{
        "rows held in a transaction",
        {{211, {run_end::Quoted("")}},
         run_end::Mark("held 1"),
         run_end::Mark("held 2"),
         {445, {"\"\\held.txt\"", "\"held\"", "3", "0"}},
         {54, {"600000", "1"}}},
        nullptr};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir work;
        const std::filesystem::path root = work.Path() / "device";
        ASSERT_TRUE(run_end::MakeDevice(work, root, held));
        ChildProcess program(run_end::ProgramLine(root, "headless"));
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(run_end::AwaitFor(TimeBound(60000), [&] {
            return std::filesystem::exists(root / "held.txt") || run_end::Ended(program.Pid());
        }));
        ASSERT_TRUE(std::filesystem::exists(root / "held.txt")) << "the project ended before it held its rows";
        std::vector<std::string> lines;
        {
            std::unique_ptr<Reader> reader;
            if (c.read) {
                reader = std::make_unique<Reader>(root / run_end::kProjectName /
                                                  (std::string(run_end::kProjectName) + ".QDB"));
                ASSERT_TRUE(reader->Reading());
            }
            ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
            ASSERT_TRUE(run_end::ReadToEnd(program, TimeBound(20000), lines)) << testing::PrintToString(lines);
        }
        EXPECT_EQ(program.Wait(), c.status) << testing::PrintToString(lines);
        EXPECT_TRUE(HasLine(lines, "qclient: the run ended on SIGTERM")) << testing::PrintToString(lines);
        const bool told = HasLine(lines, "Error commiting the data database's transaction!") &&
                          HasLine(lines, "qclient: the data database \\Waits\\Waits.QDB could not commit its "
                                         "transaction (database is locked)");
        EXPECT_EQ(told, c.read) << testing::PrintToString(lines);
        EXPECT_TRUE(run_end::MarksAre(root, c.marks));
    }
}

}  // namespace
