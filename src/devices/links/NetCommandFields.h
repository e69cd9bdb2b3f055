// How the network and device-information commands read their parameter fields and
// report: fields split at U+0002 (a missing one reads as empty), evaluated as text or
// as a number on the page, and results stored through the page's references.
#pragma once

#include "actions/CommandSupport.h"
#include "platform/CString.h"

#include <cstdint>
#include <vector>

class CMyFormDlg;

namespace links {

class NetCommandFields {
public:
    NetCommandFields(CMyFormDlg& page, const CommandArgs& args);
    NetCommandFields(CMyFormDlg& page, const CommandArgs& args, const CString& parameters);
    // The next field as written (a reference).
    CString Reference();
    // The next field evaluated as a text expression.
    CString Text();
    // The next field evaluated as a number expression and read as a whole number.
    int32_t Number();

private:
    CString Next();

    CMyFormDlg& m_page;
    const CommandArgs& m_args;
    std::vector<CString> m_fields;
    size_t m_next = 0;
};

// Stores into a reference (nothing for an empty one): as text, or as an ordinary value
// (yes/no words become 1/0).
void StoreRaw(CMyFormDlg& page, const CString& reference, const CString& value, const CommandArgs& args);
void StoreValue(CMyFormDlg& page, const CString& reference, const CString& value, const CommandArgs& args);

}  // namespace links
