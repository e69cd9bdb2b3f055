// The detached query result of the exports and the system commands.
#include "commands/system/QueryToResultTable.h"

#include "runtime/DataSource.h"
#include "runtime/Query.h"

// Manages a result record that outlives the data source it came from. A query first empties the
// record, then connects, executes, takes over the rows and closes the source. A failure therefore
// leaves an empty record and returns the error text.
void FreeResultTableRecord(ResultTable& record)
{
    FreeResultTable(record.cells);
    delete[] record.rowTexts;
    record = ResultTable();
}

CString QueryToResultTable(ActionPage& page, ResultTable& record, const CString& profile, const CString& sql,
                           const CString& projectText)
{
    FreeResultTableRecord(record);
    DataSource source(page.Environment().dataSources);
    if (!source.Connect(projectText, profile, CString(), true) || !source.Execute(sql)) {
        // The text is copied before Close so that closing cannot affect it.
        const CString error = source.errorText;
        source.Close();
        return error;
    }
    const int32_t rows = source.GetRowCount();
    const int32_t columns = source.GetColumnCount();
    DetachedResult result = rows > 0 ? source.DetachResult() : DetachedResult();
    if (result) {
        record = *result;
        // The record owns the cells now; the empty shell goes.
        *result = ResultTable();
    }
    // Rows that could not be detached count as 0, so the row count never promises cells the record
    // lacks.
    record.rowCount = result || rows == 0 ? rows : 0;
    record.columnCount = columns;
    record.textRows = !source.isLocal;
    record.currentRow = -1;
    record.atEnd = false;
    source.Close();
    return CString();
}
