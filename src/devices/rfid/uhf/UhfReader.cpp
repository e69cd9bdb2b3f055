// The UHF reader family's shared rules: the export lookup that frees the library when an
// export is missing, and the conversions between the commands' texts and what the
// libraries take and give. Texts and records from a library are read within their
// buffers: a text without its zero byte ends at the buffer's end, an EPC length that
// points beyond its record gives no id.
#include "devices/rfid/uhf/UhfReader.h"

#include "actions/CommandSupport.h"
#include "foundation/Conversions.h"
#include "foundation/HexText.h"
#include "foundation/NumberFormat.h"
#include "foundation/SystemHelpers.h"
#include "platform/Library.h"
#include "runtime/AppState.h"

#include <algorithm>
#include <cstring>

namespace rfid::uhf {

const char16_t* LibraryName(int32_t kind)
{
    return kind == kKindRfid18K6C ? kRfid18K6CLibrary : kSkyeLibrary;
}

ExportLookup::ExportLookup(AppState& state, const CommandArgs& args, const char16_t* libraryName)
    : m_state(state), m_args(args), m_libraryName(libraryName)
{
}

void* ExportLookup::Find(const char* exportName, const char16_t* location)
{
    void* address = platform::GetProcAddress(m_state.uhfReaderLibrary, exportName);
    if (address != nullptr)
        return address;
    const CString message = u"Error loading " + CString(exportName) + u" function from " + m_libraryName +
                            u"!\r\n" + GetLastErrorText(false);
    platform::FreeLibrary(m_state.uhfReaderLibrary);
    m_state.uhfReaderLibrary = nullptr;
    command_support::Fail(m_args, -804, message, location);
    return nullptr;
}

int32_t BaudRate(int32_t code)
{
    static constexpr int32_t kRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                         19200, 38400, 56000, 57600, 115200, 128000, 256000};
    if (code >= 1 && code <= static_cast<int32_t>(std::size(kRates)))
        return kRates[code - 1];
    return 57600;
}

int32_t Rfid18K6CBank(int32_t bank)
{
    if (bank == 10)
        return 2;
    if (bank == 11)
        return 3;
    return bank;
}

CString Gen2Address(int32_t bank, int32_t startWord)
{
    return IntToString(bank) + PadNumber(startWord, 3);
}

CString EightCharacterPassword(const CString& password)
{
    if (password.GetLength() == 8)
        return password;
    return (password + u"00000000").Left(8);
}

CString BufferText(const char* buffer, size_t size)
{
    const size_t length = strnlen(buffer, size);
    return MultiByteToString(buffer, static_cast<int>(length), 0);
}

CString AccessDataId(const UhfAccessData& record)
{
    if (record.length <= 4 || record.length > UHF_ACCESS_DATA_MAX_LENGTH)
        return CString();
    return BytesToHex(record.epc, record.length - 4);
}

CString TagRecordId(const UhfTagRecord& record)
{
    return BufferText(record.id, sizeof record.id);
}

// Whole ids are compared, never the list text.
// differs: inventory-whole-ids
bool TagIdList::AddUnique(const CString& id)
{
    if (id.IsEmpty() || std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end())
        return false;
    Add(id);
    return true;
}

void TagIdList::Add(const CString& id)
{
    if (!m_ids.empty())
        m_text += m_separator;
    m_text += id;
    m_ids.push_back(id);
}

size_t Gen2ReadBufferBytes(int32_t words)
{
    const size_t needed = words > 0 ? static_cast<size_t>(words) * 4 + 1 : 0;
    return std::max<size_t>(UHF_TEXT_BUFFER_BYTES, needed);
}

}  // namespace rfid::uhf
