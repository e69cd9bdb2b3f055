// Running SQL on a `Database` and holding its rows. Statements are prepared one at a
// time, so a text that the injection guard passed can still be refused when anything
// but blanks follows its first statement (a ";" hidden from the quote count by a
// comment). A result table is one block of cell pointers into blocks of cell bytes.
#include "runtime/Query.h"

#include "platform/DeviceSettings.h"
#include "platform/Threads.h"
#include "runtime/ChangeStamp.h"
#include "runtime/ConnectionLock.h"
#include "runtime/Database.h"
#include "runtime/SqlText.h"
#include "runtime/StoredText.h"
#include "runtime/TextLimits.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace {

constexpr const char16_t* kInjectionDetected = u"Unauthorized SQL Injection detected!";

// The cell bytes of a result: blocks that never move once filled, so cell pointers
// can be taken as the rows are stepped. Each cell is its length (kLengthBytes, native
// order), its bytes and a terminating zero; the cell pointer points at the bytes, so the
// table reads as plain C strings and the length is there without counting.
constexpr size_t kLengthBytes = sizeof(uint32_t);

struct ArenaBlock {
    ArenaBlock* next;
    size_t capacity;
    size_t used;
    char* Data() { return reinterpret_cast<char*>(this + 1); }
};

constexpr size_t kBlockBytes = 256 * 1024;
// Blocks of the standard size that a freed result leaves for the next one, so that
// reading result after result does not hand memory back and fault it in again.
constexpr size_t kSpareBlocks = 32;
std::atomic<ArenaBlock*> g_spareBlocks{nullptr};

// Takes the spare blocks (a chain, possibly empty).
ArenaBlock* TakeSpareBlocks() { return g_spareBlocks.exchange(nullptr); }

void FreeArena(ArenaBlock* block)
{
    // Up to kSpareBlocks standard blocks become the spare chain when there is none.
    ArenaBlock* spare = nullptr;
    size_t spareCount = 0;
    while (block) {
        ArenaBlock* next = block->next;
        if (block->capacity == kBlockBytes && spareCount < kSpareBlocks) {
            block->next = spare;
            spare = block;
            ++spareCount;
        } else {
            std::free(block);
        }
        block = next;
    }
    ArenaBlock* none = nullptr;
    if (spare && !g_spareBlocks.compare_exchange_strong(none, spare)) {
        while (spare) {
            ArenaBlock* next = spare->next;
            std::free(spare);
            spare = next;
        }
    }
}

// A result table: this header, then (rows + 1) x columns cell pointers into the arena.
struct ResultBlockHeader {
    ArenaBlock* arena;
    size_t cellCount;
};

// The length of a cell that a `ResultBuilder` stored.
size_t CellLength(const char* cell)
{
    uint32_t length = 0;
    std::memcpy(&length, cell - kLengthBytes, kLengthBytes);
    return length;
}

char** CellsOf(ResultBlockHeader* header) { return reinterpret_cast<char**>(header + 1); }
ResultBlockHeader* HeaderOf(char** cells) { return reinterpret_cast<ResultBlockHeader*>(cells) - 1; }

// The UTF-16 units of UTF-8 bytes as `CString::FromUtf8` reads them: a sequence it
// refuses is one unit, a character past U+FFFF two.
uint64_t Utf16UnitsOf(const unsigned char* bytes, size_t size)
{
    uint64_t units = 0;
    size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        ++units;
        int extra = 0;
        uint32_t code = 0;
        uint32_t minimum = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1, code = lead & 0x1F, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, code = lead & 0x0F, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, code = lead & 0x07, minimum = 0x10000;
        } else {
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool valid = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= size || (bytes[j] & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            code = (code << 6) | (bytes[j] & 0x3F);
            if (k == 0) {
                const uint32_t partial = code << (6 * (extra - 1));
                if ((extra == 2 && (partial < minimum || (partial >= 0xD800 && partial <= 0xDFFF))) ||
                    (extra == 3 && (partial < minimum || partial > 0x10FFFF))) {
                    valid = false;
                    j = i + 1;
                    break;
                }
            }
        }
        if (valid && code >= 0x10000)
            ++units;
        i = j;
    }
    return units;
}

// Whether a cell read from the database stays a text of the language: values may be
// stored longer in bytes than the cap on texts, which counts UTF-16 units (see
// Database::Open), so a long value is counted before it is handed out.
bool CellFitsTextCap(const char* text, size_t bytes)
{
    if (!text || bytes <= static_cast<size_t>(kMaxTextLength))
        return true;  // a byte gives at most one unit
    return FitsTextCap(static_cast<int64_t>(Utf16UnitsOf(reinterpret_cast<const unsigned char*>(text), bytes)));
}

// What a run reports when a value is too long for a text: SQLite's own words for it.
CString TooBigText() { return CString::FromUtf8(sqlite3_errstr(SQLITE_TOOBIG)); }

// The most rows a result counts: its row count is a 32-bit number.
constexpr int32_t kMaxResultRows = INT32_MAX - 1;

// Collects cells while the rows are stepped; `Finish` makes the result table. The cell
// pointers grow in place inside the block that becomes the table (realloc moves a large
// block by remapping it, not by copying), so finishing copies nothing.
class ResultBuilder {
public:
    // A result holds at most the settings' bound of cells and cell pointers
    // (platform::MaxResultBytes): past it every Add fails, as when memory runs out, so
    // that an endless result ends at the bound. The bound is looked up once the result
    // outgrows its first block, so that small results never read the settings.
    ResultBuilder() = default;
    ResultBuilder(const ResultBuilder&) = delete;
    ResultBuilder& operator=(const ResultBuilder&) = delete;
    ~ResultBuilder()
    {
        FreeArena(m_arena);
        FreeArena(m_spare);
        std::free(m_header);
    }

    // Cells longer than 4 GB are refused as out of memory: their length would not fit
    // in front of them. The stored length ends at a zero byte inside the text, where a
    // reader of the C string stops too.
    bool Add(const char* bytes, size_t length)
    {
        if (m_count == m_capacity && !Grow())
            return false;
        m_heldBytes += sizeof(char*) + (bytes ? kLengthBytes + length + 1 : 0);
        if (m_heldBytes > m_maxBytes) {
            if (m_boundRead)
                return false;
            m_maxBytes = static_cast<uint64_t>(platform::MaxResultBytes());
            m_boundRead = true;
            if (m_heldBytes > m_maxBytes)
                return false;
        }
        if (!bytes) {
            CellsOf(m_header)[m_count++] = nullptr;
            return true;
        }
        if (const void* zero = std::memchr(bytes, 0, length))
            length = static_cast<size_t>(static_cast<const char*>(zero) - bytes);
        if (length > UINT32_MAX - kLengthBytes - 1)
            return false;
        const size_t needed = kLengthBytes + length + 1;
        if ((!m_arena || m_arena->used + needed > m_arena->capacity) && !NewBlock(needed))
            return false;
        char* start = m_arena->Data() + m_arena->used;
        const auto stored = static_cast<uint32_t>(length);
        std::memcpy(start, &stored, kLengthBytes);
        char* cell = start + kLengthBytes;
        std::memcpy(cell, bytes, length);
        cell[length] = 0;
        m_arena->used += needed;
        CellsOf(m_header)[m_count++] = cell;
        return true;
    }

    char** Finish()
    {
        if (!m_header && !Grow())
            return nullptr;
        m_header->arena = m_arena;
        m_header->cellCount = m_count;
        char** table = CellsOf(m_header);
        m_arena = nullptr;
        FreeArena(m_spare);
        m_spare = nullptr;
        m_header = nullptr;
        m_count = m_capacity = 0;
        return table;
    }

private:
    static constexpr size_t kFirstCells = 256;

    bool NewBlock(size_t needed)
    {
        if (needed <= kBlockBytes && !m_spare && !m_sparesTaken) {
            m_spare = TakeSpareBlocks();
            m_sparesTaken = true;
        }
        ArenaBlock* block = nullptr;
        if (needed <= kBlockBytes && m_spare) {
            block = m_spare;
            m_spare = block->next;
        } else {
            const size_t capacity = needed > kBlockBytes ? needed : kBlockBytes;
            block = static_cast<ArenaBlock*>(std::malloc(sizeof(ArenaBlock) + capacity));
            if (!block)
                return false;
            block->capacity = capacity;
        }
        block->next = m_arena;
        block->used = 0;
        m_arena = block;
        return true;
    }

    bool Grow()
    {
        const size_t capacity = m_capacity == 0 ? kFirstCells : m_capacity * 2;
        void* grown = std::realloc(m_header, sizeof(ResultBlockHeader) + capacity * sizeof(char*));
        if (!grown)
            return false;
        m_header = static_cast<ResultBlockHeader*>(grown);
        m_capacity = capacity;
        return true;
    }

    uint64_t m_maxBytes = kBlockBytes;
    bool m_boundRead = false;
    uint64_t m_heldBytes = 0;
    ResultBlockHeader* m_header = nullptr;
    size_t m_count = 0;
    size_t m_capacity = 0;
    ArenaBlock* m_arena = nullptr;
    // Spare blocks taken for this result (once) and not used yet.
    ArenaBlock* m_spare = nullptr;
    bool m_sparesTaken = false;
};

// The guard: a ";" outside single-quoted literals refuses the text. Only single quotes
// count; a doubled quote inside a literal counts twice and changes nothing.
bool PassesInjectionGuard(std::u16string_view text)
{
    size_t semicolon = text.find(u';');
    while (semicolon != std::u16string_view::npos) {
        size_t quotes = 0;
        for (size_t i = 0; i < semicolon; ++i)
            quotes += text[i] == u'\'';
        if (quotes % 2 == 0)
            return false;
        // The ";" lies inside a literal: go on after the quote that ends it.
        text = text.substr(semicolon + 1);
        const size_t quote = text.find(u'\'');
        if (text.empty() || quote == std::u16string_view::npos)
            return true;
        text = text.substr(quote + 1);
        if (text.empty())
            return true;
        semicolon = text.find(u';');
    }
    return true;
}

bool IsBlank(const char* from, const char* to)
{
    for (; from < to; ++from)
        if (!(*from == ' ' || (*from >= '\t' && *from <= '\r')))
            return false;
    return true;
}

bool StartsAsQuery(const CString& sql)
{
    const CString head = sql.Left(6);
    return head.CompareNoCase(CString(u"select")) == 0 || head.CompareNoCase(CString(u"pragma")) == 0;
}

}  // namespace

void FreeResultTable(char** table)
{
    if (!table)
        return;
    ResultBlockHeader* header = HeaderOf(table);
    FreeArena(header->arena);
    std::free(header);
}

// The reading of the base statement of `ExecutePage`: its statement, kept open between
// the pages and stepped one page at a time, the connection (by its open generation) and
// what it looked like when the reading began, and the page expected next.
struct Query::PageRows {
    CString baseSql;
    int32_t pageSize = 0;
    uint64_t generation = 0;
    ChangeStamp stamp;
    Database::OpenReading reading;
    int32_t columns = 0;
    int32_t nextOffset = 0;
};

Query::Query(Database* database) : m_database(database) {}

Query::~Query()
{
    const platform::RunEndNoUnwinding noUnwinding;
    EndPages();
    FreeResult();
    FreePrepared();
}

void Query::FreePrepared()
{
    if (m_prepared)
        sqlite3_finalize(m_prepared);
    m_prepared = nullptr;
    m_preparedConnection = nullptr;
    m_preparedSql.Empty();
}

void Query::FreeResult()
{
    FreeResultTable(m_result);
    m_result = nullptr;
}

namespace {

// A statement or a bound value past the cap on texts is refused before anything runs: no
// row takes such a text, whether as a literal or as a value.
bool StatementFitsTextCap(const CString& sql, const std::vector<CString>* values)
{
    bool fits = AdmitStoredTextQuietly(sql.GetLength());
    for (size_t i = 0; fits && values != nullptr && i < values->size(); ++i)
        fits = AdmitStoredTextQuietly((*values)[i].GetLength());
    return fits;
}

}  // namespace

bool Query::Execute(CString sql, bool asQuery)
{
    if (!StatementFitsTextCap(sql, nullptr)) {
        errorText = kTextTooLongMessage;
        return false;
    }
    return Run(std::move(sql), nullptr, asQuery);
}

bool Query::ExecuteWithValues(const CString& sql, const std::vector<CString>& values, bool asQuery)
{
    if (!StatementFitsTextCap(sql, &values)) {
        errorText = kTextTooLongMessage;
        return false;
    }
    // The statement kept from the last call with this very text passed every check then:
    // row after row of one import runs here without copying or preparing the text again.
    if (!asQuery && IsKept(sql)) {
        errorText.Empty();
        return RunKept(sql, values) == 1;
    }
    return Run(sql, &values, asQuery);
}

bool Query::IsKept(const CString& sql) const
{
    if (!m_prepared || !m_database || !m_database->IsConnected() || m_preparedConnection != m_database->Handle())
        return false;
    const std::u16string& kept = m_preparedSql.Str();
    const std::u16string& text = sql.Str();
    return kept.size() == text.size() && std::memcmp(kept.data(), text.data(), text.size() * sizeof(char16_t)) == 0;
}

bool Query::Run(CString sql, const std::vector<CString>* values, bool asQuery)
{
    EndPages();
    errorText.Empty();
    if (!m_database) {
        errorText = u"No connected to database!\r\n" + sql;
        return false;
    }
    const bool guard = m_database->IsInjectionGuardOn();
    if (guard && !PassesInjectionGuard(sql.View())) {
        errorText = kInjectionDetected;
        return false;
    }
    if (!m_database->IsConnected()) {
        m_database->Reopen();
        if (!m_database->IsConnected()) {
            errorText = u"Error connecting to database!\n" + sql;
            return false;
        }
    }
    sql.TrimLeft();
    const bool queryPath = asQuery || StartsAsQuery(sql);
    if (values && !queryPath) {
        const int prepared = RunPrepared(sql, *values);
        if (prepared >= 0)
            return prepared == 1;
    }

    FreeResult();
    m_currentRow = 0;
    m_rowCount = 0;
    m_columnCount = 0;
    if (queryPath) {
        m_endOfRows = false;
        m_currentRow = -1;
    }

    const std::string utf8 = sql.ToUtf8();
    sqlite3* connection = m_database->Handle();
    // One execution at a time on the connection, so that the error text read after a
    // failure is this execution's even while another thread uses the same database.
    sqlite3_mutex* mutex = sqlite3_db_mutex(connection);
    sqlite3_mutex_enter(mutex);

    ResultBuilder cells;
    int32_t columns = 0;
    int32_t rows = 0;
    int result = SQLITE_OK;
    bool refused = false;
    bool incompatible = false;
    // A failure that the connection's error text does not tell (a refused bind is read at
    // once, before the statement that holds it goes; a value too long to read).
    CString failure;
    int failureCode = 0;
    const char* next = utf8.c_str();
    const char* const end = next + utf8.size();
    while (next < end && result == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        result = sqlite3_prepare_v2(connection, next, static_cast<int>(end - next), &statement, &tail);
        if (result != SQLITE_OK)
            break;
        // differs: sql-guard-one-statement
        if ((guard || values) && !IsBlank(tail, end)) {
            sqlite3_finalize(statement);
            refused = true;
            break;
        }
        next = tail;
        if (!statement)
            continue;  // only blanks or a comment
        if (values) {
            const int parameters = sqlite3_bind_parameter_count(statement);
            for (int i = 0; i < parameters && i < static_cast<int>(values->size()) && result == SQLITE_OK; ++i) {
                const std::string value = (*values)[static_cast<size_t>(i)].ToUtf8();
                result =
                    sqlite3_bind_text(statement, i + 1, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
            }
            if (result != SQLITE_OK) {
                // A value the database refuses fails the statement; it never runs with a NULL.
                failure = CString::FromUtf8(sqlite3_errmsg(connection));
                failureCode = sqlite3_extended_errcode(connection);
                sqlite3_finalize(statement);
                break;
            }
        }
        const int statementColumns = sqlite3_column_count(statement);
        if (m_database->HasOpenReadings() && !(statementColumns > 0 && sqlite3_stmt_readonly(statement)))
            m_database->EndOpenReadings();
        while ((result = m_database->Step(statement)) == SQLITE_ROW) {
            if (!queryPath)
                continue;
            if (columns == 0) {
                columns = statementColumns;
                for (int c = 0; c < columns && result == SQLITE_ROW; ++c) {
                    const char* name = sqlite3_column_name(statement, c);
                    if (!cells.Add(name, name ? std::strlen(name) : 0))
                        result = SQLITE_NOMEM;
                }
            } else if (statementColumns != columns) {
                incompatible = true;
                result = SQLITE_ERROR;
            }
            if (rows == kMaxResultRows)
                result = SQLITE_NOMEM;
            for (int c = 0; c < columns && result == SQLITE_ROW; ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                const size_t bytes = text ? static_cast<size_t>(sqlite3_column_bytes(statement, c)) : 0;
                if (!CellFitsTextCap(text, bytes)) {
                    result = SQLITE_TOOBIG;
                    failure = TooBigText();
                    failureCode = SQLITE_TOOBIG;
                } else if (!cells.Add(text, bytes)) {
                    result = SQLITE_NOMEM;
                }
            }
            if (result == SQLITE_NOMEM) {
                // The rows passed the bound on a result, or memory ran out: the
                // connection's own error text knows nothing of it.
                failure = kOutOfMemoryMessage;
                failureCode = SQLITE_NOMEM;
            }
            if (result != SQLITE_ROW)
                break;
            ++rows;
        }
        if (result == SQLITE_DONE)
            result = SQLITE_OK;
        sqlite3_finalize(statement);
    }

    bool succeeded = false;
    if (refused) {
        errorText = kInjectionDetected;
    } else if (result != SQLITE_OK) {
        CString message = CString::FromUtf8(sqlite3_errmsg(connection));
        int extended = sqlite3_extended_errcode(connection);
        if (incompatible) {
            // SQLite's own text for a result table of statements with different columns.
            message = u"sqlite3_get_table() called with two or more incompatible queries";
            extended = result;
        } else if (!failure.IsEmpty()) {
            message = failure;
            extended = failureCode;
        }
        errorText = message + u"\n" + CString::Formatted(u"%d:%d", result & 0xFF, extended) + u"\n" + sql;
    } else {
        succeeded = true;
    }
    sqlite3_mutex_leave(mutex);
    if (!succeeded)
        return false;

    if (queryPath) {
        m_result = cells.Finish();
        if (!m_result) {
            errorText = CString(kOutOfMemoryMessage) + u"\n7:7\n" + sql;
            return false;
        }
        m_rowCount = rows;
        m_columnCount = columns;
        if (m_rowCount == 0)
            m_endOfRows = true;
    }
    return true;
}

// A bound statement without result: prepared once per SQL text and connection, then
// reset, rebound and stepped for every call. 1 done, 0 failed, -1 not a statement of this
// kind (none, more than one, or one with result columns): the general path runs it.
int Query::RunPrepared(const CString& sql, const std::vector<CString>& values)
{
    sqlite3* connection = m_database->Handle();
    if (m_prepared && m_preparedConnection == connection && m_preparedSql == sql)
        return RunKept(sql, values);
    sqlite3_mutex* mutex = sqlite3_db_mutex(connection);
    sqlite3_mutex_enter(mutex);
    FreePrepared();
    const std::string utf8 = sql.ToUtf8();
    const char* tail = nullptr;
    sqlite3_stmt* statement = nullptr;
    const int result = sqlite3_prepare_v2(connection, utf8.c_str(), static_cast<int>(utf8.size()), &statement, &tail);
    if (result == SQLITE_OK && (!statement || !IsBlank(tail, utf8.c_str() + utf8.size()) ||
                                sqlite3_column_count(statement) > 0)) {
        // Nothing to run, a second statement, or rows to hold: not this path's work.
        sqlite3_finalize(statement);
        sqlite3_mutex_leave(mutex);
        return -1;
    }
    if (result != SQLITE_OK) {
        FreeResult();
        m_currentRow = 0;
        m_rowCount = 0;
        m_columnCount = 0;
        errorText = CString::FromUtf8(sqlite3_errmsg(connection)) + u"\n" +
                    CString::Formatted(u"%d:%d", result & 0xFF, sqlite3_extended_errcode(connection)) + u"\n" + sql;
        sqlite3_mutex_leave(mutex);
        return 0;
    }
    m_prepared = statement;
    m_preparedConnection = connection;
    m_preparedSql = sql;
    const int done = RunKept(sql, values);
    sqlite3_mutex_leave(mutex);
    return done;
}

namespace {

// True when every unit of the text is ASCII, whose UTF-8 form is one byte a unit.
bool IsAscii(const std::u16string& text)
{
    for (const char16_t unit : text)
        if (unit >= 0x80)
            return false;
    return true;
}

} // namespace

int Query::RunKept(const CString& sql, const std::vector<CString>& values)
{
    sqlite3* connection = m_preparedConnection;
    sqlite3_mutex* mutex = sqlite3_db_mutex(connection);
    sqlite3_mutex_enter(mutex);
    // A statement without result writes: no reading stays open beside it.
    if (m_database->HasOpenReadings())
        m_database->EndOpenReadings();
    // The statement was reset after its last step; only the old values go.
    sqlite3_clear_bindings(m_prepared);
    FreeResult();
    m_currentRow = 0;
    m_rowCount = 0;
    m_columnCount = 0;
    const int parameters = sqlite3_bind_parameter_count(m_prepared);
    int result = SQLITE_OK;
    for (int i = 0; i < parameters && i < static_cast<int>(values.size()) && result == SQLITE_OK; ++i) {
        const std::u16string& value = values[static_cast<size_t>(i)].Str();
        if (IsAscii(value)) {
            // Bound in the form the database stores, so it need not translate each value.
            m_bindBuffer.assign(value.begin(), value.end());
            result = sqlite3_bind_text(m_prepared, i + 1, m_bindBuffer.data(), static_cast<int>(m_bindBuffer.size()),
                                       SQLITE_TRANSIENT);
        } else {
            result = sqlite3_bind_text16(m_prepared, i + 1, value.data(),
                                         static_cast<int>(value.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
        }
    }
    // A value the database refuses fails the statement, which then does not run.
    if (result == SQLITE_OK)
        result = m_database->Step(m_prepared);
    if (result == SQLITE_DONE || result == SQLITE_ROW)
        result = SQLITE_OK;
    if (result != SQLITE_OK) {
        // The error of a step is read before the reset that keeps the statement.
        errorText = CString::FromUtf8(sqlite3_errmsg(connection)) + u"\n" +
                    CString::Formatted(u"%d:%d", result & 0xFF, sqlite3_extended_errcode(connection)) + u"\n" + sql;
    }
    sqlite3_reset(m_prepared);
    sqlite3_mutex_leave(mutex);
    return errorText.IsEmpty() ? 1 : 0;
}

void Query::EndPages()
{
    if (!m_pages)
        return;
    if (Database* database = m_pages->reading.database.load())
        database->RemoveOpenReading(&m_pages->reading);
    m_pages.reset();
}

bool Query::ExecutePage(const CString& pageSql, const CString& baseSql, int32_t pageSize, int32_t offset)
{
    // Only a text that runs as a query has pages to read; any other runs as a statement.
    CString head = pageSql;
    head.TrimLeft();
    if (pageSize > 0 && offset >= 0 && pageSql != baseSql && StartsAsQuery(head)) {
        if (offset == 0)
            StartReading(pageSql, baseSql, pageSize);
        if (ServePage(baseSql, pageSize, offset))
            return true;
    }
    EndPages();
    return Execute(pageSql);
}

// Prepares the base statement for a reading page by page, once it is sure that the page
// statement runs the same way: both single read-only statements yielding the same
// columns, the injection guard passing the page text, no transaction open (a rollback to
// a savepoint would change rows without a trace in the stamp).
bool Query::StartReading(const CString& pageSql, const CString& baseSql, int32_t pageSize)
{
    EndPages();
    if (!m_database || !m_database->IsConnected())
        return false;
    if (m_database->IsInjectionGuardOn() && !PassesInjectionGuard(pageSql.View()))
        return false;
    sqlite3* connection = m_database->Handle();
    ConnectionLock lock(connection);
    if (!sqlite3_get_autocommit(connection))
        return false;
    auto pages = std::make_unique<PageRows>();
    // The stamp comes first: a commit of another connection before the first step then
    // shows as a change at the next page.
    if (!ReadChangeStamp(*m_database, pages->stamp))
        return false;

    auto prepare = [connection](const CString& sql, sqlite3_stmt** statement) {
        CString text = sql;
        text.TrimLeft();
        const std::string utf8 = text.ToUtf8();
        const char* tail = nullptr;
        *statement = nullptr;
        if (sqlite3_prepare_v2(connection, utf8.c_str(), static_cast<int>(utf8.size()), statement, &tail) !=
                SQLITE_OK ||
            !*statement || !IsBlank(tail, utf8.c_str() + utf8.size()) || !sqlite3_stmt_readonly(*statement) ||
            sqlite3_column_count(*statement) == 0) {
            sqlite3_finalize(*statement);
            *statement = nullptr;
            return false;
        }
        return true;
    };
    sqlite3_stmt* page = nullptr;
    if (!prepare(pageSql, &page))
        return false;
    const int columns = sqlite3_column_count(page);
    sqlite3_finalize(page);
    sqlite3_stmt* statement = nullptr;
    if (!prepare(baseSql, &statement))
        return false;
    if (sqlite3_column_count(statement) != columns) {
        sqlite3_finalize(statement);
        return false;
    }
    pages->baseSql = baseSql;
    pages->pageSize = pageSize;
    pages->generation = m_database->OpenGeneration();
    pages->columns = columns;
    pages->reading.statement = statement;
    m_database->AddOpenReading(&pages->reading);
    m_pages = std::move(pages);
    return true;
}

// Makes the page at `offset` the result when it is the page of the reading expected next
// (same statement, same page size, same connection) and nothing changed since the
// reading began: the next `pageSize` rows of the reading's statement, stepped under the
// connection's lock, which other threads' statements take between pages. False leaves
// the result as it was.
bool Query::ServePage(const CString& baseSql, int32_t pageSize, int32_t offset)
{
    if (!m_pages || offset != m_pages->nextOffset || pageSize != m_pages->pageSize || baseSql != m_pages->baseSql ||
        !m_database || !m_database->IsConnected() || m_database->OpenGeneration() != m_pages->generation)
        return false;
    ConnectionLock lock(m_database->Handle());
    sqlite3_stmt* statement = m_pages->reading.statement;
    if (!statement)
        return false;  // another statement on the connection ended the reading
    {
        ChangeStamp now;
        if (!ReadChangeStamp(*m_database, now) || !(now == m_pages->stamp))
            return false;
    }
    const int32_t columns = m_pages->columns;
    ResultBuilder cells;
    int32_t rows = 0;
    int result = SQLITE_ROW;
    while (rows < pageSize && (result = m_database->Step(statement)) == SQLITE_ROW) {
        if (rows == 0)
            for (int c = 0; c < columns && result == SQLITE_ROW; ++c) {
                const char* name = sqlite3_column_name(statement, c);
                if (!cells.Add(name, name ? std::strlen(name) : 0))
                    result = SQLITE_NOMEM;
            }
        for (int c = 0; c < columns && result == SQLITE_ROW; ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
            const size_t bytes = text ? static_cast<size_t>(sqlite3_column_bytes(statement, c)) : 0;
            if (!CellFitsTextCap(text, bytes))
                result = SQLITE_TOOBIG;
            else if (!cells.Add(text, bytes))
                result = SQLITE_NOMEM;
        }
        if (result != SQLITE_ROW)
            break;
        ++rows;
    }
    if (result != SQLITE_ROW && result != SQLITE_DONE)
        return false;  // the page runs by itself and reports what failed
    char** table = cells.Finish();
    if (!table)
        return false;
    errorText.Empty();
    FreeResult();
    m_result = table;
    m_rowCount = rows;
    m_columnCount = rows > 0 ? columns : 0;
    m_currentRow = -1;
    m_endOfRows = rows == 0;
    m_pages->nextOffset = offset + pageSize;
    // A short page is the last one the caller asks for; the file is free at once.
    if (result == SQLITE_DONE)
        EndPages();
    return true;
}

bool Query::MoveFirst()
{
    if (m_result && m_rowCount > 0) {
        m_currentRow = 0;
        m_endOfRows = false;
        return true;
    }
    m_endOfRows = true;
    return false;
}

bool Query::MoveNext()
{
    if (m_result && m_currentRow != m_rowCount) {
        ++m_currentRow;
        m_endOfRows = m_currentRow == m_rowCount;
        return !m_endOfRows;
    }
    m_endOfRows = true;
    return false;
}

CString Query::GetField(int32_t column) const
{
    if (!m_result || m_endOfRows || m_currentRow < 0 || m_currentRow >= m_rowCount || column < 0 ||
        column >= m_columnCount)
        return CString();
    const char* cell = m_result[column + m_columnCount * (m_currentRow + 1)];
    return cell ? CString::FromUtf8(std::string_view(cell, CellLength(cell))) : CString();
}

char** Query::DetachResult()
{
    if (!m_result || m_rowCount == 0)
        return nullptr;
    char** table = m_result;
    m_result = nullptr;
    return table;
}

bool Query::BeginTransaction(CString name)
{
    if (name.IsEmpty())
        return Execute(u"Begin Transaction");
    // differs: savepoint-names-quoted
    return Execute(u"Savepoint " + QuoteIdentifier(name));
}

bool Query::CommitTransaction(CString name)
{
    if (name.IsEmpty())
        return Execute(u"Commit Transaction");
    return Execute(u"Release Savepoint " + QuoteIdentifier(name));
}

bool Query::RollbackTransaction(CString name)
{
    if (name.IsEmpty())
        return Execute(u"Rollback Transaction");
    if (!Execute(u"Rollback To Savepoint " + QuoteIdentifier(name)))
        return false;
    return Execute(u"Release Savepoint " + QuoteIdentifier(name));
}

bool Query::BeginExclusiveTransaction() { return Execute(u"Begin Exclusive Transaction"); }

bool Query::Commit() { return Execute(u"Commit Transaction"); }
