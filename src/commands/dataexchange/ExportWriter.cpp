// The export writer: encodes each piece and writes it through a C stream of the platform's
// file layer, checking that every byte reached the file. A file that is replaced is
// written beside it and takes its place only when the whole text is in it.
#include "commands/dataexchange/ExportWriter.h"

#include "foundation/Conversions.h"
#include "foundation/Files.h"
#include "foundation/SystemHelpers.h"
#include "platform/CodePage.h"
#include "platform/DevicePath.h"
#include "platform/FileSystem.h"
#include "platform/Threads.h"
#include "platform/WholeFile.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace dataexchange {

namespace {

constexpr const char kUtf16Mark[] = "\xFF\xFE";
constexpr const char16_t* kOpenFailed = u"Error opening file!";
constexpr const char16_t* kMarkFailed = u"Error writing unicode marker in file!";
constexpr const char16_t* kWriteFailed = u"Error writing to file!";
constexpr const char16_t* kReplaceFailed = u"Error deleting old file!";


// True when every byte was handed to the file: the stream takes them all and passes them
// on (a full disk shows only when the buffer is flushed).
bool WriteAll(std::FILE* file, const std::string& bytes)
{
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        return false;
    return std::fflush(file) == 0;
}

// Whether the run is ending: the writer looks before each piece. The run's end unwinds
// the command where the executor allows it (the text discarded on the way).
bool RunEnding()
{
    return platform::RunEndStopsWork();
}

const char16_t* WriteLocation(const ExportFileLocations& locations, int encoding)
{
    if (encoding == kEncodingUtf16)
        return locations.writeUtf16;
    if (encoding == kEncodingUtf8)
        return locations.writeUtf8;
    return locations.writeCodePage;
}

}  // namespace

std::string EncodeExportText(const CString& text, int encoding)
{
    if (encoding == kEncodingUtf8)
        return StringToUtf8(text);
    if (encoding != kEncodingUtf16)
        return platform::StringToAnsi(text);
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.GetLength()) * 2);
    for (int index = 0; index < text.GetLength(); ++index) {
        const char16_t unit = text[index];
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

ExportWriteResult WriteExportFile(const CString& path, int encoding, bool append, const std::vector<CString>& pieces,
                                  const ExportFileLocations& locations, bool pieceInMessage)
{
    size_t next = 0;
    return WriteExportFile(
        path, encoding, append, [] {},
        [&](CString& piece) {
            if (next == pieces.size())
                return false;
            piece = pieces[next++];
            return true;
        },
        locations, pieceInMessage);
}

ExportWriteResult WriteExportFile(const CString& path, int encoding, bool append, const std::function<void()>& opened,
                                  const std::function<bool(CString&)>& nextPiece, const ExportFileLocations& locations,
                                  bool pieceInMessage)
{
    ExportWriteResult result;
    const bool existed = append && FileExists(path) != 0;
    // What an append may cut back to when it fails half-way.
    std::optional<uint64_t> lengthBefore;
    if (existed)
        lengthBefore = GetFileLength64(path);
    // A replaced file keeps its old text until the new one is whole: the text goes to a
    // file beside it, which any failure removes. A read-only file is found out only when
    // the new text would take its place.
    platform::WholeFile whole;
    std::FILE* file = nullptr;
    if (append)
        file = platform::OpenFile(path, u"a+b");
    else if (whole.Create(path, platform::ReadOnlyTarget::RefusedAtCommit))
        file = whole.Stream();
    if (file == nullptr) {
        result = {-503, kOpenFailed, locations.open};
        return result;
    }
    // A failed write leaves no part of this text: an appended file is cut back, the file
    // beside a replaced one goes and the old file stays as it was.
    const auto discard = [&] {
        if (append) {
            std::fclose(file);
            DiscardFailedWrite(path, lengthBefore);
        } else {
            whole.Abandon();
        }
    };
    if (encoding == kEncodingUtf16 && !existed && !WriteAll(file, kUtf16Mark)) {
        result = {-508, kMarkFailed, locations.mark};
    } else {
        try {
            opened();
            for (CString piece; nextPiece(piece);) {
                // A run that ends leaves no part of this text, as a failed write does.
                if (RunEnding()) {
                    result = {-508, CString(kWriteFailed), WriteLocation(locations, encoding)};
                    break;
                }
                if (WriteAll(file, EncodeExportText(piece, encoding)))
                    continue;
                CString message = kWriteFailed;
                if (pieceInMessage)
                    message += u"\r\n" + piece;
                result = {-508, message, WriteLocation(locations, encoding)};
                break;
            }
        } catch (...) {
            // A piece that could not be made (a value refused past the cap on texts, memory
            // run out) ends the write as a failed write does: nothing of this text stays.
            discard();
            throw;
        }
    }
    if (!result.Succeeded()) {
        discard();
        return result;
    }
    if (append) {
        // Closing flushes nothing new (every piece was flushed), but a failing close of a
        // file that had no failure yet still means bytes were lost.
        if (std::fclose(file) != 0) {
            DiscardFailedWrite(path, lengthBefore);
            result = {-508, CString(kWriteFailed), WriteLocation(locations, encoding)};
        }
        return result;
    }
    if (!whole.Commit()) {
        // The old file cannot be replaced (read-only): it stays, the new text goes.
        const CString reason = GetLastErrorText(false);
        result = locations.replace != nullptr ? ExportWriteResult{-513, kReplaceFailed + (u"\r\n" + reason),
                                                                  locations.replace}
                                              : ExportWriteResult{-503, kOpenFailed, locations.open};
    }
    return result;
}

}  // namespace dataexchange
