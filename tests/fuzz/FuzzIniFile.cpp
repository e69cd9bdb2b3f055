// Fuzz target: settings (INI) files in UTF-16 or in the 8-bit code page. Reading any file
// ends, and a refused write leaves the file byte for byte as it was.
#include "FuzzSupport.h"

#include "foundation/IniFile.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::DeviceRoot& root = fuzzing::DeviceRoot::Get();
    FuzzedDataProvider input(data, size);
    const CString section = fuzzing::TakeText(input, 24);
    const CString key = fuzzing::TakeText(input, 24);
    const CString value = fuzzing::TakeText(input, 48);
    const std::vector<uint8_t> file = input.ConsumeRemainingBytes<uint8_t>();
    const CString path = root.Write("settings.ini", file.data(), file.size());

    IniFile ini;
    ini.SetFileName(path);
    ini.GetString(section, key, u"none");

    // Every line of the file, as the line reader gives them.
    IniFile lines;
    if (lines.OpenRead(path) != 0) {
        size_t units = 0;
        for (int guard = 0; guard <= static_cast<int>(file.size()) + 1; ++guard) {
            const CString line = lines.ReadLine();
            units += static_cast<size_t>(line.GetLength());
            if (units > file.size())
                std::abort();  // more text than the file holds
        }
    }

    if (ini.WriteString(section, key, value) == 1) {
        ini.GetString(section, key, u"none");
    } else if (ReadAll(root.Path() / "settings.ini") != std::string(file.begin(), file.end())) {
        std::abort();  // a refused write changed the file
    }
    return 0;
}
