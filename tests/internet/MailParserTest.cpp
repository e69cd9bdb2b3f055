// The analysis of raw messages as tables: header fields at line starts, encoded words
// and their charsets, quoted-printable and base64 bodies, the multipart walk and the
// names attachments are written under; and the socket error texts.
#include "MailTestSupport.h"

#include "foundation/Base64.h"
#include "internet/MailParser.h"
#include "internet/SocketErrors.h"
#include "support/DeviceFolder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace mail_test {
namespace {

using namespace internet::mail_parser;

TEST(MailParser, HeaderValuesAndEncodedWords)
{
    struct Case {
        const char* name;
        std::string message;
        const char16_t* field;
        CString expected;
    };
    const Case cases[] = {
        {"iso-8859-1 Q word", "Subject: =?iso-8859-1?Q?Caf=E9_au_lait?=\r\n\r\n", u"Subject:", CString(u"Caf\u00E9 au lait")},
        {"UTF-8 in capitals, B", "Subject: =?UTF-8?B?R3LDvMOfZQ==?=\r\n\r\n", u"Subject:", CString(u"Gr\u00FC\u00DFe")},
        {"b in lower case stays", "Subject: =?UTF-8?b?R3LDvMOfZQ==?=\r\n\r\n", u"Subject:", u" =?UTF-8?b?R3LDvMOfZQ==?="},
        {"two words stay", "Subject: =?UTF-8?B?QQ==?= =?UTF-8?B?Qg==?=\r\n\r\n", u"Subject:",
         u" =?UTF-8?B?QQ==?= =?UTF-8?B?Qg==?="},
        {"text before a word stays", "Subject: Re: =?UTF-8?B?QQ==?=\r\n\r\n", u"Subject:", u" Re: =?UTF-8?B?QQ==?="},
        {"name and address unchanged", "From: Ann <ann@x.test>\r\n\r\n", u"From:", u" Ann <ann@x.test>"},
        {"encoded name with address unchanged", "From: =?UTF-8?B?QQ==?= <a@x.test>\r\n\r\n", u"From:",
         u" =?UTF-8?B?QQ==?= <a@x.test>"},
        {"only at a line start", "X-From: no\r\nFrom: yes\r\n\r\n", u"From:", u" yes"},
        {"the first line wins, body included", "Subject: one\r\n\r\nSubject: two\r\n", u"Subject:", u" one"},
        {"a missing field is empty", "A: b\r\n\r\n", u"Date:", u""},
        {"UTF-8 value bytes", "Subject: Gr\xC3\xBC\xC3\x9F" "e\r\n", u"Subject:", CString(u" Gr\u00FC\u00DFe")},
        // Every charset of the table goes through the host's converter (the expected
        // texts are what Python's email.header.decode_header makes of the same words).
        {"ISO-8859-2, Q", "Subject: =?ISO-8859-2?Q?=AElu=BBou=E8k=FD_k=F9=F2?=\r\n", u"Subject:",
         CString(u"\u017Dlu\u0165ou\u010Dk\u00FD k\u016F\u0148")},
        {"Windows-1251, Q", "Subject: =?windows-1251?Q?=CF=F0=E8=E2=E5=F2?=\r\n", u"Subject:",
         CString(u"\u041F\u0440\u0438\u0432\u0435\u0442")},
        {"UTF-7, B", "Subject: =?UTF-7?B?R3IrQVB3QTN3LWUgK0p4TS0=?=\r\n", u"Subject:",
         CString(u"Gr\u00FC\u00DFe \u2713")},
        {"Windows-1250, Q", "Subject: =?windows-1250?Q?=A3=F3d=9F?=\r\n", u"Subject:",
         CString(u"\u0141\u00F3d\u017A")},
        {"ISO-8859-15, Q", "Subject: =?iso-8859-15?Q?=A4_5?=\r\n", u"Subject:", CString(u"\u20AC 5")},
        {"ISO-8859-7, B", "Subject: =?iso-8859-7?B?xevr3OTh?=\r\n", u"Subject:",
         CString(u"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1")},
        {"a byte Windows-1251 does not have", "Subject: =?windows-1251?Q?a=98b?=\r\n", u"Subject:",
         CString(u"a\uFFFDb")},
        // A charset of no rule is read in the system code page; an ISO-8859 number beyond
        // every code page (it overflowed the code page sum) and a Windows code page the
        // host has no converter for leave the word as it came.
        {"a charset of no rule", "Subject: =?x-none?Q?caf=E9=80?=\r\n", u"Subject:", CString(u"caf\u00E9\u20AC")},
        {"a huge ISO-8859 number stays", "Subject: =?iso-8859-4444444444444444444444444444444-?Q?a?=\r\n", u"Subject:",
         u" =?iso-8859-4444444444444444444444444444444-?Q?a?="},
        {"a Windows code page that does not exist stays", "Subject: =?windows-99999?Q?a?=\r\n", u"Subject:",
         u" =?windows-99999?Q?a?="},
        {"a value longer than 1024 bytes is not cut", "Subject: " + std::string(3000, 'a') + "\r\n", u"Subject:",
         u" " + CString(std::string(3000, 'a'))},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(GetHeaderField(test.field, test.message), test.expected);
    }
}

// A UTF-8 Q word longer than the blocks its bytes become text in: a sequence cut by a
// block's end, whole or broken, reads as it would in one piece (the expected text is the
// one conversion of all the bytes), in the word's field and in its own decoding.
TEST(MailParser, LongUtf8QWordsReadAsOneAcrossBlocks)
{
    const auto escaped = [](std::string_view bytes) {
        std::string text;
        for (const char byte : bytes) {
            char escape[4];
            std::snprintf(escape, sizeof escape, "=%02X", static_cast<unsigned char>(byte));
            text += escape;
        }
        return text;
    };
    const char* sequences[] = {"\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC3\xA9", "\xE0\x80", "\xC3" "a",
                               "\x80\x80", "\xF0\x9F\x98" "b", "\xED\xA0\x80"};
    for (const char* sequence : sequences) {
        for (size_t before = 1; before <= 5; ++before) {
            const std::string lead(64 * 1024 - before, 'a');
            const std::string bytes = lead + sequence + "z";
            SCOPED_TRACE(escaped(sequence) + " " + std::to_string(before));
            const std::string word = "=?utf-8?Q?" + lead + escaped(std::string(sequence) + "z") + "?=";
            const CString expected = CString::FromUtf8(bytes);
            EXPECT_EQ(GetHeaderField(u"Subject:", "Subject: " + word + "\r\n\r\n"), expected);
            EXPECT_EQ(DecodeEncodedWord(CString::FromUtf8(word)), expected);
        }
    }
}

// A B word longer than the blocks it is decoded in: padding at a block's end, "=" within
// the text, a last group cut short and a UTF-8 sequence across blocks give the bytes of
// one decoding of the whole word (by the foundation's decoder), as UTF-8 and as Latin-1.
TEST(MailParser, LongBWordsReadAsOneAcrossBlocks)
{
    const char* tails[] = {"QQ==QUFB", "w6k=", "w6nDqQ==", "====QUFB", "w6", "=AAAQUFB", "AB=CQUFB", "8J+YgA", "8J+Y"};
    for (const char* tail : tails) {
        for (size_t before = 0; before <= 8; ++before) {
            const std::string characters = std::string(64 * 1024 - before, 'w') + tail;
            SCOPED_TRACE(std::string(tail) + " " + std::to_string(before));
            Base64 whole;
            whole.Decode(characters.data(), static_cast<int>(characters.size()), false);
            const std::string bytes(reinterpret_cast<const char*>(whole.GetDecodedData()),
                                    static_cast<size_t>(whole.GetDecodedLength()));
            std::u16string latin1(bytes.begin(), bytes.end());
            for (char16_t& unit : latin1)
                unit &= 0xFF;
            EXPECT_EQ(GetHeaderField(u"Subject:", "Subject: =?utf-8?B?" + characters + "?=\r\n"),
                      CString::FromUtf8(bytes));
            EXPECT_EQ(GetHeaderField(u"Subject:", "Subject: =?iso-8859-1?B?" + characters + "?=\r\n"),
                      CString(latin1));
            EXPECT_EQ(DecodeEncodedWord(CString::FromUtf8("=?utf-8?B?" + characters + "?=")), CString::FromUtf8(bytes));
        }
    }
}

// A base64 body longer than the pieces it is decoded in (4 MiB of the alphabet's
// characters, line ends skipped): padding at a piece's end, "=" within the text, a last
// group cut short and characters to skip after the last group give the bytes of one
// decoding of the whole body.
TEST(MailParser, LongBase64BodiesReadAsOneAcrossPieces)
{
    const char* tails[] = {"QQ==", "QQ==\r\n\r\n", "====QUFB", "w6", "AB=CQUFB", "w6k=\r\n"};
    constexpr size_t kPiece = size_t{4} << 20;
    for (const char* tail : tails) {
        for (const size_t before : {size_t{0}, size_t{1}, size_t{2}, size_t{4}, size_t{5}}) {
            SCOPED_TRACE(std::string(tail) + " " + std::to_string(before));
            std::string characters;
            characters.reserve(kPiece + kPiece / 38 + 16);
            for (size_t index = 0; index < kPiece - before; ++index) {
                characters += static_cast<char>('A' + index % 26);
                if (index % 76 == 75)
                    characters += "\r\n";
            }
            characters += tail;
            Base64 whole;
            whole.Decode(characters.data(), static_cast<int>(characters.size()), true);
            const std::string bytes(reinterpret_cast<const char*>(whole.GetDecodedData()),
                                    static_cast<size_t>(whole.GetDecodedLength()));
            MailContent content;
            AnalyseMessage("Content-Transfer-Encoding: base64\r\n\r\n" + characters, false, u"", content);
            ASSERT_EQ(static_cast<size_t>(content.body.GetLength()), bytes.size());
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), content.body.GetString(),
                                   [](char byte, char16_t unit) { return static_cast<unsigned char>(byte) == unit; }));
        }
    }
}

TEST(MailParser, CharsetNamesGiveTheirCodePages)
{
    const std::pair<const char16_t*, int> cases[] = {
        {u"utf8", 65001},          {u"UTF-8", 65001},      {u"utf-7", 65000},      {u"windows-1252", 1252},
        {u"iso-8859-8-i", 38598},  {u"ISO-8859-1", 28591}, {u"iso-8859-15", 28605}, {u"koi8-r", 0},
        {u"iso-8859-4444444444444444444444444444444-", kNoCodePage}, {u"iso-8859-99999", kNoCodePage},
    };
    for (const auto& [name, codePage] : cases)
        EXPECT_EQ(CodePageOfCharset(name), codePage) << CString(name).ToUtf8();
}

TEST(MailParser, QuotedPrintableDecodesUpperCaseEscapesAndSoftBreaks)
{
    EXPECT_EQ(DecodeQuotedPrintable(u"caf=C3=A9 =\r\nend", false), CString(u"caf\u00C3\u00A9 end"));
    EXPECT_EQ(DecodeQuotedPrintable(u"=c3", false), u"=c3");
    EXPECT_EQ(DecodeQuotedPrintable(u"a=3D=3D_b", true), u"a== b");
    EXPECT_EQ(DecodeQuotedPrintable(u"tail=", false), u"tail=");
    // A decoded "=" never starts an escape; the unit after a soft break may.
    EXPECT_EQ(DecodeQuotedPrintable(u"=3D41", false), u"=41");
    EXPECT_EQ(DecodeQuotedPrintable(u"=\r\n=41", false), u"A");
    EXPECT_EQ(DecodeQuotedPrintable(u"==\r\n41", false), u"=41");
    EXPECT_EQ(DecodeQuotedPrintable(u"=4", false), u"=4");
}

TEST(MailParser, BodiesAndTheMultipartWalk)
{
    struct Case {
        const char* name;
        std::string message;
        CString body;
        CString list;
    };
    const std::string twoAttachments =
        "Content-Type: multipart/mixed;\r\n boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: text/plain\r\n\r\ntext"
        "\r\n--b1\r\nContent-Disposition: attachment; filename=\"a.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\nQQ=="
        "\r\n--b1\r\nContent-Disposition: attachment; filename=b.txt\r\n\r\nB\r\n--b1--\r\n";
    const Case cases[] = {
        {"single part", "Subject: s\r\n\r\nline 1\r\nline 2\r\n", u"line 1\r\nline 2\r\n", u""},
        {"single part base64 keeps bytes", "Content-Transfer-Encoding: base64\r\n\r\nw6k=\r\n", CString(u"\u00C3\u00A9"), u""},
        {"single part quoted-printable", "Content-Transfer-Encoding: quoted-printable\r\n\r\na=3Db", u"a=b", u""},
        {"no blank line gives no body", "Subject: s\r\n", u"", u""},
        {"multipart without a boundary is single part", "Content-Type: multipart/mixed\r\n\r\nplain", u"plain", u""},
        {"two attachments are listed in order", twoAttachments, u"text", u"a.pdf;b.txt"},
        {"text and html alternatives are joined",
         "Content-Type: multipart/alternative; boundary=x\r\n\r\n--x\r\nContent-Type: text/plain\r\n\r\nA"
         "\r\n--x\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: base64\r\n\r\nPGI+Qjwv\r\nYj4=\r\n--x--\r\n",
         u"A<b>B</b>", u""},
        // Regression: a text part without a transfer encoding took the base64 of the
        // attachment after it and came out as garbage.
        {"a part's encoding is its own",
         "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\nbody text"
         "\r\n--B\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"x\"\r\n\r\naGk=\r\n--B--\r\n",
         u"body text", u"x"},
        {"a name without a usable base is listed as given",
         "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\nContent-Disposition: attachment; filename=\"..\"\r\n\r\nx"
         "\r\n--B--\r\n",
         u"", u".."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        MailContent content;
        AnalyseMessage(test.message, true, u"", content);
        EXPECT_EQ(content.body, test.body);
        EXPECT_EQ(content.attachmentList, test.list);
    }
}

TEST(MailParser, AttachmentsAreWrittenUnderTheirBaseNamesOnly)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"report.pdf", u"report.pdf"}, {u"..\\..\\x", u"x"},   {u"../a/b.txt", u"b.txt"}, {u"C:\\dir\\f.pdf", u"f.pdf"},
        {u"..", u""},                   {u"", u""},             {u"dir\\", u""},          {u"a\x01" u"b", u""},
    };
    for (const auto& [name, written] : cases)
        EXPECT_EQ(AttachmentFileName(name), written) << CString(name).ToUtf8();
}

// The attachment folder's names are read once per message: a name that differs only in
// case from a file already there, or from an attachment saved earlier in the same
// message, replaces that file under its spelling on disk; a folder that does not exist
// saves nothing and still lists every name.
TEST(MailParser, AttachmentsFindFilesOfTheSameNameInAnyCase)
{
    DeviceFolder device;
    std::filesystem::create_directories(device.Path() / "in");
    std::ofstream(device.Path() / "in" / "Old.TXT", std::ios::binary) << "before";
    const std::string message =
        "Subject: files\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
        "\r\n--B\r\nContent-Disposition: attachment; filename=\"Same.txt\"\r\n\r\nfirst"
        "\r\n--B\r\nContent-Disposition: attachment; filename=\"SAME.TXT\"\r\n\r\nsecond"
        "\r\n--B\r\nContent-Disposition: attachment; filename=\"old.txt\"\r\n\r\nafter"
        "\r\n--B--\r\n";
    MailContent content;
    AnalyseMessage(message, true, u"\\in", content);
    EXPECT_EQ(content.attachmentList, u"Same.txt;SAME.TXT;old.txt");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(device.Path() / "in"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Old.TXT", "Same.txt"}));
    EXPECT_EQ(testing_support::ReadBytes(device.Path() / "in" / "Same.txt"), "second");
    EXPECT_EQ(testing_support::ReadBytes(device.Path() / "in" / "Old.TXT"), "after");

    MailContent missing;
    AnalyseMessage(message, true, u"\\none", missing);
    EXPECT_EQ(missing.attachmentList, u"Same.txt;SAME.TXT;old.txt");
    EXPECT_FALSE(std::filesystem::exists(device.Path() / "none"));
}

TEST(SocketErrors, TextsOfTheTablesAndOfUnlistedCodes)
{
    using internet::SocketErrorText;
    using internet::SocketStep;
    EXPECT_EQ(SocketErrorText(SocketStep::Connect, 10061), u"Error connecting socket!\r\nThe attempt to connect was forcefully rejected!");
    EXPECT_EQ(SocketErrorText(SocketStep::Connect, 10053), u"Error connecting socket!\r\n(10053).");
    EXPECT_EQ(SocketErrorText(SocketStep::Connect, 10060),
              u"Error connecting socket!\r\nAn attempt to connect timed out without establishing a connection.!");
    EXPECT_EQ(SocketErrorText(SocketStep::Connect, 10093),
              u"Error connecting socket!\r\nA successful WSAStartup call must occur before using the connect function!");
    EXPECT_EQ(SocketErrorText(SocketStep::Create, 10093),
              u"Error creating socket!\r\nA successful WSAStartup call must occur before using the socket function!");
    EXPECT_EQ(SocketErrorText(SocketStep::Create, 10024), u"Error creating socket!\r\nNo more socket descriptors are available!");
    EXPECT_EQ(SocketErrorText(SocketStep::SecureOption, 10042),
              u"Error creating socket!\r\nThe option is unknown or unsupported for the specified provider or the socket!");
    EXPECT_EQ(SocketErrorText(SocketStep::SecureIoctl, 10035),
              u"Error creating socket!\r\nThe socket is marked as nonblocking and the requested operation would block!");
    EXPECT_EQ(SocketErrorText(SocketStep::SecureIoctl, -5), u"Error creating socket!\r\n(-5).");
}

}  // namespace
}  // namespace mail_test
