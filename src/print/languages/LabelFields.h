// Inside the Zebra label languages: texts that remember which characters came from data
// values, the text fields and built-in fonts of ZPL and CPCL, the label frame and page
// end, and the replays of headers, footers, blocks and loops.
#pragma once

#include "print/engine/TagNames.h"
#include "print/engine/TextFitting.h"
#include "print/languages/PrinterLanguages.h"

#include <string_view>
#include <vector>

constexpr int kTypeCpcl = -3;
constexpr int kTypeZpl = -4;
constexpr int kTypeCpclPlain = -5;

// The frame placeholder written where a label begins until its length is known.
inline constexpr const char16_t* kFramePlaceholder = u"[PAPEL]";

// A text to print, each character marked when it came from a data value (a field of a
// query, a memory slot, a prompt answer) rather than from the template itself.
struct LabelText {
    CString text;
    std::vector<bool> fromData;

    static LabelText Constant(const CString& text);
    static LabelText Data(const CString& text);
    void Append(const CString& part, bool data);
    void Append(const LabelText& part);
    LabelText Left(int count) const;
};

// The printer type of the current profile.
int LabelPrinterType(const PrintContext& context);

// A millimetre text times dotsPerMm, with at most three decimals.
CString ScaleNumberText(const PrintContext& context, const CString& millimetres);
// FormatNumber with 12 digits and the given decimals, no padding.
CString Number(double value, int decimals);

// One text field of the current font at x, y (placement rule) in a field of the width.
bool WriteTextField(PrintContext& context, const LabelText& text, const CString& alignment, const CString& x,
                    const CString& y, const CString& width);
// How many characters of the text a ZPL field of the width keeps.
int FitZplFieldLength(const PrintContext& context, const CString& text, float width);
CString FitZplFieldText(const PrintContext& context, const CString& text, float width);
// Takes the next line that fits the width off the front of the text.
CString TakeWrappedLine(const PrintContext& context, TextRest& text, float width);
// ZPL: snaps fontSize to the font's base width, sets lineHeight and writes "^CF".
void WriteZplFontCommand(PrintContext& context);
// CPCL: the line height in millimetres of the current font; -1 on ZPL.
float GetBuiltinFontSize(const PrintContext& context);

// The ZPL field data of a text: constant text as written; when a data value holds a
// differs: printer-data-never-commands
// caret, a tilde or a control character the field gets ^FH and the data's such characters
// and underscores become _XX (a constant underscore _5F). `escaped` tells whether ^FH is due.
CString ZplFieldData(const LabelText& text, bool& escaped);
// CPCL: the control characters of data values become blanks (a command line stays one line).
CString CpclLineText(const LabelText& text);

// The frame of the open label (its length from the content when pageHeight is 0).
CString BuildLabelFrame(const PrintContext& context);
// Writes the placeholder of a new label and remembers where it stands.
void WriteFramePlaceholder(PrintContext& context);
// Puts the frame in place of the open label's placeholder (there only).
void FillFramePlaceholder(PrintContext& context, const CString& frame);
// Replaces every occurrence of the pattern in the output buffer.
void ReplaceInOutput(PrintContext& context, const CString& pattern, const CString& replacement);
// Closes the label (footer first when asked and due), frames it, opens the next one and
// replays the page header. 0 when the header replay failed.
int EndLabelPage(PrintContext& context, bool footer);

bool ReplayZplPageHeader(PrintContext& context);
bool ReplayZplBlock(PrintContext& context, int slot);
int RunZplLoop(PrintContext& context, int slot);
int RunZplFooter(PrintContext& context);
