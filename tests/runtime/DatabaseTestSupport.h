// A temporary device root for database tests, with small helpers to open databases on
// it and to read a value with one query.
#pragma once

#include "platform/DevicePath.h"
#include "runtime/Database.h"
#include "runtime/Query.h"
#include "support/DeviceFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

class DeviceRootTest : public ::testing::Test {
protected:
    // The first field of the first row, or "<failed: error>".
    static CString Scalar(Database& database, const CString& sql)
    {
        Query query(&database);
        if (!query.Execute(sql))
            return u"<failed: " + query.errorText + u">";
        query.MoveFirst();
        return query.GetField(0);
    }

    static bool Run(Database& database, const CString& sql)
    {
        Query query(&database);
        const bool ok = query.Execute(sql);
        EXPECT_TRUE(ok) << query.errorText;
        return ok;
    }

    std::string HostBytes(const CString& devicePath) const
    {
        std::ifstream in(platform::ResolvePath(devicePath), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    testing_support::DeviceFolder m_temp;  // also the device root
};
