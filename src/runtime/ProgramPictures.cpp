// The program's own pictures: the executable's appended resources first, then the
// pictures built into the program. The built-in ones are .bmp files; a bitmap resource
// is the same without the 14-byte file header.
#include "runtime/ProgramPictures.h"

#include "platform/Resources.h"

namespace {

// resources/InfoPicture.bmp, a 4-bit picture of our own (the build writes its bytes).
constexpr uint8_t kInfoPictureFile[] = {
#include "ProgramPictureBytes.inc"
};
constexpr size_t kBitmapFileHeaderSize = 14;

}  // namespace

std::span<const uint8_t> FindProgramBitmap(uint16_t id)
{
    if (const platform::ModuleHandle program = platform::GetExecutableResources()) {
        const platform::Resource bitmap =
            platform::FindResource(program, platform::ResourceId(id), platform::ResourceId(platform::kResourceBitmap));
        if (bitmap)
            return bitmap.bytes;
    }
    if (id == kInfoPictureBitmap)
        return std::span<const uint8_t>(kInfoPictureFile).subspan(kBitmapFileHeaderSize);
    return {};
}
