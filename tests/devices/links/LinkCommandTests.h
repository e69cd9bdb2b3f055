// What the tests of the port, socket, SMS and dial-up commands share: the commands run
// as MFACT rows on a real page of a fixture project, each followed by a report of the
// error record (ERRORCODE, ERRORMSG, IERRORCODE) or of the values a case reads; the
// device settings file of the fixture's device root; peers run as child processes.
#pragma once

#include "ActionRowsOnPage.h"

#include "devices/links/PortCommands.h"
#include "runtime/AppState.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace link_test {

using namespace on_page_test;
using Reports = std::vector<std::vector<CString>>;

// The report row of the error record after a command.
inline Row ErrorReport()
{
    return Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"});
}

inline std::vector<CString> Error(const char16_t* code, const CString& message, const char16_t* location)
{
    return {CString(code), message, CString(location)};
}

inline const std::vector<CString> kSuccess{u"0", u"", u""};

// A child process (a socat or Python peer), ended with the object. Its standard output
// is read line by line: a Python peer prints what it received and when it is ready.
using Peer = testing_support::ChildProcess;

class LinkPageTest : public ActionRowsPageTest {
protected:
    void TearDown() override
    {
        state.ClosePortHandles();
        state.CloseSockets();
        ActionRowsPageTest::TearDown();
    }

    // The device settings (qclient.ini of the device's Windows folder).
    void WriteDeviceSettings(const std::string& text)
    {
        std::filesystem::create_directories(project.DeviceRoot() / "Windows");
        std::ofstream(project.DeviceRoot() / "Windows" / "qclient.ini", std::ios::binary) << text;
    }

    // Runs the rows on page `pageId` of a project opened for it; what the reports read.
    Reports RunRows(const std::vector<Row>& rows, int pageId = 1)
    {
        AddCasePage(pageId, rows);
        OpenProjectAndData();
        return RunCase(pageId);
    }

    // Each command row followed by a report of the error record.
    static std::vector<Row> WithErrorReports(const std::vector<Row>& commands)
    {
        std::vector<Row> rows;
        for (const Row& command : commands) {
            rows.push_back(command);
            rows.push_back(ErrorReport());
        }
        return rows;
    }
};

// A free local port for a peer to listen on (bound and released at once).
int FreeLocalPort(bool datagram = false);

// A Python peer running `script` with the arguments.
inline std::vector<std::string> PythonPeer(const std::string& script, std::vector<std::string> arguments = {})
{
    std::vector<std::string> command{"python3", "-c", script};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

// Waits until a TCP port on 127.0.0.1 accepts connections (a peer that serves every
// connection has started).
bool WaitForListener(int port);

}  // namespace link_test
