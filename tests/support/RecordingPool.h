// A server connection pool that records what data sources ask of it: the profiles it is
// opened with and the statements it runs, answering each with a preset result (0, or
// the next answer set by the test) and one fixed remote row. For tests of the remote
// path of data sources and of the commands that write through them.
#pragma once

#include "runtime/DataSource.h"

#include <gtest/gtest.h>

#include <vector>

namespace testing_support {

// Records what the data source asks of the server connection pool.
class RecordingPool : public RemoteConnectionPool {
public:
    int Open(int32_t& slot, const RemoteConnectionProfile& profile, CString& error) override
    {
        ++opens;
        lastProfile = profile;
        if (refuseOpen) {
            slot = -1;
            error = u"server unreachable";
            return -3;
        }
        slot = 5;
        return 0;
    }
    int Execute(int32_t slot, const CString& sql) override
    {
        executed.push_back(sql);
        EXPECT_EQ(slot, 5);
        const int answer = nextAnswer;
        nextAnswer = 0;
        return answer;
    }
    void ReleaseSlot(int32_t) override { ++releases; }
    CString GetLastError(int32_t) override { return u"the link said no"; }
    int MoveFirst(int32_t) override { return 1; }
    int MoveNext(int32_t) override { return 0; }
    int IsEOF(int32_t) override { return 0; }
    int32_t GetRowCount(int32_t) override { return 1; }
    int32_t GetColumnCount(int32_t) override { return 2; }
    CString GetField(int32_t, int32_t column) override { return column == 0 ? u"remote" : u"row"; }
    DetachedResult DetachResult(int32_t) override { return DetachedResult(); }

    int opens = 0;
    int releases = 0;
    int nextAnswer = 0;
    bool refuseOpen = false;
    std::vector<CString> executed;
    RemoteConnectionProfile lastProfile;
};

}  // namespace testing_support
