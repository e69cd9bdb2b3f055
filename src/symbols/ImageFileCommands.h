// The image file commands: convert a file to another format (182), measure it (188),
// rotate it by any angle (247) and scale it (329). They load and save through the imaging
// kit; the measure and the scale also use the host's own codecs for files named with the
// "NEWAPI://" prefix and for files the kit cannot read.
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>

class CMyFormDlg;

int32_t CmdConvertImage(CMyFormDlg* page, CommandArgs args);  // 182
int32_t CmdGetImageSize(CMyFormDlg* page, CommandArgs args);  // 188
int32_t CmdRotateImage(CMyFormDlg* page, CommandArgs args);   // 247
int32_t CmdImageResize(CMyFormDlg* page, CommandArgs args);   // 329

// The size of an image file through the host's codecs, stored as decimal texts (typed as
// numbers) into the two references; true when both were stored. The type code is not used:
// the codecs recognise the format.
bool GetImageSizeThroughImaging(CMyFormDlg& page, const CommandArgs& args, const CString& path, int32_t typeCode,
                                const CString& widthReference, const CString& heightReference);

// The scale of the system path: the destination's MIME type from its type code or name,
// the size from the percentage text (evaluated when not empty) or width and height.
bool ResizeImageWithSystemCodecs(CMyFormDlg& page, ExecutionContext* context, const CString& source,
                                 const CString& destination, int32_t destinationType, const CString& percentageText,
                                 int32_t width, int32_t height, int32_t quality);
