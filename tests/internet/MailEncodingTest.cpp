// The transfer encodings of mail parts: the encoder's choice from the content, line
// wrapping, quoted-printable with soft breaks and escapes, base64 lines and the doubling
// of leading dots; outputs are decoded back by Python's quopri and base64 modules.
#include "MailTestSupport.h"

#include "internet/MailMessage.h"

namespace mail_test {
namespace {

using namespace internet;
using internet::mime::ChooseEncoding;
using internet::mime::EncodeContent;

// Runs the named Python module over the encoded bytes. Both ends use the binary buffers, so Python
// does not translate line ends or decode text on the way. A module other than quopri is called
// through b64decode.
std::string Decoded(const char* module, const std::string& encoded)
{
    const std::string script = std::string("import sys, ") + module + "; sys.stdout.buffer.write(" + module +
                               (std::string(module) == "quopri" ? ".decodestring" : ".b64decode") +
                               "(sys.stdin.buffer.read()))";
    return testing_support::RunTool({"python3", "-c", script}, encoded).output;
}

// Passes the length along with the data, so content with zero bytes reaches the encoder whole;
// whether it stops at one is up to the encoding. The encoding finally taken comes back in the last
// argument.
std::string Encode(TransferEncoding encoding, const std::string& content, TransferEncoding& used)
{
    return EncodeContent(encoding, reinterpret_cast<const unsigned char*>(content.data()), content.size(), used);
}

TEST(MailEncoding, ChoiceFollowsTheShareOfPrintableBytesAndTheLineLengths)
{
    struct Case {
        const char* name;
        std::string content;
        TransferEncoding expected;
    };
    const std::string line76(76, 'a');
    // The share is a whole percentage: 100 of 110 bytes is 90.9, taken as 90, which still gives
    // 8bit, while 89 of 100 gives base64. CR and LF must count as printable, or "Hello\r\nWorld"
    // with 10 letters in 12 bytes would fall to 83. The German samples have 11 of 17 bytes (64)
    // and 44 of 46 (95). Only lines closed by a line end are measured, so 200 characters without
    // one stay 7bit.
    const Case cases[] = {
        {"empty", "", Encoding7Bit},
        {"plain text", "Hello\r\nWorld", Encoding7Bit},
        {"100 printable and 10 of 0xFF: share 90", std::string(100, 'a') + std::string(10, '\xFF'), Encoding8Bit},
        {"89 printable in 100", std::string(89, 'a') + std::string(11, '\x01'), EncodingBase64},
        {"lines of exactly 76", line76 + "\r\n" + line76 + "\r\n", Encoding7Bit},
        {"a first line of 77", std::string(77, 'a') + "\r\nshort\r\n", EncodingQuotedPrintable},
        {"a later line of 77", "short\r\n" + std::string(77, 'a') + "\r\n", EncodingQuotedPrintable},
        {"a last line of 200 without line end", std::string(200, 'a'), Encoding7Bit},
        {"short UTF-8 text: share below 90", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln", EncodingBase64},
        {"UTF-8 text with few accents", "Viele liebe Gruesse aus dem sch\xC3\xB6nen Rheinland", Encoding8Bit},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(ChooseEncoding(reinterpret_cast<const unsigned char*>(test.content.data()), test.content.size()),
                  test.expected);
    }
}

TEST(MailEncoding, EncodedOutputsAsATable)
{
    struct Case {
        const char* name;
        TransferEncoding encoding;
        std::string content;
        std::string expected;
    };
    // Forty words of five characters put blanks at positions 75 and 80. The last one that fits is
    // at 75, so the lines are 75, 75 and 50 long, and the blank stays at the end of its line.
    std::string twoHundred;
    for (int word = 0; word < 40; ++word)
        twoHundred += "word ";
    // The only blank is the 90th character, beyond the width, so the cut falls after 76 and leaves
    // 24 for the second line.
    const std::string blankAt90 = std::string(89, 'x') + " " + std::string(10, 'y');
    // A quoted-printable line holds 75 characters plus the "=" of the soft break. After 73
    // characters an escape of three would reach 76, so it moves whole to the next line. In base64,
    // 76 characters carry 57 bytes; the other 43 of 100 make 15 groups, or 60 characters, the last
    // padded with "==". Some literals are split so that a hex escape does not take in the letter
    // after it, and "caf?" "?!" so that no trigraph forms.
    const Case cases[] = {
        {"empty", EncodingAuto, "", ""},
        {"200 characters break after the last blank before the 77th", EncodingAuto, twoHundred,
         twoHundred.substr(0, 75) + "\r\n" + twoHundred.substr(75, 75) + "\r\n" + twoHundred.substr(150)},
        {"a line whose only blank is at 90 breaks after 76", Encoding7Bit, blankAt90,
         blankAt90.substr(0, 76) + "\r\n" + blankAt90.substr(76)},
        {"a lone CR becomes a line end", Encoding7Bit, "a\rb", "a\r\nb"},
        {"7bit loses bytes above 126", Encoding7Bit, "caf\xE9\x7F!", "caf?" "?!"},
        {"7bit ends at a zero byte", Encoding7Bit, std::string("ab\0cd", 5), "ab"},
        {"8bit keeps bytes", Encoding8Bit, "caf\xE9", "caf\xE9"},
        {"quoted-printable escapes the equals sign", EncodingQuotedPrintable, "a=b", "a=3Db"},
        {"quoted-printable escapes a trailing blank", EncodingQuotedPrintable, "end \r\nnext", "end=20\r\nnext"},
        {"quoted-printable ends at a zero byte", EncodingQuotedPrintable, std::string("ab\0cd", 5), "ab"},
        {"quoted-printable breaks 80 characters after 75", EncodingQuotedPrintable, std::string(80, 'q'),
         std::string(75, 'q') + "=\r\n" + std::string(5, 'q')},
        {"quoted-printable never splits an escape", EncodingQuotedPrintable, std::string(73, 'q') + "\xE9" + "zzzz",
         std::string(73, 'q') + "=\r\n=E9zzzz"},
        {"a first line of a dot is doubled", Encoding7Bit, ".\r\nnext", "..\r\nnext"},
        {"a later dot line is doubled", Encoding7Bit, "a\r\n.\r\n.x", "a\r\n..\r\n..x"},
        // A bare LF or CR before a dot line would let a lenient server end the DATA phase
        // there: every line end becomes CR LF first, and the dot behind it is doubled.
        {"7bit: a bare LF before a dot line", Encoding7Bit, "a\n.\r\nMAIL", "a\r\n..\r\nMAIL"},
        {"7bit: a bare CR before a dot line", Encoding7Bit, "a\r.\rb", "a\r\n..\r\nb"},
        {"8bit: a bare LF before a dot line", Encoding8Bit, "caf\xE9\n.\nx", "caf\xE9\r\n..\r\nx"},
        {"quoted-printable: a bare LF before a dot line", EncodingQuotedPrintable, "a\n.\r\n.\rb",
         "a\r\n..\r\n..\r\nb"},
        {"automatic: a bare LF in a short text", EncodingAuto, "x\n.\n", "x\r\n..\r\n"},
        {"CR LF stays one line end", Encoding8Bit, "a\r\n\r\nb\n\rc", "a\r\n\r\nb\r\n\r\nc"},
        // A cut at the width never splits a UTF-8 sequence: it moves before its lead byte.
        {"8bit: a two-byte sequence at the cut", Encoding8Bit, std::string(75, 'A') + "\xC3\xA9" + "b",
         std::string(75, 'A') + "\r\n\xC3\xA9" "b"},
        {"8bit: a three-byte sequence at the cut", Encoding8Bit, std::string(74, 'A') + "\xE2\x9C\x93" + "b",
         std::string(74, 'A') + "\r\n\xE2\x9C\x93" "b"},
        {"8bit: a sequence that ends at the width stays", Encoding8Bit, std::string(74, 'A') + "\xC3\xA9" + "b",
         std::string(74, 'A') + "\xC3\xA9\r\nb"},
        {"8bit: code page bytes keep the full width", Encoding8Bit, std::string(75, 'A') + "\xE9\xE9",
         std::string(75, 'A') + "\xE9\r\n\xE9"},
        {"base64 of 100 bytes is a line of 76 and one of 60", EncodingBase64, std::string(100, '\x01'),
         "AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEB\r\n"
         "AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQ=="},
        {"base64 keeps zero bytes", EncodingBase64, std::string("a\0b", 3), "YQBi"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Needed for the call only: this table compares the output, and the encoding reported back
        // is checked in the round trip below.
        TransferEncoding used = EncodingAuto;
        EXPECT_EQ(Encode(test.encoding, test.content, used), test.expected);
    }
}

TEST(MailEncoding, QuotedPrintableAndBase64DecodeBackToTheContent)
{
    // Comes before the line length checks, so those are skipped as well when Python is missing.
    if (!testing_support::HasTool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    std::string binary;
    // 37 is odd, so the products run through all 256 byte values before they repeat, zero
    // included. Far fewer than 90 in 100 are printable, which leads the automatic choice to
    // base64.
    for (int index = 0; index < 1000; ++index)
        binary += static_cast<char>((index * 37) & 0xFF);
    // The samples keep to what survives the round trip: no zero byte, which would end the output,
    // no bare CR or LF, which would become CR LF, and no dot at a line start, whose doubling
    // quopri does not undo. They do cover blanks and tabs before a line end, and escapes close to
    // the width.
    const std::string contents[] = {
        "caf\xE9 = 100% \t\r\n" + std::string(150, 'x') + " tail \r\n" + std::string(74, 'y') + "\xFF\xFE" + "end",
        std::string(3, '=') + std::string(300, '\x80'),
        "short line\r\n\tindented\twith tabs\t\r\nlast",
    };
    for (const std::string& content : contents) {
        TransferEncoding used = EncodingAuto;
        const std::string encoded = Encode(EncodingQuotedPrintable, content, used);
        size_t start = 0;
        while (start < encoded.size()) {
            const size_t end = encoded.find("\r\n", start);
            // Measures the line without its CR LF but with the "=" of a soft break, hence 76 and
            // not 75. The last line may lack a line end and is measured up to the end of the text.
            EXPECT_LE((end == std::string::npos ? encoded.size() : end) - start, 76u);
            start = end == std::string::npos ? encoded.size() : end + 2;
        }
        EXPECT_EQ(Decoded("quopri", encoded), content);
    }
    TransferEncoding used = EncodingAuto;
    const std::string encoded = Encode(EncodingAuto, binary, used);
    // The variable went in as EncodingAuto, so this also shows that the encoder reports its actual
    // choice and does not hand back the request.
    EXPECT_EQ(used, EncodingBase64);
    EXPECT_EQ(Decoded("base64", encoded), binary);
}

// The bias is in minutes and has the opposite sign; the result is in the hours-and-minutes form of
// the message's zoneOffset. A bias of -330 is 5 hours 30 ahead and gives 530, and -90 gives 130,
// not 90 or 150.
TEST(MailEncoding, ZoneOffsetFromTheBias)
{
    const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {-60, 100}, {-330, 530}, {180, -300}, {300, -500}, {-90, 130}};
    for (const auto& [bias, offset] : cases)
        EXPECT_EQ(ZoneOffsetFromBias(bias), offset) << bias;
}

}  // namespace
}  // namespace mail_test
