// Reading and writing MFTER parameters. Names and values go into the statements as
// parameters and a project prefix as a quoted name, so a name or value holding quotes
// or ";" is stored and found as it is.
#include "runtime/TerminalParameters.h"

#include "runtime/Database.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"
#include "runtime/TextLimits.h"

#include <optional>

namespace {

constexpr const char* kMainParameterSql = "Select TERVAL From Main.MFTER Where TERPAR=?";

// A parameter of the main database read through the connection's kept statement: a
// project's opening reads some fifty of them one after the other, and each read used to
// parse the statement anew. Nothing when the kept read does not give the value (no
// connection, no table, a value longer than any text can be): the query's own run then
// reads it and says why it failed (a name past the cap on texts is refused there).
std::optional<CString> ReadMainParameterKept(Query* query, const CString& name)
{
    Database* database = query->GetDatabase();
    if (database == nullptr || !database->IsConnected() || !FitsTextCap(name.GetLength()))
        return std::nullopt;
    std::optional<CString> value;
    bool tooLong = false;
    const bool ran = database->RunKeptQuery(kMainParameterSql, {name},
                                            [&value, &tooLong](std::span<const std::string_view> columns) {
                                                if (value || tooLong || columns.empty())
                                                    return;  // the first row holds the value
                                                if (columns[0].size() > static_cast<size_t>(kMaxTextLength))
                                                    tooLong = true;
                                                else
                                                    value = CString::FromUtf8(columns[0]);
                                            });
    if (!ran || tooLong)
        return std::nullopt;
    return value.value_or(CString());
}

// The name and the value are bound values: a quote in them is stored and found as written.
// differs: stored-settings-values-bound
CString ReadParameter(Query* query, const CString& table, const CString& name, bool* failed)
{
    const bool ok = query->ExecuteWithValues(u"Select TERVAL From " + table + u" Where TERPAR=?", {name});
    if (failed)
        *failed = !ok;
    if (!ok || !query->MoveFirst())
        return CString();
    return query->GetField(0);
}

}  // namespace

CString GetTerminalParameter(Query* query, CString name, bool* failed)
{
    if (std::optional<CString> value = ReadMainParameterKept(query, name)) {
        if (failed)
            *failed = false;
        return *value;
    }
    return ReadParameter(query, CString(u"Main.MFTER"), name, failed);
}

CString GetTerminalParameterFrom(Query* query, CString name, CString prefix, bool* failed)
{
    return ReadParameter(query, QuoteSchemaPrefix(prefix) + u"MFTER", name, failed);
}

// differs: stored-settings-values-bound
bool SetTerminalParameter(Query* query, CString name, CString value, bool commit)
{
    if (!query->ExecuteWithValues(u"Select TERVAL From Main.MFTER Where TERPAR=?", {name}))
        return false;
    const bool exists = query->MoveFirst();
    const bool written =
        exists ? query->ExecuteWithValues(u"Update Main.MFTER Set TERVAL=? Where TERPAR=?", {value, name})
               : query->ExecuteWithValues(u"Insert Into Main.MFTER(TERPAR, TERVAL) Values(?, ?)", {name, value});
    if (!written)
        return false;
    if (!commit)
        return true;
    return query->Commit() && query->BeginExclusiveTransaction();
}
