// Fuzz target: what the UHF reader libraries hand back as the commands read it: a tag
// access record (an EPC only when its length stays inside the record), a tag record's id
// (never read past its id area), a text buffer without its zero byte (read to its end
// only) and the inventory list (each whole id once, whatever the separator).
#include "FuzzSupport.h"

#include "devices/rfid/uhf/UhfReader.h"
#include "foundation/TextEscapes.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void CopyInto(void* target, const std::vector<uint8_t>& bytes)
{
    if (!bytes.empty())
        std::memcpy(target, bytes.data(), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // Exactly-sized heap copies, so a read past a record is caught.
    auto access = std::make_unique<UhfAccessData>();
    const std::vector<uint8_t> accessBytes = input.ConsumeBytes<uint8_t>(sizeof(UhfAccessData));
    CopyInto(access.get(), accessBytes);
    const CString epc = rfid::uhf::AccessDataId(*access);
    if (epc.GetLength() % 2 != 0 || epc.GetLength() > 2 * (UHF_ACCESS_DATA_MAX_LENGTH - 4))
        std::abort();

    auto record = std::make_unique<UhfTagRecord>();
    const std::vector<uint8_t> recordBytes = input.ConsumeBytes<uint8_t>(sizeof(UhfTagRecord));
    CopyInto(record.get(), recordBytes);
    const bool codes = input.ConsumeBool();
    const CString id = rfid::uhf::TagRecordId(*record);
    if (id.GetLength() > UHF_TAG_ID_BYTES)
        std::abort();
    HexToText(id, codes);

    const size_t bufferSize = input.ConsumeIntegralInRange<size_t>(1, UHF_TEXT_BUFFER_BYTES);
    const std::vector<uint8_t> bufferBytes = input.ConsumeBytes<uint8_t>(bufferSize);
    auto buffer = std::make_unique<char[]>(bufferSize);
    std::memset(buffer.get(), 'F', bufferSize);
    CopyInto(buffer.get(), bufferBytes);
    if (static_cast<size_t>(rfid::uhf::BufferText(buffer.get(), bufferSize).GetLength()) > bufferSize)
        std::abort();

    const CString separator = fuzzing::TakeText(input, 4);
    rfid::uhf::TagIdList list(separator.IsEmpty() ? CString(u"\r") : separator);
    int32_t added = 0;
    while (input.remaining_bytes() > 0) {
        const CString next = fuzzing::TakeText(input, 24);
        if (list.AddUnique(next)) {
            ++added;
            if (list.AddUnique(next))
                std::abort();
        }
    }
    if (list.Count() != added)
        std::abort();
    return 0;
}
