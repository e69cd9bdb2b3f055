// The image file commands over the imaging kit and, for measuring and scaling, the host's
// codecs.
#include "symbols/ImageFileCommands.h"

#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"
#include "platform/imaging/Image.h"
#include "platform/imaging/SystemImaging.h"
#include "runtime/ErrorRecord.h"
#include "symbols/ImageFileSave.h"

#include <vector>

namespace {

using platform::imaging::Image;

// HasSystemPrefix compares this with an upper-cased name, so the letters here must stay upper
// case.
constexpr char16_t kSystemPrefix[] = u"NEWAPI://";
// The six letters plus "://", without the closing zero. Left and Mid both use it, so it has to
// change together with the prefix.
constexpr int kSystemPrefixLength = 9;

// The parameter fields of one command, evaluated on demand in the order the caller asks.
class ImageFields {
public:
    // The parameters are split once, here. Evaluation waits for the accessors, so asking for the
    // same field twice evaluates its expression twice.
    ImageFields(CMyFormDlg& page, const CommandArgs& args)
        : m_page(page),
          m_context(args.context),
          m_raw(command_support::SplitPlain(args.parameters, command_support::kFieldSeparator))
    {
    }
    // Commands number their fields from 1 and the split list counts from 0, hence the subtraction.
    // Field 0 is not a valid argument.
    CString Raw(size_t field) const { return command_support::FieldAt(m_raw, field - 1); }
    CString Text(size_t field) const { return EvaluateTextField(m_page, Raw(field), m_context); }
    CString NumberText(size_t field) const { return EvaluateNumericField(m_page, Raw(field), m_context); }
    int32_t Integer(size_t field) const { return StringToInt(NumberText(field)); }
    double Number(size_t field) const { return StringToDouble(NumberText(field)); }

private:
    // The page and the context are borrowed, so an instance must not outlive the command call that
    // made it.
    CMyFormDlg& m_page;
    ExecutionContext* m_context;
    std::vector<CString> m_raw;
};

using command_support::Fail;
using command_support::Succeed;

// The quality of a saved picture: the given one only for a JPEG named by its type code.
uint8_t QualityForType(int32_t destinationType, int32_t quality)
{
    // The test uses the type code as given, not the resolved one: code 2 with quality 75 saves at
    // 75, while code 0 with a name ending in "jpg" saves a JPEG at 100.
    return destinationType == kImageTypeJpeg ? JpegQuality(quality) : 100;
}

bool HasSystemPrefix(const CString& name)
{
    CString head = name.Left(kSystemPrefixLength);
    head.MakeUpper();
    return head == kSystemPrefix;
}

CString WithoutSystemPrefix(const CString& name)
{
    // The rest is cut from the original name, so the path keeps its own upper and lower case.
    return HasSystemPrefix(name) ? name.Mid(kSystemPrefixLength) : name;
}

// Loads through the kit with the format of the type code or the name (0: recognised
// from the data).
bool LoadSource(Image& image, const CString& path, int32_t typeCode)
{
    // A successful load is not enough: the image must also report itself valid before a command
    // works on it.
    return image.Load(path, KitFormatOf(ResolveImageType(typeCode, path))) && image.IsValid();
}

// Prepares and saves in the destination's type (a name of no known type is BMP).
bool SaveDestination(Image& image, const CString& path, int32_t typeCode, uint8_t quality)
{
    // The type is resolved once and serves both the preparation and the format number, so the
    // pixels always suit the format written.
    int32_t type = ResolveImageType(typeCode, path);
    if (type == 0)
        type = kImageTypeBmp;
    // This changes the caller's image in place and must come before the save, which takes the
    // colour depth and JPEG quality as they then are.
    PrepareForType(image, type, quality);
    return SaveImageReplacing(image, path, KitFormatOf(type));
}

}  // namespace

bool GetImageSizeThroughImaging(CMyFormDlg& page, const CommandArgs& args, const CString& path, int32_t,
                                const CString& widthReference, const CString& heightReference)
{
    uint32_t width = 0;
    uint32_t height = 0;
    // The size is read completely before anything is assigned, so a failed read leaves both
    // references as they were.
    if (!platform::imaging::ReadSizeThroughSystem(path, width, height))
        return false;
    AssignToReference(page, widthReference, UIntToString(width), true, false, args.context);
    AssignToReference(page, heightReference, UIntToString(height), true, false, args.context);
    return true;
}

bool ResizeImageWithSystemCodecs(CMyFormDlg& page, ExecutionContext* context, const CString& source,
                                 const CString& destination, int32_t destinationType, const CString& percentageText,
                                 int32_t width, int32_t height, int32_t quality)
{
    // -1 tells the system codecs that no percentage was given and that width and height count
    // instead.
    double percentage = -1;
    if (!percentageText.IsEmpty())
        percentage = StringToDouble(EvaluateNumericField(page, percentageText, context));
    // Without this check a given scale of -1 would look like the mark for "no percentage" and
    // width and height would be used.
    if (percentage < 0 && !percentageText.IsEmpty())
        return false;  // a negative scale has no picture
    int32_t type = ResolveImageType(destinationType, destination);
    const CString mime = MimeTypeOf(type == 0 ? kImageTypeBmp : type);
    return platform::imaging::ResizeThroughSystem(source, destination, mime, percentage, width, height, quality);
}

int32_t CmdConvertImage(CMyFormDlg* page, CommandArgs args)
{
    // All fields are evaluated in parameter order before the file is touched, so their expressions
    // run even when the load then fails.
    const ImageFields fields(*page, args);
    const CString source = fields.Text(1);
    const int32_t sourceType = fields.Integer(2);
    const CString destination = fields.Text(3);
    const int32_t destinationType = fields.Integer(4);
    const int32_t quality = fields.Integer(5);
    Image image;
    if (!LoadSource(image, source, sourceType)) {
        Fail(args, -14, u"Unable to load source file image!", u"1.603");
        return 0;
    }
    // The quality is passed on for every destination, so unlike in the rotate and resize commands
    // it also reaches a JPEG recognised only by its name. A quality of 0 becomes 100.
    if (!SaveDestination(image, destination, destinationType, JpegQuality(quality))) {
        Fail(args, -15, u"Unable to save destination file image or conversion error!", u"1.602");
        return 0;
    }
    Succeed(args);
    return 0;
}

int32_t CmdRotateImage(CMyFormDlg* page, CommandArgs args)
{
    const ImageFields fields(*page, args);
    const CString source = fields.Text(1);
    const int32_t sourceType = fields.Integer(2);
    const CString destination = fields.Text(3);
    const int32_t destinationType = fields.Integer(4);
    const double angle = fields.Number(5);
    const int32_t quality = fields.Integer(6);
    Image image;
    if (!LoadSource(image, source, sourceType)) {
        Fail(args, -14, u"Unable to load source file image!", u"1.881");
        return 0;
    }
    // The rotation works on the image in memory. When it fails, the destination has not been
    // touched yet.
    if (!image.Rotate2(static_cast<float>(angle), platform::imaging::kInterpolationBilinear,
                       platform::imaging::kOverflowBackground, false)) {
        Fail(args, -16, u"Error rotating image!", u"1.879");
        return 0;
    }
    if (!SaveDestination(image, destination, destinationType, QualityForType(destinationType, quality))) {
        Fail(args, -15, u"Unable to save destination file image or conversion error!", u"1.880");
        return 0;
    }
    Succeed(args);
    return 0;
}

int32_t CmdImageResize(CMyFormDlg* page, CommandArgs args)
{
    const ImageFields fields(*page, args);
    const CString source = fields.Text(1);
    const int32_t sourceType = fields.Integer(2);
    const CString destination = fields.Text(3);
    const int32_t destinationType = fields.Integer(4);
    // The unevaluated text is kept because its emptiness chooses between percentage and width with
    // height, and because the system path takes this text and evaluates it itself. On that path
    // the expression is therefore evaluated a second time.
    const CString percentageText = fields.Raw(5);
    double percentage = 0;
    if (!percentageText.IsEmpty())
        percentage = fields.Number(5);
    const int32_t width = fields.Integer(6);
    const int32_t height = fields.Integer(7);
    const int32_t quality = fields.Integer(8);

    Image image;
    // The prefix skips the kit altogether, and a failed kit load drops through to the system
    // codecs below. Once the kit has loaded the file, a later failure ends the command without
    // trying the other path.
    if (!HasSystemPrefix(source) && LoadSource(image, source, sourceType)) {
        long newWidth = width;
        long newHeight = height;
        if (!percentageText.IsEmpty()) {
            // The cast drops the fraction: 50 percent of a width of 333 is 166.5 and gives 166.
            newWidth = static_cast<long>(image.GetWidth() * percentage * 0.01);
            newHeight = static_cast<long>(image.GetHeight() * percentage * 0.01);
        }
        if (!image.Resample2(newWidth, newHeight, platform::imaging::kInterpolationBicubic2,
                             platform::imaging::kOverflowRepeat, false)) {
            Fail(args, -16, u"Error resizing image!", u"1.605");
            return 0;
        }
        if (!SaveDestination(image, destination, destinationType, QualityForType(destinationType, quality))) {
            Fail(args, -15, u"Error saving new image!", u"1.606");
            return 0;
        }
        Succeed(args);
        return 0;
    }
    // The prefix must come off first, since the codecs need the plain path. One result covers this
    // whole step, so error -14 also reports a negative percentage or a destination that could not
    // be written.
    if (!ResizeImageWithSystemCodecs(*page, args.context, WithoutSystemPrefix(source), destination, destinationType,
                                     percentageText, width, height, QualityForType(destinationType, quality))) {
        Fail(args, -14, u"Unable to load source file image!", u"1.607");
        return 0;
    }
    Succeed(args);
    return 0;
}

int32_t CmdGetImageSize(CMyFormDlg* page, CommandArgs args)
{
    const ImageFields fields(*page, args);
    const CString source = fields.Text(1);
    const int32_t sourceType = fields.Integer(2);
    // The two targets stay unevaluated: they say where the size goes, and evaluation would give
    // their present values instead.
    const CString widthReference = fields.Raw(3);
    const CString heightReference = fields.Raw(4);
    Image image;
    // The choice of path is the same as in CmdImageResize: the kit first, the system codecs for
    // prefixed names and failed loads.
    if (!HasSystemPrefix(source) && LoadSource(image, source, sourceType)) {
        AssignToReference(*page, widthReference, UIntToString(image.GetWidth()), true, false, args.context);
        AssignToReference(*page, heightReference, UIntToString(image.GetHeight()), true, false, args.context);
        Succeed(args);
        return 0;
    }
    if (!GetImageSizeThroughImaging(*page, args, WithoutSystemPrefix(source), sourceType, widthReference,
                                    heightReference)) {
        Fail(args, -14, u"Unable to load source file image!", u"1.604");
        return 0;
    }
    Succeed(args);
    return 0;
}
