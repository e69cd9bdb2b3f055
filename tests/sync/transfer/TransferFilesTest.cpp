// The table export and the transfer-file import on a fixture project's data database:
// batches of 100 records, the length check after a short write, values the format cannot
// carry, damaged and hostile incoming files (the data compared before and after), and the
// rules of received values.
#include "TransferTestSupport.h"

#include "platform/ui/MessageBox.h"
#include "runtime/Query.h"

#include "platform/FileSystem.h"
#include "platform/StorageCommit.h"
#include "support/BuildPaths.h"
#include "support/Tools.h"

#include <sqlite3.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>

namespace sync_transfer_test {
namespace {

std::atomic<int> g_writes{0};
std::vector<std::string> g_written;

// Counts and keeps each write, then writes as fwrite does.
size_t RecordingWrite(const void* bytes, size_t count, std::FILE* file)
{
    ++g_writes;
    g_written.emplace_back(static_cast<const char*>(bytes), count);
    return std::fwrite(bytes, 1, count, file);
}

// A storage that silently loses the last byte of every write.
size_t LosingWrite(const void* bytes, size_t count, std::FILE* file)
{
    std::fwrite(bytes, 1, count > 0 ? count - 1 : 0, file);
    return count;
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The order of what reaches storage: each write, each sync of the file, each commit of
// the data database (where the rows' marks become lasting).
std::vector<std::string> g_events;

size_t NotedWrite(const void* bytes, size_t count, std::FILE* file)
{
    g_events.push_back("write");
    return std::fwrite(bytes, 1, count, file);
}

bool NotedSync(std::FILE* file)
{
    const bool synced = platform::CommitFileToStorage(file);
    g_events.push_back("sync");
    return synced;
}

int NotedCommit(void*)
{
    g_events.push_back("mark");
    return 0;
}

// The process ends here, right after the second batch of rows reached storage and before
// any of the run's marks did: a power cut at the worst moment.
std::atomic<int> g_syncsBeforeKill{0};
bool SyncThenDie(std::FILE* file)
{
    const bool synced = platform::CommitFileToStorage(file);
    if (--g_syncsBeforeKill == 0)
        ::raise(SIGKILL);
    return synced;
}

class TransferFiles : public TransferTest {
protected:
    // No savepoint is left open on the data database: the connection is back in
    // autocommit, so a plain commit has nothing to commit.
    void ExpectNoTransactionOpen()
    {
        Query query(&data);
        EXPECT_FALSE(query.Execute(u"Commit Transaction")) << "a transaction stayed open";
    }

    void SetUp() override
    {
        TransferTest::SetUp();
        AddShopTables();
        g_writes = 0;
        g_written.clear();
    }

    void AddOrders(int count, int controlRow = -1)
    {
        for (int i = 1; i <= count; ++i) {
            const std::string customer = i == controlRow ? "bad\x03" "value" : "Customer " + std::to_string(i);
            ASSERT_TRUE(project.InsertDataRow(u"Orders", {{u"ONUM", IntToString(i)},
                                                          {u"CUST", CString::FromUtf8(customer)},
                                                          {u"ODATE", u"20240131"},
                                                          {u"M_SYN", u"N"}}));
        }
    }
};

TEST_F(TransferFiles, TwoHundredFiftyRowsGoInThreeBatchesAfterTheTableRecord)
{
    AddOrders(250);
    Open();
    transfer_file::SetTransferWriteFunction(RecordingWrite);
    auto holder = Holder();
    ASSERT_EQ(holder->ExportTable(u"Orders", u"1"), 1) << holder->errorMessage.ToUtf8();
    ASSERT_EQ(g_written.size(), 4u);
    EXPECT_EQ(g_written[0].substr(0, 2), "\x02T");
    EXPECT_EQ(Occurrences(g_written[1], "\x02" "A"), 100u);
    EXPECT_EQ(Occurrences(g_written[2], "\x02" "A"), 100u);
    EXPECT_EQ(Occurrences(g_written[3], "\x02" "A"), 50u);
    EXPECT_EQ(Marks(u"Orders"), std::string(250, 'Y'));
    EXPECT_EQ(holder->recordCounter, 250);
    EXPECT_EQ(state.folders.exportFile, CString(u"\\QClient\\ToPC\\Shop.QDF"));
    std::string all;
    for (const std::string& piece : g_written)
        all += piece;
    EXPECT_EQ(ReadBytes(Outgoing()), all);
    EXPECT_NE(all.find("\x02" "A\x08" "Orders\x08" "7\x08" "Customer 7\x08" "31/01/2024\x03\r\n"), std::string::npos);

    // A second run finds nothing unsent: the table record alone is appended behind.
    ASSERT_EQ(holder->ExportTable(u"Orders", u"1"), 1);
    EXPECT_EQ(ReadBytes(Outgoing()), all + g_written[0]);
}

// A storage that loses bytes while reporting them written is caught by the length check:
// every row of the table is unsent again, though its records reached the file.
TEST_F(TransferFiles, AShortWriteFailsTheLengthCheckAndLeavesEveryRowUnsent)
{
    AddOrders(250);
    Open();
    transfer_file::SetTransferWriteFunction(LosingWrite);
    auto holder = Holder();
    EXPECT_EQ(holder->ExportTable(u"Orders", u""), 0);
    EXPECT_EQ(holder->errorCode, -508);
    EXPECT_EQ(holder->errorLocation, CString(u"3.94"));
    const std::string message = holder->errorMessage.ToUtf8();
    EXPECT_EQ(message.find("Error creating export file! Error validating size after write operation on file: "
                           "\\QClient\\ToPC\\Shop.QDF\r\nInitial size: 0\r\nNumber of bytes written: "),
              0u)
        << message;
    EXPECT_EQ(Marks(u"Orders"), std::string(250, 'N'));
    ExpectNoTransactionOpen();
}

// A row is marked sent only once its record is on storage: every batch is written and
// synced before the commit that makes its marks last. Before, the file was only flushed,
// so a power cut could keep the marks and lose the records.
TEST_F(TransferFiles, RowsAreMarkedOnlyAfterTheirRecordsAreSynced)
{
    AddOrders(250);
    Open();
    g_events.clear();
    transfer_file::SetTransferWriteFunction(NotedWrite);
    transfer_file::SetTransferSyncFunction(NotedSync);
    sqlite3_commit_hook(data.Handle(), NotedCommit, nullptr);
    auto holder = Holder();
    const int exported = holder->ExportTable(u"Orders", u"1");
    sqlite3_commit_hook(data.Handle(), nullptr, nullptr);
    transfer_file::SetTransferSyncFunction(nullptr);
    ASSERT_EQ(exported, 1) << holder->errorMessage.ToUtf8();
    EXPECT_EQ(g_events, (std::vector<std::string>{"write", "sync", "write", "sync", "write", "sync", "write", "sync",
                                                  "mark"}));
    EXPECT_EQ(Marks(u"Orders"), std::string(250, 'Y'));
}

// A run killed after some batches reached the file and before their marks did, then run
// again: the server, which applies row records by key, receives every row, none lost,
// each once; the file stays readable record by record.
TEST_F(TransferFiles, ARunKilledBetweenWriteAndMarkLosesNoRow)
{
    AddOrders(250);
    Open();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        g_syncsBeforeKill = 2;  // the table record, then the first hundred rows
        transfer_file::SetTransferSyncFunction(SyncThenDie);
        auto holder = Holder();
        holder->ExportTable(u"Orders", u"1");
        ::_exit(0);  // not reached when the kill came
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed: " << status;
    EXPECT_EQ(Marks(u"Orders"), std::string(250, 'N')) << "no mark outlived the records it stands for";

    auto holder = Holder();
    ASSERT_EQ(holder->ExportTable(u"Orders", u"1"), 1) << holder->errorMessage.ToUtf8();
    EXPECT_EQ(Marks(u"Orders"), std::string(250, 'Y'));

    // The server's reading: every record whole, row records applied by their key.
    const std::filesystem::path scratch = Host("scratch.QDF");
    std::filesystem::copy_file(Outgoing(), scratch);
    const auto read = testing_support::RunTool({"python3", testing_support::build_paths::qclient_transfer_reader, "qdf",
                                                scratch.string()},
                                               {}, testing_support::ToolErrors::kSeparate);
    ASSERT_EQ(read.exitCode, 0) << read.output;
    std::map<std::string, std::string> byKey;
    std::istringstream lines(read.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("A\t", 0) != 0)
            continue;
        const size_t key = line.find('\t', 2) + 1;
        byKey[line.substr(key, line.find('\t', key) - key)] = line;
    }
    ASSERT_EQ(byKey.size(), 250u);
    for (int i = 1; i <= 250; ++i)
        EXPECT_EQ(byKey[std::to_string(i)],
                  "A\tOrders\t" + std::to_string(i) + "\tCustomer " + std::to_string(i) + "\t31/01/2024");
}

// A value that holds a control byte of the format would split its record: the table fails
// before the batch that holds it is written, and that batch's rows stay unsent.
TEST_F(TransferFiles, AValueWithAControlByteFailsItsBatchWithTheTableAndRowNamed)
{
    AddOrders(150, 120);
    Open();
    auto holder = Holder();
    EXPECT_EQ(holder->ExportTable(u"Orders", u""), 0);
    EXPECT_EQ(holder->errorCode, -508);
    EXPECT_EQ(holder->errorLocation, CString(u"3.17"));
    EXPECT_EQ(holder->errorMessage,
              CString(u"Error creating export file! The value of the column CUST of the table Orders at _ROWID_ 120 "
                      u"holds a control character that a transfer file cannot carry"));
    EXPECT_EQ(Marks(u"Orders"), std::string(100, 'Y') + std::string(50, 'N'));
    const std::string file = ReadBytes(Outgoing());
    EXPECT_EQ(Occurrences(file, "\x02" "A"), 100u);
    EXPECT_EQ(file.find("bad"), std::string::npos);
}

TEST_F(TransferFiles, TablesOutsideTheProjectWriteNothingAndSucceed)
{
    AddOrders(3);
    Open();
    auto holder = Holder();
    for (const char16_t* table : {u"Nope", u"Orders' Or '1'='1", u"Orders\" --"}) {
        SCOPED_TRACE(CString(table).ToUtf8());
        EXPECT_EQ(holder->ExportTable(table, u""), 1) << holder->errorMessage.ToUtf8();
        EXPECT_EQ(ReadBytes(Outgoing()), "");
    }
    EXPECT_EQ(Marks(u"Orders"), "NNN");
}

TEST_F(TransferFiles, EmptyNumbersAreWrittenAsZeroAndStayEmpty)
{
    ASSERT_TRUE(project.InsertDataRow(u"Lines", {{u"LKEY", u"A1"}, {u"QTY", u""}, {u"M_SYN", u"N"}}));
    Open();
    auto holder = Holder();
    ASSERT_EQ(holder->ExportTable(u"Lines", u"0"), 1);
    EXPECT_NE(ReadBytes(Outgoing()).find("\x02" "A\x08Lines\x08" "A1\x08" "0\x03\r\n"), std::string::npos);
    EXPECT_EQ(project.QueryData(u"Select QTY, M_SYN From Lines"), (Rows{{u"", u"Y"}}));
}

// ---- Parameter files ----------------------------------------------------------------------

TEST_F(TransferFiles, TheParameterFileDescribesEveryReceivedTableOfTheList)
{
    ASSERT_TRUE(project.Insert(u"MFODB", {{u"ODBIDP", u"2"},   {u"ODBTYP", u"2"},   {u"ODBODB", u"SRV2"},
                                          {u"ODBDBN", u"Db2"}, {u"ODBOUS", u"u"},   {u"ODBOPW", u"55555"},
                                          {u"ODBOLP", u"7"},   {u"ODBPRT", u"abc"}, {u"ODBCST", u"cs"},
                                          {u"ODBLTM", u"1"},   {u"ODBRTM", u"0"},   {u"ODBUAQ", u"1"},
                                          {u"ODBNLO", u"1"},   {u"ODBPRF", u"dbo"}}));
    AddSyncTable(3, u"Remote2", {{u"K1", 1, true}, {u"V", 2}});
    project.QueryProject(u"Update MFTAB Set TABIDP = 2, TABFLT = ?, TABFVR = '3.0' Where TABIDO = 3", {u"\"V > 1\""});
    AddSyncTable(4, u"Quiet", {{u"Q", 1, true, true, false}});
    Open();
    auto holder = Holder();
    // Filter flag 0 leaves the stored filter out; an empty name and a table without
    // received columns give no line.
    holder->importTables = Fields(u"Remote2§1§0¦§1§1¦Quiet§0§1¦Lines§0");
    ASSERT_TRUE(holder->CreateParameterFile()) << holder->errorMessage.ToUtf8();
    EXPECT_EQ(ReadBytes(Host("QClient/ToPC/QDriverProject.QDR")), "Shop");
    EXPECT_EQ(ReadBytes(Host("QClient/ToPC/Shop.QDD")),
              "\x02Remote2\x08" "1\x08" "2\x08" "7\x08SRV2\x08" "0\x08" "Db2\x08u\x08" "55555\x08" "cs\x08" "1\x08"
              "0\x08" "2\x08Select \"K1\", \"V\" From dbo.\"Remote2\"(nolock)\x03\r\n"
              "\x02Lines\x08" "0\x08" "1\x08SRV1\x08StockDb\x08sa\x08" "0831209876\x08" "0\x08" "1\x08" "2\x08"
              "Select \"LKEY\", \"QTY\" From dbo.\"Lines\"\x03\r\n");

    holder->importTables = Fields(u"Lines¦Orders' Or '1'='1");
    EXPECT_FALSE(holder->CreateParameterFile());
    EXPECT_EQ(holder->errorCode, -407);
    EXPECT_EQ(holder->errorLocation, CString(u"3.2"));

    holder->importTables = u"";
    EXPECT_TRUE(holder->CreateParameterFile());
    EXPECT_EQ(ReadBytes(Host("QClient/ToPC/Shop.QDD")), "");
}

// ---- Received files -----------------------------------------------------------------------

TEST_F(TransferFiles, ReceivedFilesFollowTheRoutesAloneWhenThereAreAny)
{
    Open();
    std::filesystem::create_directories(Host("QClient/Images"));
    WriteBytes(Host("QClient/ToPDA/IMG_a.png"), "png");
    WriteBytes(Host("QClient/ToPDA/IMG_"), "no name");
    WriteBytes(Host("QClient/ToPDA/#01readme.txt"), "readme");
    WriteBytes(Host("QClient/Images/a.png"), "old png");
    state.receivedFileRoutes.Set(u"IMG_", u"\\QClient\\Images");
    ui::ClearMessageBoxScript();
    ui::TakeMessageBoxLog();
    ui::QueueMessageBoxAnswer(0);
    auto holder = Holder();
    EXPECT_EQ(holder->MoveReceivedFiles(), 0) << "a name was refused";
    EXPECT_EQ(ReadBytes(Host("QClient/Images/a.png")), "png");
    EXPECT_EQ(ReadBytes(Host("QClient/ToPDA/IMG_")), "no name");
    EXPECT_EQ(ReadBytes(Host("QClient/ToPDA/#01readme.txt")), "readme") << "no naming rule with routes";
    EXPECT_EQ(ui::TakeMessageBoxLog().size(), 1u);
}

// A move that fails (here into a folder that does not exist) stops the moving and loses
// nothing: the received file stays, the target is untouched.
TEST_F(TransferFiles, AFailedMoveIsReportedAndStopsTheMoving)
{
    Open();
    WriteBytes(Host("QClient/ToPDA/#Missing#b"), "b");
    WriteBytes(Host("QClient/ToPDA/#Sub#c"), "c");
    std::filesystem::create_directories(Host("QClient/Sub"));
    ui::ClearMessageBoxScript();
    ui::TakeMessageBoxLog();
    ui::QueueMessageBoxAnswer(0);
    auto holder = Holder();
    EXPECT_EQ(holder->MoveReceivedFiles(), 0);
    EXPECT_EQ(ReadBytes(Host("QClient/ToPDA/#Missing#b")), "b");
    EXPECT_EQ(ReadBytes(Host("QClient/ToPDA/#Sub#c")), "c");
    const auto boxes = ui::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.Find(u"Error renaming file \"\\QClient\\ToPDA\\#Missing#b\" to \"\\QClient\\Missing\\b\"!\r\n"), 0)
        << boxes[0].text.ToUtf8();
}

// ---- Import -------------------------------------------------------------------------------

class TransferImport : public TransferFiles {
protected:
    void SetUp() override
    {
        TransferFiles::SetUp();
        ASSERT_TRUE(project.InsertDataRow(u"Lines", {{u"LKEY", u"L1"}, {u"QTY", u"1.5"}, {u"M_SYN", u"N"}}));
        ASSERT_TRUE(project.InsertDataRow(
            u"Orders", {{u"ONUM", u"1"}, {u"CUST", u"Old"}, {u"ODATE", u"20200101"}, {u"NOTE", u"n"}, {u"M_SYN", u"N"}}));
    }

    // Imports the bytes as the incoming file.
    int Import(const std::string& bytes, SynchronizationDialog& holder)
    {
        WriteBytes(Incoming(), bytes);
        return holder.ImportTransferFile();
    }
};

TEST_F(TransferImport, ClearAndRowRecordsAreAppliedWithDatesByMaskAndApostrophes)
{
    Open();
    auto holder = Holder();
    const std::string file = Record('T', {"Orders", "", "1"}) + Record('K', {"Lines"}) +
                             Record('A', {"Lines", "X9", ".5"}) + Record('a', {"Lines", "X8", ""}) +
                             Record('A', {"Orders", "1", "D'Arcy", "02/03/2025", "surplus"}) + "stray\r\n" +
                             "\x02Z" + "no separator" + Record('Q', {"Orders", "5"}) +
                             Record('A', {"Orders", "2", "Zoë", ""});
    ASSERT_EQ(Import(file, *holder), 1) << holder->errorMessage.ToUtf8();
    EXPECT_EQ(holder->recordCounter, 5);
    EXPECT_EQ(project.QueryData(u"Select LKEY, QTY, M_SYN From Lines Order By LKEY"),
              (Rows{{u"X8", u"0", u"Y"}, {u"X9", u"0.5", u"Y"}}));
    // The whole row is replaced: NOTE, which the server does not send, takes its default.
    EXPECT_EQ(project.QueryData(u"Select ONUM, CUST, ODATE, Coalesce(NOTE, ''), M_SYN From Orders Order By ONUM"),
              (Rows{{u"1", u"D'Arcy", u"20250302", u"", u"Y"}, {u"2", u"Zoë", u"", u"", u"Y"}}));
    EXPECT_EQ(state.folders.transferFile, CString(u"\\QClient\\ToPDA\\Shop.QDF"));
    EXPECT_TRUE(state.folders.transferPackageFile.IsEmpty());
}

// Another connection reads the data database inside a transaction, so the import's
// release cannot take its lock: the import fails, nothing of it stays applied, and no
// savepoint or transaction is left open on the program's connection.
TEST_F(TransferImport, AReleaseBlockedByAReaderUndoesTheImportAndLeavesNothingOpen)
{
    Open();
    auto holder = Holder();
    project.QueryData(u"Begin");
    project.QueryData(u"Select count(*) From Orders");
    const int result = Import(Record('A', {"Orders", "9", "Blocked", ""}), *holder);
    project.QueryData(u"Commit");
    EXPECT_EQ(result, 0);
    EXPECT_NE(holder->errorMessage.Find(u"locked"), -1) << holder->errorMessage.ToUtf8();
    EXPECT_EQ(project.QueryData(u"Select ONUM From Orders Order By ONUM"), (Rows{{u"1"}}));
    Query check(state.dataDatabase);
    EXPECT_TRUE(check.BeginTransaction(CString())) << "no transaction is left open: " << check.errorText.ToUtf8();
    EXPECT_TRUE(check.CommitTransaction(CString()));
}

TEST_F(TransferImport, NoIncomingFileAndAnEmptyFileSucceed)
{
    Open();
    auto holder = Holder();
    EXPECT_EQ(holder->ImportTransferFile(), 1);
    EXPECT_EQ(holder->recordCounter, 0);
    EXPECT_EQ(Import("", *holder), 1);
    EXPECT_EQ(Import("\r\n\r\n", *holder), 1);
}

// A damaged file changes nothing, wherever it was cut: the records before the cut are
// undone with the rest.
TEST_F(TransferImport, DamagedFilesReportWhereTheyEndAndChangeNothing)
{
    const std::string good = Record('K', {"Lines"}) + Record('A', {"Orders", "7", "New", "01/01/2024"});
    struct Case {
        std::string tail;
        const char16_t* location;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"\x02", u"3.27", "Unable to read record operation!"},
        {"\x02" "A", u"3.28", "Unable to read separator between the operation and the table name."},
        {"\x02" "A\x08Ord", u"3.29", "Unable to read name of the table."},
        {"\x02" "A\x08Orders\x08" "8\x08Half", u"3.31", "Unable to read the values of the fields."},
        // A record that ends before its last value: its next record is not taken as values.
        {Record('A', {"Orders", "8", "Short"}) + Record('A', {"Orders", "9", "x", "01/01/2024"}), u"3.31",
         "Unable to read the values of the fields."},
    };
    Open();
    const std::string before = Dump({u"Orders", u"Lines"});
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.location).ToUtf8());
        auto holder = Holder();
        EXPECT_EQ(Import(good + c.tail, *holder), 0);
        EXPECT_EQ(holder->errorCode, -507);
        EXPECT_EQ(holder->errorLocation, CString(c.location));
        EXPECT_EQ(holder->errorMessage.ToUtf8(), std::string("Error reading synchronization file! ") + c.message);
        EXPECT_EQ(Dump({u"Orders", u"Lines"}), before);
    }
    ExpectNoTransactionOpen();
}

TEST_F(TransferImport, RowsOfTwoTablesInterleavedRecordByRecordAllArrive)
{
    Open();
    auto holder = Holder();
    const std::string file = Record('A', {"Orders", "3", "c", ""}) + Record('A', {"Lines", "M", "2"}) +
                             Record('A', {"Orders", "4", "d", "05/06/2024"}) + Record('A', {"Lines", "N", "-1e2"});
    ASSERT_EQ(Import(file, *holder), 1) << holder->errorMessage.ToUtf8();
    EXPECT_EQ(holder->recordCounter, 4);
    EXPECT_EQ(project.QueryData(u"Select ONUM, ODATE, M_SYN From Orders Where ONUM > 2 Order By ONUM"),
              (Rows{{u"3", u"", u"Y"}, {u"4", u"20240605", u"Y"}}));
    EXPECT_EQ(project.QueryData(u"Select LKEY, QTY From Lines Where LKEY In ('M', 'N') Order By LKEY"),
              (Rows{{u"M", u"2"}, {u"N", u"-100"}}));
}

// Nothing read from the file becomes SQL text: each hostile record fails as its statement
// would and the whole file is undone.
// A number of 30,000 digits goes through the number check in one pass, and a text of
// 9,000,000 "é" (18,000,000 bytes in UTF-8) is stored whole: the rows around them arrive.
TEST_F(TransferImport, LongDigitRunsAndLongTextsArriveWithTheRowsAroundThem)
{
    Open();
    auto holder = Holder();
    std::string wide;
    wide.reserve(18'000'000);
    for (int i = 0; i < 9'000'000; ++i)
        wide += "\xC3\xA9";
    const std::string file = Record('A', {"Lines", "D1", std::string(30000, '9')}) +
                             Record('A', {"Orders", "7", wide, ""}) + Record('A', {"Lines", "D2", "2"});
    wide.clear();
    ASSERT_EQ(Import(file, *holder), 1) << holder->errorMessage.ToUtf8().substr(0, 300);
    EXPECT_EQ(project.QueryData(u"Select LKEY, QTY > 1e300 From Lines Where LKEY Like 'D%' Order By LKEY"),
              (Rows{{u"D1", u"1"}, {u"D2", u"0"}}));
    EXPECT_EQ(project.QueryData(u"Select length(CUST), CUST = replace(hex(zeroblob(9000000)), '00', 'é') "
                                u"From Orders Where ONUM = 7"),
              (Rows{{u"9000000", u"1"}}));
}

// A value past the cap on texts is refused at the byte that passes it, and the whole file
// is undone; a value that is no number is quoted in the message by its first characters
// only. Before, a text of 20,000,000 characters was stored, and a message quoted the
// whole value (20,000,140 characters).
TEST_F(TransferImport, ValuesPastTheCapAreRefusedAndMessagesQuoteThemShort)
{
    struct Case {
        const char* name;
        std::string record;
        int32_t code;
        const char16_t* location;
        std::string message;
    };
    const std::string wide(20'000'000, 'x');
    const std::vector<Case> cases = {
        {"a text past the cap", Record('A', {"Orders", "7", wide, "01/01/2024"}), -9996, u"3.31",
         "Text too long! A text holds at most 16777216 characters."},
        {"a long value that is no number", Record('A', {"Lines", "Z", "1" + std::string(5'000'000, 'q')}), -103,
         u"3.32",
         "Error inserting new record in database\r\nThe value \"1" + std::string(63, 'q') +
             "...\" of the column QTY of the table Lines is not a number"},
    };
    Open();
    const std::string before = Dump({u"Orders", u"Lines"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto holder = Holder();
        EXPECT_EQ(Import(Record('K', {"Lines"}) + c.record, *holder), 0);
        EXPECT_EQ(holder->errorCode, c.code);
        EXPECT_EQ(holder->errorLocation, CString(c.location));
        EXPECT_EQ(holder->errorMessage.ToUtf8().substr(0, 1000),
                  "Error reading synchronization file! " + c.message);
        EXPECT_EQ(Dump({u"Orders", u"Lines"}), before);
    }
    ExpectNoTransactionOpen();
}

TEST_F(TransferImport, HostileRecordsAreRefusedAndChangeNothing)
{
    struct Case {
        std::string record;
        int32_t code;
        const char16_t* location;
    };
    const std::vector<Case> cases = {
        {Record('A', {"Orders", "1); Drop Table Orders; --", "x", "01/01/2024"}), -103, u"3.32"},
        {Record('A', {"Lines", "Y", "1 Or 1=1"}), -103, u"3.32"},
        {Record('A', {"Orders\"; Drop Table \"Lines", "1", "x", "01/01/2024"}), -103, u"3.32"},
        {Record('A', {"MFTAB", "1"}), -103, u"3.32"},
        {Record('K', {"Lines\"; Drop Table \"Orders"}), -103, u"3.33"},
        {Record('K', {"sqlite_master"}), -103, u"3.33"},
    };
    Open();
    const std::string before = Dump({u"Orders", u"Lines"});
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.location).ToUtf8());
        auto holder = Holder();
        EXPECT_EQ(Import(Record('K', {"Lines"}) + c.record, *holder), 0);
        EXPECT_EQ(holder->errorCode, c.code);
        EXPECT_EQ(holder->errorLocation, CString(c.location)) << holder->errorMessage.ToUtf8();
        EXPECT_EQ(Dump({u"Orders", u"Lines"}), before);
    }
    EXPECT_EQ(project.QueryData(u"Select Count(*) From sqlite_master Where name In ('Orders', 'Lines')"),
              (Rows{{u"2"}}));
    ExpectNoTransactionOpen();
}

}  // namespace
}  // namespace sync_transfer_test
