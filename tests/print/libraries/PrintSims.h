// What the printer library tests share: the folder of the simulated printer libraries put
// first on the library path (or a folder of sims built without one entry point), a
// simulated library reached through the platform loader (the same instance the binding
// loads) with its `Sim_` controls, and the host calls each simulation is handed: device
// paths resolved under the device root, the pixels of the window layer's bitmaps and
// control calls on the platform's driver host.
#pragma once

#include "platform/CString.h"
#include "platform/DevicePath.h"
#include "platform/DriverHost.h"
#include "platform/Library.h"
#include "platform/ui/Image.h"
#include "support/BuildPaths.h"
#include "../sim/PrintSimHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace print_sims {

inline int32_t HostResolvePath(const char16_t* devicePath, char* hostPath, int32_t size)
{
    const std::string path = platform::ResolvePath(CString(devicePath)).string();
    if (static_cast<int32_t>(path.size()) + 1 > size)
        return -1;
    std::memcpy(hostPath, path.c_str(), path.size() + 1);
    return static_cast<int32_t>(path.size());
}

inline int32_t HostBitmapPixels(void* bitmap, int32_t* width, int32_t* height, uint32_t* pixels, int32_t count)
{
    ui::Image image;
    if (bitmap == nullptr || !ui::ImageFromBitmap(static_cast<ui::HBITMAP>(bitmap), image))
        return 0;
    *width = static_cast<int32_t>(image.GetWidth());
    *height = static_cast<int32_t>(image.GetHeight());
    if (pixels == nullptr)
        return 1;
    int32_t i = 0;
    for (int32_t y = 0; y < *height; ++y) {
        for (int32_t x = 0; x < *width && i < count; ++x, ++i) {
            // The kit counts rows from the bottom.
            const platform::imaging::Color colour = image.GetPixelColor(x, *height - 1 - y);
            pixels[i] = (uint32_t{colour.red} << 16) | (uint32_t{colour.green} << 8) | colour.blue;
        }
    }
    return 1;
}

inline int32_t HostDeviceIoControl(uint32_t device, uint32_t code, const void* input, uint32_t size)
{
    uint32_t returned = 0;
    return platform::DeviceIoControl(device, code, input, size, nullptr, 0, &returned) ? 1 : 0;
}

inline const PrintSimHostCalls kHostCalls = {HostResolvePath, HostBitmapPixels, HostDeviceIoControl};

// A simulated printer library, loaded by its vendor file name from the library path.
class SimLibrary {
public:
    explicit SimLibrary(const char16_t* name) : m_module(platform::LoadLibrary(name))
    {
        EXPECT_NE(m_module, nullptr) << "the simulated library " << CString(name).ToUtf8();
        if (m_module != nullptr) {
            Reset();
            Get<void (*)(const PrintSimHostCalls*)>("Sim_SetHost")(&kHostCalls);
        }
    }
    ~SimLibrary()
    {
        if (m_module != nullptr)
            platform::FreeLibrary(m_module);
    }
    SimLibrary(const SimLibrary&) = delete;
    SimLibrary& operator=(const SimLibrary&) = delete;

    template <typename Function>
    Function Get(const char* name) const
    {
        auto* entry = reinterpret_cast<Function>(platform::GetProcAddress(m_module, name));
        EXPECT_NE(entry, nullptr) << name;
        return entry;
    }

    // The module, as the loader counts its references (GetLibraryReferences).
    platform::ModuleHandle Module() const { return m_module; }
    void Reset() const { Get<void (*)()>("Sim_Reset")(); }
    // The calls of the library's entry points, one per line.
    std::vector<std::string> Calls() const
    {
        auto copy = Get<int32_t (*)(char*, int32_t)>("Sim_CallLog");
        std::string log(static_cast<size_t>(copy(nullptr, 0)) + 1, '\0');
        copy(log.data(), static_cast<int32_t>(log.size()));
        log.resize(log.size() - 1);
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end = log.find('\n'); end != std::string::npos; end = log.find('\n', start)) {
            lines.push_back(log.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }
    void ClearLog() const { Get<void (*)()>("Sim_ClearLog")(); }
    // The n-th call of the entry point from now on (1: the next) gives the result.
    void SetResult(const char* entryPoint, int32_t n, int32_t result) const
    {
        Get<void (*)(const char*, int32_t, int32_t)>("Sim_SetResult")(entryPoint, n, result);
    }
    int32_t CallCount(const char* entryPoint) const
    {
        return Get<int32_t (*)(const char*)>("Sim_CallCount")(entryPoint);
    }
    // The page files (or images) received, in order: name and bytes.
    int32_t PageCount() const { return Get<int32_t (*)()>("Sim_PageCount")(); }
    std::string PageName(int32_t index) const { return Page(index, 0); }
    std::string PageBytes(int32_t index) const { return Page(index, 1); }
    std::vector<std::string> PageNames() const
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < PageCount(); ++i)
            names.push_back(PageName(i));
        return names;
    }

private:
    std::string Page(int32_t index, int32_t what) const
    {
        auto copy = Get<int32_t (*)(int32_t, int32_t, char*, int32_t)>("Sim_Page");
        const int32_t length = copy(index, what, nullptr, 0);
        if (length < 0)
            return {};
        std::string text(static_cast<size_t>(length) + 1, '\0');
        copy(index, what, text.data(), static_cast<int32_t>(text.size()));
        text.resize(static_cast<size_t>(length));
        return text;
    }

    platform::ModuleHandle m_module;
};

// The simulated libraries' folder (or the folder of those built without `entryPoint`)
// alone on the library path for the object's life; no export hidden.
class SimulatedLibraryPath {
public:
    SimulatedLibraryPath() : m_previous(platform::GetLibraryPath()) { Use(std::string()); }
    ~SimulatedLibraryPath()
    {
        platform::SetHiddenExports({});
        platform::SetLibraryPath(m_previous);
    }
    SimulatedLibraryPath(const SimulatedLibraryPath&) = delete;
    SimulatedLibraryPath& operator=(const SimulatedLibraryPath&) = delete;

    void Use(const std::string& withoutEntryPoint)
    {
        using namespace testing_support::build_paths;
        platform::SetHiddenExports({});
        if (withoutEntryPoint.empty())
            platform::SetLibraryPath({std::filesystem::path(qclient_print_sim_dir)});
        else
            platform::SetLibraryPath(
                {std::filesystem::path(qclient_print_sim_without_dir) / ("without-" + withoutEntryPoint)});
    }

private:
    std::vector<std::filesystem::path> m_previous;
};

}  // namespace print_sims
