// The ZPL and CPCL report interpreter: one template tag per call, read, routed through the
// conditions and common tags, and executed as label commands: page tags (EP, TP, BR, MD,
// UN, FN, FS), text tags (CT, CA, CM, DN, DA, HA, PN, PT, AP ... /AP), lines, boxes and
// circles, and the sections and loops (PH, PF, PD, LP) with their replays.
#include "print/languages/LabelFields.h"
#include "print/languages/LabelImages.h"

#include "foundation/Conversions.h"
#include "foundation/DatePatterns.h"
#include "foundation/NumberFormat.h"
#include "foundation/TimeStamps.h"
#include "foundation/Tokenizer.h"
#include "print/engine/CommonTags.h"
#include "print/engine/FieldFormat.h"
#include "print/engine/ReportConditions.h"
#include "print/engine/SectionTags.h"
#include "print/engine/TagNames.h"
#include "print/engine/TagReplays.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace {


// The name of a tag folded once as IsTagName folds it, for the tests of one tag against
// many names.
bool Is(TagKey key, KnownTag tag)
{
    return key.Is(tag);
}

// The tag of a name with its argument counts and error code.
struct TagCall : ReportTag {
    bool IsZpl() const { return LabelPrinterType(context) == kTypeZpl; }
    CString LineEnd() const { return context.commandEndCr + context.commandEndLf; }
};

// A text of a text tag: collected while AP is open, else one field at the four arguments
// from `first` on (alignment, x, y, width).
int PlaceText(const TagCall& tag, const LabelText& text, int first)
{
    PrintContext& context = tag.context;
    // While text is being collected the placement arguments are ignored and nothing is written;
    // the /AP tag supplies the position for the joined text.
    if (context.appendMode) {
        context.appendText += text.text;
        context.appendTextFromData.insert(context.appendTextFromData.end(), text.fromData.begin(),
                                          text.fromData.end());
        return 1;
    }
    return WriteTextField(context, text, tag.Arg(first), tag.Arg(first + 1), tag.Arg(first + 2),
                          tag.Arg(first + 3))
               ? 1
               : 0;
}

// A field value as data, through the character map.
LabelText FieldValue(const TagCall& tag)
{
    CString value =
        ApplyCharacterMap(tag.context, FormatFieldValue(tag.context, tag.Arg(0), tag.Arg(1), tag.Arg(2), tag.Arg(7)));
    // Read before the move, because value may already be empty when the flag vector is built.
    const size_t length = static_cast<size_t>(value.GetLength());
    return LabelText{std::move(value), std::vector<bool>(length, true)};
}

// Argument 8 picks between two ways of writing: a negative value writes all wrapped lines whatever
// their height, any other stops at that height below the cursor.
int MultiLineField(const TagCall& tag)
{
    PrintContext& context = tag.context;
    const LabelText value = FieldValue(tag);
    if (context.appendMode)
        return PlaceText(tag, value, 3);
    const float width = ToFloat(tag.Arg(6));
    const float maximum = ToFloat(tag.Arg(8));
    TextRest text(NormalizeLineBreaks(value.text));
    CString& y = tag.arguments[5];
    if (maximum < 0.0f) {
        CString line = TakeWrappedLine(context, text, width);
        // A blank line inside the text is written too, since the loop ends only when both the line
        // and the rest are empty. An empty value writes nothing.
        for (bool first = true; !line.IsEmpty() || !text.IsEmpty(); first = false) {
            if (!first) {
                // A first line at the cursor (-1) is followed by lines below the last element
                // (-2). With a fixed y such as 10 the argument stays as it is and loopOffsetY
                // grows instead: with an element height of 3 it rises by 3 before each further
                // line.
                if (y == u"-1")
                    y = u"-2";
                else if (ToFloat(y) >= 0.0f)
                    context.loopOffsetY += context.lastElementHeight;
            }
            if (!WriteTextField(context, LabelText::Data(line), tag.Arg(3), tag.Arg(4), y, tag.Arg(6)))
                return 0;
            line = TakeWrappedLine(context, text, width);
        }
        return 1;
    }
    // The limit is fixed from the cursor before the first line. With cursorY 10, maximum 7 and
    // lineHeight 3 it is 17, and a line is written only while cursorY is below 14.
    const float limit = context.cursorY + maximum;
    CString line = TakeWrappedLine(context, text, width);
    // When there is no line or no room for one, an empty field is still written at the position
    // the tag gives.
    if (line.IsEmpty() || !(context.cursorY + context.lineHeight < limit))
        return WriteTextField(context, LabelText::Data(CString()), tag.Arg(3), tag.Arg(4), y, tag.Arg(6)) ? 1 : 0;
    CString lineY = y;
    while (context.cursorY + context.lineHeight < limit && !line.IsEmpty()) {
        if (!WriteTextField(context, LabelText::Data(line), tag.Arg(3), tag.Arg(4), lineY, tag.Arg(6)))
            return 0;
        lineY = u"-2";
        line = TakeWrappedLine(context, text, width);
    }
    return 1;
}

// A y1 of 0 or more is a position on the label, and y2 is the other end. A negative y1 is
// relative: -1 starts at the cursor, other values start below the last element, and y2 is then the
// height. Box reads its arguments by the same rule.
int Line(const TagCall& tag)
{
    PrintContext& context = tag.context;
    const float y1 = ToFloat(tag.Arg(1));
    const float y2 = ToFloat(tag.Arg(3));
    const double x1 = StringToDouble(tag.Arg(0));
    const double x2 = StringToDouble(tag.Arg(2));
    const double thickness = StringToDouble(tag.Arg(4));
    float top = 0.0f;
    float bottom = 0.0f;
    if (y1 >= 0.0f) {
        // The break test takes the upper end and a positive height, so a line from 30 up to 20 is
        // tested as 20 with height 10.
        const bool fits = y1 < y2 ? BreakZebraLabelIfNeeded(context, y1, y2 - y1)
                                  : BreakZebraLabelIfNeeded(context, y2, y1 - y2);
        if (!fits)
            return 0;
        top = context.loopOffsetY + y1;
        bottom = context.loopOffsetY + y2;
        context.cursorY = std::min(top, bottom);
    } else {
        if (!BreakZebraLabelIfNeeded(context, y1, y2))
            return 0;
        if (y1 != -1.0f)
            context.cursorY += context.lastElementHeight;
        top = context.cursorY;
        bottom = y2 + top;
    }
    // Kept for the next relative element, which adds this height to cursorY to start below the
    // line.
    context.lastElementHeight = std::fabs(bottom - top);
    const double dots = context.dotsPerMm;
    const double weight = thickness == 0.0 ? 1.0 : dots * std::fabs(thickness);
    double left = dots * x1;
    double right = dots * x2;
    double topDots = static_cast<double>(top * context.dotsPerMm);
    double bottomDots = static_cast<double>(bottom * context.dotsPerMm);
    if (tag.Arg(4).Left(1) == u"-") {
        // A negative thickness keeps a straight line inside the position it is given.
        const double shift = std::ceil(weight / dots);
        // At 8 dots per mm, x1 10 and thickness -0.5 give a weight of 4 dots and a shift of 1 mm,
        // so x becomes 11 * 8 - 4 = 84 and the line covers 84 to 88. A slanted line matches
        // neither test and is not moved.
        if (left == right)
            left = right = (shift + x1) * dots - weight;
        else if (topDots == bottomDots)
            topDots = bottomDots = (shift + top) * dots - weight;
    }
    // CPCL takes both end points; ZPL takes the upper left corner, a width, a height and the lean.
    // At 8 dots per mm and without a loop offset, a line from 10,30 to 40,20 gets the corner
    // 80,160, width 240, height 80 and R, because it rises to the right.
    if (!tag.IsZpl())
        context.WriteText(u"L " + Number(left, 3) + u" " + Number(topDots, 3) + u" " + Number(right, 3) + u" " +
                          Number(bottomDots, 3) + u" " + Number(weight, 0) + tag.LineEnd());
    else if (bottom < top)
        context.WriteText(u"^FO" + Number(left, 3) + u"," + Number(bottomDots, 0) + u"^GD" + Number(right - left, 2) +
                          u"," + Number(topDots - bottomDots, 0) + u"," + Number(weight, 0) + u",B,R^FS");
    else
        context.WriteText(u"^FO" + Number(left, 3) + u"," + Number(topDots, 0) + u"^GD" + Number(right - left, 2) +
                          u"," + Number(bottomDots - topDots, 0) + u"," + Number(weight, 0) + u",B,L^FS");
    return 1;
}

int Box(const TagCall& tag)
{
    PrintContext& context = tag.context;
    const float x1 = ToFloat(tag.Arg(0));
    const float y1 = ToFloat(tag.Arg(1));
    const float x2 = ToFloat(tag.Arg(2));
    const float y2 = ToFloat(tag.Arg(3));
    // With a fixed y1 the height is y2 - y1; with a relative one y2 is itself the height.
    if (!BreakZebraLabelIfNeeded(context, y1, y1 >= 0.0f ? y2 - y1 : y2))
        return 0;
    float top = 0.0f;
    float bottom = 0.0f;
    if (y1 >= 0.0f) {
        top = context.loopOffsetY + y1;
        bottom = context.loopOffsetY + y2;
        context.cursorY = top;
    } else {
        if (y1 != -1.0f)
            context.cursorY += context.lastElementHeight;
        top = context.cursorY;
        bottom = y2 + top;
    }
    context.lastElementHeight = bottom - top;
    const double thickness = StringToDouble(tag.Arg(4));
    const CString weight = thickness == 0.0   ? CString(u"1")
                           : tag.IsZpl()      ? tag.Arg(4)
                                              : Number(context.dotsPerMm * thickness, 0);
    // ZPL wants the upper left corner with a width and a height, CPCL two opposite corners.
    if (tag.IsZpl())
        context.WriteText(u"^FO" + ScaleNumberText(context, tag.Arg(0)) + u"," +
                          ScaleNumberText(context, Number(top, 0)) + u"^GB" +
                          ScaleNumberText(context, Number(static_cast<double>(x2 - x1), 2)) + u"," +
                          ScaleNumberText(context, Number(static_cast<double>(bottom - top), 2)) + u"," + weight +
                          u"^FS");
    else
        context.WriteText(u"BOX " + ScaleNumberText(context, tag.Arg(0)) + u" " +
                          ScaleNumberText(context, Number(top, 3)) + u" " + ScaleNumberText(context, tag.Arg(2)) +
                          u" " + ScaleNumberText(context, Number(bottom, 3)) + u" " + weight + tag.LineEnd());
    return 1;
}

// The first two arguments are the centre. With centre 20,30, radius 5 and 8 dots per mm, the ZPL
// corner is 15,25 mm or 120,200 dots, and the diameter is 80 dots. Only ZPL gets a command; for
// the other types the tag can still end the label and move the cursor.
int Circle(const TagCall& tag)
{
    PrintContext& context = tag.context;
    const float x = ToFloat(tag.Arg(0));
    float y = ToFloat(tag.Arg(1));
    const float radius = ToFloat(tag.Arg(2));
    if (!BreakZebraLabelIfNeeded(context, y, radius))
        return 0;
    if (y >= 0.0f) {
        y = context.loopOffsetY + y;
        context.cursorY = y;
    } else if (y == -1.0f) {
        y = context.cursorY;
    } else if (y < -1.0f) {
        y = context.lastElementHeight + context.cursorY;
        context.cursorY = y;
    }
    // The radius is enough as a height: cursorY is at the centre, so one radius further down is
    // the lower edge.
    context.lastElementHeight = radius;
    // The thickness is read from the slot after the four arguments, which a circle never
    // fills: circles are one dot thick.
    const double thickness = StringToDouble(tag.Arg(4));
    const CString weight = thickness == 0.0 ? CString(u"1") : Number(context.dotsPerMm * thickness, 0);
    if (tag.IsZpl())
        context.WriteText(u"^FO" + ScaleNumberText(context, Number(static_cast<double>(x - radius), 0)) + u"," +
                          ScaleNumberText(context, Number(static_cast<double>(y - radius), 0)) + u"^GC" +
                          Number(static_cast<double>(context.dotsPerMm * radius * 2.0f), 0) + u"," + weight +
                          u",B^FS");
    return 1;
}

// Writes the font state of a font tag: the ZPL font command, or the CPCL line height.
void ApplyFont(PrintContext& context)
{
    if (LabelPrinterType(context) == kTypeZpl)
        WriteZplFontCommand(context);
    else
        context.lineHeight = GetBuiltinFontSize(context);
}

// PH, /PH, PF, /PF, PD, /PD, LP, /LP; any other tag is left alone (1).
int SectionTag(const TagCall& tag)
{
    return ExecuteSectionTag(tag.context, TagKey::Ascii(tag.name), tag.name, tag.arguments, tag.count, {720, 177},
                             false, [&](int slot) { return RunZplLoop(tag.context, slot); });
}

// The interpreter's own tags; -1 for a name that is none of them.
int OwnTag(const TagCall& tag)
{
    PrintContext& context = tag.context;
    const TagKey name = TagKey::Ascii(tag.name);
    if (Is(name, u"MD")) {
        if (!tag.Expect(1, 90))
            return 0;
        if (tag.IsZpl())
            context.WriteText(u"^MD-60^MD" + CString(std::to_string(static_cast<long long>(StringToInt(tag.Arg(0))) + 30)));
        return 1;
    }
    if (Is(name, u"EP")) {
        if (!tag.Expect(0, 667))
            return 0;
        // The footer runs here, and EndLabelPage is then called with false so that it does not run
        // it a second time.
        if (!context.footerPlaced && context.footerReplayPos < 0)
            RunZplFooter(context);
        return EndLabelPage(context, false);
    }
    if (Is(name, u"UN")) {
        if (!tag.Expect(1, 131))
            return 0;
        // The flag is the number's, the command the yes/no reading of the text: "Y" writes
        // UNDERLINE ON and clears the flag, "2" sets the flag and writes UNDERLINE OFF.
        const CString& value = tag.Arg(0);
        context.fontUnderline = StringToInt(value) != 0;
        if (LabelPrinterType(context) == kTypeCpcl) {
            const bool on = value == u"Y" || value == u"1";
            context.WriteText((on ? CString(u"UNDERLINE ON") : CString(u"UNDERLINE OFF")) + tag.LineEnd());
        }
        return 1;
    }
    if (Is(name, u"FN")) {
        if (!tag.Expect(1, 132))
            return 0;
        context.fontName = tag.Arg(0);
        ApplyFont(context);
        return 1;
    }
    if (Is(name, u"FS")) {
        if (!tag.Expect(1, 133))
            return 0;
        context.fontSize = ToFloat(tag.Arg(0));
        ApplyFont(context);
        return 1;
    }
    if (Is(name, u"IM"))
        return tag.Expect(5, 134) ? ExecuteImageTag(context, tag.arguments, tag.body) : 0;
    if (Is(name, u"IB"))
        return tag.Expect(14, 686) ? ExecuteBarcodeImageTag(context, tag.arguments) : 0;
    if (Is(name, u"CX"))
        return tag.Expect(5, 145) ? Box(tag) : 0;
    if (Is(name, u"LN"))
        return tag.Expect(5, 146) ? Line(tag) : 0;
    if (Is(name, u"CF"))
        return tag.Expect(4, 210) ? Circle(tag) : 0;
    if (Is(name, u"CT")) {
        if (!tag.Expect(4, 151))
            return 0;
        // The template's own text is marked as constant, unlike the field value of CA, which is
        // marked as data. No value arguments come first, so the placement starts at argument 0.
        return PlaceText(tag, LabelText::Constant(ApplyCharacterMap(context, tag.body)), 0);
    }
    if (Is(name, u"CA"))
        return tag.Expect(8, 152) ? PlaceText(tag, FieldValue(tag), 3) : 0;
    if (Is(name, u"CM"))
        return tag.Expect(9, 153) ? MultiLineField(tag) : 0;
    if (Is(name, u"BC"))
        return tag.Expect(9, 154) ? ExecuteCpclBarcodeTag(context, tag.arguments) : 0;
    if (Is(name, u"DN"))
        return ExecuteCopyTextTag(tag, 155,
                                  [&](const CString& text) { return PlaceText(tag, LabelText::Constant(text), 1); });
    if (Is(name, u"AP")) {
        if (!tag.Expect(0, 169))
            return 0;
        // Text left from an earlier AP is dropped together with its flags, so that both start out
        // equally long.
        context.appendText.Empty();
        context.appendTextFromData.clear();
        context.appendMode = true;
        return 1;
    }
    if (Is(name, u"/AP")) {
        if (!tag.Expect(4, 170))
            return 0;
        // Must be switched off before PlaceText, which would otherwise append the collected text
        // to itself and write nothing.
        context.appendMode = false;
        const LabelText collected{context.appendText, context.appendTextFromData};
        return PlaceText(tag, collected, 0);
    }
    if (Is(name, u"BR")) {
        if (tag.count != 0 && !tag.Expect(1, 171))
            return 0;
        if (context.appendMode) {
            context.appendText += u"\r\n";
            // The two added units get false flags, since a line break from the template is not
            // data: after "AB" the vector grows from 2 to 4.
            context.appendTextFromData.resize(static_cast<size_t>(context.appendText.GetLength()), false);
            return 1;
        }
        const float advance = tag.count == 1 ? ToFloat(tag.Arg(0)) : context.lastElementHeight;
        // A pageHeight of 0 never ends the label here. With pageHeight 50, pageArg6 3 and cursorY
        // 40, an advance of 6 stays on the label (47 is not below 47), while 6.5 ends it without a
        // footer.
        if (context.pageHeight != 0.0f &&
            context.pageHeight - context.pageArg6 < context.cursorY + advance + 1.0f &&
            EndLabelPage(context, false) == 0)
            return 0;
        context.cursorY += advance;
        // Makes a following BR without an argument move by one line: after a box 20 high the first
        // BR advances 20, the next one lineHeight.
        context.lastElementHeight = context.lineHeight;
        return 1;
    }
    if (Is(name, u"DA") || Is(name, u"HA")) {
        if (!tag.Expect(4, Is(name, u"DA") ? 172 : 173))
            return 0;
        return PlaceText(tag, LabelText::Constant(DateOrTimeText(context, Is(name, u"DA"))), 0);
    }
    if (Is(name, u"PN"))
        return tag.Expect(4, 174) ? PlaceText(tag, LabelText::Constant(IntToString(context.pageNumber)), 0) : 0;
    if (Is(name, u"PT"))
        return tag.Expect(4, 879) ? PlaceText(tag, LabelText::Constant(IntToString(context.totalPages)), 0) : 0;
    if (Is(name, u"TP")) {
        if (!tag.Expect(0, 176))
            return 0;
        // Unlike EP, this ends the label without running the footer.
        return EndLabelPage(context, false) == 0 ? 0 : 1;
    }
    return -1;
}

}  // namespace

// The same function serves the first pass and the replays of loops, blocks, footers and page
// headers, so a replayed tag can itself start a loop or end a label. The pageHeaderReplaying test
// in EndLabelPage keeps a header replay from opening label after label.
int InterpretZplTag(PrintContext& context, CString& name, TagArguments& arguments, int& count)
{
    return InterpretReportTag(context, name, arguments, count, [&](const CString& body, bool recording) {
        const TagCall tag{{context, name, arguments, count, body}};
        return ExecuteOwnOrSectionTag(tag, !recording, OwnTag, SectionTag);
    });
}

int RunZplLoop(PrintContext& context, int slot)
{
    return ReplayLoopRows(context, slot, InterpretZplTag);
}

// Makes no test of its own: both callers check footerPlaced and footerReplayPos first, and a new
// caller should do the same.
int RunZplFooter(PrintContext& context)
{
    return ReplayFooterOnce(context, InterpretZplTag);
}

bool ReplayZplPageHeader(PrintContext& context)
{
    ReplayPageHeaderAndBlocks(context, InterpretZplTag);
    return true;
}

bool ReplayZplBlock(PrintContext& context, int slot)
{
    ReplayBlockOnce(context, slot, InterpretZplTag);
    return true;
}
