// The device's SMS library "sms.dll" as the send command calls it: the records and
// constants it defines for a text message and the types of its three exports. The
// records keep the library's layout (UTF-16 texts, 32-bit fields).
#pragma once

#include <cstdint>

namespace links::sms {

using SmsHandle = void*;
using SmsResult = std::int32_t;  // 0 on success, else an error code of the library

inline constexpr char16_t kTextProtocol[] = u"Microsoft Text SMS Protocol";
inline constexpr std::uint32_t kModeSend = 2;            // SMS_MODE_SEND
inline constexpr std::uint32_t kAddressUnknown = 0;      // SMSAT_UNKNOWN
inline constexpr std::uint32_t kOptionNone = 0;          // PS_MESSAGE_OPTION_NONE
inline constexpr std::uint32_t kOptionStatusReport = 2;  // PS_MESSAGE_OPTION_STATUSREPORT
inline constexpr std::uint32_t kMessageClass1 = 1;       // PS_MESSAGE_CLASS1
inline constexpr std::uint32_t kReplaceNone = 0;         // PSRO_NONE
inline constexpr std::uint32_t kEncodingOptimal = 0;     // SMSDE_OPTIMAL
inline constexpr std::uint32_t kDeliveryNone = 0;        // SMS_OPTION_DELIVERY_NONE
// The longest number the destination record holds.
inline constexpr int kMaxAddressLength = 255;

// SMS_ADDRESS: the destination.
struct SmsAddress {
    std::uint32_t smsatAddressType;
    char16_t ptsAddress[kMaxAddressLength + 1];
};

// TEXT_PROVIDER_SPECIFIC_DATA: the text protocol's options, 164 bytes.
struct TextProviderSpecificData {
    std::uint32_t dwMessageOptions;
    std::uint32_t psMessageClass;
    std::uint32_t psReplaceOption;
    std::uint32_t dwHeaderDataSize;
    std::uint8_t pbHeaderData[140];
    std::int32_t fMessageContainsEMSHeaders;
    std::uint32_t dwProtocolID;
};
static_assert(sizeof(TextProviderSpecificData) == 164);

// SYSTEMTIME, named only as the validity period the command never gives.
struct SystemTime;

using SmsOpenFunction = SmsResult (*)(const char16_t* protocol, std::uint32_t modes, SmsHandle* handle,
                                      void** messageAvailableEvent);
using SmsSendMessageFunction = SmsResult (*)(SmsHandle handle, const SmsAddress* serviceCentre,
                                             const SmsAddress* destination, const SystemTime* validityPeriod,
                                             const std::uint8_t* data, std::uint32_t dataSize,
                                             const std::uint8_t* providerData, std::uint32_t providerDataSize,
                                             std::uint32_t encoding, std::uint32_t options, std::uint32_t* messageId);
using SmsCloseFunction = SmsResult (*)(SmsHandle handle);

}  // namespace links::sms
