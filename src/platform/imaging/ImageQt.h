// The bridge between the imaging kit and Qt for the rest of the platform layer (the
// window layer draws images through it): an image as a QImage to paint, and a QImage
// (a device bitmap's pixels) as an image of the kit.
#pragma once

#include "platform/imaging/Image.h"

#include <QImage>

namespace platform::imaging {

// 32 bits per pixel, the picture as seen (rows from the top): ARGB when the image has
// an alpha channel, otherwise opaque RGB. Null for an invalid image.
QImage ToQImage(const Image& image);
// The pixels of a QImage as a new image of the kit (palette images keep their palette,
// others get 24 bits per pixel and alpha when the QImage has it).
bool FromQImage(const QImage& picture, Image& image);

}  // namespace platform::imaging
