// The thread's last error: per thread, mapped from errno and from socket errors, and the
// system's message texts.
#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace {

TEST(LastError, IsKeptPerThread)
{
    platform::SetLastError(5);
    std::thread other([] {
        // A new thread starts at 0 and does not inherit the 5 set by the thread that made it.
        EXPECT_EQ(platform::GetLastError(), 0u);
        platform::SetLastError(32);
    });
    // The join comes before the last check so that the other thread has certainly stored its 32 by
    // then.
    other.join();
    EXPECT_EQ(platform::GetLastError(), 5u);
}

// One errno can give two codes, depending on whether a file or a socket call failed: EACCES is 5
// for a file and 10013 for a socket. Errors of connections have no file code of their own and
// share 31, while ENOENT keeps 2 in both columns.
TEST(LastError, MapsErrnoToDeviceCodes)
{
    struct Case {
        int error;
        uint32_t file;
        uint32_t socket;
    } cases[] = {
        {0, 0, 0},
        {ENOENT, 2, 2},
        {ENOTDIR, 3, 3},
        {EACCES, 5, 10013},
        {EEXIST, 183, 183},
        {ENOTEMPTY, 145, 145},
        {ENOSPC, 112, 112},
        {ENOMEM, 8, 10055},
        {EINVAL, 87, 10022},
        {EBADF, 6, 10009},
        {EBUSY, 32, 32},
        {EINPROGRESS, 31, 10035},
        {EWOULDBLOCK, 170, 10035},
        {ECONNREFUSED, 31, 10061},
        {ETIMEDOUT, 1460, 10060},
        {ECONNRESET, 31, 10054},
        {EHOSTUNREACH, 31, 10065},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::ErrorFromErrno(c.error), c.file) << c.error;
        EXPECT_EQ(platform::SocketErrorFromErrno(c.error), c.socket) << c.error;
    }
    // Set directly before the call, since other library calls in between may change errno.
    errno = ENOENT;
    EXPECT_EQ(platform::SetLastErrorFromErrno(), 2u);
    EXPECT_EQ(platform::GetLastError(), 2u);
}

TEST(LastError, MessagesAreTheSystemTexts)
{
    EXPECT_EQ(platform::GetSystemMessage(2), CString(u"The system cannot find the file specified.\r\n"));
    EXPECT_EQ(platform::GetSystemMessage(0), CString(u"The operation completed successfully.\r\n"));
    EXPECT_EQ(platform::GetSystemMessage(10061),
              CString(u"No connection could be made because the target machine actively refused it.\r\n"));
    // An unknown code gives an empty string, without even the line end.
    EXPECT_EQ(platform::GetSystemMessage(123456), CString());
    for (uint32_t code : {0u, 2u, 3u, 5u, 6u, 8u, 14u, 18u, 32u, 80u, 87u, 112u, 126u, 127u, 145u, 183u, 259u, 1460u,
                          10035u, 10060u}) {
        const CString text = platform::GetSystemMessage(code);
        // More than two characters means there is text before the closing line end.
        EXPECT_GT(text.GetLength(), 2) << code;
        EXPECT_EQ(text.Right(2), CString(u"\r\n")) << code;
    }
}

}  // namespace
