// The process, program, wait, shell and camera commands. The snapshot library is loaded
// by name on every call and its four exports bound in order, so a device without it
// reports what is missing; the library is freed and the snapshot closed on every path.
#include "commands/system/ProcessCommands.h"

#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "pages/CMyFormDlg.h"
#include "pages/PageScaling.h"
#include "platform/Clock.h"
#include "platform/DevicePath.h"
#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "platform/Library.h"
#include "platform/OutsideFiles.h"
#include "platform/Processes.h"
#include "platform/Threads.h"
#include "platform/Time.h"
#include "platform/ToolHelp.h"
#include "runtime/AppState.h"

#include <algorithm>
#include <cstdio>

using namespace command_support;

CString NormalizeProgramName(const CString& name)
{
    CString normalized = name;
    if (normalized.Find(u'.') < 0)
        normalized += u".exe";
    const int separator = normalized.ReverseFind(u'\\');
    return separator >= 0 ? normalized.Mid(separator + 1) : normalized;
}

namespace {

// The locations of one snapshot command: the library, its four exports and the snapshot.
struct SnapshotLocations {
    const char16_t* library;
    const char16_t* exports[4];
    const char16_t* snapshot;
};

constexpr SnapshotLocations kCountLocations{u"1.1208", {u"1.1209", u"1.1210", u"1.1211", u"1.1212"}, u"1.855"};
constexpr SnapshotLocations kKillLocations{u"1.1203", {u"1.1204", u"1.1205", u"1.1206", u"1.1207"}, u"1.848"};

constexpr const char* kSnapshotExports[] = {"CreateToolhelp32Snapshot", "Process32First", "Process32Next",
                                            "CloseToolhelp32Snapshot"};

// The snapshot library, bound for one command and freed when it goes.
class SnapshotLibrary {
public:
    ~SnapshotLibrary()
    {
        if (m_snapshot != nullptr && m_snapshot != platform::kInvalidSnapshot && m_close != nullptr)
            m_close(m_snapshot);
        if (m_module != nullptr)
            platform::FreeLibrary(m_module);
    }
    // Loads, binds and takes the snapshot; false after the record was filled.
    bool Open(const CommandArgs& args, const SnapshotLocations& locations)
    {
        m_module = platform::LoadLibrary(u"Toolhelp.dll");
        if (m_module == nullptr) {
            Fail(args, -801, u"Error loading Toolhelp.dll!\r\nThe system possibly does not support this API.",
                 locations.library);
            return false;
        }
        void* entries[4] = {};
        for (int index = 0; index < 4; ++index) {
            entries[index] = platform::GetProcAddress(m_module, kSnapshotExports[index]);
            if (entries[index] == nullptr) {
                Fail(args, -804,
                     u"Error loading " + CString(kSnapshotExports[index]) +
                         u" function from the system!\r\nThe system possibly does not support this API.",
                     locations.exports[index]);
                return false;
            }
        }
        auto create = reinterpret_cast<platform::CreateToolhelp32SnapshotFunction>(entries[0]);
        m_first = reinterpret_cast<platform::Process32Function>(entries[1]);
        m_next = reinterpret_cast<platform::Process32Function>(entries[2]);
        m_close = reinterpret_cast<platform::CloseToolhelp32SnapshotFunction>(entries[3]);
        m_snapshot = create(platform::kSnapProcesses | platform::kSnapNoHeaps, 0);
        if (m_snapshot == platform::kInvalidSnapshot) {
            Fail(args, -1, u"Error taking system snapshot!\r\n" + GetLastErrorText(false), locations.snapshot);
            return false;
        }
        return true;
    }
    // The next process of the walk (the first on the first call); false past the last.
    bool Next(platform::ToolhelpProcessEntry& entry)
    {
        entry.dwSize = platform::kProcessEntrySize;
        const bool found = (m_started ? m_next : m_first)(m_snapshot, &entry) != 0;
        m_started = true;
        return found;
    }

private:
    platform::ModuleHandle m_module = nullptr;
    void* m_snapshot = nullptr;
    platform::Process32Function m_first = nullptr;
    platform::Process32Function m_next = nullptr;
    platform::CloseToolhelp32SnapshotFunction m_close = nullptr;
    bool m_started = false;
};

bool Matches(const platform::ToolhelpProcessEntry& entry, const CString& normalizedName)
{
    return NormalizeProgramName(CString(entry.szExeFile)).CompareNoCase(normalizedName) == 0;
}

std::vector<CString> Fields(const CommandArgs& args)
{
    return SplitPlain(args.parameters, kFieldSeparator);
}

}  // namespace

int32_t CmdProcessCount(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const std::vector<CString> fields = Fields(args);
    const CString name = NormalizeProgramName(EvaluateTextField(*page, FieldAt(fields, 0), args.context));
    int count = 0;
    {
        SnapshotLibrary library;
        if (!library.Open(args, kCountLocations))
            return 0;
        platform::ToolhelpProcessEntry entry{};
        while (library.Next(entry))
            count += Matches(entry, name) ? 1 : 0;
    }
    AssignToReference(*page, FieldAt(fields, 1), IntToString(count), true, false, args.context);
    Succeed(args);
    return 0;
}

int32_t CmdProcessKill(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const std::vector<CString> fields = Fields(args);
    const CString name = NormalizeProgramName(EvaluateTextField(*page, FieldAt(fields, 0), args.context));
    const uint32_t exitCode =
        static_cast<uint32_t>(StringToInt(EvaluateNumericField(*page, FieldAt(fields, 1), args.context)));
    SnapshotLibrary library;
    if (!library.Open(args, kKillLocations))
        return 0;
    platform::ToolhelpProcessEntry entry{};
    bool first = true;
    bool any = false;
    while (library.Next(entry)) {
        any = true;
        if (Matches(entry, name)) {
            if (!platform::OpenProcessToTerminate(entry.th32ProcessID)) {
                Fail(args, -1, u"Error opening process!\r\n" + GetLastErrorText(false), first ? u"1.850" : u"1.852");
                return 0;
            }
            if (!platform::TerminateProcess(entry.th32ProcessID, exitCode)) {
                Fail(args, -1, u"Error terminating process!\r\n" + GetLastErrorText(false),
                     first ? u"1.851" : u"1.853");
                return 0;
            }
            Succeed(args);
            return 0;
        }
        first = false;
    }
    Fail(args, -17, u"Process not found on system snapshot!", any ? u"1.854" : u"1.849");
    return 0;
}

int32_t CmdRunProgram(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const std::vector<CString> fields = Fields(args);
    const CString program = EvaluateTextField(*page, FieldAt(fields, 0), args.context);
    const CString commandLine = EvaluateTextField(*page, FieldAt(fields, 1), args.context);
    const int wait = StringToInt(EvaluateNumericField(*page, FieldAt(fields, 2), args.context));
    if (program.IsEmpty())
        return 0;
    platform::Process process;
    if (!process.Start(program, platform::CommandLineToArgv(commandLine))) {
        Fail(args, -4, GetLastErrorText(false), u"1.147");
        return 0;
    }
    if (wait != 1) {
        process.Detach();
        Succeed(args);
        return 0;
    }
    // A set whose page ends stops waiting: the program runs on, its exit code is not
    // stored and the command does not succeed.
    if (process.WaitUnlessStopped(platform::kInfinite) != platform::kWaitObject0) {
        process.Detach();
        return 0;
    }
    AssignToReference(*page, FieldAt(fields, 3), IntToString(static_cast<int32_t>(process.ExitCode())), true, false,
                      args.context);
    Succeed(args);
    return 0;
}

int32_t CmdWait(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const std::vector<CString> fields = Fields(args);
    const int duration = StringToInt(EvaluateNumericField(*page, FieldAt(fields, 0), args.context));
    const int pump = StringToInt(EvaluateNumericField(*page, FieldAt(fields, 1), args.context));
    // The sleeps end early when the thread of an asynchronous set is asked to stop (its
    // page or project is ending).
    if (pump != 1) {
        if (duration > 0)
            platform::SleepUnlessThreadStopped(static_cast<uint32_t>(duration));
        return 0;
    }
    const int step = duration < 10 ? 5 : duration < 100 ? 10 : duration < 1000 ? 100 : 250;
    const int32_t start = static_cast<int32_t>(platform::GetTickCount());
    // The page's messages are handled only while the pause lasts (each timer runs once a
    // round at most); a pause of 0 ms still handles those pending when it starts.
    const auto pumpForTheRest = [&] {
        const int64_t left = int64_t{duration} - (static_cast<int32_t>(platform::GetTickCount()) - start);
        const uint32_t limit = duration <= 0 ? kPumpLimitMs : static_cast<uint32_t>(std::max<int64_t>(left, 0));
        PumpWindowMessages(page->GetSafeHwnd(), limit);
    };
    pumpForTheRest();
    int32_t now = static_cast<int32_t>(platform::GetTickCount());
    for (;;) {
        if (now < start)
            break;
        const int32_t elapsed = now - start;
        if (elapsed >= duration)
            break;
        if (elapsed + step > duration) {
            platform::SleepUnlessThreadStopped(static_cast<uint32_t>(duration - elapsed));
            break;
        }
        if (platform::SleepUnlessThreadStopped(static_cast<uint32_t>(step)))
            break;
        pumpForTheRest();
        now = static_cast<int32_t>(platform::GetTickCount());
    }
    return 0;
}

int32_t CmdShellExecute(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const std::vector<CString> fields = Fields(args);
    const CString file = EvaluateTextField(*page, FieldAt(fields, 0), args.context);
    const CString parameters = EvaluateTextField(*page, FieldAt(fields, 1), args.context);
    const CString verb = EvaluateTextField(*page, FieldAt(fields, 2), args.context);
    if (fields.size() > 3)
        (void)EvaluateTextField(*page, FieldAt(fields, 3), args.context);
    if (platform::ShellExecute(verb, file, parameters))
        Succeed(args);
    else
        Fail(args, -4, u"Error executing shell command!\r\n" + GetLastErrorText(false), u"1.1442");
    return 0;
}

namespace {

// The camera program's failures. A Windows program ends with the whole result code; a
// host process ends with one byte, so a camera program here reports the result's error
// number instead (14 for out of memory, 87 for an invalid argument), and either form is
// understood.
// differs: camera-exit-codes-one-byte
constexpr uint32_t kCameraOutOfMemory = 0x8007000E;
constexpr uint32_t kCameraInvalidArgument = 0x80070057;
constexpr uint32_t kCameraOutOfMemoryExit = 14;       // ERROR_OUTOFMEMORY
constexpr uint32_t kCameraInvalidArgumentExit = 87;   // ERROR_INVALID_PARAMETER
constexpr size_t kMaxAnswerUnits = 1023;

// The answer file's text: at most 1023 UTF-16 units, up to the first U+0000, a leading
// byte-order mark dropped. False when the file cannot be opened.
bool ReadCameraAnswer(const CString& path, CString& text)
{
    std::FILE* file = platform::OpenFile(path, u"rb");
    if (file == nullptr)
        return false;
    std::u16string units(kMaxAnswerUnits, u'\0');
    const size_t count = std::fread(units.data(), 2, kMaxAnswerUnits, file);
    std::fclose(file);
    units.resize(count);
    const size_t end = units.find(u'\0');
    if (end != std::u16string::npos)
        units.resize(end);
    if (!units.empty() && units.front() == u'\xFEFF')
        units.erase(0, 1);
    text = CString(units);
    return true;
}

}  // namespace

int32_t CmdCameraCapture(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    const std::vector<CString> fields = Fields(args);
    std::vector<CString> values;
    for (size_t index = 0; index < 9; ++index) {
        values.push_back(index < 6 ? EvaluateNumericField(*page, FieldAt(fields, index), args.context)
                                   : EvaluateTextField(*page, FieldAt(fields, index), args.context));
    }
    const CString target = FieldAt(fields, 9);
    const CString folder = page->appState->folders.workingFolder;
    const CString program = folder + u"\\" + platform::kCameraProgramName;
    platform::Process camera;
    // differs: camera-arguments
    // Each value is one argument as it was evaluated, quotes included.
    if (!camera.Start(program, values)) {
        Fail(args, -4, u"Error executing " + program + u"\r\n" + GetLastErrorText(false), u"1.1583");
        return 0;
    }
    // A set whose page ends stops waiting: the capture counts as cancelled.
    const bool ended = camera.WaitUnlessStopped(platform::kInfinite) == platform::kWaitObject0;
    if (!ended)
        camera.Detach();
    const uint32_t exitCode = ended ? camera.ExitCode() : 1;
    if (exitCode == 0) {
        CString answer;
        if (target.IsEmpty()) {
            Succeed(args);
        } else if (!ReadCameraAnswer(folder + u"\\CameraCaptureR.txt", answer)) {
            Fail(args, -503, u"Error opening file\u00B4with response!", u"1.1584");
        } else {
            AssignToReference(*page, target, answer, true, true, args.context);
            Succeed(args);
        }
    } else if (exitCode == 1) {
        Fail(args, -8, u"The user canceled the Camera Capture dialog box.", u"1.728");
    } else if (exitCode == kCameraOutOfMemory || exitCode == kCameraOutOfMemoryExit) {
        Fail(args, -5, u"There is not enough memory to save the image or video.", u"1.729");
    } else if (exitCode == kCameraInvalidArgument || exitCode == kCameraInvalidArgumentExit) {
        Fail(args, -6, u"An invalid argument was specified.", u"1.730");
    } else if (exitCode == 183) {
        Fail(args, -6, u"File already exists", u"1.1981");
    } else {
        Fail(args, -1, u"Unspecified error.", u"1.731");
    }
    HideTaskBar(*page);
    return 0;
}
