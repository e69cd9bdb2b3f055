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
    int recordLength = 0;
    std::vector<int> widths;     // one per field of the field list
};

// Hands out the records of a source one after another.
class TextRecordReader {
public:
    TextRecordReader(CharSource& source, const TextLayout& layout) : m_source(source), m_layout(layout) {}
    // The next record without its markers; false when the import is finished.
    bool NextRecord(std::u16string& record);

private:
    bool SkipStartMarker();
    CharSource& m_source;
    const TextLayout& m_layout;
};

// The record cut into the fields of the field list (missing fields empty).
std::vector<std::u16string> CutTextFields(std::u16string_view record, const TextLayout& layout);

// A number field: an empty one is "0"; the decimal separator becomes "." when the field
// carries it; otherwise the implied decimals split off the last digits.
CString ConvertTextNumber(const CString& field, bool carriesSeparator, const CString& decimalSeparator,
                          int impliedDecimals);

}  // namespace dataexchange
