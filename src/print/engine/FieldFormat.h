// Field values of report tags: a column of a data slot's current row (or a calculated
// field, or a memory slot), an optional BEL-separated sub-field, number formatting with
// the job's separators and the one-letter date and text formats.
#pragma once

#include "print/engine/PrintContext.h"

// slot counted from 1 (0: memory slot number `column`); column "[letter]c[.k]" or, with
// kind "C", a formula; decimals < 0: no number formatting. Never fails.
CString FormatFieldValue(PrintContext& context, const CString& slot, CString column, const CString& kind,
                         const CString& decimals);
// Zeros appended up to n decimals ("." and n zeros when there is no point); n = 0: as is.
CString PadDecimals(CString text, int n);
// The thousands separator put between groups of three integer digits.
CString InsertThousandsSeparators(const PrintContext& context, const CString& text);
