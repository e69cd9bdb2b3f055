// The print-engine library binding: loading in entry-point order, and each operation as
// one call with 0 and the engine handle in front of its arguments.
#include "print/engine/PrintEngineDll.h"

#include "foundation/Conversions.h"
#include "print/engine/PrinterLibraryBinding.h"

#include <array>

using printer_libraries::EntryPoint;

// Ties the lifetime of a loaded module to the calls made through it. Load fills the function
// pointers and the engine handle, the operations pass that handle back on each call, and Unload
// ends the engine before it lets the module go. A non-null m_module is the one sign that pointers
// and handle are usable, so each failure path in Load sets it back to null.
int PrintEngineDll::Load(const CString& path, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f)
{
    // A repeated Load ends the earlier engine first and drops that result; if the new load then
    // fails, the object is left with nothing loaded.
    if (m_module != nullptr)
        Unload();
    m_module = printer_libraries::LoadPrinterLibrary(path);
    if (m_module == nullptr)
        return 1;
    // The order is part of Load's result: a missing name is reported by its position here, so
    // reordering rows changes the codes callers see.
    const std::array<EntryPoint, 12> entryPoints = {{
        {"IInitialize", reinterpret_cast<void**>(&m_initialize)},
        {"IUninitialize", reinterpret_cast<void**>(&m_uninitialize)},
        {"ISetFont", reinterpret_cast<void**>(&m_setFont)},
        {"IStartPage", reinterpret_cast<void**>(&m_startPage)},
        {"IEndPage", reinterpret_cast<void**>(&m_endPage)},
        {"IEndDoc", reinterpret_cast<void**>(&m_endDoc)},
        {"IAbortDoc", reinterpret_cast<void**>(&m_abortDoc)},
        {"IPrintImage", reinterpret_cast<void**>(&m_printImage)},
        {"IPrintRectangle", reinterpret_cast<void**>(&m_printRectangle)},
        {"IPrintEllipse", reinterpret_cast<void**>(&m_printEllipse)},
        {"IPrintPolyLine", reinterpret_cast<void**>(&m_printPolyLine)},
        {"IPrintText", reinterpret_cast<void**>(&m_printText)},
    }};
    const int missing = printer_libraries::ResolveEntryPoints(m_module, entryPoints);
    // A negative value means that every name was found. Otherwise it is the row's index: a missing
    // IStartPage, index 3, gives 5.
    if (missing >= 0) {
        platform::FreeLibrary(m_module);
        m_module = nullptr;
        return missing + 2;
    }
    m_engine = 0;
    const int result = m_initialize(0, &m_engine, a, b, c, d, e, f);
    if (result != 0) {
        // No document was opened: the library goes again without IUninitialize.
        platform::FreeLibrary(m_module);
        m_module = nullptr;
        m_engine = 0;
    }
    return result;
}

int PrintEngineDll::Unload()
{
    if (m_module == nullptr)
        return 1;
    // Must come before FreeLibrary, because the pointer leads into the module. A non-zero result
    // doesn't stop the unloading; it is only returned.
    const int result = m_uninitialize(0, m_engine);
    platform::FreeLibrary(m_module);
    // The function pointers keep their old addresses, so this null is what keeps later operations
    // from calling them.
    m_module = nullptr;
    m_engine = 0;
    return result;
}

int PrintEngineDll::StartPage()
{
    return m_module == nullptr ? 1 : m_startPage(0, m_engine);
}

int PrintEngineDll::EndPage()
{
    return m_module == nullptr ? 1 : m_endPage(0, m_engine);
}

int PrintEngineDll::EndDoc()
{
    return m_module == nullptr ? 1 : m_endDoc(0, m_engine);
}

int PrintEngineDll::AbortDoc()
{
    return m_module == nullptr ? 1 : m_abortDoc(0, m_engine);
}

int PrintEngineDll::SetFont(const CString& name, int32_t size, bool bold, bool italic, bool underline,
                            bool strikeout)
{
    if (m_module == nullptr)
        return 1;
    // The local holds the wide text until the call has returned.
    const auto wide = StringToWideBuffer(name);
    return m_setFont(0, m_engine, wide.get(), size, bold ? 1 : 0, italic ? 1 : 0, underline ? 1 : 0,
                     strikeout ? 1 : 0);
}

int PrintEngineDll::PrintImage(const CString& file, int32_t x, int32_t y, int32_t& height)
{
    // On this path height keeps the caller's value.
    if (m_module == nullptr)
        return 1;
    const auto wide = StringToWideBuffer(file);
    return m_printImage(0, m_engine, wide.get(), x, y, &height);
}

int PrintEngineDll::PrintText(const CString& text, const PrintEngineRect& box, int32_t alignment, int32_t& height)
{
    if (m_module == nullptr)
        return 1;
    const auto wide = StringToWideBuffer(text);
    return m_printText(0, m_engine, wide.get(), &box, alignment, &height);
}

int PrintEngineDll::PrintRectangle(int32_t a, int32_t b, int32_t c, int32_t d)
{
    return m_module == nullptr ? 1 : m_printRectangle(0, m_engine, a, b, c, d);
}

int PrintEngineDll::PrintEllipse(int32_t a, int32_t b, int32_t c, int32_t d)
{
    return m_module == nullptr ? 1 : m_printEllipse(0, m_engine, a, b, c, d);
}

int PrintEngineDll::PrintPolyLine(const PrintEnginePoint* points, int32_t count)
{
    // The count is passed on unchecked, so it must not exceed the points in the array.
    return m_module == nullptr ? 1 : m_printPolyLine(0, m_engine, points, count);
}
