// The host's own image codecs (Qt's image reader and writer plug-ins) beside the kit:
// the image commands measure and resize through them files the kit cannot read, and
// files named with the "NEWAPI://" prefix. Nothing here goes through the kit's codecs;
// a JPEG of more scans than the kit decodes is refused here as there.
#pragma once

#include "platform/CString.h"

#include <cstdint>

namespace platform::imaging {

// The size of the picture in a device file as the host's codecs read its header; false
// (sizes untouched) when no codec recognises the file or the size is not positive.
bool ReadSizeThroughSystem(const CString& path, uint32_t& width, uint32_t& height);

// Whether the host has an encoder for a MIME type (compared without case).
bool SystemHasEncoder(const CString& mimeType);

// Scales the picture of `source` to width x height (smoothly) and writes it to
// `destination` with the encoder of the MIME type, JPEG at the given quality. With a
// percentage of 0 or more the size is the source's times the percentage / 100, truncated;
// otherwise width and height as given. The picture goes to a temporary file beside the
// destination first, so a failure leaves the destination as it was. False when the source
// cannot be read, the size is below 1 or beyond the kit's limits, there is no encoder, or
// the file cannot be written.
bool ResizeThroughSystem(const CString& source, const CString& destination, const CString& mimeType,
                         double percentage, int64_t width, int64_t height, int quality);

}  // namespace platform::imaging
