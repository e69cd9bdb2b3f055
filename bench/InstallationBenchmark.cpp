// The data side of an installation on an unkeyed 100,000-row table: the local schema
// synchronisation rebuilding the table after a column changed size, beside the same
// statements (drop of the old temporary table, rename, create, copy) run through the
// raw sqlite3 library on the same file in one savepoint; and the installation's import of
// a 100,000-row transfer file beside the table synchronisation's import of the same file.
// The goals: the rebuild within 1.2x of the raw statements, the installation import
// within 1.3x of the table synchronisation's import.
#include "foundation/Conversions.h"
#include "platform/DevicePath.h"
#include "runtime/AppState.h"
#include "runtime/Database.h"
#include "runtime/Query.h"
#include "sync/transfer/DataTransfer.h"
#include "sync/transfer/SynchronizationDialog.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// FillRows and WriteTransferFile both make this many rows, and each benchmark compares its count
// against it. The recursive query in FillRows spells the bound out as 99999, so the two change
// together.
constexpr int kRows = 100000;

// A project "Bench" with one table ITEMS (integer key, text, decimal) described in MFTBC
// with sizes, an unkeyed data database and the exchange folders, under a temporary
// device root. linked says whether the table belongs to a remote database profile.
class InstallationHost {
public:
    // The folders must exist and the device root must be set before the body opens files by device
    // path. Both happen in the initialisers, which run in the order the members are declared.
    explicit InstallationHost(bool linked)
        : m_folder(std::filesystem::temp_directory_path() /
                   ("qclient-installation-" + std::to_string(getpid()))),
          m_created(std::filesystem::create_directories(m_folder / "ToPC") &&
                    std::filesystem::create_directories(m_folder / "ToPDA")),
          m_root(m_folder)
    {
        m_project.Open(u"\\bench.qpr", u"", kDatabaseBusyTimeoutMs, false);
        m_data.Open(u"\\bench.qdb", u"", kDatabaseBusyTimeoutMs, false);
        Query project(&m_project);
        project.Execute(u"Create Table MFTAB(TABIDO Integer, TABTAB Text, TABIDP Integer, TABFLT Text, TABFVR Text, "
                        u"TABSYN Text)");
        project.Execute(u"Create Table MFTBC(TBCIDO Integer, TBCCOL Text, TBCTYP Integer, TBCSIZ Text, TBCDEC Text, "
                        u"TBCKEY Integer, TBCORD Integer, TBCIMK Text, TBCMSK Text, TBCTPC Integer, "
                        u"TBCTPD Integer, TBCSYN Text)");
        project.Execute(u"Create Table MFIND(INDIDO Integer, INDIDI Integer, INDTBL Text, INDCOL Text, "
                        u"INDWAY Integer, INDORD Integer)");
        project.Execute(u"Create Table MFODB(ODBIDP Integer, ODBTYP Integer, ODBODB Text, ODBDBN Text, ODBOUS Text, "
                        u"ODBOPW Text, ODBOLP Integer, ODBPRT Integer, ODBCST Text, ODBNUM Integer, ODBLTM Text, "
                        u"ODBRTM Text, ODBUAQ Text, ODBNLO Text, ODBPRF Text, ODBPTH Text)");
        // The third value is TABIDP. With 1 it matches the ODBIDP of the profile row inserted into
        // MFODB below; with 0 it matches no row there.
        project.Execute(linked ? u"Insert Into MFTAB Values(1, 'ITEMS', 1, '', '', 'N')"
                               : u"Insert Into MFTAB Values(1, 'ITEMS', 0, '', '', 'N')");
        project.Execute(u"Insert Into MFODB Values(1, 1, 'SRV', 'Db', 'sa', '', 0, 0, '', 1, '0', '0', '0', '0', '', '')");
        // NAME starts at size 50, the value from which the benchmark's own size variable also
        // starts. M_SYN is not described here, although the data table has it.
        project.Execute(u"Insert Into MFTBC Values(1, 'ID', 2, '', '', 1, 1, '', '', 1, 1, 'N'), "
                        u"(1, 'NAME', 1, '50', '', 0, 2, '', '', 1, 1, 'N'), "
                        u"(1, 'PRICE', 3, '10', '2', 0, 3, '', '', 1, 1, 'N')");
        Query data(&m_data);
        // Plain column types and no primary key: this differs from the definition the raw anchor
        // creates at either size, so the anchor's first round changes more than the length of
        // NAME.
        data.Execute(u"Create Table ITEMS(ID Integer, NAME Text, PRICE Numeric, M_SYN NVARCHAR(1))");
        m_state.projectDatabase = &m_project;
        m_state.dataDatabase = &m_data;
        m_state.mainProjectName = u"Bench";
        m_state.folders.workingFolder = CString();
        m_state.folders.syncLogFile = u"\\LogSinc.txt";
        // The device path of the file that WriteTransferFile writes through its host path; the two
        // must name the same file.
        m_state.folders.transferFile = u"\\ToPDA\\Bench.QDF";
    }
    // The state's pointers are cleared before the databases they point to close. The folder goes
    // last, when neither file is open through this host, and the error code overload keeps a
    // failed removal from throwing out of the destructor.
    ~InstallationHost()
    {
        m_state.projectDatabase = nullptr;
        m_state.dataDatabase = nullptr;
        m_data.Close();
        m_project.Close();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    void FillRows()
    {
        Query data(&m_data);
        data.Execute(u"Begin Transaction");
        // Counts i from 0 to 99999, which gives 100,000 distinct keys, as the primary key of the
        // rebuilt table needs. Row 1234 becomes 'Item 1234' with price 234.25. One transaction
        // around the insert keeps it a single commit.
        data.Execute(u"With Recursive n(i) As (Select 0 Union All Select i + 1 From n Where i < 99999) "
                     u"Insert Into ITEMS (ID, NAME, PRICE, M_SYN) Select i, 'Item ' || i, (i % 1000) + 0.25, 'Y' "
                     u"From n");
        data.Execute(u"Commit Transaction");
    }

    void WriteTransferFile()
    {
        std::ofstream file(m_folder / "ToPDA" / "Bench.QDF", std::ios::binary);
        // One record a row, with 0x08 between the fields and 0x02 and 0x03 around them. The
        // literal is split after \x02 because the A would otherwise be read as another hexadecimal
        // digit of the escape. Row 1234 carries 1234, Item 1234 and 234.25, the values FillRows
        // would give it.
        for (int row = 0; row < kRows; ++row)
            file << "\x02" "A\x08ITEMS\x08" << row << "\x08Item " << row << "\x08" << (row % 1000) << ".25\x03\r\n";
    }

    // The size the project gives the NAME column.
    void SetNameSize(int size)
    {
        Query project(&m_project);
        // Changes only the project's description; the data table keeps its old definition until a
        // schema synchronisation compares the two.
        project.ExecuteWithValues(u"Update MFTBC Set TBCSIZ = ? Where TBCCOL = 'NAME'", {IntToString(size)});
    }

    // The argument is a complete clause with its own Where, or empty to count the whole table.
    int64_t Count(const CString& where)
    {
        Query count(&m_data);
        count.Execute(u"Select Count(*) From ITEMS " + where);
        count.MoveFirst();
        return std::atoll(count.GetField(0).ToUtf8().c_str());
    }

    // A host path, since the raw sqlite3 library opens the file without going through the device
    // root.
    std::string DataFile() const { return (m_folder / "bench.qdb").string(); }
    Database& Project() { return m_project; }
    Database& Data() { return m_data; }
    AppState& State() { return m_state; }

private:
    std::filesystem::path m_folder;
    // Its initialiser makes the exchange folders, so it has to stay between m_folder, which it
    // reads, and m_root, which is set on the finished folder.
    bool m_created;
    // Declared before the databases, so it is destroyed after them and the device root outlasts
    // both.
    platform::ScopedDeviceRoot m_root;
    Database m_project;
    Database m_data;
    AppState m_state;
};

void BM_SchemaRebuild100k(benchmark::State& state)
{
    InstallationHost host(false);
    host.FillRows();
    int size = 50;
    for (auto _ : state) {
        state.PauseTiming();
        // The project starts at 50, so the first round asks for 60, the next for 50 again. Without
        // the change a round would find the size it left behind and have no new column size to
        // apply.
        size = size == 50 ? 60 : 50;
        host.SetNameSize(size);
        state.ResumeTiming();
        DataTransfer transfer(nullptr, nullptr);
        transfer.appState = &host.State();
        // The count runs inside the timed part, as it does in the raw anchor, so it weighs on both
        // sides of the comparison.
        if (!transfer.SyncLocalSchema(&host.Project(), &host.Data()) || host.Count(u"") != kRows)
            state.SkipWithError("the rebuild did not keep every row");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// True only when the whole text ran; result rows and the error message are dropped.
bool Run(sqlite3* database, const std::string& sql)
{
    return sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The anchor: the rebuild's own statements through the raw library on the same file, the
// stored statement looked up first as the comparison does.
void BM_SchemaRebuildRawAnchor100k(benchmark::State& state)
{
    InstallationHost host(false);
    host.FillRows();
    // A second connection to the file the host already holds open. The count at the end of a round
    // goes through the host's connection, so it sees only what this one has committed.
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(host.DataFile().c_str(), &database, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        state.SkipWithError("the data file does not open");
        return;
    }
    int size = 50;
    for (auto _ : state) {
        size = size == 50 ? 60 : 50;
        const std::string create = "Create Table \"ITEMS\" (\"ID\" INT, \"NAME\" NVARCHAR(" + std::to_string(size) +
                                   "), \"PRICE\" NUMERIC(10,2), M_SYN NVARCHAR(1),PRIMARY KEY (\"ID\"))";
        sqlite3_stmt* lookup = nullptr;
        sqlite3_prepare_v2(database, "Select sql from sqlite_master Where type='table' And name=?", -1, &lookup,
                           nullptr);
        sqlite3_bind_text(lookup, 1, "ITEMS", -1, SQLITE_STATIC);
        // Only the presence of the row matters here, the stored text is not compared. The
        // statement is finalised before the changes begin, because an unfinished select on the
        // same connection would make the drop fail as locked.
        const bool found = sqlite3_step(lookup) == SQLITE_ROW;
        sqlite3_finalize(lookup);
        bool ok = found && Run(database, "Savepoint anchor");
        // The result is ignored on purpose: in the first round there is no such table. Later
        // rounds remove the copy the previous round left, which must be gone before the rename can
        // take its name.
        Run(database, "Drop Table _Quorvel_Temp_Table_For_Data_Transfer_");
        // The rename frees the name ITEMS for the new table, then the rows are copied over. Each
        // step runs only if the one before succeeded, and releasing the outermost savepoint
        // commits them all together.
        ok = ok && Run(database, "Alter Table \"ITEMS\" Rename To _Quorvel_Temp_Table_For_Data_Transfer_") &&
             Run(database, create) &&
             Run(database, "Insert Into \"ITEMS\" (\"ID\", \"NAME\", \"PRICE\", \"M_SYN\") Select \"ID\", \"NAME\", "
                           "\"PRICE\", \"M_SYN\" From _Quorvel_Temp_Table_For_Data_Transfer_") &&
             Run(database, "Release anchor");
        if (!ok || host.Count(u"") != kRows)
            state.SkipWithError("the raw rebuild did not keep every row");
    }
    sqlite3_close(database);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_InstallationImport100k(benchmark::State& state)
{
    InstallationHost host(true);
    host.WriteTransferFile();
    Query reset(&host.Data());
    for (auto _ : state) {
        state.PauseTiming();
        // Untimed, and needed each round: the file brings the same 100,000 keys again, and the
        // count below must come from this import alone.
        reset.Execute(u"Delete From ITEMS");
        state.ResumeTiming();
        DataTransfer transfer(nullptr, nullptr);
        transfer.appState = &host.State();
        // Three checks: the return value, the error flag and the number of rows marked 'Y'. The
        // records in the file hold no such mark, so the count also shows that the import set it.
        if (!transfer.ImportTransferFile(&host.Project(), &host.Data()) || transfer.errorFlag ||
            host.Count(u"Where M_SYN = 'Y'") != kRows)
            state.SkipWithError("the installation import did not bring every row");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The anchor: the table synchronisation's import of the same file into the same table.
void BM_InstallationImportTableSyncAnchor100k(benchmark::State& state)
{
    InstallationHost host(true);
    host.WriteTransferFile();
    Query reset(&host.Data());
    for (auto _ : state) {
        state.PauseTiming();
        reset.Execute(u"Delete From ITEMS");
        state.ResumeTiming();
        SynchronizationDialog holder;
        // The databases reach this import through the state, whereas DataTransfer also takes them
        // as arguments. Both benchmarks build their object within the timed part.
        holder.appState = &host.State();
        holder.silent = true;
        if (holder.ImportTransferFile() != 1 || host.Count(u"Where M_SYN = 'Y'") != kRows)
            state.SkipWithError("the table synchronisation's import did not bring every row");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

// Wall time instead of processor time, so that waiting for the disk counts in the rebuilds and
// imports alike.
BENCHMARK(BM_SchemaRebuild100k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SchemaRebuildRawAnchor100k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InstallationImport100k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InstallationImportTableSyncAnchor100k)->Unit(benchmark::kMillisecond)->UseRealTime();
