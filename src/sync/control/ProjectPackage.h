// A project package (.QZP) read as a ZIP archive: open it, read an entry's name, extract
// an entry to its file under the project folder, close. The shared zip reader streams the
// entries; an entry name that is absolute, holds a drive or "..", or would land outside
// the folder is refused, and so is an entry that yields other bytes than it declares.
#pragma once

#include "foundation/ZipArchive.h"
#include "platform/CString.h"

#include <cstdint>

class ProjectPackage {
public:
    // Opens the package (device path) for reading; false when it is no readable archive.
    bool Open(const CString& path) { return m_reader.Open(path); }
    // The number of entries; 0 when nothing is open.
    int64_t EntryCount() const { return m_reader.EntryCount(); }
    // The name of the entry as the archive stores it ('/' between folders); false when
    // there is no such entry.
    bool EntryName(int64_t index, CString& name) const { return m_reader.EntryName(index, name); }
    // Writes the entry into its file below the folder (device path), creating the folder
    // parts of its name. False, with nothing written outside the folder and no partial
    // file left, when the name is not a safe relative name, the entry cannot be read, or
    // it yields other bytes than it declares.
    // The entries of one package write at most ConfiguredMaxExtracted() bytes in all
    // ([SyncLink] MaxExtractedSize); PastExtractionBound tells an entry refused for it.
    bool ExtractEntry(int64_t index, const CString& folder) { return m_reader.ExtractEntryBelow(index, folder); }
    bool PastExtractionBound() const { return m_reader.PastExtractionBound(); }
    void Close() { m_reader.Close(); }

    // Whether an entry name stays inside the folder it is extracted to: not empty, not
    // absolute, no drive, no "." or ".." part, no empty part.
    static bool IsSafeEntryName(const CString& name) { return ZipReader::IsSafeEntryName(name); }

private:
    ZipReader m_reader;
};
