// Whether a named dial-up connection is connected: the active connections are listed
// (a first call sized for one entry learns their number), the first entry of exactly
// that name is asked for its state. A service that cannot list counts as not connected.
#include "devices/links/NetCommandFields.h"
#include "devices/links/NetCommands.h"
#include "pages/CMyFormDlg.h"
#include "platform/DialUp.h"

#include <vector>

namespace links {
namespace {

bool IsConnectionActive(const CString& name)
{
    namespace dialup = platform::dialup;
    std::vector<dialup::ConnectionEntry> entries(1);
    uint32_t bufferSize = dialup::kConnectionRecordSize;
    uint32_t count = 0;
    const uint32_t first = dialup::EnumConnections(entries.data(), bufferSize, count);
    if ((first != dialup::kSuccess && first != dialup::kBufferTooSmall && first != dialup::kNotEnoughMemory) ||
        count == 0)
        return false;
    entries.assign(count, dialup::ConnectionEntry());
    bufferSize = count * dialup::kConnectionRecordSize;
    if (dialup::EnumConnections(entries.data(), bufferSize, count) != dialup::kSuccess)
        return false;
    for (uint32_t i = 0; i < count && i < entries.size(); ++i) {
        if (entries[i].entryName != name)
            continue;
        uint32_t state = 0;
        return dialup::GetConnectStatus(entries[i].handle, dialup::kStatusRecordSize, state) == dialup::kSuccess &&
               state == dialup::kStateConnected;
    }
    return false;
}

}  // namespace

std::int32_t CmdConnectionIsActive(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    NetCommandFields fields(*page, args);
    const CString name = fields.Text();
    const CString reference = fields.Reference();
    if (name.IsEmpty()) {
        command_support::Fail(args, -6,
                              u"No connection name specified and connection manager is not supported in this device!",
                              u"1.578");
        return 0;
    }
    const bool active = IsConnectionActive(name);
    StoreValue(*page, reference, active ? CString(u"1") : CString(u"0"), args);
    command_support::Succeed(args);
    return active ? 1 : 0;
}

}  // namespace links
