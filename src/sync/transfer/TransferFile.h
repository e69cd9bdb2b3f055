// Transfer files (.QDF): the records that carry table rows between the device and the
// synchronisation server, their file names in the exchange folders, the one writer of
// records (append with a byte count, flushed) and the byte-level record reader that the
// transfer-file imports share. What a run does with a bad record is the caller's.
#pragma once

#include "foundation/TextFileReader.h"
#include "platform/CString.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class AppState;
class Query;

namespace transfer_file {

// The control bytes of the records.
constexpr unsigned char kRecordStart = 0x02;     // RS: a record begins
constexpr unsigned char kRecordEnd = 0x03;       // RE: a record ends
constexpr unsigned char kSubFieldSeparator = 0x04;  // SS: parts of a column descriptor
constexpr unsigned char kFieldSeparator = 0x08;  // FS: in front of every field
constexpr char16_t kRecordStartChar = u'\x02';
constexpr char16_t kRecordEndChar = u'\x03';
constexpr char16_t kSubFieldSeparatorChar = u'\x04';
constexpr char16_t kFieldSeparatorChar = u'\x08';

// The read block of the imports.
constexpr int kReadBlockSize = 10000;

// working folder + "\ToPC\" + project + ".QDF", the outgoing file.
CString OutgoingTransferPath(const AppState& state);
// working folder + "\ToPDA\" + project + ".QDF", the incoming file.
CString IncomingTransferPath(const AppState& state);
// working folder + "\ToPC\" + project + ".QDD", the parameter file.
CString ParameterFilePath(const AppState& state);
// working folder + "\ToPC\QDriverProject.QDR".
CString DriverProjectPath(const AppState& state);

// True when the text can stand in a field: it holds none of RS, RE and FS, which would
// end or split the field (and SS, for a part of a column descriptor, when asked).
bool IsFieldText(const CString& text, bool inDescriptor = false);

// Appends records to a file opened for appending in binary mode: every write converts
// its text to UTF-8, counts its bytes, writes them and commits them to storage (flushed
// and synced, and the folder synced once when the file is new), so that a caller that
// marks rows after a successful write marks only records that survive a power cut.
class TransferFileWriter {
public:
    TransferFileWriter() = default;
    ~TransferFileWriter();
    TransferFileWriter(const TransferFileWriter&) = delete;
    TransferFileWriter& operator=(const TransferFileWriter&) = delete;

    // Opens the file (device path) for appending; false when it cannot be opened.
    bool OpenForAppend(const CString& path);
    // Creates the file anew (an existing file is emptied); false when it cannot.
    bool Create(const CString& path);
    // Adds the UTF-8 length of the text to the counter, writes and commits to storage;
    // true only when every byte was written and reached storage.
    bool WriteText(const CString& text, int32_t& bytesWritten);
    // Closes the file; false when the close failed (or nothing was open).
    bool Close();
    bool IsOpen() const { return m_file != nullptr; }

private:
    bool Opened(const CString& path, bool existed);
    std::FILE* m_file = nullptr;
    std::string m_bytes;
    CString m_folder;           // the folder to sync once a new file holds its first bytes
    bool m_folderPending = false;
};

// Tests: the function that puts the bytes of a write into the file, as fwrite does
// (returns the count it reports written). Null restores fwrite. A function that reports
// more than it wrote stands for a storage that loses bytes silently.
using TransferWriteFunction = size_t (*)(const void* bytes, size_t count, std::FILE* file);
void SetTransferWriteFunction(TransferWriteFunction function);
// Tests: the function that commits a written file to storage (flush and sync); null
// restores the platform's. False stands for a storage that failed to commit.
using TransferSyncFunction = bool (*)(std::FILE* file);
void SetTransferSyncFunction(TransferSyncFunction function);

// Reads transfer-file records byte by byte from a reader opened with OpenBinary.
class TransferRecordReader {
public:
    // Where a record head ended.
    enum class Head {
        Record,          // a record with its letter and table name
        NotARecord,      // the byte after the letter is no FS: the record is passed over
        EndOfFile,       // the file ended before the next RS: no more records
        CutAfterStart,   // the file ended right after RS
        CutAfterLetter,  // the file ended after the operation letter
        CutInName,       // the file ended before the table name's first byte
        CutInsideName,   // the file ended after some bytes of the table name
    };

    explicit TransferRecordReader(TextFileReader& reader) : m_reader(reader) {}

    // Skips bytes up to the next RS and reads the letter, FS and the table name. On
    // Head::EndOfFile, skippedBytes tells whether bytes were passed over before the end.
    Head ReadHead(char16_t& letter, CString& table, bool* skippedBytes = nullptr);
    // Reads one field: bytes up to the next FS or RE (not kept), from UTF-8. False when the
    // file ends first, and when the field passes the cap on texts: it is not read further
    // than the byte that passes it (FieldTooLong). recordEnded tells that RE ended it.
    bool ReadField(CString& text, bool& recordEnded);
    // True when the last field read ended with RE.
    bool RecordEnded() const { return m_recordEnded; }
    // True when the last field read was refused as longer than the cap on texts.
    bool FieldTooLong() const { return m_fieldTooLong; }

private:
    TextFileReader& m_reader;
    std::string m_field;
    bool m_recordEnded = false;
    bool m_fieldTooLong = false;
};

// The received columns of the table of the current run of row records.
struct ReceivedTable {
    CString name;
    bool loaded = false;
    bool listed = false;  // MFTAB lists it
    std::vector<int> types;
    std::vector<CString> masks;
    std::vector<CString> names;
    CString insertSql;

    // Takes the columns of the table from a query over TBCTYP, TBCCOL, TBCKEY, TBCORD,
    // TBCMSK (in column order) and prepares the insert that marks every row 'Y'.
    void LoadColumns(Query& design, const CString& table);
};

// A received date (type 4), time (5) or date-time (6) read back by the column's mask into
// digits; false, with nothing bound, for the other types.
bool ReadDateValue(const CString& value, int type, const CString& mask, CString& bound);

}  // namespace transfer_file
