// The files that tell the server what to send back: the driver-project file (the running
// project's name) and the parameter file, one line per table of the import table list
// with its remote connection profile and the SELECT text that reads its rows on the PC
// side (columns, quoting, "(nolock)", the table's filter evaluated). Names reach the
// design queries as bound values.
#include "actions/ExecutionContext.h"
#include "expressions/EvaluateExpression.h"
#include "expressions/SqlReferences.h"
#include "foundation/Conversions.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"
#include "platform/ui/Paint.h"
#include "runtime/AppState.h"
#include "runtime/DataSource.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"
#include "sync/transfer/SynchronizationDialog.h"
#include "sync/transfer/TransferFile.h"

#include <memory>

namespace {

// CreateParameterFile rewrites the driver-project file, then walks importTables and writes one
// line to the parameter file for each table that has columns. A table's design row goes through
// ReadRemoteProfile; the resulting profile supplies the leading fields of the line and also
// decides quoting, prefix, lock hint and filter of the SELECT text that ends it. A failure records
// its code through SetFailure and returns false at once, leaving the lines already written in the
// file.
constexpr const char16_t* kOpenFailure = u"Error creating parameter file! Unable to open file!";

// The remote profile of one table as the parameter line carries it.
struct RemoteProfile {
    std::vector<CString> fields;  // type, then the connection fields, ODBLTM, ODBRTM
    bool quoteNames = false;
    bool noLock = false;
    CString remotePrefix;
    // Empty when the table's filter flag is not "1"; that keeps the Where out of the SELECT text.
    CString filter;
    // Selects the evaluator: "2.4" goes to ExpandSqlReferences, anything else to
    // EvaluateExpression.
    CString filterVersion;
};

// Reads the row by position, so the indexes follow the Select list in CreateParameterFile: 0 is
// ODBTYP, 9 ODBLTM, 15 TABFLT, 16 TABFVR. A column inserted in the middle of that list shifts the
// indexes behind it.
RemoteProfile ReadRemoteProfile(const Query& row, bool applyFilter)
{
    RemoteProfile profile;
    const int type = StringToInt(row.GetField(0));
    profile.fields.push_back(IntToString(type));
    // Type 2 carries seven connection fields, the other types four. ODBLTM therefore sits at index
    // 8 of the fields for type 2 and at index 5 otherwise.
    if (type == 2) {
        profile.fields.insert(profile.fields.end(),
                              {IntToString(StringToInt(row.GetField(5))), row.GetField(1),
                               IntToString(StringToInt(row.GetField(6))), row.GetField(2), row.GetField(3),
                               row.GetField(4), row.GetField(7)});
    } else {
        profile.fields.insert(profile.fields.end(), {row.GetField(1), row.GetField(2), row.GetField(3), row.GetField(4)});
    }
    profile.fields.push_back(row.GetField(9));   // ODBLTM
    profile.fields.push_back(row.GetField(10));  // ODBRTM
    profile.quoteNames = row.GetField(11) == u"1";
    profile.noLock = row.GetField(12) == u"1";
    const CString prefix = row.GetField(13);
    // The dot is part of the prefix, so "dbo" becomes "dbo." and an empty prefix can be put in
    // front of the table name without a test.
    profile.remotePrefix = prefix.IsEmpty() ? CString() : prefix + u".";
    profile.filter = applyFilter ? row.GetField(15) : CString();
    profile.filterVersion = applyFilter ? row.GetField(16) : CString(u"3.0");
    return profile;
}

}  // namespace

// True means that the parameter file was written and closed. Tables that are skipped do not count
// as failures, so the file may be empty and the result still true.
bool SynchronizationDialog::CreateParameterFile()
{
    using namespace transfer_file;
    AppState& state = *appState;
    {
        TransferFileWriter driver;
        if (!driver.Create(DriverProjectPath(state))) {
            SetFailure(-503, kOpenFailure, u"3.5");
            return false;
        }
        int32_t ignored = 0;
        driver.WriteText(state.mainProjectName, ignored);
        driver.Close();
    }
    TransferFileWriter file;
    if (!file.Create(ParameterFilePath(state))) {
        SetFailure(-503, kOpenFailure, u"3.6");
        return false;
    }
    const CString fs(kFieldSeparatorChar);
    Query design(state.projectDatabase);
    Query columns(state.projectDatabase);
    // Entries are split at 0x04 and their parts at 0x05: an entry of CUST, 1 and 0 gives the table
    // CUST with clear flag "1" and filter flag "0", so its filter is not applied.
    Tokenizer entries(importTables, u'\x04');
    while (entries.HasMoreTokens()) {
        Tokenizer fields(entries.NextToken(), u'\x05');
        const CString table = fields.NextToken();
        const CString clearFlag = fields.NextToken();
        const CString filterFlag = fields.NextToken();
        // Repaints between tables, because the loop does not go back to the message loop while it
        // runs.
        if (!silent && GetSafeHwnd() != ui::HWND())
            ui::UpdateWindow(GetSafeHwnd());
        if (table.IsEmpty())
            continue;
        const CString designPrefix = GetTableSchemaPrefix(&state, table);
        const CString p = QuoteSchemaPrefix(designPrefix);
        // differs: transfer-table-names-bound
        if (!design.ExecuteWithValues(u"Select ODBTYP, ODBODB, ODBDBN, ODBOUS, ODBOPW, ODBOLP, ODBPRT, ODBCST, ODBNUM, "
                                      u"ODBLTM, ODBRTM, ODBUAQ, ODBNLO, ODBPRF, ODBPTH, TABFLT, TABFVR From " +
                                          p + u"MFTAB, " + p + u"MFODB Where TABTAB = ? And TABIDP = ODBIDP",
                                      {table}, true)) {
            file.Close();
            SetFailure(-406, u"Error reading the tables from the Data Base!", u"3.1");
            return false;
        }
        // A table without a matching MFTAB and MFODB row ends the whole run, whereas a table
        // without columns is passed over further down.
        if (!design.MoveFirst() || design.IsEOF()) {
            file.Close();
            SetFailure(-407, u"Error reading the tables from the Data Base!", u"3.2");
            return false;
        }
        RemoteProfile profile = ReadRemoteProfile(design, filterFlag == u"1");
        // ImportTransferFile picks its columns with the same conditions and order and takes
        // received values by position. Changing one of the two queries alone would put the SELECT
        // text out of step with the columns the import expects.
        if (!columns.ExecuteWithValues(u"Select TBCTYP, TBCORD, TBCCOL, TBCKEY From " + p + u"MFTBC, " + p +
                                           u"MFTAB Where TABTAB = ? And TBCIDO = TABIDO And TBCTPD=1 Order By TBCORD Asc",
                                       {table}, true)) {
            file.Close();
            SetFailure(-408, u"Error creating parameter file! Error reading the columns from the table " + table,
                       u"3.7");
            return false;
        }
        // A SELECT without columns would not be valid, so the table gets no line.
        if (columns.GetRowCount() == 0)
            continue;

        // The SELECT text; quoted names have their inner quotes doubled.
        CString select = u"Select ";
        // Places the commas and is also written to the line as the number of columns.
        int count = 0;
        for (columns.MoveFirst(); !columns.IsEOF(); columns.MoveNext()) {
            const CString name = columns.GetField(2);
            select += CString(count > 0 ? u", " : u"") + (profile.quoteNames ? QuoteIdentifier(name) : name);
            ++count;
        }
        // With the prefix "dbo.", no quoting and the lock hint on, two columns of CUST give
        // "Select ID, NAME From dbo.CUST(nolock)".
        select += u" From " + profile.remotePrefix +
                  (profile.quoteNames ? QuoteIdentifier(table) : table) + (profile.noLock ? u"(nolock)" : u"");
        // The filter needs the page's expression environment; without a page the SELECT goes out
        // with no Where and covers all rows.
        if (!profile.filter.IsEmpty() && page != nullptr) {
            std::unique_ptr<ExecutionContext> context;
            // A table without a design prefix is evaluated with a null context.
            if (!designPrefix.IsEmpty()) {
                context = MakeExecutionContext(state.globals, designPrefix);
                for (int i = 0; i < kTemporaryVariableCount; ++i)
                    context->SetTemporary(i, context->GetTemporary(i), true, 1);
            }
            CString filterText;
            ExpressionEnvironment& environment = page->Expressions();
            // Both evaluators receive the address of the SELECT text as built so far, so the
            // filter has to be worked out before the Where is appended.
            if (profile.filterVersion == u"2.4") {
                filterText = ExpandSqlReferences(environment, profile.filter, &select, profile.quoteNames,
                                                 profile.noLock, profile.remotePrefix, context.get());
            } else {
                ExpressionOptions options;
                options.sqlText = &select;
                options.quoteNames = profile.quoteNames;
                options.noLockHint = profile.noLock;
                options.tablePrefix = profile.remotePrefix;
                filterText = EvaluateExpression(environment, profile.filter, context.get(), 1, 1, options);
            }
            if (!filterText.IsEmpty())
                select += u" Where " + filterText;
        }

        // Order of the line: table, clear flag, profile fields, column count, SELECT text. The
        // profile part is ten fields long for type 2 and seven for the others.
        CString line = recordStart + table + fs + clearFlag;
        for (const CString& field : profile.fields)
            line += fs + field;
        line += fs + IntToString(count) + fs + select + recordEnd + lineEnd;
        int32_t written = 0;
        if (!file.WriteText(line, written)) {
            file.Close();
            SetFailure(-508, u"Error creating parameter file! Error writing to file!", u"3.8");
            return false;
        }
    }
    // A failed close fails the run even though the individual writes succeeded.
    if (!file.Close()) {
        SetFailure(-504, u"Error creating parameter file! Error closing file!", u"3.9");
        return false;
    }
    return true;
}
