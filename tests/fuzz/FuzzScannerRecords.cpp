// What scanner libraries and projects hand the scanner drivers: a BHT bar information
// record with the data units delivered for it (refused when the identifier has no end or
// more units are claimed than the buffer holds), and symbology lists as a project writes
// them (split at CR, read as numbers, turned into the BHT configuration string).
#include "devices/scanners/BhtScanner.h"
#include "devices/scanners/ScannerFrame.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    BhtBarInfo info{};
    uint32_t delivered = 0;
    if (size >= sizeof info + sizeof delivered) {
        std::memcpy(&info, bytes, sizeof info);
        std::memcpy(&delivered, bytes + sizeof info, sizeof delivered);
        // The driver's buffer holds exactly the record's data length (bounded here for
        // memory's sake), filled from what remains of the input.
        info.dataLength %= 4096;
        std::vector<uint16_t> data(info.dataLength);
        const size_t rest = size - sizeof info - sizeof delivered;
        if (!data.empty())
            std::memcpy(data.data(), bytes + sizeof info + sizeof delivered, std::min(rest, data.size() * 2));
        CString text;
        int32_t type = 0;
        if (scanners::DecodeBhtBar(info, data.data(), delivered, text, type) &&
            static_cast<uint32_t>(text.GetLength()) != delivered && info.dataLength != 0)
            __builtin_trap();
    }
    CString list;
    for (size_t i = 0; i + 1 < size; i += 2)
        list += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    const std::vector<int32_t> numbers = scanners::ParseSymbologyList(list, u'\r', 128);
    if (numbers.size() > 128)
        __builtin_trap();
    scanners::BuildBhtConfiguration(numbers);
    scanners::JoinSymbologyList(numbers, list.Left(4));
    return 0;
}
