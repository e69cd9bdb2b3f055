// Number formatting for the expression evaluator, the print engine, the controls and
// the device commands: one significant-digit conversion, one rounding rule and the
// small padding, root, random and colour helpers around them.
#include "foundation/NumberFormat.h"
#include "platform/TextRules.h"

#include "platform/Time.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The Chart control's series colours, as COLORREF values (0xBBGGRR).
constexpr std::array<COLORREF, 24> kSeriesPalette = {
    0x0000FF, 0x00FF00, 0xFF0000, 0x0080FF, 0x8000FF, 0x00FF80, 0x80FF00, 0xFF0080,
    0xFF8000, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x0040FF, 0x4000FF, 0x00FF40, 0x40FF00,
    0xFF0040, 0xFF4000, 0x00C0FF, 0xC000FF, 0x00FFC0, 0xC0FF00, 0xFF00C0, 0xFFC000,
};

// The value (not negative, finite) as exactly `digits` significant digits, a half in
// the last place rounded up, with the position of the decimal point relative to the
// first digit (value = 0.D x 10^point). Rounding works on the exact decimal expansion.
std::string SignificantDigits(double value, int digits, int& point)
{
    const std::string text = DoubleText(value, 'e', 40);
    std::string mantissa;
    const char* p = text.c_str();
    for (; *p != '\0' && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9')
            mantissa += *p;
    }
    int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    const bool roundUp = mantissa[static_cast<size_t>(digits)] >= '5';
    mantissa.resize(static_cast<size_t>(digits));
    if (roundUp) {
        int i = digits - 1;
        for (; i >= 0 && mantissa[static_cast<size_t>(i)] == '9'; --i)
            mantissa[static_cast<size_t>(i)] = '0';
        if (i >= 0) {
            ++mantissa[static_cast<size_t>(i)];
        } else {
            mantissa.insert(mantissa.begin(), '1');
            mantissa.pop_back();
            ++exponent;
        }
    }
    point = value == 0.0 ? 1 : exponent + 1;
    return mantissa;
}

}  // namespace

double RoundToDecimals(double value, int decimals)
{
    // Past the smallest step a double has (about 5e-324) there is no digit left to round.
    constexpr int kMaxRoundedDecimals = 324;
    if (decimals < 0 || decimals > kMaxRoundedDecimals)
        return value;
    double factor = 1.0;
    for (int i = 0; i < decimals; ++i)
        factor *= 10.0;
    const double scaled = std::fabs(value) * factor;
    // A value too large to scale holds no decimals at that depth either.
    if (!std::isfinite(scaled))
        return value;
    const double magnitude = std::floor(scaled + 0.5 + 1e-9) / factor;
    return value < 0 ? -magnitude : magnitude;
}

CString FormatNumber(double value, int precision, int decimals, bool pad)
{
    if (std::isnan(value))
        return CString(u"NAN");
    if (std::isinf(value))
        return CString(value < 0 ? u"-INF" : u"INF");
    const int p = precision > 15 ? 15 : (precision < 1 ? 1 : precision);
    double v = RoundToDecimals(value, decimals);
    if (std::isnan(v) || std::isinf(v))
        v = value;  // a count of decimals too large to scale by leaves the value as it is
    const bool negative = v < 0;
    if (negative)
        v = -v;

    int k = 0;
    const std::string digits = SignificantDigits(v, p, k);
    std::string text;
    if (k > 0 && p < k) {
        text = digits + "E+" + std::to_string(k - p);
    } else {
        if (k > 0) {
            text = digits.substr(0, static_cast<size_t>(k)) + ".";
            if (decimals > 0)
                text += digits.substr(static_cast<size_t>(k), static_cast<size_t>(decimals));
        } else {
            text = "0." + std::string(static_cast<size_t>(-k), '0');
            if (decimals + k > 0)
                text += digits.substr(0, static_cast<size_t>(decimals + k));
        }
        if (decimals > 0) {
            int removed = 0;
            while (removed < decimals && !text.empty() && text.back() == '0') {
                text.pop_back();
                ++removed;
            }
            if (removed == decimals && !text.empty())
                text.pop_back();
        }
        if (!text.empty() && text.back() == '.')
            text.pop_back();
        if (pad && decimals > 0) {
            size_t dot = text.find('.');
            if (dot == std::string::npos) {
                text += '.';
                dot = text.size() - 1;
            }
            while (text.size() - dot - 1 < static_cast<size_t>(decimals))
                text += '0';
        }
    }
    if (negative)
        text.insert(text.begin(), '-');
    return CString(text);
}

CString NormalizeNumberText(const CString& text)
{
    return FormatNumber(StringToDouble(text), 18, 9, false);
}

CString PadNumberText(const CString& text, int width)
{
    if (width <= 0)
        return CString();
    CString result = text.Right(width);
    if (result.GetLength() < width)
        result = CString(u'0', width - result.GetLength()) + result;
    if (result.Find(u'-', 1) >= 0) {
        result.Remove(u'-');
        result = u'-' + result;
    }
    return result;
}

CString PadNumber(std::int32_t value, int width)
{
    return PadNumberText(IntToString(value), width);
}

CString FitToWidth(const CString& text, int width)
{
    if (text.GetLength() > width)
        return text.Left(width);
    return text + CString(u' ', width - text.GetLength());
}

double NthRoot(double x, int n)
{
    double eps = 0.5;
    while (1.0 + eps / 2.0 != 1.0)
        eps /= 2.0;
    if (x == 0.0)
        return 0.0;
    if (n < 1 || (x < 0 && n % 2 == 0) || std::isnan(x))
        return 0.0;
    double y = 1.0;
    double next = y;
    // Newton's steps shrink a far start by a constant factor, so even extreme values
    // converge well inside this bound; it only guards against endless oscillation.
    for (int step = 0; step < 1000000; ++step) {
        next = ((n - 1) * y + x / std::pow(y, n - 1)) / n;
        if (std::fabs(y - next) < std::fabs(next) * 10 * eps)
            break;
        y = next;
    }
    return next;
}

std::int32_t RandomInRange(std::int32_t low, std::int32_t high)
{
    if (high <= low)
        return low;
    long long draw = platform::Rand() % 32768;
    if (high > 32767)
        draw *= platform::Rand() % 32768;
    const long long span = static_cast<long long>(high) - low + 1;
    return static_cast<std::int32_t>(low + draw % span);
}

CString ColorToString(COLORREF colour)
{
    if (colour == 0)
        return CString(u"000000000");
    return PadNumber(static_cast<std::int32_t>(colour & 0xFF), 3) +
           PadNumber(static_cast<std::int32_t>((colour >> 8) & 0xFF), 3) +
           PadNumber(static_cast<std::int32_t>((colour >> 16) & 0xFF), 3);
}

COLORREF GetSeriesColor(int series, COLORREF excluded)
{
    std::vector<COLORREF> palette(kSeriesPalette.begin(), kSeriesPalette.end());
    for (auto it = palette.begin(); it != palette.end(); ++it) {
        if (*it == (excluded & 0xFFFFFF)) {
            palette.erase(it);
            break;
        }
    }
    const int count = static_cast<int>(palette.size());
    const int index = ((series % count) + count) % count;  // a negative number wraps too
    return palette[static_cast<size_t>(index)];
}
