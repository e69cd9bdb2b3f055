// The transfer files of a table synchronisation on an unkeyed data database: the export
// of 100,000 unsent rows (records in batches, each row marked by _ROWID_) beside an
// anchor that reads the same rows, writes them with fwrite and marks them by _ROWID_ in
// one transaction; and the import of a 100,000-row transfer file beside the sqlite3
// shell's .import of the same rows as CSV into the same table (a child process, its
// start-up included). The goals: the export within 2x of its anchor, the import within
// 1.5x of the shell.
#include "platform/DevicePath.h"
#include "runtime/AppState.h"
#include "runtime/Database.h"
#include "runtime/Query.h"
#include "support/ShellImport.h"
#include "sync/transfer/SynchronizationDialog.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Each benchmark builds its own TransferHost, a temporary device root with a project and a data
// database, runs one direction of the exchange on it and reports rows per second. The M_SYN column
// ties the steps together: 'N' marks a row still to be sent, and the exports and the dialog's
// import count as complete only when kRows rows carry 'Y'. These three restore the starting state
// with the timer paused, while their completeness count runs inside the timing. The shell anchor
// uses only the host's folder and hands its command to RunShellImport.
constexpr int kRows = 100000;

// A project "Bench" with one synchronised table ITEMS (integer, text, decimal), its data
// database without a key, and the exchange folders, under a temporary device root.
class TransferHost {
public:
    TransferHost()
        : m_folder(std::filesystem::temp_directory_path() / ("qclient-transfer-" + std::to_string(getpid()))),
          m_created(std::filesystem::create_directories(m_folder / "ToPC") &&
                    std::filesystem::create_directories(m_folder / "ToPDA")),
          m_root(m_folder)
    {
        m_project.Open(u"\\bench.qpr", u"", kDatabaseBusyTimeoutMs, false);
        m_data.Open(u"\\bench.qdb", u"", kDatabaseBusyTimeoutMs, false);
        Query project(&m_project);
        project.Execute(u"Create Table MFTAB(TABIDO Integer, TABTAB Text, TABIDP Integer, TABFLT Text, TABFVR Text)");
        project.Execute(u"Create Table MFTBC(TBCIDO Integer, TBCCOL Text, TBCTYP Integer, TBCKEY Integer, "
                        u"TBCORD Integer, TBCIMK Text, TBCMSK Text, TBCTPC Integer, TBCTPD Integer)");
        project.Execute(u"Create Table MFODB(ODBIDP Integer, ODBTYP Integer, ODBODB Text, ODBDBN Text, ODBOUS Text, "
                        u"ODBOPW Text, ODBOLP Integer, ODBPRT Integer, ODBCST Text, ODBNUM Integer, ODBLTM Text, "
                        u"ODBRTM Text, ODBUAQ Text, ODBNLO Text, ODBPRF Text, ODBPTH Text)");
        // The inserts name no columns, so each value list must follow the column order of its
        // Create Table above. M_SYN gets no row in MFTBC, although ITEMS has that column.
        project.Execute(u"Insert Into MFTAB Values(1, 'ITEMS', 1, '', '')");
        project.Execute(u"Insert Into MFODB Values(1, 1, 'SRV', 'Db', 'sa', '', 0, 0, '', 1, '0', '0', '0', '0', '', '')");
        project.Execute(u"Insert Into MFTBC Values(1, 'ID', 2, 1, 1, '', '', 1, 1), (1, 'NAME', 1, 0, 2, '', '', 1, 1), "
                        u"(1, 'PRICE', 3, 0, 3, '', '', 1, 1)");
        Query data(&m_data);
        data.Execute(u"Create Table ITEMS(ID Integer, NAME Text, PRICE Numeric, M_SYN NVARCHAR(1))");
        m_state.projectDatabase = &m_project;
        m_state.dataDatabase = &m_data;
        m_state.mainProjectName = u"Bench";
        m_state.folders.workingFolder = CString();
    }
    ~TransferHost()
    {
        // The state points at the two database members, so the pointers are cleared before those
        // databases close. The files are deleted only after that.
        m_state.projectDatabase = nullptr;
        m_state.dataDatabase = nullptr;
        m_data.Close();
        m_project.Close();
        // The error_code overload reports a failed delete instead of throwing; an exception
        // leaving a destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    void FillUnsentRows()
    {
        Query data(&m_data);
        data.Execute(u"Begin Transaction");
        // The recursion tests the previous value, so the last step makes 99998 + 1 = 99999 and the
        // rows run from 0 to 99999, exactly kRows. The literal has to change together with kRows.
        // Row 1234 becomes 'Item 1234' with price 234.25.
        data.Execute(u"With Recursive n(i) As (Select 0 Union All Select i + 1 From n Where i < 99999) "
                     u"Insert Into ITEMS Select i, 'Item ' || i, (i % 1000) + 0.25, 'N' From n");
        data.Execute(u"Commit Transaction");
    }

    // The argument is appended as it stands after the table name, so it must bring its own Where
    // keyword; an empty one counts the whole table.
    int64_t Count(const CString& where)
    {
        Query count(&m_data);
        count.Execute(u"Select Count(*) From ITEMS " + where);
        count.MoveFirst();
        return std::atoll(count.GetField(0).ToUtf8().c_str());
    }

    const std::filesystem::path& Folder() const { return m_folder; }
    Database& Data() { return m_data; }
    AppState& State() { return m_state; }

private:
    // Members are initialised in this order: the path, the exchange folders, then the device root
    // set to that path. The constructor body opens the databases by device path, so the root must
    // come before it.
    std::filesystem::path m_folder;
    bool m_created;
    platform::ScopedDeviceRoot m_root;
    Database m_project;
    Database m_data;
    AppState m_state;
};

void BM_TransferExport100k(benchmark::State& state)
{
    TransferHost host;
    host.FillUnsentRows();
    Query reset(&host.Data());
    for (auto _ : state) {
        state.PauseTiming();
        // After a run all rows carry 'Y', so without this reset the next check would pass on old
        // marks.
        reset.Execute(u"Update ITEMS Set M_SYN = 'N'");
        std::filesystem::remove(host.Folder() / "ToPC" / "Bench.QDF");
        state.ResumeTiming();
        SynchronizationDialog holder;
        holder.appState = &host.State();
        holder.silent = true;
        // The count runs only when the export returned 1. The anchor makes the same count inside
        // its timing, so both sides carry that cost.
        if (holder.ExportTable(u"ITEMS", u"") != 1 || host.Count(u"Where M_SYN = 'Y'") != kRows)
            state.SkipWithError("the export did not send every row");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The anchor: the same rows read, written with fwrite as records and marked one by one
// by _ROWID_ inside one transaction.
void BM_TransferExportAnchor100k(benchmark::State& state)
{
    TransferHost host;
    host.FillUnsentRows();
    Query reset(&host.Data());
    const std::filesystem::path path = host.Folder() / "ToPC" / "anchor.QDF";
    for (auto _ : state) {
        state.PauseTiming();
        reset.Execute(u"Update ITEMS Set M_SYN = 'N'");
        std::filesystem::remove(path);
        state.ResumeTiming();
        Query rows(&host.Data());
        // Marking needs a second Query because the first is still walking its result.
        Query marks(&host.Data());
        rows.Execute(u"Select _ROWID_, \"ID\", \"NAME\", \"PRICE\", M_SYN From \"ITEMS\" Where M_SYN = 'N'", true);
        // The file is opened for appending, so the remove above keeps records from piling up over
        // the iterations.
        std::FILE* file = std::fopen(path.c_str(), "ab");
        // Without the surrounding transaction SQLite would commit each of the 100,000 updates on
        // its own.
        marks.Execute(u"Begin Transaction");
        std::string record;
        for (rows.MoveFirst(); !rows.IsEOF(); rows.MoveNext()) {
            // The literal is split after \x02 because the A would otherwise be read as a further
            // hex digit. Field 0 is _ROWID_, so the loop takes fields 1 to 3. Row 7 gives 02, A,
            // 08, ITEMS, 08, 7, 08, Item 7, 08, 7.25, 03 and a line end.
            record = "\x02" "A\x08ITEMS";
            for (int column = 1; column <= 3; ++column)
                record += "\x08" + rows.GetField(column).ToUtf8();
            record += "\x03\r\n";
            std::fwrite(record.data(), 1, record.size(), file);
            marks.ExecuteWithValues(u"Update \"ITEMS\" Set M_SYN = 'Y' Where _ROWID_ = ?", {rows.GetField(0)});
        }
        marks.Execute(u"Commit Transaction");
        std::fclose(file);
        if (host.Count(u"Where M_SYN = 'Y'") != kRows)
            state.SkipWithError("the anchor did not mark every row");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_TransferImport100k(benchmark::State& state)
{
    TransferHost host;
    {
        // The block closes the stream, and so flushes it, before the import reads the file. Its
        // records have the layout the export anchor writes.
        std::ofstream file(host.Folder() / "ToPDA" / "Bench.QDF", std::ios::binary);
        for (int row = 0; row < kRows; ++row)
            file << "\x02" "A\x08ITEMS\x08" << row << "\x08Item " << row << "\x08" << (row % 1000) << ".25\x03\r\n";
    }
    Query reset(&host.Data());
    for (auto _ : state) {
        state.PauseTiming();
        // Rows left from the previous iteration already carry 'Y' and would blur the count below.
        reset.Execute(u"Delete From ITEMS");
        state.ResumeTiming();
        SynchronizationDialog holder;
        holder.appState = &host.State();
        holder.silent = true;
        // The records hold no M_SYN value, so this also checks that the import itself sets the
        // mark.
        if (holder.ImportTransferFile() != 1 || host.Count(u"Where M_SYN = 'Y'") != kRows)
            state.SkipWithError("the import did not bring every row");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_TransferImportShellAnchor100k(benchmark::State& state)
{
    TransferHost host;
    const std::filesystem::path csv = host.Folder() / "rows.csv";
    {
        std::ofstream file(csv, std::ios::binary);
        // The shell fills the table's columns straight from the line, so the 'Y' has to stand in
        // the file as a fourth value.
        for (int row = 0; row < kRows; ++row)
            file << row << ";Item " << row << ";" << (row % 1000) << ".25;Y\n";
    }
    const std::filesystem::path database = host.Folder() / "shell.db";
    // The single quotes keep the inner double quotes and the \n from the command shell, so sqlite3
    // interprets them itself. The -cmd parts run in order before the final Select: the table and
    // the separators must be in place before .import.
    const std::string command = "sqlite3 '" + database.string() +
                                "' -cmd 'Create Table ITEMS(ID Integer, NAME Text, PRICE Numeric, M_SYN NVARCHAR(1))' "
                                "-cmd '.separator \";\" \"\\n\"' -cmd '.import \"" + csv.string() +
                                "\" ITEMS' 'Select Count(*) From ITEMS'";
    RunShellImport(state, database, command, kRows);
}

}  // namespace

// Wall time is used for all four, since CPU time of this process would leave out the work of the
// sqlite3 child.
BENCHMARK(BM_TransferExport100k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransferExportAnchor100k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransferImport100k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransferImportShellAnchor100k)->Unit(benchmark::kMillisecond)->UseRealTime();
