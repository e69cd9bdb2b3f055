// The command bodies the scan drivers share: enable with the data and type references,
// disable, read with a timeout and a trigger flag, and the setting and getting of a
// symbology list. Each takes the driver's own call as a function and the driver's
// last-error text and location; what a driver does with the fields stays with it. The
// whole commands of drivers whose calls take nothing but the fields follow at the end.
#pragma once

#include "devices/scanners/ScannerFrame.h"
#include "devices/scanners/Scanners.h"
#include "foundation/Conversions.h"

#include <cstdint>
#include <vector>

namespace scanners {

// The end of a connect command whose library is loaded: on a failure of `result` the
// driver's text is kept, `undo()` unloads or closes what the command opened, and the
// failure is reported with the kept text. The command's result, 0.
template <class Undo>
int32_t FinishConnectCommand(const CommandArgs& args, int32_t result, const CString& lastError,
                             const char16_t* location, Undo undo)
{
    if (result != 0) {
        const CString message = lastError;
        undo();
        ReportFailure(args, result, message, location);
        return 0;
    }
    ReportSuccess(args);
    return 0;
}

// The enable command: the data and type references are read, then `enable(data, type)`
// keeps them where the driver stores its scans and gives the driver's result.
template <class Enable>
int32_t EnableScanCommand(CMyFormDlg* page, const CommandArgs& args, const CString& lastError,
                          const char16_t* location, Enable enable)
{
    ScannerFields fields(page, args);
    const CString data = fields.Reference();
    const CString type = fields.Reference();
    return FinishScanCommand(args, enable(data, type), lastError, location);
}

// How a read's symbology type is stored: as it stands, or as the decimal text of its number.
inline CString ScanTypeText(const CString& type) { return type; }
inline CString ScanTypeText(int32_t type) { return IntToString(type); }
inline CString ScanTypeText(uint32_t type) { return UIntToString(type); }

// The read command: the data and type references, the timeout and the trigger flag (1
// on) are read; `read(timeout, trigger, data, type)` gives the driver's result, and on
// success the data is stored as text and the type as number.
template <class Type, class Read>
int32_t ReadScanCommand(CMyFormDlg* page, const CommandArgs& args, const CString& lastError, const char16_t* location,
                        Read read)
{
    ScannerFields fields(page, args);
    const CString dataReference = fields.Reference();
    const CString typeReference = fields.Reference();
    const int32_t timeout = fields.Number();
    const bool trigger = fields.Number() == 1;
    CString data;
    Type type{};
    if (!Succeeded(args, read(timeout, trigger, data, type), lastError, location))
        return 0;
    StoreText(page, dataReference, data, args);
    StoreNumber(page, typeReference, ScanTypeText(type), args);
    ReportSuccess(args);
    return 0;
}

// Whether a set-symbologies command's list follows an unused reference field.
enum class SymbologyListField { First, AfterReference };

// The set-symbologies command: the list field split at CR (at most kMaximumSymbologies
// items) goes to `set(numbers)`, which gives the driver's result.
template <class Set>
int32_t SetSymbologiesCommand(CMyFormDlg* page, const CommandArgs& args, SymbologyListField listField,
                              const CString& lastError, const char16_t* location, Set set)
{
    ScannerFields fields(page, args);
    if (listField == SymbologyListField::AfterReference)
        fields.Reference();  // not used
    std::vector<int32_t> numbers = ParseSymbologyList(fields.Text(), u'\r', kMaximumSymbologies);
    return FinishScanCommand(args, set(numbers), lastError, location);
}

// Whether a got symbology list keeps its zero entries or leaves them out.
enum class SymbologyZeros { Kept, LeftOut };

// The get-symbologies command: the list and count references and the separator are
// read; `get(numbers)` fills the list and gives the driver's result, and on success the
// list is stored joined (see JoinSymbologyList) as text and its length as number.
template <class Get>
int32_t GetSymbologiesCommand(CMyFormDlg* page, const CommandArgs& args, SymbologyZeros zeros,
                              const CString& lastError, const char16_t* location, Get get)
{
    ScannerFields fields(page, args);
    const CString listReference = fields.Reference();
    const CString countReference = fields.Reference();
    const CString separator = fields.Text();
    std::vector<int32_t> numbers;
    if (!Succeeded(args, get(numbers), lastError, location))
        return 0;
    if (zeros == SymbologyZeros::LeftOut) {
        StoreSymbologyList(page, args, listReference, countReference, separator, numbers);
    } else {
        StoreText(page, listReference, JoinSymbologyList(numbers, separator), args);
        StoreNumber(page, countReference, IntToString(static_cast<int32_t>(numbers.size())), args);
    }
    ReportSuccess(args);
    return 0;
}

// ---- Whole commands of drivers that take nothing but the fields --------------------------
// `member` names the driver among the application state's drivers; a page without an
// application state does nothing. Each command ends at its driver's text and `location`.

// The disable command of a driver with Disable().
template <class Driver>
int32_t DriverDisableCommand(CMyFormDlg* page, const CommandArgs& args, Driver ScannerDrivers::*member,
                             const char16_t* location)
{
    if (!HasApplicationState(page))
        return 0;
    Driver& driver = GetScannerDrivers(page).*member;
    return FinishScanCommand(args, driver.Disable(), driver.LastError(), location);
}

// The close command of a driver with Close() and Unload(): the unload follows a close that
// succeeded; its result is reported at `unloadLocation`, or not looked at without one.
template <class Driver>
int32_t DriverCloseCommand(CMyFormDlg* page, const CommandArgs& args, Driver ScannerDrivers::*member,
                           const char16_t* location, const char16_t* unloadLocation = nullptr)
{
    if (!HasApplicationState(page))
        return 0;
    Driver& driver = GetScannerDrivers(page).*member;
    if (!Succeeded(args, driver.Close(), driver.LastError(), location))
        return 0;
    const int32_t unloaded = driver.Unload();
    if (unloadLocation != nullptr)
        return FinishScanCommand(args, unloaded, driver.LastError(), unloadLocation);
    ReportSuccess(args);
    return 0;
}

// The read command of a driver with Read(timeout, trigger, &data, &type) and a numeric type.
template <class Driver>
int32_t DriverReadCommand(CMyFormDlg* page, const CommandArgs& args, Driver ScannerDrivers::*member,
                          const char16_t* location)
{
    if (!HasApplicationState(page))
        return 0;
    Driver& driver = GetScannerDrivers(page).*member;
    return ReadScanCommand<int32_t>(page, args, driver.LastError(), location,
                                    [&](int32_t timeout, bool trigger, CString& data, int32_t& type) {
                                        return driver.Read(timeout, trigger, &data, &type);
                                    });
}

// How a set-symbologies command hands the list's numbers to its driver: as read, or cut to
// their low eight bits for a library whose symbology codes are 8-bit.
enum class SymbologyCodes { AsRead, LowByte };

// The set-symbologies command of a driver with SetSymbologies(numbers).
template <class Driver>
int32_t DriverSetSymbologiesCommand(CMyFormDlg* page, const CommandArgs& args, Driver ScannerDrivers::*member,
                                    SymbologyListField listField, const char16_t* location,
                                    SymbologyCodes codes = SymbologyCodes::AsRead)
{
    if (!HasApplicationState(page))
        return 0;
    Driver& driver = GetScannerDrivers(page).*member;
    return SetSymbologiesCommand(page, args, listField, driver.LastError(), location,
                                 [&](std::vector<int32_t>& numbers) {
                                     if (codes == SymbologyCodes::LowByte)
                                         for (int32_t& number : numbers)
                                             number &= 0xFF;
                                     return driver.SetSymbologies(numbers);
                                 });
}

// The get-symbologies command of a driver with GetSymbologies(numbers).
template <class Driver>
int32_t DriverGetSymbologiesCommand(CMyFormDlg* page, const CommandArgs& args, Driver ScannerDrivers::*member,
                                    SymbologyZeros zeros, const char16_t* location)
{
    if (!HasApplicationState(page))
        return 0;
    Driver& driver = GetScannerDrivers(page).*member;
    return GetSymbologiesCommand(page, args, zeros, driver.LastError(), location,
                                 [&](std::vector<int32_t>& numbers) { return driver.GetSymbologies(numbers); });
}

}  // namespace scanners
