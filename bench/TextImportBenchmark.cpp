// The delimited text import of 100,000 rows from one file into an unkeyed data database,
// beside the sqlite3 shell's .import of the same file into a table of the file's columns
// on the same disk (a child process, its start-up included). Each run starts from an
// empty table.
#include "actions/ExecutionContext.h"
#include "commands/dataexchange/TextImport.h"
#include "runtime/ErrorRecord.h"
#include "runtime/Query.h"
#include "support/BenchPage.h"
#include "support/ShellImport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kRows = 100000;

// The project tables the import reads and the file of rows it imports.
class ImportHost : public BenchDataHost {
public:
    ImportHost() : BenchDataHost("import")
    {
        AddImportCatalog();
        std::ofstream file(Folder() / "rows.csv", std::ios::binary);
        for (int row = 0; row < kRows; ++row)
            file << row << ";Item " << row << ";" << (row % 1000) << ".25\n";
    }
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
    BenchPage page(&host);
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
    RunShellImport(state, database, command, kRows);
}

}  // namespace

BENCHMARK(BM_TextImport100k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteShellImport100k)->Unit(benchmark::kMillisecond)->UseRealTime();
