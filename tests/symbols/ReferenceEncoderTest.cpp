// zint as a reference encoder: its module rows (--dump) equal, bit for bit, the symbols
// that the classes draw with one pixel per module and zint's wide-to-narrow ratios.
#include "SymbolTestSupport.h"

#include "support/Tools.h"
#include "platform/TextRules.h"

#include <gtest/gtest.h>

namespace {

using namespace symbol_tests;
using testing_support::HasTool;
using testing_support::RunTool;

// zint's dump as "b" and "s" per module: hexadecimal groups, a last group of fewer
// modules filled with spaces on the right; trailing spaces cut.
std::string ZintModules(const std::string& dump)
{
    std::string modules;
    for (const char c : dump) {
        if (!IsAsciiHexDigit(c))
            continue;
        const int value = std::stoi(std::string(1, c), nullptr, 16);
        for (int bit = 3; bit >= 0; --bit)
            modules += (value >> bit & 1) != 0 ? 'b' : 's';
    }
    return modules.substr(0, modules.find_last_of('b') + 1);
}

struct ReferenceCase {
    Symbology symbology;
    const char16_t* data;
    double ratio;          // zint's wide-to-narrow ratio of the symbology
    const char* zintType;  // zint's symbology number
    const char* zintData;
};

TEST(ReferenceEncoder, ModuleRowsEqualZints)
{
    if (!HasTool("zint"))
        GTEST_SKIP() << "zint is not installed";
    const ReferenceCase cases[] = {
        {Symbology::Ean13, u"123456789012", 3.0, "13", "123456789012"},
        {Symbology::Ean13, u"000000000000", 3.0, "13", "000000000000"},
        {Symbology::Ean13, u"978014300723", 3.0, "13", "978014300723"},
        {Symbology::Interleaved2of5, u"1234", 3.0, "3", "1234"},
        {Symbology::Interleaved2of5, u"9876543210", 3.0, "3", "9876543210"},
        {Symbology::Code39, u"CODE-39", 2.0, "8", "CODE-39"},
        // Full ASCII writes "$", "/", "+" and "%" as pairs too: zint's extended Code 39.
        {Symbology::Code39, u"CODE-39 $/+%", 2.0, "9", "CODE-39 $/+%"},
        {Symbology::Code39, u"Full ASCII: a+b", 2.0, "9", "Full ASCII: a+b"},
        {Symbology::Code93, u"TEST93", 3.0, "25", "TEST93"},
        {Symbology::Code93, u"Full ascii: a+b", 3.0, "25", "Full ascii: a+b"},
        {Symbology::Codabar, u"A40156B", 2.0, "18", "A40156B"},
        {Symbology::Codabar, u"C-$:/.+D", 2.0, "18", "C-$:/.+D"},
        // Where both choose the same code sets (zint keeps "AB12" in set B throughout).
        {Symbology::Code128, u"ABC1234567890", 3.0, "20", "ABC1234567890"},
        {Symbology::Code128, u"Hello, World!", 3.0, "20", "Hello, World!"},
        {Symbology::Code128, u"123456", 3.0, "20", "123456"},
    };
    for (const ReferenceCase& c : cases) {
        SCOPED_TRACE(CString(c.data).ToUtf8());
        Geometry geometry;
        geometry.ratio = c.ratio;
        const DrawnSymbol drawn = Draw(c.symbology, c.data, geometry);
        ASSERT_NE(drawn.image, nullptr);
        std::string ours = PixelRow(*drawn.image, 0);
        ours = ours.substr(0, ours.find_last_of('b') + 1);
        const auto zint = RunTool({"zint", "--dump", "-b", c.zintType, "-d", c.zintData});
        ASSERT_EQ(zint.exitCode, 0);
        EXPECT_EQ(ours, ZintModules(zint.output));
    }
}

}  // namespace
