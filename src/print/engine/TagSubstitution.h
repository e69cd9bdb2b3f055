// Report markers in tag bodies, queries and output file names, the query prompts with
// their answers, and calculated fields. In a query a marker's value never changes what
// the SQL does beyond the designer's text: inside a quoted literal its quotes are
// doubled, outside it stays SQL unless it could add a statement or hide what follows.
#pragma once

#include "print/engine/PrintContext.h"

struct ResultTable;

// The text with [<EXR>], [<TIP>], [<TPD>], [<SER>], [<NUM>], [<PRINTER_TYPE>], [<MMn>],
// [<RVARn>] and [<RVAR(n)>] (n = 0..99 without leading zeros) replaced by their values,
// in this order: a value inserted for slot n is itself subject to the later slots.
CString SubstituteMarkers(const PrintContext& context, const CString& text);

// An output file's name with [<DATE>], [<TIME>], [<EXR>], [<TIP>], [<TPD>], [<SER>],
// [<NUM>] and [<PRINTER_TYPE>] (the type given) replaced one after the other, in this
// order: unlike SubstituteMarkers, a value that holds a later marker has it replaced too.
CString ReplaceFileNameMarkers(const PrintContext& context, CString name, int printerType);

// Checks an SQ query and expands its bracketed markers, asking for the prompt markers
// (or taking the recorded answers while replayAnswers is set). 1: the query holds the SQL
// to run; 0: refused or a prompt cancelled, the query unchanged and, when the refusal has
// a reason beyond the invalid-query message, that reason in `reason`.
int PrepareQuery(PrintContext& context, CString& query, CString* reason = nullptr);

// Appends an answer to promptAnswers (its capacity doubled when full).
void AddPromptAnswer(PrintContext& context, const CString& answer);

// A calculated field: operands (columns c or c.k, [RC], [n], [MMn], [<MMn>], [<RVAR(n)>])
// joined by + - * /, strictly left to right; the value as a number text with at most
// five decimals, or the empty text when it is not a finite number (division by zero).
CString EvaluateFieldFormula(const PrintContext& context, const ResultTable* table, const CString& formula);

// The printer type of the current printer profile, as the markers and fitting read it.
int CurrentPrinterType(const PrintContext& context);
