// The dial-up connection commands: activate a phone-book entry by name (184), refused
// while that connection is already up, and hang up the first active connection of a
// name (186). The runtime keeps no record of what it dialled; the platform's list of
// active connections is asked each time. Passwords go to the dial only, never into a
// text.
#include "devices/links/LinkCommandSupport.h"
#include "devices/links/PortCommands.h"

#include "actions/CommandSupport.h"
#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"
#include "pages/CMyFormDlg.h"
#include "platform/DialUp.h"

#include <vector>

namespace links {
namespace {

using namespace link_support;

using command_support::Fail;
using command_support::Succeed;
namespace dialup = platform::dialup;

// The active connections, in the platform's order; false when the list cannot be read.
bool ActiveConnections(std::vector<dialup::ConnectionEntry>& entries)
{
    std::vector<dialup::ConnectionEntry> first(1);
    std::uint32_t size = dialup::kConnectionRecordSize;
    std::uint32_t count = 0;
    const std::uint32_t result = dialup::EnumConnections(first.data(), size, count);
    if (result != dialup::kSuccess && result != dialup::kBufferTooSmall && result != dialup::kNotEnoughMemory)
        return false;
    entries.assign(count, dialup::ConnectionEntry{});
    if (count == 0)
        return true;
    size = count * dialup::kConnectionRecordSize;
    if (dialup::EnumConnections(entries.data(), size, count) != dialup::kSuccess)
        return false;
    entries.resize(count);
    return true;
}

// Whether an active connection with exactly this entry name is in the connected state:
// the first entry of the name decides.
bool ConnectionIsConnected(const CString& name)
{
    std::vector<dialup::ConnectionEntry> entries;
    if (name.IsEmpty() || !ActiveConnections(entries))
        return false;
    for (const dialup::ConnectionEntry& entry : entries) {
        if (entry.entryName == name) {
            std::uint32_t state = 0;
            return dialup::GetConnectStatus(entry.handle, dialup::kStatusRecordSize, state) == dialup::kSuccess &&
                   state == dialup::kStateConnected;
        }
    }
    return false;
}

// The member of the dial parameters that a text does not fit, or null when all fit. A
// text too long is refused rather than cut into another number or name.
const char16_t* FieldTooLong(const dialup::DialParameters& parameters)
{
    struct Member {
        const CString& text;
        int limit;
        const char16_t* name;
    };
    const Member members[] = {
        {parameters.entryName, dialup::kMaxEntryName, u"connection name"},
        {parameters.phoneNumber, dialup::kMaxPhoneNumber, u"phone number"},
        {parameters.userName, dialup::kMaxUserName, u"user name"},
        {parameters.password, dialup::kMaxPassword, u"password"},
    };
    for (const Member& member : members) {
        if (member.text.GetLength() > member.limit)
            return member.name;
    }
    return nullptr;
}

}  // namespace

std::int32_t CmdConnectionActivate(CMyFormDlg* page, CommandArgs args)
{
    LinkFields fields(page, args);
    dialup::DialParameters parameters;
    parameters.entryName = fields.Text();
    parameters.phoneNumber = fields.Text();
    parameters.userName = fields.Text();
    {
        // A stored password: unscrambled with the settings key, then evaluated.
        const CString stored = fields.Reference();
        CommandArgs passwordArgs = args;
        passwordArgs.parameters = UnscrambleText(stored, StoredPasswordKey(), true);
        parameters.password = LinkFields(page, passwordArgs).Text();
    }
    const int32_t mode = fields.Number();
    const CString& name = parameters.entryName;
    if (mode != 3 && mode != 4 && mode != 5 && name.IsEmpty()) {
        Fail(args, -6, u"No connection name specified!", u"1.559");
        return 0;
    }
    if (ConnectionIsConnected(name)) {
        Fail(args, -12, u"Connection already active!", u"1.560");
        return 0;
    }
    Succeed(args);
    if (const char16_t* member = FieldTooLong(parameters)) {
        // differs: dialup-fields-bounded
        Fail(args, -1,
             u"Error activating connection: " + name + u"!\r\nThe " + CString(member) + u" is too long!", u"1.561");
        return 0;
    }
    dialup::ConnectionHandle handle = 0;
    if (dialup::Dial(parameters, handle) != dialup::kSuccess) {
        Fail(args, -1, u"Error activating connection: " + name + u"!", u"1.561");
        return 0;
    }
    Succeed(args);
    return 1;
}

std::int32_t CmdConnectionDeactivate(CMyFormDlg* page, CommandArgs args)
{
    LinkFields fields(page, args);
    const CString name = fields.Text();
    const int32_t mode = fields.Number();
    if (mode != 1 && name.IsEmpty()) {
        Fail(args, -6, u"No connection name specified!", u"1.580");
        return 0;
    }
    std::vector<dialup::ConnectionEntry> first(1);
    std::uint32_t size = dialup::kConnectionRecordSize;
    std::uint32_t count = 0;
    const std::uint32_t listed = dialup::EnumConnections(first.data(), size, count);
    if (listed != dialup::kSuccess && listed != dialup::kBufferTooSmall && listed != dialup::kNotEnoughMemory) {
        Fail(args, -1, u"Error listing connections!", u"1.585");
        return 0;
    }
    if (count == 0) {
        Fail(args, -13, u"Error listing active connections, connection not found or not active!", u"1.581");
        return 0;
    }
    std::vector<dialup::ConnectionEntry> entries(count);
    size = count * dialup::kConnectionRecordSize;
    if (dialup::EnumConnections(entries.data(), size, count) != dialup::kSuccess) {
        Fail(args, -13, u"Error listing active connections, connection not found or not active!", u"1.582");
        return 0;
    }
    if (count == 0) {
        Fail(args, -13, u"Connection not found or not active!", u"1.583");
        return 0;
    }
    entries.resize(count);
    for (const dialup::ConnectionEntry& entry : entries) {
        if (entry.entryName == name) {
            // differs: dial-failure-hangs-up
            if (dialup::HangUp(entry.handle) != dialup::kSuccess) {
                Fail(args, -1, u"Error deactivating connection or connection not active!", u"1.584");
                return 0;
            }
            Succeed(args);
            return 1;
        }
    }
    Fail(args, -1, u"Error listing connections!", u"1.585");
    return 0;
}

}  // namespace links
