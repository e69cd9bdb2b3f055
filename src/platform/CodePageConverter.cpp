// The host's iconv behind CodePageToString: one converter opened per call (conversions
// are rare: mail header words), the output read as UTF-16 little-endian.
#include "platform/CodePageConverter.h"

#include <iconv.h>

#include <cerrno>
#include <string>

namespace platform {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The converter's name of a code page, empty for one it is not given under.
std::string ConverterName(int codePage)
{
    switch (codePage) {
    case 65001: return "UTF-8";
    case 65000: return "UTF-7";
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 38598: return "ISO-8859-8";  // the logical-order form has the same bytes
    default: break;
    }
    if (codePage >= 28591 && codePage <= 28606 && codePage != 28602)
        return "ISO-8859-" + std::to_string(codePage - 28590);
    if (codePage > 0 && codePage < 28591)
        return "CP" + std::to_string(codePage);  // the Windows and DOS code pages
    return {};
}

class Converter {
public:
    explicit Converter(const std::string& from) : m_handle(iconv_open("UTF-16LE", from.c_str())) {}
    ~Converter()
    {
        if (Valid())
            iconv_close(m_handle);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool Valid() const { return m_handle != reinterpret_cast<iconv_t>(-1); }
    iconv_t Handle() const { return m_handle; }

private:
    iconv_t m_handle;
};

void AppendUnits(std::u16string& units, const char* bytes, size_t count)
{
    for (size_t index = 0; index + 1 < count; index += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[index]) |
                                       static_cast<unsigned char>(bytes[index + 1]) << 8);
}

}  // namespace

bool CodePageToString(int codePage, std::string_view bytes, CString& text)
{
    const std::string name = ConverterName(codePage);
    if (name.empty())
        return false;
    Converter converter(name);
    if (!converter.Valid())
        return false;
    std::u16string units;
    units.reserve(bytes.size());
    std::string input(bytes);
    char* in = input.data();
    size_t inLeft = input.size();
    char buffer[1024];
    for (;;) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        const size_t result = inLeft > 0 ? iconv(converter.Handle(), &in, &inLeft, &out, &outLeft)
                                         : iconv(converter.Handle(), nullptr, nullptr, &out, &outLeft);
        const int error = errno;
        AppendUnits(units, buffer, sizeof buffer - outLeft);
        if (result != static_cast<size_t>(-1)) {
            if (inLeft == 0 && out == buffer)
                break;  // flushed, nothing more to come
            continue;
        }
        if (error == E2BIG)
            continue;
        // A byte that is not valid here, or a sequence cut off at the end: one
        // replacement character, then on with the next byte.
        units += kReplacement;
        if (error == EINVAL || inLeft == 0)
            break;
        ++in;
        --inLeft;
    }
    text = CString(std::move(units));
    return true;
}

}  // namespace platform
