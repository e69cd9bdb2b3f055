// What every UHF reader command shares: the library the application state holds, the
// lookup of a command's exports by name (a missing one is reported and frees the
// library), and the texts, numbers and records the commands exchange with the two
// libraries, each read within the record or buffer it came in.
#pragma once

#include "devices/rfid/uhf/vendor/UhfReaderLibraries.h"
#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class AppState;

namespace rfid::uhf {

// AppState::uhfReaderKind
constexpr int32_t kKindRfid18K6C = 2;
constexpr int32_t kKindSkye = 1;
constexpr const char16_t* kRfid18K6CLibrary = u"RFID18K6CReader.dll";
constexpr const char16_t* kSkyeLibrary = u"SkyeDll.dll";

// The file name of the library of a kind.
const char16_t* LibraryName(int32_t kind);

// The exports of one command's run, looked up in the application state's library in the
// order the command names them. The first missing one is reported (-804, "Error loading "
// + export + " function from " + library + "!\r\n" + the system's text) and frees the
// library; the command then ends.
class ExportLookup {
public:
    ExportLookup(AppState& state, const CommandArgs& args, const char16_t* libraryName);
    template <typename Function>
    bool Find(Function& slot, const char* exportName, const char16_t* location)
    {
        slot = reinterpret_cast<Function>(Find(exportName, location));
        return slot != nullptr;
    }

private:
    void* Find(const char* exportName, const char16_t* location);

    AppState& m_state;
    const CommandArgs& m_args;
    const char16_t* m_libraryName;
};

// Baud rate code of the open command to bits per second.
int32_t BaudRate(int32_t code);
// The memory bank "RFID18K6CReader.dll" gets for a bank field (10 and 11 name banks 2 and 3).
int32_t Rfid18K6CBank(int32_t bank);
// The Gen2 address text of "SkyeDll.dll": the bank, then the start word in three digits.
// Only start words 0 to 999 can be written so; the commands refuse others rather than
// address the word their last three digits name.
CString Gen2Address(int32_t bank, int32_t startWord);
inline bool IsGen2Start(int32_t startWord)
{
    return startWord >= 0 && startWord <= 999;
}
// An access password as the libraries take it: exactly eight characters, filled with "0"
// on the right or cut after the eighth.
CString EightCharacterPassword(const CString& password);

// A text a library left in a caller's buffer: up to its first zero byte, never beyond the
// buffer, each byte one character.
CString BufferText(const char* buffer, size_t size);
// The hexadecimal text of a tag's EPC, or the empty text when the record's length does
// not describe an EPC inside the record.
CString AccessDataId(const UhfAccessData& record);
// The id text of a tag record, read no further than its id area.
CString TagRecordId(const UhfTagRecord& record);

// The ids of one inventory joined by the separator, each listed once: an id is a
// duplicate only when it equals one listed whole.
class TagIdList {
public:
    explicit TagIdList(const CString& separator) : m_separator(separator) {}
    // False (nothing added) for an empty id or one already listed.
    bool AddUnique(const CString& id);
    // Adds the id whatever the list holds.
    void Add(const CString& id);
    const CString& Text() const { return m_text; }
    int32_t Count() const { return static_cast<int32_t>(m_ids.size()); }

private:
    CString m_separator;
    CString m_text;
    std::vector<CString> m_ids;
};

// The buffer a "SkyeDll.dll" block read fills: 512 bytes, or room for the hexadecimal
// digits of `words` 16-bit words and their zero byte when that is more.
size_t Gen2ReadBufferBytes(int32_t words);

}  // namespace rfid::uhf
