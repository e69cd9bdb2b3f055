// Image type rules and the replacing save.
#include "symbols/ImageFileSave.h"

#include "platform/FileSystem.h"

using platform::imaging::Image;

int32_t ImageTypeFromName(const CString& name)
{
    // MakeUpper changes the string in place, so it works on a copy.
    CString upper = name;
    upper.MakeUpper();
    // No dot is needed, so "photojpg" counts as JPEG as well. "JPEG" needs its own test of four
    // characters because its last three are "PEG".
    if (upper.Right(3) == u"JPG" || upper.Right(4) == u"JPEG")
        return kImageTypeJpeg;
    if (upper.Right(3) == u"GIF")
        return kImageTypeGif;
    if (upper.Right(3) == u"PCX")
        return kImageTypePcx;
    if (upper.Right(3) == u"BMP")
        return kImageTypeBmp;
    return 0;
}

int32_t ResolveImageType(int32_t typeCode, const CString& name)
{
    // A code outside 1 to 4 is ignored rather than refused: 7 with "a.gif" gives 3, and 0 with
    // "a.tif" gives 0.
    return typeCode >= kImageTypeBmp && typeCode <= kImageTypePcx ? typeCode : ImageTypeFromName(name);
}

uint32_t KitFormatOf(int32_t typeCode)
{
    switch (typeCode) {
    case kImageTypeBmp:
        return platform::imaging::kFormatBmp;
    case kImageTypeJpeg:
        return platform::imaging::kFormatJpeg;
    case kImageTypeGif:
        return platform::imaging::kFormatGif;
    case kImageTypePcx:
        return platform::imaging::kFormatPcx;
    default:
        return platform::imaging::kFormatUnknown;
    }
}

CString MimeTypeOf(int32_t typeCode)
{
    switch (typeCode) {
    case kImageTypeJpeg:
        return u"image/jpeg";
    case kImageTypeGif:
        return u"image/gif";
    case kImageTypePcx:
        return u"image/pcx";
    default:
        return u"image/bmp";
    }
}

uint8_t JpegQuality(int32_t quality)
{
    // The range is tested before the narrowing; 300 cast directly to eight bits would become 44.
    return static_cast<uint8_t>(quality < 1 || quality > 100 ? 100 : quality);
}

void PrepareForType(Image& image, int32_t typeCode, uint8_t jpegQuality)
{
    if (typeCode == kImageTypeJpeg) {
        // A grey image keeps its depth, so it is not blown up to three colour channels.
        if (!image.IsGrayScale())
            image.IncreaseBpp(24);
        image.SetJpegQuality(jpegQuality);
    } else if (typeCode == kImageTypeGif && image.GetBpp() > 8) {
        // Images of 8 bits or fewer skip the reduction and keep their palette.
        image.DecreaseBpp(8, true, nullptr, 0);
    }
}

bool SaveImageReplacing(const Image& image, const CString& path, uint32_t kitFormat)
{
    // The kit's save writes beside the destination and renames only a whole file.
    return !path.IsEmpty() && image.Save(path, kitFormat);
}
