// The frame every scanner command works in: its parameter fields read in order (a
// reference as it stands, a text evaluated, a number evaluated and narrowed), a driver
// result turned into `SetError` or `ClearError` on the run's error record, and results
// stored into the references a project names.
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/CString.h"
#include "platform/Library.h"
#include "platform/ui/Types.h"

#include <cstdint>
#include <span>
#include <vector>

class CMyFormDlg;
struct ErrorRecord;

namespace scanners {

// One export a driver takes from its vendor library: the name and the pointer it fills.
struct ExportBinding {
    const char* name;
    void** slot;
};
// Fills the slots from the library in their order: the index of the first export the
// library lacks (the slots after it stay as they were), or -1 when it has them all.
int BindExports(platform::ModuleHandle library, std::span<const ExportBinding> exports);
// The failure text of a library that lacks an export: "Error loading <library> function
// <name>!".
CString MissingExportText(const char16_t* library, const ExportBinding& missing);

// The fields of a command's parameter text, split at U+0002 and taken in order; a
// missing field reads as the empty text (and as 0).
class ScannerFields {
public:
    ScannerFields(CMyFormDlg* page, const CommandArgs& args);
    // A reference field, not evaluated.
    CString Reference();
    // A text field, evaluated as an expression on the page.
    CString Text();
    // A number field, evaluated numerically and read with StringToInt.
    int32_t Number();
    // A number field, evaluated numerically and kept as the text the evaluation gives.
    CString NumberText();
    // A field already taken as it stands (an optional field judged empty before it is
    // evaluated), evaluated as a text or as a number.
    CString EvaluateText(const CString& field) const;
    int32_t EvaluateNumber(const CString& field) const;
    // A list separator field: a text field with its "<n>" codes decoded; CR when empty.
    CString Separator();
    // A password field already taken as it stands (still scrambled), as a driver takes it:
    // empty stays empty; otherwise unscrambled with the stored-password key and evaluated
    // numerically.
    CString EvaluatePassword(const CString& scrambled) const;

private:
    CString Next();

    CMyFormDlg* m_page;
    const CommandArgs& m_args;
    CString m_rest;
    bool m_exhausted = false;
};

// The run's error record; null without a context.
ErrorRecord* ErrorOf(const CommandArgs& args);
// Reports a failure of the command at `location` ("1.2120").
void ReportFailure(const CommandArgs& args, int32_t code, const CString& message, const char16_t* location);
// Reports success.
void ReportSuccess(const CommandArgs& args);
// A driver result in the frame: false (the failure reported with the driver's text at
// the location) unless it is 0.
bool Succeeded(const CommandArgs& args, int32_t result, const CString& lastError, const char16_t* location);
// A driver answer given as its failure text: true when the text is empty, otherwise false
// with the text reported under `code` at the location.
bool NoFailureText(const CommandArgs& args, int32_t code, const CString& failure, const char16_t* location);
// A driver result that ends a command: success reported when it is 0, otherwise as
// Succeeded. The command's result, 0.
int32_t FinishScanCommand(const CommandArgs& args, int32_t result, const CString& lastError, const char16_t* location);
// Whether a command has a page of a running project to work for.
bool HasApplicationState(const CMyFormDlg* page);
// The window of the application state's message redirector, which takes the messages a
// driver posts; none while there is no redirector. The page has an application state.
ui::HWND RedirectorWindow(const CMyFormDlg* page);

// Stores a result into a reference with its type set: as text or as number.
void StoreText(CMyFormDlg* page, const CString& reference, const CString& value, const CommandArgs& args);
void StoreNumber(CMyFormDlg* page, const CString& reference, const CString& value, const CommandArgs& args);
// The same on the event path of scanned data: without an execution context.
void StoreScannedText(CMyFormDlg& page, const CString& reference, const CString& value);
void StoreScannedNumber(CMyFormDlg& page, const CString& reference, const CString& value);

// What the scan drivers share: the last-error text and the two references the enable
// command gives, which the page's handling of a scan stores into.
class ScanDriverBase {
public:
    void SetReferences(const CString& data, const CString& type)
    {
        m_dataReference = data;
        m_typeReference = type;
    }
    const CString& LastError() const { return m_lastError; }
    const CString& DataReference() const { return m_dataReference; }
    const CString& TypeReference() const { return m_typeReference; }

protected:
    ScanDriverBase() = default;
    ~ScanDriverBase() = default;
    // Keeps the text of a failure and gives its code.
    int32_t Fail(int32_t code, const CString& text)
    {
        m_lastError = text;
        return code;
    }

    CString m_lastError;
    CString m_dataReference;
    CString m_typeReference;
};

// A scan that arrived outside a read: the data stored as text and the type as number
// into the driver's references (no execution context), then OnScanned on the page.
void DeliverScan(CMyFormDlg& page, const ScanDriverBase& driver, const CString& data, const CString& typeText);

// The stores of a get-symbologies command: the non-zero numbers in their order joined by
// the separator ("<n>" codes decoded; CR when empty) as text, and how many were written
// as number.
void StoreSymbologyList(CMyFormDlg* page, const CommandArgs& args, const CString& listReference,
                        const CString& countReference, const CString& separator, const std::vector<int32_t>& numbers);

// The items of a symbology list: the text split at `separator`, each non-empty item read
// with StringToInt, at most `limit` items.
std::vector<int32_t> ParseSymbologyList(const CString& text, char16_t separator, size_t limit);
// The decimal texts of the numbers joined by `separator` (DecodeControlCodes applied to
// it; an empty separator is CR).
CString JoinSymbologyList(const std::vector<int32_t>& numbers, const CString& separator);

}  // namespace scanners
