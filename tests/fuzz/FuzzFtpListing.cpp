// Fuzz target: what an FTP server sends before the client trusts it: the lines of a LIST
// answer through the listing line parser (the name must lie inside the line) and the
// control connection's bytes through the reply reader, fed in pieces.
#include "FuzzSupport.h"

#include "internet/FtpListing.h"
#include "internet/FtpSession.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const size_t piece = input.ConsumeIntegralInRange<size_t>(1, 64);
    const std::string bytes = input.ConsumeRemainingBytesAsString();

    internet::ListingEntry entry;
    if (internet::ParseListingLine(entry, bytes.data(), static_cast<int>(bytes.size())) == 1) {
        if (entry.name < bytes.data() || entry.nameLength < 0 ||
            entry.name + entry.nameLength > bytes.data() + bytes.size())
            std::abort();
    }

    internet::FtpReplyReader reader;
    for (size_t start = 0; start < bytes.size(); start += piece) {
        reader.Append(bytes.data() + start, std::min(piece, bytes.size() - start));
        for (;;) {
            std::string code;
            std::string text;
            const auto result = reader.Take(code, text);
            if (result == internet::FtpReplyReader::Result::NeedMore)
                break;
            if (result == internet::FtpReplyReader::Result::Complete && code.size() != 3)
                std::abort();
            if (text.size() > bytes.size() * 2)
                std::abort();
        }
    }
    return 0;
}
