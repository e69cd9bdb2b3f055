// Fuzz target: the device settings file, parsed once into its table of keys. Any file
// gives an answer for any key; names are found without regard to case, and a second
// lookup of the kept table answers as the first. A number setting is taken only when its
// whole text is the number, within its range; anything else gives the default.
#include "FuzzSupport.h"

#include "platform/DeviceSettings.h"
#include "platform/NumberSetting.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::DeviceRoot& root = fuzzing::DeviceRoot::Get();
    FuzzedDataProvider input(data, size);
    CString section = fuzzing::TakeText(input, 24);
    CString key = fuzzing::TakeText(input, 24);
    const std::vector<uint8_t> file = input.ConsumeRemainingBytes<uint8_t>();
    std::filesystem::create_directories(root.Path() / "Windows");
    root.Write("Windows/qclient.ini", file.data(), file.size());

    const CString first = platform::GetDeviceSetting(section, key, u"\x01none");
    if (platform::GetDeviceSetting(section, key, u"\x01none") != first)
        std::abort();
    // Letters of other scripts may change in more ways than one between cases.
    const auto ascii = [](const CString& text) {
        for (const char16_t unit : text.View())
            if (unit >= 0x80)
                return false;
        return true;
    };
    if (ascii(section) && ascii(key)) {
        section.MakeUpper();
        key.MakeUpper();
        if (platform::GetDeviceSetting(section, key, u"\x01none") != first)
            std::abort();
    }
    constexpr int64_t kDefault = -7;
    const int64_t number = platform::NumberSetting(section, key, kDefault, -1000, 1000);
    if (number != kDefault) {
        std::string text = platform::GetDeviceSetting(section, key).Trim().ToUtf8();
        if (number < -1000 || number > 1000 || text.empty())
            std::abort();
        size_t digits = text[0] == '-' ? 1 : 0;
        if (digits == text.size() || text.find_first_not_of("0123456789", digits) != std::string::npos)
            std::abort();
        const size_t first = std::min(text.find_first_not_of('0', digits), text.size() - 1);
        if (std::to_string(number < 0 ? -number : number) != text.substr(first))
            std::abort();
    }
    platform::MaxResultBytes();
    platform::MaxImportValues();
    platform::MaxListingEntries();
    return 0;
}
