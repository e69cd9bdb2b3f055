// The PDF interpreter: report templates drawn tag by tag on the pages of a PDF document
// (print/engine/PdfOutput.h holds the document, its page breaks and fonts).
#pragma once

#include "print/engine/PdfOutput.h"
#include "print/engine/PrintContext.h"

// Reads the next tag and executes it on the current PDF page. NI, PR, PP and EF come
// back in `name` unexecuted for the driver. 1: go on; 0: the end of the text being read,
// or an error was recorded.
int InterpretPdfTag(PrintContext& context, PdfOutput& pdf, CString& name, TagArguments& arguments, int& count);
