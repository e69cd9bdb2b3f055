// The delimited text import of 100,000 rows from one file into an unkeyed data database,
// beside the sqlite3 shell's .import of the same file into a table of the file's columns
// on the same disk (a child process, its start-up included). Each run starts from an
// empty table.
#include "actions/ActionPage.h"
#include "actions/ExecutionContext.h"
#include "commands/dataexchange/TextImport.h"
#include "expressions/ExpressionEnvironment.h"
#include "platform/DevicePath.h"
#include "runtime/Database.h"
#include "runtime/ErrorRecord.h"
#include "runtime/Query.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kRows = 100000;

class ImportHost : public DataSourceHost {
public:
    ImportHost()
        : m_folder(std::filesystem::temp_directory_path() / ("qclient-import-" + std::to_string(getpid()))),
          m_created(std::filesystem::create_directories(m_folder)), m_root(m_folder)
    {
        m_data.Open(u"\\import.qdb", u"", kDatabaseBusyTimeoutMs, false);
        m_project.Open(u"\\import.qpr", u"", kDatabaseBusyTimeoutMs, false);
        Query project(&m_project);
        project.Execute(u"Create Table MFTAB(TABTAB Text, TABIDP Integer)");
        project.Execute(u"Create Table MFODB(ODBIDP Integer, ODBTYP Integer, ODBODB Text, ODBDBN Text, ODBOUS Text, "
                        u"ODBOPW Text, ODBOLP Integer, ODBPRT Integer, ODBCST Text, ODBNUM Integer, ODBLTM Text, "
                        u"ODBRTM Text, ODBUAQ Text, ODBNLO Text, ODBPRF Text, ODBPTH Text)");
        std::ofstream file(m_folder / "rows.csv", std::ios::binary);
        for (int row = 0; row < kRows; ++row)
            file << row << ";Item " << row << ";" << (row % 1000) << ".25\n";
    }
    ~ImportHost() override
    {
        m_data.Close();
        m_project.Close();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    Database* ProjectDatabase() override { return &m_project; }
    Database* DataDatabase() override { return &m_data; }
    CString LinkedProjects() override { return CString(); }
    bool IsDatabaseAttached(const CString&) override { return false; }
    CString AttachDatabase(const CString&, const CString&, const CString&) override { return u"not here"; }
    RemoteConnectionPool* ServerPool() override { return nullptr; }
    int32_t TerminalCode() override { return 1; }
    CString IdentificationText() override { return CString(); }
    bool SqlInjectionOn() override { return true; }

    const std::filesystem::path& Folder() const { return m_folder; }
    Database& Data() { return m_data; }

private:
    std::filesystem::path m_folder;
    bool m_created;
    platform::ScopedDeviceRoot m_root;
    Database m_data;
    Database m_project;
};

class ImportPage : public ActionPage, public ExpressionEnvironment {
public:
    explicit ImportPage(ImportHost& host) { environment.globals = &globals, environment.dataSources = &host; }
    CMyFormDlg* CommandPage() override { return nullptr; }
    ActionEnvironment& Environment() override { return environment; }
    CString GetPageIdText() const override { return u"1"; }
    CString GetProjectPrefix() const override { return CString(); }
    bool AreEventsEnabled() const override { return true; }
    void SuspendIdleTimer() override {}
    void ResumeIdleTimer() override {}
    bool IsGoToTarget() const override { return false; }
    void EndDialog(int32_t) override {}
    bool TakeRepaintRequest() override { return false; }
    CString TakeChangedControls() override { return CString(); }
    void InvalidatePage() override {}
    void RelayoutLoopers(int32_t) override {}
    void InvalidateControl(int32_t) override {}
    void SetActionSetTimerRunning(int32_t) override {}
    void ActionSetTimerFinished(int32_t, const CString&) override {}
    ExpressionEnvironment& Expressions() override { return *this; }
    const VariableTable* GetApplicationVariables() const override { return &globals.MainTable(); }

    GlobalVariables globals;
    ActionEnvironment environment;
};

int64_t CountRows(Database& database, const CString& table)
{
    Query count(&database);
    count.Execute(u"Select Count(*) From " + table);
    count.MoveFirst();
    return std::atoll(count.GetField(0).ToUtf8().c_str());
}

void BM_TextImport100k(benchmark::State& state)
{
    ImportHost host;
    ImportPage page(host);
    Query setup(&host.Data());
    setup.Execute(u"Create Table ITEMS(ID Integer, NAME Text, PRICE Numeric, M_SYN Text)");
    const CString parameters = u"\"\\rows.csv\"\x02TBL(ITEMS)\x02\x02\"<10>\"\x02\";\"\x02\".\"\x02" u"0\x02" u"0\x02"
                               u"COL(ID)\x05" u"2\x05-1\x05" u"0\x05" u"0\x05" u"2\x05\x04"
                               u"COL(NAME)\x05" u"1\x05-1\x05" u"0\x05" u"0\x05" u"1\x05\x04"
                               u"COL(PRICE)\x05" u"2\x05-1\x05" u"1\x05" u"0\x05" u"3\x05\x02\x02" u"0\x02" u"0";
    for (auto _ : state) {
        state.PauseTiming();
        setup.Execute(u"Delete From ITEMS");
        state.ResumeTiming();
        ExecutionContext context;
        ErrorRecord error;
        int32_t recordCount = 0;
        context.AttachRecords(&error, &recordCount, nullptr);
        CommandArgs args;
        args.parameters = parameters;
        args.context = &context;
        CmdImportTextToTable(page, args);
        if (error.code != 0 || CountRows(host.Data(), u"ITEMS") != kRows)
            state.SkipWithError("the import did not bring every row");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SqliteShellImport100k(benchmark::State& state)
{
    ImportHost host;
    const std::filesystem::path database = host.Folder() / "shell.db";
    const std::string command = "sqlite3 '" + database.string() +
                                "' -cmd 'Create Table ITEMS(ID Integer, NAME Text, PRICE Numeric)' "
                                "-cmd '.separator \";\" \"\\n\"' -cmd '.import \"" +
                                (host.Folder() / "rows.csv").string() + "\" ITEMS' 'Select Count(*) From ITEMS'";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(database);
        state.ResumeTiming();
        std::string output;
        if (FILE* shell = popen(command.c_str(), "r")) {
            char buffer[64];
            while (std::fgets(buffer, sizeof buffer, shell))
                output += buffer;
            pclose(shell);
        }
        if (output != std::to_string(kRows) + "\n")
            state.SkipWithError("the sqlite3 shell did not bring every row");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

BENCHMARK(BM_TextImport100k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteShellImport100k)->Unit(benchmark::kMillisecond)->UseRealTime();
