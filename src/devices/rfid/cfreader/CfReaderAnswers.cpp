// The answer lines of the CFReader and ACG readers: failure answers, tag listings, block
// reads and the contents of block writes.
#include "devices/rfid/cfreader/CfReaderAnswers.h"

#include "foundation/TextEscapes.h"

namespace rfid {

// An empty answer counts as a failure for the ACG reader alone; the CFReader's rule is an exact
// match with "F", so its empty answer passes as data.
bool IsCfFailureAnswer(const CString& answer, bool acg)
{
    if (!acg)
        return answer == CString(u"F");
    if (answer.IsEmpty())
        return true;
    if (answer.GetLength() != 1)
        return false;
    const char16_t unit = answer[0];
    return unit == u'F' || unit == u'N' || unit == u'O' || unit == u'C' || unit == u'X' || unit == u'?';
}

bool MultilistListing::Take(const CString& line)
{
    // Lines that arrive after the closing one are ignored, so neither the ids nor the count change
    // any more.
    if (m_complete)
        return true;
    if (line == CString(u"N")) {
        m_complete = true;
    } else if (line.GetLength() == 2) {
        // The count is the reader's own figure, not the number of ids collected: "0A" gives 10
        // whatever was listed before it.
        m_count = HexToInt(line);
        m_complete = true;
    } else {
        m_ids.push_back(line.Mid(1));
    }
    return m_complete;
}

CString MultilistListing::List(const CString& separator) const
{
    CString list;
    for (size_t i = 0; i < m_ids.size(); ++i) {
        if (i > 0)
            list += separator;
        list += m_ids[i];
    }
    return list;
}

BlockReadCollector::BlockReadCollector(int32_t count, bool codes, bool acg) : m_count(count), m_codes(codes), m_acg(acg)
{
}

BlockReadCollector::Step BlockReadCollector::Take(const CString& answer)
{
    if (IsCfFailureAnswer(answer, m_acg))
        return m_blocks == 0 ? Step::FailedFirst : Step::Done;
    CString block = answer;
    m_bytes += block.GetLength() / 2;
    // Two digits make one byte. With a count of 6 and blocks of 8 digits, the second block brings
    // the total to 8 bytes, so 2 * (8 - 6) = 4 digits are dropped from its end.
    if (m_bytes > m_count)
        block = block.Left(static_cast<int>(block.GetLength() - 2 * (m_bytes - m_count)));
    m_result += HexToText(block, m_codes);
    ++m_blocks;
    // Empty blocks add no bytes, so the number of blocks must also be able to end the reading.
    if (m_blocks > m_count || m_bytes >= m_count)
        return Step::Done;
    return Step::More;
}

CString NextBlockContent(CString& rest, const CString& current)
{
    const int length = current.GetLength();
    CString content;
    // With "AB12" left and "00112233" in the block, the content becomes "AB122233" and nothing
    // remains for the next block.
    if (rest.GetLength() < length) {
        content = rest + current.Mid(rest.GetLength());
        rest.Empty();
    } else {
        content = rest.Left(length);
        rest = rest.Mid(length);
    }
    return content;
}

CString WriteAnswerToCompare(const CString& answer, bool acg)
{
    CString compared = acg ? answer : answer.Mid(1);
    // Only the answer is upper-cased here, so a case-sensitive comparison needs the written
    // content in upper case too.
    compared.MakeUpper();
    return compared;
}

}  // namespace rfid
