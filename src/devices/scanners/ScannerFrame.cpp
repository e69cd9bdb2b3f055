// The scanner command frame: field reading, error reporting and result storing.
#include "devices/scanners/ScannerFrame.h"

#include "actions/ExecutionContext.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/CipherSettings.h"
#include "foundation/Conversions.h"
#include "foundation/StringCipher.h"
#include "foundation/TextEscapes.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"
#include "runtime/AppState.h"
#include "runtime/ErrorRecord.h"
#include "runtime/MessageRedirector.h"

namespace scanners {

// Slots are written even on a failure: those before the returned index hold valid addresses and
// the one at the index is null. The index lets the caller pick the entry that MissingExportText
// takes.
int BindExports(platform::ModuleHandle library, std::span<const ExportBinding> exports)
{
    for (size_t i = 0; i < exports.size(); ++i) {
        *exports[i].slot = platform::GetProcAddress(library, exports[i].name);
        if (*exports[i].slot == nullptr)
            return static_cast<int>(i);
    }
    return -1;
}

CString MissingExportText(const char16_t* library, const ExportBinding& missing)
{
    return CString(u"Error loading ") + library + u" function " + CString::FromUtf8(missing.name) + u"!";
}

ScannerFields::ScannerFields(CMyFormDlg* page, const CommandArgs& args)
    : m_page(page), m_args(args), m_rest(args.parameters)
{
}

// Works on a copy of the parameters, cutting one field off the front per call. For "a", U+0002,
// U+0002, "b" the calls give "a", an empty field, "b", and from then on empty texts.
CString ScannerFields::Next()
{
    if (m_exhausted)
        return CString();
    const int separator = m_rest.Find(u'\x02');
    if (separator < 0) {
        // The last field stays in m_rest, so without this flag each later call would return it
        // again instead of an empty text.
        m_exhausted = true;
        return m_rest;
    }
    CString field = m_rest.Left(separator);
    m_rest = m_rest.Mid(separator + 1);
    return field;
}

CString ScannerFields::Reference()
{
    return Next();
}

CString ScannerFields::Text()
{
    return EvaluateText(Next());
}

int32_t ScannerFields::Number()
{
    return EvaluateNumber(Next());
}

CString ScannerFields::EvaluateText(const CString& field) const
{
    if (m_page == nullptr)
        return field;
    return EvaluateTextField(*m_page, field, m_args.context);
}

// Without a page there is nothing to evaluate on, so the field is converted as it stands.
int32_t ScannerFields::EvaluateNumber(const CString& field) const
{
    if (m_page == nullptr)
        return StringToInt(field);
    return StringToInt(EvaluateNumericField(*m_page, field, m_args.context));
}

// Control codes are decoded after the evaluation, so codes that an expression produces count too,
// and the CR default applies to the decoded result.
CString ScannerFields::Separator()
{
    const CString separator = DecodeControlCodes(Text());
    return separator.IsEmpty() ? CString(u"\r") : separator;
}

// Unscrambling has to come before the evaluation, which needs the plain expression. Without a page
// the plain text is returned unevaluated.
CString ScannerFields::EvaluatePassword(const CString& scrambled) const
{
    if (scrambled.IsEmpty())
        return CString();
    const CString plain = UnscrambleText(scrambled, StoredPasswordKey(), true);
    if (m_page == nullptr)
        return plain;
    return EvaluateNumericField(*m_page, plain, m_args.context);
}

CString ScannerFields::NumberText()
{
    const CString field = Next();
    if (m_page == nullptr)
        return field;
    return EvaluateNumericField(*m_page, field, m_args.context);
}

ErrorRecord* ErrorOf(const CommandArgs& args)
{
    return args.context != nullptr ? args.context->GetErrorRecord() : nullptr;
}

void ReportFailure(const CommandArgs& args, int32_t code, const CString& message, const char16_t* location)
{
    SetError(ErrorOf(args), code, message, CString(location), args.actionId);
}

void ReportSuccess(const CommandArgs& args)
{
    ClearError(ErrorOf(args));
}

// The error text comes by reference and is read only after a failure is seen. A caller can
// therefore pass the driver's LastError() in the same call that runs the driver, and the report
// still carries the text which that run has just set.
bool Succeeded(const CommandArgs& args, int32_t result, const CString& lastError, const char16_t* location)
{
    if (result == 0)
        return true;
    ReportFailure(args, result, lastError, location);
    return false;
}

// Here the text decides, not the code: the code is only reported along with a text that is not
// empty, and success is left for the caller to report.
bool NoFailureText(const CommandArgs& args, int32_t code, const CString& failure, const char16_t* location)
{
    if (failure.IsEmpty())
        return true;
    ReportFailure(args, code, failure, location);
    return false;
}

// The return value is 0 after a failure as well, so the outcome can be told only from the run's
// error record.
int32_t FinishScanCommand(const CommandArgs& args, int32_t result, const CString& lastError, const char16_t* location)
{
    if (Succeeded(args, result, lastError, location))
        ReportSuccess(args);
    return 0;
}

bool HasApplicationState(const CMyFormDlg* page)
{
    return page != nullptr && page->appState != nullptr;
}

// Neither the page nor its application state is tested here, so HasApplicationState must have held
// before the call.
ui::HWND RedirectorWindow(const CMyFormDlg* page)
{
    const CTopWindowMessageRedirector* redirector = page->appState->redirector.get();
    return redirector != nullptr ? redirector->GetSafeHwnd() : ui::HWND();
}

// StoreText and StoreNumber differ only in the fifth argument, true for text and false for a
// number. Without a page the result is dropped.
void StoreText(CMyFormDlg* page, const CString& reference, const CString& value, const CommandArgs& args)
{
    if (page != nullptr)
        AssignToReference(*page, reference, value, true, true, args.context);
}

void StoreNumber(CMyFormDlg* page, const CString& reference, const CString& value, const CommandArgs& args)
{
    if (page != nullptr)
        AssignToReference(*page, reference, value, true, false, args.context);
}

void StoreScannedText(CMyFormDlg& page, const CString& reference, const CString& value)
{
    AssignToReference(page, reference, value, true, true, nullptr);
}

void StoreScannedNumber(CMyFormDlg& page, const CString& reference, const CString& value)
{
    AssignToReference(page, reference, value, true, false, nullptr);
}

// Both values are stored before the event is raised, so a handler of OnScanned finds the data and
// type of this scan and not those of the one before.
void DeliverScan(CMyFormDlg& page, const ScanDriverBase& driver, const CString& data, const CString& typeText)
{
    const CString dataReference = driver.DataReference();
    const CString typeReference = driver.TypeReference();
    StoreScannedText(page, dataReference, data);
    StoreScannedNumber(page, typeReference, typeText);
    page.RaiseOnScanned();
}

// The count is taken from the filtered list, so it matches the joined text: 3, 0, 7 with an empty
// separator stores 3 and 7 joined by CR, and the count 2.
void StoreSymbologyList(CMyFormDlg* page, const CommandArgs& args, const CString& listReference,
                        const CString& countReference, const CString& separator, const std::vector<int32_t>& numbers)
{
    std::vector<int32_t> written;
    for (int32_t number : numbers)
        if (number != 0)
            written.push_back(number);
    StoreText(page, listReference, JoinSymbologyList(written, separator), args);
    StoreNumber(page, countReference, IntToString(static_cast<int32_t>(written.size())), args);
}

// Empty items do not use up the limit: with a limit of 2, the items "1", "" and "3" give 1 and 3.
// Order and duplicates are kept.
std::vector<int32_t> ParseSymbologyList(const CString& text, char16_t separator, size_t limit)
{
    std::vector<int32_t> numbers;
    Tokenizer items(text, separator);
    while (items.HasMoreTokens() && numbers.size() < limit) {
        const CString item = items.NextToken();
        if (!item.IsEmpty())
            numbers.push_back(StringToInt(item));
    }
    return numbers;
}

// The emptiness test follows the decoding, so a separator that decodes to nothing also becomes CR.
// The numbers 1, 2 with "," give "1,2"; an empty list gives an empty text.
CString JoinSymbologyList(const std::vector<int32_t>& numbers, const CString& separator)
{
    CString between = DecodeControlCodes(separator);
    if (between.IsEmpty())
        between = u"\r";
    CString list;
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0)
            list += between;
        list += IntToString(numbers[i]);
    }
    return list;
}

}  // namespace scanners
