// The installation run of the synchronisation profile dialog on packages built by
// python3's zipfile module from the fixture project: the files of each project folder,
// the data database opened with the project's data key through the raw library, the log
// lines, \LogSinc.txt and which packages are deleted or kept; then the linked projects:
// cycles, duplicates, a required package missing, and the update that moves waiting
// packages and descends on the flag.
#include "SyncTestSupport.h"

#include "platform/ui/ListView.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/Settings.h"
#include "platform/DevicePath.h"
#include "platform/TlsSocket.h"
#include "runtime/Database.h"
#include "runtime/Query.h"
#include "sync/control/SyncProfileDialog.h"

#include <sqlite3.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

namespace sync_control_test {
namespace {

using testing_support::DataColumn;

std::string TransferRecord(char letter, const std::vector<std::string>& fields)
{
    std::string bytes = "\x02";
    bytes += letter;
    for (const std::string& field : fields)
        bytes += "\x08" + field;
    return bytes + "\x03\r\n";
}

// A linked-project list: file name and flag per entry.
CString LinkList(const std::vector<std::pair<const char16_t*, const char16_t*>>& entries)
{
    CString text;
    for (const auto& [file, flag] : entries) {
        if (!text.IsEmpty())
            text += u'\x02';
        text += CString(file) + u'\x05' + flag;
    }
    return text;
}

class InstallationRunTest : public SyncPageTest {
protected:
    void SetUp() override
    {
        SyncPageTest::SetUp();
        project.AddDataTable(1, u"T", {{u"A", 1, u"10", u"0", true}, {u"B", 2}});
        project.QueryProject(u"Update MFTBC Set TBCTPD = 1");
        ASSERT_TRUE(dialog.Create(u"SyncProfileDialog", u"", ui::WS_POPUP, ui::RECT{0, 0, 240, 320}, ui::HWND(), 0));
        ASSERT_TRUE(list.Create(ui::LVS_REPORT, ui::RECT{0, 0, 240, 200}, dialog.GetSafeHwnd(), 1105));
        ui::LVCOLUMN column;
        column.mask = ui::LVCF_WIDTH;
        column.cx = 200;
        list.SendMessage(ui::LVM_INSERTCOLUMN, 0, reinterpret_cast<ui::LPARAM>(&column));
        state.folders.workingFolder = u"\\QClient";
        state.folders.syncLogFile = u"\\QClient\\LogSinc.txt";
        state.mainProjectName = u"Shop";
        dialog.appState = &state;
        dialog.logList = &list;
        dialog.automaticStart = true;
        dialog.existingProjectMode = 1;
        dialog.importWithoutAsking = true;
        std::filesystem::create_directories(m_staging.Path());
    }
    void TearDown() override
    {
        list.DestroyWindow();
        dialog.DestroyWindow();
        ui::ClearMessageBoxScript();
        SyncPageTest::TearDown();
    }

    // The fixture's project database as project `name` with its data key and link list.
    std::filesystem::path StageProject(const std::string& name, const CString& dataKey, const CString& links)
    {
        project.SetParameter(u"DB_ENCRYPT_KEY", dataKey.IsEmpty() ? CString() : ScrambleText(dataKey, StoredPasswordKey()));
        project.SetParameter(u"LINKED_PROJECTS", links);
        project.Close();
        const std::filesystem::path file = m_staging.Path() / (name + ".QPR");
        std::filesystem::copy_file(project.ProjectFile(), file, std::filesystem::copy_options::overwrite_existing);
        return file;
    }
    // A package: entries name -> host file to store, or text when the file is empty.
    struct Entry {
        std::string name;
        std::filesystem::path file;
        std::string text;
    };
    void MakePackage(const std::filesystem::path& package, const std::vector<Entry>& entries)
    {
        std::string script = "import zipfile\nwith zipfile.ZipFile(r'" + package.string() +
                             "','w',zipfile.ZIP_DEFLATED) as z:\n";
        for (const Entry& entry : entries) {
            if (!entry.file.empty())
                script += "    z.write(r'" + entry.file.string() + "', r'" + entry.name + "')\n";
            else
                script += "    z.writestr(zipfile.ZipInfo(r'" + entry.name + "'), '" + entry.text + "')\n";
        }
        const std::filesystem::path scriptFile = m_staging.Path() / "make.py";
        WriteBytes(scriptFile, script);
        ASSERT_EQ(std::system((testing_support::SystemPython() + " '" + scriptFile.string() + "'").c_str()), 0) << script;
    }

    // Turns one byte in the middle of an entry's stored data, so that the entry no longer
    // matches its CRC-32 while the archive still opens.
    void Damage(const std::filesystem::path& package, const std::string& entry)
    {
        const std::string script = "import zipfile\n"
                                   "p = r'" + package.string() + "'\n"
                                   "with zipfile.ZipFile(p) as z:\n"
                                   "    i = z.getinfo(r'" + entry + "')\n"
                                   "data = bytearray(open(p, 'rb').read())\n"
                                   "o = i.header_offset\n"
                                   "start = o + 30 + int.from_bytes(data[o+26:o+28], 'little') + "
                                   "int.from_bytes(data[o+28:o+30], 'little')\n"
                                   "data[start + i.compress_size // 2] ^= 0x55\n"
                                   "open(p, 'wb').write(bytes(data))\n";
        const std::filesystem::path scriptFile = m_staging.Path() / "damage.py";
        WriteBytes(scriptFile, script);
        ASSERT_EQ(std::system((testing_support::SystemPython() + " '" + scriptFile.string() + "'").c_str()), 0) << script;
    }

    // An unkeyed or keyed data database with table T and one row.
    std::filesystem::path MakeData(const std::string& file, const std::string& key, const std::string& row)
    {
        const auto path = m_staging.Path() / file;
        std::filesystem::remove(path);
        sqlite3* database = nullptr;
        EXPECT_EQ(sqlite3_open(path.string().c_str(), &database), SQLITE_OK);
        if (!key.empty())
            sqlite3_key(database, key.data(), static_cast<int>(key.size()));
        sqlite3_exec(database,
                     ("Create Table T (A TEXT, B INTEGER, M_SYN TEXT); Insert Into T Values('" + row + "',1,'Y')").c_str(),
                     nullptr, nullptr, nullptr);
        sqlite3_close(database);
        return path;
    }

    void Run(std::initializer_list<int> answers = {})
    {
        for (int answer : answers)
            ui::QueueMessageBoxAnswer(answer);
        dialog.RunSynchronization();
        messages.clear();
        for (const auto& box : ui::TakeMessageBoxLog())
            messages += box.text.ToUtf8() + "\n";
        ui::ClearMessageBoxScript();
    }
    std::string Lines()
    {
        std::string lines;
        for (int i = 0; i < list.GetItemCount(); ++i) {
            char16_t buffer[300] = {};
            ui::LVITEM item;
            item.pszText = buffer;
            item.cchTextMax = 300;
            list.SendMessage(ui::LVM_GETITEMTEXT, static_cast<ui::WPARAM>(i), reinterpret_cast<ui::LPARAM>(&item));
            lines += CString(buffer).ToUtf8() + "\n";
        }
        return lines;
    }

    // The rows of T and the integrity check of a data database opened through the raw
    // library with the key; "no open" when the key does not open it.
    static std::string DataRows(const std::filesystem::path& file, const std::string& key)
    {
        if (!std::filesystem::exists(file))
            return "missing";
        sqlite3* database = nullptr;
        std::string text;
        if (sqlite3_open_v2(file.string().c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            (key.empty() || sqlite3_key(database, key.data(), static_cast<int>(key.size())) == SQLITE_OK)) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(database, "Select A, B, M_SYN From T Order By A", -1, &statement, nullptr) !=
                SQLITE_OK) {
                text = "no open";
            } else {
                while (sqlite3_step(statement) == SQLITE_ROW)
                    for (int c = 0; c < 3; ++c) {
                        const unsigned char* value = sqlite3_column_text(statement, c);
                        text += "[" + std::string(value != nullptr ? reinterpret_cast<const char*>(value) : "") + "]";
                    }
                sqlite3_finalize(statement);
                if (sqlite3_prepare_v2(database, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
                    sqlite3_step(statement) == SQLITE_ROW)
                    text += std::string(" ") + reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
                sqlite3_finalize(statement);
            }
        } else {
            text = "no open";
        }
        sqlite3_close(database);
        return text;
    }
    bool Exists(const std::string& relative) const { return std::filesystem::exists(Host(relative)); }

    testing_support::TempDir m_staging;
    SyncProfileDialog dialog;
    ui::ListViewControl list;
    std::string messages;
};

TEST_F(InstallationRunTest, FirstInstallWithoutDataDatabaseImportsItsRows)
{
    const auto qpr = StageProject("Shop", u"shop-key", CString());
    MakePackage(Host("QClient/ToPDA/Shop.QZP"), {{"Shop.QPR", qpr, ""}, {"Logo.bmp", {}, "BM"}, {"Hidden.qiz", {}, "x"}});
    WriteBytes(Host("QClient/ToPDA/Shop.QDF"), TransferRecord('A', {"T", "a", "5"}) + TransferRecord('A', {"T", "b", "6"}));
    Run();
    EXPECT_FALSE(dialog.errorFlag) << Lines();
    EXPECT_TRUE(Exists("QClient/Shop/Shop.QPR"));
    EXPECT_EQ(ReadBytes(Host("QClient/Shop/Logo.bmp")), "BM");
    EXPECT_FALSE(Exists("QClient/Shop/Hidden.qiz"));
    EXPECT_EQ(DataRows(Host("QClient/Shop/Shop.QDB"), "shop-key"), "[a][5][Y][b][6][Y] ok");
    // The provisional key no longer opens it.
    EXPECT_EQ(DataRows(Host("QClient/Shop/Shop.QDB"), SyncProfileDialog::ProvisionalKey().ToUtf8()), "no open");
    EXPECT_FALSE(Exists("QClient/ToPDA/Shop.QZP"));
    EXPECT_FALSE(Exists("QClient/ToPDA/Shop.QDF"));
    const std::string lines = Lines();
    EXPECT_EQ(lines.rfind("Initializing Synchronization...\nProcessing project Shop\nProject Shop created!\n", 0), 0u)
        << lines;
    EXPECT_NE(lines.find("Data added to project Shop\nDeleting synchronized files!\nSynchronization finished!\n"),
              std::string::npos)
        << lines;
    EXPECT_EQ(lines.find(SyncProfileDialog::ProvisionalKey().ToUtf8()), std::string::npos);
    EXPECT_EQ(lines.find("shop-key"), std::string::npos);
}

// Only the installation import writes \LogSinc.txt: a clean run leaves it alone, and the
// records the import refuses during a run of the dialog are appended to it line by line.
TEST_F(InstallationRunTest, SyncLogGetsTheImportsRefusedRecords)
{
    struct Case {
        const char* name;
        std::string file;
        bool errorFlag;
        std::string rows;
        std::string syncLog;  // "missing" when the run wrote no log file
    };
    const std::vector<Case> cases = {
        {"clean file", TransferRecord('A', {"T", "a", "5"}), false, "[a][5][Y] ok", "missing"},
        {"refused records", TransferRecord('A', {"T", "a", "5 or 1=1"}) + TransferRecord('A', {"MFTAB", "x"}) +
                                TransferRecord('A', {"T", "b", "6"}),
         true, "[b][6][Y] ok",
         "Error inserting record in T:('a', 5 or 1=1, 'Y')\r\nError inserting record in MFTAB:('Y')\r\n"},
    };
    const auto qpr = StageProject("Shop", u"shop-key", CString());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Host("QClient/Shop"));
        std::filesystem::remove(Host("QClient/LogSinc.txt"));
        dialog.errorFlag = false;
        MakePackage(Host("QClient/ToPDA/Shop.QZP"), {{"Shop.QPR", qpr, ""}});
        WriteBytes(Host("QClient/ToPDA/Shop.QDF"), c.file);
        Run();
        EXPECT_EQ(dialog.errorFlag, c.errorFlag) << Lines();
        EXPECT_EQ(DataRows(Host("QClient/Shop/Shop.QDB"), "shop-key"), c.rows);
        EXPECT_EQ(Exists("QClient/LogSinc.txt") ? ReadBytes(Host("QClient/LogSinc.txt")) : std::string("missing"),
                  c.syncLog);
        std::filesystem::remove(Host("QClient/ToPDA/Shop.QZP"));
        std::filesystem::remove(Host("QClient/ToPDA/Shop.QDF"));
    }
}

TEST_F(InstallationRunTest, FirstInstallsAndKeys)
{
    struct Case {
        const char* name;
        bool packageData;       // the package carries a data database with a row
        const char16_t* key;    // the project's data key
        std::string opensWith;
        std::string rows;
        bool packageKeyed = false;  // the package's data database is under the project's key
    };
    const std::vector<Case> cases = {
        {"no data database, keyed project", false, u"k1", "k1", " ok"},
        {"no data database, project without key", false, u"", "", " ok"},
        {"package's data database re-keyed", true, u"k2", "k2", "[p][1][Y] ok"},
        // It failed with "file is not a database": the first installation tried no key only.
        {"package's data database under its project's key", true, u"k3", "k3", "[p][1][Y] ok", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Host("QClient/Shop"));
        const auto qpr = StageProject("Shop", c.key, CString());
        std::vector<Entry> entries = {{"Shop.QPR", qpr, ""}};
        if (c.packageData) {
            const auto qdb = m_staging.Path() / "Shop.QDB";
            std::filesystem::remove(qdb);
            sqlite3* database = nullptr;
            ASSERT_EQ(sqlite3_open(qdb.string().c_str(), &database), SQLITE_OK);
            if (c.packageKeyed)
                sqlite3_key(database, "k3", 2);
            sqlite3_exec(database, "Create Table T (A TEXT, B INTEGER, M_SYN TEXT); Insert Into T Values('p',1,'Y')",
                         nullptr, nullptr, nullptr);
            sqlite3_close(database);
            entries.push_back({"Shop.QDB", qdb, ""});
        }
        MakePackage(Host("QClient/ToPDA/Shop.QZP"), entries);
        Run();
        EXPECT_FALSE(dialog.errorFlag) << Lines();
        EXPECT_EQ(DataRows(Host("QClient/Shop/Shop.QDB"), c.opensWith), c.rows) << Lines();
        EXPECT_FALSE(Exists("QClient/ToPDA/Shop.QZP"));
        // The project holds the stored sync passwords: readable by its owner only.
        EXPECT_EQ(std::filesystem::status(Host("QClient/Shop/Shop.QPR")).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
}

TEST_F(InstallationRunTest, ExistingProjectByMode)
{
    struct Case {
        const char* name;
        int mode;
        std::vector<int> answers;
        std::string rows;  // opened with the new key
        std::string messages;
        bool plainPackage = false;  // the package's data database has no key
    };
    const std::string question =
        "The project Shop already exists. Do you wish to repair it?\nChoose 'No' to replace the project.\n";
    const std::vector<Case> cases = {
        {"mode 1 keeps the data, re-keyed", 1, {}, "[old][1][Y] ok", ""},
        {"mode 2 replaces it", 2, {}, "[p][1][Y] ok", ""},
        {"mode 0 Yes repairs", 0, {ui::IDYES}, "[old][1][Y] ok", question},
        {"mode 0 No replaces", 0, {ui::IDNO}, "[p][1][Y] ok", question},
        {"mode 0 Cancel keeps", 0, {ui::IDCANCEL}, "[old][1][Y] ok", question},
        // A replacement tried the project's key only.
        {"mode 2 replaces it with a plain data database", 2, {}, "[p][1][Y] ok", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Installed before with key "old-key" and one row.
        std::filesystem::remove_all(Host("QClient/Shop"));
        std::filesystem::create_directories(Host("QClient/Shop"));
        std::filesystem::copy_file(StageProject("Shop", u"old-key", CString()), Host("QClient/Shop/Shop.QPR"));
        sqlite3* database = nullptr;
        ASSERT_EQ(sqlite3_open(Host("QClient/Shop/Shop.QDB").string().c_str(), &database), SQLITE_OK);
        sqlite3_key(database, "old-key", 7);
        sqlite3_exec(database, "Create Table T (A TEXT, B INTEGER, M_SYN TEXT); Insert Into T Values('old',1,'Y')",
                     nullptr, nullptr, nullptr);
        sqlite3_close(database);
        // The new package: a changed key and its own data database under that key.
        const auto qpr = StageProject("Shop", u"new-key", CString());
        const auto qdb = m_staging.Path() / "Shop.QDB";
        std::filesystem::remove(qdb);
        ASSERT_EQ(sqlite3_open(qdb.string().c_str(), &database), SQLITE_OK);
        if (!c.plainPackage)
            sqlite3_key(database, "new-key", 7);
        sqlite3_exec(database, "Create Table T (A TEXT, B INTEGER, M_SYN TEXT); Insert Into T Values('p',1,'Y')",
                     nullptr, nullptr, nullptr);
        sqlite3_close(database);
        MakePackage(Host("QClient/ToPDA/Shop.QZP"), {{"Shop.QPR", qpr, ""}, {"Shop.QDB", qdb, ""}});
        dialog.existingProjectMode = c.mode;
        std::vector<int> answers = c.answers;
        for (int i = 0; i < 4; ++i)
            answers.push_back(ui::IDOK);
        for (int answer : answers)
            ui::QueueMessageBoxAnswer(answer);
        dialog.RunSynchronization();
        std::string shown;
        for (const auto& box : ui::TakeMessageBoxLog())
            if (box.text.Find(u"already exists") >= 0)
                shown += box.text.ToUtf8() + "\n";
        ui::ClearMessageBoxScript();
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(DataRows(Host("QClient/Shop/Shop.QDB"), "new-key"), c.rows) << Lines();
        EXPECT_FALSE(Exists("QClient/ToPDA/Shop.QZP"));
    }
}

TEST_F(InstallationRunTest, DeclinedImportKeepsBothFiles)
{
    const auto qpr = StageProject("Shop", u"shop-key", CString());
    MakePackage(Host("QClient/ToPDA/Shop.QZP"), {{"Shop.QPR", qpr, ""}});
    WriteBytes(Host("QClient/ToPDA/Shop.QDF"), TransferRecord('A', {"T", "a", "5"}));
    dialog.importWithoutAsking = false;
    Run({ui::IDNO});
    EXPECT_EQ(messages, "Do you wish to import data to this project?\n");
    EXPECT_FALSE(dialog.errorFlag);
    EXPECT_EQ(DataRows(Host("QClient/Shop/Shop.QDB"), "shop-key"), " ok");
    EXPECT_TRUE(Exists("QClient/ToPDA/Shop.QZP"));
    EXPECT_TRUE(Exists("QClient/ToPDA/Shop.QDF"));
    // The next run takes the package again.
    Run({ui::IDYES});
    EXPECT_EQ(DataRows(Host("QClient/Shop/Shop.QDB"), "shop-key"), "[a][5][Y] ok");
    EXPECT_FALSE(Exists("QClient/ToPDA/Shop.QZP"));
    EXPECT_FALSE(Exists("QClient/ToPDA/Shop.QDF"));
}

// A cancelled import fails the package like any other failure: nothing of it is
// installed and both files wait for the next run.
TEST_F(InstallationRunTest, CancelledImportInstallsNothingAndKeepsTheFiles)
{
    const auto qpr = StageProject("Shop", u"shop-key", CString());
    MakePackage(Host("QClient/ToPDA/Shop.QZP"), {{"Shop.QPR", qpr, ""}});
    std::string file;
    for (int i = 0; i < 300; ++i)
        file += TransferRecord('A', {"T", "k" + std::to_string(1000 + i), std::to_string(i)});
    WriteBytes(Host("QClient/ToPDA/Shop.QDF"), file);
    ASSERT_TRUE(ui::PostMessage(dialog.GetSafeHwnd(), ui::WM_COMMAND, 1104, 0));
    Run({ui::IDOK, ui::IDOK});
    EXPECT_TRUE(dialog.errorFlag);
    const std::string lines = Lines();
    EXPECT_NE(lines.find("Error adding data to project Shop"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("Data added to project Shop"), std::string::npos) << lines;
    EXPECT_EQ(DataRows(Host("QClient/Shop/Shop.QDB"), "shop-key"), "missing");
    EXPECT_FALSE(Exists("QClient/Shop/Shop.QPR"));
    EXPECT_TRUE(Exists("QClient/ToPDA/Shop.QZP"));
    EXPECT_TRUE(Exists("QClient/ToPDA/Shop.QDF"));
}

TEST_F(InstallationRunTest, FailingPackagesAreLoggedKeptAndTheRunGoesOn)
{
    const auto qpr = StageProject("Shop", u"shop-key", CString());
    MakePackage(Host("QClient/ToPDA/Bad.QZP"), {{"Bad.QPR", qpr, ""}, {"../x", {}, "outside"}});
    MakePackage(Host("QClient/ToPDA/Shop.QZP"), {{"Shop.QPR", qpr, ""}});
    WriteBytes(Host("QClient/ToPDA/Junk.QZP"), "not a zip");
    WriteBytes(Host("QClient/ToPDA/..QZP"), "hostile name");
    WriteBytes(Host("QClient/ToPDA/...QZP"), "hostile name");
    Run();
    EXPECT_TRUE(dialog.errorFlag);
    const std::string lines = Lines();
    EXPECT_NE(lines.find("Invalid project name \".\"\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Invalid project name \"..\"\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Error unzipping file \"../x\" from project file \"\\QClient\\ToPDA\\Bad.QZP\"\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("Error opening project file \"\\QClient\\ToPDA\\Junk.QZP\"\n"), std::string::npos) << lines;
    EXPECT_FALSE(Exists("QClient/x"));
    EXPECT_TRUE(Exists("QClient/ToPDA/Bad.QZP"));
    EXPECT_TRUE(Exists("QClient/ToPDA/Junk.QZP"));
    EXPECT_TRUE(Exists("QClient/ToPDA/..QZP"));
    EXPECT_FALSE(Exists("QClient/ToPDA/Shop.QZP"));
    EXPECT_EQ(DataRows(Host("QClient/Shop/Shop.QDB"), "shop-key"), " ok");
}

// A package never writes the program's settings file: one named Windows.QZP (its folder
// \Windows when the working folder is the device root) is refused with the file named in
// the log and in \LogSinc.txt, and the settings stay as they were. Before, such a package
// turned TlsAcceptAnyCertificate on in the same run.
TEST_F(InstallationRunTest, APackageNeverWritesTheSettingsFile)
{
    state.folders.workingFolder = CString();
    state.folders.syncLogFile = u"\\LogSinc.txt";
    std::filesystem::create_directories(Host("ToPDA"));
    const std::string settings = ReadBytes(Host("Windows/qclient.ini"));
    const auto qpr = StageProject("Windows", u"win-key", CString());
    MakePackage(Host("ToPDA/Windows.QZP"),
                {{"Windows.QPR", qpr, ""}, {"QClient.ini", {}, "[Internet]\\r\\nTlsAcceptAnyCertificate=1\\r\\n"}});
    Run();
    EXPECT_TRUE(dialog.errorFlag);
    EXPECT_EQ(ReadBytes(Host("Windows/qclient.ini")), settings);
    EXPECT_FALSE(Exists("Windows/Windows.QPR")) << "nothing of the package is installed";
    EXPECT_TRUE(Exists("ToPDA/Windows.QZP"));
    const std::string refusal = "The target is the program's settings file. \"\\Windows\\QClient.ini\"";
    const std::string lines = Lines();
    EXPECT_NE(lines.find(refusal + "\nError unzipping file \"QClient.ini\" from project file \"\\ToPDA\\Windows.QZP\"\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(ReadBytes(Host("LogSinc.txt")).find(refusal + "\r\n"), std::string::npos);
}

// Nor does a package put a file in a folder libraries are loaded from (here \Drivers, a
// project's folder when the working folder is the device root): before, a package holding
// a library put it where the next print loaded it.
TEST_F(InstallationRunTest, APackageNeverWritesIntoALibraryFolder)
{
    state.folders.workingFolder = CString();
    state.folders.syncLogFile = u"\\LogSinc.txt";
    std::filesystem::create_directories(Host("ToPDA"));
    std::filesystem::create_directories(Host("Drivers"));
    const std::vector<std::filesystem::path> libraryPath = platform::GetLibraryPath();
    platform::SetLibraryPath({Host("Drivers")});
    const auto qpr = StageProject("Drivers", u"drv-key", CString());
    MakePackage(Host("ToPDA/Drivers.QZP"), {{"Drivers.QPR", qpr, ""}, {"libPrinterDll.so", {}, "code from outside"}});
    Run();
    platform::SetLibraryPath(libraryPath);
    EXPECT_TRUE(dialog.errorFlag);
    EXPECT_FALSE(Exists("Drivers/libPrinterDll.so"));
    EXPECT_FALSE(Exists("Drivers/Drivers.QPR")) << "nothing of the package is installed";
    EXPECT_TRUE(Exists("ToPDA/Drivers.QZP"));
    // The package's first file there is refused, and with it the whole package.
    const std::string refusal = "The target is in a folder the program loads libraries from. \"\\Drivers\\";
    EXPECT_NE(Lines().find(refusal), std::string::npos) << Lines();
    EXPECT_NE(ReadBytes(Host("LogSinc.txt")).find(refusal), std::string::npos);
}

// Nor does a package replace a database in use: the running project's data database
// (open here) stays the file that the project writes.
TEST_F(InstallationRunTest, APackageNeverReplacesADatabaseInUse)
{
    const auto qpr = StageProject("Shop", u"shop-key", CString());
    MakePackage(Host("QClient/ToPDA/Shop.QZP"), {{"Shop.QPR", qpr, ""}});
    Run();
    ASSERT_FALSE(dialog.errorFlag) << Lines();
    const auto data = MakeData("Shop.QDB", "shop-key", "packaged");
    MakePackage(Host("QClient/ToPDA/Shop.QZP"), {{"Shop.QDB", data, ""}});
    Database inUse;
    ASSERT_TRUE(inUse.Open(u"\\QClient\\Shop\\Shop.QDB", u"shop-key", kDatabaseBusyTimeoutMs, false));
    dialog.existingProjectMode = 2;
    Run();
    EXPECT_TRUE(dialog.errorFlag);
    const std::string lines = Lines();
    EXPECT_NE(lines.find("The target is a database in use. \"\\QClient\\Shop\\Shop.QDB\"\n"), std::string::npos) << lines;
    inUse.Close();
    EXPECT_EQ(DataRows(Host("QClient/Shop/Shop.QDB"), "shop-key"), " ok") << "the installed data stay";
    EXPECT_TRUE(Exists("QClient/ToPDA/Shop.QZP"));
}

// Nor does a package replace the CA file the settings name once a secure connection
// loaded it (here in \Certs, a project's folder when the working folder is the device root),
// nor a database the running project attached, named in another letter case.
TEST_F(InstallationRunTest, APackageNeverReplacesTheCaFileOrAnAttachedDatabase)
{
    state.folders.workingFolder = CString();
    state.folders.syncLogFile = u"\\LogSinc.txt";
    std::filesystem::create_directories(Host("ToPDA"));
    const std::string ca = "-----BEGIN CERTIFICATE-----\nnone\n-----END CERTIFICATE-----\n";
    WriteBytes(Host("Certs/ca.pem"), ca);
    {
        // The TLS set-up loads it (a handshake whose peer has gone).
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        ::close(pair[1]);
        platform::TlsSession tls;
        CString reason;
        const platform::TlsCheck check{u"127.0.0.1", CString::FromUtf8(Host("Certs/ca.pem").string()), false};
        EXPECT_FALSE(tls.Handshake(pair[0], check, reason));
        ::close(pair[0]);
    }
    MakePackage(Host("ToPDA/Certs.QZP"),
                {{"Certs.QPR", StageProject("Certs", u"c-key", CString()), ""}, {"CA.PEM", {}, "junk from outside"}});
    std::filesystem::create_directories(Host("Side"));
    Database running;
    ASSERT_TRUE(running.Open(u"\\Run.db", CString(), kDatabaseBusyTimeoutMs, false));
    Query attach(&running);
    ASSERT_TRUE(attach.Execute(u"ATTACH '\\Side\\side.db' AS side"));
    ASSERT_TRUE(attach.Execute(u"CREATE TABLE side.Kept (A TEXT)"));
    const std::string side = ReadBytes(Host("Side/side.db"));
    MakePackage(Host("ToPDA/Side.QZP"),
                {{"Side.QPR", StageProject("Side", u"s-key", CString()), ""}, {"SIDE.DB", {}, "junk from outside"}});
    Run();
    EXPECT_TRUE(dialog.errorFlag);
    EXPECT_EQ(ReadBytes(Host("Certs/ca.pem")), ca);
    EXPECT_EQ(ReadBytes(Host("Side/side.db")), side);
    EXPECT_FALSE(Exists("Certs/Certs.QPR")) << "nothing of the package is installed";
    const std::string lines = Lines();
    EXPECT_NE(lines.find("The target is a file the program trusts certificates or keys from. \"\\Certs\\CA.PEM\""),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("The target is a database in use. \"\\Side\\SIDE.DB\""), std::string::npos) << lines;
    EXPECT_TRUE(attach.Execute(u"INSERT INTO side.Kept VALUES ('still ours')"));
}

// What a package unpacks in all has its own bound ([SyncLink] MaxExtractedSize): a small
// package that would write more is refused with the reason logged, nothing of it is
// installed. Before, a 2 MB package wrote 2 GiB.
TEST_F(InstallationRunTest, APackageThatUnpacksPastTheBoundIsRefused)
{
    const auto qpr = StageProject("Shop", u"shop-key", CString());
    // Room for the project database and 100000 bytes more.
    const std::string bound = std::to_string(std::filesystem::file_size(qpr) + 100000);
    WriteBytes(Host("Windows/qclient.ini"), std::string("[Keys]\r\nSyncRequestFieldKey=") + kTestFieldKey +
                                                "\r\n[SyncLink]\r\nMaxExtractedSize=" + bound + "\r\n");
    const auto zeros = m_staging.Path() / "zeros.bin";
    WriteBytes(zeros, std::string(300000, '\0'));
    MakePackage(Host("QClient/ToPDA/Shop.QZP"), {{"Shop.QPR", qpr, ""}, {"Big.bin", zeros, ""}});
    Run();
    EXPECT_TRUE(dialog.errorFlag);
    EXPECT_NE(Lines().find("Error unzipping file \"Big.bin\" from project file \"\\QClient\\ToPDA\\Shop.QZP\"\n"
                           "The package unpacks to more than " + bound + " bytes ([SyncLink] MaxExtractedSize)!\n"),
              std::string::npos)
        << Lines();
    EXPECT_FALSE(Exists("QClient/Shop/Big.bin"));
    EXPECT_FALSE(Exists("QClient/Shop/Shop.QPR"));
    EXPECT_TRUE(Exists("QClient/ToPDA/Shop.QZP"));
}

// A package of 300 MB installs: what a package writes is not bounded by the bound of a
// received file ([SyncLink] MaxUncompressedSize, 256 MiB when missing), which refused it
// with no reason logged. The entry is a sparse file of zeros, deflated to a few hundred
// kilobytes.
TEST_F(InstallationRunTest, APackageOf300MegabytesInstalls)
{
    const auto qpr = StageProject("Shop", u"shop-key", CString());
    const auto zeros = m_staging.Path() / "zeros.bin";
    WriteBytes(zeros, "");
    constexpr uintmax_t kSize = 300ULL * 1000 * 1000;
    std::filesystem::resize_file(zeros, kSize);
    MakePackage(Host("QClient/ToPDA/Shop.QZP"), {{"Shop.QPR", qpr, ""}, {"Big.bin", zeros, ""}});
    std::filesystem::remove(zeros);
    Run();
    EXPECT_FALSE(dialog.errorFlag) << Lines();
    EXPECT_EQ(Lines().find("Error unzipping"), std::string::npos) << Lines();
    ASSERT_TRUE(Exists("QClient/Shop/Big.bin")) << Lines();
    EXPECT_EQ(std::filesystem::file_size(Host("QClient/Shop/Big.bin")), kSize);
    EXPECT_TRUE(Exists("QClient/Shop/Shop.QPR"));
    std::filesystem::remove(Host("QClient/Shop/Big.bin"));
}

// A package that fails anywhere leaves the installed project byte for byte as it was and
// the package where it was, with the failure logged. Before, entries were extracted one
// by one into the live folder, each deleting its target first: a damaged project
// database entry left no project database, a damaged data database entry no data, and a
// failure after the first entry a project whose data no longer matched its key.
TEST_F(InstallationRunTest, BadPackagesLeaveTheInstalledProjectAsItWas)
{
    struct Case {
        const char* name;
        int mode;
        std::vector<Entry> entries;    // the package of Shop (or of Sub inside Shop's folder)
        std::string damaged;           // the entry whose bytes are damaged
        bool cutShort;                 // the archive file is cut in half
        bool linked;                   // the package is Sub's, installed as Shop's linked project
        std::string logLine;
    };
    const auto oldQpr = StageProject("Old", u"old-key", CString());
    const auto oldSubQpr = StageProject("OldSub", u"sub-old", CString());
    const auto newQpr = StageProject("New", u"new-key", LinkList({{u"Sub.QPR", u"1"}}));
    const auto newSubQpr = StageProject("NewSub", u"sub-new", CString());
    const auto newQdb = MakeData("New.QDB", "new-key", "new");
    const auto notADatabase = m_staging.Path() / "NotADatabase.QPR";
    WriteBytes(notADatabase, std::string(4096, 'x'));
    const std::string unzipping = "Error unzipping file ";
    const std::vector<Case> cases = {
        {"project database damaged, keep data", 1, {{"Shop.QPR", newQpr, ""}, {"Logo.bmp", {}, "BM"}}, "Shop.QPR",
         false, false, unzipping + "\"Shop.QPR\""},
        {"project database damaged, replace", 2, {{"Shop.QPR", newQpr, ""}, {"Logo.bmp", {}, "BM"}}, "Shop.QPR",
         false, false, unzipping + "\"Shop.QPR\""},
        {"data database damaged, replace", 2, {{"Shop.QPR", newQpr, ""}, {"Shop.QDB", newQdb, ""}}, "Shop.QDB", false,
         false, unzipping + "\"Shop.QDB\""},
        {"a later entry damaged", 2, {{"Shop.QPR", newQpr, ""}, {"Shop.QDB", newQdb, ""}, {"Report.txt", newQdb, ""}},
         "Report.txt", false, false, unzipping + "\"Report.txt\""},
        {"archive cut short", 2, {{"Shop.QPR", newQpr, ""}, {"Shop.QDB", newQdb, ""}}, "", true, false,
         "Error opening project file "},
        {"project database that is no database", 2, {{"Shop.QPR", notADatabase, ""}, {"Shop.QDB", newQdb, ""}}, "",
         false, false, "Error creating tables for project Shop"},
        {"linked project's package damaged", 2, {{"Sub.QPR", newSubQpr, ""}, {"Sub.QDB", newQdb, ""}}, "Sub.QPR",
         false, true, unzipping + "\"Sub.QPR\""},
    };
    const std::vector<std::string> installed = {"Shop.QPR", "Shop.QDB", "Logo.bmp", "Sub.QPR", "Sub.QDB"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Host("QClient/Shop"));
        std::filesystem::remove_all(Host("QClient/ToPDA"));
        std::filesystem::create_directories(Host("QClient/ToPDA"));
        std::filesystem::create_directories(Host("QClient/Shop"));
        std::filesystem::copy_file(oldQpr, Host("QClient/Shop/Shop.QPR"));
        std::filesystem::copy_file(MakeData("Old.QDB", "old-key", "old"), Host("QClient/Shop/Shop.QDB"));
        std::filesystem::copy_file(oldSubQpr, Host("QClient/Shop/Sub.QPR"));
        std::filesystem::copy_file(MakeData("OldSub.QDB", "sub-old", "sub"), Host("QClient/Shop/Sub.QDB"));
        WriteBytes(Host("QClient/Shop/Logo.bmp"), "old logo");
        std::map<std::string, std::string> before;
        for (const std::string& name : installed)
            before[name] = ReadBytes(Host("QClient/Shop/" + name));
        std::filesystem::path package = Host("QClient/ToPDA/Shop.QZP");
        if (c.linked) {
            // Shop's own package is good and names Sub; Sub's package travels inside it.
            package = m_staging.Path() / "Sub.QZP";
            std::filesystem::remove(package);
            MakePackage(package, c.entries);
            if (!c.damaged.empty())
                Damage(package, c.damaged);
            MakePackage(Host("QClient/ToPDA/Shop.QZP"), {{"Shop.QPR", newQpr, ""}, {"Sub.QZP", package, ""}});
        } else {
            MakePackage(package, c.entries);
            if (!c.damaged.empty())
                Damage(package, c.damaged);
            if (c.cutShort)
                std::filesystem::resize_file(package, std::filesystem::file_size(package) / 2);
        }
        const std::string packageBytes = ReadBytes(Host("QClient/ToPDA/Shop.QZP"));
        dialog.existingProjectMode = c.mode;
        Run({ui::IDOK, ui::IDOK, ui::IDOK, ui::IDOK, ui::IDOK, ui::IDOK});  // what the schema update tells
        EXPECT_TRUE(dialog.errorFlag);
        const std::string lines = Lines();
        EXPECT_NE(lines.find(c.logLine), std::string::npos) << lines;
        for (const std::string& name : installed) {
            if (c.linked && name.rfind("Sub", 0) != 0)
                continue;  // Shop itself was updated by its good package
            EXPECT_EQ(ReadBytes(Host("QClient/Shop/" + name)), before[name]) << name << " changed";
        }
        if (c.linked) {
            // Mode 2 without a data database in Shop's package: a new, empty one.
            EXPECT_EQ(DataRows(Host("QClient/Shop/Shop.QDB"), "new-key"), " ok");
            EXPECT_TRUE(Exists("QClient/Shop/Sub.QZP")) << "the linked package stays";
        } else {
            EXPECT_EQ(DataRows(Host("QClient/Shop/Shop.QDB"), "old-key"), "[old][1][Y] ok");
            EXPECT_EQ(ReadBytes(Host("QClient/ToPDA/Shop.QZP")), packageBytes) << "the package stays";
        }
        EXPECT_FALSE(Exists("QClient/Shop/.install-Shop")) << "no staging folder is left";
        EXPECT_FALSE(Exists("QClient/Shop/.install-Sub")) << "no staging folder is left";
        EXPECT_FALSE(Exists("QClient/Shop/Shop.QPR.~part"));
    }

    // A good package still installs over the same project and opens with its key.
    std::filesystem::remove_all(Host("QClient/ToPDA"));
    std::filesystem::create_directories(Host("QClient/ToPDA"));
    MakePackage(Host("QClient/ToPDA/Shop.QZP"), {{"Shop.QPR", StageProject("Shop", u"new-key", CString()), ""},
                                                 {"Shop.QDB", newQdb, ""}, {"Logo.bmp", {}, "BM"}});
    dialog.existingProjectMode = 2;
    Run({ui::IDOK, ui::IDOK, ui::IDOK, ui::IDOK, ui::IDOK, ui::IDOK});
    EXPECT_FALSE(dialog.errorFlag) << Lines();
    EXPECT_EQ(DataRows(Host("QClient/Shop/Shop.QDB"), "new-key"), "[new][1][Y] ok");
    EXPECT_EQ(ReadBytes(Host("QClient/Shop/Logo.bmp")), "BM");
    EXPECT_FALSE(Exists("QClient/ToPDA/Shop.QZP"));
    EXPECT_FALSE(Exists("QClient/Shop/.install-Shop"));
    Database opened;
    EXPECT_TRUE(opened.Open(u"\\QClient\\Shop\\Shop.QPR", platform::GetSecretSetting(platform::SecretSetting::ProjectKey),
                            1000, false));
    opened.Close();
}

TEST_F(InstallationRunTest, ProjectFilterAndNoSelection)
{
    const auto qpr = StageProject("Shop", u"shop-key", CString());
    MakePackage(Host("QClient/ToPDA/Shop.QZP"), {{"Shop.QPR", qpr, ""}});
    MakePackage(Host("QClient/ToPDA/Other.QZP"), {{"Other.QPR", qpr, ""}});
    dialog.automaticStart = false;
    dialog.profileSelected = false;
    Run();
    EXPECT_EQ(Lines(), "");
    EXPECT_TRUE(Exists("QClient/ToPDA/Shop.QZP"));
    dialog.automaticStart = true;
    dialog.projectFilter = u"SHOP";
    Run();
    EXPECT_FALSE(Exists("QClient/ToPDA/Shop.QZP"));
    EXPECT_TRUE(Exists("QClient/ToPDA/Other.QZP"));
    EXPECT_FALSE(Exists("QClient/Other"));
}

TEST_F(InstallationRunTest, LinkedProjectsInstallOnceAndReportMissingRequiredOnes)
{
    // Sub names the main project and itself; the main project names Sub twice, an
    // entry without a name, a required project that is missing and an optional one.
    const auto sub = StageProject("Sub", u"sub-key", LinkList({{u"Shop.QPR", u"0"}, {u"Sub.QPR", u"1"}}));
    MakePackage(m_staging.Path() / "Sub.QZP", {{"Sub.QPR", sub, ""}});
    const auto main = StageProject(
        "Shop", u"shop-key",
        LinkList({{u"Sub.QPR", u"1"}, {u"", u"1"}, {u"Sub.QPR", u"0"}, {u"Gone.QPR", u"1"}, {u"Maybe.QPR", u"0"}}));
    MakePackage(Host("QClient/ToPDA/Shop.QZP"), {{"Shop.QPR", main, ""}, {"Sub.QZP", m_staging.Path() / "Sub.QZP", ""}});
    Run();
    EXPECT_TRUE(dialog.errorFlag);
    const std::string lines = Lines();
    EXPECT_EQ(lines,
              "Initializing Synchronization...\n"
              "Processing project Shop\n"
              "Project Shop created!\n"
              "Deleting synchronized files!\n"
              "Processing sub project Sub\n"
              "Project Sub created!\n"
              "Deleting synchronized files!\n"
              "Deleting synchronized files!\n"
              "Deleting synchronized files!\n"
              "Deleting synchronized files!\n"
              "Error opening project file \"\\QClient\\Shop\\Gone.QZP\"\n"
              "Synchronization finished!\n");
    EXPECT_EQ(DataRows(Host("QClient/Shop/Sub.QDB"), "sub-key"), " ok");
    EXPECT_FALSE(Exists("QClient/Shop/Sub.QZP"));
}

TEST_F(InstallationRunTest, UpdateMovesWaitingPackagesAndDescendsOnTheFlag)
{
    // Installed: Shop names Sub (take its package) and Deep (flag: only its own list);
    // Deep names Leaf.
    std::filesystem::create_directories(Host("QClient/Shop"));
    std::filesystem::copy_file(
        StageProject("Shop", u"shop-key", LinkList({{u"Sub.QPR", u"0"}, {u"Deep.QPR", u"1"}})),
        Host("QClient/Shop/Shop.QPR"));
    std::filesystem::copy_file(StageProject("Deep", u"deep-key", LinkList({{u"Leaf.QPR", u"0"}})),
                               Host("QClient/Shop/Deep.QPR"));
    MakePackage(Host("QClient/ToPDA/Sub.QZP"), {{"Sub.QPR", StageProject("Sub", u"sub-key", CString()), ""}});
    MakePackage(Host("QClient/ToPDA/Leaf.QZP"), {{"Leaf.QPR", StageProject("Leaf", u"leaf-key", CString()), ""}});
    MakePackage(Host("QClient/ToPDA/Deep.QZP"), {{"Deep.QPR", StageProject("Deep", u"x", CString()), ""}});
    WriteBytes(Host("QClient/Shop/Sub.QZP"), "an old package");
    CString visited = u";";
    dialog.UpdateLinkedProjects(u"\\QClient\\Shop", u"Shop", visited);
    EXPECT_EQ(visited, u";SHOP;SUB;DEEP;LEAF;");
    EXPECT_EQ(DataRows(Host("QClient/Shop/Sub.QDB"), "sub-key"), " ok") << Lines();
    EXPECT_EQ(DataRows(Host("QClient/Shop/Leaf.QDB"), "leaf-key"), " ok") << Lines();
    EXPECT_FALSE(Exists("QClient/ToPDA/Sub.QZP"));
    EXPECT_FALSE(Exists("QClient/Shop/Sub.QZP"));
    EXPECT_FALSE(Exists("QClient/ToPDA/Leaf.QZP"));
    EXPECT_TRUE(Exists("QClient/ToPDA/Deep.QZP"));
    EXPECT_FALSE(Exists("QClient/Shop/Deep.QDB"));
    EXPECT_FALSE(dialog.errorFlag);
}

}  // namespace
}  // namespace sync_control_test
