// The qclient executable: applies the start-up options (the platform's device root,
// program path and library path; our screen profile, display back-end and start-up
// picture), starts the display and runs the launcher modally for the whole life of the
// process. The remaining words are the launcher's command line: [project [mode]]. The
// exit status says how the run ended: 0 normally (the host's close request for the
// window, SIGTERM, SIGINT and SIGHUP end the run as well), 1 when the display, the device root,
// the terminal database, the start-up picture or every project failed (with a line on
// standard error naming the cause), 2 for a bad command line, 4 when a database could not
// commit at a project's end or the program's (what the run wrote since is lost).
#include "commands/database/DatabaseCommands.h"
#include "controls/Controls.h"
#include "foundation/IniFile.h"
#include "pages/Pages.h"
#include "platform/DevicePath.h"
#include "platform/Diagnostics.h"
#include "platform/DeviceSettings.h"
#include "platform/FileSystem.h"
#include "platform/HostNetworkDrivers.h"
#include "platform/LeftThreads.h"
#include "platform/Processes.h"
#include "platform/SettingsBounds.h"
#include "platform/Sound.h"
#include "platform/Threads.h"
#include "platform/Time.h"
#include "platform/ui/Display.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Screen.h"
#include "print/engine/PrinterComponents.h"
#include "runtime/AppState.h"
#include "runtime/FirstPage.h"
#include "runtime/Launcher.h"
#include "sync/control/SyncProfileDialog.h"
#include "voice/VoiceEngine.h"
#include "platform/NumberSetting.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <sqlite3.h>

namespace {

constexpr const char* kVersion = "4.0.0";

// Exit statuses.
constexpr int kExitNormal = 0;
constexpr int kExitFailed = 1;    // the display, the start-up or every project failed
constexpr int kExitBadUsage = 2;  // an unknown option or a bad value
constexpr int kExitLost = 4;      // an end could not commit what the run wrote (rows lost)
// 3 (platform::kRunEndOverdueStatus): the run did not end within its grace once asked to.
static_assert(platform::kRunEndOverdueStatus == 3);

// The host's close request for the window (its window manager's close button) came.
std::atomic<bool> g_hostClosed{false};

struct Options {
    ui::DisplayOptions display;
    std::string screenshot;  // save the first page's picture here, then close it
    std::string headlessScreenshot;  // the same, only when the run ends up headless
    bool help = false;       // --help or -h: the usage, then end
    bool version = false;    // --version: the version, then end
};

void Usage(bool toStandardError)
{
    const char* const text = "usage: qclient [options] [project [mode]]\n"
               "  --device-root DIR      the host folder that holds the device's files\n"
               "  --program-path PATH    the program's device path\n"
               "  --library-path LIST    host folders searched for vendor libraries (':'-separated)\n"
               "  --screen SIZE          240x320 (default), 480x640, 320x240 or 640x480\n"
               "  --display MODE         auto (default), headless or window\n"
               "  --screenshot FILE.png  save a picture of the first page once it is up, then close it\n"
               "  --headless-screenshot FILE.png\n"
               "                         the same, only when the run ends up headless\n"
               "  --help, -h             this text\n"
               "  --version              the program's version\n"
               "An option's value is the next word, unless that starts with '-' (give such a value\n"
               "as --name=-value); an empty value is refused.\n"
               "A headless run writes the windows and message boxes it shows to standard error; it\n"
               "ends when its project ends, once its picture is saved, or on SIGTERM, SIGINT or SIGHUP.\n"
               "Exit status: 0 a normal end (also when the window is closed, on SIGTERM, SIGINT or\n"
               "SIGHUP, or when another instance was brought forward); 1 no project could be opened, or the\n"
               "display, the device root, the terminal database or the picture failed; 2 a bad\n"
               "command line; 3 the run did not end in time once asked to; 4 a database could not\n"
               "commit at an end, and what the run wrote since its last commit is lost.\n";
    if (toStandardError)
        platform::WriteDiagnostic(text);
    else
        std::fputs(text, stdout);
}

std::optional<ui::ScreenProfile> ParseScreen(const std::string& value)
{
    if (value == "240x320")
        return ui::ScreenProfile::Portrait240();
    if (value == "480x640")
        return ui::ScreenProfile::Portrait480();
    if (value == "320x240")
        return ui::ScreenProfile::Portrait240().Landscape();
    if (value == "640x480")
        return ui::ScreenProfile::Portrait480().Landscape();
    return std::nullopt;
}

std::optional<ui::DisplayBackEnd> ParseDisplay(const std::string& value)
{
    if (value == "auto")
        return ui::DisplayBackEnd::Automatic;
    if (value == "headless")
        return ui::DisplayBackEnd::Headless;
    if (value == "window")
        return ui::DisplayBackEnd::Window;
    return std::nullopt;
}

// Takes our own options (--name VALUE or --name=VALUE; also QCLIENT_SCREEN and
// QCLIENT_DISPLAY) out of the arguments. False for an unknown option or a bad value.
bool TakeOptions(std::vector<std::string>& arguments, Options& options)
{
    // The environment's values, until an option gives its own: a bad one is named with
    // its variable.
    std::string screen = std::getenv("QCLIENT_SCREEN") ? std::getenv("QCLIENT_SCREEN") : "";
    std::string display = std::getenv("QCLIENT_DISPLAY") ? std::getenv("QCLIENT_DISPLAY") : "";
    const char* screenFrom = screen.empty() ? nullptr : "QCLIENT_SCREEN";
    const char* displayFrom = display.empty() ? nullptr : "QCLIENT_DISPLAY";
    std::vector<std::string> rest;
    for (size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (index > 0 && (argument == "--help" || argument == "-h")) {
            options.help = true;
            continue;
        }
        if (index > 0 && argument == "--version") {
            options.version = true;
            continue;
        }
        if (index == 0 || argument.rfind("--", 0) != 0) {
            rest.push_back(argument);
            continue;
        }
        // The platform's options are taken already; one left here has no value.
        for (const char* name : {"--device-root", "--program-path", "--library-path"}) {
            if (argument == name || argument == std::string(name) + "=") {
                platform::WriteDiagnosticF("qclient: %s needs a value\n", name);
                return false;
            }
        }
        // An option without its value: the last word, "--name=", an empty word, or
        // followed by an option word.
        bool missing = false;
        auto value = [&](const std::string& name, std::string& target, const char*& from) {
            if (argument.rfind(name + "=", 0) == 0) {
                target = argument.substr(name.size() + 1);
                missing = target.empty();
                from = nullptr;
                return true;
            }
            // The next word is the value unless it is an option itself or empty.
            if (argument == name) {
                missing = index + 1 >= arguments.size() || arguments[index + 1].empty() ||
                          platform::IsOptionWord(arguments[index + 1].c_str());
                if (!missing)
                    target = arguments[++index];
                from = nullptr;
                return true;
            }
            return false;
        };
        const char* noVariable = nullptr;
        if (!value("--screen", screen, screenFrom) && !value("--display", display, displayFrom) &&
            !value("--screenshot", options.screenshot, noVariable) &&
            !value("--headless-screenshot", options.headlessScreenshot, noVariable)) {
            platform::WriteDiagnosticF("qclient: unknown option %s\n", argument.c_str());
            return false;
        }
        if (missing) {
            const std::string name = argument.substr(0, argument.find('='));
            platform::WriteDiagnosticF("qclient: %s needs a value\n", name.c_str());
            return false;
        }
    }
    // A program path that ends with its folder names no program: the start-up could only
    // say it cannot determine where the program is.
    const std::string program = platform::GetModuleFileName().ToUtf8();
    if (program.empty() || program.back() == '\\' || program.back() == '/') {
        platform::WriteDiagnosticF(
                     "qclient: the program path %s names no program file (--program-path, QCLIENT_PROGRAM_PATH)\n",
                     program.c_str());
        return false;
    }
    for (const std::string* picture : {&options.screenshot, &options.headlessScreenshot}) {
        if (picture->empty())
            continue;
        // Said now, not once the project has run: the picture has nowhere to go.
        std::filesystem::path folder = std::filesystem::path(*picture).parent_path();
        if (folder.empty())
            folder = ".";
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) {
            platform::WriteDiagnosticF("qclient: the folder of the picture %s does not exist\n", picture->c_str());
            return false;
        }
    }
    if (!screen.empty()) {
        const auto profile = ParseScreen(screen);
        if (!profile) {
            if (screenFrom)
                platform::WriteDiagnosticF("qclient: unknown screen %s in %s\n", screen.c_str(), screenFrom);
            else
                platform::WriteDiagnosticF("qclient: unknown screen %s\n", screen.c_str());
            return false;
        }
        options.display.profile = *profile;
    }
    if (!display.empty()) {
        const auto backEnd = ParseDisplay(display);
        if (!backEnd) {
            if (displayFrom)
                platform::WriteDiagnosticF("qclient: unknown display %s in %s\n", display.c_str(), displayFrom);
            else
                platform::WriteDiagnosticF("qclient: unknown display %s\n", display.c_str());
            return false;
        }
        options.display.backEnd = *backEnd;
    }
    arguments = rest;
    return true;
}

// Why a start is refused over a settings file past its bounds.
void SayPastBound(const std::filesystem::path& file, uint64_t bytes, uint64_t lines)
{
    platform::WriteDiagnosticF(
                 "qclient: the settings file %s holds more than %llu bytes or %llu lines, the most it may hold: the "
                 "run does not start\n",
                 file.c_str(), static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(lines));
}

// Whether the start's QClient.ini holds more than a settings file may (its reader stops
// one unit past the bounds).
bool ClientIniPastBound(const CString& file)
{
    IniFile ini;
    ini.SetFileName(file);
    ini.SetProgramSettings();
    ini.GetString(u"ROzedor", u"Terminal", CString());
    return ini.PastBound();
}

// The settings the program reads at every start, before anything reads them: a file past
// its bounds refuses the start with its reason (no setting of it is taken, and reading it
// whole could hold the start for as long as the file is large).
bool SettingsWithinBounds()
{
    std::filesystem::path file;
    if (platform::DeviceSettingsPastBound(file)) {
        SayPastBound(file, platform::kSettingsFileMostBytes, platform::kSettingsFileMostLines);
        return false;
    }
    if (platform::RegistryPastBound(file)) {
        SayPastBound(file, platform::kRegistryMostBytes, platform::kRegistryMostLines);
        return false;
    }
    return true;
}

// InitInstance: the launcher with its command line, run modally. Gives the exit status,
// with the reason on standard error when it is not kExitNormal.
int InitInstance(const std::vector<std::string>& arguments, const std::string& picture)
{
    std::srand(platform::GetTickCount());
    CString commandLine;
    for (size_t index = 1; index < arguments.size(); ++index) {
        if (index > 1)
            commandLine += u' ';
        commandLine += CString(arguments[index]);
    }
    LauncherDialog launcher;
    launcher.commandLine = commandLine;
    launcher.syncDialog = RunSyncProfileDialog;
    // The host's close request ends the run: no further project opens, and every modal
    // loop, the pages' and the launcher's, ends as the program's end asks of them.
    // SIGTERM, SIGINT, SIGHUP and the window's display going away end it the same way.
    const char* endedBy = nullptr;
    const bool signalsCaught = ui::SetHostCloseHandler([&launcher, &endedBy](ui::HostCloseRequest request) {
        if (request == ui::HostCloseRequest::TerminateSignal)
            endedBy = "SIGTERM";
        else if (request == ui::HostCloseRequest::InterruptSignal)
            endedBy = "SIGINT";
        else if (request == ui::HostCloseRequest::HangUpSignal)
            endedBy = "SIGHUP";
        else if (request == ui::HostCloseRequest::DisplayGone && endedBy == nullptr)
            endedBy = "the loss of its display";  // not after a signal, which asked first
        g_hostClosed = true;
        launcher.appState.projectStack.Empty();
        ui::PostQuitMessage(0);
    });
    if (!signalsCaught)
        platform::WriteDiagnosticF("qclient: SIGTERM, SIGINT and SIGHUP cannot be caught: they end the run at once\n");
    if (!ui::ReadsDisplayEventsThroughProgram(5000))
        platform::WriteDiagnosticF("qclient: Qt reads the display's events another way: the window's close reaches a busy "
                             "page only once it is free\n");
    // Nobody can close a headless run's window: it says once how it ends.
    if (ui::GetDisplayBackEnd() == ui::DisplayBackEnd::Headless) {
        if (!picture.empty())
            platform::WriteDiagnosticF("headless run: it ends once the first page's picture is saved to %s, when the "
                                 "project ends, or on SIGTERM, SIGINT or SIGHUP\n",
                         picture.c_str());
        else
            platform::WriteDiagnosticF("headless run: there is no window to close; it ends when the project ends, or on "
                                 "SIGTERM, SIGINT or SIGHUP\n");
    }
    const intptr_t ran = launcher.DoModal();
    ui::SetHostCloseHandler(nullptr);
    launcher.CloseTerminalDatabase();
    if (g_hostClosed && endedBy)
        platform::WriteDiagnosticF("qclient: the run ended on %s\n", endedBy);
    // Rows the run reported written are never lost behind a normal status.
    if (const std::vector<CString> lost = launcher.appState.LostAtEnd(); !lost.empty()) {
        for (const CString& line : lost)
            platform::WriteDiagnosticF("qclient: %s\n", line.ToUtf8().c_str());
        return kExitLost;
    }
    if (g_hostClosed)
        return kExitNormal;
    if (ran < 0) {
        platform::WriteDiagnosticF("qclient: the launcher could not run\n");
        return kExitFailed;
    }
    switch (launcher.Ended()) {
    case LauncherEnd::Normal:
        return kExitNormal;
    case LauncherEnd::AnotherInstance: {
        const OtherInstance& other = launcher.OtherInstanceMet();
        if (other.broughtForward) {
            platform::WriteDiagnosticF("qclient: another instance (process %u) is running and was brought forward\n",
                         other.processId);
            return kExitNormal;
        }
        platform::WriteDiagnosticF(
                     "qclient: another instance (process %u) is running; its window could not be brought forward "
                     "(it is reached only on an X11 display, with --display window)\n",
                     other.processId);
        return kExitFailed;
    }
    case LauncherEnd::EmbeddedProjectFailed:
        platform::WriteDiagnosticF("qclient: the embedded project could not be installed\n");
        return kExitFailed;
    case LauncherEnd::TerminalDatabaseFailed: {
        // The start ends there too when QClient.ini passes its bounds.
        if (const CString ini = launcher.appState.folders.workingFolder + u"\\QClient.ini"; ClientIniPastBound(ini)) {
            SayPastBound(platform::ResolvePath(ini), platform::kSettingsFileMostBytes,
                         platform::kSettingsFileMostLines);
            return kExitFailed;
        }
        // Nothing was brought forward: no instance of this program holds the database.
        const CString terminal = launcher.appState.folders.workingFolder + u"\\Quorvel.qdb";
        if (platform::AccessDenied(terminal)) {
            platform::WriteDiagnosticF("qclient: the terminal database %s cannot be read or written by this user\n",
                         platform::ResolvePath(terminal).string().c_str());
            return kExitFailed;
        }
        const std::vector<uint32_t> holders = platform::FindFileLockHolders(terminal);
        if (!holders.empty())
            platform::WriteDiagnosticF(
                         "qclient: the terminal database could not be opened: it is held by process %u (%s), "
                         "which is no instance of this program\n",
                         holders.front(), platform::ProcessExecutableName(holders.front()).ToUtf8().c_str());
        else
            platform::WriteDiagnosticF("qclient: the terminal database could not be opened (no running instance of this "
                                 "program holds it)\n");
        return kExitFailed;
    }
    case LauncherEnd::TerminalDatabaseDamaged:
        platform::WriteDiagnosticF("qclient: the terminal database %s is damaged: SQLite reads it as no database (%s)\n",
                     platform::ResolvePath(launcher.appState.folders.workingFolder + u"\\Quorvel.qdb").string().c_str(),
                     sqlite3_errstr(launcher.TerminalDatabase().GetOpenResult()));
        return kExitFailed;
    case LauncherEnd::NoProjectInstalled:
        platform::WriteDiagnosticF(
                     "qclient: no project is installed in %s (a project N is a folder N holding N.QPR; "
                     "qclient-mkproject makes one)\n",
                     platform::ResolvePath(launcher.appState.folders.workingFolder).string().c_str());
        return kExitFailed;
    case LauncherEnd::NoProjectChosen:
        platform::WriteDiagnosticF("qclient: no project was chosen from the launcher's list (nobody to pick one)\n");
        return kExitFailed;
    case LauncherEnd::NoProjectOpened: {
        const CString& name = launcher.appState.mainProjectName;
        const CString project = launcher.appState.folders.workingFolder + u"\\" + name + u"\\" + name + u".QPR";
        if (!name.IsEmpty() && platform::AccessDenied(project))
            platform::WriteDiagnosticF(
                         "qclient: no project could be opened (last tried: %s): its file %s cannot be read or "
                         "written by this user (permissions)\n",
                         name.ToUtf8().c_str(), platform::ResolvePath(project).string().c_str());
        else
            platform::WriteDiagnosticF("qclient: no project could be opened (last tried: %s)\n", name.ToUtf8().c_str());
        return kExitFailed;
    }
    }
    return kExitFailed;
}

}  // namespace

// The longest grace [Device] RunEndGrace may give the run's end: an hour.
constexpr long long kLongestRunEndGraceMs = 3600000;
// A sanitizer's build runs several times slower, its end too: its default grace grows by
// the factor that grows the tests' time bounds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint32_t kRunEndGraceFactor = 4;
#else
constexpr uint32_t kRunEndGraceFactor = 1;
#endif

namespace {

int RunProgram(int argc, char** argv)
{
    // First of all: a write to a pipe or socket nobody reads, or past the host's file size
    // limit, fails its command instead of ending the program.
    platform::IgnoreBrokenPipes();
    platform::IgnoreFileSizeLimit();
    // While this is the only thread (no library makes one before main): every thread made
    // from here on inherits the block, and the display layer takes SIGTERM, SIGINT and
    // SIGHUP on a thread of its own. While the run can end on them they end it; before (a
    // start-up that hangs) and after, they end the process as by default.
    ui::BlockTerminationSignals();
    // From the request for the run's end on, the run has this long to end (docs/start-up.md).
    platform::BoundRunEnd(platform::kRunEndGraceMs * kRunEndGraceFactor);
    std::vector<std::string> arguments = platform::ApplyStartupOptions(argc, argv);
    Options options;
    if (!TakeOptions(arguments, options)) {
        Usage(true);
        return kExitBadUsage;
    }
    if (options.help) {
        Usage(false);
        return kExitNormal;
    }
    if (options.version) {
        std::printf("QClient %s\n", kVersion);
        return kExitNormal;
    }
    std::string rootProblem;
    bool rootCreated = false;
    if (!platform::PrepareDeviceRoot(rootProblem, rootCreated)) {
        platform::WriteDiagnosticF("qclient: %s\n", rootProblem.c_str());
        return kExitFailed;
    }
    if (!SettingsWithinBounds())
        return kExitFailed;
    // differs: run-end-bounded
    // The grace the device's settings give the run's end, once they can be read.
    // A value that is no whole number of milliseconds from 1 to the longest leaves the
    // default, with a line saying so.
    platform::BoundRunEnd(static_cast<uint32_t>(platform::NumberSetting(
        u"Device", u"RunEndGrace", platform::kRunEndGraceMs * kRunEndGraceFactor, 1, kLongestRunEndGraceMs)));
    if (rootCreated)
        platform::WriteDiagnosticF("qclient: the device root %s did not exist and was created\n",
                     platform::GetDeviceRoot().string().c_str());
    // Through no buffer of stdio: a standard output nobody reads would hold the process's exit.
    platform::WriteOutputIfItFits("QClient " + std::string(kVersion) + "\nDevice root: " +
                                  platform::GetDeviceRoot().string() + "\n");
    // Nobody watches a headless run: it tells on standard error what it shows.
    options.display.unattended = true;
    if (!ui::StartDisplay(options.display)) {
        platform::WriteDiagnosticF("qclient: the display cannot be opened\n");
        return kExitFailed;
    }
    // A headless run that nobody watches would sit on its first page: its picture ends it.
    if (options.screenshot.empty() && ui::GetDisplayBackEnd() == ui::DisplayBackEnd::Headless)
        options.screenshot = options.headlessScreenshot;
    // The project's pages are the page windows; with --screenshot the first page saves
    // its picture once it is up and closes.
    RootPageShown rootPageShown;
    bool pictureFailed = false;
    if (!options.screenshot.empty()) {
        const std::string path = options.screenshot;
        rootPageShown = [path, &pictureFailed](CMyFormDlg& page) {
            page.UpdateWindow();
            if (ui::SaveScreenshot(path)) {
                platform::WriteOutputIfItFits("Start-up picture saved: " + path + "\n");
            } else {
                platform::WriteDiagnosticF("qclient: the picture could not be saved to %s\n", path.c_str());
                pictureFailed = true;
            }
            page.EndDialog(kCloseNormal);
        };
    }
    RegisterControlClasses();
    InstallDatabaseCommandHooks();
    InstallPageServices(rootPageShown);
    voice::InstallVoiceServices();
    // Text printers of printer type -2 and AsciiCE ports write to the device's serial ports.
    InstallHostAsciiCe();
    // Windows printing lays its pages out as PDF for the host's print server.
    InstallHostPrinterCe();
    // The network drivers that list the adapters and read the Wi-Fi signal.
    platform::RegisterHostNetworkDrivers();
    int result = InitInstance(arguments, options.screenshot);
    if (result == kExitNormal && pictureFailed)
        result = kExitFailed;
    SetFirstPageFactory(nullptr);
    ui::StopDisplay();
    // A thread that could not be stopped (a script that never ends, a player held by an
    // output that takes nothing more) runs on beside the process's end: the exit-time
    // destructors are not run under it. Everything of the run is closed and written by now.
    platform::EndSoundPlayer();
    platform::EndProcessIfThreadsWereLeft(result);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    // Memory that cannot be had (a limit on the process's address space) ends the program
    // with its reason and the status of a failed start, not with an abort.
    int status = kExitFailed;
    try {
        status = RunProgram(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "qclient: the program ran out of memory (std::bad_alloc): the run ends\n");
    }
    // What the program said last goes out, unless standard error takes nothing.
    platform::FlushDiagnosticsAtEnd();
    return status;
}
