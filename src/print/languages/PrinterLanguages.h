// The label and plain-text printer languages as the print engine reaches them: the Zebra
// label back-end (ZPL for printer type -4, CPCL for -3 and -5) with its interpreter and
// label break, and the plain-text interpreter with its line and page mechanics. All of
// them work on the job's PrintContext and record their failures in its error text.
#pragma once

#include "print/engine/PrintContext.h"

// ---- Zebra labels -------------------------------------------------------------------
// Runs the job and its copies; the stream goes to the output file (written beside it and
// renamed into place) or, with an empty path, to the profile's port. 1 done, 0 after an
// error it recorded (the stream is then neither written nor sent).
int PrintZebraLabel(PrintContext& context, CString templatePath, CString outputPath);
// Reads the next tag and executes it. 1: go on; 0: end of the text being read, or an error
// was recorded.
int InterpretZplTag(PrintContext& context, CString& name, TagArguments& arguments, int& count);
// Before an element at y (-1: the current line, -2: the next line) of the given height is
// placed on a label of fixed length: when it does not fit, the label is closed (footer,
// frame) and the next one opened (page header, font state restored). False when opening
// the next label failed. The page-header replay itself never breaks a label.
bool BreakZebraLabelIfNeeded(PrintContext& context, float y, float height);

// ---- Plain text -----------------------------------------------------------------------
// Reads the next tag and executes it into outputText. 1: go on; 0: end of the text being
// read, or an error was recorded.
int InterpretTextTag(PrintContext& context, CString& name, TagArguments& arguments, int& count);
// Ends the current line; at the end of a page writes the footer, the break lines and the
// page header. 0 when the page-header replay failed.
int TextNewLine(PrintContext& context);
// Replays the PD block of a data slot through the text interpreter.
int ReplayTextBlock(PrintContext& context, int slot);
