// The submission of one transport document of the companion product to the tax
// authority's web service: the encrypt command's access-coded operation ".3" calls it
// with an interface built from the library folder, client identification and version
// text of its argument.
#pragma once

#include "platform/CString.h"

#include <cstdint>

class CompanionInterface;

// The document code that the service returns for the document (exercise, type, series,
// number), stored in the document's header too; an empty text with the message set on
// failure.
CString SubmitTransportDocument(CompanionInterface& companion, const CString& exercise, const CString& documentType,
                                const CString& series, uint32_t number, CString& message);
