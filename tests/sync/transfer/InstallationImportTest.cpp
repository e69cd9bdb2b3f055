// The transfer-file import of an installation on a fixture project's data database: rows
// stored with 'Y', bad records logged to the list and \LogSinc.txt and skipped, damaged
// files rolled back, tables outside MFTAB left alone, and a cancel through the dialog's
// button that keeps the stored rows but reports a failure.
#include "TransferTestSupport.h"

#include "platform/ui/ListView.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "sync/transfer/DataTransfer.h"

namespace sync_transfer_test {
namespace {

// Adds no message handling of its own. The cancel test posts its command to this window and relies
// on the import to take it from the queue.
class LogDialog : public ui::Window {};

// Runs imports into a table T that already holds one row, z, marked 'N'. Imported rows are marked
// 'Y', so the row dump shows which rows came from the file and whether the old one survived.
class InstallationImportTest : public TransferTest {
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        project.AddDataTable(1, u"T", {{u"A", 1, u"10", u"0", true}, {u"B", 2}});
        project.QueryProject(u"Update MFTBC Set TBCTPD = 1");
        ASSERT_TRUE(project.InsertDataRow(u"T", {{u"A", u"z"}, {u"B", u"1"}, {u"M_SYN", u"N"}}));
        ASSERT_TRUE(dialog.Create(u"LogDialog", u"", ui::WS_POPUP, ui::RECT{0, 0, 240, 320}, ui::HWND(), 0));
        ASSERT_TRUE(list.Create(ui::LVS_REPORT, ui::RECT{0, 0, 240, 200}, dialog.GetSafeHwnd(), 1105));
        ui::LVCOLUMN column;
        column.mask = ui::LVCF_WIDTH;
        column.cx = 200;
        list.SendMessage(ui::LVM_INSERTCOLUMN, 0, reinterpret_cast<ui::LPARAM>(&column));
        Open();
        state.folders.syncLogFile = u"\\QClient\\LogSinc.txt";
        // The same file the tests write through Host("QClient/ToPDA/Pack.QDF"). SetUp does not
        // create it, so a test that writes none runs the import without a file.
        state.folders.transferFile = u"\\QClient\\ToPDA\\Pack.QDF";
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the list is a child of the dialog, and the
        // base fixture was set up first.
        list.DestroyWindow();
        dialog.DestroyWindow();
        ui::ClearMessageBoxScript();
        TransferTest::TearDown();
    }

    struct Outcome {
        bool result;
        bool errorFlag;
        std::string messages;
        std::string lines;
    };
    // Runs one import with a new DataTransfer, so an error flag cannot carry over from an earlier
    // run. It does not empty the list first: a test that imports more than once has to do that
    // itself.
    Outcome Import()
    {
        // Four answers are more than any case here needs, so an unexpected box shows up in the
        // messages instead of waiting for a click. The unused ones are cleared after the run.
        for (int i = 0; i < 4; ++i)
            ui::QueueMessageBoxAnswer(ui::IDOK);
        DataTransfer transfer(&list, &dialog);
        transfer.appState = &state;
        Outcome outcome;
        outcome.result = transfer.ImportTransferFile(state.projectDatabase, state.dataDatabase);
        outcome.errorFlag = transfer.errorFlag;
        for (const auto& box : ui::TakeMessageBoxLog())
            outcome.messages += box.text.ToUtf8() + "\n";
        ui::ClearMessageBoxScript();
        for (int i = 0; i < list.GetItemCount(); ++i)
        {
            char16_t buffer[200] = {};
            ui::LVITEM item;
            item.pszText = buffer;
            // The size counts characters, including the terminating zero, so up to 199 characters
            // of a line are read.
            item.cchTextMax = 200;
            list.SendMessage(ui::LVM_GETITEMTEXT, static_cast<ui::WPARAM>(i), reinterpret_cast<ui::LPARAM>(&item));
            outcome.lines += CString(buffer).ToUtf8() + "\n";
        }
        return outcome;
    }
    std::string Rows()
    {
        // Sorted by A so that the text does not depend on the order of storing; one imported row
        // and the old one give "[a][5][Y][z][1][N]".
        std::string text;
        for (const auto& row : project.QueryData(u"Select A, B, M_SYN From T Order By A"))
            text += Describe(row);
        return text;
    }

    LogDialog dialog;
    ui::ListViewControl list;
};

TEST_F(InstallationImportTest, RecordsOfTheFile)
{
    // The two flags are independent. A refused record is skipped and gives result true with
    // errorFlag true; a file that breaks off inside a record gives false and false, and its
    // earlier rows are undone. lastLine is only searched for among the list's lines, not compared
    // with the last one.
    struct Case {
        const char* name;
        std::string file;
        bool result;
        bool errorFlag;
        std::string rows;
        std::string syncLog;
        std::string messages;
        std::string lastLine;
    };
    // The second record uses a small 'a' and "t", and its row is expected in T all the same:
    // neither the letter nor the table name depends on case.
    const std::string good = Record('A', {"T", "a", "5"}) + Record('a', {"t", "b", "6"});
    // Some literals below are split, as in "\x02" "A", because a hex escape takes in every hex
    // digit that follows: "\x02A" would be the single character 0x2A. The space at the end of
    // "File successfully integrated " belongs to the text, since the search below adds a line
    // break right after it.
    const std::vector<Case> cases = {
        {"rows stored as sent", good, true, false, "[a][5][Y][b][6][Y][z][1][N]", "", "",
         "File successfully read"},
        {"file ending at a record's last byte", good.substr(0, good.size() - 2), true, false,
         "[a][5][Y][b][6][Y][z][1][N]", "", "", "File successfully integrated "},
        {"empty file", "", true, false, "[z][1][N]", "", "", "File successfully integrated "},
        // A number column with a text: the record is refused, the rest stored.
        {"value not a number", Record('A', {"T", "a", "5 or 1=1"}) + Record('A', {"T", "b", "6"}), true, true,
         "[b][6][Y][z][1][N]", "Error inserting record in T:('a', 5 or 1=1, 'Y')\r\n", "",
         "File successfully read"},
        // Only the project's tables are written, whatever the file names.
        {"table outside the project", Record('A', {"sqlite_master", "x"}) + Record('A', {"T", "b", "6"}), true, true,
         "[b][6][Y][z][1][N]", "Error inserting record in sqlite_master:('Y')\r\n", "", "File successfully read"},
        {"clear record", Record('K', {"T"}) + Record('A', {"T", "b", "6"}), true, false, "[b][6][Y]", "", "",
         "File successfully read"},
        {"clear record of a table outside the project", Record('K', {"MFTAB"}), true, true, "[z][1][N]",
         "Error deleting records of MFTAB\r\n", "", "File successfully read"},
        {"clear record not ended", "\x02K\x08T\x08\x03\r\n", true, false, "[z][1][N]", "",
         "Unable to find the character of the end of the line.\n", "File successfully read"},
        {"no separator after the letter", "\x02" "AxT\x08" "a\x08" "5\x03\r\n" + Record('A', {"T", "b", "6"}), true,
         true, "[b][6][Y][z][1][N]",
         "Error reading file. Unable to read separator between the operation and the table name.", "",
         "File successfully read"},
        {"record ending one field early", Record('A', {"T", "a", "5"}) + Record('A', {"T", "b"}), false, false,
         "[z][1][N]", "Error reading file. Unable to read the values of the fields!",
         "Error reading file. Unable to read the values of the fields!\n",
         "Error reading file. Unable to read the values of the fields!"},
        {"file cut after the letter", Record('A', {"T", "a", "5"}) + "\x02" "A", false, false, "[z][1][N]",
         "Error reading file. Unable to read separator between the operation and the table name.",
         "Error reading file. Unable to read separator between the operation and the table name.\n",
         "Error reading file. Unable to read separator between the operation and the table name."},
        // The end before the table name and inside it are told apart.
        {"file cut before the table name", Record('A', {"T", "a", "5"}) + "\x02" "A\x08", false, false, "[z][1][N]",
         "Error reading file. Unable to read name of the table.",
         "Error reading file. Unable to read name of the table.\n",
         "Error reading file. Unable to read name of the table."},
        {"file cut inside the table name", Record('A', {"T", "a", "5"}) + "\x02" "A\x08" "Ta", false, false,
         "[z][1][N]", "Error reading file. Unable to finish reading name of the table.",
         "Error reading file. Unable to finish reading name of the table.\n",
         "Error reading file. Unable to finish reading name of the table."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from the row z alone; the clear record, for one, removes even
        // that row.
        project.QueryData(u"Delete From T");
        ASSERT_TRUE(project.InsertDataRow(u"T", {{u"A", u"z"}, {u"B", u"1"}, {u"M_SYN", u"N"}}));
        // The log is appended to, so without this a case would also read the errors of the cases
        // before it.
        std::filesystem::remove(Host("QClient/LogSinc.txt"));
        list.SendMessage(ui::LVM_DELETEALLITEMS);
        WriteBytes(Host("QClient/ToPDA/Pack.QDF"), c.file);
        const Outcome outcome = Import();
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.errorFlag, c.errorFlag);
        EXPECT_EQ(outcome.messages, c.messages);
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(ReadBytes(Host("QClient/LogSinc.txt")), c.syncLog);
        // rfind with position 0 can match only at the very start, so this tests that the heading
        // is the first line.
        EXPECT_EQ(outcome.lines.rfind("Integrating second synchronization file ...\n", 0), 0u) << outcome.lines;
        EXPECT_NE(outcome.lines.find(c.lastLine + "\n"), std::string::npos) << outcome.lines;
        // The import leaves the file in place even after success; deleting it is a separate step,
        // DeleteSynchronizedFiles.
        EXPECT_TRUE(std::filesystem::exists(Host("QClient/ToPDA/Pack.QDF")));
    }
}

// A missing file counts as success, like an empty one, but adds no lines at all, while an empty
// file still gets the heading and a closing line.
TEST_F(InstallationImportTest, NoFileImportsNothing)
{
    const Outcome outcome = Import();
    EXPECT_TRUE(outcome.result);
    EXPECT_FALSE(outcome.errorFlag);
    EXPECT_EQ(outcome.lines, "");
    EXPECT_EQ(Rows(), "[z][1][N]");
}

TEST_F(InstallationImportTest, ProgressLinesEveryHundredPasses)
{
    std::string file;
    // 250 records pass the hundreds twice, so "100 ..." and "200 ..." are expected and nothing for
    // the last 50. Comparing the whole text also shows that stored records add no lines of their
    // own.
    for (int i = 0; i < 250; ++i)
        file += Record('A', {"T", "k" + std::to_string(i), std::to_string(i)});
    WriteBytes(Host("QClient/ToPDA/Pack.QDF"), file);
    const Outcome outcome = Import();
    EXPECT_TRUE(outcome.result);
    EXPECT_EQ(outcome.lines, "Integrating second synchronization file ...\n100 ...\n200 ...\nFile successfully read\n");
    // Counts only rows marked 'Y'; with the old row z, T holds 251.
    EXPECT_EQ(project.QueryData(u"Select Count(*) From T Where M_SYN = 'Y'")[0][0], u"250");
}

// Cancelling used to be reported as a success, and the installation then deleted the
// file with the rows not yet stored: now it is a failure that keeps the file.
TEST_F(InstallationImportTest, CancelKeepsRowsAndFileAndFails)
{
    std::string file;
    // One-digit numbers keep the order by A the same as the order in the file, so the rows
    // expected below read as the first ones stored.
    for (int i = 0; i < 10; ++i)
        file += Record('A', {"T", "k" + std::to_string(i), std::to_string(i)});
    WriteBytes(Host("QClient/ToPDA/Pack.QDF"), file);
    // Posted before the import starts, so the command waits in the queue until the import looks
    // there.
    ASSERT_TRUE(ui::PostMessage(dialog.GetSafeHwnd(), ui::WM_COMMAND, 1104, 0));
    const Outcome outcome = Import();
    EXPECT_FALSE(outcome.result);
    EXPECT_TRUE(outcome.errorFlag);
    EXPECT_EQ(outcome.messages, "Data importation canceled!\n");
    // Although the command was waiting from the start, k0 to k3 are stored before it takes effect,
    // and k4 to k9 never are. Unlike a damaged file, a cancel does not undo the stored rows.
    EXPECT_EQ(Rows(), "[k0][0][Y][k1][1][Y][k2][2][Y][k3][3][Y][z][1][N]");
    EXPECT_NE(outcome.lines.find("Data importation canceled!"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(Host("QClient/ToPDA/Pack.QDF")));
    ui::MSG message;
    // The import must have removed the command from the queue, or a later message loop would still
    // find it. PM_NOREMOVE only looks, and the equal limits restrict the look to WM_COMMAND.
    EXPECT_FALSE(ui::PeekMessage(&message, dialog.GetSafeHwnd(), ui::WM_COMMAND, ui::WM_COMMAND, ui::PM_NOREMOVE));
}

}  // namespace
}  // namespace sync_transfer_test
