// Fuzz target: what the mail clients read from a server before they trust it: complete
// SMTP replies and their codes, dot-terminated POP3 listings, their unstuffing and the
// unique ids of a UIDL listing; and the quoted-printable encoder's line bound.
#include "FuzzSupport.h"

#include "internet/MailMessage.h"
#include "internet/Pop3Client.h"
#include "internet/SmtpClient.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string bytes = input.ConsumeRemainingBytesAsString();

    const size_t reply = internet::CompleteSmtpReplyLength(bytes);
    if (reply > bytes.size() || (reply > 0 && bytes[reply - 1] != '\n'))
        std::abort();
    const int code = internet::SmtpReplyCode(bytes);
    if (code < 0 || code > 999)
        std::abort();

    const size_t listing = internet::Pop3ListingLength(bytes);
    if (listing > bytes.size())
        std::abort();
    // A search that goes on from where a search of a shorter part found nothing finds
    // what a search of the whole finds.
    for (const size_t searched : {bytes.size() / 3, bytes.size() / 2, bytes.size() - std::min<size_t>(bytes.size(), 4)})
        if (internet::Pop3ListingLength(std::string_view(bytes).substr(0, searched)) == 0 &&
            internet::Pop3ListingLength(bytes, searched) != listing)
            std::abort();
    const std::string plain = internet::UnstuffPop3Listing(std::string_view(bytes).substr(0, listing));
    if (plain.size() > bytes.size())
        std::abort();
    int count = -1;
    internet::ParseUidListing(plain, u",", count);
    if (count < 0)
        std::abort();

    const std::string encoded = internet::mime::EncodeQuotedPrintable(bytes);
    size_t start = 0;
    while (start < encoded.size()) {
        size_t end = encoded.find("\r\n", start);
        if (end == std::string::npos)
            end = encoded.size();
        if (end - start > 76 && encoded.substr(start, end - start).find('\n') == std::string::npos)
            std::abort();
        start = end + 2;
    }
    return 0;
}
