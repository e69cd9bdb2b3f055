// Stands for the transport document submission until it is built: every call fails
// with a clear message and touches nothing.
#include "companion/TransportDocument.h"

CString SubmitTransportDocument(CompanionInterface&, const CString&, const CString&, const CString&, uint32_t,
                                CString& message)
{
    message = u"Transport document submission is not available yet!";
    return CString();
}
