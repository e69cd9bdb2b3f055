// The test side of the simulated "CFReader.dll" and "CFReaderACG.dll": holds the library
// loaded for the test (so its queue and log outlive the runtime's loads and frees) and
// reaches its Sim_ controls. The libraries are the targets rfid_sim_cfreader and
// rfid_sim_cfreader_acg of tests/devices/rfid, built into one folder
// ($<TARGET_FILE_DIR:rfid_sim_cfreader_acg>); put that folder on the library path first.
#pragma once

#include "platform/CString.h"
#include "platform/Library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace cfreader_sim {

class CfReaderSimulation {
public:
    // "CFReader.dll" or "CFReaderACG.dll".
    explicit CfReaderSimulation(const char16_t* library) : m_module(platform::LoadLibrary(CString(library)))
    {
        EXPECT_NE(m_module, nullptr) << "simulated reader library not on the library path";
        if (m_module != nullptr)
            Call<void (*)()>("Sim_Reset")();
    }
    ~CfReaderSimulation()
    {
        if (m_module != nullptr)
            platform::FreeLibrary(m_module);
    }
    CfReaderSimulation(const CfReaderSimulation&) = delete;
    CfReaderSimulation& operator=(const CfReaderSimulation&) = delete;

    bool Loaded() const { return m_module != nullptr; }
    platform::ModuleHandle Module() const { return m_module; }
    void Reset() { Call<void (*)()>("Sim_Reset")(); }
    // The reply to the next command sent that has none yet: one line.
    void Queue(const std::string& answer) { Call<void (*)(const char*)>("Sim_QueueAnswer")(answer.c_str()); }
    // One reply of one line for each of the next commands.
    void Queue(const std::vector<std::string>& answers)
    {
        for (const std::string& answer : answers)
            Queue(answer);
    }
    // One reply of several lines (a listing) to the next command.
    void QueueLines(const std::vector<std::string>& lines)
    {
        std::string reply;
        for (size_t i = 0; i < lines.size(); ++i)
            reply += (i > 0 ? "\n" : "") + lines[i];
        Queue(reply);
    }
    // An answer the port received before the next command (dropped by EmptyCommRcvBuffer).
    void QueueReceived(const std::string& answer)
    {
        Call<void (*)(const char*)>("Sim_QueueReceived")(answer.c_str());
    }
    void QueueUnterminated(int32_t count) { Call<void (*)(int32_t)>("Sim_QueueUnterminated")(count); }
    void SetResult(const char* exportName, int32_t result)
    {
        Call<void (*)(const char*, int32_t)>("Sim_SetResult")(exportName, result);
    }
    void SetDetectedPort(const std::string& name) { Call<void (*)(const char*)>("Sim_SetDetectedPort")(name.c_str()); }
    void SetConfig(const uint8_t (&bytes)[8]) { Call<void (*)(const uint8_t*)>("Sim_SetConfig")(bytes); }
    int32_t Pending() { return Call<int32_t (*)()>("Sim_Pending")(); }
    void ClearLog() { Call<void (*)()>("Sim_ClearLog")(); }
    // Every call since the last reset or cleared log, one entry each: "Export(arguments)".
    std::vector<std::string> Log()
    {
        std::vector<std::string> lines;
        std::istringstream text(Call<const char* (*)()>("Sim_Log")());
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }
    // Only the commands sent: "command|parameters".
    std::vector<std::string> Sent()
    {
        std::vector<std::string> sent;
        const std::string prefix = "SendCommand(";
        for (const std::string& line : Log())
            if (line.rfind(prefix, 0) == 0)
                sent.push_back(line.substr(prefix.size(), line.size() - prefix.size() - 1));
        return sent;
    }

private:
    template <typename Function>
    Function Call(const char* name)
    {
        auto function = reinterpret_cast<Function>(platform::GetProcAddress(m_module, name));
        if (function == nullptr)
            throw std::runtime_error(std::string("simulated reader library without ") + name);
        return function;
    }

    platform::ModuleHandle m_module;
};

}  // namespace cfreader_sim
