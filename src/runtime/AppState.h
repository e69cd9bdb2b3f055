// The application state: the one object that keeps what the runtime holds between pages
// and between projects - the message tables, the global variables, the folders and
// exchange files, the project stack, the open databases, the project's settings read
// when it opens, the screen metrics and scaling, the numbered resources that commands
// open, the popup window, the top-window message redirector and the device's
// identification. The launcher owns it for the whole run; pages, data sources and
// drivers keep pointers to it. Device drivers join it as their subsystems arrive.
#pragma once

#include "foundation/Fonts.h"
#include "foundation/TimeStamps.h"
#include "platform/CString.h"
#include "platform/Library.h"
#include "platform/ui/Types.h"
#include "runtime/DataSource.h"
#include "runtime/ErrorRecord.h"
#include "runtime/IconModule.h"
#include "runtime/InfoDialog.h"
#include "runtime/LinkedProjects.h"
#include "runtime/MessageTables.h"
#include "runtime/PopupMessage.h"
#include "runtime/PrinterProfile.h"
#include "runtime/ProfileStamp.h"
#include "runtime/ReceivedFileRoutes.h"
#include "runtime/Variables.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CMyFormDlg;
class CTopWindowMessageRedirector;
class Database;
class RedirectedMessageTarget;

namespace platform {
class Mutex;
}
namespace platform::imaging {
class Image;
}
namespace synclink {
class ServerConnectionPool;
}

// Separator in front of each name of the project stack.
constexpr char16_t kProjectStackSeparator = u'\x0002';
// Marks around each alias of `attachedDatabases`.
constexpr char16_t kAttachedAliasStart = u'\x0002';
constexpr char16_t kAttachedAliasEnd = u'\x0003';

// The default product code, restored when a project ends.
inline constexpr const char16_t* kDefaultProductCode = u"QC40";

// Counts of the numbered resources that commands open.
constexpr int kComPortCount = 40;      // COM0 to COM39: port table entries 0 to 39
constexpr int kLptPortCount = 9;       // LPT1 to LPT9: entries 40 to 48
constexpr int kPortHandleCount = kComPortCount + kLptPortCount;
constexpr int kSocketCount = 10;       // SOCK(1..10)
constexpr int kFileCount = 10;         // FILE(1..10)
constexpr int kUserLibraryCount = 10;  // DLL(1..10)
constexpr int kCriticalSectionCount = 10;  // CRIT_SEC(1..10)
constexpr int kScaleFactorCount = 5;

// The screen as the page geometry reads it.
struct ScreenMetrics {
    int width = 0;
    int height = 0;
    int captionHeight = 25;
    int taskBarHeight = 25;
    int borderWidth = 0;   // system metrics 5 and 6
    int borderHeight = 0;
};

// The working folder and the exchange files in it ("wf" is empty for the device root).
struct ExchangeFolders {
    CString workingFolder;       // exchange files and the terminal database are taken from it
    CString applicationFolder;   // wf + "\" + the running project's name
    CString transferFileIn;      // wf + "\ToPDA\TRD_A_B.txt"
    CString transferFileOut;     // wf + "\ToPDA\TRF_A_B.tmp"
    CString transferFileReturn;  // wf + "\ToPC\TRF_B_A.txt"
    // The transfer data file: the table synchronisation's import sets it to its incoming
    // transfer file (wf + "\ToPDA\" + project + ".QDF"), an installation to the ".QDF"
    // file of its package.
    CString transferFile;
    // The package path: cleared by the table synchronisation's import, set by an
    // installation to its ".QZP" file.
    CString transferPackageFile;
    // The outgoing transfer file that the table export last appended to.
    CString exportFile;
    CString syncLogFile;         // wf + "\LogSinc.txt"
    CString syncStatusFile;      // wf + "\SincStatus.txt"
};

// Number and currency formats of the running project.
struct NumberFormats {
    CString decimalSeparator = u".";
    CString thousandSeparator;
    CString currencySymbol;
    int currencyDecimalPlaces = -1;
};

// Flags and values that the project parameters set when a project opens.
struct ProjectFlags {
    bool sqlInjectionOn = false;         // SQL_INJECTION_ON: handed to remote connections
    bool protectDataOnUpdate = false;    // UPDATE_PRJ_PROTECT_DATA
    int eventKeyMode = 2;                // EVN_KEY: 1 or 3, else 2
    bool globalKeywordState = true;      // GLOBAL_KEYWORD_STATE
    bool blockDeleteUpdateNoWhereOn = false;   // BLOCK_DEL_UP_NO_WHERE_ON
    bool blockDeleteUpdateNoWhereOff = false;  // BLOCK_DEL_UP_NO_WHERE_OFF
    bool alphaClear = false;             // ALFCLR
    int defaultModeFlag = 0;             // DEF_MOD: 1 when it is 2
    bool imagePreloading = true;         // set each time a project opens
    bool exifRotation = false;           // QVERSION "4.1." turns images by their EXIF orientation
    int projectIdleTime = 0;             // PRJ_IDLE_TIME
    bool asrReady = false;               // Voice_ASR
    bool ttsReady = false;               // Voice_TTS
    CString multiLanguageText = u"1";    // DEF_LANG, the language of multi-language labels
    CString productCode = kDefaultProductCode;  // QRV_PRODUCT_CODE
    double gpsUnitFactor = 100000.0;     // GPS_UNIT: 10 ^ (value - 1)
};

// Page scaling: font sizes and design units to device pixels.
struct PageScaling {
    int screenDpi = 96;           // the screen's vertical dots per inch
    int fontSizeMode = 0;         // TER_TEDRTO: -1 points at screenDpi, -2 negated, else as is
    int fontScaling = 2;          // APP_RESIZE_FONT
    int coordinateScaling = 2;    // APP_RESIZE: 0 none, 1, 2 unscaled, 3 per orientation
    std::array<double, kScaleFactorCount> scaleFactors{1.0, 1.0, 1.0, 1.0, 1.0};
    int designWidth = 0;          // TER_TEDWDT
    int designHeight = 0;         // TER_TEDHGT
    int lowerBarHeight = 0;       // TER_TEDLOB
    int upperBarHeight = 0;       // TER_TEDUPB
    int rotationMode = 0;         // ROT_MOD
    int titleBarAllowance = 0;    // added to page heights without a title bar (page commands set it)

    FontSizeSettings FontSizes() const { return FontSizeSettings{fontSizeMode, screenDpi}; }
};

// The on-screen keyboard's look from the project parameters (KB_...).
struct KeyboardSettings {
    std::array<CString, 7> keyTexts;  // OK, Cancel, Space, CapsLock, Shift, Clear, Enter
    ui::COLORREF backColor = 0;
    CString inputFont;
    int inputFontSize = 0;
    int inputFontProperties = 0;
    ui::COLORREF inputTextColor = 0;
    ui::COLORREF inputBackColor = 0;
    bool inputBorder = false;
    CString keyFont;
    int keyFontSize = 0;
    int keyFontProperties = 0;
    ui::COLORREF keyTextColor = 0;
    ui::COLORREF keyBackColor = 0;
    bool keyBorder = false;
    int keyKind = 0;               // KB_BTN_TYPE: above 1 key images, 4 two of them
    int transparencyMode = 0;
    ui::COLORREF transparentColor = 0;
};

// The pop-up menu's look (POPUP_...); colours stay colour texts.
struct PopupMenuSettings {
    bool custom = false;
    CString font;
    int fontSize = 0;
    int fontProperties = 0;
    CString fontColor;
    CString backColor;
    CString selectedFontColor;
    CString selectedBackColor;
    int itemWidth = 0;
    int itemHeight = 0;
    std::array<CString, 5> texts;  // texts of the pop-up menu command
};

// The network-log command's settings.
struct NetLogSettings {
    CString startTag;
    CString endTag;
    CString texts[2];
    int flags = 0;
    bool enabled = false;
};

// The hot-key scanner driver's trigger as the page's scan-trigger hot keys drive it:
// the driver (the M3 scanner of the devices layer) fills the two calls with its
// library's trigger functions and keeps `enabled` and `triggerPressed` as its enabled
// and key-held flags. Without it `enabled` stays false and the calls stay empty, which
// is a device without that scanner.
struct HotKeyScannerState {
    bool enabled = false;
    bool triggerPressed = false;
    bool hold = false;         // the trigger's release does not stop the scan
    int triggerMode = 0;       // 1: toggle
    bool scanning = false;
    std::function<void()> startScan;
    std::function<void()> stopScan;
};

// The growable pair of text lists of the list command.
struct TextListPair {
    std::vector<CString> keys;
    std::vector<CString> values;
};

// A connection or device binding that the application state holds for a subsystem and
// that a command takes down: FTP session, reader library bindings, mail clients, the
// server links. Close ends it as its subsystem does (quit, close the reader, unload,
// shut the socket down); the holder decides whether the object goes with it.
class HeldConnection {
public:
    virtual ~HeldConnection() = default;
    virtual void Close() = 0;
};

// The GPS receiver as the devices layer makes it; the application state only owns it.
class GpsDevice {
public:
    virtual ~GpsDevice() = default;
};

// The scanner kind and the scanner drivers as the devices layer keeps them: made when a
// scanner command first needs them, destroyed (closing the drivers and freeing their
// libraries) before the redirector window they send to.
class ScannerDevices {
public:
    virtual ~ScannerDevices() = default;
};

// The voice engine as the stop commands reach it: each stop returns the empty text on
// success, else the engine's message, with its code and location kept until the next call.
class VoiceStops {
public:
    virtual ~VoiceStops() = default;
    virtual CString StopSpeaking() = 0;
    virtual CString StopRecognition() = 0;
    virtual CString StopAudioRecording() = 0;
    virtual int32_t ErrorCode() const = 0;
    virtual CString ErrorLocation() const = 0;
};

class AppState : public DataSourceHost {
public:
    // Builds every member with its starting value, reads the screen metrics and the
    // device's identification. Never fails.
    AppState();
    ~AppState() override;
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // ---- What a project run keeps ---------------------------------------------------
    // The process command line without the program name, as the launcher was given it
    // (COMMANDLINE reads it).
    CString commandLine;
    MessageTables messages;
    GlobalVariables globals;
    ExchangeFolders folders;
    CString mainProjectName;
    CString terminalCode;        // QClient.ini Terminal, else COD of the terminal database
    // The terminal identification: QRV-CBD of the terminal database, read at start-up;
    // the sync client sends it in its identification and its service requests.
    CString terminalIdentification;
    int parameterSource = 2;
    bool unicodeIni = false;     // QClient.ini Encoding is "UNICODE"
    CString lineBreak = u"\r\n";

    // The project stack: names each preceded by U+0002, the top one last.
    CString projectStack;
    void PushProject(const CString& name);
    // Takes the top name off the stack; false (name empty) when the stack is empty.
    bool PopProject(CString& name);
    // Set by the command that opens another project: the next project keeps the global
    // variables.
    bool keepGlobals = false;
    CString configuratorArgument;   // the configuration program's argument
    CString pendingPageProject;     // the page that the go-to-page command asks for next
    CString pendingPage;

    // The databases: the terminal database is the launcher's; the project and data
    // databases are the running project's (null between projects).
    Database* terminalDatabase = nullptr;
    Database* projectDatabase = nullptr;
    Database* dataDatabase = nullptr;
    // Keys of the running project's databases (a secret: never shown or logged).
    CString projectKey;
    CString dataKey;

    // What an end could not keep: a commit or close of a database that failed at a
    // project's end or at the program's, or an import the run's end stopped whose last
    // records went back; one line each, naming the database and why. The program's exit
    // status tells that there are any (any thread may add one).
    void NoteLostAtEnd(const CString& what);
    std::vector<CString> LostAtEnd() const;

    // Aliases of the databases attached through profiles (data sources, table handles,
    // the attach commands' profile way), each U+0002 alias U+0003.
    CString attachedDatabases;
    // Whether the alias is listed (exact match).
    bool IsDatabaseAttached(const CString& alias) override;
    // Attaches a file (a device path) to the data database under the alias with the key
    // and lists the alias; a key "BRQ:" + password marks a companion database (see
    // DatabaseAttach.h). The empty text on success, else the reason.
    CString AttachDatabase(const CString& alias, const CString& file, const CString& key) override;
    // Detaches a listed alias; the empty text on success, else the reason.
    CString DetachDatabase(const CString& alias);
    // Detaches every listed alias; stops at the first failure with its text.
    CString DetachNamedDatabases();
    // The date and time of the last change of a synchronisation or database profile;
    // emptied when a project opens. Tables and Loopers rebuild their data source after it
    // changed.
    ProfileStamp profileStamp;
    // The printer profile of the print job that runs (the print command fills it from
    // MFPRT; the print engine reads it). One print job runs at a time.
    PrinterProfile currentPrinter;

    // The prefixes and folders along which received files are put away; kept across
    // projects.
    ReceivedFileRoutes receivedFileRoutes;

    // ---- Settings of the running project --------------------------------------------
    ProjectFlags flags;
    NumberFormats numbers;
    PageScaling scaling;
    KeyboardSettings keyboard;
    std::array<std::unique_ptr<platform::imaging::Image>, 2> keyboardImages;
    PopupMenuSettings popupMenu;
    NetLogSettings netLog;

    // ---- Screen ----------------------------------------------------------------------
    ScreenMetrics screen;
    void ReadScreenMetrics();

    // ---- Pages -----------------------------------------------------------------------
    CMyFormDlg* rootPage = nullptr;      // the project's first page while it runs
    CMyFormDlg* currentPage = nullptr;   // the page last initialised
    ui::HWND currentPageWindow{};
    // The root page as the redirector reaches it (set with rootPage).
    RedirectedMessageTarget* redirectedRootPage = nullptr;
    int lastKeyCode = 0;

    // The error record and counters that runs share while GLOBAL_KEYWORD_STATE is on.
    ErrorRecord sharedError;
    int32_t recordCount = 0;
    int32_t popupResult = 0;

    // ---- Table controls --------------------------------------------------------------
    int clickedColumn = 0;  // CLICKEDCOLUMN: the column (from 1) of the last Table header tap
    // ---- Page input: monitored text and the hot-key scan trigger ----------------------
    // The reference that monitored network text is stored into and the store-only flag
    // (the network packet logging command sets both).
    CString monitorTarget;
    bool monitorStoreOnly = false;
    HotKeyScannerState hotKeyScanner;

    // ---- Icons -----------------------------------------------------------------------
    IconModuleCache iconModules;
    ProjectIcon projectIcon;
    void ReleaseProjectIcon();
    // The icon module of a project (empty name: the main project).
    platform::ModuleHandle GetIconModule(const CString& projectName) { return iconModules.GetIconModule(projectName); }

    // ---- Numbered resources that commands open ----------------------------------------
    std::array<int, kPortHandleCount> portHandles;
    std::array<int, kSocketCount> sockets;
    // ---- Port read limits and socket kinds (the port and socket commands) ----------------
    // The read attempt limit of each port-table entry, written by every open (at least 1).
    std::array<int32_t, kPortHandleCount> portReadAttempts{};
    // The kind of each socket slot given by its last accept or connect: 1 TCP, 2 UDP,
    // 3 Bluetooth RFCOMM (0 before the first).
    std::array<int32_t, kSocketCount> socketKinds{};
    // The link to the navigator program (command 352 opens it): kept for the whole run,
    // across projects; closed by its own command and at the run's end.
    int navigatorSocket = -1;
    // ---- GPS receiver and TomTom navigator ----------------------------------------------
    // The GPS receiver, made by the devices layer on first use under its lock; its
    // coordinate factor is flags.gpsUnitFactor. Closed and destroyed with the run.
    std::mutex gpsReceiverLock;
    std::unique_ptr<GpsDevice> gpsReceiver;
    // "TomTomInterface.dll", loaded by the first navigator operation and kept for the run.
    platform::ModuleHandle tomTomLibrary = nullptr;
    // The navigator's interface library: each operation loads it when needed, calls its
    // export and returns the empty text on success, else the message of the failure.
    CString TomTomInitialize();
    CString TomTomPutOnForeground();
    CString TomTomIsRunning(bool& running);
    CString TomTomGetCoordinates(CString& first, CString& second, uint8_t flag);
    CString TomTomGetLocationInfo(const CString& x, const CString& y, CString& t1, CString& t2, CString& t3,
                                  CString& t4);
    CString TomTomNavigateToCoordinates(const CString& x, const CString& y, const CString& text);
    CString TomTomNavigateToAddress(const CString& a, const CString& b, const CString& c, const CString& d);
    CString TomTomNavigateToPostalCode(const CString& a, const CString& b, const CString& c);
    CString TomTomShowCoordinatesOnMap(const CString& x, const CString& y);
    CString TomTomShowAddressOnMap(const CString& a, const CString& b, const CString& c, const CString& d);
    CString TomTomShowPostalCodeOnMap(const CString& a, const CString& b, const CString& c);
    std::array<std::FILE*, kFileCount> files{};
    // The encoding each numbered file was last opened with: 1 UTF-16, 2 8-bit, 3 UTF-8.
    std::array<int, kFileCount> fileEncodings{2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    std::array<platform::ModuleHandle, kUserLibraryCount> userLibraries{};
    // The locks CRIT_SEC(1..10) of action threads: made with the state, never reset.
    std::array<std::unique_ptr<platform::Mutex>, kCriticalSectionCount> criticalSections;
    TextListPair textLists;
    // Closes every port handle that is open and marks it closed.
    void ClosePortHandles();
    // Shuts down and closes every open socket of `sockets` (not the navigator link), as
    // each project's end does.
    void CloseSockets();

    // ---- Windows -----------------------------------------------------------------------
    // The popup message window (its own thread while it shows).
    PopupMessageWindow popup;
    // The hidden window that drivers post to; made by StartRedirector once the window
    // layer runs, null before.
    std::unique_ptr<CTopWindowMessageRedirector> redirector;
    void StartRedirector();
    // The scanner kind and drivers (null until a scanner command needs them).
    std::unique_ptr<ScannerDevices> scannerDevices;

    // ---- Identification ---------------------------------------------------------------
    CString deviceId;              // "01-..." or "02-..." with its check
    CString identificationText;    // U+0006, length, deviceId and the build version
    TimeStampCounter timeStamps;

    // ---- System messages, notifications and driver calls --------------------------------
    // The current page's window as the root page's watcher thread reads it (it posts
    // the network and wake-up messages there); the page stack keeps it in step.
    std::atomic<uint64_t> watchedPageWindow{0};
    // The network monitor fed by message 1029: the characters of the block so far, the
    // encoding (2 16-bit units, 4 UTF-8, 5 UTF-7, other 8-bit), the hold flag (a command
    // waits for the text itself) and the block-complete flag (read by a waiting command
    // that may run on another thread than the page).
    CString monitorBuffer;
    int monitorEncoding = 0;
    bool monitorHold = false;
    std::atomic<bool> monitorBlockComplete{false};
    // The Baracoda reader's data buffer and data target (message 1034).
    std::vector<uint8_t> baracodaData;
    CString baracodaDataTarget;
    // The Baracoda reader library, held only after its initialisation succeeded.
    platform::ModuleHandle baracodaLibrary = nullptr;
    // The scan data and scan type targets of message 1050 (reference texts).
    CString scanDataTarget;
    CString scanTypeTarget;
    // The UHF RFID reader opened by the UHF open command and closed by the UHF close
    // command: its library kind (2 "RFID18K6CReader.dll", 1 "SkyeDll.dll") and library.
    int32_t uhfReaderKind = 0;
    platform::ModuleHandle uhfReaderLibrary = nullptr;
    // What the UHF open command chose besides: the id format (2 = hexadecimal texts), the
    // tag type filter of the "SkyeDll.dll" inventory (0 = every tag), and the access
    // password of the "RFID18K6CReader.dll" reads and writes (0 after every open).
    int32_t uhfIdFormat = 0;
    int32_t uhfTagTypeFilter = 0;
    uint32_t uhfAccessPassword = 0;
    // The further area whose address the Baracoda library receives at its initialisation.
    std::vector<uint8_t> baracodaArea;
    // The RFIDJet reader library, loaded on first use and kept while the project runs.
    platform::ModuleHandle rfidJetLibrary = nullptr;
    // Frees the reader libraries above (the UHF reader's and RFIDJet's) without their
    // close calls and clears their handles: the root page's end does it, so that the next
    // project of the run loads the library of the reader it opens.
    void FreeReaderLibraries();
    // ---- Connections, devices and activities that page commands stop -----------------------
    // Filled by the subsystems that open them; null, -1 or clear while none is open.
    std::unique_ptr<HeldConnection> ftpSession;        // FTP session with its Internet handles
    std::unique_ptr<HeldConnection> rfidReaderDll;     // CFReader.dll binding
    std::unique_ptr<HeldConnection> rfidReaderAcgDll;  // CFReaderACG.dll binding
    std::unique_ptr<HeldConnection> smtpClient;        // kept after Disconnect
    std::unique_ptr<HeldConnection> pop3Client;        // kept after Disconnect
    std::unique_ptr<HeldConnection> serverLinks;       // the pool's eight links; the pool stays usable
    // RFID readers of the vendor libraries RFIDAPI32.Dll and NordicIDDLL.dll: the RFIDAPI32
    // reader driver (made on first use; it stops its threads when it goes) and the Nordic ID
    // RFID library binding (null until the initialise command makes it).
    std::unique_ptr<HeldConnection> rfidApi32Reader;
    std::unique_ptr<HeldConnection> nordicIdApi;
    // The NUR reader driver (NURAPI.dll), made by the first NUR command; it unbinds the
    // library when it goes.
    std::unique_ptr<HeldConnection> nurReader;
    // The UHF reader behind the RFID manager (CaenRfidLib.dll), made on first use; it
    // disconnects and releases its library when it goes.
    std::unique_ptr<HeldConnection> caenReader;
    // The HF RFID module: the module the last successful HF connect chose (0 none, 1 TagSys,
    // 2 WAP4) and the drivers of "PSION_HF_TagSys_Interface.dll" and
    // "PSION_HF_WAP4_Interface.dll", made on first use; each frees its library when it goes.
    int32_t hfModuleKind = 0;
    std::unique_ptr<HeldConnection> hfTagSysReader;
    std::unique_ptr<HeldConnection> hfWap4Reader;
    int rfidTextSocket = -1;                           // text-protocol RFID reader
    int rfidTextTimeout = 0;                           // its answer time-out in milliseconds
    std::atomic<uint8_t> deviceDiscoveryStop{0};       // a running device discovery ends
    std::atomic<bool> netLogStopRequest{false};        // network packet logging asked to stop
    std::atomic<bool> netLogBusy{false};               // the logging side handles captured data
    // The voice engine and whether its libraries are loaded.
    VoiceStops* voiceEngine = nullptr;
    bool ttsLoaded = false;
    bool asrLoaded = false;
    // The engine itself, made by the voice layer on first use and destroyed with the run.
    std::unique_ptr<VoiceStops> voiceEngineOwner;
    // What the recognition library writes with each result (RECCONFIDENCE, RECEXTRAEVENT).
    std::atomic<int32_t> recognitionConfidence{0};
    std::atomic<int32_t> recognitionExtraEvent{0};
    // The library's accuracy value as of the last recognition result (RECACCURACY).
    std::atomic<int32_t> recognitionAccuracy{0};
    // The parameters of the last speak command (86), which the repeat command (263) runs.
    CString lastSpeechCall;

    // ---- Companion request channel ---------------------------------------------------
    // The two named events, the companion connection and its file, made by the channel's
    // first wait (src/companion, which keeps them under a lock of its own). They stay for
    // the run, over the ends of its projects, until the state goes.
    std::unique_ptr<HeldConnection> companionChannel;

    // The server connection pool: the remote tables' links, kept for the whole run;
    // `serverLinks` closes them all (the project command and the end of a project).
    std::unique_ptr<synclink::ServerConnectionPool> serverPool;

    // ---- What other parts of the runtime receive ---------------------------------------
    LinkedProjectState LinkedState();
    InfoDialogState InfoState() const { return InfoDialogState{folders.workingFolder}; }

    // DataSourceHost.
    Database* ProjectDatabase() override { return projectDatabase; }
    Database* DataDatabase() override { return dataDatabase; }
    CString LinkedProjects() override { return globals.GetLinkedProjects(); }
    RemoteConnectionPool* ServerPool() override;
    int32_t TerminalCode() override;
    CString IdentificationText() override { return identificationText; }
    bool SqlInjectionOn() override { return flags.sqlInjectionOn; }

private:
    mutable std::mutex m_lostAtEndLock;
    std::vector<CString> m_lostAtEnd;
};

// Whether `attached` (entries U+0002 alias U+0003) holds the alias, exactly.
bool IsDatabaseAttached(const CString& attached, const CString& alias);

// Compares two texts by UTF-16 units: true when a is smaller at the first difference
// or both are equal.
bool TextLessOrEqual(const CString& a, const CString& b);
