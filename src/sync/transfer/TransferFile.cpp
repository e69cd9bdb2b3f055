// Transfer files: their paths, the record writer and the byte-level record reader.
#include "sync/transfer/TransferFile.h"

#include "foundation/Conversions.h"
#include "foundation/DatePatterns.h"
#include "platform/FileSystem.h"
#include "platform/StorageCommit.h"
#include "platform/Threads.h"
#include "runtime/AppState.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"
#include "runtime/TextLimits.h"

#include <atomic>

namespace transfer_file {
namespace {

// Null selects the standard write or commit. The pointers are atomic, so a function can be set
// while another thread is writing.
std::atomic<TransferWriteFunction> g_writeFunction{nullptr};
std::atomic<TransferSyncFunction> g_syncFunction{nullptr};

size_t WriteBytes(const void* bytes, size_t count, std::FILE* file)
{
    // Loaded once, so that the test and the call use the same pointer even if it is replaced in
    // between.
    const TransferWriteFunction function = g_writeFunction.load();
    return function != nullptr ? function(bytes, count, file) : std::fwrite(bytes, 1, count, file);
}

bool CommitToStorage(std::FILE* file)
{
    const TransferSyncFunction function = g_syncFunction.load();
    return function != nullptr ? function(file) : platform::CommitFileToStorage(file);
}

// \ToPC\P.QDF gives \ToPC. A path whose only backslash is its first character, or one without a
// backslash, gives the root.
CString FolderOf(const CString& path)
{
    const int last = path.ReverseFind(u'\\');
    return last > 0 ? path.Left(last) : CString(u"\\");
}

bool Exists(const CString& path)
{
    platform::FileInfo info;
    return platform::GetFileInfo(path, info);
}

}  // namespace

CString OutgoingTransferPath(const AppState& state)
{
    return state.folders.workingFolder + u"\\ToPC\\" + state.mainProjectName + u".QDF";
}

CString IncomingTransferPath(const AppState& state)
{
    return state.folders.workingFolder + u"\\ToPDA\\" + state.mainProjectName + u".QDF";
}

// Shares folder and base name with the outgoing transfer file; only the extension keeps the two
// apart.
CString ParameterFilePath(const AppState& state)
{
    return state.folders.workingFolder + u"\\ToPC\\" + state.mainProjectName + u".QDD";
}

// The name is fixed, so projects with the same working folder share this file.
CString DriverProjectPath(const AppState& state) { return state.folders.workingFolder + u"\\ToPC\\QDriverProject.QDR"; }

// True for an empty text. The subfield separator is refused only inside a descriptor, since
// ReadField does not split on it.
bool IsFieldText(const CString& text, bool inDescriptor)
{
    for (int i = 0; i < text.GetLength(); ++i) {
        const char16_t c = text[i];
        if (c == kRecordStartChar || c == kRecordEndChar || c == kFieldSeparatorChar)
            return false;
        if (inDescriptor && c == kSubFieldSeparatorChar)
            return false;
    }
    return true;
}

void SetTransferWriteFunction(TransferWriteFunction function) { g_writeFunction.store(function); }
void SetTransferSyncFunction(TransferSyncFunction function) { g_syncFunction.store(function); }

// ---- Writer ------------------------------------------------------------------------------

TransferFileWriter::~TransferFileWriter()
{
    const platform::RunEndNoUnwinding noUnwinding;
    // The result is lost here, so a caller that must know whether closing worked calls Close
    // itself, as ExportTable does.
    Close();
}

// Takes whether the file existed before the opening, because opening creates it and a later test
// would always find it.
bool TransferFileWriter::Opened(const CString& path, bool existed)
{
    m_folder = FolderOf(path);
    m_folderPending = !existed;
    return m_file != nullptr;
}

bool TransferFileWriter::OpenForAppend(const CString& path)
{
    Close();
    const bool existed = Exists(path);
    // Binary mode keeps the line ends as they are. A translated line end would change the file's
    // length and break the byte count that ExportTable compares.
    m_file = platform::OpenFile(path, u"a+bc");
    return Opened(path, existed);
}

bool TransferFileWriter::Create(const CString& path)
{
    Close();
    const bool existed = Exists(path);
    // Cuts an existing file to nothing. Its name is already in the folder, so only a new file
    // makes the folder commit pending.
    m_file = platform::OpenFile(path, u"wbc");
    return Opened(path, existed);
}

bool TransferFileWriter::WriteText(const CString& text, int32_t& bytesWritten)
{
    m_bytes = text.ToUtf8();
    // Counts UTF-8 bytes, not characters: é is one UTF-16 unit but adds 2. The full size is added
    // before the write, so after a failure the counter can exceed what reached the file.
    bytesWritten += static_cast<int32_t>(m_bytes.size());
    if (m_file == nullptr)
        return false;
    const size_t written = m_bytes.empty() ? 0 : WriteBytes(m_bytes.data(), m_bytes.size(), m_file);
    if (written != m_bytes.size())
        return false;
    // Runs for each text, also an empty one. Callers should therefore gather records and write
    // them together.
    if (!CommitToStorage(m_file))
        return false;
    // A new file's name is durable only once its folder is.
    if (m_folderPending) {
        if (!platform::CommitFolderToStorage(m_folder))
            return false;
        // Cleared only after success, so a failed folder commit is tried again with the next
        // write.
        m_folderPending = false;
    }
    return true;
}

bool TransferFileWriter::Close()
{
    // False also when nothing is open, so a second Close does not repeat the first one's success.
    if (m_file == nullptr)
        return false;
    const bool closed = std::fclose(m_file) == 0;
    // Cleared even if closing failed, since the stream may not be used after fclose in either
    // case.
    m_file = nullptr;
    return closed;
}

// ---- Reader ------------------------------------------------------------------------------

TransferRecordReader::Head TransferRecordReader::ReadHead(char16_t& letter, CString& table, bool* skippedBytes)
{
    // Looks for the next start byte and reads up to the end of the table name; the remaining
    // fields are left to ReadField. Bytes before the start byte, line ends included, are passed
    // over and reported only at the end of the file.
    unsigned char byte = 0;
    bool skipped = false;
    for (;;) {
        if (!m_reader.ReadByte(byte)) {
            if (skippedBytes != nullptr)
                *skippedBytes = skipped;
            return Head::EndOfFile;
        }
        if (byte == kRecordStart)
            break;
        skipped = true;
    }
    if (!m_reader.ReadByte(byte))
        return Head::CutAfterStart;
    letter = static_cast<char16_t>(byte);
    if (!m_reader.ReadByte(byte))
        return Head::CutAfterLetter;
    if (byte != kFieldSeparator)
        return Head::NotARecord;
    bool ended = false;
    // When the file ends inside the name, the bytes read so far stay in m_field, which tells a
    // started name from one without a single byte.
    if (!ReadField(table, ended))
        return m_field.empty() ? Head::CutInName : Head::CutInsideName;
    return Head::Record;
}

// False means that the file ended or the field was too long, and m_fieldTooLong tells which. An
// empty field is a success with an empty text.
bool TransferRecordReader::ReadField(CString& text, bool& recordEnded)
{
    m_field.clear();
    m_fieldTooLong = false;
    // The UTF-16 units the bytes so far make: one from each byte that starts a character,
    // two from one that starts a four-byte character. No text within the cap takes more
    // than three bytes a unit.
    int64_t units = 0;
    unsigned char byte = 0;
    while (m_reader.ReadByte(byte)) {
        if (byte == kFieldSeparator || byte == kRecordEnd) {
            m_recordEnded = recordEnded = byte == kRecordEnd;
            text = CString::FromUtf8(m_field);
            m_field.clear();
            // Units were counted from the bytes alone, so the decoded text is measured once more.
            if (!FitsTextCap(text.GetLength())) {
                m_fieldTooLong = true;
                text.Empty();
                return false;
            }
            return true;
        }
        // Continuation bytes add nothing: é, C3 A9, counts 1, and the four bytes F0 9F 98 80 count
        // 2.
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
        // The byte limit also stops a run of continuation bytes, which would never raise the unit
        // count. Both tests come before the byte is stored, so the buffer stays bounded.
        if (!FitsTextCap(units) || m_field.size() >= 3 * static_cast<size_t>(kMaxTextLength)) {
            m_fieldTooLong = true;
            m_field.clear();
            // The rest of the field stays unread; a following ReadHead passes over it to the next
            // start byte.
            recordEnded = m_recordEnded = false;
            return false;
        }
        m_field.push_back(static_cast<char>(byte));
    }
    recordEnded = m_recordEnded = false;
    return false;
}

// Types, names and masks are filled in step, so one index serves all three. The lists are appended
// to and not cleared, so each table needs a fresh object. Columns A and B give the list (A, B,
// M_SYN) with the values (?, ?, 'Y').
void ReceivedTable::LoadColumns(Query& design, const CString& table)
{
    CString columnList = u"(";
    CString parameters;
    for (design.MoveFirst(); !design.IsEOF(); design.MoveNext()) {
        types.push_back(StringToInt(design.GetField(0)));
        names.push_back(design.GetField(1));
        masks.push_back(design.GetField(4));
        columnList += QuoteIdentifier(design.GetField(1)) + u", ";
        parameters += u"?, ";
    }
    // M_SYN is the fixed value 'Y' and takes no parameter. A received row thus counts as sent, and
    // the export, which selects 'N', does not send it back.
    columnList += u"M_SYN)";
    insertSql = u"Insert Or Replace Into " + QuoteIdentifier(table) + u" " + columnList + u" Values(" + parameters +
                u"'Y')";
    name = table;
}

// For other types the result is false and bound stays untouched, so the caller has to use the
// value itself.
bool ReadDateValue(const CString& value, int type, const CString& mask, CString& bound)
{
    switch (type) {
    case 4:
        bound = ParseDateByPattern(value, mask);
        return true;
    case 5:
        bound = ParseTimeByPattern(value, mask);
        return true;
    case 6:
        bound = ParseDateTimeByPattern(value, mask);
        return true;
    default:
        return false;
    }
}

}  // namespace transfer_file
