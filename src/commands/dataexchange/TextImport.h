// The delimited text import (action 245): a text file read record by record, by start
// and end markers or fixed record lengths, cut into fields by a separator or fixed
// widths, each field converted into the stored form of its kind and inserted as one row.
// The record reader and the field cutter work on any character source, a file or a
// buffer, so that they can be driven on their own.
#pragma once

#include "actions/ActionPage.h"
#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>
#include <string>
#include <vector>

class CMyFormDlg;

int32_t CmdImportTextToTable(CMyFormDlg* page, CommandArgs args);  // 245
int32_t CmdImportTextToTable(ActionPage& page, CommandArgs args);

namespace dataexchange {

// Where the characters of a text come from.
class CharSource {
public:
    virtual ~CharSource() = default;
    // False when no character is left (or the read failed).
    virtual bool Next(char16_t& c) = 0;
    // True once the source is used up (false after a read error).
    virtual bool AtEnd() const = 0;
    // Up to `room` characters into `out`; fewer only at the end (or a failed read).
    virtual size_t Read(char16_t* out, size_t room)
    {
        size_t count = 0;
        while (count < room && Next(out[count]))
            ++count;
        return count;
    }
};

// A text held in memory.
class BufferSource : public CharSource {
public:
    explicit BufferSource(std::u16string text) : m_text(std::move(text)) {}
    bool Next(char16_t& c) override
    {
        if (m_position >= m_text.size())
            return false;
        c = m_text[m_position++];
        return true;
    }
    bool AtEnd() const override { return m_position >= m_text.size(); }

private:
    std::u16string m_text;
    size_t m_position = 0;
};

// How records and fields are laid out.
struct TextLayout {
    std::u16string startMarker;  // empty: none
    std::u16string endMarker;    // empty: records of recordLength characters
    std::u16string separator;    // empty: fields of fixed width
    int64_t recordLength = 0;
    std::vector<int> widths;     // one per field of the field list
};

// Hands out the records of a source one after another. It takes the source's
// characters a block at a time, so it must be the source's only reader.
class TextRecordReader {
public:
    TextRecordReader(CharSource& source, const TextLayout& layout) : m_source(source), m_layout(layout) {}
    // The next record without its markers; false when the import is finished, or when
    // a record would pass the cap on texts before its end marker comes (TooLong).
    bool NextRecord(std::u16string& record);
    bool TooLong() const { return m_tooLong; }

private:
    bool SkipStartMarker();
    // Characters in hand, refilled from the source when used up: false at its end.
    bool Fill();
    bool NextChar(char16_t& c);
    CharSource& m_source;
    const TextLayout& m_layout;
    std::u16string m_block;
    size_t m_position = 0;
    bool m_tooLong = false;
};

// The record cut into the fields of the field list (missing fields empty). The second
// form fills `fields` with views into the record, which must outlive them.
std::vector<std::u16string> CutTextFields(std::u16string_view record, const TextLayout& layout);
void CutTextFields(std::u16string_view record, const TextLayout& layout, std::vector<std::u16string_view>& fields);

// A number field: an empty one is "0"; the decimal separator becomes "." when the field
// carries it; otherwise the implied decimals split off the last digits.
CString ConvertTextNumber(const CString& field, bool carriesSeparator, const CString& decimalSeparator,
                          int impliedDecimals);

}  // namespace dataexchange
