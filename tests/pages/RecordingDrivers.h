// The network packet logging driver ("netlog.dll") and the capture-port driver
// ("cxport.dll") simulated in the platform's driver host for the page tests: every
// control call is recorded as "netlog:<code>" or "cxport:<code>" in order and
// succeeds. Installed while the object lives.
#pragma once

#include "platform/DriverHost.h"

#include <memory>
#include <string>
#include <vector>

namespace pages_test {

class RecordingDrivers {
public:
    RecordingDrivers()
    {
        Install(u"netlog.dll", "netlog:");
        Install(u"cxport.dll", "cxport:");
    }
    ~RecordingDrivers()
    {
        platform::RemoveDriverLibrary(u"netlog.dll");
        platform::RemoveDriverLibrary(u"cxport.dll");
    }
    RecordingDrivers(const RecordingDrivers&) = delete;
    RecordingDrivers& operator=(const RecordingDrivers&) = delete;

    std::vector<std::string> calls;

private:
    class Driver : public platform::StreamDriver {
    public:
        Driver(std::vector<std::string>& calls, std::string name) : m_calls(calls), m_name(std::move(name)) {}
        bool IoControl(uint32_t code, std::span<const std::byte>, std::span<std::byte>, uint32_t&) override
        {
            m_calls.push_back(m_name + std::to_string(code));
            return true;
        }

    private:
        std::vector<std::string>& m_calls;
        std::string m_name;
    };

    void Install(const CString& library, const std::string& name)
    {
        platform::InstallDriverLibrary(library, [this, name] { return std::make_unique<Driver>(calls, name); });
    }
};

}  // namespace pages_test
