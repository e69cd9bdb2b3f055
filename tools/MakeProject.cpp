// qclient-mkproject: makes project N on a device from SQL text.
//   qclient-mkproject --device-root DIR --name N [--program-path PATH] [--data-key KEY] [--force]
//                     project.sql [data.sql]
//   qclient-mkproject --help | -h
// --device-root DIR   the host folder of the device's files (required; made when missing)
// --name N            the project's name
// --program-path PATH the program's device path, as the program takes it (also
//                     QCLIENT_PROGRAM_PATH): its folder is the working folder when it holds
//                     \Quorvel.qdb, else the device's root
// --data-key KEY      the data database's key (QClientDataKey when not given; "" for a
//                     plain SQLite data database)
// --force             replace a project that exists
// --library-path LIST is taken as the program takes it and has no use here.
// An option's value is the next word (unless that is an option itself) or follows "=".
// Creates \N\N.QPR (project key, every project table, then project.sql) and \N\N.QDB
// (the data key, then data.sql); the data key goes scrambled into the project's
// DB_ENCRYPT_KEY. A device without its terminal configuration database \Quorvel.qdb gets
// one, with the terminal parameters and the synchronisation profiles, both empty.
// Existing files are kept unless --force is given, and then replaced only once the new
// project is whole. Every failure says its cause on standard error and ends
// with status 1 (2 for a bad command line); a project that could not be made leaves
// nothing behind, not even its folder, and an old project as it was.
#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"
#include "platform/DevicePath.h"
#include "platform/FileSystem.h"
#include "platform/Settings.h"
#include "platform/WholeFile.h"
#include "runtime/EmbeddedProject.h"
#include "runtime/ProjectSchema.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The data key when --data-key is not given.
constexpr char16_t kDefaultDataKey[] = u"QClientDataKey";

struct Options {
    CString name;
    CString dataKey = kDefaultDataKey;
    bool force = false;
    std::vector<std::string> files;
};

void Fail(const std::string& message)
{
    std::fprintf(stderr, "qclient-mkproject: %s\n", message.c_str());
}

void Usage(std::FILE* to)
{
    std::fprintf(to,
                 "usage: qclient-mkproject --device-root DIR --name N [--program-path PATH] [--data-key KEY] "
                 "[--force] project.sql [data.sql]\n"
                 "  --device-root DIR  the host folder that holds the device's files (made when missing)\n"
                 "  --program-path P   the program's device path, as the program is given it: its folder\n"
                 "                     takes the project when it holds Quorvel.qdb\n"
                 "  --name N           the project: \\N\\N.QPR and \\N\\N.QDB in the working folder\n"
                 "  --data-key KEY     the data database's key\n"
                 "  --force            replace a project that exists\n"
                 "  --help, -h         this text\n");
}

std::optional<Options> ParseArguments(const std::vector<std::string>& arguments)
{
    Options options;
    for (size_t index = 1; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        auto value = [&](const std::string& option) -> std::optional<std::string> {
            if (argument.rfind(option + "=", 0) == 0)
                return argument.substr(option.size() + 1);
            // The next word is the value unless it is an option itself ("--x", "-h").
            if (argument == option && index + 1 < arguments.size() &&
                !platform::IsOptionWord(arguments[index + 1].c_str()))
                return arguments[++index];
            return std::nullopt;
        };
        if (argument == "--force") {
            options.force = true;
        } else if (argument == "--name" || argument.rfind("--name=", 0) == 0) {
            const auto name = value("--name");
            if (!name || name->empty()) {
                Fail("--name needs a value");
                return std::nullopt;
            }
            options.name = CString(*name);
        } else if (argument == "--data-key" || argument.rfind("--data-key=", 0) == 0) {
            // The one option whose empty value means something: a plain data database.
            const auto key = value("--data-key");
            if (!key) {
                Fail("--data-key needs a value");
                return std::nullopt;
            }
            options.dataKey = CString(*key);
        } else if (argument == "--device-root" || argument.rfind("--device-root=", 0) == 0 ||
                   argument == "--program-path" || argument.rfind("--program-path=", 0) == 0 ||
                   argument == "--library-path" || argument.rfind("--library-path=", 0) == 0) {
            // Left by the platform's options only when its value is missing.
            Fail(argument.substr(0, argument.find('=')) + " needs a value");
            return std::nullopt;
        } else if (argument.rfind("--", 0) == 0) {
            Fail("unknown option " + argument);
            return std::nullopt;
        } else if (argument.empty()) {
            // Said here: "cannot read " with no name said nothing.
            Fail("an empty word is no SQL file's name");
            return std::nullopt;
        } else {
            options.files.push_back(argument);
        }
    }
    if (options.name.IsEmpty()) {
        Fail("the project's name is missing (--name N)");
        return std::nullopt;
    }
    if (options.files.empty()) {
        Fail("the project's SQL file is missing");
        return std::nullopt;
    }
    if (options.files.size() > 2) {
        Fail("one project SQL file and at most one data SQL file, not " + std::to_string(options.files.size()) +
             " files");
        return std::nullopt;
    }
    return options;
}

// A project name is one plain folder and file name: no separators, no drive, not "."
// or "..", no control characters.
bool IsPlainName(const CString& name)
{
    if (name.IsEmpty() || name == u"." || name == u"..")
        return false;
    for (int index = 0; index < name.GetLength(); ++index) {
        const char16_t unit = name[index];
        if (unit < 0x20 || unit == u'\\' || unit == u'/' || unit == u':' || unit == u'*' || unit == u'?' ||
            unit == u'"' || unit == u'<' || unit == u'>' || unit == u'|')
            return false;
    }
    return true;
}

bool ReadText(const std::string& file, std::string& text)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return false;
    text.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    return !stream.bad();
}

class Connection {
public:
    ~Connection() { sqlite3_close(m_database); }

    bool Open(const std::filesystem::path& file, const CString& key)
    {
        if (sqlite3_open_v2(file.string().c_str(), &m_database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK)
            return false;
        const std::string keyBytes = key.ToUtf8();
        if (!keyBytes.empty() &&
            sqlite3_key(m_database, keyBytes.data(), static_cast<int>(keyBytes.size())) != SQLITE_OK)
            return false;
        // A file made in one go on the host: no need to wait for the disk at each statement.
        sqlite3_exec(m_database, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        return true;
    }

    // Runs SQL text of one or more statements; on failure says where.
    bool Execute(const std::string& sql, const std::string& what)
    {
        char* message = nullptr;
        if (sqlite3_exec(m_database, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
            return true;
        Fail(what + ": " + (message ? message : sqlite3_errmsg(m_database)));
        sqlite3_free(message);
        return false;
    }

    // Runs one statement with bound text parameters.
    bool ExecuteBound(const char* sql, const std::vector<std::string>& parameters, const std::string& what)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_database, sql, -1, &statement, nullptr) != SQLITE_OK) {
            Fail(what + ": " + sqlite3_errmsg(m_database));
            return false;
        }
        for (size_t index = 0; index < parameters.size(); ++index)
            sqlite3_bind_text(statement, static_cast<int>(index + 1), parameters[index].data(),
                              static_cast<int>(parameters[index].size()), SQLITE_TRANSIENT);
        const bool done = sqlite3_step(statement) == SQLITE_DONE;
        if (!done)
            Fail(what + ": " + sqlite3_errmsg(m_database));
        sqlite3_finalize(statement);
        return done;
    }

    // Replaces a project parameter.
    bool SetParameter(const CString& name, const CString& value)
    {
        const std::string what = "writing " + name.ToUtf8();
        return ExecuteBound("Delete From MFTER Where TERPAR = ?", {name.ToUtf8()}, what) &&
               ExecuteBound("Insert Into MFTER (TERPAR, TERVAL) Values (?, ?)", {name.ToUtf8(), value.ToUtf8()},
                            what);
    }

private:
    sqlite3* m_database = nullptr;
};

// Removes what SQLite may keep beside a database file.
void RemoveDatabaseCompanions(const std::filesystem::path& file)
{
    if (file.empty())
        return;
    std::error_code ignored;
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        std::filesystem::remove(file.string() + suffix, ignored);
}

// The folder the program works in, as it finds it at its start: its own folder (as
// --program-path names it) when that holds the terminal database, else the device's
// root (""). The projects are looked for there.
CString WorkingFolder()
{
    const CString module = platform::GetModuleFileName();
    const int last = module.ReverseFind(u'\\');
    return DeviceWorkingFolder(last < 0 ? CString() : module.Left(last));
}

// Makes Quorvel.qdb in the working folder with its tables when it has none; one that
// exists is the program's (it may hold it open) and is left alone. False after saying why.
bool MakeTerminalDatabase(const CString& workingFolder)
{
    const CString path = workingFolder + u"\\Quorvel.qdb";
    const std::filesystem::path file = platform::ResolvePath(path);
    std::error_code error;
    if (std::filesystem::exists(file, error))
        return true;
    // It holds the synchronisation profiles with their passwords: its owner alone reads it.
    platform::WholeFile terminal;
    terminal.SetOwnerOnly();
    if (!terminal.Reserve(path)) {
        Fail("cannot create " + file.string());
        return false;
    }
    bool made = false;
    {
        Connection connection;
        std::string schema = "Begin;\n";
        for (const CString& statement : TerminalCreateStatements())
            schema += statement.ToUtf8() + ";\n";
        schema += "Commit;\n";
        if (!connection.Open(terminal.StagedHostPath(), CString()))
            Fail("cannot create " + file.string());
        else
            made = connection.Execute(schema, "creating the terminal database's tables");
    }
    RemoveDatabaseCompanions(terminal.StagedHostPath());
    if (!made) {
        terminal.Abandon();
        return false;
    }
    if (!terminal.Commit(true)) {
        Fail("cannot put the terminal database in place at " + file.string());
        return false;
    }
    std::printf("Created %s\n", path.ToUtf8().c_str());
    return true;
}

// Fills the two files; false after saying why.
bool WriteProject(const Options& options, const std::filesystem::path& projectFile,
                  const std::filesystem::path& dataFile, const std::string& projectSql, const std::string& dataSql)
{
    {
        Connection project;
        if (!project.Open(projectFile, platform::GetSecretSetting(platform::SecretSetting::ProjectKey))) {
            Fail("cannot create " + projectFile.string());
            return false;
        }
        std::string schema = "Begin;\n";
        for (const CString& statement : ProjectCreateStatements())
            schema += statement.ToUtf8() + ";\n";
        schema += "Commit;\n";
        if (!project.Execute(schema, "creating the project tables") ||
            !project.Execute(projectSql, options.files[0]) ||
            !project.SetParameter(u"DB_ENCRYPT_KEY", ScrambleText(options.dataKey, StoredPasswordKey())))
            return false;
    }
    Connection data;
    if (!data.Open(dataFile, options.dataKey)) {
        Fail("cannot create " + dataFile.string());
        return false;
    }
    return dataSql.empty() || data.Execute(dataSql, options.files[1]);
}

int MakeProject(const Options& options)
{
    if (!IsPlainName(options.name)) {
        Fail("the project name must be a plain file name: " + options.name.ToUtf8());
        return 2;
    }
    const CString folder = WorkingFolder() + u"\\" + options.name;
    const CString projectPath = folder + u"\\" + options.name + u".QPR";
    const CString dataPath = folder + u"\\" + options.name + u".QDB";
    const std::filesystem::path projectFile = platform::ResolvePath(projectPath);
    const std::filesystem::path dataFile = platform::ResolvePath(dataPath);

    std::string projectSql;
    std::string dataSql;
    if (!ReadText(options.files[0], projectSql)) {
        Fail("cannot read " + options.files[0]);
        return 1;
    }
    if (options.files.size() > 1 && !ReadText(options.files[1], dataSql)) {
        Fail("cannot read " + options.files[1]);
        return 1;
    }

    if ((std::filesystem::exists(projectFile) || std::filesystem::exists(dataFile)) && !options.force) {
        Fail("project " + options.name.ToUtf8() + " exists already (" + projectFile.string() +
             "); use --force to replace it");
        return 1;
    }
    if (!MakeTerminalDatabase(WorkingFolder()))
        return 1;
    std::error_code error;
    const std::filesystem::path projectFolder = projectFile.parent_path();
    const bool folderExisted = std::filesystem::exists(projectFolder, error);
    std::filesystem::create_directories(projectFolder, error);
    if (error) {
        Fail("cannot create " + projectFolder.string() + ": " + error.message());
        return 1;
    }

    // Both files are made beside the ones they replace and take their places only when
    // both are whole: a project that cannot be made leaves the old one as it was. The
    // project holds the stored sync passwords: its owner alone reads it from its creation
    // on (SQLite keeps the mode of a file that is already there, and gives its journals
    // the same).
    platform::WholeFile project;
    platform::WholeFile data;
    project.SetOwnerOnly();
    const bool staged = project.Reserve(projectPath) && data.Reserve(dataPath);
    if (!staged || !WriteProject(options, project.StagedHostPath(), data.StagedHostPath(), projectSql, dataSql)) {
        if (!staged)
            Fail("cannot create " + projectFile.string());
        RemoveDatabaseCompanions(project.StagedHostPath());
        RemoveDatabaseCompanions(data.StagedHostPath());
        project.Abandon();
        data.Abandon();
        // Leave no half-made project behind: an empty folder would later read as a
        // project that is not found.
        if (!folderExisted)
            std::filesystem::remove(projectFolder, error);  // only when nothing else is in it
        return 1;
    }
    RemoveDatabaseCompanions(project.StagedHostPath());
    RemoveDatabaseCompanions(data.StagedHostPath());
    // One step: the old pair or the new pair afterwards, never a new project with old data.
    if (!platform::WholeFile::CommitBoth(project, data, true)) {
        Fail("cannot put the new project in place of " + projectFile.string());
        if (!folderExisted)
            std::filesystem::remove(projectFolder, error);
        return 1;
    }
    // A journal of the replaced files must never be played into the new ones.
    RemoveDatabaseCompanions(projectFile);
    RemoveDatabaseCompanions(dataFile);
    std::printf("Created %s\nCreated %s\n", projectPath.ToUtf8().c_str(), dataPath.ToUtf8().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    bool rootGiven = false;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--help" || argument == "-h") {
            Usage(stdout);
            return 0;
        }
        rootGiven = rootGiven || argument == "--device-root" || argument.rfind("--device-root=", 0) == 0;
    }
    // The device root must be named: never fall back to the user's default device.
    if (!rootGiven) {
        Fail("the device root is missing (--device-root DIR)");
        Usage(stderr);
        return 2;
    }
    const std::vector<std::string> arguments = platform::ApplyStartupOptions(argc, argv);
    const std::optional<Options> options = ParseArguments(arguments);
    if (!options) {
        Usage(stderr);
        return 2;
    }
    std::string problem;
    bool created = false;
    if (!platform::PrepareDeviceRoot(problem, created)) {
        Fail(problem);
        return 1;
    }
    if (created)
        std::fprintf(stderr, "qclient-mkproject: the device root %s did not exist and was created\n",
                     platform::GetDeviceRoot().string().c_str());
    return MakeProject(*options);
}
