// The image printers as a project prints on them: action 4 on a real page of a fixture
// project with printer profiles of types -6 (IT3000, prnlib.dll), -9 (PIDION, bbappapi.dll),
// -19 (SKEYE, HuWPTCPrinter.dll) and -22 (A01X, tvout.dll and the device "PNT1:", a
// stream driver of the test on the platform's driver host). The simulated libraries keep
// the page files they receive; the error record tells each failure by its code.
#include "ActionRowsOnPage.h"
#include "PrintSims.h"

#include "foundation/ApplicationFolder.h"
#include "foundation/Files.h"
#include "platform/DriverHost.h"
#include "support/Tools.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace on_page_test {
namespace {

using print_sims::SimLibrary;
using print_sims::SimulatedLibraryPath;
using testing_support::HasTool;
using testing_support::RunTool;

const CString kPrintFailed = u"Error printing!\r\nPrint engine message:\r\n";

// What the device "PNT1:" was told.
struct PntRecord {
    int opens = 0;
    int closes = 0;
    bool open = false;
    uint32_t access = 0;
    uint32_t shareMode = 0;
    std::vector<int32_t> inits;
    std::vector<std::string> images;  // each as a binary PBM
    int deinits = 0;
};

class PntDriver : public platform::StreamDriver {
public:
    explicit PntDriver(PntRecord& record) : m_record(record) {}
    bool Open(uint32_t access, uint32_t shareMode) override
    {
        ++m_record.opens;
        m_record.open = true;
        m_record.access = access;
        m_record.shareMode = shareMode;
        return true;
    }
    void Close() override
    {
        ++m_record.closes;
        m_record.open = false;
    }
    bool IoControl(uint32_t code, std::span<const std::byte> input, std::span<std::byte>, uint32_t&) override
    {
        if (code == PRINT_SIM_PNT_INIT && input.size() == 4) {
            int32_t width = 0;
            std::memcpy(&width, input.data(), 4);
            m_record.inits.push_back(width);
        } else if (code == PRINT_SIM_PNT_IMAGE && input.size() >= 8) {
            int32_t width = 0;
            int32_t height = 0;
            std::memcpy(&width, input.data(), 4);
            std::memcpy(&height, input.data() + 4, 4);
            m_record.images.push_back("P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n" +
                                      std::string(reinterpret_cast<const char*>(input.data()) + 8, input.size() - 8));
        } else if (code == PRINT_SIM_PNT_DEINIT) {
            ++m_record.deinits;
        } else {
            return false;
        }
        return true;
    }

private:
    PntRecord& m_record;
};

// The device "PNT1:" for the object's life.
class PntDevice {
public:
    PntDevice()
    {
        platform::InstallDriverLibrary(u"pnt.dll", [this] { return std::make_unique<PntDriver>(record); });
        m_registration = platform::RegisterDevice(u"PNT", 1, u"pnt.dll", 0);
        EXPECT_NE(m_registration, 0u);
    }
    ~PntDevice()
    {
        platform::DeregisterDevice(m_registration);
        platform::RemoveDriverLibrary(u"pnt.dll");
    }
    PntDevice(const PntDevice&) = delete;
    PntDevice& operator=(const PntDevice&) = delete;

    PntRecord record;

private:
    platform::DeviceRegistration m_registration = 0;
};

// The page of a 1-bit BMP file as a binary PBM (netpbm's reading).
std::string BmpToPbm(const std::string& bmp)
{
    return RunTool({"bmptopnm"}, bmp).output;
}

// Width and height from a PBM header.
std::pair<int, int> PbmSize(const std::string& pbm)
{
    int width = 0;
    int height = 0;
    std::sscanf(pbm.c_str(), "P4 %d %d", &width, &height);
    return {width, height};
}

// Keeps two pictures that should have been equal in the test output folder; says where.
std::string SavedForComparison(int page, const std::string& actual, const std::string& expected)
{
    const std::filesystem::path folder(testing_support::build_paths::qclient_test_output_dir);
    std::filesystem::create_directories(folder);
    const std::string stem = (folder / ("page" + std::to_string(page))).string();
    std::ofstream(stem + "-actual.pbm", std::ios::binary) << actual;
    std::ofstream(stem + "-expected.pbm", std::ios::binary) << expected;
    return "the pictures differ: " + stem + "-actual.pbm and -expected.pbm";
}

class ImagePrintersOnPageTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        state.messages.SetDefaultPrintMessages();
        const std::vector<std::pair<const char16_t*, const char16_t*>> printers = {
            {u"1", u"-6"}, {u"2", u"-9"}, {u"3", u"-19"}, {u"4", u"-22"}};
        for (const auto& [number, type] : printers)
            project.Insert(u"MFPRT", {{u"PRTNUM", number}, {u"PRTNOM", u"Image"}, {u"PRTPRT", type}});
        std::filesystem::create_directories(project.DeviceRoot() / "Shop");
        std::filesystem::create_directories(project.DeviceRoot() / "QClient");
        WriteTemplate("three.txt", "<PP 48 20 1 1 1 1><CT L 1 2 40>page one</CT><EP><CT L 1 2 40>page two</CT><EP>"
                                   "<CT L 1 2 40>page three</CT><EF>");
        WriteTemplate("copies.txt", "<NI 2><PP 48 20 1 1 1 1><CT L 1 2 40>copy</CT><EF>");
        WriteTemplate("broken.txt", "<PP 48 20 1 1 1 1><CT 1 2>no width</CT><EF>");
    }

    void WriteTemplate(const std::string& name, const std::string& text)
    {
        std::ofstream(project.DeviceRoot() / "Shop" / name, std::ios::binary) << text;
    }

    // Prints the template on profile n through action 4 on a page of its own; the error
    // record after it (ERRORCODE, ERRORMSG).
    void Print(int printer, const char16_t* templateName, std::vector<Row> before = {})
    {
        before.push_back({4, Fields((u"PRT(" + IntToString(printer) + u")¤\"" + templateName + u"\"¤¤¤¤¤¤¤¤¤")
                                        .GetString())});
        before.push_back(Report({u"ERRORCODE", u"ERRORMSG"}));
        AddCasePage(++m_pages, before);
    }

    // Opens the project and runs the pages added so far in order; the record of each.
    std::vector<std::vector<CString>> RunAll(const std::vector<std::function<void()>>& beforeEach = {})
    {
        OpenProjectAndData();
        state.folders.applicationFolder = u"\\Shop";
        state.folders.workingFolder = u"\\QClient";
        std::vector<std::vector<CString>> records;
        for (int page = 1; page <= m_pages; ++page) {
            if (static_cast<size_t>(page - 1) < beforeEach.size() && beforeEach[static_cast<size_t>(page - 1)])
                beforeEach[static_cast<size_t>(page - 1)]();
            records.push_back(LastReport(RunCase(page)));
        }
        return records;
    }

    std::filesystem::path DeviceTemp() const { return project.DeviceRoot() / "Temp" / "VUvuriri_Temp"; }

    SimulatedLibraryPath m_path;
    int m_pages = 0;
};

const std::vector<CString> kPrinted = {u"0", u""};

std::vector<std::string> PageNames(const char* pattern, int count)
{
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) {
        char name[160];
        std::snprintf(name, sizeof name, pattern, i);
        names.push_back(name);
    }
    return names;
}

// Every member prints the three pages in order, each page file a BMP at the member's
// resolution, and leaves (or keeps) its temporary folder as the device does.
TEST_F(ImagePrintersOnPageTest, EachPrinterReceivesThePageFilesInOrder)
{
    if (!HasTool("bmptopnm"))
        GTEST_SKIP() << "netpbm is not installed";
    SimLibrary prn(u"prnlib.dll");
    SimLibrary bb(u"bbappapi.dll");
    SimLibrary skeye(u"HuWPTCPrinter.dll");
    SimLibrary tvout(u"tvout.dll");
    PntDevice pnt;
    Print(1, u"three.txt");
    Print(2, u"three.txt");
    Print(3, u"three.txt");
    Print(4, u"three.txt");
    const auto records = RunAll();
    ASSERT_EQ(records.size(), 4u);
    for (const auto& record : records)
        EXPECT_EQ(record, kPrinted) << Describe(record);

    EXPECT_EQ(prn.PageNames(), PageNames("\\Temp\\VUvuriri_Temp\\VUvuriri_IT3000_%03d.BMP", 3));
    EXPECT_EQ(bb.PageNames(), PageNames("\\QClient\\VUvuriri_Temp\\VUvuriri_PIDION_%03d.BMP", 3));
    EXPECT_EQ(skeye.PageNames(), PageNames("\\Temp\\VUvuriri_Temp\\VUvuriri_SKEYE_%03d.BMP", 3));
    ASSERT_EQ(tvout.PageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(PbmSize(BmpToPbm(prn.PageBytes(i))), (std::pair{384, 160})) << "48 x 20 mm at 8 dots per mm";
        EXPECT_EQ(PbmSize(BmpToPbm(bb.PageBytes(i))), (std::pair{336, 140})) << "at 7 dots per mm";
        EXPECT_EQ(skeye.PageBytes(i), prn.PageBytes(i)) << "the same page at the same resolution";
        // A01X prints the page as a bitmap through "PNT1:": the same pixels as the file.
        const std::string expected = BmpToPbm(prn.PageBytes(i));
        EXPECT_TRUE(tvout.PageBytes(i) == expected) << SavedForComparison(i, tvout.PageBytes(i), expected);
    }
    EXPECT_NE(prn.PageBytes(0), prn.PageBytes(1)) << "each page is its own";

    // The libraries' calls: IT3000 ends the job with ESC "E" and closes; PIDION waits for
    // the printout and closes; A01X initialises 384 dots wide and de-initialises.
    const std::vector<std::string> prnCalls = prn.Calls();
    ASSERT_GE(prnCalls.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(prnCalls.end() - 2, prnCalls.end()),
              (std::vector<std::string>{"PRNTextOut(2,\\x1BE)", "PRNClose()"}));
    const std::vector<std::string> bbCalls = bb.Calls();
    EXPECT_EQ(std::vector<std::string>(bbCalls.end() - 2, bbCalls.end()),
              (std::vector<std::string>{"BBPrinterWaitUntilPrintEnd(16962)", "BBPrinterClose(16962)"}));
    EXPECT_EQ(tvout.Calls(), (std::vector<std::string>{"InitPrinter(device,384)", "PrintImage(384,160)",
                                                         "PrintImage(384,160)", "PrintImage(384,160)", "DeInit()"}));
    EXPECT_EQ(pnt.record.inits, std::vector<int32_t>{384});
    EXPECT_EQ(pnt.record.images.size(), 3u);
    EXPECT_EQ(pnt.record.images[1], tvout.PageBytes(1));
    EXPECT_EQ(pnt.record.deinits, 1);
    EXPECT_EQ(pnt.record.opens, 1);
    EXPECT_FALSE(pnt.record.open);
    EXPECT_EQ(pnt.record.access, platform::kGenericRead | platform::kGenericWrite);
    EXPECT_EQ(pnt.record.shareMode, 0u);

    EXPECT_FALSE(std::filesystem::exists(DeviceTemp())) << "IT3000, SKEYE and A01X remove their folder";
}

// A copy count prints the whole run again, the library brought up each time; pages go in
// whole sets.
TEST_F(ImagePrintersOnPageTest, CopiesRunTheBackEndAgain)
{
    SimLibrary prn(u"prnlib.dll");
    SimLibrary tvout(u"tvout.dll");
    PntDevice pnt;
    Print(1, u"copies.txt");
    Print(4, u"copies.txt");
    Print(1, u"three.txt");
    const auto records = RunAll();
    for (const auto& record : records)
        EXPECT_EQ(record, kPrinted) << Describe(record);
    EXPECT_EQ(prn.CallCount("PRNOpen"), 3);
    EXPECT_EQ(prn.PageNames(), (std::vector<std::string>{
                                   "\\Temp\\VUvuriri_Temp\\VUvuriri_IT3000_001.BMP",
                                   "\\Temp\\VUvuriri_Temp\\VUvuriri_IT3000_001.BMP",
                                   "\\Temp\\VUvuriri_Temp\\VUvuriri_IT3000_001.BMP",
                                   "\\Temp\\VUvuriri_Temp\\VUvuriri_IT3000_002.BMP",
                                   "\\Temp\\VUvuriri_Temp\\VUvuriri_IT3000_003.BMP",
                               }));
    EXPECT_EQ(tvout.CallCount("InitPrinter"), 2);
    EXPECT_EQ(tvout.CallCount("DeInit"), 2);
    EXPECT_EQ(pnt.record.opens, 2);
    EXPECT_EQ(pnt.record.closes, 2);
}

// A report that prints its page count is counted first: the library is brought up and
// the pages rendered, but nothing is printed until the run that follows.
TEST_F(ImagePrintersOnPageTest, TheCountingPassPrintsNothing)
{
    SimLibrary prn(u"prnlib.dll");
    WriteTemplate("counted.txt", "<PP 48 20 1 1 1 1><CT L 1 2 40>first</CT><EP><PT L 1 2 40></PT><EF>");
    Print(1, u"counted.txt");
    const auto records = RunAll();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], kPrinted) << Describe(records[0]);
    EXPECT_EQ(prn.CallCount("PRNOpen"), 2);
    EXPECT_EQ(prn.CallCount("PRNClose"), 2);
    EXPECT_EQ(prn.PageNames(), PageNames("\\Temp\\VUvuriri_Temp\\VUvuriri_IT3000_%03d.BMP", 2));
    EXPECT_EQ(prn.CallCount("PRNTextOut"), 1) << "one ESC E, after the printed run";
}

struct ErrorCase {
    const char* name;
    int printer;
    const char16_t* templateName;
    std::function<void()> arrange;  // before the print, with the libraries loaded
    CString message;                // what follows "Error printing!..." in ERRORMSG
};

// The error codes of the image printers, each from a real print on the page.
TEST_F(ImagePrintersOnPageTest, ErrorCodes)
{
    SimLibrary prn(u"prnlib.dll");
    SimLibrary bb(u"bbappapi.dll");
    SimLibrary skeye(u"HuWPTCPrinter.dll");
    SimLibrary tvout(u"tvout.dll");
    auto pnt = std::make_unique<PntDevice>();
    const auto use = [this](const std::string& without) { return [this, without] { m_path.Use(without); }; };
    const std::vector<ErrorCase> cases = {
        {"IT3000 without prnlib.dll", 1, u"three.txt", [] { platform::SetLibraryPath({}); },
         u"254:Error initializing printer!\r\nError loading prnlib.dll"},
        {"IT3000 with a prnlib.dll without PRNBMPOut", 1, u"three.txt", use("PRNBMPOut"),
         u"254:Error initializing printer!\r\nError loading PRNBMPOut function from dll!"},
        {"IT3000 whose printer cannot be opened", 1, u"three.txt", [&] { prn.SetResult("PRNOpen", 1, 1); },
         u"254:Error initializing printer!\r\nError opening printer driver!"},
        {"IT3000: a page refused is reported and the next page printed", 1, u"three.txt",
         [&] { prn.SetResult("PRNBMPOut", 2, 5); }, u"256:Error printing image file!"},
        {"PIDION without bbappapi.dll", 2, u"three.txt", [] { platform::SetLibraryPath({}); },
         u"257:Error initializing printer!\r\nError loading bbappapi.dll"},
        {"PIDION whose printer cannot be opened", 2, u"three.txt", [&] { bb.SetResult("BBPrinterOpen", 1, 0); },
         u"257:Error initializing printer!\r\nError opening printer driver!"},
        {"PIDION: a page refused", 2, u"three.txt", [&] { bb.SetResult("BBPrinterPrintBitmap", 3, 1); },
         u"258:Error printing image file!"},
        {"SKEYE without HuWPTCPrinter.dll", 3, u"three.txt", [] { platform::SetLibraryPath({}); },
         u"782:Error initializing printer!\r\nError loading HuWPTCPrinter.dll!"},
        {"SKEYE without PrintBitmap", 3, u"three.txt", use("PrintBitmap"),
         u"783:Error initializing printer!\r\nError loading PrintBitmap function from dll!"},
        {"SKEYE: a page refused", 3, u"three.txt", [&] { skeye.SetResult("PrintBitmap", 1, 0); },
         u"784:Error executing print command!"},
        {"A01X without tvout.dll", 4, u"three.txt", [] { platform::SetLibraryPath({}); },
         u"802:Error loading tvout.dll!"},
        {"A01X without InitPrinter", 4, u"three.txt", use("InitPrinter"),
         u"803:Error loading InitPrinter from tvout.dll!"},
        {"A01X without PrintImage", 4, u"three.txt", use("PrintImage"),
         u"804:Error loading PrintImage from tvout.dll!"},
        {"A01X without DeInit", 4, u"three.txt", use("DeInit"), u"805:Error loading DeInit from tvout.dll!"},
        {"A01X without the device PNT1:", 4, u"three.txt", [&] { pnt.reset(); },
         u"806:Error opening device PNT1:!"},
        {"A01X whose printer does not initialise", 4, u"three.txt",
         [&] {
             pnt = std::make_unique<PntDevice>();
             tvout.SetResult("InitPrinter", 1, 0);
         },
         u"807:Error initializing printer!"},
    };
    for (const ErrorCase& c : cases)
        Print(c.printer, c.templateName);
    std::vector<std::function<void()>> arrange;
    for (const ErrorCase& c : cases)
        arrange.push_back([&, c] {
            m_path.Use("");
            c.arrange();
        });
    const auto records = RunAll(arrange);
    ASSERT_EQ(records.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(records[i], (std::vector<CString>{u"-3", kPrintFailed + cases[i].message})) << Describe(records[i]);
    }
    // The refused page did not stop the others.
    EXPECT_EQ(prn.PageNames(), (std::vector<std::string>{"\\Temp\\VUvuriri_Temp\\VUvuriri_IT3000_001.BMP",
                                                         "\\Temp\\VUvuriri_Temp\\VUvuriri_IT3000_003.BMP"}));
    EXPECT_EQ(bb.PageCount(), 2);
    EXPECT_EQ(skeye.PageCount(), 2);
}

void DeleteFile(void* path)
{
    std::filesystem::remove(*static_cast<std::filesystem::path*>(path));
}

// A page file that is gone when its turn comes still goes to the library in its turn:
// IT3000, PIDION and SKEYE record the library's failure for it and go on with the next
// page, then end the printout as after the pages; A01X stops at the page file it cannot
// load, without DeInit, and leaves its page files. Before, the first three stopped at the
// missing file with a text of their own, and A01X removed its folder.
TEST_F(ImagePrintersOnPageTest, AMissingPageFileFailsItsPage)
{
    SimLibrary prn(u"prnlib.dll");
    SimLibrary bb(u"bbappapi.dll");
    SimLibrary skeye(u"HuWPTCPrinter.dll");
    SimLibrary tvout(u"tvout.dll");
    PntDevice pnt;
    std::filesystem::path it3000 = DeviceTemp() / "VUvuriri_IT3000_002.BMP";
    std::filesystem::path pidion = project.DeviceRoot() / "QClient" / "VUvuriri_Temp" / "VUvuriri_PIDION_002.BMP";
    std::filesystem::path skeyePage = DeviceTemp() / "VUvuriri_SKEYE_002.BMP";
    std::filesystem::path a01x = DeviceTemp() / "VUvuriri_A01X_002.BMP";
    for (int printer = 1; printer <= 4; ++printer)
        Print(printer, u"three.txt");
    const auto records = RunAll({
        [&] {
            prn.Get<void (*)(const char*, int32_t, void (*)(void*), void*)>("Sim_OnCall")("PRNBMPOut", 1, DeleteFile,
                                                                                           &it3000);
        },
        [&] {
            bb.Get<void (*)(const char*, int32_t, void (*)(void*), void*)>("Sim_OnCall")("BBPrinterPrintBitmap", 1,
                                                                                          DeleteFile, &pidion);
        },
        [&] {
            skeye.Get<void (*)(const char*, int32_t, void (*)(void*), void*)>("Sim_OnCall")("PrintBitmap", 1,
                                                                                             DeleteFile, &skeyePage);
        },
        [&] {
            tvout.Get<void (*)(const char*, int32_t, void (*)(void*), void*)>("Sim_OnCall")("PrintImage", 1,
                                                                                             DeleteFile, &a01x);
        },
    });
    const std::vector<std::vector<CString>> expected = {
        {u"-3", kPrintFailed + u"256:Error printing image file!"},
        {u"-3", kPrintFailed + u"258:Error printing image file!"},
        {u"-3", kPrintFailed + u"784:Error executing print command!"},
        {u"-3", kPrintFailed + u"808:Error loading image from file:\r\n"
                               u"\\Temp\\VUvuriri_Temp\\VUvuriri_A01X_002.BMP"},
    };
    EXPECT_EQ(records, expected);
    // The missing page was handed over and the next one printed.
    EXPECT_EQ(prn.PageNames(), (std::vector<std::string>{"\\Temp\\VUvuriri_Temp\\VUvuriri_IT3000_001.BMP",
                                                         "\\Temp\\VUvuriri_Temp\\VUvuriri_IT3000_003.BMP"}));
    EXPECT_EQ(prn.CallCount("PRNBMPOut"), 3);
    EXPECT_EQ(bb.PageCount(), 2);
    EXPECT_EQ(skeye.PageCount(), 2);
    EXPECT_EQ(skeye.CallCount("PrintBitmap"), 3);
    EXPECT_EQ(tvout.PageCount(), 1);
    // A01X stops at the page file it cannot load: device closed, library freed, no DeInit,
    // and its page files stay.
    EXPECT_EQ(tvout.CallCount("DeInit"), 0);
    EXPECT_EQ(tvout.Calls().back().rfind("PrintImage(", 0), 0u);
    EXPECT_FALSE(pnt.record.open);
    EXPECT_EQ(pnt.record.closes, 1);
    EXPECT_TRUE(std::filesystem::exists(DeviceTemp() / "VUvuriri_A01X_003.BMP"));
    EXPECT_FALSE(std::filesystem::exists(DeviceTemp() / "VUvuriri_SKEYE_003.BMP")) << "SKEYE removed its folder";
}

// A01X de-initialises the printer and closes the device on every way out once the
// printer was initialised: a report that fails to render, and the page-counting pass.
TEST_F(ImagePrintersOnPageTest, A01xDeInitialisesOnEveryWayOut)
{
    SimLibrary tvout(u"tvout.dll");
    PntDevice pnt;
    WriteTemplate("counted.txt", "<PP 48 20 1 1 1 1><CT L 1 2 40>first</CT><EP><PT L 1 2 40></PT><EF>");
    Print(4, u"broken.txt");
    Print(4, u"counted.txt");
    const auto records = RunAll({[&] {}, [&] { tvout.Reset(); }});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0][0], CString(u"-3")) << "the render failure is reported";
    EXPECT_EQ(records[1], kPrinted) << Describe(records[1]);
    // The counting pass brings the printer up and down without printing; the run after it prints.
    EXPECT_EQ(tvout.Calls(), (std::vector<std::string>{"InitPrinter(device,384)", "DeInit()", "InitPrinter(device,384)",
                                                         "PrintImage(384,160)", "PrintImage(384,160)", "DeInit()"}));
    EXPECT_EQ(pnt.record.inits.size(), 3u);
    EXPECT_EQ(pnt.record.deinits, 3);
    EXPECT_EQ(pnt.record.opens, 3);
    EXPECT_EQ(pnt.record.closes, 3);
    EXPECT_FALSE(pnt.record.open);
}

// HuWPTCPrinter.dll that cannot be loaded by name is loaded from the program's own folder.
TEST_F(ImagePrintersOnPageTest, SkeyeLoadsItsLibraryFromTheProgramFolder)
{
    const CString device = EnsureTrailingBackslash(GetApplicationFolder()) + u"HuWPTCPrinter.dll";
    const std::filesystem::path host = platform::ResolvePath(device);
    std::filesystem::create_directories(host.parent_path());
    std::filesystem::copy_file(std::filesystem::path(testing_support::build_paths::qclient_print_sim_dir) /
                                   "HuWPTCPrinter.so",
                               host, std::filesystem::copy_options::overwrite_existing);
    platform::SetLibraryPath({});
    // A library in a device folder is loaded only with the settings' leave for a
    // project's own libraries: the first print has none, the second has it.
    const std::filesystem::path settings = platform::ResolvePath(u"\\Windows\\qclient.ini");
    std::filesystem::create_directories(settings.parent_path());
    auto allow = [&settings](bool allowed) {
        std::ofstream(settings, std::ios::trunc) << (allowed ? "[Device]\nProjectLibraries=1\n" : "[Device]\n");
    };
    allow(true);
    {
        // The program's load of that file is this very instance.
        SimLibrary skeye(device.GetString());
        allow(false);
        Print(3, u"three.txt");
        Print(3, u"three.txt");
        const auto records = RunAll({{}, [&allow] { allow(true); }});
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0], (std::vector<CString>{u"-3", kPrintFailed + CString(u"782:Error initializing printer!\r\n"
                                                                                  u"Error loading HuWPTCPrinter.dll!")}));
        EXPECT_EQ(records[1], kPrinted) << Describe(records[1]);
        EXPECT_EQ(skeye.PageCount(), 3);
    }
    std::filesystem::remove(host);
    std::filesystem::remove(settings);
}

// A copy of HuWPTCPrinter.dll that a project package put in the working folder is never
// loaded.
TEST_F(ImagePrintersOnPageTest, SkeyeNeverLoadsItsLibraryFromTheWorkingFolder)
{
    std::filesystem::copy_file(std::filesystem::path(testing_support::build_paths::qclient_print_sim_dir) /
                                   "HuWPTCPrinter.so",
                               project.DeviceRoot() / "QClient" / "HuWPTCPrinter.dll");
    Print(3, u"three.txt");
    const auto records = RunAll({[] { platform::SetLibraryPath({}); }});
    ASSERT_EQ(records.size(), 1u);
    const CString message = u"782:Error initializing printer!\r\nError loading HuWPTCPrinter.dll!";
    EXPECT_EQ(records[0], (std::vector<CString>{u"-3", kPrintFailed + message}));
}

}  // namespace
}  // namespace on_page_test
