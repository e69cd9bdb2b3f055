// The shared pieces of the online export and import: the pool connection of a table,
// remote names, the date and time check and the savepoint release.
#include "sync/transfer/OnlineTransferSupport.h"

#include "sync/transfer/TransferSavepoints.h"

#include "foundation/Conversions.h"
#include "runtime/AppState.h"
#include "runtime/DataSource.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"

namespace online_transfer {

// Gives the export and import of a table their pool slot, their remote names and their statement
// text. A slot object opens a connection from the link values, hands out its number for pool calls
// and gives it back on release or destruction. The statement template is a list of text pieces,
// each optionally followed by a value's column, which is built once and then filled per row.
RemoteConnectionPool* OnlineSlot::Pool() const
{
    return m_state != nullptr ? m_state->ServerPool() : nullptr;
}

int OnlineSlot::Open(const OnlineTableLink& link, CString& error)
{
    // A slot still held is given back first, so one object never holds two and can be opened again
    // for another table.
    Release();
    RemoteConnectionPool* pool = Pool();
    // Also covers a null application state, for which Pool() returns null; m_state can therefore
    // be used freely below.
    if (pool == nullptr) {
        // differs: sync-link-texts
        error = u"No connection to the synchronization server is available!";
        return -1;
    }
    RemoteConnectionProfile profile;
    profile.serverPort = link.port;
    profile.serverAddress = link.server;
    profile.timeout = link.timeout;
    profile.tries = link.tries;
    profile.wait = link.wait;
    profile.communicationPassword = link.makerPassword;
    profile.encryptedLink = link.cipher;
    profile.terminalCode = m_state->TerminalCode();
    profile.clientVersion = m_state->IdentificationText();
    profile.profileType = link.databaseType;
    profile.dataSourceName = link.dataSource;
    profile.databaseName = link.database;
    profile.user = link.user;
    profile.password = link.password;
    profile.olpValue = link.olp;
    profile.serverName = link.databaseServer;
    profile.databasePort = link.databasePort;
    profile.connectionString = link.connectionText;
    profile.ltmFlag = link.ltm;
    profile.rtmFlag = link.rtm;
    profile.sqlInjectionOn = m_state->SqlInjectionOn();
    // The pool writes into a local number, and m_slot takes it only on success. After a failed
    // open m_slot stays -1 and Release has nothing to give back.
    int32_t slot = -1;
    const int result = pool->Open(slot, profile, error);
    if (result == 0)
        m_slot = slot;
    return result;
}

// Can be called repeatedly: the number is reset to -1, so the destructor does nothing after the
// explicit call in ImportTableOnline.
void OnlineSlot::Release()
{
    if (m_slot < 0)
        return;
    if (RemoteConnectionPool* pool = Pool())
        pool->ReleaseSlot(m_slot);
    m_slot = -1;
}

CString RemoteTableName(const OnlineTableLink& link, const CString& table)
{
    // The prefix stays outside the quotes: prefix "abc." and table T give abc."T" with quoting,
    // abc.T without.
    return link.remotePrefix + (link.quoteNames ? QuoteIdentifier(table) : table);
}

CString RemoteColumnName(const OnlineTableLink& link, const CString& column)
{
    return link.quoteNames ? QuoteIdentifier(column) : column;
}

bool IsStoredDateOrTime(const CString& value)
{
    // Neither length nor calendar is checked: "20240131" and "7" pass, "2024-01-31" does not.
    for (int i = 0; i < value.GetLength(); ++i) {
        if (value[i] < u'0' || value[i] > u'9')
            return false;
    }
    return true;
}

bool ReleaseSavepoint(Query& query, const CString& name, CString& errorText)
{
    if (transfer_file::ReleaseSavepoint(query, name))
        return true;
    errorText = query.errorText;
    return false;
}

}  // namespace online_transfer

namespace online_transfer {

CString RecordCountText(int32_t counter, int32_t total)
{
    return u"N\u00BA of records: " + IntToString(counter) + u" / " + IntToString(total);
}

void StatementTemplate::Text(const CString& text)
{
    // A piece that already has a column is closed, because its text stands before the value; later
    // text needs a new piece.
    if (m_pieces.empty() || m_pieces.back().column >= 0)
        m_pieces.push_back({text, -1});
    else
        m_pieces.back().text += text;
}

void StatementTemplate::Value(int column, bool quoted)
{
    if (quoted)
        Text(u"'");
    // Text("(") and Value(0, true) give the pieces "('" with column 0 and "'" with none. Two
    // values in a row need an empty piece between them.
    if (m_pieces.empty() || m_pieces.back().column >= 0)
        m_pieces.push_back({CString(), column});
    else
        m_pieces.back().column = column;
    if (quoted)
        Text(u"'");
}

void StatementTemplate::Append(const StatementTemplate& other)
{
    for (const Piece& piece : other.m_pieces) {
        Text(piece.text);
        // Passed as unquoted because the apostrophes are already in the copied text; quoting again
        // would double them.
        if (piece.column >= 0)
            Value(piece.column, false);
    }
}

CString StatementTemplate::Fill(const std::vector<CString>& values) const
{
    CString statement;
    for (const Piece& piece : m_pieces) {
        statement += piece.text;
        // A column beyond the row's values adds nothing, while its text is kept. Values go in
        // unchanged, so they must already be valid SQL.
        if (piece.column >= 0 && static_cast<size_t>(piece.column) < values.size())
            statement += values[static_cast<size_t>(piece.column)];
    }
    return statement;
}

}  // namespace online_transfer
