// Reading and rewriting settings files line by line.
#include "foundation/IniFile.h"

#include "foundation/Files.h"
#include "platform/CodePage.h"
#include "platform/DevicePath.h"
#include "platform/SettingsBounds.h"
#include "platform/FileSystem.h"
#include "platform/OutsideFiles.h"
#include "platform/Threads.h"
#include "platform/WholeFile.h"

#include <string>
#include <utility>

namespace {

enum class Place { Before, Inside, After };

// A long read looks at the run's end each time this many more bytes have been read.
constexpr uint64_t kRunEndLookBytes = 64 * 1024;

// The key of a line: the text before its first "=", trailing white space removed;
// false when the line holds no "=".
bool KeyOfLine(const CString& line, CString& key)
{
    const int equals = line.Find(u'=');
    if (equals < 0)
        return false;
    key = line.Left(equals);
    key.TrimRight();
    return true;
}

// The name of a section line as a rewrite sees it: a line beginning with "[" that
// holds a "]" anywhere.
bool SectionForWrite(const CString& line, CString& name)
{
    if (line.IsEmpty() || line[0] != u'[')
        return false;
    const int close = line.Find(u']');
    if (close < 0)
        return false;
    name = line.Mid(1, close - 1);
    return true;
}

bool HoldsLineBreak(const CString& text)
{
    return text.FindOneOf(u"\r\n") >= 0;
}

}  // namespace

void IniFile::SetProgramSettings()
{
    m_programSettings = true;
    m_mostBytes = platform::kSettingsFileMostBytes;
    m_mostLines = platform::kSettingsFileMostLines;
}

IniFile::~IniFile()
{
    CloseRead();
    CloseWrite();
}

void IniFile::CloseRead()
{
    if (m_readFile)
        std::fclose(m_readFile);
    m_readFile = nullptr;
}

bool IniFile::CloseWrite()
{
    if (!m_writeFile)
        return true;
    const bool closed = std::exchange(m_writeBorrowed, false) ? std::fflush(m_writeFile) == 0
                                                              : std::fclose(m_writeFile) == 0;
    m_writeFile = nullptr;
    return closed;
}

int IniFile::OpenRead(const CString& path)
{
    if (m_readFile) {
        const bool closed = std::fclose(m_readFile) == 0;
        m_readFile = nullptr;
        if (!closed)
            return 0;
    }
    m_readFile = platform::OpenFile(path, u"rb");
    if (!m_readFile)
        return 0;
    unsigned char mark[2];
    if (std::fread(mark, 1, 2, m_readFile) == 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
        m_sourceUtf16 = true;
        m_bytesRead = 2;
    } else {
        m_sourceUtf16 = false;
        std::rewind(m_readFile);
        m_bytesRead = 0;
    }
    m_linesRead = 0;
    m_endOfFile = false;
    return 1;
}

int IniFile::OpenWrite(const CString& path)
{
    if (!CloseWrite())
        return 0;
    m_writeFile = platform::OpenFile(path, u"wb");
    if (!m_writeFile)
        return 0;
    m_bytesWritten = 0;
    m_linesWritten = 0;
    m_writeLineOpen = false;
    m_writeAfterCr = false;
    if (m_writeUtf16) {
        const unsigned char mark[2] = {0xFF, 0xFE};
        if (std::fwrite(mark, 1, 2, m_writeFile) != 2)
            return 0;
        m_bytesWritten = 2;
    }
    return 1;
}

int IniFile::WriteText(const CString& text)
{
    if (!m_writeFile)
        return 0;
    if (text.IsEmpty())
        return 1;
    // The lines as the reader counts them: a line begins with its first unit, and ends at
    // LF, or at a CR that another unit than LF follows.
    for (const char16_t unit : text.View()) {
        if (m_writeAfterCr && unit != u'\n')
            m_writeLineOpen = false;
        m_writeAfterCr = unit == u'\r';
        if (!m_writeLineOpen) {
            ++m_linesWritten;
            m_writeLineOpen = true;
        }
        if (unit == u'\n')
            m_writeLineOpen = false;
    }
    std::string bytes;
    if (m_writeUtf16) {
        for (char16_t unit : text.View()) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
    } else {
        bytes = platform::StringToAnsi(text);
    }
    // differs: settings-within-bounds
    // Nothing is written that the reader would not take whole.
    m_bytesWritten += bytes.size();
    if (m_bytesWritten > m_mostBytes || m_linesWritten > m_mostLines) {
        m_pastBound = true;
        return 0;
    }
    return std::fwrite(bytes.data(), 1, bytes.size(), m_writeFile) == bytes.size() ? 1 : 0;
}

bool IniFile::ReadUnit(char16_t& unit)
{
    const uint64_t size = m_sourceUtf16 ? 2 : 1;
    if (m_sourceUtf16) {
        unsigned char pair[2];
        if (std::fread(pair, 1, 2, m_readFile) != 2)
            return false;
        unit = static_cast<char16_t>(pair[0] | (pair[1] << 8));
    } else {
        const int byte = getc_unlocked(m_readFile);  // the stream is this object's alone
        if (byte == EOF)
            return false;
        unit = platform::AnsiByteToUnit(static_cast<unsigned char>(byte));
    }
    // differs: settings-within-bounds
    // Every byte read counts against the file's bound, a zero byte as much as any: a run of
    // them (a sparse file) ends the read as soon as another text would.
    m_bytesRead += size;
    if (m_bytesRead > m_mostBytes) {
        m_pastBound = true;
        return false;
    }
    if (m_bytesRead % kRunEndLookBytes < size && platform::RunEndStopsWork()) {
        m_pastBound = true;
        return false;
    }
    return true;
}

void IniFile::StepBack()
{
    const uint64_t size = m_sourceUtf16 ? 2 : 1;
    std::fseek(m_readFile, -static_cast<long>(size), SEEK_CUR);
    m_bytesRead -= size;
}

CString IniFile::ReadLine()
{
    m_lastLineEnd.Empty();
    CString line;
    if (!m_readFile || m_endOfFile)
        return line;
    int units = 0;  // of the line's text, zero units included
    for (bool first = true;; first = false) {
        char16_t unit;
        if (!ReadUnit(unit)) {
            m_endOfFile = true;
            // A read cut short gives no part of a line.
            return m_pastBound ? CString() : line;
        }
        if (first && ++m_linesRead > m_mostLines) {
            m_pastBound = true;
            m_endOfFile = true;
            return CString();
        }
        if (unit == u'\n') {
            m_lastLineEnd += unit;
            return line;
        }
        if (!m_lastLineEnd.IsEmpty()) {
            // A CR ended the line; whatever follows it (another CR too) begins the next.
            StepBack();
            return line;
        }
        if (unit == u'\r') {
            m_lastLineEnd += unit;
        } else {
            ++units;
            if (unit != 0)
                line += unit;
        }
        if (m_longestLine > 0 && units > m_longestLine) {
            m_lineTooLong = true;
            m_endOfFile = true;
            return CString();
        }
    }
}

void IniFile::RegisterProgramSettings()
{
    if (!m_programSettings)
        return;
    platform::ProtectFile(platform::ResolvePath(m_fileName), platform::TargetRefusal::SettingsFile,
                          platform::FileOwner::IniFile);
    if (platform::GetFileAttributes(m_fileName) != platform::kInvalidFileAttributes &&
        !platform::IsOwnerOnly(m_fileName))
        platform::RestrictToOwner(m_fileName);
}

CString IniFile::GetString(const CString& section, const CString& key, const CString& defaultValue)
{
    m_lineTooLong = false;
    m_pastBound = false;
    RegisterProgramSettings();
    if (!OpenRead(m_fileName))
        return defaultValue;
    CString result = defaultValue;
    bool inside = false;
    do {
        const CString line = ReadLine();
        const int length = line.GetLength();
        if (length > 0 && line[0] == u'[' && line[length - 1] == u']') {
            const int close = line.Find(u']');
            inside = line.Mid(1, close - 1).CompareNoCase(section) == 0;
            continue;
        }
        CString lineKey;
        if (inside && length > 0 && KeyOfLine(line, lineKey) && lineKey.CompareNoCase(key) == 0) {
            result = line.Mid(line.Find(u'=') + 1);
            result.TrimLeft();
            break;
        }
    } while (!m_endOfFile);
    CloseRead();
    return result;
}

int IniFile::WriteKeyLine(const CString& key, const CString& value)
{
    return WriteText(key + u"=" + value + u"\r\n");
}

int IniFile::WriteString(const CString& section, const CString& key, const CString& value)
{
    // differs: ini-no-line-breaks
    if (HoldsLineBreak(section) || HoldsLineBreak(key) || HoldsLineBreak(value))
        return 0;
    m_pastBound = false;
    RegisterProgramSettings();
    // The settings files the program protects change through here only. The new text goes
    // beside the file and replaces it only when whole; the replacement is made private
    // before any text reaches it.
    // differs: ini-rewrite-beside
    const platform::OwnWriter writer(platform::FileOwner::IniFile, m_fileName);
    const bool ownerOnly = m_ownerOnly || m_programSettings || platform::IsOwnerOnly(m_fileName);
    platform::WholeFile whole;
    if (ownerOnly)
        whole.SetOwnerOnly();
    // The text goes through the writer's own stream, into the folder it holds open: no
    // name of the new file is opened again.
    auto openTemporary = [&] {
        if (!CloseWrite() || !whole.Create(m_fileName))
            return false;
        m_writeFile = whole.Stream();
        m_writeBorrowed = true;
        const unsigned char mark[2] = {0xFF, 0xFE};
        return !m_writeUtf16 || std::fwrite(mark, 1, 2, m_writeFile) == 2;
    };
    int ok = 1;
    if (!OpenRead(m_fileName)) {
        // No file yet: a new one with the section and the key. A file that exists but
        // cannot be read is left alone rather than replaced by a file of one key.
        // differs: ini-unreadable-kept
        if (platform::GetFileAttributes(m_fileName) != platform::kInvalidFileAttributes)
            return 0;
        m_writeUtf16 = m_newFileUtf16;
        if (!openTemporary()) {
            CloseWrite();
            return 0;
        }
        ok = WriteText(u"[" + section + u"]\r\n") && WriteKeyLine(key, value);
    } else {
        m_writeUtf16 = m_sourceUtf16;
        if (!openTemporary()) {
            CloseRead();
            CloseWrite();
            return 0;
        }
        Place place = Place::Before;
        bool written = false;
        bool lastLineOpen = false;  // the last line copied had no line end
        do {
            const CString line = ReadLine();
            CString name;
            CString lineKey;
            if (place == Place::Inside && SectionForWrite(line, name)) {
                if (!written)
                    ok = ok && WriteKeyLine(key, value);
                written = true;
                ok = ok && WriteText(line + m_lastLineEnd);
                place = Place::After;
            } else if (place == Place::Inside && !line.IsEmpty() && line[0] != u'[' && KeyOfLine(line, lineKey) &&
                       lineKey.CompareNoCase(key) == 0) {
                ok = ok && WriteKeyLine(key, value);
                written = true;
            } else {
                ok = ok && WriteText(line + m_lastLineEnd);
                if (place == Place::Before && SectionForWrite(line, name) && name.CompareNoCase(section) == 0)
                    place = Place::Inside;
            }
            lastLineOpen = !line.IsEmpty() && m_lastLineEnd.IsEmpty();
        } while (!m_endOfFile && ok);
        CloseRead();
        // A source past its bounds is not rewritten from the part of it that was read.
        if (m_pastBound)
            ok = 0;
        if (place == Place::Inside && !written) {
            if (lastLineOpen)
                ok = ok && WriteText(u"\r\n");
            ok = ok && WriteKeyLine(key, value);
        } else if (place == Place::Before) {
            ok = ok && WriteText(u"\r\n[" + section + u"]\r\n") && WriteKeyLine(key, value);
        }
    }
    const bool closed = CloseWrite();
    return ok && closed && whole.Commit() ? 1 : 0;
}
