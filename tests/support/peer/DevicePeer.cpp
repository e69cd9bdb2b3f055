// Another program on the same device, for tests of what processes share: named events
// and mutexes of one device root and the companion product's request fields. It runs the
// steps of its command line in order and says what happened on standard output, one
// line per step that reports, so the test follows it line by line:
//   --root DIR          the device root (first)
//   event NAME          opens or makes the auto-reset event NAME
//   manual NAME         opens or makes the manual-reset event NAME
//   set NAME            sets the event NAME
//   wait NAME MS        waits for it: "woken NAME" or "timeout NAME"
//   mutex NAME MS       opens or makes the mutex NAME and waits for it: "took NAME",
//                       "abandoned NAME" (its owner ended holding it) or "timeout NAME"
//   release NAME        "released NAME" or "not-owner NAME"
//   say TEXT            writes TEXT
//   read                waits for a line on standard input
//   exit N              ends at once with N, letting go of nothing
//   db FILE KEY         the companion file (host path) and its key ("-" for none)
//   field KEY VALUE     writes the companion parameter ("-" for the empty text)
//   print KEY           writes "KEY=value" of the companion parameter
#include "platform/CString.h"
#include "platform/DevicePath.h"
#include "platform/Threads.h"
#include "support/CompanionFixture.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>

namespace {

void Say(const std::string& text)
{
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

CString Text(const std::string& text)
{
    return text == "-" ? CString() : CString(text);
}

}  // namespace

int main(int argc, char** argv)
{
    std::map<std::string, std::shared_ptr<platform::Event>> events;
    std::map<std::string, std::shared_ptr<platform::Mutex>> mutexes;
    std::unique_ptr<testing_support::CompanionFixture> companion;
    std::filesystem::path file;
    std::string key;
    auto openEvent = [&](const std::string& name, bool manual) -> platform::Event* {
        auto& event = events[name];
        if (!event)
            event = platform::CreateEvent(manual, false, CString(name));
        if (!event)
            Say("no-event " + name);
        return event.get();
    };
    auto database = [&]() -> testing_support::CompanionFixture& {
        // A fresh connection for every step, as the companion leaves the file between them.
        companion = std::make_unique<testing_support::CompanionFixture>(file, Text(key));
        return *companion;
    };
    for (int index = 1; index < argc; ++index) {
        const std::string step = argv[index];
        auto next = [&]() -> std::string { return index + 1 < argc ? argv[++index] : std::string(); };
        if (step == "--root") {
            platform::SetDeviceRoot(next());
        } else if (step == "event" || step == "manual") {
            openEvent(next(), step == "manual");
        } else if (step == "set") {
            if (platform::Event* event = openEvent(next(), false))
                event->Set();
        } else if (step == "wait") {
            const std::string name = next();
            const uint32_t ms = static_cast<uint32_t>(std::stoul(next()));
            platform::Event* event = openEvent(name, false);
            if (event)
                Say((platform::WaitForSingleObject(*event, ms) == platform::kWaitObject0 ? "woken " : "timeout ") + name);
        } else if (step == "mutex") {
            const std::string name = next();
            const uint32_t ms = static_cast<uint32_t>(std::stoul(next()));
            auto& mutex = mutexes[name];
            if (!mutex)
                mutex = platform::CreateMutex(false, CString(name));
            if (!mutex) {
                Say("no-mutex " + name);
                continue;
            }
            const uint32_t result = platform::WaitForSingleObject(*mutex, ms);
            Say((result == platform::kWaitObject0      ? "took "
                 : result == platform::kWaitAbandoned0 ? "abandoned "
                                                       : "timeout ") +
                name);
        } else if (step == "release") {
            const std::string name = next();
            auto& mutex = mutexes[name];
            if (!mutex)
                mutex = platform::CreateMutex(false, CString(name));
            Say((mutex && mutex->Release() ? "released " : "not-owner ") + name);
        } else if (step == "say") {
            Say(next());
        } else if (step == "read") {
            std::string line;
            std::getline(std::cin, line);
        } else if (step == "exit") {
            std::fflush(stdout);
            std::_Exit(std::atoi(next().c_str()));
        } else if (step == "db") {
            file = next();
            key = next();
        } else if (step == "field") {
            const std::string name = next();
            const std::string value = next();
            database().SetParameter(CString(name), Text(value));
            companion.reset();
        } else if (step == "print") {
            const std::string name = next();
            const CString value = database().Parameter(CString(name));
            companion.reset();
            Say(name + "=" + value.ToUtf8());
        } else {
            Say("unknown step " + step);
            return 2;
        }
    }
    return 0;
}
