// The ping command (236): a series of ICMP echo requests to a host, 100 ms apart, with
// the count of answered requests, their round-trip times and the average stored into
// the project. Only a reply of the full size that echoes the sent bytes counts.
#include "devices/links/NetCommandFields.h"
#include "devices/links/NetCommands.h"
#include "foundation/Conversions.h"
#include "foundation/NumberFormat.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextEscapes.h"
#include "pages/CMyFormDlg.h"
#include "platform/IcmpEcho.h"
#include "platform/Sockets.h"
#include "platform/Threads.h"

#include <cstring>
#include <new>
#include <random>
#include <vector>

namespace links {
namespace {

constexpr int32_t kMinimumDataSize = 8;
constexpr int32_t kDefaultTimeoutMs = 5000;
constexpr uint32_t kRequestPauseMs = 100;

}  // namespace

std::int32_t CmdPing(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    NetCommandFields fields(*page, args);
    const CString host = fields.Text();
    const int32_t count = fields.Number();
    int32_t size = fields.Number();
    int32_t timeout = fields.Number();
    const CString answeredReference = fields.Reference();
    const CString listReference = fields.Reference();
    const CString averageReference = fields.Reference();
    CString separator = DecodeControlCodes(fields.Text());
    if (separator.IsEmpty())
        separator = u"\r";
    if (size < kMinimumDataSize)
        size = kMinimumDataSize;
    if (timeout < 1)
        timeout = kDefaultTimeoutMs;

    std::vector<uint8_t> request;
    try {
        request.resize(static_cast<size_t>(size) + 1);
    } catch (const std::bad_alloc&) {
        command_support::Fail(args, -5, u"Unable to allocate memory!\r\n", u"1.828");
        return 0;
    }

    const auto narrowHost = StringToNarrow(host);
    uint32_t target = platform::InetAddress(narrowHost.get());
    if (target == platform::kNoInetAddress && !platform::LookUpIpv4Host(narrowHost.get(), target)) {
        command_support::Fail(args, -703, u"Unable to resolve address!", u"1.829");
        return 0;
    }

    const std::unique_ptr<platform::IcmpEchoHandle> echo = platform::IcmpEchoHandle::Open();
    if (echo == nullptr) {
        command_support::Fail(args, -1, u"Error creating icmp file!\r\n" + GetLastErrorText(false), u"1.831");
        return 0;
    }

    // The echo length is 16 bits wide: a larger size sends a shorter request, whose
    // reply then never matches what was meant to be sent.
    const auto sentSize = static_cast<uint16_t>(size);
    std::minstd_rand generator(std::random_device{}());
    int32_t answered = 0;
    double sum = 0;
    CString list;
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t b = 0; b < size; ++b)
            request[static_cast<size_t>(b)] = static_cast<uint8_t>(generator() % 127 + 1);
        request[static_cast<size_t>(size)] = 0;
        // A set whose page ends sends no further request.
        if (platform::SleepUnlessThreadStopped(kRequestPauseMs))
            break;
        platform::IcmpEchoReply reply;
        if (!echo->SendEcho(target, request.data(), sentSize, static_cast<uint32_t>(timeout), reply))
            continue;
        if (reply.status != platform::kIcmpStatusSuccess || reply.data.size() != static_cast<size_t>(size) ||
            std::memcmp(reply.data.data(), request.data(), static_cast<size_t>(size)) != 0)
            continue;
        sum += reply.roundTripMs;
        if (!list.IsEmpty())
            list += separator;
        list += IntToString(static_cast<int32_t>(reply.roundTripMs));
        ++answered;
    }

    StoreValue(*page, answeredReference, IntToString(answered), args);
    StoreValue(*page, listReference, list, args);
    StoreValue(*page, averageReference, answered == 0 ? CString(u"0") : FormatNumber(sum / answered, 12, 0, false),
               args);
    command_support::Succeed(args);
    return 0;
}

}  // namespace links
