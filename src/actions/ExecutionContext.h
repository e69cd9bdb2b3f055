// The state of one run of an action list: the temporary variables TVAR(0..99) with
// their type flags, the error record and the two counters (RECORDCOUNT, POPUP) that the
// run's commands fill, the project prefix of the design tables the run reads and the
// VAR table of that project. The context owns its texts only; the record, the counters
// and the global table belong to the application state, the executor or a filler.
#pragma once

#include "platform/CString.h"
#include "runtime/ErrorRecord.h"
#include "runtime/Variables.h"

#include <cstdint>
#include <memory>

constexpr int kTemporaryVariableCount = 100;  // TVAR(0..99)

class ExecutionContext {
public:
    // Every TVAR empty with type flag 1 (text), the empty project prefix, no global
    // table, no error record and no counters.
    ExecutionContext();
    // As above, for the project of the prefix and its global table (may be null).
    ExecutionContext(CString projectPrefix, std::shared_ptr<VariableTable> globalVariables);
    ExecutionContext(const ExecutionContext&) = delete;
    ExecutionContext& operator=(const ExecutionContext&) = delete;
    ~ExecutionContext() = default;

    // ---- TVAR(n) ----
    // An index outside 0..99 neither reads nor writes: reads give the empty text and
    // flag 1, writes return false.
    static bool IsTemporaryIndex(int index) { return index >= 0 && index < kTemporaryVariableCount; }
    CString GetTemporary(int index) const { return m_temporary.GetValue(index); }
    uint8_t GetTemporaryType(int index) const { return m_temporary.GetFlag(index); }
    bool SetTemporary(int index, const CString& value, bool setType, uint8_t type)
    {
        return m_temporary.Set(index, value, setType, type);
    }
    // The slots as a table, for `SetVariable` (the run table) and for whole-table reads.
    VariableTable& TemporaryVariables() { return m_temporary; }
    const VariableTable& TemporaryVariables() const { return m_temporary; }

    // ---- Error record and counters (not owned; null until a run attaches them) ----
    void AttachRecords(ErrorRecord* errorRecord, int32_t* recordCount, int32_t* popupResult)
    {
        m_errorRecord = errorRecord;
        m_recordCount = recordCount;
        m_popupResult = popupResult;
    }
    ErrorRecord* GetErrorRecord() const { return m_errorRecord; }
    int32_t* GetRecordCount() const { return m_recordCount; }
    int32_t* GetPopupResult() const { return m_popupResult; }

    // ---- Project ----
    // Empty for the main project, "<linked project>." for a linked project; put before
    // every design table name the run reads.
    const CString& GetProjectPrefix() const { return m_projectPrefix; }
    void SetProjectPrefix(CString prefix) { m_projectPrefix = std::move(prefix); }
    // The prefix up to its first "." (the empty text for the main project).
    CString GetProjectName() const;

    // VAR(0..999) of the project named by the prefix; null when none was given. Shared
    // so that a linked project closing while a run still stores keeps the table alive.
    VariableTable* GetGlobalVariables() const { return m_globalVariables.get(); }
    const std::shared_ptr<VariableTable>& GlobalVariablesHandle() const { return m_globalVariables; }
    void SetGlobalVariables(std::shared_ptr<VariableTable> table) { m_globalVariables = std::move(table); }

private:
    VariableTable m_temporary;
    ErrorRecord* m_errorRecord = nullptr;
    int32_t* m_recordCount = nullptr;
    int32_t* m_popupResult = nullptr;
    CString m_projectPrefix;
    std::shared_ptr<VariableTable> m_globalVariables;
};

// A context for the project of a prefix, with the global table that
// `ResolveVariableTable` gives for it (the main project's for the empty prefix).
std::unique_ptr<ExecutionContext> MakeExecutionContext(const GlobalVariables& globals, const CString& projectPrefix);

// What expressions read through a context. Without a context, or with a null record or
// counter, the numbers read "0" and the texts are empty.
CString ReadContextErrorField(const ExecutionContext* context, ErrorField field);  // ERRORCODE ...
CString ReadRecordCount(const ExecutionContext* context);                           // RECORDCOUNT
CString ReadPopupResult(const ExecutionContext* context);                           // POPUP
