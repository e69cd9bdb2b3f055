// Fuzz target: the transfer-file record reader. Any file reads record by record to its
// end: every head ends in one of its outcomes, every field read consumes bytes, and the
// reader never hands out more field bytes than the file holds.
#include "FuzzSupport.h"

#include "foundation/TextFileReader.h"
#include "sync/transfer/TransferFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::DeviceRoot& root = fuzzing::DeviceRoot::Get();
    FuzzedDataProvider input(data, size);
    const int blockSize = input.ConsumeIntegralInRange<int>(1, 64);
    const int fieldsPerRecord = input.ConsumeIntegralInRange<int>(0, 8);
    const std::vector<uint8_t> file = input.ConsumeRemainingBytes<uint8_t>();
    const CString path = root.Write("records.qdf", file.data(), file.size());

    TextFileReader reader(blockSize);
    if (reader.OpenBinary(path) != 1)
        return 0;
    transfer_file::TransferRecordReader records(reader);
    size_t heads = 0;
    for (;;) {
        char16_t letter = 0;
        CString table;
        bool skipped = false;
        const auto head = records.ReadHead(letter, table, &skipped);
        if (head != transfer_file::TransferRecordReader::Head::Record &&
            head != transfer_file::TransferRecordReader::Head::NotARecord)
            break;
        if (++heads > file.size())
            std::abort();  // every head takes at least its record start
        if (head == transfer_file::TransferRecordReader::Head::NotARecord)
            continue;
        bool ended = records.RecordEnded();
        for (int i = 0; i < fieldsPerRecord && !ended; ++i) {
            CString field;
            if (!records.ReadField(field, ended))
                break;
            if (static_cast<size_t>(field.GetLength()) > file.size())
                std::abort();
        }
    }
    reader.Close();
    return 0;
}
