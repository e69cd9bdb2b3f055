// Fuzz target: references in stored SQL texts (VAR, LVAR, TVAR, CTRL, FIELD) replaced by
// their values, with and without a statement whose FROM clause FIELD( extends. Values go
// in as literals: whatever the text, a value never ends its literal.
#include "FuzzPage.h"

#include "expressions/SqlReferences.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzing::DataPage page;
    FuzzedDataProvider input(data, size);
    const bool quoteNames = input.ConsumeBool();
    const bool noLockHint = input.ConsumeBool();
    const bool withFrom = input.ConsumeBool();
    const CString value = fuzzing::TakeText(input, 32);
    const CString prefix = fuzzing::TakeText(input, 8);
    const CString sql = fuzzing::RestText(input);

    // Variable 4 carries the fuzzer's value; a quoted value holds no lone apostrophe.
    page.globalVariables.Set(4, value, true, 1);
    const CString quoted = QuoteSqlText(value);
    if (quoted.GetLength() < 2 || quoted[0] != u'\'' || quoted[quoted.GetLength() - 1] != u'\'')
        std::abort();
    CString inner = quoted.Mid(1, quoted.GetLength() - 2);
    inner.Replace(CString(u"''"), CString());
    if (inner.Find(u'\'') >= 0)
        std::abort();
    IsSqlNumber(sql);
    SqlValue(value, true, u"0");
    SplitSqlTokens(sql);
    CString from = u"Select * From CLI";
    page.tablesAdded.clear();
    ExpandSqlReferences(page, sql, withFrom ? &from : nullptr, quoteNames, noLockHint, prefix, page.Context());
    return 0;
}
