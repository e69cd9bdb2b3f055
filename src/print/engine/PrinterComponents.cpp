// The factories of the PrinterCE and AsciiCE components: the form installed last makes
// each new component; with none installed creation fails.
#include "print/engine/PrinterComponents.h"

#include <mutex>
#include <utility>

namespace {

std::mutex g_factoryLock;
PrinterCeFactory g_printerCeFactory;
AsciiCeFactory g_asciiCeFactory;

}  // namespace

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
    return factory ? factory() : nullptr;
}
