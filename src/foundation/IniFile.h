// Settings files of "[Section]" lines and "key=value" lines, in UTF-16 with a byte-order
// mark or in the 8-bit system code page. Nothing is kept between calls: every GetString
// scans the file and every WriteString rewrites it, keeping untouched lines byte for
// byte. A rewrite goes to a temporary file beside the settings file, which then replaces
// it in one rename; IniFile is the one writer that may change the program's own settings
// files (platform/OutsideFiles.h).
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <cstdio>

// The most an INI file read through this class may hold, counted as it is read (zero
// bytes and units too): a read stops one unit past either bound, so that no file's size
// holds the program. A rewrite neither reads nor writes a file past them. The bytes hold a
// line of the cap on texts in either encoding and more, so such a line is told as a line
// too long, never as a file past its bound.
constexpr uint64_t kIniFileMostBytes = 64 * 1024 * 1024;
constexpr uint64_t kIniFileMostLines = 262144;

class IniFile {
public:
    IniFile() = default;
    virtual ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    void SetFileName(const CString& path) { m_fileName = path; }
    // Whether a file that does not exist yet is written as UTF-16 (off: 8-bit). An
    // existing file always keeps the encoding its byte-order mark shows.
    void SetUnicode(bool unicode) { m_newFileUtf16 = unicode; }
    // Whether the file holds secrets: writes leave it readable by its owner only. A file
    // that is already so stays so whatever this says.
    void SetOwnerOnly(bool ownerOnly) { m_ownerOnly = ownerOnly; }
    // Marks the file as one the program reads as its own settings (the start project, the
    // synchronisation profiles with their passwords): reading it registers it as protected,
    // so that no writer but an IniFile changes it, and it is kept readable by its owner only.
    // Such a file is held to the bounds of a settings file the program reads at every start
    // (platform/DeviceSettings.h) rather than those of other INI files.
    void SetProgramSettings();
    // Bounds the lines GetString reads (0, the start: no bound): a longer line ends the
    // read, which gives the default, and LineTooLong tells so afterwards. Every unit read
    // counts, zero units too, which the line itself leaves out.
    void SetLongestLine(int units) { m_longestLine = units; }
    bool LineTooLong() const { return m_lineTooLong; }
    // Whether the last GetString or WriteString met the end of what it may read before the
    // end of the file (the file's bounds below, or the run's end): GetString then gave the
    // default unless it had found the key before, WriteString failed.
    bool PastBound() const { return m_pastBound; }
    // The key's value in the section (names compared without regard to case), or the
    // default when the file cannot be read or holds no such key.
    CString GetString(const CString& section, const CString& key, const CString& defaultValue);
    // 1 when the key line is stored in the section, 0 on failure (the file unchanged).
    // Texts holding CR or LF are refused, as they would break the file's lines.
    int WriteString(const CString& section, const CString& key, const CString& value);

    int OpenRead(const CString& path);
    int OpenWrite(const CString& path);
    int WriteText(const CString& text);
    // The next line without its line end (which goes to the last line end); empty when
    // no file is open or its end was reached.
    CString ReadLine();

    // Registers a file marked by SetProgramSettings as protected and keeps it private, as
    // reading or writing it does: for a settings file the program keeps before it reads it.
    void RegisterProgramSettings();

private:
    bool ReadUnit(char16_t& unit);
    void StepBack();
    void CloseRead();
    bool CloseWrite();
    int WriteKeyLine(const CString& key, const CString& value);

    bool m_writeUtf16 = false;   // files are written as UTF-16 with a byte-order mark
    bool m_newFileUtf16 = false; // a new file is written as UTF-16 (SetUnicode)
    bool m_ownerOnly = false;    // SetOwnerOnly
    bool m_programSettings = false;  // SetProgramSettings
    bool m_sourceUtf16 = false;  // the file being read began with the byte-order mark
    FILE* m_writeFile = nullptr;
    bool m_writeBorrowed = false;  // the stream is a whole-file writer's, which closes it
    CString m_lastLineEnd;       // "\r\n", "\r", "\n" or empty: the end of the last line read
    bool m_endOfFile = false;
    int m_longestLine = 0;
    bool m_lineTooLong = false;
    uint64_t m_mostBytes = kIniFileMostBytes;
    uint64_t m_mostLines = kIniFileMostLines;
    uint64_t m_bytesRead = 0;    // of the file open for reading, its mark included
    uint64_t m_linesRead = 0;    // lines begun in it
    uint64_t m_bytesWritten = 0; // to the file open for writing
    uint64_t m_linesWritten = 0;
    bool m_writeLineOpen = false;  // the last unit written left a line open
    bool m_writeAfterCr = false;   // the last unit written was a CR
    bool m_pastBound = false;
    FILE* m_readFile = nullptr;
    CString m_fileName;
};
