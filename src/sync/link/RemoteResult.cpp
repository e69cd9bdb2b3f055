// The remote result's storage and cursor.
#include "sync/link/RemoteResult.h"

#include "foundation/Tokenizer.h"
#include "platform/DeviceSettings.h"

namespace synclink {
namespace {

constexpr uint64_t kRowOverhead = sizeof(CString) + 16;  // what a row costs beside its units

}  // namespace

void RemoteResult::Begin()
{
    m_header.Empty();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_filledRows = 0;
    m_arrivedBytes = 0;
    m_maxBytes = static_cast<uint64_t>(platform::MaxResultBytes());
    m_owned = false;
    m_rowCount = -1;
    m_currentRow = -1;
    m_atEnd = true;
}

bool RemoteResult::Announce(int32_t count)
{
    m_rowCount = count;
    m_atEnd = count <= 0;
    m_rows.clear();
    m_owned = count >= 0;
    if (count <= 0)
        return true;
    // Each announced row takes its place now, an empty text until its frame comes; the
    // places count against the bound on a result as the rows would.
    const uint64_t places = static_cast<uint64_t>(count) * kRowOverhead;
    if (places > m_maxBytes - m_arrivedBytes) {
        Fail();
        return false;
    }
    m_arrivedBytes += places;
    m_rows.resize(static_cast<size_t>(count));
    return true;
}

bool RemoteResult::SetHeader(CString header)
{
    m_arrivedBytes += static_cast<uint64_t>(header.GetLength()) * sizeof(char16_t) + kRowOverhead;
    if (m_arrivedBytes > m_maxBytes)
        return false;
    m_header = std::move(header);
    return true;
}

bool RemoteResult::AddRow(CString row)
{
    // A row within the count fills the place announced for it and costs its units; a row
    // beyond it costs its units and a place as well, though it is dropped.
    const bool kept = m_owned && m_filledRows < m_rows.size();
    m_arrivedBytes += static_cast<uint64_t>(row.GetLength()) * sizeof(char16_t) + (kept ? 0 : kRowOverhead);
    if (m_arrivedBytes > m_maxBytes)
        return false;
    if (kept)
        m_rows[m_filledRows++] = std::move(row);
    return true;
}

uint64_t RemoteResult::RowUnitsLeft() const
{
    if (m_arrivedBytes + kRowOverhead > m_maxBytes)
        return 0;
    return (m_maxBytes - m_arrivedBytes - kRowOverhead) / sizeof(char16_t);
}

void RemoteResult::Finish()
{
    // A result shorter than announced keeps its count: the rows that did not come read
    // as empty texts.
    MoveFirst();
}

void RemoteResult::Fail()
{
    Begin();
}

int RemoteResult::MoveFirst()
{
    if (m_rowCount > 0) {
        m_atEnd = false;
        m_currentRow = 0;
        return 1;
    }
    m_currentRow = -1;
    m_atEnd = true;
    return 0;
}

int RemoteResult::MoveNext()
{
    if (m_rowCount > 0 && m_currentRow < m_rowCount - 1) {
        m_atEnd = false;
        ++m_currentRow;
        return 1;
    }
    if (m_rowCount <= 0)
        m_currentRow = -1;
    m_atEnd = true;
    return 0;
}

int32_t RemoteResult::GetColumnCount() const
{
    if (m_header.IsEmpty())
        return 0;
    int32_t separators = 0;
    for (int i = 0; i < m_header.GetLength(); ++i)
        separators += m_header[i] == kRemoteFieldSeparator ? 1 : 0;
    return separators + 1;
}

CString RemoteResult::GetField(int n) const
{
    if (!m_owned || m_currentRow < 0 || static_cast<size_t>(m_currentRow) >= m_rows.size())
        return CString();
    return GetDelimitedField(m_rows[static_cast<size_t>(m_currentRow)], n, kRemoteFieldSeparator);
}

std::unique_ptr<CString[]> RemoteResult::Detach()
{
    if (!m_owned)
        return nullptr;
    auto rows = std::make_unique<CString[]>(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i)
        rows[i] = std::move(m_rows[i]);
    m_rows.clear();
    m_filledRows = 0;
    m_owned = false;
    return rows;
}

}  // namespace synclink
