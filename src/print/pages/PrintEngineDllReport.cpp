// The print-engine library back-end (printer type -8): the driver of one run (job state,
// the leading NI, PR and PP tags, the library brought up with its page, the body up to EF,
// the document printed or, in the measuring pass, aborted) and the interpreter that turns
// each tag into a call of GT10DLL.DLL: fonts, text boxes, pictures, frames, circles and
// lines, with PH, PF, PD and LP recorded and loops replayed. The library prints one page.
#include "platform/Threads.h"
#include "print/pages/PagePrinting.h"
#include "print/pages/PrintEngineDllBlocks.h"

#include "foundation/Conversions.h"
#include "foundation/DatePatterns.h"
#include "foundation/Files.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TimeStamps.h"
#include "foundation/Tokenizer.h"
#include "platform/imaging/Image.h"
#include "print/engine/CommonTags.h"
#include "print/engine/FieldFormat.h"
#include "print/engine/LeadingTags.h"
#include "print/engine/LibraryReplays.h"
#include "print/engine/PageImages.h"
#include "print/engine/PrintMessages.h"
#include "print/engine/ReportConditions.h"
#include "print/engine/SectionTags.h"
#include "print/engine/TagNames.h"

#include <cmath>

namespace {

// A measuring run gets a page this tall so the template can lay itself out in full; its result is
// the cursor's final position, not this number.
constexpr float kMeasuringPageHeight = 20000.0f;
// Height in dots of the box handed to PrintText. It is not the line spacing, which comes from the
// height the library reports back.
constexpr int kTextBoxHeight = 100;

// The printing messages the back-end reports with.
constexpr int kMessageInitFailed = 16;

// A template value in dots: times the resolution, rounded to three decimals.
double Scaled(const PrintContext& context, const CString& value)
{
    // Rounding comes before truncation by the callers: a product a hair under a whole dot, such as
    // 79.9999, becomes 80 here and stays 80 in ScaledInt instead of dropping to 79.
    return std::round(StringToDouble(value) * context.dotsPerMm * 1000.0) / 1000.0;
}
int ScaledInt(const PrintContext& context, const CString& value)
{
    // The fraction of a dot is dropped, not rounded: 2.3 at 8 dots per mm is 18.4 and gives 18.
    return TruncateToInt(Scaled(context, value));
}

using TagCall = ReportTag;

// A borrowed pointer, null before OpenLibrary and after EndRun; the context owns the library, so
// callers must not keep it beyond the run.
PrintEngineDll* Library(PrintContext& context)
{
    return context.printEngineDll.get();
}

// Every library call made while no library is loaded answers 1, as the binding does.
int SelectFont(PrintContext& context)
{
    PrintEngineDll* library = Library(context);
    if (library == nullptr)
        return 1;
    // The library's answer is passed on unchanged: 0 is success, the reverse of the tag functions,
    // so callers compare with 0. All six attributes go over on each call, whichever one changed,
    // and a size of 10.5 is sent as 10.
    return library->SetFont(context.fontName, TruncateToInt(context.fontSize), context.fontBold, context.fontItalic,
                            context.fontUnderline, context.fontStrikeout);
}

// The top of an element at the template's y: y scaled plus the loop offset, the cursor
// line (-1) or the next line (other negative values). `moveCursor`: a y of 0 or more
// also moves the cursor there.
float PlaceY(PrintContext& context, const CString& y, bool moveCursor)
{
    // The template's raw value decides the case, so -1 keeps its meaning at any resolution; only a
    // real position is scaled.
    const double value = StringToDouble(y);
    if (value >= 0.0) {
        // A y of 10 at 8 dots per mm in a loop pass offset by 40 dots gives 80 + 40 = 120.
        const float top = static_cast<float>(Scaled(context, y)) + context.loopOffsetY;
        if (moveCursor)
            context.cursorY = top;
        return top;
    }
    // This advance happens even when moveCursor is false. With the cursor at 120 and a line height
    // of 16, a y of -2 returns 136 and leaves the cursor there.
    if (value != -1.0)
        context.cursorY += context.lineHeight;
    return context.cursorY;
}

// The library's alignment codes: 2 right, 1 centred, 0 for everything else, an empty value
// included. The PrinterCE component numbers right and centred the other way round, so the two
// mappings can't be shared.
int Alignment(const CString& align)
{
    if (align.CompareNoCase(CString(u"R")) == 0)
        return 2;
    if (align.CompareNoCase(CString(u"C")) == 0)
        return 1;
    return 0;
}

// One text box at its top; lineHeight follows the printed height.
int PrintBox(PrintContext& context, const CString& text, const CString& align, const CString& x, float top,
             const CString& width)
{
    PrintEngineDll* library = Library(context);
    if (library == nullptr)
        return 0;
    const int left = ScaledInt(context, x);
    // Both parts are truncated before they are added: x 2.3 and width 10 at 8 dots per mm give 18
    // and 18 + 80 = 98.
    const int right = left + ScaledInt(context, width);
    const int boxTop = TruncateToInt(top);
    const PrintEngineRect box{left, boxTop, right, boxTop + kTextBoxHeight};
    int32_t height = 0;
    // Turns the library's 0 for success into the interpreter's 1. On failure lineHeight keeps the
    // value of the last box that printed.
    if (library->PrintText(text, box, Alignment(align), height) != 0)
        return 0;
    // PlaceY's next line, a BR without a value, CM's line steps and the end of the run all advance
    // by this height, so it must follow the text just printed.
    context.lineHeight = static_cast<float>(height);
    return 1;
}

// A text tag's text at four arguments from `first` on (alignment, x, y, width), or
// gathered while AP is open.
int PlaceText(const TagCall& tag, const CString& text, int first)
{
    PrintContext& context = tag.context;
    // Gathering comes before PlaceY, so a text inside AP leaves the cursor where it is; the
    // closing /AP places the whole.
    if (CollectAppendText(context, text))
        return 1;
    // PlaceY runs before the box is printed, so a next-line y advances by the height of the
    // previous text, not of this one.
    const float top = PlaceY(context, tag.Arg(first + 2), true);
    return PrintBox(context, text, tag.Arg(first), tag.Arg(first + 1), top, tag.Arg(first + 3));
}

// CM: the value wrapped to the ninth value's characters, one box per line.
int MemoField(const TagCall& tag)
{
    PrintContext& context = tag.context;
    // WrapText marks the line ends with CR LF, which the loop below splits on; the wrapping is by
    // character count, while the seventh value still gives each box its width in template units.
    const CString wrapped = WrapText(MappedFieldValue(tag), StringToInt(tag.Arg(8)));
    if (CollectAppendText(context, wrapped))
        return 1;
    const CString& y = tag.Arg(5);
    const double value = StringToDouble(y);
    CString rest = wrapped;
    for (bool first = true;; first = false) {
        const int end = rest.Find(u"\r\n");
        const CString line = end >= 0 ? rest.Left(end) : rest;
        rest = end >= 0 ? rest.Mid(end + 2) : CString();
        // An empty value ends here at once with success, without moving the cursor.
        if (line.IsEmpty())
            return 1;
        if (!first) {
            if (value >= 0.0)
                context.loopOffsetY += context.lineHeight;
            else if (value == -1.0)
                context.cursorY += context.lineHeight;
        }
        const float top = PlaceY(context, y, true);
        if (PrintBox(context, line, tag.Arg(3), tag.Arg(4), top, tag.Arg(6)) == 0)
            return 0;
        // No line break was found, so this was the last line.
        if (end < 0)
            return 1;
    }
}

// DN's text on the copy whose number it names; a y of -1 places it one scaled y above the
// cursor line without moving the cursor.
int OneCopyText(const TagCall& tag, const CString& text)
{
    PrintContext& context = tag.context;
    if (CollectAppendText(context, text))
        return 1;
    float top = 0.0f;
    if (StringToDouble(tag.Arg(3)) == -1.0)
        top = context.cursorY + static_cast<float>(Scaled(context, tag.Arg(3)));
    else
        top = PlaceY(context, tag.Arg(3), true);
    return PrintBox(context, text, tag.Arg(1), tag.Arg(2), top, tag.Arg(4));
}

}  // namespace

CString LibraryPicturePath(PrintContext& context, const CString& body, bool oneBit)
{
    // This resolved path is also the answer whenever a step below fails, so the caller gets a path
    // to hand to its library in every case.
    const CString path = TemplateFilePath(context, body);
    CString extension = path.Right(3);
    extension.MakeUpper();
    // JPEG has four letters, so the last three characters alone would give PEG and miss it.
    CString longExtension = path.Right(4);
    longExtension.MakeUpper();
    uint32_t format = platform::imaging::kFormatUnknown;
    if (extension == u"PCX")
        format = platform::imaging::kFormatPcx;
    else if (extension == u"GIF")
        format = platform::imaging::kFormatGif;
    else if (extension == u"JPG" || longExtension == u"JPEG")
        format = platform::imaging::kFormatJpeg;
    else if (oneBit && extension == u"BMP")
        format = platform::imaging::kFormatBmp;
    // Other file types go to the library as they are, without being opened here.
    if (format == platform::imaging::kFormatUnknown)
        return path;
    platform::imaging::Image image;
    if (!image.Load(path, format) || !image.IsValid())
        return path;
    constexpr uint32_t kMostWidth = 576;
    if (oneBit) {
        // Such a bitmap already meets both limits and needs no copy. PCX, GIF and JPEG files go on
        // to be saved as BMP even when they are small and one bit deep.
        if (format == platform::imaging::kFormatBmp && image.GetBpp() == 1 && image.GetWidth() <= kMostWidth)
            return path;
        if (image.GetBpp() != 1)
            image.DecreaseBpp(1, true);
        if (image.GetWidth() > kMostWidth) {
            // Multiplying first keeps the proportion exact to the pixel, and 64 bits keep the
            // product from overflowing. A picture 1152 wide and 800 high becomes 576 by 400.
            const long height = static_cast<long>(static_cast<uint64_t>(image.GetHeight()) * kMostWidth /
                                                  image.GetWidth());
            // Nearest-pixel sampling copies existing pixels, so the scaling blends no in-between
            // shades into a picture already reduced to one bit.
            image.Resample(static_cast<long>(kMostWidth), height, platform::imaging::kResampleNearest);
        }
    }
    // The name is fixed, so the next conversion overwrites this file. A caller has to print the
    // picture before it asks for another one.
    const CString converted = EnsureTrailingBackslash(context.appFolder) + u"VUvuriri_TempFile.bmp";
    if (!image.Save(converted, platform::imaging::kFormatBmp))
        return path;
    return converted;
}

namespace {

// IM: x in dots as given, the top from the scaled y; the cursor goes below the picture.
int Picture(const TagCall& tag)
{
    PrintContext& context = tag.context;
    PrintEngineDll* library = Library(context);
    if (library == nullptr)
        return 0;
    const int x = StringToInt(tag.Arg(0));
    const double y = Scaled(context, tag.Arg(1));
    float top = 0.0f;
    if (y == -1.0) {
        top = context.cursorY;
    } else if (y == -2.0) {
        context.cursorY += context.lineHeight;
        top = context.cursorY;
    } else {
        top = static_cast<float>(y);
    }
    // Without oneBit a BMP goes through untouched and converted pictures keep their depth and
    // width.
    const CString path = LibraryPicturePath(context, tag.body, false);
    int32_t height = 0;
    // The library reports the printed height, which the template does not give; on failure the
    // cursor stays above the picture.
    if (library->PrintImage(path, x, TruncateToInt(top + context.loopOffsetY), height) != 0)
        return 0;
    context.cursorY = top + static_cast<float>(height);
    return 1;
}

// The fourth value changes meaning with y. At y 0 or more it is the bottom edge on the page: y 10
// and 30 at 8 dots per mm draw from 80 to 240. At a negative y it is a height below the cursor:
// with the cursor at 100 the frame runs from 100 to 340. The third value is a width in both cases.
int Frame(const TagCall& tag)
{
    PrintContext& context = tag.context;
    PrintEngineDll* library = Library(context);
    if (library == nullptr)
        return 0;
    const int x = ScaledInt(context, tag.Arg(0));
    const int width = ScaledInt(context, tag.Arg(2));
    const float fourth = static_cast<float>(Scaled(context, tag.Arg(3)));
    float top = 0.0f;
    float bottom = 0.0f;
    if (StringToDouble(tag.Arg(1)) >= 0.0) {
        top = static_cast<float>(Scaled(context, tag.Arg(1))) + context.loopOffsetY;
        bottom = fourth + context.loopOffsetY;
    } else {
        // Any negative y means the cursor line here; unlike PlaceY, there is no step to the next
        // line for -2.
        top = context.cursorY;
        bottom = context.cursorY + fourth;
    }
    if (library->PrintRectangle(x, TruncateToInt(top), x + width, TruncateToInt(bottom)) != 0)
        return 0;
    // The cursor rests on the bottom edge, so a following element at -1 starts there.
    context.cursorY = bottom;
    return 1;
}

// The first two values are the centre, from which the bounding box is built. A y of 20 and a
// radius of 5 at 8 dots per mm give a centre at 160, a box from 120 to 200 and the cursor at 200.
int Circle(const TagCall& tag)
{
    PrintContext& context = tag.context;
    PrintEngineDll* library = Library(context);
    if (library == nullptr)
        return 0;
    const int x = ScaledInt(context, tag.Arg(0));
    const int radius = ScaledInt(context, tag.Arg(2));
    // The cursor is not moved to the centre, since it goes to the lower edge once the circle is
    // drawn; a failed call with a y of 0 or more thus leaves it alone.
    const float y = PlaceY(context, tag.Arg(1), false);
    const int centre = TruncateToInt(y);
    if (library->PrintEllipse(x - radius, centre - radius, x + radius, centre + radius) != 0)
        return 0;
    context.cursorY = y + static_cast<float>(radius);
    return 1;
}

// The third value is the x of the second end, not a width as in Frame. The fourth follows Frame's
// rule: a page position when y is 0 or more, else a distance below the cursor, so 0 there draws a
// horizontal line on the cursor line.
int Line(const TagCall& tag)
{
    PrintContext& context = tag.context;
    PrintEngineDll* library = Library(context);
    if (library == nullptr)
        return 0;
    const float y2 = static_cast<float>(Scaled(context, tag.Arg(3)));
    float first = 0.0f;
    float second = 0.0f;
    if (StringToDouble(tag.Arg(1)) >= 0.0) {
        first = static_cast<float>(Scaled(context, tag.Arg(1))) + context.loopOffsetY;
        second = y2 + context.loopOffsetY;
    } else {
        first = context.cursorY;
        second = context.cursorY + y2;
    }
    const PrintEnginePoint points[2] = {{ScaledInt(context, tag.Arg(0)), TruncateToInt(first)},
                                        {ScaledInt(context, tag.Arg(2)), TruncateToInt(second)}};
    if (library->PrintPolyLine(points, 2) != 0)
        return 0;
    // The cursor takes the y of the second end, which is the higher one on the page if the line
    // was given from bottom to top.
    context.cursorY = second;
    return 1;
}

// The block tags of InterpretLibraryTag; -1 for a name that is no block tag.
int ExecuteLibraryBlockTag(PrintContext& context, const CString& name, const TagArguments& arguments, int count,
                           int blockCode, int loopCode, int (*replayLoop)(PrintContext&, int))
{
    // The footer tags are handled here and all other block tags go to the shared function, whose
    // -1 for an unknown name passes through to InterpretLibraryTag.
    if (IsTagNamed(name, u"PF")) {
        context.footerCollecting = true;
    } else if (IsTagNamed(name, u"/PF")) {
        context.footerCollecting = false;
        // The closing tag is cut from the recorded text so that a replay of the footer does not
        // run into it.
        StripClosingTag(context.footerBody);
    } else {
        return ExecuteBlockTag(context, TagKey(name), name, arguments, count, {blockCode, loopCode}, false,
                               [&](int slot) { return replayLoop(context, slot); });
    }
    return 1;
}

// A font tag's flag or value, then the whole font to the library.
int FontTag(const TagCall& tag, int code, bool* flag)
{
    // A wrong number of values leaves the flag as it was and stops the run.
    if (!tag.Expect(1, code))
        return 0;
    *flag = StringToInt(tag.Arg(0)) != 0;
    return SelectFont(tag.context) == 0 ? 1 : 0;
}

// For tags that make their own text (DA, HA, PN): the four values are alignment, x, y and width,
// starting at the first.
int PlaceGenerated(const TagCall& tag, int code, const CString& text)
{
    return tag.Expect(4, code) ? PlaceText(tag, text, 0) : 0;
}

// Answers 1 to go on, 0 to stop the run and -1 for a name it doesn't know. The -1 matters: it lets
// InterpretLibraryTag try the block tags next, so a new tag must return 0 or 1 from its own
// branch.
int OwnTag(const TagCall& tag)
{
    PrintContext& context = tag.context;
    const CString& name = tag.name;
    if (IsTagNamed(name, u"BD"))
        return FontTag(tag, 398, &context.fontBold);
    if (IsTagNamed(name, u"IT"))
        return FontTag(tag, 399, &context.fontItalic);
    if (IsTagNamed(name, u"UN"))
        return FontTag(tag, 400, &context.fontUnderline);
    if (IsTagNamed(name, u"ST"))
        return FontTag(tag, 401, &context.fontStrikeout);
    if (IsTagNamed(name, u"FN")) {
        if (!tag.Expect(1, 402))
            return 0;
        context.fontName = tag.Arg(0);
        return SelectFont(context) == 0 ? 1 : 0;
    }
    if (IsTagNamed(name, u"FS")) {
        if (!tag.Expect(1, 403))
            return 0;
        // The size is kept with its fraction in the context; SelectFont cuts it to a whole number
        // on the way to the library.
        context.fontSize = static_cast<float>(StringToDouble(tag.Arg(0)));
        return SelectFont(context) == 0 ? 1 : 0;
    }
    if (IsTagNamed(name, u"FC")) {
        if (!tag.Expect(1, 404))
            return 0;
        const CString& value = tag.Arg(0);
        // Three digits per colour, red first, packed with red in the lowest byte: 255128000 gives
        // 255 + 128 * 256 + 0 = 33023.
        const uint32_t red = static_cast<uint32_t>(StringToInt(value.Mid(0, 3)));
        const uint32_t green = static_cast<uint32_t>(StringToInt(value.Mid(3, 3)));
        const uint32_t blue = static_cast<uint32_t>(StringToInt(value.Mid(6, 3)));
        context.textColor = red + green * 256 + blue * 65536;
        return 1;
    }
    if (IsTagNamed(name, u"IM"))
        return tag.Expect(5, 405) ? Picture(tag) : 0;
    if (IsTagNamed(name, u"CX"))
        return tag.Expect(5, 406) ? Frame(tag) : 0;
    if (IsTagNamed(name, u"CF"))
        return tag.Expect(4, 407) ? Circle(tag) : 0;
    if (IsTagNamed(name, u"LN"))
        return tag.Expect(5, 408) ? Line(tag) : 0;
    if (IsTagNamed(name, u"CT"))
        return tag.Expect(4, 413) ? PlaceText(tag, ApplyCharacterMap(context, tag.body), 0) : 0;
    // CA has its alignment, x, y and width in the fourth to seventh values, hence the start at
    // index 3; CT has them from index 0.
    if (IsTagNamed(name, u"CA"))
        return tag.Expect(8, 414) ? PlaceText(tag, MappedFieldValue(tag), 3) : 0;
    if (IsTagNamed(name, u"CM"))
        return tag.Expect(9, 415) ? MemoField(tag) : 0;
    if (IsTagNamed(name, u"DN"))
        return ExecuteCopyTextTag(tag, 416, [&](const CString& text) { return OneCopyText(tag, text); });
    if (IsTagNamed(name, u"AP"))
        return OpenAppendTag(tag, 430);
    if (IsTagNamed(name, u"/AP")) {
        if (!tag.Expect(4, 431))
            return 0;
        // Must be cleared before PlaceText, which would otherwise gather the text again instead of
        // printing it.
        context.appendMode = false;
        return PlaceText(tag, context.appendText, 0);
    }
    if (IsTagNamed(name, u"BR")) {
        // BR takes no value or one; the count is checked only when there is a value, so a plain BR
        // passes.
        if (tag.count != 0 && !tag.Expect(1, 432))
            return 0;
        // While AP is open the break becomes part of the gathered text and the cursor stays.
        // Otherwise BR with 3 moves it 24 dots at 8 dots per mm, and a plain BR moves it by the
        // last printed height.
        if (context.appendMode)
            context.appendText += u"\r\n";
        else if (tag.count == 1)
            context.cursorY += static_cast<float>(Scaled(context, tag.Arg(0)));
        else
            context.cursorY += context.lineHeight;
        return 1;
    }
    if (IsTagNamed(name, u"DA") || IsTagNamed(name, u"HA")) {
        const bool date = IsTagNamed(name, u"DA");
        return PlaceGenerated(tag, date ? 433 : 434, DateOrTimeText(context, date));
    }
    if (IsTagNamed(name, u"PN"))
        return PlaceGenerated(tag, 435, IntToString(context.pageNumber));
    // TP is accepted without any effect, but a value given to it stops the run.
    if (IsTagNamed(name, u"TP"))
        return tag.Expect(0, 437) ? 1 : 0;
    return -1;
}

// Called at the start of each run, so a copy does not inherit the font or spacing the previous one
// ended with. The 8 dots per mm hold until the leading tags are read, and the font set here
// reaches the library through SelectFont in RunOnce.
void ResetRunState(PrintContext& context)
{
    ResetReportRun(context);
    context.dotsPerMm = 8.0f;
    context.lineHeight = 16.0f;
    context.fontName = u"Courier New";
    context.fontSize = 16.0f;
    context.fontBold = false;
    context.fontItalic = false;
    context.fontUnderline = false;
    context.fontStrikeout = false;
    context.textColor = 0;
    context.promptAnswerCount = 0;
}

// The library unloaded and dropped, the template closed.
void EndRun(PrintContext& context)
{
    // The library may be absent: a run can end before OpenLibrary, or after a failed load. The
    // template is closed in either case.
    if (context.printEngineDll) {
        context.printEngineDll->Unload();
        context.printEngineDll.reset();
    }
    context.CloseTemplate();
}

// Brings the library up with its page; false with the error recorded (and the library
// dropped).
bool OpenLibrary(PrintContext& context, const int32_t values[6], int loadCode, int pageCode)
{
    context.printEngineDll = std::make_unique<PrintEngineDll>();
    if (context.printEngineDll->Load(u"\\GT10DLL.DLL", values[0], values[1], values[2], values[3], values[4],
                                     values[5]) != 0) {
        // Dropped at once, so that EndRun does not unload a library that failed to load.
        context.printEngineDll.reset();
        context.AddError(loadCode, PrintMessage(context, kMessageInitFailed));
        return false;
    }
    // Here the library is loaded and stays in the context; the guard in RunOnce unloads it when
    // the run returns.
    if (context.printEngineDll->StartPage() != 0) {
        context.AddError(pageCode, PrintMessage(context, kMessageInitFailed));
        return false;
    }
    return true;
}

// One run of the template; false after an error it recorded.
bool RunOnce(PrintContext& context, const CString& templatePath, int* measuredHeight, int pageHeight)
{
    ResetRunState(context);
    struct End {
        PrintContext& context;
        // The guard's destructor ends the run on each return below, early or late, so no path has
        // to unload the library or close the template itself.
        ~End() { const platform::RunEndNoUnwinding noUnwinding; EndRun(context); }
    } end{context};
    if (!OpenReportTemplate(context, templatePath, 375))
        return false;
    LeadingTagReader tags{context, InterpretPrintDllTag, IsTagNamed};
    // The order is that of the template's leading tags. The resolution has to be settled before
    // the PP values are scaled below.
    if (!tags.Next(376) || !tags.TakeCopies(377, 378) || !tags.TakeResolution(379, 380))
        return false;
    context.ResetMemorySlots();
    // The height comes from the caller or the measuring constant and is already in dots, so it is
    // not scaled.
    context.pageHeight = measuredHeight != nullptr ? kMeasuringPageHeight : static_cast<float>(pageHeight);
    const int32_t height = TruncateToInt(context.pageHeight);
    if (tags.Is(u"PP")) {
        // A PP of fewer values reads the missing ones as empty.
        int32_t values[6] = {};
        // Values are scaled to dots: a PP value of 72 at 8 dots per mm becomes 576.
        for (int i = 0; i < 6; ++i)
            values[i] = i < tags.count ? ScaledInt(context, tags.arguments[static_cast<size_t>(i)]) : 0;
        // The page height of this run replaces whatever PP gave as its second value.
        values[1] = height;
        if (!OpenLibrary(context, values, 381, 382))
            return false;
        // PP has been used up, so the body starts with the tag after it. Without a PP the tag
        // already read belongs to the body and must not be skipped.
        if (!tags.Next(383))
            return false;
    } else {
        // The page without a PP, in dots whatever the resolution: 640 wide is 80 mm at 8 dots per
        // mm.
        const int32_t values[6] = {640, height, 32, 0, 32, 0};
        if (!OpenLibrary(context, values, 384, 385))
            return false;
    }
    // The font can be chosen only now that the library is loaded; before that SelectFont answers
    // 1, which counts as failure.
    if (SelectFont(context) != 0) {
        context.AddError(386, PrintMessage(context, kMessageInitFailed));
        return false;
    }
    if (!tags.RunToEnd(393, 391))
        return false;
    // After a text the cursor is at the top of its line, so one line height is added to reach
    // below it: a last text at 400 that is 20 high gives 420.
    context.cursorY += context.lineHeight;
    if (measuredHeight != nullptr) {
        *measuredHeight = TruncateToInt(context.cursorY);
        // Measuring drew into a real document of the library; aborting it instead of ending it
        // keeps it from being printed.
        context.printEngineDll->AbortDoc();
    } else {
        context.printEngineDll->EndPage();
        context.printEngineDll->EndDoc();
    }
    return true;
}

}  // namespace

int PrintThroughPrintEngineDll(PrintContext& context, const CString& templatePath, int* measuredHeight,
                               int pageHeight)
{
    // The library prints no page count: a counting pass has nothing to count.
    if (context.countingPass)
        return 1;
    // Each copy is a full run of the template, with the library loaded afresh. An error ends the
    // job without starting the remaining copies, and measuring stops after a single run.
    for (;;) {
        if (!RunOnce(context, templatePath, measuredHeight, pageHeight))
            return 0;
        if (measuredHeight != nullptr)
            return 1;
        if (!StartNextCopy(context))
            return 1;
    }
}

int InterpretLibraryTag(PrintContext& context, CString& name, TagArguments& arguments, int& count,
                        int (*own)(const ReportTag& tag), int blockCode, int loopCode,
                        int (*replayLoop)(PrintContext&, int), bool conditionsFirst)
{
    // The last step for a tag that conditions and recording let through. The recording flag shuts
    // out the own tags, so a recorded CT is not printed on the spot, while the block tags stay
    // reachable to close the recording.
    const auto execute = [&](const CString& body, bool recording) {
        const ReportTag tag{context, name, arguments, count, body};
        return ExecuteOwnOrSectionTag(tag, !recording, own, [&](const ReportTag&) {
            const int block = ExecuteLibraryBlockTag(context, name, arguments, count, blockCode, loopCode, replayLoop);
            // An unknown name, -1 from both interpreters, becomes 1 here, so the run goes on past
            // it.
            return block >= 0 ? block : 1;
        });
    };
    if (!conditionsFirst)
        return InterpretReportTag(context, name, arguments, count, execute);
    CString body;
    if (context.ReadTag(name, arguments, count, body) != 1)
        return 0;
    // Tested before RouteReadTag, which would otherwise decide first whether a skipped branch or a
    // recording swallows the tag.
    if (IsTagNamed(name, u"IF") || IsTagNamed(name, u"IA") || IsTagNamed(name, u"IO") || IsTagNamed(name, u"EL") ||
        IsTagNamed(name, u"/IF"))
        return EvaluateCondition(context, name, arguments, count) == 1 ? 1 : 0;
    bool recording = false;
    const int routed = RouteReadTag(context, name, arguments, count, body, recording);
    // An answer of 0 or more means the tag is already dealt with; a negative one leaves it to be
    // executed below.
    if (routed >= 0)
        return routed;
    return execute(body, recording);
}

int InterpretPrintDllTag(PrintContext& context, CString& name, TagArguments& arguments, int& count)
{
    // Conditions keep their usual place in the shared reading, as conditionsFirst is false. 723
    // and 438 are the error codes for a wrong count in block and loop tags.
    return InterpretLibraryTag(context, name, arguments, count, OwnTag, 723, 438, ReplayPrintDllLoop, false);
}
