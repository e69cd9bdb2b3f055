// The application state's error record and counters shared by runs on several threads
// (asynchronous action sets beside the page's thread): while two threads fill and clear
// them, a reader only ever sees texts and numbers that one of them wrote. Run under the
// thread sanitizer this also proves every access is guarded.
#include "runtime/ErrorRecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(SharedErrorRecord, ReadersSeeOnlyWhatOneWriterWroteWhileTwoThreadsWrite)
{
    ErrorRecord shared;
    int32_t recordCount = 0;
    const CString firstMessage = u"Bad port parameter: a message long enough to live on the heap";
    const CString secondMessage = u"Not connected!";
    std::atomic<bool> stop{false};
    auto writer = [&](int32_t code, const CString& message, const CString& location) {
        while (!stop.load()) {
            SetError(&shared, code, message, location, -code);
            StoreCounter(&recordCount, -code);
            ClearError(&shared);
        }
    };
    std::thread first(writer, -601, firstMessage, CString(u"1.601"));
    std::thread second(writer, -1502, secondMessage, CString(u"1.1502"));
    int strange = 0;
    for (int read = 0; read < 20000; ++read) {
        const CString message = ReadErrorField(&shared, ErrorField::Message);
        const CString location = ReadErrorField(&shared, ErrorField::Location);
        const int32_t code = GetErrorCode(&shared);
        const int32_t count = LoadCounter(&recordCount);
        strange += message.IsEmpty() || message == firstMessage || message == secondMessage ? 0 : 1;
        strange += location.IsEmpty() || location == u"1.601" || location == u"1.1502" ? 0 : 1;
        strange += code == 0 || code == -601 || code == -1502 ? 0 : 1;
        strange += count == 0 || count == 601 || count == 1502 ? 0 : 1;
    }
    stop = true;
    first.join();
    second.join();
    EXPECT_EQ(strange, 0);
    EXPECT_EQ(GetErrorCode(nullptr), 0);
    EXPECT_EQ(LoadCounter(nullptr), 0);
    StoreCounter(nullptr, 5);  // takes nothing
}

}  // namespace
