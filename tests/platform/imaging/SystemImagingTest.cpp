// Resizing through the host's codecs writes its destination whole: the picture is written
// beside it under a name of its own and takes the destination's place only when complete,
// through the platform's writer of whole files and its guard. Before, it was written to the
// destination's name with ".saving" added, replacing (and then moving away) any file of that
// name, a file the program keeps included.
#include "platform/imaging/SystemImaging.h"

#include "platform/DevicePath.h"
#include "platform/LastError.h"
#include "platform/OutsideFiles.h"
#include "platform/imaging/Image.h"
#include "support/DeviceFolder.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace platform::imaging;

namespace {

TEST(SystemImagingTest, AResizedPictureIsWrittenWholeBesideItsDestination)
{
    if (!SystemHasEncoder(u"image/png"))
        FAIL() << "the host's Qt has no PNG encoder";
    DeviceFolder device;
    Image source(8, 4, 24);
    ASSERT_TRUE(source.Save(u"\\source.bmp", kFormatBmp));
    // A file of the user's that the old temporary name would have taken, and one the
    // program keeps under such a name.
    device.WriteFile("out.png.saving", "the user's own");
    device.WriteFile("kept.png.saving", "kept");
    platform::ProtectFile(platform::ResolvePath(u"\\kept.png.saving"), platform::TargetRefusal::SettingsFile);

    for (const char16_t* destination : {u"\\out.png", u"\\kept.png"}) {
        ASSERT_TRUE(ResizeThroughSystem(u"\\source.bmp", destination, u"image/png", 50, 0, 0, 90))
            << CString(destination).ToUtf8();
        const QImage written(QString::fromStdString(platform::ResolvePath(destination).string()));
        EXPECT_EQ(written.size(), QSize(4, 2)) << CString(destination).ToUtf8();
    }
    EXPECT_EQ(device.ReadFile("out.png.saving"), "the user's own");
    EXPECT_EQ(device.ReadFile("kept.png.saving"), "kept");

    // A destination the program keeps is refused before anything is written.
    device.WriteFile("QClient.ini", "[A]\r\n");
    platform::ProtectFile(platform::ResolvePath(u"\\QClient.ini"), platform::TargetRefusal::SettingsFile);
    EXPECT_FALSE(ResizeThroughSystem(u"\\source.bmp", u"\\qclient.INI", u"image/png", 50, 0, 0, 90));
    EXPECT_EQ(platform::GetLastError(), static_cast<uint32_t>(platform::kErrorAccessDenied));
    EXPECT_EQ(device.ReadFile("QClient.ini"), "[A]\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(device.Path()), {}), 6) << "no part left behind";
}

}  // namespace
