// Reading and writing one BRTER parameter of a companion database.
#include "companion/CompanionParameters.h"

#include "runtime/Query.h"

namespace {

// Looks up and stores one BRTER value per key through the caller's query; both functions start
// from the same select and return an empty text on success, or a message ending in the query's
// error text.
constexpr const char16_t* kSelectParameter = u"Select TERVAL From BRTER Where TERPAR=?";
constexpr const char16_t* kReadFailed = u"Error reading parameter from BRQ Database!\r\n";
constexpr const char16_t* kSaveFailed = u"Error saving parameter to BRQ Database!\r\n";

}  // namespace

CString ReadCompanionParameter(Query& query, const CString& key, CString* value)
{
    if (value == nullptr)
        return CString();
    if (!query.ExecuteWithValues(kSelectParameter, {key}))
        return kReadFailed + query.errorText;
    *value = query.MoveFirst() ? query.GetField(0) : CString();
    return CString();
}

CString WriteCompanionParameter(Query& query, const CString& key, const CString& value)
{
    if (!query.ExecuteWithValues(kSelectParameter, {key}))
        return kReadFailed + query.errorText;
    const bool exists = query.MoveFirst();
    // The placeholders differ in order: the update binds the value first and the insert the key
    // first, so the two lists are not interchangeable.
    const bool written =
        exists ? query.ExecuteWithValues(u"Update BRTER Set TERVAL=? Where TERPAR=?", {value, key})
               : query.ExecuteWithValues(u"Insert Into BRTER(TERPAR,TERVAL,TERST3) Values (?,?,'S')", {key, value});
    return written ? CString() : kSaveFailed + query.errorText;
}
