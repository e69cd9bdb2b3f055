// The factories of the PrinterCE and AsciiCE components: the form installed last makes
// each new component; with none installed creation fails. And the port and speed codes
// the components take.
#include "print/engine/PrinterComponents.h"

#include <mutex>
#include <utility>

namespace {

// Held while a factory is replaced or copied out, not while one runs.
std::mutex g_factoryLock;
PrinterCeFactory g_printerCeFactory;
AsciiCeFactory g_asciiCeFactory;

}  // namespace

void PrinterCeComponent::PrinterCeStartWidths(const CString& text, std::vector<float>& widths)
{
    // Drops whatever the caller's vector held and sizes it before the loop fills entries by
    // reference; an empty text leaves the single entry 0.
    widths.assign(static_cast<size_t>(text.GetLength()) + 1, 0.0f);
    for (int length = 1; length <= text.GetLength(); ++length)
        PrinterCeTextWidth(text.Left(length), widths[static_cast<size_t>(length)]);
}

int ComponentPortCode(int portNumber)
{
    static constexpr int kCodes[] = {0, 1, 4, 5, 6, 7, 13, 14, 17};
    // The range test comes before the index: port 7 reads kCodes[6], which is 13, while 0 or 10
    // never reaches the table.
    return portNumber >= 1 && portNumber <= 9 ? kCodes[portNumber - 1] : -1;
}

int AsciiCeSpeedCode(int baudRateCode)
{
    // The accepted codes have a gap: 5 lies between 4 and 6 but gives 0.
    switch (baudRateCode) {
    case 4: return 1;
    case 6: return 2;
    case 7: return 3;
    case 8: return 4;
    case 9: return 5;
    default: return 0;
    }
}

void SetPrinterCeFactory(PrinterCeFactory factory)
{
    const std::lock_guard lock(g_factoryLock);
    g_printerCeFactory = std::move(factory);
}

void SetAsciiCeFactory(AsciiCeFactory factory)
{
    const std::lock_guard lock(g_factoryLock);
    g_asciiCeFactory = std::move(factory);
}

std::unique_ptr<PrinterCeComponent> CreatePrinterCe()
{
    PrinterCeFactory factory;
    {
        const std::lock_guard lock(g_factoryLock);
        // Copied so the call below runs unlocked: a factory that itself installs or creates would
        // otherwise block on this non-recursive mutex.
        factory = g_printerCeFactory;
    }
    return factory ? factory() : nullptr;
}

std::unique_ptr<AsciiCeComponent> CreateAsciiCe()
{
    AsciiCeFactory factory;
    {
        const std::lock_guard lock(g_factoryLock);
        factory = g_asciiCeFactory;
    }
    // Calling an empty std::function throws, so the test turns "none installed" into null.
    return factory ? factory() : nullptr;
}
