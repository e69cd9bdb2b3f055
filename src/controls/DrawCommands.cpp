// The Draw commands: fields read and evaluated in order, then the Draw control's
// operation in canvas pixels.
#include "controls/DrawCommands.h"

#include "actions/ReferenceAssignment.h"
#include "controls/CMySignature.h"
#include "foundation/Conversions.h"
#include "foundation/TextSearch.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"
#include "pages/PageScaling.h"
#include "pages/SaveDrawing.h"
#include "runtime/ErrorRecord.h"

#include <vector>

namespace {

// The fields of one Draw command: field 1 names the control, the others are evaluated
// in field order whether or not the control exists.
class DrawFields {
public:
    // Only splits the parameters at U+0002; evaluation waits until a field is asked for. The page
    // must not be null, as the reading methods dereference it, while the context may be.
    DrawFields(CMyFormDlg* page, const CommandArgs& args) : m_page(page), m_context(args.context)
    {
        Tokenizer tokens(args.parameters, u'\x02');
        while (tokens.HasMoreTokens())
            m_fields.push_back(tokens.NextToken());
    }

    // Field 1 as written: "CTRL(" id ")" exactly, else 0.
    int32_t ControlId() const { return StringToInt(ExtractBetween(u"CTRL(", Raw(1), u")", true)); }

    // Field numbers count from 1. Every call evaluates the field anew, so the commands read each
    // field once into a local and use that.
    int Number(size_t field) const { return StringToInt(EvaluateNumericField(*m_page, Raw(field), m_context)); }
    // Converts design units to screen pixels along the horizontal axis; ScaledY does the same
    // along the vertical one. Line widths and font sizes are read with Number and stay unscaled.
    int ScaledX(size_t field) const { return ScaleToScreen(*m_page, Number(field), kAxisHorizontal); }
    int ScaledY(size_t field) const { return ScaleToScreen(*m_page, Number(field), kAxisVertical); }
    CString Text(size_t field) const { return EvaluateTextField(*m_page, Raw(field), m_context); }
    ui::COLORREF Color(size_t field) const { return ColorFromString(Text(field)); }

    // Null when the page has no such Draw control. The commands ask for it after reading their
    // fields, so a wrong reference does not stop the evaluation.
    CMySignature* Control() const { return FindDrawControl(*m_page, ControlId()); }
    ErrorRecord* Errors() const { return m_context != nullptr ? m_context->GetErrorRecord() : nullptr; }

private:
    // Field 3 is m_fields[2]; a field past the end reads as an empty string. Field 0 does too,
    // because 0 - 1 wraps to the largest size_t.
    CString Raw(size_t field) const { return field - 1 < m_fields.size() ? m_fields[field - 1] : CString(); }

    // Page and context are borrowed and must outlive this object, which each command keeps on its
    // stack.
    CMyFormDlg* m_page;
    ExecutionContext* m_context;
    std::vector<CString> m_fields;
};

// A box of fields x, y, width, height (2 to 5) in canvas pixels.
struct Box {
    int x, y, w, h;
};
// One statement a field keeps the evaluation in field order, whatever the caller does with the
// values.
Box ScaledBox(const DrawFields& fields)
{
    const int x = fields.ScaledX(2);
    const int y = fields.ScaledY(3);
    const int w = fields.ScaledX(4);
    const int h = fields.ScaledY(5);
    return {x, y, w, h};
}

// The fields of a rectangle or an ellipse: the box, line colour and width (pixels), the
// fill flag (1 fills) and the fill colour.
struct Shape {
    Box box;
    ui::COLORREF lineColor;
    int lineWidth;
    bool fill;
    ui::COLORREF fillColor;
};
// The fill colour is evaluated even when the fill flag is off, so the same fields are read for
// every shape.
Shape ReadShape(const DrawFields& fields)
{
    const Box box = ScaledBox(fields);
    const ui::COLORREF lineColor = fields.Color(6);
    const int lineWidth = fields.Number(7);
    const bool fill = fields.Number(8) == 1;
    const ui::COLORREF fillColor = fields.Color(9);
    return {box, lineColor, lineWidth, fill, fillColor};
}

}  // namespace

// Field 2 chooses what is set: 2 the text style, 3 the pen width, any other value the pen colour.
// Only the fields of the chosen case are evaluated, as field 3 means something different in each:
// font face, width or colour. Without a Draw control nothing is set, and the command itself leaves
// the error record alone.
std::int32_t CmdDrawSetStyle(CMyFormDlg* page, CommandArgs args)
{
    const DrawFields fields(page, args);
    const int mode = fields.Number(2);
    CMySignature* draw = nullptr;
    if (mode == 2) {
        const CString face = fields.Text(3);
        const int size = fields.Number(4);
        const int style = fields.Number(5);
        const int alignment = fields.Number(6);
        const ui::COLORREF color = fields.Color(7);
        // Alignment 2 is passed on as 1 and 3 as 2; all other values, 1 included, become 0.
        if ((draw = fields.Control()) != nullptr)
            draw->SetTextStyle(face, size, style, alignment == 2 ? 1 : alignment == 3 ? 2 : 0, color);
    } else if (mode == 3) {
        const int width = fields.Number(3);
        if ((draw = fields.Control()) != nullptr)
            draw->SetPenWidth(width);
    } else {
        const ui::COLORREF color = fields.Color(3);
        if ((draw = fields.Control()) != nullptr)
            draw->SetPenColor(color);
    }
    return 0;
}

// The one drawing command here that reports its outcome in the error record. The return value is 0
// either way, so a failure shows only in the record.
std::int32_t CmdDrawImageFile(CMyFormDlg* page, CommandArgs args)
{
    const DrawFields fields(page, args);
    const Box box = ScaledBox(fields);
    const int fitMode = fields.Number(6);
    const int format = fields.Number(7);
    const CString fileName = fields.Text(8);
    const int transparencyMode = fields.Number(9);
    const ui::COLORREF keyColor = fields.Color(10);
    CMySignature* draw = fields.Control();
    if (draw == nullptr) {
        // No Draw control: nothing is drawn and the record is cleared, as for every other
        // outcome but an image that cannot be loaded.
        ClearError(fields.Errors());
        return 0;
    }
    // The format is evaluated before the file name, following the field order, but passed after
    // it. An empty result means that the image was drawn; otherwise the text becomes the message
    // of error -14.
    const CString failure =
        draw->DrawImageFile(box.x, box.y, box.w, box.h, fitMode, fileName, format, transparencyMode, keyColor);
    if (!failure.IsEmpty()) {
        SetError(fields.Errors(), -14, failure, u"1.601", args.actionId);
        return 0;
    }
    ClearError(fields.Errors());
    return 0;
}

// Draws the text inside the scaled box; its look is not among these fields but is set apart
// through CmdDrawSetStyle.
std::int32_t CmdDrawText(CMyFormDlg* page, CommandArgs args)
{
    const DrawFields fields(page, args);
    const Box box = ScaledBox(fields);
    const CString text = fields.Text(6);
    if (CMySignature* draw = fields.Control())
        draw->DrawText(text, box.x, box.y, box.w, box.h);
    return 0;
}

std::int32_t CmdDrawRectangle(CMyFormDlg* page, CommandArgs args)
{
    const DrawFields fields(page, args);
    const Shape shape = ReadShape(fields);
    if (CMySignature* draw = fields.Control())
        draw->DrawRectangle(shape.box.x, shape.box.y, shape.box.w, shape.box.h, shape.lineColor, shape.lineWidth,
                            shape.fill, shape.fillColor);
    return 0;
}

std::int32_t CmdDrawEllipse(CMyFormDlg* page, CommandArgs args)
{
    const DrawFields fields(page, args);
    const Shape shape = ReadShape(fields);
    if (CMySignature* draw = fields.Control())
        draw->DrawEllipse(shape.box.x, shape.box.y, shape.box.w, shape.box.h, shape.lineColor, shape.lineWidth,
                          shape.fill, shape.fillColor);
    return 0;
}

// Fields 4 and 5 are the end point, not a width and height as in the box commands, so each is
// scaled as a position on its axis.
std::int32_t CmdDrawLine(CMyFormDlg* page, CommandArgs args)
{
    const DrawFields fields(page, args);
    const int x1 = fields.ScaledX(2);
    const int y1 = fields.ScaledY(3);
    const int x2 = fields.ScaledX(4);
    const int y2 = fields.ScaledY(5);
    const ui::COLORREF color = fields.Color(6);
    const int width = fields.Number(7);
    const int style = fields.Number(8);
    // Dashes and dots only for thin lines.
    int penStyle = kDrawPenSolid;
    // Width 1 with style 2 gives dashes, while width 2 with style 2 stays solid. Any style other
    // than 2 and 3 is solid too.
    if (width < 2 && style == 2)
        penStyle = kDrawPenDashed;
    else if (width < 2 && style == 3)
        penStyle = kDrawPenDotted;
    if (CMySignature* draw = fields.Control())
        draw->DrawLine(x1, y1, x2, y2, color, width, penStyle);
    return 0;
}

// Saves the drawing in the format of field 3 or, when that is out of range, in the one the path's
// ending suggests.
std::int32_t CmdSaveDrawing(CMyFormDlg* page, CommandArgs args)
{
    const DrawFields fields(page, args);
    const CString path = fields.Text(2);
    int format = fields.Number(3);
    // The range test counts on Bmp being the lowest and Pcx the highest format constant; a new
    // format has to lie between them or move the bounds.
    if (format < kDrawingFormatBmp || format > kDrawingFormatPcx) {
        // The comparison uses an upper-case copy, so "photo.jpeg" matches JPEG while the file
        // keeps the name as given. Endings that are not listed fall back to BMP.
        CString upper = path;
        upper.MakeUpper();
        if (upper.Right(3) == u"JPG" || upper.Right(4) == u"JPEG")
            format = kDrawingFormatJpeg;
        else if (upper.Right(3) == u"GIF")
            format = kDrawingFormatGif;
        else if (upper.Right(3) == u"PCX")
            format = kDrawingFormatPcx;
        else
            format = kDrawingFormatBmp;
    }
    CMySignature* draw = fields.Control();
    // Unlike the drawing commands, which pass over a missing control, saving reports it as error
    // -310.
    if (draw == nullptr) {
        SetError(fields.Errors(), -310, u"Error saving draw!\r\nControl not found", u"1.137", args.actionId);
        return 0;
    }
    // SaveDrawingToFile reports into a local record. Its code and message are then copied to the
    // context's record under this action's id, with "1.136;" put before the inner location.
    ErrorRecord failure;
    if (!SaveDrawingToFile(page, path, format, *draw, failure)) {
        SetError(fields.Errors(), failure.code, failure.message, u"1.136;" + failure.location, args.actionId);
        return 0;
    }
    ClearError(fields.Errors());
    return 0;
}
