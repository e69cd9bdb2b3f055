// Opening, closing, re-keying, backing up and testing the runtime's SQLite databases.
// File names are device paths, resolved to host files here; keys and SQL go to SQLite
// as UTF-8.
#include "runtime/Database.h"

#include "platform/Sha256.h"
#include "platform/Clock.h"
#include "platform/DevicePath.h"
#include "platform/FileSystem.h"
#include "platform/OutsideFiles.h"
#include "platform/RunEndListeners.h"
#include "platform/Threads.h"
#include "platform/WholeFile.h"
#include "runtime/DeviceFileVfs.h"
#include "runtime/Query.h"
#include "runtime/SqlFunctions.h"
#include "runtime/TextLimits.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
// How many virtual-machine steps a statement runs between two looks at its thread's stop.
constexpr int kStepsBetweenStopChecks = 10000;

// Whether the statement that runs on the calling thread belongs to work the run's end
// ends: a command of a list that began before the end, not the end's own steps (a page's
// closing, the databases' last commits), whose statements run whole.
bool EndedWithTheRun()
{
    return platform::RunEndUnwindsHere();
}

// A statement run by a worker whose owner asked it to stop (the set of a page that is
// ending, say), or by a command the run's end ends, ends as interrupted: a statement that
// would run for ever (a recursive select, a trigger that inserts without end) cannot keep
// its owner or the run waiting.
// A write under way when the end or the stop comes: the looks it still gets (each after
// kStepsBetweenStopChecks steps) before it is interrupted all the same, and the looks it has
// had on this thread since then (-1 while no write steps here).
constexpr int kLooksLeftToAWrite = 100;
thread_local int t_writeLooks = -1;
// Whether the write stepping on this thread began before the run's end was asked for.
thread_local bool t_writeBeganBeforeTheEnd = false;

int InterruptWhenThreadStopped(void*)
{
    const bool stopped = platform::StopRequestedOnThisThread() || EndedWithTheRun();
    if (t_writeLooks >= 0) {
        // A write the run's end finds under way is the end's too, whichever thread runs it
        // (the end's own steps, which begin after it, run whole).
        if (!stopped && !(t_writeBeganBeforeTheEnd && platform::RunEndRequested()))
            return 0;
        return ++t_writeLooks > kLooksLeftToAWrite ? 1 : 0;
    }
    return stopped ? 1 : 0;
}

// The generation of the next successful open; 0 is never given.
std::atomic<uint64_t> g_nextOpenGeneration{1};

std::mutex g_messageBoxLock;
DatabaseMessageBox g_messageBox;

// Every open `Database` of the process with the host files it had when last looked at,
// for the guard every write of the platform asks.
std::mutex g_openDatabasesLock;
std::vector<std::pair<const Database*, std::vector<std::filesystem::path>>> g_openDatabases;

// The host files of one connection: each schema's main file and the journal, write-ahead
// log and shared memory files beside it. The caller holds the connection's mutex.
std::vector<std::filesystem::path> FilesOf(sqlite3* connection)
{
    std::vector<std::filesystem::path> files;
    for (int n = 0;; ++n) {
        const char* schema = sqlite3_db_name(connection, n);
        if (schema == nullptr)
            break;
        const char* file = sqlite3_db_filename(connection, schema);
        if (file == nullptr || *file == '\0')
            continue;  // a temporary or in-memory schema
        const std::string main = file;
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            files.emplace_back(main + suffix);
    }
    return files;
}

// The host files of every open database. A connection another thread is using right now
// (its mutex taken) gives the files it had when last looked at: a guard asked from inside
// one connection never waits for another, so two such guards cannot wait on each other.
std::vector<std::filesystem::path> OpenDatabaseFiles()
{
    std::vector<std::filesystem::path> files;
    std::lock_guard<std::mutex> lock(g_openDatabasesLock);
    for (auto& [database, known] : g_openDatabases) {
        sqlite3* connection = database->Handle();
        if (connection == nullptr)
            continue;
        sqlite3_mutex* mutex = sqlite3_db_mutex(connection);
        if (sqlite3_mutex_try(mutex) == SQLITE_OK) {
            known = FilesOf(connection);
            sqlite3_mutex_leave(mutex);
        }
        files.insert(files.end(), known.begin(), known.end());
    }
    return files;
}

// The run's end interrupts the statement every open connection runs at that moment,
// whichever thread runs it: it fails with SQLITE_INTERRUPT at its next step. Called on
// the thread that asks for the end; a connection is unregistered before it is closed, so
// none is interrupted once closed.
void InterruptOpenDatabases()
{
    std::lock_guard<std::mutex> lock(g_openDatabasesLock);
    for (const auto& open : g_openDatabases) {
        // A connection stepping a write is left to its own looks (Database::Step): an
        // interrupt would roll its whole transaction back.
        if (sqlite3* connection = open.first->Handle(); connection != nullptr && !open.first->WritingNow())
            sqlite3_interrupt(connection);
    }
}

}  // namespace

int Database::Step(sqlite3_stmt* statement) const
{
    if (sqlite3_stmt_readonly(statement) != 0)
        return sqlite3_step(statement);
    // Marked before it steps, so that the end's interrupt that comes after the mark passes
    // this connection by; a step inside another (a function of the statement) keeps the
    // outer one's looks once it returns.
    const int outerLooks = t_writeLooks;
    const bool outerBegan = t_writeBeganBeforeTheEnd;
    m_writeSteps.fetch_add(1);
    t_writeLooks = 0;
    t_writeBeganBeforeTheEnd = !platform::RunEndRequested();
    const int result = sqlite3_step(statement);
    t_writeLooks = outerLooks;
    t_writeBeganBeforeTheEnd = outerBegan;
    m_writeSteps.fetch_sub(1);
    return result;
}

namespace {

void RegisterOpen(const Database* database)
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        platform::SetOpenDatabaseFilesSource(&OpenDatabaseFiles);
        platform::AddRunEndListener(&InterruptOpenDatabases);
    });
    std::vector<std::filesystem::path> files = FilesOf(database->Handle());
    std::lock_guard<std::mutex> lock(g_openDatabasesLock);
    g_openDatabases.emplace_back(database, std::move(files));
}

void UnregisterOpen(const Database* database)
{
    std::lock_guard<std::mutex> lock(g_openDatabasesLock);
    std::erase_if(g_openDatabases, [database](const auto& open) { return open.first == database; });
}

// What a statement of a project may not do: name a host folder or file by a pragma or a
// function that takes one outside the device-path VFS. SQLite would keep such a folder
// for the whole process (its temporary files, the files of relative names) or load code
// from the file. Refused whether they set or read: the statement fails with "not
// authorized". Files a statement names otherwise (ATTACH, VACUUM INTO) go through the VFS.
constexpr std::string_view kRefusedPragmas[] = {"temp_store_directory", "data_store_directory",
                                                "lock_proxy_file"};
constexpr std::string_view kRefusedFunctions[] = {"load_extension"};

bool NamedIn(const char* name, std::span<const std::string_view> names)
{
    if (name == nullptr)
        return false;
    const std::string_view given(name);
    return std::any_of(names.begin(), names.end(), [&](std::string_view refused) {
        return given.size() == refused.size() &&
               std::equal(given.begin(), given.end(), refused.begin(), [](char a, char b) {
                   return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
               });
    });
}

int AuthorizeStatement(void*, int action, const char* first, const char* second, const char*, const char*)
{
    if (action == SQLITE_PRAGMA && NamedIn(first, kRefusedPragmas))
        return SQLITE_DENY;
    if (action == SQLITE_FUNCTION && NamedIn(second, kRefusedFunctions))
        return SQLITE_DENY;
    return SQLITE_OK;
}

// Opens a database file named by its device path through the device-path VFS, its
// statements held to what the device's files allow.
int OpenConnection(const CString& devicePath, sqlite3** connection)
{
    const char* vfs = DeviceFileVfsName();
    // SQLite takes the name as a C string: a name the host cannot hold (a U+0000 would end
    // it early and name another file) opens nothing.
    // differs: host-bytes-only
    if (vfs == nullptr || devicePath.IsEmpty() || !platform::HostBytes(devicePath)) {
        *connection = nullptr;
        return SQLITE_CANTOPEN;
    }
    const int opened = sqlite3_open_v2(devicePath.ToUtf8().c_str(), connection, kOpenFlags, vfs);
    if (opened != SQLITE_OK)
        return opened;
    return sqlite3_set_authorizer(*connection, AuthorizeStatement, nullptr);
}


constexpr size_t kCipherKeyBytes = 32;
constexpr size_t kCipherSaltBytes = 16;

bool IsHexText(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// Whether the page cipher takes the key text as a raw key rather than deriving one from
// it: "raw:" and the key (and salt) in bytes or hexadecimal, or x'...' (either case) with
// the key, or the key and the salt, in hexadecimal. Such a text goes to the cipher as it
// is, which is how it keyed the file.
bool IsRawKeyText(std::string_view text)
{
    if (text.size() > 4 && text.substr(0, 4) == "raw:")
        return true;
    if (text.size() < 3 || (text[0] != 'x' && text[0] != 'X') || text[1] != '\'')
        return false;
    for (const size_t bytes : {kCipherKeyBytes, kCipherKeyBytes + kCipherSaltBytes})
        if (text.size() == 2 * bytes + 3 && IsHexText(text.substr(2, 2 * bytes)))
            return true;
    return false;
}

// The page cipher's raw key for a file that already exists, or empty. The cipher derives
// its key from the key text with PBKDF2-HMAC-SHA-256 salted by the file's first 16 bytes;
// its own derivation was most of the time a project took to open. The same key is derived
// here (with the processor's SHA instructions where it has them) and handed over in the
// cipher's raw form: "raw:", the key and the file's salt in hexadecimal. A new or short
// file, a key text that is a raw key already, or a cipher set up in any other way leaves
// the key text to the cipher.
std::string RawCipherKey(sqlite3* connection, const CString& devicePath, const std::string& text)
{
    if (IsRawKeyText(text) || sqlite3mc_config(connection, "cipher", -1) != sqlite3mc_cipher_index("chacha20") ||
        sqlite3mc_config_cipher(connection, "chacha20", "legacy", -1) != 0 ||
        sqlite3mc_config_cipher(connection, "chacha20", "plaintext_header_size", -1) != 0)
        return std::string();
    const int iterations = sqlite3mc_config_cipher(connection, "chacha20", "kdf_iter", -1);
    if (iterations <= 0)
        return std::string();
    std::array<uint8_t, kCipherSaltBytes> salt{};
    std::FILE* file = platform::OpenFile(devicePath, u"rb");
    if (file == nullptr)
        return std::string();
    const size_t read = std::fread(salt.data(), 1, salt.size(), file);
    std::fclose(file);
    if (read != salt.size())
        return std::string();
    std::array<uint8_t, kCipherKeyBytes> key{};
    FastPbkdf2HmacSha256(reinterpret_cast<const uint8_t*>(text.data()), text.size(), salt.data(), salt.size(),
                         static_cast<uint32_t>(iterations), key.data(), key.size());
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string raw = "raw:";
    for (const uint8_t byte : key) {
        raw += kDigits[byte >> 4];
        raw += kDigits[byte & 0x0F];
    }
    for (const uint8_t byte : salt) {
        raw += kDigits[byte >> 4];
        raw += kDigits[byte & 0x0F];
    }
    key.fill(0);
    return raw;
}

// Gives a fresh connection its key; an empty key leaves the file plain.
int ApplyKey(sqlite3* connection, const CString& key, const CString& devicePath)
{
    if (key.IsEmpty())
        return SQLITE_OK;
    std::string bytes = key.ToUtf8();
    std::string raw = RawCipherKey(connection, devicePath, bytes);
    const std::string& given = raw.empty() ? bytes : raw;
    const int result = sqlite3_key(connection, given.data(), static_cast<int>(given.size()));
    std::fill(bytes.begin(), bytes.end(), '\0');
    std::fill(raw.begin(), raw.end(), '\0');
    return result;
}

}  // namespace

void ShowDatabaseMessage(const CString& text)
{
    DatabaseMessageBox show;
    {
        std::lock_guard<std::mutex> lock(g_messageBoxLock);
        show = g_messageBox;
    }
    if (show)
        show(text);
}

void SetDatabaseMessageBox(DatabaseMessageBox show)
{
    std::lock_guard<std::mutex> lock(g_messageBoxLock);
    g_messageBox = std::move(show);
}

Database::Database() = default;

Database::~Database()
{
    const platform::RunEndNoUnwinding noUnwinding;
    Close();
}

bool Database::Open(CString fileName, CString key, int32_t busyTimeoutMs, bool exclusive)
{
    if (m_connected)
        return true;
    m_fileName = std::move(fileName);
    m_key = std::move(key);
    m_busyTimeoutMs = busyTimeoutMs;

    sqlite3* connection = nullptr;
    m_openResult = OpenConnection(m_fileName, &connection) & 0xFF;
    if (m_openResult != SQLITE_OK) {
        sqlite3_close_v2(connection);
        m_connected = false;
        return false;
    }
    m_openResult = ApplyKey(connection, m_key, m_fileName) & 0xFF;
    if (m_openResult != SQLITE_OK) {
        sqlite3_close_v2(connection);
        m_connected = false;
        return false;
    }
    // SQLite's length limit counts bytes, in UTF-8 or UTF-16 as a value comes: it is set
    // so that every text within the cap on texts (UTF-16 units) is stored whole in either
    // form; reading counts the units again (Query), so no longer text is handed out.
    sqlite3_limit(connection, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    sqlite3_progress_handler(connection, kStepsBetweenStopChecks, InterruptWhenThreadStopped, nullptr);
    m_connection = connection;
    m_connected = true;
    RegisterOpen(this);
    m_openGeneration = g_nextOpenGeneration.fetch_add(1);
    m_exclusive = exclusive;
    if (exclusive) {
        // Before the busy time-out: a file that another connection holds fails at once.
        Query begin(this);
        if (!begin.BeginExclusiveTransaction()) {
            m_openResult = sqlite3_errcode(m_connection) & 0xFF;
            if (m_openResult == SQLITE_OK)
                m_openResult = SQLITE_ERROR;
            Close();
            return false;
        }
    }
    sqlite3_busy_timeout(m_connection, m_busyTimeoutMs);
    CheckFloatingPointFormat();
    if (!RegisterSqlFunctions()) {
        m_openResult = SQLITE_ERROR;
        Close();
        return false;
    }
    return true;
}

void Database::CheckFloatingPointFormat()
{
    Query probe(this);
    if (probe.Execute(u"Select 2.9") && probe.MoveFirst() && probe.GetField(0) != CString(u"2.9"))
        ShowDatabaseMessage(kFloatingPointCheckMessage);
}

bool Database::RegisterSqlFunctions() { return RegisterSeparatedTextFunctions(m_connection) == SQLITE_OK; }

bool Database::Reopen()
{
    if (m_fileName.IsEmpty())
        return false;
    Open(m_fileName, m_key, m_busyTimeoutMs, m_exclusive);
    return m_connected;
}

bool Database::Close()
{
    if (!m_connected)
        return true;
    m_closeError.Empty();
    // The exclusive transaction of the owner, or one that a stopped action set began and
    // never ended, is committed: its rows were reported written (and the rows others wrote
    // on the same connection meanwhile are in it). Closing with it open would roll all of
    // them back.
    // differs: project-end-commits
    const bool committed = CommitOpenTransaction();
    FinalizeKeptStatements();
    UnregisterOpen(this);
    sqlite3_close_v2(m_connection);
    m_connection = nullptr;
    m_connected = false;
    return committed;
}

bool Database::CommitOpenTransaction()
{
    // Nothing to commit when no transaction is open.
    if (!m_connected || sqlite3_get_autocommit(m_connection))
        return true;
    Query commit(this);
    if (commit.Commit())
        return true;
    m_closeError = commit.errorText;
    return false;
}

void Database::FinalizeKeptStatements()
{
    if (m_connection == nullptr)
        return;
    sqlite3_mutex* mutex = sqlite3_db_mutex(m_connection);
    sqlite3_mutex_enter(mutex);
    for (const auto& [sql, statement] : m_keptStatements)
        sqlite3_finalize(statement);
    m_keptStatements.clear();
    EndOpenReadings();
    sqlite3_mutex_leave(mutex);
}

void Database::AddOpenReading(OpenReading* reading)
{
    reading->database = this;
    m_openReadings.push_back(reading);
    m_openReadingCount.store(static_cast<int>(m_openReadings.size()));
}

void Database::RemoveOpenReading(OpenReading* reading)
{
    sqlite3_mutex* mutex = m_connection ? sqlite3_db_mutex(m_connection) : nullptr;
    if (mutex)
        sqlite3_mutex_enter(mutex);
    sqlite3_finalize(reading->statement);
    reading->statement = nullptr;
    reading->database = nullptr;
    std::erase(m_openReadings, reading);
    m_openReadingCount.store(static_cast<int>(m_openReadings.size()));
    if (mutex)
        sqlite3_mutex_leave(mutex);
}

void Database::EndOpenReadings()
{
    for (OpenReading* reading : m_openReadings) {
        sqlite3_finalize(reading->statement);
        reading->statement = nullptr;
        reading->database = nullptr;
    }
    m_openReadings.clear();
    m_openReadingCount.store(0);
}

bool Database::RunKeptQuery(const std::string& sql, const std::vector<CString>& values, const KeptQueryRow& row)
{
    if (!m_connected)
        return false;
    sqlite3_mutex* mutex = sqlite3_db_mutex(m_connection);
    sqlite3_mutex_enter(mutex);
    sqlite3_stmt* statement = nullptr;
    if (const auto kept = m_keptStatements.find(sql); kept != m_keptStatements.end()) {
        statement = kept->second;
    } else {
        const char* tail = nullptr;
        if (sqlite3_prepare_v3(m_connection, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                               &statement, &tail) != SQLITE_OK ||
            statement == nullptr) {
            sqlite3_finalize(statement);
            sqlite3_mutex_leave(mutex);
            return false;
        }
        m_keptStatements.emplace(sql, statement);
    }
    const int parameters = sqlite3_bind_parameter_count(statement);
    int result = SQLITE_OK;
    for (int i = 0; i < parameters && result == SQLITE_OK; ++i) {
        const std::string value = i < static_cast<int>(values.size()) ? values[static_cast<size_t>(i)].ToUtf8()
                                                                      : std::string();
        result = sqlite3_bind_text(statement, i + 1, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    }
    const int columnCount = sqlite3_column_count(statement);
    std::vector<std::string_view> columns(static_cast<size_t>(columnCount));
    // A value the database refuses fails the query, which then does not run.
    while (result == SQLITE_OK || result == SQLITE_ROW) {
        if ((result = Step(statement)) != SQLITE_ROW)
            break;
        for (int c = 0; c < columnCount; ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
            columns[static_cast<size_t>(c)] =
                text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(statement, c)))
                     : std::string_view();
        }
        row(columns);
    }
    // Reset at once: a kept statement holds no read transaction between runs.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    sqlite3_mutex_leave(mutex);
    return result == SQLITE_DONE;
}

bool Database::ChangeKey(CString newKey)
{
    if (!m_connected)
        return false;
    FinalizeKeptStatements();
    // The cipher re-keys through a VACUUM when the page layout changes, and SQLite runs
    // none inside a transaction; an attempt there fails half-way and leaves pages written
    // with a key the object does not know. So the exclusive transaction is committed
    // around the re-key and begun again, and any other open transaction refuses it.
    // differs: rekey-outside-transactions
    Query query(this);
    const bool holdsExclusive = m_exclusive && !sqlite3_get_autocommit(m_connection);
    if (holdsExclusive && !query.Commit())
        return false;
    if (!sqlite3_get_autocommit(m_connection))
        return false;
    int result;
    if (newKey.IsEmpty()) {
        result = sqlite3_rekey(m_connection, nullptr, 0);
    } else {
        const std::string bytes = newKey.ToUtf8();
        result = sqlite3_rekey(m_connection, bytes.data(), static_cast<int>(bytes.size()));
    }
    if (holdsExclusive)
        query.BeginExclusiveTransaction();
    if (result != SQLITE_OK)
        return false;
    m_key = std::move(newKey);
    return true;
}

namespace {

// Reads the first schema row: the primary result code tells whether the file reads as a
// database of the connection's key.
int ReadFirstSchemaRow(sqlite3* connection)
{
    char** table = nullptr;
    char* error = nullptr;
    const int result =
        sqlite3_get_table(connection, "Select * From sqlite_master Limit 1", &table, nullptr, nullptr, &error);
    sqlite3_free_table(table);
    sqlite3_free(error);
    return result & 0xFF;
}

}  // namespace

bool Database::TestKey()
{
    if (!m_connected)
        return true;
    return ReadFirstSchemaRow(m_connection) != SQLITE_NOTADB;
}

bool Database::ReadsAsDatabase()
{
    if (!m_connected)
        return false;
    const int primary = ReadFirstSchemaRow(m_connection);
    return primary != SQLITE_NOTADB && primary != SQLITE_CORRUPT;
}

bool Database::KeepOwnerOnly(const std::string& schema, const CString& copyFile, bool copyExists)
{
    // A copy of a database its owner alone may read (the terminal database's profiles and
    // passwords) is the owner's alone before its first byte: a new file is made so, and a
    // file it replaces is made so before it is written.
    const char* source = sqlite3_db_filename(m_connection, schema.c_str());
    if (source == nullptr || *source == 0 || !platform::IsOwnerOnly(platform::ToDevicePath(source)))
        return true;
    if (copyExists)
        return platform::RestrictToOwner(copyFile);
    platform::WholeFile empty;
    empty.SetOwnerOnly();
    return empty.Create(copyFile) && empty.Commit();
}

bool Database::Backup(CString schemaName, CString otherFile, bool slowPace, bool restore, bool useGivenKey,
                      CString givenKey)
{
    if (!m_connected)
        return false;
    // Only a file this backup creates may be removed when it fails; an existing file is
    // left as it was (SQLite rolls an unfinished copy back). The file is removed as the
    // other connection closes, from the folder its open made it in.
    // differs: backup-keeps-existing-file
    const bool existedBefore = platform::GetFileAttributes(otherFile) != platform::kInvalidFileAttributes;
    auto removeOwnCopy = [&](sqlite3* other) {
        if (!restore && !existedBefore && other != nullptr)
            RemoveDatabaseFileWhenClosed(other, "main");
    };

    const std::string schema = schemaName.IsEmpty() ? std::string("main") : schemaName.ToUtf8();
    if (!restore && !KeepOwnerOnly(schema, otherFile, existedBefore))
        return false;

    sqlite3* other = nullptr;
    if (OpenConnection(otherFile, &other) != SQLITE_OK) {
        removeOwnCopy(other);
        sqlite3_close_v2(other);
        return false;
    }
    if (ApplyKey(other, useGivenKey ? givenKey : m_key, otherFile) != SQLITE_OK) {
        sqlite3_close_v2(other);
        return false;
    }
    if (restore)
        FinalizeKeptStatements();
    sqlite3_backup* copy = restore ? sqlite3_backup_init(m_connection, schema.c_str(), other, "main")
                                   : sqlite3_backup_init(other, "main", m_connection, schema.c_str());
    if (!copy) {
        removeOwnCopy(other);
        sqlite3_close_v2(other);
        return false;
    }
    const int pagesPerStep = slowPace ? 2 : 100;
    const uint32_t pauseMs = slowPace ? 10 : 1;
    // A side that stays busy (another connection's lock, or this connection's own write
    // transaction, which a copy can never wait out) ends the backup once the busy
    // time-out has passed without progress.
    // differs: backup-busy-bounded
    int64_t busySinceMs = -1;
    int result = sqlite3_backup_step(copy, pagesPerStep);
    while (result == SQLITE_OK || result == SQLITE_BUSY || result == SQLITE_LOCKED) {
        if (result == SQLITE_OK) {
            busySinceMs = -1;
        } else {
            const int64_t nowMs = platform::GetClock().MonotonicMs();
            if (busySinceMs < 0)
                busySinceMs = nowMs;
            else if (nowMs - busySinceMs >= m_busyTimeoutMs)
                break;
        }
        {
            // The pause does not unwind: the copy and its connection are let go below first.
            const platform::RunEndUnwindScope pause(false);
            platform::Sleep(pauseMs);
        }
        // A copy of a command the run's end ends stops here, between two steps.
        if (platform::RunEndUnwindsHere())
            break;
        result = sqlite3_backup_step(copy, pagesPerStep);
    }
    const int finished = sqlite3_backup_finish(copy);
    const bool copied = result == SQLITE_DONE && finished == SQLITE_OK;
    if (!copied)
        removeOwnCopy(other);
    sqlite3_close_v2(other);
    if (copied)
        return true;
    // The command ends there, with no part of its copy left.
    platform::ThrowIfRunEnding();
    return false;
}
