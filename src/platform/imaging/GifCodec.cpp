// GIF files through giflib: the first frame is read, placed on the logical screen, with
// its colour table and its transparent index; a file is written as one frame with a
// colour table of 2, 16 or 256 entries and, when the image has one, its transparent
// index. Images of more than 8 bits per pixel are reduced to 8 bits for writing. giflib
// is bound at the first GIF read or written; without it neither is possible.
#include "platform/imaging/Codecs.h"

#include "platform/SystemLibrary.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace platform::imaging::detail {

namespace {

// The giflib functions the decoder and the encoder below call through Gif(). A call to another one
// needs its name added here first.
#define QCLIENT_GIF_FUNCTIONS(F)                                                                                       \
    F(DGifOpen) F(DGifCloseFile) F(DGifGetRecordType) F(DGifGetExtension) F(DGifGetExtensionNext)                      \
    F(DGifExtensionToGCB) F(DGifGetImageDesc) F(DGifGetLine) F(EGifOpen) F(EGifCloseFile) F(EGifSetGifVersion)         \
    F(EGifPutScreenDesc) F(EGifGCBToExtension) F(EGifPutExtension) F(EGifPutImageDesc) F(EGifPutLine)                  \
    F(GifMakeMapObject) F(GifFreeMapObject)
QCLIENT_SYSTEM_LIBRARY(GifLibrary, Gif, "libgif.so.7", QCLIENT_GIF_FUNCTIONS)

constexpr const char* kGifLibraryMissing = "The GIF library (giflib) is missing";

// The read position giflib's input callback works from, passed to giflib as its user data. pos
// starts at 0 and never passes size, so size - pos cannot wrap; DecodeFirstFrame uses the same
// difference to learn how much of the file is left.
struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// The most pixels the LZW data of `bytes` bytes can give: codes are 3 bits at least,
// the k-th code after a clear gives at most k + 1 pixels, and no code more than 4096.
uint64_t MostLzwPixels(size_t bytes) {
    // The sum of k + 1 over the first n codes is n * (n + 3) / 2, the smaller bound for short
    // data; from about 8,191 codes on the flat 4097 per code is smaller. For 3 bytes there are 8
    // codes, and the smaller of 32,776 and 44 gives 44 pixels.
    const uint64_t codes = static_cast<uint64_t>(bytes) * 8 / 3;
    return std::min(codes * 4097, codes * (codes + 3) / 2);
}

// Input callback for giflib. Near the end of the data it hands over fewer bytes than asked, down
// to none, and giflib turns the short count into GIF_ERROR; that is how a truncated file comes to
// light in the decoder. A negative count is taken as 0.
int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int count) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    const size_t take = std::min(static_cast<size_t>(std::max(count, 0)), reader->size - reader->pos);
    std::memcpy(buffer, reader->data + reader->pos, take);
    reader->pos += take;
    return static_cast<int>(take);
}

// Output callback for giflib. The user data is the vector itself and not its bytes, since the
// bytes may move each time the vector grows.
int WriteToMemory(GifFileType* gif, const GifByteType* buffer, int count) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), buffer, buffer + count);
    return count;
}

// Closes a giflib handle when the function returns, whichever way.
struct DecoderCloser {
    // Null when DGifOpen failed; the destructor then has nothing to close.
    GifFileType* gif;
    ~DecoderCloser() {
        if (gif != nullptr) Gif()->DGifCloseFile(gif, nullptr);
    }
};

// Walks the records up to the first image descriptor, then checks, creates and fills the image
// from that frame and returns, so later frames are never read. On false the image may already be
// created and partly filled; Image::Decode empties it.
bool DecodeFirstFrame(GifFileType* gif, Image& image, std::string& error) {
    // Kept across the loop because the graphics control extension stands before the frame it
    // describes; -1 means no transparent index. When several come before the frame, the last one
    // read counts.
    int transparent = -1;
    for (;;) {
        GifRecordType record;
        if (Gif()->DGifGetRecordType(gif, &record) == GIF_ERROR) {
            error = "Truncated GIF file";
            return false;
        }
        if (record == TERMINATE_RECORD_TYPE) {
            error = "GIF file without an image";
            return false;
        }
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (Gif()->DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
                error = "Truncated GIF file";
                return false;
            }
            // The first byte of an extension block is its length and the data follows it, hence
            // block + 1 below; a graphics control block holds exactly 4 bytes.
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] == 4) {
                GraphicsControlBlock control;
                if (Gif()->DGifExtensionToGCB(4, block + 1, &control) == GIF_OK)
                    transparent = control.TransparentColor;
            }
            // The remaining sub-blocks have to be read up to the terminator, where giflib sets
            // block to null. Otherwise the next DGifGetRecordType would start in the middle of the
            // extension.
            while (block != nullptr) {
                if (Gif()->DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
                    error = "Truncated GIF file";
                    return false;
                }
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (Gif()->DGifGetImageDesc(gif) == GIF_ERROR) {
            error = "Invalid GIF image descriptor";
            return false;
        }
        // Filled by the DGifGetImageDesc call above, and so read only after it. The frame's own
        // colour table goes before the one of the whole file.
        const GifImageDesc& desc = gif->Image;
        const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
        if (map == nullptr || map->ColorCount < 1 || map->Colors == nullptr) {
            error = "GIF image without colour table";
            return false;
        }
        // Negative values are turned away here, so the casts to unsigned below keep their value.
        if (desc.Width < 1 || desc.Height < 1 || desc.Left < 0 || desc.Top < 0 ||
            !AcceptableSize(static_cast<uint64_t>(desc.Width), static_cast<uint64_t>(desc.Height))) {
            error = "Invalid GIF size";
            return false;
        }
        // A frame larger than the rest of the file can fill is refused before anything is
        // allocated for it.
        const auto* reader = static_cast<const MemoryReader*>(gif->UserData);
        // Counts all bytes left after the descriptor, including what may follow this frame, so the
        // bound is generous and does not refuse a frame its data can fill.
        const uint64_t mostPixels = MostLzwPixels(reader->size - reader->pos);
        if (static_cast<uint64_t>(desc.Width) * static_cast<uint64_t>(desc.Height) > mostPixels) {
            error = "Truncated GIF file";
            return false;
        }
        // The logical screen holds the frame unless it is too small for it, or larger than
        // both the frame and what the file's data could fill.
        uint64_t width = static_cast<uint64_t>(desc.Width), height = static_cast<uint64_t>(desc.Height);
        // These stay 0 when the screen is not used: the image is then the frame alone and its
        // offset is dropped.
        uint64_t left = 0, top = 0;
        const uint64_t screenWidth = static_cast<uint64_t>(std::max(gif->SWidth, 0));
        const uint64_t screenHeight = static_cast<uint64_t>(std::max(gif->SHeight, 0));
        // With a 100 x 80 screen, a 40 x 30 frame at (10, 5) needs 50 x 35 and fits, so the image
        // becomes 100 x 80 if the data bound allows 8000 pixels. The same frame at (70, 5) needs a
        // width of 110 and gives a 40 x 30 image.
        if (screenWidth >= static_cast<uint64_t>(desc.Left) + width &&
            screenHeight >= static_cast<uint64_t>(desc.Top) + height && AcceptableSize(screenWidth, screenHeight) &&
            screenWidth * screenHeight <= std::max(width * height, mostPixels)) {
            left = static_cast<uint64_t>(desc.Left);
            top = static_cast<uint64_t>(desc.Top);
            width = screenWidth;
            height = screenHeight;
        }
        const int mapBits = map->BitsPerPixel;
        // The image knows depths of 1, 4 and 8 only, so the table's depth is rounded up: a table
        // of 8 colours (3 bits) goes into a 4-bit image, one of 64 (6 bits) into an 8-bit one.
        const uint32_t bits = mapBits <= 1 ? 1 : (mapBits <= 4 ? 4 : 8);
        if (!image.Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), bits, kFormatGif)) {
            error = "Invalid GIF size";
            return false;
        }
        std::vector<Color> palette;
        for (int i = 0; i < map->ColorCount && i < 256; ++i)
            palette.push_back(RgbColor(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue));
        image.SetPalette(palette);
        // Read back from the image, since SetPalette decides how many entries are kept. The
        // transparent index, the background and each pixel are checked against this size, so that
        // no stored index lacks a palette entry.
        const size_t paletteSize = image.GetPalette().size();
        if (transparent >= 0 && static_cast<size_t>(transparent) < paletteSize) {
            image.SetTransIndex(transparent);
            // Around a smaller frame the screen shows through.
            std::fill(image.Pixels().begin(), image.Pixels().end(), static_cast<uint8_t>(transparent));
        } else {
            // A background index outside the palette leaves the zeros Create put in.
            const int background = gif->SBackGroundColor;
            if (background >= 0 && static_cast<size_t>(background) < paletteSize)
                std::fill(image.Pixels().begin(), image.Pixels().end(), static_cast<uint8_t>(background));
        }

        // Rows in the order the file holds them: four passes when interlaced.
        std::vector<int> order;
        if (desc.Interlace) {
            // For a frame of 10 rows the passes give 0 and 8, then 4, then 2 and 6, then 1, 3, 5,
            // 7 and 9.
            static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int row = kStart[pass]; row < desc.Height; row += kStep[pass]) order.push_back(row);
        } else {
            for (int row = 0; row < desc.Height; ++row) order.push_back(row);
        }
        std::vector<GifPixelType> line(static_cast<size_t>(desc.Width));
        for (int row : order) {
            ThrowIfRunEnding();
            if (Gif()->DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) {
                error = "Truncated GIF file";
                return false;
            }
            // Image rows are stored from the bottom up, GIF rows come from the top down. In an
            // 80-row image with the frame at top 5, file row 0 goes to row 74 and file row 29 to
            // row 45.
            const uint64_t y = height - 1 - (top + static_cast<uint64_t>(row));
            uint8_t* target = image.Pixels().data() + y * width + left;
            for (int x = 0; x < desc.Width; ++x) target[x] = line[static_cast<size_t>(x)] < paletteSize ? line[static_cast<size_t>(x)] : 0;
        }
        return true;
    }
}

}  // namespace

bool DecodeGif(const uint8_t* data, size_t size, Image& image, std::string& error) {
    if (Gif() == nullptr) {
        error = kGifLibraryMissing;
        return false;
    }
    // Declared before closer, so it outlives the giflib handle that points to it.
    MemoryReader reader{data, size, 0};
    int status = 0;
    DecoderCloser closer{Gif()->DGifOpen(&reader, ReadFromMemory, &status)};
    if (closer.gif == nullptr) {
        error = "Not a GIF file";
        return false;
    }
    return DecodeFirstFrame(closer.gif, image, error);
}

bool EncodeGif(const Image& source, std::vector<uint8_t>& out, std::string& error) {
    if (Gif() == nullptr) {
        error = kGifLibraryMissing;
        return false;
    }
    // Holds the 8-bit copy when one is needed, as the source is const; it must live as long as the
    // image pointer that may refer to it.
    Image reduced;
    const Image* image = &source;
    if (source.GetBpp() > 8) {
        reduced = source;
        reduced.DecreaseBpp(8, false);
        image = &reduced;
    }
    const uint32_t w = image->GetWidth(), h = image->GetHeight();
    // GIF stores width and height in 16-bit fields.
    if (w > 0xFFFF || h > 0xFFFF) {
        error = "Image too large for GIF";
        return false;
    }
    const int bits = image->GetBpp() == 1 ? 1 : (image->GetBpp() == 4 ? 4 : 8);
    const int count = 1 << bits;
    // GifMakeMapObject takes only a power of two as count, so the table is written at its full
    // size. For entries past the end of a shorter palette GetPaletteColor returns a default Color.
    std::vector<GifColorType> colours(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const Color c = image->GetPaletteColor(i);
        colours[static_cast<size_t>(i)] = GifColorType{c.red, c.green, c.blue};
    }
    // Owned by this function until the end: giflib makes its own copy for the screen descriptor,
    // so every return below has to free this one.
    ColorMapObject* map = Gif()->GifMakeMapObject(count, colours.data());
    if (map == nullptr) {
        error = "Out of memory";
        return false;
    }
    out.clear();
    int status = 0;
    GifFileType* gif = Gif()->EGifOpen(&out, WriteToMemory, &status);
    if (gif == nullptr) {
        Gif()->GifFreeMapObject(map);
        error = "Unable to start the GIF encoder";
        return false;
    }
    const int transparent = image->GetTransIndex();
    const bool hasTransparency = transparent >= 0 && transparent < count;
    // Has to precede EGifPutScreenDesc, which writes the version at the head of the file;
    // extensions belong to GIF89a.
    Gif()->EGifSetGifVersion(gif, hasTransparency);
    // From here on ok carries the first failure, and the steps after it are skipped while the
    // cleanup still runs.
    bool ok = Gif()->EGifPutScreenDesc(gif, static_cast<int>(w), static_cast<int>(h), bits, 0, map) == GIF_OK;
    if (ok && hasTransparency) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.UserInputFlag = false;
        control.DelayTime = 0;
        control.TransparentColor = transparent;
        GifByteType block[4];
        Gif()->EGifGCBToExtension(&control, block);
        // The extension applies to the image that follows it, so it goes out before the image
        // descriptor.
        ok = Gif()->EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block) == GIF_OK;
    }
    // The null colour map makes the frame use the screen's table; without interlacing the lines
    // are put from top to bottom.
    ok = ok && Gif()->EGifPutImageDesc(gif, 0, 0, static_cast<int>(w), static_cast<int>(h), false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(w);
    // The run's end stops the lines; it unwinds once the encoder is closed.
    for (uint32_t row = 0; ok && row < h && !RunEndUnwindsHere(); ++row) {
        // The last stored row is the top of the picture and is written first.
        const uint8_t* src = image->Pixels().data() + static_cast<size_t>(h - 1 - row) * w;
        for (uint32_t x = 0; x < w; ++x) line[x] = static_cast<GifPixelType>(src[x] < count ? src[x] : 0);
        ok = Gif()->EGifPutLine(gif, line.data(), static_cast<int>(w)) == GIF_OK;
    }
    // Runs after a failed step too, because it also releases the encoder.
    const bool closed = Gif()->EGifCloseFile(gif, &status) == GIF_OK;
    Gif()->GifFreeMapObject(map);
    // A loop stopped by the run's end leaves ok true with lines missing, so this has to come
    // before the result is judged, and after the handle and the map are released, which unwinding
    // would otherwise leak.
    ThrowIfRunEnding();
    if (!ok || !closed) {
        error = "GIF encoding failed";
        return false;
    }
    return true;
}

}  // namespace platform::imaging::detail
