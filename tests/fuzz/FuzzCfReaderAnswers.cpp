// Fuzz target: the answer lines of a CFReader or ACG reader as the commands read them:
// a tag listing (it must end, holding no more than the lines gave), a block read (at most
// count + 1 answers, never more bytes than asked), and the block contents of a write
// (each block takes data, so the data runs out).
#include "FuzzSupport.h"

#include "devices/rfid/cfreader/CfReaderAnswers.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool acg = input.ConsumeBool();
    const bool codes = input.ConsumeBool();
    const int32_t count = input.ConsumeIntegralInRange<int32_t>(-2, 64);
    const CString text = fuzzing::RestText(input);

    std::vector<CString> lines;
    int start = 0;
    for (int i = 0; i <= text.GetLength(); ++i)
        if (i == text.GetLength() || text[i] == u'\n') {
            lines.push_back(text.Mid(start, i - start));
            start = i + 1;
        }

    rfid::MultilistListing listing;
    size_t taken = 0;
    for (const CString& line : lines) {
        ++taken;
        if (listing.Take(line))
            break;
    }
    if (listing.List(CString(u",")).GetLength() > text.GetLength() + static_cast<int>(taken))
        std::abort();

    rfid::BlockReadCollector collector(count, codes, acg);
    if (collector.Wanted()) {
        int32_t exchanges = 0;
        for (const CString& line : lines) {
            ++exchanges;
            const auto step = collector.Take(line);
            if (step != rfid::BlockReadCollector::Step::More)
                break;
            if (exchanges > count + 1)
                std::abort();
        }
        // A byte written with codes takes at most "<255>"; the odd digit's "0" adds one.
        if (collector.Result().GetLength() > 5 * (count + exchanges + 1))
            std::abort();
    }

    CString rest = text;
    for (const CString& line : lines) {
        if (line.IsEmpty() || rest.IsEmpty())
            continue;
        const int before = rest.GetLength();
        const CString content = rfid::NextBlockContent(rest, line);
        if (content.GetLength() != line.GetLength() || rest.GetLength() >= before)
            std::abort();
        rfid::WriteAnswerToCompare(line, acg);
    }
    return 0;
}
