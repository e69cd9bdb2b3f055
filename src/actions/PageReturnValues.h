// The values a page or an action set hands back to its caller: texts with a flag each
// (1 text, 0 number), in order. The return-values command fills the list; the open-page
// command and the action-set call assign them to the caller's references.
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <vector>

class PageReturnValues {
public:
    int32_t Count() const { return static_cast<int32_t>(m_values.size()); }
    bool IsEmpty() const { return m_values.empty(); }
    void Add(CString value, bool isText)
    {
        m_values.push_back(std::move(value));
        m_textFlags.push_back(isText ? 1 : 0);
    }
    void Clear()
    {
        m_values.clear();
        m_textFlags.clear();
    }
    // Value and flag of entry index (0 .. Count() - 1).
    const CString& GetValue(int32_t index) const { return m_values.at(static_cast<size_t>(index)); }
    bool IsText(int32_t index) const { return m_textFlags.at(static_cast<size_t>(index)) != 0; }

private:
    std::vector<CString> m_values;
    std::vector<uint8_t> m_textFlags;
};
