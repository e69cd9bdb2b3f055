// Inside the printer-library back-ends: what the print-engine library's interpreter and
// the PRN library's interpreter share, the reading of a tag with the block tags (PH, PF,
// PD, LP and their closing tags) and the picture path of IM with its conversion to a BMP
// in the working folder.
#pragma once

#include "print/engine/PrintContext.h"
#include "print/engine/SectionTags.h"

// Reads the next tag and executes it: by `own` first (not while a footer or a loop body
// records), then as a block tag: PH and PF start their recordings, /PH and /PF end them,
// PD and LP open a slot's block or loop (a wrong count reported under blockCode or
// loopCode), /PD closes it and /LP replays the recorded loop through replayLoop once no
// other loop records. A tag of neither kind is passed over. 1 go on, 0 after an error.
// With `conditionsFirst` IF, IA and IO reach the condition flag in every state, as EL and
// /IF do: inside a branch not taken and while a loop body records too.
int InterpretLibraryTag(PrintContext& context, CString& name, TagArguments& arguments, int& count,
                        int (*own)(const ReportTag& tag), int blockCode, int loopCode,
                        int (*replayLoop)(PrintContext&, int), bool conditionsFirst);

// The picture of an IM body: a relative path taken from the template's folder; PCX, GIF
// and JPEG files (with `oneBit` also BMP files that are not one bit deep or are wider than
// 576 pixels) that load are saved as "VUvuriri_TempFile.bmp" in the working folder, with
// `oneBit` reduced to one bit per pixel and to at most 576 pixels wide. The path to print.
CString LibraryPicturePath(PrintContext& context, const CString& body, bool oneBit);
