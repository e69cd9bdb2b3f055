// The stand-ins the runtime benchmarks run commands on: a page without windows that
// holds its own variables, and a data source host with a data and a project database
// in a temporary folder of its own (the device root while it lives). What each
// benchmark puts into the databases is left to it.
#pragma once

#include "actions/ActionPage.h"
#include "expressions/ExpressionEnvironment.h"
#include "platform/DevicePath.h"
#include "runtime/Database.h"
#include "runtime/Query.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

// A page without windows: commands see its variables and, when given, a host's databases.
class BenchPage : public ActionPage, public ExpressionEnvironment {
public:
    explicit BenchPage(DataSourceHost* host = nullptr)
    {
        environment.globals = &globals;
        environment.dataSources = host;
    }
    CMyFormDlg* CommandPage() override { return nullptr; }
    ActionEnvironment& Environment() override { return environment; }
    CString GetPageIdText() const override { return u"1"; }
    CString GetProjectPrefix() const override { return CString(); }
    bool AreEventsEnabled() const override { return true; }
    void SuspendIdleTimer() override {}
    void ResumeIdleTimer() override {}
    bool IsGoToTarget() const override { return false; }
    void EndDialog(int32_t) override {}
    bool TakeRepaintRequest() override { return false; }
    CString TakeChangedControls() override { return CString(); }
    void InvalidatePage() override {}
    void RelayoutLoopers(int32_t) override {}
    void InvalidateControl(int32_t) override {}
    void SetActionSetTimerRunning(int32_t) override {}
    void ActionSetTimerFinished(int32_t, const CString&) override {}
    ExpressionEnvironment& Expressions() override { return *this; }
    const VariableTable* GetApplicationVariables() const override { return &globals.MainTable(); }

    GlobalVariables globals;
    ActionEnvironment environment;
};

// The data and project databases, "\<name>.qdb" and "\<name>.qpr" under a temporary
// device root named after the benchmark and the process; removed with the host.
class BenchDataHost : public DataSourceHost {
public:
    explicit BenchDataHost(const std::string& name)
        : m_folder(std::filesystem::temp_directory_path() / ("qclient-" + name + "-" + std::to_string(getpid()))),
          m_created(std::filesystem::create_directories(m_folder)), m_root(m_folder)
    {
        m_data.Open(u"\\" + CString(name) + u".qdb", u"", kDatabaseBusyTimeoutMs, false);
        m_project.Open(u"\\" + CString(name) + u".qpr", u"", kDatabaseBusyTimeoutMs, false);
    }
    ~BenchDataHost() override
    {
        m_data.Close();
        m_project.Close();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    Database* ProjectDatabase() override { return &m_project; }
    Database* DataDatabase() override { return &m_data; }
    CString LinkedProjects() override { return CString(); }
    bool IsDatabaseAttached(const CString&) override { return false; }
    CString AttachDatabase(const CString&, const CString&, const CString&) override { return u"not here"; }
    RemoteConnectionPool* ServerPool() override { return nullptr; }
    int32_t TerminalCode() override { return 1; }
    CString IdentificationText() override { return CString(); }
    bool SqlInjectionOn() override { return true; }

    const std::filesystem::path& Folder() const { return m_folder; }
    Database& Data() { return m_data; }
    Database& Project() { return m_project; }
    // The project's table list and database profiles, empty: the imports look their
    // tables up there.
    void AddImportCatalog()
    {
        Query project(&m_project);
        project.Execute(u"Create Table MFTAB(TABTAB Text, TABIDP Integer)");
        project.Execute(u"Create Table MFODB(ODBIDP Integer, ODBTYP Integer, ODBODB Text, ODBDBN Text, ODBOUS Text, "
                        u"ODBOPW Text, ODBOLP Integer, ODBPRT Integer, ODBCST Text, ODBNUM Integer, ODBLTM Text, "
                        u"ODBRTM Text, ODBUAQ Text, ODBNLO Text, ODBPRF Text, ODBPTH Text)");
    }

private:
    std::filesystem::path m_folder;
    bool m_created;
    platform::ScopedDeviceRoot m_root;
    Database m_data;
    Database m_project;
};
