// The result of the last remote SQL statement of a server link, read row by row with a
// cursor: the header of column names and one text per row, fields separated by U+0005.
// The count the server announces gives the result its rows, empty texts until their
// frames fill them (a result shorter than announced keeps its count, its last rows
// empty); the places count against the bound on a result. The caller may take the rows
// whole (Detach), after which the result no longer reads them.
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace synclink {

// Separates the fields of the header and of a row.
inline constexpr char16_t kRemoteFieldSeparator = u'\x0005';

// What remote SQL answers when the rows that arrived passed the bound on a result
// (platform::MaxResultBytes, counted over every row frame, kept or not): the link is
// closed, since the server is still sending, and nothing is kept.
inline constexpr int kRemoteResultPastBound = -9995;  // the code of the memory error
// What remote SQL answers when the server's answer, the header or one row would make a
// text past the cap on texts: refused as it came, the link closed, nothing kept.
inline constexpr int kRemoteAnswerPastCap = -9996;  // the code of the cap's error

class RemoteResult {
public:
    // A statement starts: no header, no rows, count -1, no current row, at the end.
    void Begin();
    // The server's announced count: the count, the end flag when it is 0 or less, and
    // that many empty rows. False when their places alone pass the bound on a result:
    // nothing is kept and the caller fails the statement.
    bool Announce(int32_t count);
    // The header of column names; it counts against the bound as a row does. False when
    // it passed the bound: nothing is kept and the caller fails the statement.
    bool SetHeader(CString header);
    // The next row; rows beyond the announced count are dropped. False when the rows
    // that came so far, dropped ones too, passed the bound on a result: the caller fails
    // the statement.
    bool AddRow(CString row);
    // The UTF-16 units the header or one more row may have before SetHeader or AddRow
    // refuses it, so that it can be refused while it arrives.
    uint64_t RowUnitsLeft() const;
    // The result is complete; rows announced but not sent stay empty texts.
    void Finish();
    // A failed statement: count -1, nothing to read.
    void Fail();

    int MoveFirst();
    int MoveNext();
    int IsEOF() const { return m_atEnd ? 1 : 0; }
    int32_t GetRowCount() const { return m_rowCount; }
    int32_t GetColumnCount() const;
    // Field n of the current row; empty without a current row, after Detach, or when the
    // row has fewer fields.
    CString GetField(int n) const;
    const CString& Header() const { return m_header; }
    // Hands the rows to the caller as an array of GetRowCount() texts (delete[]); null
    // when they were handed over already or there is no result.
    std::unique_ptr<CString[]> Detach();
    size_t RowsHeld() const { return m_rows.size(); }

private:
    CString m_header;
    std::vector<CString> m_rows;
    size_t m_filledRows = 0;  // the rows that came within the count
    // The bytes of the rows that came, and the bound on them (read when a statement
    // starts).
    uint64_t m_arrivedBytes = 0;
    uint64_t m_maxBytes = 0;
    bool m_owned = false;
    int32_t m_rowCount = -1;
    int32_t m_currentRow = -1;
    bool m_atEnd = true;
};

}  // namespace synclink
