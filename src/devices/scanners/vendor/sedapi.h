// The scanner classes of sedapi.dll (DLScanner and DLScannerSetup) as the DecodeAPI
// scanner driver binds them on terminals of the scanner-class model. The driver never
// calls these members directly: it looks each up under its decorated export name (the
// kSedApi... names below, as this build's compiler decorates the declarations here) and
// calls it as a function whose first argument is the object, in a block the driver
// allocates itself and the library's constructor fills. Shared by the driver and by any
// library that stands in for the vendor's. Texts are UTF-16; window handles are the
// window layer's 64-bit handle values; events are the platform's event objects.
#pragma once

#include <cstddef>
#include <cstdint>

class DLScanner {
public:
    DLScanner();
    virtual ~DLScanner();
    bool init();
    void deinit();
    void scanEnable();
    void scanDisable();
    // The library posts `message` to the window for each label.
    void registerLabelMessage(uint64_t window, unsigned int message);
    void deregisterLabelMessage();
    // The current label's length in characters and text (at most `capacity` characters).
    unsigned int getLabelTextLength();
    unsigned int getLabelText(uint16_t* buffer, unsigned int capacity);
    int getIdentifier();
    // The library sets the event for the next label.
    void registerLabelEvent(void* event);
    void deregisterLabelEvent();
    void pressSoftTrigger();
    void releaseSoftTrigger();
};

class DLScannerSetup {
public:
    DLScannerSetup();
    virtual ~DLScannerSetup();
    int getReaderIdentifier();
    unsigned int getParameter(unsigned int parameter);
    void setParameter(unsigned int parameter, unsigned int value);
};

// The size of the block the driver gives each object (the classes' true sizes are the
// library's; a stand-in checks that its objects fit).
inline constexpr size_t kSedApiObjectBlock = 1024;

// The members as the driver calls them: the object first.
using SedApiMember = void (*)(void* object);
using SedApiBoolMember = bool (*)(void* object);
using SedApiCountMember = unsigned int (*)(void* object);
using SedApiIntMember = int (*)(void* object);
using SedApiRegisterMessage = void (*)(void* object, uint64_t window, unsigned int message);
using SedApiGetLabelText = unsigned int (*)(void* object, uint16_t* buffer, unsigned int capacity);
using SedApiRegisterEvent = void (*)(void* object, void* event);
using SedApiGetParameter = unsigned int (*)(void* object, unsigned int parameter);
using SedApiSetParameter = void (*)(void* object, unsigned int parameter, unsigned int value);

// The decorated export names of the members above, in the order the driver binds them,
// and the names its error texts give them.
struct SedApiExport {
    const char* decorated;
    const char* member;
};
inline constexpr SedApiExport kSedApiExports[] = {
    {"_ZN9DLScannerC1Ev", "DLScanner::DLScanner"},
    {"_ZN9DLScannerD1Ev", "DLScanner::~DLScanner"},
    {"_ZN9DLScanner4initEv", "DLScanner::init"},
    {"_ZN9DLScanner6deinitEv", "DLScanner::deinit"},
    {"_ZN9DLScanner10scanEnableEv", "DLScanner::scanEnable"},
    {"_ZN9DLScanner11scanDisableEv", "DLScanner::scanDisable"},
    {"_ZN9DLScanner20registerLabelMessageEmj", "DLScanner::registerLabelMessage"},
    {"_ZN9DLScanner22deregisterLabelMessageEv", "DLScanner::deregisterLabelMessage"},
    {"_ZN9DLScanner18getLabelTextLengthEv", "DLScanner::getLabelTextLength"},
    {"_ZN9DLScanner12getLabelTextEPtj", "DLScanner::getLabelText"},
    {"_ZN9DLScanner13getIdentifierEv", "DLScanner::getIdentifier"},
    {"_ZN9DLScanner18registerLabelEventEPv", "DLScanner::registerLabelEvent"},
    {"_ZN9DLScanner20deregisterLabelEventEv", "DLScanner::deregisterLabelEvent"},
    {"_ZN9DLScanner16pressSoftTriggerEv", "DLScanner::pressSoftTrigger"},
    {"_ZN9DLScanner18releaseSoftTriggerEv", "DLScanner::releaseSoftTrigger"},
    {"_ZN14DLScannerSetupC1Ev", "DLScannerSetup::DLScannerSetup"},
    {"_ZN14DLScannerSetupD1Ev", "DLScannerSetup::~DLScannerSetup"},
    {"_ZN14DLScannerSetup19getReaderIdentifierEv", "DLScannerSetup::getReaderIdentifier"},
    {"_ZN14DLScannerSetup12getParameterEj", "DLScannerSetup::getParameter"},
    {"_ZN14DLScannerSetup12setParameterEjj", "DLScannerSetup::setParameter"},
};
inline constexpr size_t kSedApiExportCount = sizeof(kSedApiExports) / sizeof(kSedApiExports[0]);
static_assert(kSedApiExportCount == 20, "the driver binds twenty members");
