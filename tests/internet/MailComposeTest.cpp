// The composition of a mail message: the header block and its order, the Date header,
// the multipart shapes (single part, alternative, mixed with a nested alternative, a
// lone attachment), attachment types from the registry and names, read back by Python's
// email package where a reader's view matters.
#include "MailTestSupport.h"

#include "internet/MailMessage.h"
#include "platform/Registry.h"

namespace mail_test {
namespace {

using namespace internet;

class MailComposeTest : public ::testing::Test {
protected:
    // Gives the message the tests start from: it has no body part, attachment or message ID, so
    // each test adds what its shape needs.
    MailMessage Message()
    {
        MailMessage message;
        // The third value is the weekday, 6 for Saturday counted from Sunday as 0, and the fourth
        // is the day. The tests expect "Sat, 5 Dec 2026 9:05:07", with no leading zero on day or
        // hour.
        message.createdAt = platform::SystemTime{2026, 12, 6, 5, 9, 5, 7, 0};
        // Hours times 100 plus minutes, with a sign: 200 is two hours and is written as +0200.
        message.zoneOffset = 200;
        message.senderName = u"Dev";
        message.senderAddress = u"dev@example.test";
        message.subject = u"Subject";
        message.toList.push_back(MailRecipient(u"a@example.test", u"A"));
        message.toList.push_back(MailRecipient(u"b@example.test", u""));
        return message;
    }

    // Takes the message by reference because composing leaves headers in it, which the test of a
    // second composition relies on.
    std::string Compose(MailMessage& message)
    {
        std::string text;
        CString error;
        // EXPECT_TRUE, because ASSERT_TRUE cannot be used in a function that returns a value.
        // After a failure the caller goes on with whatever the text holds.
        EXPECT_TRUE(message.Compose(text, error)) << error.ToUtf8();
        return text;
    }

    // GoogleTest builds a new fixture object for each test, so this member is not shared between
    // tests.
    DeviceFolder folder;
};

std::vector<std::string> HeaderNames(const std::string& text)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        // A line end right at the start is the blank line that closes the header block, so nothing
        // from the body or its parts is listed. A last line without a line end is left out too.
        if (end == start || end == std::string::npos)
            break;
        // A line that starts with a tab continues the field above it, like the second recipient of
        // To, and gives no name.
        if (text[start] != '\t')
            names.push_back(text.substr(start, text.find(':', start) - start));
        start = end + 2;
    }
    return names;
}

TEST_F(MailComposeTest, OneBodyPartContinuesTheHeaderBlockInItsOrder)
{
    MailMessage message = Message();
    // A null type is expected to become text/plain, and the automatic choice gives 7bit for five
    // ASCII letters.
    message.AddBodyPart(MailBodyPart(u"Hello", nullptr, u"UTF-8", EncodingAuto));
    const std::string text = Compose(message);
    EXPECT_EQ(HeaderNames(text), (std::vector<std::string>{"From", "Cc", "To", "Subject", "Date", "Importance", "X-Mailer",
                                                          "X-MSMail-Priority", "X-Priority", "MIME-Version",
                                                          "Content-Type", "Content-Transfer-Encoding"}));
    // An empty copy list still gives a Cc line, and a recipient without a name is written as the
    // bare address in angle brackets.
    EXPECT_NE(text.find("From: \"Dev\" <dev@example.test>\r\nCc: \r\nTo: \"A\" <a@example.test>,\r\n\t<b@example.test>\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("Date: Sat, 5 Dec 2026 9:05:07 +0200\r\n"), std::string::npos);
    EXPECT_NE(text.find("X-Mailer: Quorvel E-Mail\r\n"), std::string::npos);
    EXPECT_NE(text.find("Content-Type: text/plain;\r\n\tcharset=\"UTF-8\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\nHello"),
              std::string::npos);
    // The part's fields are in the text but not in the message's own list, where they would still
    // be present at the next composition.
    EXPECT_EQ(message.headers.Find(u"Content-Type"), -1);
}

TEST_F(MailComposeTest, DateZoneSignAndDigits)
{
    // Only an offset above zero gets a plus, so zero becomes -0000. The digits are the absolute
    // value filled up to four places.
    const std::pair<int32_t, const char*> cases[] = {{-500, "-0500"}, {530, "+0530"}, {0, "-0000"}, {100, "+0100"}};
    for (const auto& [offset, zone] : cases) {
        MailMessage message = Message();
        message.zoneOffset = offset;
        const std::string text = Compose(message);
        EXPECT_NE(text.find(std::string("Date: Sat, 5 Dec 2026 9:05:07 ") + zone + "\r\n"), std::string::npos) << zone;
    }
}

TEST_F(MailComposeTest, MultipartShapesAsAReaderSeesThem)
{
    folder.WriteFile("notes.txt", "attached text\r\n");
    // The explicit length is needed: without it the string would end at its first byte, which is
    // zero.
    folder.WriteFile("data", std::string("\x00\x01\x02", 3));
    struct Case {
        const char* name;
        int bodyParts;
        bool attachments;
        std::string topType;
        // The leaf parts in reading order. Containers are left out, so the nested alternative does
        // not appear in the third case.
        std::vector<std::string> partTypes;
    };
    const Case cases[] = {
        {"two body parts", 2, false, "multipart/alternative", {"text/plain", "text/html"}},
        {"one body part and attachments", 1, true, "multipart/mixed", {"text/plain", "text/plain", "application/octet-stream"}},
        {"two body parts and attachments", 2, true, "multipart/mixed",
         {"text/plain", "text/html", "text/plain", "application/octet-stream"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        MailMessage message = Message();
        message.AddBodyPart(MailBodyPart(u"plain", nullptr, u"UTF-8", EncodingAuto));
        if (test.bodyParts > 1)
            message.AddBodyPart(MailBodyPart(u"<b>html</b>", u"TEXT/HTML", u"UTF-8", EncodingAuto));
        if (test.attachments) {
            message.AddAttachment(MailAttachment(folder.Device("notes.txt"), u"", false, u"text/plain", u"iso-8859-1",
                                                 EncodingQuotedPrintable));
            // With no type given and no extension in the name, application/octet-stream is
            // expected. The empty name makes the reader see the file's own name.
            message.AddAttachment(MailAttachment(folder.Device("data"), u"", false, u"", u"", EncodingBase64));
        }
        const std::string text = Compose(message);
        const PythonMail mail = ParseWithPython(text);
        // Fatal, because the checks below index into the parts.
        ASSERT_TRUE(mail.parsed);
        EXPECT_EQ(mail.topType, test.topType);
        std::vector<std::string> types;
        for (const PythonPart& part : mail.parts)
            types.push_back(part.contentType);
        EXPECT_EQ(types, test.partTypes);
        EXPECT_NE(text.find("This is a multipart message in MIME format"), std::string::npos);
        if (test.bodyParts > 1) {
            EXPECT_EQ(mail.parts[1].charset, "utf-8");  // the charset of a type written in capitals
            EXPECT_EQ(mail.parts[1].payload, "<b>html</b>");
        }
        // Attachments are counted from the back, since one or two body parts come before them.
        if (test.attachments) {
            EXPECT_EQ(mail.parts.back().payload, std::string("\x00\x01\x02", 3));
            EXPECT_EQ(mail.parts.back().fileName, "data");
            EXPECT_EQ(mail.parts[mail.parts.size() - 2].payload, "attached text\r\n");
        }
        // The marker must appear in the nested shape and must be absent from the two shapes with a
        // single multipart level.
        EXPECT_EQ(text.find("_001_") != std::string::npos, test.bodyParts > 1 && test.attachments);
    }
}

// The device's registry decides before the host's MIME database; what neither knows is
// application/octet-stream.
TEST_F(MailComposeTest, LoneAttachmentFollowsTheHeadersAndTakesItsTypeFromTheRegistry)
{
    platform::HKEY key{};
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_CLASSES_ROOT, u".jpg", platform::KEY_ALL_ACCESS, &key, nullptr), 0);
    // This is not the usual type for the extension, so finding it in the text shows that the
    // registry was asked before the host.
    platform::RegSetString(key, u"Content Type", u"image/x-device-jpeg");
    platform::RegCloseKey(key);
    folder.WriteFile("camera/IMG 1.jpg", "jpegbytes");
    MailMessage message = Message();
    // The given name, not the file's, must appear in both Content-Type and Content-Disposition,
    // and true is expected to give inline. The nine bytes make 12 base64 characters without
    // padding.
    message.AddAttachment(MailAttachment(folder.Device("camera/IMG 1.jpg"), u"holiday.jpg", true, u"", u"", EncodingBase64));
    const std::string text = Compose(message);
    EXPECT_EQ(text.find("multipart"), std::string::npos);
    EXPECT_NE(text.find("Content-Type: image/x-device-jpeg;\r\n\tname=\"holiday.jpg\"\r\nContent-Transfer-Encoding: base64\r\n"
                        "Content-Disposition: inline;\r\n\tfilename=\"holiday.jpg\"\r\n\r\nanBlZ2J5dGVz"),
              std::string::npos);

    folder.WriteFile("BLOB", std::string("\x00\x9f\x01\xfe", 4));
    MailMessage plain = Message();
    plain.AddAttachment(MailAttachment(folder.Device("BLOB"), u"", false, u"", u"", EncodingBase64));
    EXPECT_NE(Compose(plain).find("Content-Type: application/octet-stream;\r\n\tname=\"BLOB\"\r\n"), std::string::npos);
}

TEST_F(MailComposeTest, SecondCompositionMovesTheReplacedHeadersToTheTop)
{
    MailMessage message = Message();
    message.messageId = u"id-1@example.test";
    // The text is dropped; the call is made for the headers it leaves in the message.
    Compose(message);
    message.subject = u"Changed";
    // Replace moves an entry to the end of the list, yet the replaced fields come first in the
    // text. That fits a list read from its last entry to its first, with MIME-Version replaced
    // first and From last.
    const std::string text = Compose(message);
    // The four fields added only when absent stay where the first composition put them.
    EXPECT_EQ(HeaderNames(text), (std::vector<std::string>{"From", "Cc", "To", "Subject", "Date", "Message-ID",
                                                          "MIME-Version", "Importance", "X-Mailer", "X-MSMail-Priority",
                                                          "X-Priority"}));
    EXPECT_NE(text.find("Subject: Changed\r\n"), std::string::npos);
    EXPECT_NE(text.find("Message-ID: <id-1@example.test>\r\n"), std::string::npos);
}

TEST_F(MailComposeTest, HeaderListReplaceMovesAnEntryToTheEnd)
{
    MailHeaderList list;
    list.Append(u"A", u"1");
    list.Append(u"B", u"2");
    // The list is now B=2, A=3: the value is not changed in place.
    list.Replace(u"A", u"3");
    // B is already there, so it keeps the value 2 and no third entry appears.
    list.AddWhenAbsent(u"B", u"4");
    ASSERT_EQ(list.Entries().size(), 2u);
    EXPECT_EQ(list.Entries()[0].first, u"B");
    EXPECT_EQ(list.Entries()[0].second, u"2");
    EXPECT_EQ(list.Entries()[1].second, u"3");
    // The search distinguishes case, so a field has to be looked up in the spelling it was added
    // with.
    EXPECT_EQ(list.Find(u"a"), -1);
}

}  // namespace
}  // namespace mail_test
