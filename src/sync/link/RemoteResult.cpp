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
    m_arrivedBytes = 0;
    m_maxBytes = static_cast<uint64_t>(platform::MaxResultBytes());
    m_owned = false;
    m_rowCount = -1;
    m_currentRow = -1;
    m_atEnd = true;
}

void RemoteResult::Announce(int32_t count)
{
    m_rowCount = count;
    m_atEnd = count <= 0;
    m_rows.clear();
    m_owned = count >= 0;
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
    // A row costs its units, its string and its place in the table.
    m_arrivedBytes += static_cast<uint64_t>(row.GetLength()) * sizeof(char16_t) + kRowOverhead;
    if (m_arrivedBytes > m_maxBytes)
        return false;
    if (m_owned && static_cast<int64_t>(m_rows.size()) < m_rowCount)
        m_rows.push_back(std::move(row));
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
    if (m_rowCount > 0 && static_cast<int64_t>(m_rows.size()) < m_rowCount)
        m_rowCount = static_cast<int32_t>(m_rows.size());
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
    m_owned = false;
    return rows;
}

}  // namespace synclink
