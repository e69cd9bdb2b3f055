// The PDF417 encoder: segmentation, the three compactions, the size and level choice,
// Reed-Solomon correction over GF(929) and the painting of the module matrix.
#include "symbols/Pdf417Encoder.h"

#include "symbols/Pdf417Patterns.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

// A prime, so the codeword values 0 to 928 form a field and the correction arithmetic can work
// modulo this number.
constexpr int32_t kModulus = 929;
// Two below kMaxCodewords, which leaves room for the smallest correction, level 0 with two
// codewords. The length codeword at index 0 is included in this count.
constexpr int32_t kMaxDataCodewords = 926;
constexpr int32_t kMaxCodewords = 928;
constexpr uint32_t kStartPattern = 130728;  // 17 modules
constexpr uint32_t kStopPattern = 260649;   // 18 modules

constexpr int32_t kLatchText = 900;
constexpr int32_t kLatchByte = 901;
constexpr int32_t kLatchNumeric = 902;
// Also serves as a marker in the value list of TextCompaction. It cannot be mistaken for anything
// else there, since sub-mode values end at 29 and byte values at 255.
constexpr int32_t kShiftByte = 913;
constexpr int32_t kLatchByteSix = 924;

// Text sub-modes, as bits so that one character can belong to several.
constexpr int kUpper = 1;
constexpr int kLower = 2;
constexpr int kMixed = 4;
constexpr int kPunctuation = 8;

// The position of a character is its code value, so the order must not change: "&" is 10 and "^"
// is 24. The values from 25 up are left for the space and the mode switches.
constexpr char kMixedSet[] = "0123456789&\r\t,:#-.$/+%*=^";
// Here too the position is the value. The characters that also stand in the mixed set, such as ","
// at 13 and "*" at 22, have the same position in both, which is why TextValue needs only one
// value.
constexpr char kPunctuationSet[] = ";<>@[\\]_`~!\r\t,:\n-.$/\"|*()?{}'";

struct TextValue {
    int modes = 0;  // sub-modes holding the character; 0 for a byte character
    int32_t value = 0;
};

// The sub-modes and value of a byte; a position past the segment's end belongs to none.
TextValue ValueOf(int c)
{
    if (c >= 'A' && c <= 'Z')
        return {kUpper, c - 'A'};
    if (c >= 'a' && c <= 'z')
        return {kLower, c - 'a'};
    if (c == ' ')
        return {kUpper | kLower | kMixed, 26};
    TextValue result;
    // strchr also finds the closing zero of a string, so without this test a zero byte would pass
    // as a character of both sets.
    if (c != 0) {
        if (const char* p = std::strchr(kMixedSet, c)) {
            result.modes |= kMixed;
            result.value = static_cast<int32_t>(p - kMixedSet);
        }
        // This may overwrite the value found in the mixed set, but with the same number, as shared
        // characters stand at equal positions.
        if (const char* p = std::strchr(kPunctuationSet, c)) {
            result.modes |= kPunctuation;
            result.value = static_cast<int32_t>(p - kPunctuationSet);
        }
    }
    return result;
}

// Each of these bytes belongs to at least one sub-mode, so ValueOf gives them a non-zero mode set.
// Other bytes reach TextCompaction only when BreakString has joined them to a text segment.
bool IsTextByte(uint8_t c) { return (c >= 32 && c <= 126) || c == 13 || c == 9 || c == 10; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The largest level L from 1 to 8 with 2 x 2^L <= room, 0 below 4.
int32_t MaxLevel(int32_t room)
{
    int32_t level = 0;
    // For a room of 40, level 4 needs 32 and fits while level 5 needs 64, so the result is 4.
    // Level 0 is also the answer when not even its two codewords fit, so callers must check that
    // themselves.
    for (int32_t l = 1; l <= 8; ++l)
        if ((2 << l) <= room)
            level = l;
    return level;
}

}  // namespace

// The tables for all nine levels are computed on the first call and kept, so the returned
// reference stays valid. Level 0 gives (x - 3)(x - 9) = x^2 - 12x + 27, stored as 27, 917, since
// -12 is 917 modulo 929.
const std::vector<int32_t>& Pdf417Coefficients(int32_t level)
{
    static const std::array<std::vector<int32_t>, 9> tables = [] {
        std::array<std::vector<int32_t>, 9> result;
        for (int32_t l = 0; l <= 8; ++l) {
            const int32_t k = 2 << l;
            // g(x) = (x - 3)(x - 3^2)...(x - 3^k), lowest coefficient first.
            std::vector<int32_t> g{1};
            int32_t root = 1;
            for (int32_t i = 1; i <= k; ++i) {
                root = root * 3 % kModulus;
                std::vector<int32_t> next(g.size() + 1, 0);
                for (size_t j = 0; j < g.size(); ++j) {
                    // Multiplying by (x - root) moves each coefficient up one place and subtracts
                    // root times it from its own place. The modulus is added before the
                    // subtraction so that no negative remainder arises.
                    next[j + 1] = (next[j + 1] + g[j]) % kModulus;
                    next[j] = (next[j] + kModulus - g[j] * root % kModulus) % kModulus;
                }
                g = std::move(next);
            }
            // ComputeErrorCorrection takes the leading coefficient as 1, so exactly k coefficients
            // remain.
            g.pop_back();  // the leading 1
            result[static_cast<size_t>(l)] = std::move(g);
        }
        return result;
    }();
    return tables[static_cast<size_t>(level < 0 || level > 8 ? 0 : level)];
}

// Cuts the text into segments that cover it in order and without gaps, then merges neighbours
// where switching modes would not pay. The merging passes move only boundaries and kinds, and
// numeric segments from the first pass take no part in them. Ends are exclusive.
std::vector<Pdf417Encoder::Segment> Pdf417Encoder::BreakString() const
{
    const uint8_t* bytes = Bytes();
    std::vector<Segment> segments;
    segments.reserve(20);

    // Runs of 13 digits or more become numeric; the stretches between them alternate
    // text and byte wherever the class changes.
    auto cutStretch = [&](int32_t from, int32_t to) {
        // An empty stretch, as between two positions that are equal, produces no segment.
        int32_t start = from;
        for (int32_t k = from; k < to; ++k) {
            const bool text = IsTextByte(bytes[k]);
            if (k + 1 == to || IsTextByte(bytes[k + 1]) != text) {
                segments.push_back({text ? 'T' : 'B', start, k + 1});
                start = k + 1;
            }
        }
    };
    int32_t stretch = 0;
    // The loop has no step of its own, because a digit run is skipped as a whole. Going on inside
    // a run would measure its tail as a new, shorter run.
    for (int32_t k = 0; k < textLength;) {
        if (!IsDigit(bytes[k])) {
            ++k;
            continue;
        }
        int32_t end = k;
        while (end < textLength && IsDigit(bytes[end]))
            ++end;
        // A run of 12 digits stays part of the surrounding stretch and is cut later as text.
        if (end - k >= 13) {
            cutStretch(stretch, k);
            segments.push_back({'N', k, end});
            stretch = end;
        }
        k = end;
    }
    cutStretch(stretch, textLength);

    // Checks the index, so asking for the neighbour after the last segment is simply false.
    // lengthAt does not check, so it must follow a successful kindAt in each condition.
    auto kindAt = [&](size_t index, char kind) {
        return index < segments.size() && segments[index].kind == kind;
    };
    auto lengthAt = [&](size_t index) { return segments[index].Length(); };

    // A single byte between two text segments of 3 or more together joins them.
    for (size_t k = 0; k < segments.size(); ++k) {
        // In "AB", one byte 0x80, "C" the text lengths add up to 3, so all four become one text
        // segment. TextCompaction then writes the odd byte with a shift instead of leaving and
        // re-entering text mode.
        if (kindAt(k, 'B') && lengthAt(k) == 1 && k > 0 && kindAt(k - 1, 'T') && kindAt(k + 1, 'T') &&
            lengthAt(k - 1) + lengthAt(k + 1) >= 3) {
            segments[k - 1].end = segments[k + 1].end;
            segments.erase(segments.begin() + static_cast<long>(k), segments.begin() + static_cast<long>(k) + 2);
            // The loop's increment wraps this to 0, so the pass starts again: a merged segment may
            // now be long enough for another merge. Each merge shortens the list, so the restarts
            // come to an end.
            k = static_cast<size_t>(-1);
        }
    }
    // A text segment of 5 or more takes in neighbouring text and single bytes.
    for (size_t k = 0; k < segments.size(); ++k) {
        if (!kindAt(k, 'T') || lengthAt(k) < 5)
            continue;
        bool redo = false;
        if (k > 0 && ((kindAt(k - 1, 'B') && lengthAt(k - 1) == 1) || kindAt(k - 1, 'T'))) {
            redo = true;
            segments[k].start = segments[k - 1].start;
            segments.erase(segments.begin() + static_cast<long>(k) - 1);
            // Erasing the previous segment moves the merged one down a place; k follows it so that
            // the test of the next neighbour looks at the right pair.
            --k;
        }
        if ((kindAt(k + 1, 'B') && lengthAt(k + 1) == 1) || kindAt(k + 1, 'T')) {
            redo = true;
            segments[k].end = segments[k + 1].end;
            segments.erase(segments.begin() + static_cast<long>(k) + 1);
        }
        if (redo)
            k = static_cast<size_t>(-1);
    }
    // A byte segment takes in neighbouring bytes and text shorter than 5.
    for (size_t k = 0; k < segments.size(); ++k) {
        if (!kindAt(k, 'B'))
            continue;
        bool redo = false;
        // Text of up to four characters between bytes is cheaper left in byte mode than wrapped in
        // two mode switches.
        if (k > 0 && ((kindAt(k - 1, 'T') && lengthAt(k - 1) < 5) || kindAt(k - 1, 'B'))) {
            redo = true;
            segments[k].start = segments[k - 1].start;
            segments.erase(segments.begin() + static_cast<long>(k) - 1);
            --k;
        }
        if ((kindAt(k + 1, 'T') && lengthAt(k + 1) < 5) || kindAt(k + 1, 'B')) {
            redo = true;
            segments[k].end = segments[k + 1].end;
            segments.erase(segments.begin() + static_cast<long>(k) + 1);
        }
        if (redo)
            k = static_cast<size_t>(-1);
    }
    // One text segment of 8 digits or more is numeric after all.
    if (segments.size() == 1 && segments[0].kind == 'T' && segments[0].Length() >= 8) {
        // This concerns 8 to 12 digits, as longer runs are numeric already. Eight digits take the
        // latch and 3 codewords as numbers, but 5 codewords as text: a switch to mixed, 8 values
        // and one filler make 10 values.
        bool digits = true;
        for (int32_t k = segments[0].start; k < segments[0].end && digits; ++k)
            digits = IsDigit(bytes[k]);
        if (digits)
            segments[0].kind = 'N';
    }
    return segments;
}

// Turns the characters into values 0 to 29 with the needed mode switches, then packs two values
// into each codeword as 30 x first + second. "Ab1" gives 0, 27, 1, 28, 1 and the filler 29, thus
// the codewords 27, 58 and 59. It starts in upper-case mode, which is what a reader assumes at the
// start and after a text latch.
void Pdf417Encoder::TextCompaction(int32_t start, int32_t length)
{
    const uint8_t* bytes = Bytes();
    const int32_t end = start + length;
    // Positions past the segment's end have no modes, so a look-ahead near the end never asks for
    // a latch because of characters of the next segment.
    auto at = [&](int32_t position) { return position < end ? ValueOf(bytes[position]) : TextValue{}; };
    auto nextTwoAre = [&](int32_t position, int mode) {
        return (at(position + 1).modes & mode) != 0 && (at(position + 2).modes & mode) != 0;
    };

    // Values grow with the text (up to three per character), so they live in a list of
    // their own rather than a fixed scratch area.
    std::vector<int32_t> values;
    values.reserve(static_cast<size_t>(length) * 2);
    int32_t shiftedBytes = 0;
    int mode = kUpper;
    for (int32_t k = start; k < end; ++k) {
        const TextValue c = at(k);
        if ((c.modes & mode) != 0) {
            values.push_back(c.value);
            continue;
        }
        if (c.modes == 0) {
            // The shift must begin a pair, since the packing loop looks for it at even places
            // only. In punctuation mode the filler 29 also switches the reader to upper case, so
            // the tracked mode has to follow.
            if (values.size() % 2 != 0) {
                values.push_back(29);
                if (mode == kPunctuation)
                    mode = kUpper;
            }
            values.push_back(kShiftByte);
            values.push_back(bytes[k]);
            ++shiftedBytes;
            continue;
        }
        switch (mode) {
        case kUpper:
        case kLower:
            if (mode == kUpper && (c.modes & kLower) != 0) {
                values.insert(values.end(), {27, c.value});
                mode = kLower;
            } else if (mode == kLower && (c.modes & kUpper) != 0) {
                // A latch from lower to upper costs two values and pays only when more capitals
                // follow. A single capital gets the one-value shift 27 and the mode stays lower.
                if (nextTwoAre(k, kUpper)) {
                    values.insert(values.end(), {28, 28, c.value});
                    mode = kUpper;
                } else {
                    values.insert(values.end(), {27, c.value});
                }
            } else if ((c.modes & kMixed) != 0) {
                // Tested before punctuation, so a character found in both sets, such as a comma,
                // moves to mixed mode.
                values.insert(values.end(), {28, c.value});
                mode = kMixed;
            } else if (nextTwoAre(k, kPunctuation)) {
                // Punctuation can be latched only from mixed mode, so 28 goes there first and 25
                // goes on. The branch below uses 29 instead, which shifts for one character and
                // leaves the mode alone.
                values.insert(values.end(), {28, 25, c.value});
                mode = kPunctuation;
            } else {
                values.insert(values.end(), {29, c.value});
            }
            break;
        case kMixed:
            if ((c.modes & kLower) != 0) {
                values.insert(values.end(), {27, c.value});
                mode = kLower;
            } else if ((c.modes & kUpper) != 0) {
                values.insert(values.end(), {28, c.value});
                mode = kUpper;
            } else if (nextTwoAre(k, kPunctuation)) {
                values.insert(values.end(), {25, c.value});
                mode = kPunctuation;
            } else {
                values.insert(values.end(), {29, c.value});
            }
            break;
        default:  // punctuation: back to upper, and the same character again
            // In punctuation mode 29 is the latch to upper case. Stepping k back processes the
            // character again in upper mode, where some branch accepts it, so the loop cannot
            // hang.
            values.push_back(29);
            mode = kUpper;
            --k;
            break;
        }
    }
    if (values.size() % 2 != 0)
        values.push_back(29);
    const int32_t count = static_cast<int32_t>(values.size());
    // A normal pair gives one codeword, but a shift and its byte give two. Adding 2 per shifted
    // byte before halving corrects this: one shift alone counts (2 + 2) / 2 = 2.
    if (m_next + (count + 2 * shiftedBytes) / 2 > kMaxDataCodewords) {
        error = kPdf417TextTooBig;
        return;
    }
    for (int32_t k = 0; k < count; k += 2) {
        if (values[static_cast<size_t>(k)] == kShiftByte) {
            codewords[m_next++] = kShiftByte;
            codewords[m_next++] = values[static_cast<size_t>(k) + 1];
        } else {
            codewords[m_next++] = 30 * values[static_cast<size_t>(k)] + values[static_cast<size_t>(k) + 1];
        }
    }
}

// Writes groups of up to 44 digits as numbers in base 900. The "1" in front keeps leading zeros:
// "000" becomes 1000 and is written as the two codewords 1 and 100.
void Pdf417Encoder::NumericCompaction(int32_t start, int32_t length)
{
    const int32_t full = length / 44;
    const int32_t rest = length % 44;
    // A full group takes 44 / 3 + 1 = 15 codewords, and a rest of 13 digits takes 5. The sum must
    // agree with the count used for each group below, as it is the only check made before writing.
    const int32_t needed = full * 15 + (rest == 0 ? 0 : rest / 3 + 1);
    if (needed + m_next > kMaxDataCodewords) {
        error = kPdf417TextTooBig;
        return;
    }
    for (int32_t group = start; group < start + length; group += 44) {
        const int32_t digits = std::min<int32_t>(44, start + length - group);
        // "1" followed by the digits, divided by 900 again and again.
        std::vector<int32_t> number{1};
        for (int32_t k = 0; k < digits; ++k)
            number.push_back(Bytes()[group + k] - '0');
        const int32_t count = digits / 3 + 1;
        std::vector<int32_t> out(static_cast<size_t>(count), 0);
        // Long division yields the lowest base-900 digit first, so the output is filled from the
        // back. A remainder is at most 899, so value stays at or below 8999 and each quotient is
        // again one decimal digit.
        for (int32_t c = count - 1; c >= 0; --c) {
            int32_t remainder = 0;
            for (int32_t& digit : number) {
                const int32_t value = remainder * 10 + digit;
                digit = value / 900;
                remainder = value % 900;
            }
            out[static_cast<size_t>(c)] = remainder;
        }
        for (int32_t value : out)
            codewords[m_next++] = value;
    }
}

void Pdf417Encoder::ByteCompaction(int32_t start, int32_t length)
{
    // Each full six bytes save one codeword: 13 bytes need 13 - 2 = 11.
    if (m_next + length - length / 6 > kMaxDataCodewords) {
        error = kPdf417TextTooBig;
        return;
    }
    const uint8_t* bytes = Bytes();
    int32_t k = 0;
    for (; k + 6 <= length; k += 6) {
        uint64_t value = 0;
        // Six bytes make a 48-bit number, which fits in 64 bits and is below 900^5, so five
        // codewords hold it without loss.
        for (int32_t j = 0; j < 6; ++j)
            value = value << 8 | bytes[start + k + j];
        for (int32_t j = 4; j >= 0; --j) {
            codewords[m_next + j] = static_cast<int32_t>(value % 900);
            value /= 900;
        }
        m_next += 5;
    }
    // The last one to five bytes are written one per codeword. Encode has told the reader about
    // them by choosing the other byte latch.
    for (; k < length; ++k)
        codewords[m_next++] = bytes[start + k];
}

// Divides the data, taken as a polynomial, by the level's generator and appends the negated
// remainder. For the single data codeword 1 at level 0 it appends 917 and 27, which are the
// generator's own coefficients.
void Pdf417Encoder::ComputeErrorCorrection(int32_t dataCount)
{
    const int32_t level = errorLevel < 0 || errorLevel > 8 ? 0 : errorLevel;
    const std::vector<int32_t>& a = Pdf417Coefficients(level);
    const int32_t count = 2 << level;
    // The correction is built directly behind the data, so the array must have room for dataCount
    // + count values.
    int32_t* e = codewords + dataCount;
    std::fill(e, e + count, 0);
    for (int32_t k = 0; k < dataCount; ++k) {
        // Both terms are at most 928, so the product with a coefficient below stays far inside 32
        // bits without reducing t first.
        const int32_t t = codewords[k] + e[0];
        for (int32_t j = 0; j < count; ++j) {
            const int32_t following = j + 1 < count ? e[j + 1] : 0;
            // The coefficients are stored lowest first while e[0] is the highest place, hence the
            // reversed index. The added modulus lifts a difference as low as -928 above zero.
            e[j] = (following - t * a[static_cast<size_t>(count - 1 - j)] % kModulus + kModulus) % kModulus;
        }
    }
    // The outer remainder keeps a zero at 0, as 929 would be no valid codeword.
    for (int32_t j = 0; j < count; ++j)
        e[j] = (kModulus - e[j]) % kModulus;
}

void Pdf417Encoder::PaintMatrix()
{
    // Besides 17 modules per data column, a row holds the start, two row indicators of 17 each and
    // the 18 of the stop: 51 + 18 = 69.
    modulesPerRow = 17 * columns + 69;
    // Rounded up to whole bytes: one column has 86 modules and takes 11 bytes.
    const int32_t bytesPerRow = (modulesPerRow - 1) / 8 + 1;
    moduleBitsLength = bytesPerRow * rows;
    moduleBits.assign(static_cast<size_t>(moduleBitsLength), 0);

    size_t bit = 0;
    auto put = [&](uint32_t pattern, int width) {
        // Patterns are written from their highest bit and bytes are filled from 0x80 down, so the
        // leftmost module is the highest bit.
        for (int k = width - 1; k >= 0; --k, ++bit)
            if ((pattern >> k) & 1u)
                moduleBits[bit / 8] |= static_cast<uint8_t>(0x80u >> (bit % 8));
    };
    int32_t next = 0;
    for (int32_t r = 0; r < rows; ++r) {
        // Each row begins on a byte boundary, skipping the unused bits at the end of the row
        // before.
        bit = static_cast<size_t>(bytesPerRow) * 8 * static_cast<size_t>(r);
        // The three pattern sets alternate from row to row, and the indicator base g rises by 30
        // every third row. Over three rows the indicators tell the reader the row count, the
        // column count and the correction level, in a different order on each side. With rows up
        // to 90 they stay at or below 899.
        const int32_t cluster = r % 3;
        const int32_t g = 30 * (r / 3);
        int32_t left = 0;
        int32_t right = 0;
        switch (cluster) {
        case 0:
            left = g + (rows - 1) / 3;
            right = g + columns - 1;
            break;
        case 1:
            left = g + 3 * errorLevel + (rows - 1) % 3;
            right = g + (rows - 1) / 3;
            break;
        default:
            left = g + columns - 1;
            right = g + 3 * errorLevel + (rows - 1) % 3;
            break;
        }
        const uint32_t* patterns = kPdf417Patterns[cluster];
        put(kStartPattern, 17);
        put(patterns[left], 17);
        // Codewords are taken row after row, so Encode must have filled rows x columns of them.
        for (int32_t c = 0; c < columns; ++c)
            put(patterns[codewords[next++]], 17);
        put(patterns[right], 17);
        put(kStopPattern, 18);
    }
    // The padding bits at the row ends are inverted as well.
    if ((options & kPdf417Invert) != 0)
        for (uint8_t& byte : moduleBits)
            byte = static_cast<uint8_t>(~byte);
}

// Runs from text or raw codewords to data codewords, then chooses level and size, pads, adds the
// correction and paints. The public settings are inputs and results at once: textLength, rows,
// columns, errorLevel and aspectRatio may be changed, so a caller that encodes again has to set
// them anew. On an error it returns before painting, and moduleBits keeps its earlier content.
void Pdf417Encoder::Encode()
{
    error = kPdf417Done;
    if ((options & kPdf417RawCodewords) != 0) {
        // Raw input must carry its own count in the first codeword, because the reader takes the
        // data length from there.
        if (codewordCount < 1 || codewordCount > kMaxDataCodewords || codewords[0] != codewordCount) {
            error = kPdf417InvalidParameters;
            return;
        }
        for (int32_t k = 1; k < codewordCount; ++k)
            if (codewords[k] < 0 || codewords[k] >= kModulus) {
                error = kPdf417InvalidParameters;  // no pattern for such a value
                return;
            }
    } else {
        if (text == nullptr) {
            error = kPdf417InvalidParameters;
            return;
        }
        // A negative length means that the text ends at its first zero byte; with a given length
        // it may contain zero bytes.
        if (textLength < 0)
            textLength = static_cast<int32_t>(std::strlen(text));
        if (textLength > kPdf417MaxText) {
            error = kPdf417TextTooBig;
            return;
        }
        // An empty text has no segment and so no codewords to stand for it.
        if (textLength == 0) {
            error = kPdf417InvalidParameters;
            return;
        }
        // Index 0 is kept free for the data count, which is known only after all segments are
        // written.
        m_next = 1;
        const std::vector<Segment> segments = BreakString();
        for (size_t k = 0; k < segments.size() && error == kPdf417Done; ++k) {
            const Segment& segment = segments[k];
            switch (segment.kind) {
            case 'T':
                // A symbol starts in text mode, so the first segment needs no latch if it is text.
                if (k != 0)
                    codewords[m_next++] = kLatchText;
                TextCompaction(segment.start, segment.Length());
                break;
            case 'N':
                codewords[m_next++] = kLatchNumeric;
                NumericCompaction(segment.start, segment.Length());
                break;
            default:
                // The latch tells the reader whether single bytes follow the groups of six: 12
                // bytes use 924, 13 bytes use 901.
                codewords[m_next++] = segment.Length() % 6 == 0 ? kLatchByteSix : kLatchByte;
                ByteCompaction(segment.start, segment.Length());
                break;
            }
        }
        if (error != kPdf417Done)
            return;
        codewordCount = m_next;
        codewords[0] = codewordCount;
    }

    if ((options & kPdf417UseErrorLevel) == 0) {
        // The suggested level grows with the data, but the symbol limit can force it down: 900
        // codewords suggest level 5, yet only 28 places are left and level 3 with 16 is the
        // highest that fits.
        errorLevel = codewordCount < 41 ? 2 : codewordCount < 161 ? 3 : codewordCount < 321 ? 4 : 5;
        errorLevel = std::min(errorLevel, MaxLevel(kMaxCodewords - codewordCount));
    } else {
        errorLevel = std::max(errorLevel, 0);
        errorLevel = std::min(errorLevel, MaxLevel(kMaxCodewords - codewordCount));
    }
    columns = std::clamp(columns, 1, 30);
    rows = std::clamp(rows, 3, 90);
    const int32_t needed = codewordCount + (2 << errorLevel);

    // Both shapes hold exactly 928 codewords, one wide and one tall; the columns wanted so far
    // decide between them.
    auto largest = [&] {
        if (columns > 21) {
            columns = 29;
            rows = 32;
        } else {
            columns = 16;
            rows = 58;
        }
    };
    auto byRows = [&] {
        // Division rounded up: 100 codewords in 30 rows need 4 columns. When more than 30 columns
        // would be needed, the row count gives way.
        columns = (needed - 1) / rows + 1;
        if (columns > 30) {
            columns = 30;
            rows = (needed - 1) / 30 + 1;
        }
    };
    auto byColumns = [&] {
        rows = std::max((needed - 1) / columns + 1, 3);
        if (rows > 90) {
            rows = 90;
            columns = (needed - 1) / 90 + 1;
        }
    };
    bool fixed = false;
    if ((options & kPdf417FixedSize) != 0) {
        if (columns * rows > kMaxCodewords)
            largest();
        // A fixed size is kept only when everything fits. Otherwise it is treated like a fixed
        // column count and the rows are recalculated.
        fixed = std::min(columns * rows, kMaxCodewords) >= needed;
    }
    if (!fixed) {
        if ((options & kPdf417FixedRows) != 0) {
            byRows();
        } else if ((options & (kPdf417FixedSize | kPdf417FixedColumns)) != 0) {
            byColumns();
        } else {
            aspectRatio = std::clamp(aspectRatio, 0.001f, 1000.0f);
            // Finds the columns c for which the height, needed x rowHeight / c, suits the wanted
            // ratio of height to width. This is the positive root of 17 x aspectRatio x c^2 + b x
            // c = needed x rowHeight. With 100 codewords, ratio 0.5 and row height 3, b is 32.5,
            // the root about 106.1 and c about 4.3, giving 4 columns and then 25 rows.
            const float b = 73 * aspectRatio - 4;
            const float product = 68 * static_cast<float>(needed) * aspectRatio * rowHeight;
            const float divisor = 34 * aspectRatio;
            const double root = std::sqrt(static_cast<double>(b) * b + product);
            columns = static_cast<int32_t>((-b + root) / divisor + 0.5);
            columns = std::clamp(columns, 1, 30);
            byColumns();
        }
        // Rounding up to full rows can pass the limit: 30 columns by 32 rows would be 960, so one
        // of the largest shapes replaces it.
        if (columns * rows > kMaxCodewords)
            largest();
    }
    const int32_t capacity = std::min(columns * rows, kMaxCodewords);

    // The level is chosen again from the space really left, so it may differ from the one used for
    // sizing. With a capacity of 108 and 90 data codewords, 18 places remain, level 3 takes 16 and
    // two are padded.
    errorLevel = MaxLevel(capacity - codewordCount);
    const int32_t correction = 2 << errorLevel;
    // A data count that leaves no room for the least correction has no symbol; the
    // compactions keep the data below that, this holds raw codewords to it too.
    if (capacity - correction < codewordCount) {
        // MaxLevel returns 0 even for a room below 2, so this comparison is what catches a symbol
        // that is too full.
        error = kPdf417TextTooBig;
        return;
    }
    // A repeated text latch carries no characters, so it can fill the gap without changing what is
    // read.
    for (int32_t k = codewordCount; k < capacity - correction; ++k)
        codewords[k] = kLatchText;
    codewordCount = capacity - correction;
    // The count includes the padding and is itself covered by the correction, so it must be final
    // before the next call.
    codewords[0] = codewordCount;
    ComputeErrorCorrection(codewordCount);
    // From here on the count means all codewords, data and correction together.
    codewordCount = capacity;
    PaintMatrix();
}
