// The reply reader of the FTP control connection: replies of one and several lines, the
// bare code as a last line, bytes that arrive in pieces or run into the next reply, and
// lines too short to hold a code.
#include "internet/FtpSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using internet::FtpReplyReader;
using Result = FtpReplyReader::Result;

struct Reply {
    Result result;
    std::string code;
    std::string text;
};

// Feeds the bytes one at a time (so that every split is tried) and takes every reply.
std::vector<Reply> ReadAll(const std::string& bytes)
{
    FtpReplyReader reader;
    std::vector<Reply> replies;
    for (const char byte : bytes) {
        reader.Append(&byte, 1);
        for (;;) {
            Reply reply;
            reply.result = reader.Take(reply.code, reply.text);
            if (reply.result == Result::NeedMore)
                break;
            replies.push_back(reply);
        }
    }
    return replies;
}

TEST(FtpReplyReaderTest, RepliesAreCutWhereTheyEnd)
{
    struct Case {
        std::string bytes;
        std::vector<Reply> replies;
    };
    const Case cases[] = {
        {"220 Ready\r\n", {{Result::Complete, "220", "Ready"}}},
        {"220-Welcome\r\n220-Second line\r\n220 Ready\r\n",
         {{Result::Complete, "220", "Welcome\r\nSecond line\r\nReady"}}},
        {"220-Welcome\r\nfree text\r\n220 Ready\r\n", {{Result::Complete, "220", "Welcome\r\nfree text\r\nReady"}}},
        {"220-Welcome\r\n220\r\n", {{Result::Complete, "220", "Welcome"}}},
        {"230\r\n", {{Result::Complete, "230", ""}}},
        {"150 Opening\r\n226 Done\r\n", {{Result::Complete, "150", "Opening"}, {Result::Complete, "226", "Done"}}},
        {"\r\n220 Ready\r\n", {{Result::Malformed, "", ""}, {Result::Complete, "220", "Ready"}}},
        {"22\r\n", {{Result::Malformed, "", ""}}},
        {"220 a\nb\r\n", {{Result::Complete, "220", "a\nb"}}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.bytes);
        const std::vector<Reply> replies = ReadAll(item.bytes);
        ASSERT_EQ(replies.size(), item.replies.size());
        for (size_t index = 0; index < replies.size(); ++index) {
            EXPECT_EQ(replies[index].result, item.replies[index].result);
            if (item.replies[index].result == Result::Complete) {
                EXPECT_EQ(replies[index].code, item.replies[index].code);
                EXPECT_EQ(replies[index].text, item.replies[index].text);
            }
        }
    }
}

// A server that never ends its reply cannot make the client hold more and more bytes.
TEST(FtpReplyReaderTest, EndlessRepliesAreRefused)
{
    FtpReplyReader reader;
    const std::string line = "220-" + std::string(1000, 'x') + "\r\n";
    Result result = Result::NeedMore;
    for (int count = 0; count < 200 && result == Result::NeedMore; ++count) {
        reader.Append(line.data(), line.size());
        std::string code;
        std::string text;
        result = reader.Take(code, text);
    }
    EXPECT_EQ(result, Result::Malformed);
}

}  // namespace
