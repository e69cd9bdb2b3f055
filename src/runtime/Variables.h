// Variable tables and the multi-language values. A variable is a slot of text with a
// one-byte type flag; the global variables VAR(0..999) of the main project and of each
// linked project live in `GlobalVariables` (held by the application state), and pages
// (LVAR) and execution contexts (TVAR) hold a `VariableTable` of 100 slots each.
// `SetVariable` is the one store operation; `ReadMlvValue` and `QueryMlvValues` read the
// project table MFMLV.
#pragma once

#include "platform/ShortLock.h"
#include "platform/CString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class Query;

// Type flags: 0 marks a value that expressions treat as a number; any other flag marks
// text (comparisons then compare the value as text). Resets write kVariableText.
// differs: variable-type-flag
constexpr uint8_t kVariableNumber = 0;
constexpr uint8_t kVariableText = 1;

constexpr int kGlobalVariableCount = 1000;  // VAR(0..999)
constexpr int kLocalVariableCount = 100;    // LVAR(0..99) of a page, TVAR(0..99) of a run

// A fixed number of slots. Table and Looper fillers and asynchronous action sets store
// from their own threads, so every access takes the table's lock. A slot holds its text
// shared: a text some reader keeps (GetShared) is never changed, a store puts a new text
// in the slot, so a reader may keep the text itself without copying it, however long it
// is. A short text nobody else holds is written over in place, under the lock, and a
// short text is read by a copy under the lock: a counter stepped by a loop neither
// allocates nor counts holders. An index outside the table is refused: nothing is read
// or written.
class VariableTable {
public:
    // Every slot empty, with the given flag.
    explicit VariableTable(int size, uint8_t flag = kVariableText);
    VariableTable(const VariableTable& other);
    VariableTable& operator=(const VariableTable& other);

    int GetSize() const { return static_cast<int>(m_values.size()); }
    bool IsValidIndex(int index) const { return static_cast<unsigned>(index) < m_values.size(); }

    // Stores the value, and the flag when setFlag is true. False (nothing changed) for an
    // index outside the table and for a text past the cap (refused by AdmitStoredText).
    bool Set(int index, const CString& value, bool setFlag, uint8_t flag);
    // The value (empty text outside the table) and the flag (kVariableText outside).
    CString GetValue(int index) const;
    // The value without a copy: the stored text, which stays as it is for the holder
    // when the slot is stored again or reset. The empty text outside the table.
    std::shared_ptr<const CString> GetShared(int index) const;
    uint8_t GetFlag(int index) const;
    // Value and flag as one consistent pair; false outside the table.
    bool Get(int index, CString& value, uint8_t& flag) const;
    // Every slot becomes the empty text with the given flag.
    void Reset(uint8_t flag = kVariableText);

private:
    // Texts up to this many units are copied and written over under the lock.
    static constexpr int kShortText = 32;

    mutable ShortLock m_lock;
    // Null: the empty text. The texts are changed in place only while the slot is their
    // one holder (see Set); everywhere else they are handed out as const.
    std::vector<std::shared_ptr<CString>> m_values;
    std::vector<uint8_t> m_flags;
};

// The global variables of the main project and of the linked projects. `linkedProjects`
// lists the linked projects' names separated by ";"; the i-th non-empty name owns the
// i-th linked table. Tables are shared pointers so that a thread still storing into a
// linked table keeps it alive while a project closes.
class GlobalVariables {
public:
    GlobalVariables();

    // VAR(0..999) of the main project.
    VariableTable& MainTable() { return *m_main; }
    const VariableTable& MainTable() const { return *m_main; }

    // Every global variable of the main project becomes the empty text with flag 1
    // (the project loop's reset).
    void ResetMainTable();

    CString GetLinkedProjects() const;
    int GetLinkedProjectCount() const;
    // Appends a linked project's name (after a ";" unless it is the first) and counts it;
    // its table is made by BuildLinkedTables.
    void AddLinkedProject(const CString& name);
    // Makes one fresh table (1000 empty texts, flags 1) per counted linked project.
    void BuildLinkedTables();
    // Takes a whole ";"-separated list as it stands, counts its non-empty names and
    // builds their tables.
    void SetLinkedProjects(const CString& list);
    // No linked projects: count 0, empty list, tables released.
    void ClearLinkedProjects();

    // The table of a project name (see ResolveVariableTable); null when the name is
    // listed but has no table.
    std::shared_ptr<VariableTable> Resolve(const CString& projectName) const;

private:
    std::shared_ptr<VariableTable> m_main;
    mutable std::mutex m_lock;  // guards the three members below
    CString linkedProjects;
    int linkedProjectCount = 0;
    std::vector<std::shared_ptr<VariableTable>> m_linkedTables;
};

// The global table of a project: the main project's for an empty name or a name that
// `linkedProjects` does not hold; otherwise the linked project's. Only the part of the
// name before its first "." counts ("SALES.Form3" names SALES); names compare exactly.
// Null only when the name is listed but its table has not been built.
std::shared_ptr<VariableTable> ResolveVariableTable(const GlobalVariables& globals, const CString& projectName);

// Stores one variable, in this order of precedence: into the page's table when a page
// table is given (index 0 to 99), else into the execution context's run table when
// given (0 to 99), else into the global table of the project (0 to 999). With setFlag
// the slot's flag becomes `flag`. An index out of range is ignored without any error;
// the result says whether something was stored.
bool SetVariable(GlobalVariables& globals, VariableTable* pageTable, VariableTable* runTable, int index,
                 const CString& value, bool setFlag, uint8_t flag, const CString& projectName);

// ---- Multi-language values (MFMLV) ------------------------------------------------------

// Shown when the MFMLV statement cannot be executed.
constexpr char16_t kMlvReadErrorMessage[] = u"Error reading the configuration from the Data Base terminal!";

// Shows a message to the user (the application state's message box).
using ShowMessageFunction = std::function<void(const CString& text)>;

// The statement of the two readers: by reference when it is not empty, else by type;
// "Where 1=2" when both are empty. The prefix is empty or a schema name and ".".
CString BuildMlvStatement(int language, const CString& reference, const CString& type, const CString& prefix);

// The reference and the type stand in the statement as they are, so callers pass a
// number or a quoted text. Anything else (which could change what the statement does)
// is refused: the statement is then treated as one that cannot be executed.
bool IsSqlLiteral(const CString& text);

// The MLVVAL of the first matching row, or the empty text (no row, both reference and
// type empty, or a failing statement, which shows kMlvReadErrorMessage).
CString ReadMlvValue(const ShowMessageFunction& showMessage, Query& query, int language, const CString& reference,
                     const CString& type, const CString& prefix);

// Executes the statement and leaves the rows to the caller's query (before the first
// row); true on success. A failing statement shows kMlvReadErrorMessage and gives false.
bool QueryMlvValues(const ShowMessageFunction& showMessage, Query& query, int language, const CString& reference,
                    const CString& type, const CString& prefix);
