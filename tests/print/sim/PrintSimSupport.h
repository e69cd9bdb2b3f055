// What every simulated printer library shares: the call log of entry points and their
// arguments, results armed for the n-th call of an entry point, the page files (or page
// images) received in order, and the host calls the test hands over. Header-only: each
// simulated library compiles its own copy, so each has its own state, as separate
// libraries do. The test-only controls are exported by SIM_PRINT_CONTROLS.
#pragma once

#include "PrintSimHost.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace sim {

// UTF-8 of a zero-terminated UTF-16 text (count units when count >= 0); control
// characters are written as "\xNN" so that command bytes read in the log.
inline std::string LogText(const char16_t* text, int32_t count = -1)
{
    std::string out;
    if (text == nullptr)
        return "(null)";
    for (int32_t i = 0; count < 0 ? text[i] != 0 : i < count; ++i) {
        uint32_t unit = text[i];
        if (unit >= 0xD800 && unit < 0xDC00 && (count < 0 || i + 1 < count) && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (unit < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", unit);
            out += escaped;
        } else if (unit < 0x80) {
            out += static_cast<char>(unit);
        } else if (unit < 0x800) {
            out += static_cast<char>(0xC0 | (unit >> 6));
            out += static_cast<char>(0x80 | (unit & 0x3F));
        } else if (unit < 0x10000) {
            out += static_cast<char>(0xE0 | (unit >> 12));
            out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (unit >> 18));
            out += static_cast<char>(0x80 | ((unit >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    return out;
}

class PrinterLibrary {
public:
    struct Page {
        std::string name;   // the device path as the library received it, or a label
        std::string bytes;  // the file's bytes when received, or the page image
    };

    void Reset()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_log.clear();
        m_calls.clear();
        m_results.clear();
        m_callbacks.clear();
        m_pages.clear();
    }

    void Log(const std::string& entry)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_log += entry;
        m_log += '\n';
    }

    int32_t CopyLog(char* buffer, int32_t size)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return CopyOut(m_log, buffer, size);
    }

    void ClearLog()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_log.clear();
    }

    // The n-th call of the entry point from now on (1: the next) gives the result.
    void SetResult(const char* entryPoint, int32_t n, int32_t result)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_results[entryPoint][m_calls[entryPoint] + n] = result;
    }

    // The n-th call of the entry point from now on (1: the next) first runs the test's
    // function (as if the device had done something meanwhile).
    void OnCall(const char* entryPoint, int32_t n, void (*function)(void*), void* data)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_callbacks[entryPoint][m_calls[entryPoint] + n] = {function, data};
    }

    // Counts a call of the entry point (running the function set for it); true with the
    // result armed for this call.
    bool Armed(const char* entryPoint, int32_t& result)
    {
        Callback callback{};
        bool armed = false;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            const int32_t number = ++m_calls[entryPoint];
            if (auto set = m_callbacks.find(entryPoint); set != m_callbacks.end()) {
                if (auto found = set->second.find(number); found != set->second.end()) {
                    callback = found->second;
                    set->second.erase(found);
                }
            }
            if (auto set = m_results.find(entryPoint); set != m_results.end()) {
                if (auto found = set->second.find(number); found != set->second.end()) {
                    result = found->second;
                    armed = true;
                    set->second.erase(found);
                }
            }
        }
        if (callback.function != nullptr)
            callback.function(callback.data);
        return armed;
    }
    // Counts a call of the entry point: the result armed for it, else `normal`.
    int32_t Call(const char* entryPoint, int32_t normal)
    {
        int32_t result = 0;
        return Armed(entryPoint, result) ? result : normal;
    }

    int32_t CallCount(const char* entryPoint)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto found = m_calls.find(entryPoint);
        return found == m_calls.end() ? 0 : found->second;
    }

    void SetHost(const PrintSimHostCalls* host)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_host = host != nullptr ? *host : PrintSimHostCalls{};
    }
    PrintSimHostCalls Host()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_host;
    }

    // Reads the page file named by a device path, as the device's library does, and keeps
    // it; false when the file cannot be read (nothing is kept then).
    bool ReceiveFile(const char16_t* devicePath)
    {
        const PrintSimHostCalls host = Host();
        if (host.resolvePath == nullptr || devicePath == nullptr)
            return false;
        char path[4096];
        if (host.resolvePath(devicePath, path, sizeof path) < 0)
            return false;
        std::FILE* file = std::fopen(path, "rb");
        if (file == nullptr)
            return false;
        std::string bytes;
        char block[8192];
        for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;)
            bytes.append(block, n);
        std::fclose(file);
        AddPage(LogText(devicePath), std::move(bytes));
        return true;
    }

    void AddPage(std::string name, std::string bytes)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_pages.push_back({std::move(name), std::move(bytes)});
    }

    std::string LastPageBytes()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_pages.empty() ? std::string() : m_pages.back().bytes;
    }

    int32_t PageCount()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return static_cast<int32_t>(m_pages.size());
    }

    // Copies the page's name (what 0) or bytes (what 1); its full length, -1 for no page.
    int32_t CopyPage(int32_t index, int32_t what, char* buffer, int32_t size)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (index < 0 || index >= static_cast<int32_t>(m_pages.size()))
            return -1;
        const Page& page = m_pages[static_cast<size_t>(index)];
        return CopyOut(what == 0 ? page.name : page.bytes, buffer, size);
    }

private:
    struct Callback {
        void (*function)(void*);
        void* data;
    };

    static int32_t CopyOut(const std::string& text, char* buffer, int32_t size)
    {
        if (buffer != nullptr && size > 0) {
            const size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
            std::memcpy(buffer, text.data(), count);
            buffer[count] = 0;
        }
        return static_cast<int32_t>(text.size());
    }

    std::mutex m_lock;
    std::string m_log;
    std::map<std::string, int32_t> m_calls;
    std::map<std::string, std::map<int32_t, int32_t>> m_results;
    std::map<std::string, std::map<int32_t, Callback>> m_callbacks;
    std::vector<Page> m_pages;
    PrintSimHostCalls m_host{};
};

}  // namespace sim

// The test-only controls every simulated printer library exports, over its instance;
// Sim_Reset also calls the library's own reset function.
#define SIM_PRINT_CONTROLS(instance, resetOwnState)                                                    \
    SIM_EXPORT void Sim_Reset()                                                                        \
    {                                                                                                  \
        instance.Reset();                                                                              \
        resetOwnState();                                                                               \
    }                                                                                                  \
    SIM_EXPORT int32_t Sim_CallLog(char* buffer, int32_t size) { return instance.CopyLog(buffer, size); } \
    SIM_EXPORT void Sim_ClearLog() { instance.ClearLog(); }                                            \
    SIM_EXPORT void Sim_SetResult(const char* entryPoint, int32_t n, int32_t result)                   \
    {                                                                                                  \
        instance.SetResult(entryPoint, n, result);                                                     \
    }                                                                                                  \
    SIM_EXPORT void Sim_OnCall(const char* entryPoint, int32_t n, void (*function)(void*), void* data)   \
    {                                                                                                  \
        instance.OnCall(entryPoint, n, function, data);                                                \
    }                                                                                                  \
    SIM_EXPORT int32_t Sim_CallCount(const char* entryPoint) { return instance.CallCount(entryPoint); } \
    SIM_EXPORT void Sim_SetHost(const PrintSimHostCalls* host) { instance.SetHost(host); }             \
    SIM_EXPORT int32_t Sim_PageCount() { return instance.PageCount(); }                                \
    SIM_EXPORT int32_t Sim_Page(int32_t index, int32_t what, char* buffer, int32_t size)               \
    {                                                                                                  \
        return instance.CopyPage(index, what, buffer, size);                                           \
    }
