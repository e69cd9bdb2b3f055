// Variable slots by name, column types and FROM-clause joining.
// differs: names-bound-in-lookups
#include "actions/NameLookups.h"

#include "foundation/Conversions.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"

// Reads two kinds of number from the project's design tables and extends an SQL statement in
// place. Both lookups put the quoted schema prefix into the SQL text, bind the names as values and
// convert the first row's only column, giving -1 when no row can be read. The FROM-clause function
// works on text alone and adds the prefix as given.
int FindVariableIndexByName(Database* projectDatabase, const CString& pageIdText, const CString& name, bool pageLocal,
                            const CString& prefix)
{
    if (projectDatabase == nullptr)
        return -1;
    const CString schema = QuoteSchemaPrefix(prefix);
    Query query(projectDatabase);
    bool done = false;
    if (pageLocal) {
        // The page id becomes part of the SQL text, so an empty literal has to stop here: "LVRIDJ=
        // And" would not parse.
        const CString pageId = IntegerLiteral(pageIdText);
        if (pageId.IsEmpty())
            return -1;
        done = query.ExecuteWithValues(u"Select LVRIDV From " + schema + u"MFLVR Where LVRIDJ=" + pageId +
                                           u" And LVRNOM=?",
                                       {name});
    } else {
        done = query.ExecuteWithValues(u"Select VARIDV From " + schema + u"MFVAR Where VARNOM=?", {name});
    }
    if (!done || !query.MoveFirst())
        return -1;
    return StringToInt(query.GetField(0));
}

int GetColumnType(Database* projectDatabase, const CString& table, const CString& column, const CString& prefix,
                  const ShowMessageFunction& showMessage)
{
    const CString schema = QuoteSchemaPrefix(prefix);
    Query query(projectDatabase);
    if (projectDatabase == nullptr ||
        !query.ExecuteWithValues(u"Select TBCTYP From " + schema + u"MFTBC, " + schema +
                                     u"MFTAB Where TABTAB = ? And TABIDO = TBCIDO And TBCCOL = ?",
                                 {table, column})) {
        if (showMessage)
            showMessage(kColumnTypeReadError);
        return -1;
    }
    // The read worked but the join gave no row; a missing table and a missing column look the same
    // here.
    if (!query.MoveFirst()) {
        if (showMessage)
            showMessage(kColumnTypeMissingTable);
        return -1;
    }
    return StringToInt(query.GetField(0));
}

void AddTableToFromClause(CString* sqlText, const CString& table, bool quoteNames, bool noLockHint,
                          const CString& prefix)
{
    if (sqlText == nullptr)
        return;
    CString upperText = *sqlText;
    upperText.MakeUpper();
    CString upperTable = table;
    upperTable.MakeUpper();

    // From the F of the last " FROM ", or from the second character without one.
    int start = 1;
    // Restarting at found + 1 lets the last match win: "Select A From T1" matches at 8, so start
    // is 9.
    for (int found = upperText.Find(CString(u" FROM ")); found >= 0; found = upperText.Find(CString(u" FROM "), found + 1))
        start = found + 1;

    if (quoteNames) {
        // The closing quote is part of the search, so "T10" does not count as "T1".
        if (upperText.Find(u"\"" + upperTable + u"\"", start) >= 0)
            return;
        *sqlText += u", " + prefix + u"\"" + table + u"\"";
    } else {
        if (upperText.Find(u" " + upperTable, start) >= 0 || upperText.Find(u"," + upperTable, start) >= 0 ||
            upperText.Find(u"." + upperTable, start) >= 0)
            return;
        *sqlText += u", " + prefix + table;
    }
    // Reached only after an append, so the hint directly follows the new table: ", T1(nolock)".
    if (noLockHint)
        *sqlText += u"(nolock)";
}
