// The tests' page harness driven by hand, for the benchmarks that run real pages of a
// project (the device benchmarks with their simulated libraries), and the project
// database held the way the program holds it.
#pragma once

#include "PageTestSupport.h"

#include "platform/Settings.h"
#include "runtime/Database.h"

// The page harness of the tests with its set-up, tear-down and members opened up.
class BenchProjectPage : public pages_test::PageProjectTest {
public:
    void TestBody() override {}
    using PageProjectTest::OpenProject;
    using PageProjectTest::Probe;
    using PageProjectTest::RunRoot;
    using PageProjectTest::SetUp;
    using PageProjectTest::SetUpTestSuite;
    using PageProjectTest::TearDown;
    using PageProjectTest::database;
    using PageProjectTest::project;
    using PageProjectTest::state;
};

// Opens the project database again as the program opens it: one exclusive transaction
// held from open to close, so a read starts no read transaction of its own.
inline void HoldExclusively(Database& database)
{
    const CString file = database.GetFileName();
    database.Close();
    database.Open(file, platform::GetSecretSetting(platform::SecretSetting::ProjectKey), kDatabaseBusyTimeoutMs, true);
}
