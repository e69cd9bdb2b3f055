// The registry of control classes by type code, the placeholder for codes without a
// class, and the page subsystem's trace sink.
#include "pages/ControlFactory.h"

#include "platform/Diagnostics.h"
#include "pages/PlaceholderControl.h"

#include <array>
#include <cstdio>
#include <mutex>

namespace {

// Keeps one maker function per type code and creates controls through it, falling back to a
// PlaceholderControl. One mutex guards both the makers and the trace sink, which are copied under
// the lock and called after its release.
std::mutex g_lock;
std::array<ControlMaker, kLastControlType + 1> g_makers;  // index = type code
PageTraceSink g_traceSink;

constexpr const char16_t* kTypeNames[kLastControlType + 1] = {
    u"",      u"Label", u"Input", u"Check", u"Radio", u"Button", u"Combo", u"Draw",
    u"List",  u"Table", u"Shape", u"Image", u"Chart", u"Looper", u"bound label",
};

}  // namespace

void RegisterControlClass(int32_t controlType, ControlMaker maker)
{
    if (!IsControlType(controlType))
        return;
    std::lock_guard lock(g_lock);
    g_makers[static_cast<size_t>(controlType)] = std::move(maker);
}

bool IsControlClassRegistered(int32_t controlType)
{
    if (!IsControlType(controlType))
        return false;
    std::lock_guard lock(g_lock);
    return static_cast<bool>(g_makers[static_cast<size_t>(controlType)]);
}

std::unique_ptr<ControlBase> MakeControl(int32_t controlType, bool* placeholder)
{
    // Cleared first, so a code out of range returns null with false here.
    if (placeholder != nullptr)
        *placeholder = false;
    if (!IsControlType(controlType))
        return nullptr;
    ControlMaker maker;
    {
        // The lock covers only the copy. std::mutex is not recursive, so a maker that called back
        // into this registry under the lock would deadlock.
        std::lock_guard lock(g_lock);
        maker = g_makers[static_cast<size_t>(controlType)];
    }
    if (maker) {
        // A maker that returns null falls through to the placeholder, like a missing one.
        if (std::unique_ptr<ControlBase> control = maker())
            return control;
    }
    if (placeholder != nullptr)
        *placeholder = true;
    return std::make_unique<PlaceholderControl>(controlType);
}

CString ControlTypeName(int32_t controlType)
{
    return IsControlType(controlType) ? CString(kTypeNames[controlType]) : CString();
}

void SetPageTraceSink(PageTraceSink sink)
{
    std::lock_guard lock(g_lock);
    g_traceSink = std::move(sink);
}

void PageTrace(const CString& line)
{
    PageTraceSink sink;
    {
        std::lock_guard lock(g_lock);
        // Copied so that the sink runs unlocked and may itself call SetPageTraceSink.
        sink = g_traceSink;
    }
    if (sink)
        sink(line);
    else
        platform::WriteDiagnostic(line.ToUtf8() + "\n");
}
