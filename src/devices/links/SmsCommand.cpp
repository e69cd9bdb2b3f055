// The SMS command (201): one text message through the device's SMS library, loaded for
// the command and freed at its end, optionally asking for a status report; and the
// English texts of the library's result codes.
#include "devices/links/LinkCommandSupport.h"
#include "devices/links/PortCommands.h"
#include "devices/links/SmsLibrary.h"

#include "actions/CommandSupport.h"
#include "foundation/SystemHelpers.h"
#include "pages/CMyFormDlg.h"
#include "platform/LastError.h"
#include "platform/Library.h"

#include <cstring>
#include <vector>

namespace links {
namespace {

using namespace link_support;

using command_support::Fail;
using command_support::Succeed;

// The code is unsigned so that values such as 0x8000FFFF can stand in the table as written; in a
// signed 32-bit field they would be a narrowing error in the braces.
struct SmsErrorText {
    uint32_t code;
    const char16_t* text;
};

// GetSmsErrorText searches this from the front and takes the first match, so the order does not
// matter as long as no code appears twice.
constexpr SmsErrorText kSmsErrorTexts[] = {
    {0x8000FFFF, u"Unexpected failure!"},
    {0x80004001, u"Not implemented!"},
    {0x8007000E, u"Failed to allocate necessary memory!"},
    {0x80070057, u"One or more arguments are invalid!"},
    {0x80004002, u"No such interface is supported!"},
    {0x80004003, u"Invalid pointer!"},
    {0x80070006, u"Invalid handle!"},
    {0x80004004, u"Operation aborted!"},
    {0x80070005, u"General access denied!"},
    {0x82000001, u"The SMS protocol does not exist!"},
    {0x82000002, u"The protocol is already set for notification!"},
    {0x02000003, u"Notification is not set for that protocol!"},
    {0x82000100,
     u"The data passed in to SmsSendMessage was too large and could not be properly encoded and sent out. For "
     u"example, datagram packets get 140 bytes per SMS message fragment with a GSM-imposed limit of 255 message "
     u"fragments. Therefore, any request to send more than 35,700 bytes is impossible to satisfy, and this error is "
     u"returned."},
    {0x82000101,
     u"The data passed in to SmsSendMessage was invalid. For example, attempting to send Unicode characters (which "
     u"means that 2 bytes are needed per character) and providing an odd number of bytes of data generate this "
     u"error."},
    {0x82000102,
     u"The size of the buffer passed in to SmsReadMessage was too small to read the available data. The caller may "
     u"not have previously called SmsGetMessageSize to determine the necessary buffer size."},
    {0x82000103,
     u"The size of the provider-specific buffer passed in to SmsSendMessage or SmsReadMessage was incorrect. For "
     u"example, when calling SmsOpen with type SMS_MESSAGE_TEXT, the provider-specific buffer passed in by the caller "
     u"must be of type TEXT_PROVIDER_SPECIFIC_DATA and have the size of that structure. Other sizes are incorrect and "
     u"cause this error to be returned."},
    {0x82000104,
     u"The SMSC time stamp is currently unavailable. This is usually the case if the necessary prerequisites for "
     u"SmsGetTime have not yet taken place. For more information, see the documentation for SmsGetTime."},
    {0x82000105, u"Only one handle per provider may be open for read access by any application at one time."},
    {0x82000106, u"The message could not be delivered because the destination equipment is out of service."},
    {0x82000107, u"The specified address is invalid."},
    {0x82000108, u"The operator blocked the message send attempt."},
    {0x82000109, u"Outgoing calls are blocked, so message sending was prevented."},
    {0x8200010A, u"There is no message service center subscription."},
    {0x8200010B, u"The message service center is busy."},
    {0x8200010C, u"The sender is not subscribed to the requested messaging service."},
    {0x8200010D, u"The address specified as the message destination is currently an unassigned phone number."},
    {0x8200010E, u"The SMSC address is unknown."},
    {0x8200010F, u"The sender's mobile device ID is not registered."},
};

// The library, freed however the command ends.
class LoadedLibrary {
public:
    // Takes over the module, which may be null when loading failed; the destructor then has
    // nothing to free.
    explicit LoadedLibrary(platform::ModuleHandle module) : m_module(module) {}
    // Pointers obtained from the module are dead once this has run, so the object must outlive
    // each call through them.
    ~LoadedLibrary()
    {
        if (m_module != nullptr)
            platform::FreeLibrary(m_module);
    }
    // A copy would free the same module a second time.
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    platform::ModuleHandle Get() const { return m_module; }

private:
    platform::ModuleHandle m_module;
};

}  // namespace

// The signed result is compared by its bit pattern: -2147024809 becomes 0x80070057 and gives "One
// or more arguments are invalid!". Zero has no entry and would get the fallback sentence, so call
// this only for a failure.
CString GetSmsErrorText(std::int32_t result)
{
    const uint32_t code = static_cast<uint32_t>(result);
    for (const SmsErrorText& entry : kSmsErrorTexts) {
        if (entry.code == code)
            return entry.text;
    }
    return u"Unspecified failure!";
}

// Reads number, status report flag and message in that order, since each call on fields takes the
// next parameter. The three library functions are then looked up before a handle is opened, so no
// handle can exist without a way to close it. Returns 1 only when the send call returned 0; each
// failure is reported and returns 0.
std::int32_t CmdSendSms(CMyFormDlg* page, CommandArgs args)
{
    LinkFields fields(page, args);
    const CString number = fields.Text();
    const bool statusReport = fields.Number() == 1;
    const CString message = fields.Text();

    // Declared ahead of the function pointers and kept to the end of the command, so each return
    // below unloads the library without a call of its own.
    const LoadedLibrary library(platform::LoadLibrary(u"sms.dll"));
    if (library.Get() == nullptr) {
        Fail(args, -801, u"Unable to load sms.dll!\r\n" + GetLastErrorText(), u"1.608");
        return 0;
    }
    auto* open = reinterpret_cast<sms::SmsOpenFunction>(platform::GetProcAddress(library.Get(), "SmsOpen"));
    if (open == nullptr) {
        // The error text is fetched while the library is still loaded; the unloading on return
        // could change the last error.
        Fail(args, -804, u"Unable to load function 'SmsOpen' from sms.dll!\r\n" + GetLastErrorText(), u"1.609");
        return 0;
    }
    auto* send =
        reinterpret_cast<sms::SmsSendMessageFunction>(platform::GetProcAddress(library.Get(), "SmsSendMessage"));
    if (send == nullptr) {
        Fail(args, -804, u"Unable to load function 'SmsSendMessage' from sms.dll!\r\n" + GetLastErrorText(), u"1.610");
        return 0;
    }
    auto* close = reinterpret_cast<sms::SmsCloseFunction>(platform::GetProcAddress(library.Get(), "SmsClose"));
    if (close == nullptr) {
        Fail(args, -804, u"Unable to load function 'SmsClose' from sms.dll!\r\n" + GetLastErrorText(), u"1.611");
        return 0;
    }
    // A number that does not fit the destination record is refused, never cut into
    // another number.
    if (number.GetLength() > sms::kMaxAddressLength) {
        // Borrows the library's own result for an invalid address, so the user reads the same
        // sentence and location as when the library itself rejects the number.
        Fail(args, -1, u"Unable to send SMS!\r\n" + GetSmsErrorText(static_cast<int32_t>(0x82000107)), u"1.613");
        return 0;
    }

    sms::SmsHandle handle = nullptr;
    // Any result other than 0 counts as a failure. The return below does not call close, as no
    // handle was handed over.
    const sms::SmsResult opened = open(sms::kTextProtocol, sms::kModeSend, &handle, nullptr);
    if (opened != 0) {
        Fail(args, -1, u"Unable to open SMS!\r\n" + GetSmsErrorText(opened), u"1.612");
        return 0;
    }
    // Starts as zeros, so the units after a number shorter than the field stay zero; the copy
    // itself brings no terminator. The length check above is what keeps that copy within the
    // address.
    sms::SmsAddress destination{};
    destination.smsatAddressType = sms::kAddressUnknown;
    std::memcpy(destination.ptsAddress, number.GetString(), sizeof(char16_t) * static_cast<size_t>(number.GetLength()));
    // This record belongs to the text protocol the handle was opened with. It is passed to send as
    // raw bytes with its size, so the type here and the protocol in open must change together.
    sms::TextProviderSpecificData options{};
    options.dwMessageOptions = statusReport ? sms::kOptionStatusReport : sms::kOptionNone;
    options.psMessageClass = sms::kMessageClass1;
    options.psReplaceOption = sms::kReplaceNone;
    // The body: the message's UTF-16 units without a terminator.
    std::vector<uint8_t> body(sizeof(char16_t) * static_cast<size_t>(message.GetLength()));
    // An empty vector may have a null data pointer, which memcpy must not be given even for 0
    // bytes. For the same reason an empty message is sent as a null body of size 0.
    if (!body.empty())
        std::memcpy(body.data(), message.GetString(), body.size());
    // The body size is in bytes, not characters: "Hello" is 5 units and is passed as 10.
    const sms::SmsResult sent =
        send(handle, nullptr, &destination, nullptr, body.empty() ? nullptr : body.data(),
             static_cast<uint32_t>(body.size()), reinterpret_cast<const uint8_t*>(&options), sizeof options,
             sms::kEncodingOptimal, sms::kDeliveryNone, nullptr);
    // The text comes from the send result rather than from the last error, so closing the handle
    // afterwards cannot alter what is reported.
    if (sent != 0) {
        Fail(args, -1, u"Unable to send SMS!\r\n" + GetSmsErrorText(sent), u"1.613");
        close(handle);
        return 0;
    }
    // Must come before the function returns: close points into the library, which is unloaded when
    // the local object is destroyed.
    close(handle);
    Succeed(args);
    return 1;
}

}  // namespace links
