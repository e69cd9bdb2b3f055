// ZIP archives on device paths through libzip: a reader that lists, finds and streams
// entries into files (sizes and CRC-32 checked, written beside the target and put in its
// place only when complete), and a
// writer that creates an archive, takes files and entries of another archive under a
// name and writes the central directory when it is closed. Entry names that could place
// a file outside its folder, and link entries, are refused before anything is written.
#pragma once

#include "platform/CString.h"
#include "platform/HostFiles.h"

#include <cstdint>
#include <filesystem>
#include <vector>

struct zip;

namespace platform {
class OutsideFile;
class OutsideFolder;
class OutsideTargetGuard;
}  // namespace platform

// The default bound on the entries one extraction of a whole archive writes.
constexpr int64_t kDefaultMaxArchiveEntries = 100000;
// The bound on the entries one extraction of a whole archive writes: the key
// "MaxArchiveEntries" of the [SyncLink] device settings; kDefaultMaxArchiveEntries when
// missing or not a positive number.
int64_t ConfiguredMaxArchiveEntries();
// The default bound on the bytes the extractions of one opened archive write in all.
constexpr uint64_t kDefaultMaxExtracted = 4ULL * 1024 * 1024 * 1024;
// The bound on the bytes the extractions of one opened archive write in all (a package's
// installation, the entries of command 268): the key "MaxExtractedSize" of the [SyncLink]
// device settings; kDefaultMaxExtracted when missing or not a positive number.
uint64_t ConfiguredMaxExtracted();

class ZipReader {
public:
    ZipReader() = default;
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Opens the archive (device path) for reading; false when it is no readable archive.
    bool Open(const CString& path);
    void Close();
    bool IsOpen() const { return m_archive != nullptr; }

    // The number of entries; 0 when nothing is open.
    int64_t EntryCount() const;
    // The name as the archive stores it; false when there is no such entry.
    bool EntryName(int64_t index, CString& name) const;
    // The first entry whose name equals the name without regard to case; -1 when none.
    int64_t FindEntry(const CString& name) const;
    // Whether the entry is a symbolic link (Unix mode in its external attributes).
    bool IsLinkEntry(int64_t index) const;
    // The size the entry declares once extracted; false when there is no such entry or
    // it declares none.
    bool EntrySize(int64_t index, uint64_t& size) const;
    // The bytes the extractions from this archive may still write (see ExtractEntryToFile).
    uint64_t ExtractionRoom() const { return m_extractLeft; }
    // Whether the last extraction failed for the bound on what the archive's extractions
    // write in all.
    bool PastExtractionBound() const { return m_pastBound; }

    // Streams the entry into the file (device path), replacing it once the entry is
    // complete. False, with the file that stood there unchanged and no partial file left
    // behind, when the entry cannot be read or yields other bytes than it declares (count
    // or CRC-32), the file cannot be written, or it is one the program keeps from outside
    // (platform/OutsideFiles.h: last error 5). All the entries extracted from one opened
    // archive hold together at most ConfiguredMaxExtracted() bytes: an entry that would
    // pass it fails before anything is written (PastExtractionBound then tells so).
    bool ExtractEntryToFile(int64_t index, const CString& target);
    // As ExtractEntryToFile for an entry of many written into one folder: the file takes
    // the name in the folder (an existing one of the same letters, case ignored), and
    // nothing waits for the disk: the caller commits the folder once at the end.
    bool ExtractEntryInto(int64_t index, platform::OutsideFolder& folder, const CString& name);
    // Writes the entry into its file below the folder, creating the folder parts of its
    // name. False, with nothing written, when IsSafeEntryName refuses the name or the
    // entry is a link; otherwise as ExtractEntryToFile.
    bool ExtractEntryBelow(int64_t index, const CString& folder);

    // Whether a name stays inside the folder it is extracted to: not empty, not
    // absolute, no drive, no "." or ".." part, no empty part.
    static bool IsSafeEntryName(const CString& name);
    // The part after the last "\" (when the name holds one), else after the last "/".
    static CString LastNamePart(const CString& name);

private:
    friend class ZipWriter;
    // The entry's size, when the extractions may still write it.
    bool EntryRoom(int64_t index, uint64_t& size) const;
    // Streams the entry's bytes into the started file, checked against the size and the
    // CRC-32: false, the file abandoned, when they do not match.
    bool WriteEntry(int64_t index, uint64_t size, platform::OutsideFile& file);

    zip* m_archive = nullptr;
    bool m_ownerOnly = false;    // the archive is its owner's alone (its entries may be secrets)
    std::vector<char> m_buffer;  // the chunk that entries stream through
    uint64_t m_extractLeft = 0;  // bytes the archive's extractions may still write
    mutable bool m_pastBound = false;  // the last extraction was refused for that bound
};

class ZipWriter {
public:
    ZipWriter() = default;
    // An archive still open is discarded: nothing is written.
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Starts a new, empty archive at the path (device path); an existing file there is
    // replaced only when Close succeeds.
    bool Create(const CString& path);
    // Adds the file (device path) under the name, deflated. An entry of the same name
    // (case ignored) is replaced, so every name stays unique. The file is read at Close.
    bool AddFile(const CString& sourcePath, const CString& name);
    // Adds every entry of the open reader under its own name, without recompressing. The
    // reader must stay open until Close.
    bool AddEntriesOf(const ZipReader& reader);
    // Writes the archive; false (and no archive written) on any failure. An archive that
    // holds an owner-only file or entries of an owner-only archive is its owner's alone
    // (0600) from its creation on.
    bool Close();
    // Drops the archive in progress without writing anything.
    void Discard();
    // After Close: puts the archive written in the place of the file at the path (device
    // path), in the folder it was written in when the path names that folder; false (the
    // archive written left where it is) when the move fails.
    bool MoveOnto(const CString& path);
    // Removes the file at the path Create was given, in the folder held since.
    void RemoveFile();

private:
    int64_t FindName(const CString& name) const;
    zip* m_archive = nullptr;
    CString m_path;
    std::filesystem::path m_host;  // the host path of m_path
    // The folder the archive is written in, held open from Create on: libzip writes the
    // archive and its own file beside it there, by the folder's descriptor, whatever takes
    // a folder's name on the way meanwhile. Not held when no folder stands there.
    platform::HeldName m_held;
    bool m_holds = false;
    bool m_ownerOnly = false;  // something added is its owner's alone
};
