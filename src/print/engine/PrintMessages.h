// The printing messages as the print engine reads them: from the application state's
// table (a project may have translated them), or the English defaults for a context
// without one. Also the engine's own error codes and texts.
#pragma once

#include "platform/CString.h"
#include "runtime/MessageTables.h"

class PrintContext;

// The named setting (section "Keys") that holds the key of keyed report templates. It
// has no built-in value.
inline constexpr const char16_t* kTemplateKeySetting = u"ReportTemplateKey";

// Error codes of our own (none of the codes of the engine's reporting sites).
constexpr int kErrorPrinterTypeNotBuilt = 1961;  // the printer type's back-end is not in this build
constexpr int kErrorAsciiCeWrite = 1962;         // the AsciiCE component refused a chunk
constexpr int kErrorCharacterMapFull = 1964;     // a CR tag past the 260 pairs of the character map

CString PrintMessage(const PrintContext& context, int index);
CString ComposePrintMessage(const PrintContext& context, int firstIndex, const CString& firstText, int secondIndex,
                            const CString& secondText);
