// What the online export and import share inside this folder: the pool connection of
// one table (opened with the table's link values, released on every way out), the
// remote names in the profile's form, the check of date and time values and the release
// of a local savepoint that never leaves it open.
#pragma once

#include "platform/CString.h"
#include "platform/Threads.h"
#include "sync/transfer/OnlineTableLink.h"

#include <cstdint>
#include <vector>

class AppState;
class Query;
class RemoteConnectionPool;

namespace online_transfer {

// One pool slot held for the export or import of a table; released when it goes.
class OnlineSlot {
public:
    explicit OnlineSlot(AppState* state) : m_state(state) {}
    ~OnlineSlot() { const platform::RunEndNoUnwinding noUnwinding; Release(); }
    OnlineSlot(const OnlineSlot&) = delete;
    OnlineSlot& operator=(const OnlineSlot&) = delete;

    // Opens the connection of the link values on the application state's pool; 0 on
    // success, otherwise non-zero with the pool's reason in error.
    int Open(const OnlineTableLink& link, CString& error);
    void Release();
    int32_t Number() const { return m_slot; }
    RemoteConnectionPool* Pool() const;

private:
    AppState* m_state;
    int32_t m_slot = -1;
};

// A remote table reference: the prefix, then the name, in double quotes (inner quotes
// doubled) when the profile asks for quoted names.
CString RemoteTableName(const OnlineTableLink& link, const CString& table);
// A remote column reference: the name, in double quotes when the profile asks for them.
CString RemoteColumnName(const OnlineTableLink& link, const CString& column);

// True for the empty text and for a text of decimal digits only: the stored form of a
// date ("YYYYMMDD"), a time ("HHMMSS") or both.
bool IsStoredDateOrTime(const CString& value);

// Releases the savepoint; a failed release is tried once more, and when that fails too
// the savepoint is rolled back and released, so that it never stays open. False when
// the release failed, with the reason of the first failure in errorText.
bool ReleaseSavepoint(Query& query, const CString& name, CString& errorText);

}  // namespace online_transfer

namespace online_transfer {

// "Nº of records: n / total".
CString RecordCountText(int32_t counter, int32_t total);

// A statement built once per table with the places of the values left open; each row
// fills them with its converted values. Values are put in as whole pieces, never
// searched for markers, so a value cannot land in another value's place.
class StatementTemplate {
public:
    void Text(const CString& text);
    // The place of column i's value, between apostrophes when quoted.
    void Value(int column, bool quoted);
    void Append(const StatementTemplate& other);
    CString Fill(const std::vector<CString>& values) const;

private:
    struct Piece {
        CString text;     // stands before the value
        int column = -1;  // the value after the text; -1 for none
    };
    std::vector<Piece> m_pieces;
};

}  // namespace online_transfer
