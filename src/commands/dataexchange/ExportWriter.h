// The one writer behind the query exports: a text in UTF-16 little-endian with its
// byte-order mark, in UTF-8 or in the system code page, written piece by piece into a
// file that is replaced or appended to. Callers hand the whole text, or make each piece
// once the file is open; a piece written short is reported with the caller's location
// texts.
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dataexchange {

// The encoding parameter of the exports: 1 UTF-16 little-endian, 3 UTF-8, any other
// value the system code page.
constexpr int kEncodingUtf16 = 1;
constexpr int kEncodingUtf8 = 3;

// The bytes of a text in an export encoding (no mark, no terminator).
std::string EncodeExportText(const CString& text, int encoding);

// Where each failure of a write is reported (location texts of area 1).
struct ExportFileLocations {
    const char16_t* open;
    const char16_t* mark;
    const char16_t* writeUtf16;
    const char16_t* writeUtf8;
    const char16_t* writeCodePage;
    // Where a replaced file that cannot be replaced (read-only, a folder) is reported, with
    // "Error deleting old file!"; null reports it as a failed open.
    const char16_t* replace = nullptr;
};

// How a write ended: code 0, or the code, message and location of the failure.
struct ExportWriteResult {
    int32_t code = 0;
    CString message;
    CString location;
    bool Succeeded() const { return code == 0; }
};

// Writes the pieces in order. Append: the file is opened for appending ("a+b", created
// when missing) and UTF-16 gets its mark only when the file did not exist before;
// otherwise the file is replaced and UTF-16 always starts with the mark: the text is
// written to a new file beside it ("wb"), which takes the old file's place only once the
// whole text is in it. A piece fails when fewer bytes reach the file than it holds (also
// when the stream cannot hand them on); with `pieceInMessage` the failed piece follows
// the message. A failed write leaves no part of its text: an appended file is cut back to
// its old length, a replaced file stays as it was (or missing, when it was).
ExportWriteResult WriteExportFile(const CString& path, int encoding, bool append, const std::vector<CString>& pieces,
                                  const ExportFileLocations& locations, bool pieceInMessage);
// The same with the pieces made one at a time after the file is open and its mark
// written: `opened` runs once then (not when the open or the mark failed), and
// `nextPiece` gives each piece in turn, false after the last; a failed write asks for no
// further piece. An exception out of either (a refused value) leaves the file as a failed
// write does, and goes on to the caller.
ExportWriteResult WriteExportFile(const CString& path, int encoding, bool append, const std::function<void()>& opened,
                                  const std::function<bool(CString&)>& nextPiece, const ExportFileLocations& locations,
                                  bool pieceInMessage);

}  // namespace dataexchange
