// The refresh engine of a page's data-bound controls and the refresh commands 21, 24
// and 43 with their send to the page's own thread. What a fill does is the control
// class's (RefreshContent, FillItems); the lookup's query is the database commands'.
#include "pages/PageRefresh.h"

#include "actions/ExecutionContext.h"
#include "actions/ReferenceAssignment.h"
#include "commands/database/LookupCommands.h"
#include "foundation/Conversions.h"
#include "foundation/DatePatterns.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextSearch.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlContainer.h"
#include "pages/PageControlQueries.h"
#include "platform/Threads.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"
#include "runtime/TableHandle.h"
#include "runtime/TextLimits.h"

#include <optional>
#include <vector>

namespace {

constexpr char16_t kFieldSeparator = u'\x02';
constexpr int32_t kRefreshErrorCode = -2;
constexpr const char16_t* kRefreshErrorLocation = u"1.1";

// The values the command 24 hands the fills (a refresh of one control).
constexpr int32_t kControlRefreshFirst = -1;

// The start of one failure in the collected text, by the control's kind.
const char16_t* ErrorPrefix(ControlType kind)
{
    switch (kind) {
    case ControlType::Combo: return u"\r\nError refreshing ComboBox(";
    case ControlType::List: return u"\r\nError refreshing ListBox(";
    case ControlType::Radio: return u"\r\nError refreshing RadioGroup(";
    case ControlType::Chart: return u"\r\nError refreshing Chart(";
    default: return u"\r\nError refreshing Table(";  // Tables and Loopers
    }
}

// What one pass collects: the failures' text, and the first value refused in a fill.
struct RefreshErrors {
    CString text;
    std::optional<ValueRefusal> refusal;
};

void NoteFailure(RefreshErrors& errors, ControlType kind, const ControlBase& control, CString error)
{
    if (error.IsEmpty())
        return;
    error.Replace(CString(u"\r\n"), CString(u"\r\n\t"));
    errors.text += ErrorPrefix(kind) + control.name + u")!\r\n\t" + error;
}

// A fill (or lookup) owns the values it evaluates: outside an action's command a value
// refused there ends it before its statement runs (the control keeps the entries it
// cleared first, none, and is drawn again so), the refusal's text is its failure and the
// pass goes on with the next control. Inside a command the refusal goes on to the action.
template <class Fill>
CString OwnedFill(RefreshErrors& errors, ControlBase& control, Fill&& fill)
{
    return RunRefusable(std::forward<Fill>(fill), [&errors, &control](const ValueRefusal& refusal) {
        if (!errors.refusal)
            errors.refusal = refusal;
        if (ui::Window* window = control.GetWindow())
            window->Invalidate(ui::TRUE);
        return CString(refusal.message);
    });
}

// A value read from a table, in the control's own layout: dates, times and both by the
// column's mask.
CString ConvertColumnValue(const ControlBase& control, const CString& value)
{
    switch (control.columnType) {
    case 4: return ParseDateByPattern(value, control.columnMask);
    case 5: return ParseTimeByPattern(value, control.columnMask);
    case 6: return ParseDateTimeByPattern(value, control.columnMask);
    default: return value;
    }
}

bool HasCurrentRow(const TableHandle& handle)
{
    const ResultTable& rows = handle.rows;
    return handle.queried && !rows.atEnd && rows.currentRow >= 0 && rows.currentRow < rows.rowCount;
}

// The fills of the kinds with entries or rows, in this order: Combos, Lists, Radios,
// Tables, Charts, Loopers.
void FillContents(CMyFormDlg& page, RefreshErrors& errors, int32_t fillOption, ControlContainer& container,
                  int32_t first, int32_t second);

// The whole pass over one container; failures are appended to `errors`.
void RefreshContainer(CMyFormDlg& page, RefreshErrors& errors, int32_t fillOption, ControlContainer& container,
                      int32_t first, int32_t second)
{
    FillContents(page, errors, fillOption, container, first, second);

    // The controls that show the current record of one of the page's table handles:
    // the n-th of them (in list order) shows column n of the handle's Select.
    if (std::vector<TableHandle>* handles = page.TableHandles()) {
        for (const TableHandle& handle : *handles) {
            if (handle.name.IsEmpty())
                continue;
            const bool hasRow = HasCurrentRow(handle);
            int32_t column = 0;
            for (ControlBase* control : container.Controls()) {
                if (control->sourceTable.IsEmpty() || control->sourceTable.CompareNoCase(handle.name) != 0 ||
                    !control->lookupField.IsEmpty())
                    continue;
                if (!control->valueLoaded) {
                    const CString value =
                        hasRow ? ConvertColumnValue(*control, ResultGetCell(&handle.rows, column, -1)) : CString();
                    control->SetValue(value);
                    control->valueLoaded = true;
                }
                ++column;
            }
        }
    }

    // Lookups: the shown column of the row whose key the expression gives.
    for (ControlBase* control : container.Controls()) {
        if (control->valueLoaded || control->sourceTable.IsEmpty() || control->lookupField.IsEmpty())
            continue;
        // A refused key runs no lookup: the control keeps its value, and the pass's
        // failures name the refusal.
        const CString failure = OwnedFill(errors, *control, [&] {
            const CString value = FillInputFromQuery(page, control->sourceTable, control->displayField,
                                                     control->lookupField, control->valueExpression, first, second);
            control->SetValue(ConvertColumnValue(*control, value));
            return CString();
        });
        control->valueLoaded = true;
        if (!failure.IsEmpty())
            errors.text += u"\r\n" + failure;
    }

    // Inputs: the automatic date and time values again; a time stamp Input is read once
    // (its reading makes the stamp).
    const auto inputType = static_cast<int32_t>(ControlType::Input);
    for (const std::unique_ptr<ControlBase>& input : container.ControlsOfType(inputType)) {
        if (input->valueLoaded)
            continue;
        if (input->valueKind == 3 || input->valueKind == 4 || input->valueKind == 8)
            input->RefreshDisplayedValue();
        else if (input->valueKind == 5)
            input->GetValue();
        input->valueLoaded = true;
    }

    // Value expressions of the controls without a table.
    for (ControlBase* control : container.Controls()) {
        if (control->valueLoaded || control->valueExpression.IsEmpty() || !control->sourceTable.IsEmpty())
            continue;
        control->SetValue(control->valueKind == 2 ? EvaluateNumericField(page, control->valueExpression, nullptr)
                                                  : EvaluateTextField(page, control->valueExpression, nullptr));
        control->valueLoaded = true;
    }
}

void FillContents(CMyFormDlg& page, RefreshErrors& errors, int32_t fillOption, ControlContainer& container,
                  int32_t first, int32_t second)
{
    for (ControlType kind : {ControlType::Combo, ControlType::List, ControlType::Radio}) {
        for (const std::unique_ptr<ControlBase>& control : container.ControlsOfType(static_cast<int32_t>(kind))) {
            if (control->contentLoaded)
                continue;
            const CString error = OwnedFill(errors, *control, [&] { return control->FillItems(first, second); });
            control->contentLoaded = true;
            NoteFailure(errors, kind, *control, error);
        }
    }
    for (ControlType kind : {ControlType::Table, ControlType::Chart}) {
        for (const std::unique_ptr<ControlBase>& control : container.ControlsOfType(static_cast<int32_t>(kind))) {
            if (control->contentLoaded)
                continue;
            const CString error =
                OwnedFill(errors, *control, [&] { return control->RefreshContent(fillOption, first, second); });
            control->contentLoaded = true;
            NoteFailure(errors, kind, *control, error);
        }
    }
    // Loopers: the current item page first, then the Looper's own items. The flag is set
    // before the fill, which refreshes the new item pages itself.
    for (const std::unique_ptr<ControlBase>& control :
         container.ControlsOfType(static_cast<int32_t>(ControlType::Looper))) {
        if (auto* items = dynamic_cast<LooperItems*>(control.get())) {
            if (ControlContainer* current = items->GetCurrentItem())
                RefreshContainer(page, errors, fillOption, *current, first, second);
        }
        if (control->contentLoaded)
            continue;
        control->contentLoaded = true;
        NoteFailure(errors, ControlType::Looper, *control,
                    OwnedFill(errors, *control, [&] { return control->RefreshContent(fillOption, first, second); }));
    }
}

ErrorRecord* ErrorRecordOf(const CommandArgs& args)
{
    return args.context != nullptr ? args.context->GetErrorRecord() : nullptr;
}

CString NumericField(CMyFormDlg& page, Tokenizer& fields, ExecutionContext* context)
{
    return EvaluateNumericField(page, fields.NextToken(), context);
}

// On another thread than the page's: the command is sent to the page window, which runs
// it on its own thread, and the caller waits for it. True when it was sent.
bool SentToPageThread(CMyFormDlg& page, ui::UINT request, CommandArgs& args)
{
    if (page.ownerThread == 0 || page.ownerThread == platform::GetCurrentThreadId())
        return false;
    ui::SendMessage(page.GetSafeHwnd(), request, reinterpret_cast<ui::WPARAM>(&args), 0);
    return true;
}

}  // namespace

void RefreshDataControls(CMyFormDlg& page, ErrorRecord* record, int32_t fillOption, int32_t actionId,
                         ControlContainer* container, int32_t first, int32_t second)
{
    if (container == nullptr)
        container = page.Controls();
    RefreshErrors errors;
    if (container != nullptr)
        RefreshContainer(page, errors, fillOption, *container, first, second);
    // A refused value is the more telling failure: its code and location, with the text
    // of every failure of the pass.
    if (errors.text.IsEmpty())
        ClearError(record);
    else if (errors.refusal)
        SetError(record, errors.refusal->code, kRefreshErrorMessage + errors.text, errors.refusal->location, actionId);
    else
        SetError(record, kRefreshErrorCode, kRefreshErrorMessage + errors.text, kRefreshErrorLocation, actionId);
}

CString RefreshContainerControls(CMyFormDlg& page, int32_t fillOption, ControlContainer& container, int32_t first,
                                 int32_t second)
{
    RefreshErrors errors;
    RefreshContainer(page, errors, fillOption, container, first, second);
    return errors.text;
}

int32_t CmdRefreshPageControls(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || SentToPageThread(*page, kRefreshPageRequest, args))
        return 0;
    Tokenizer fields(args.parameters, kFieldSeparator);
    const int32_t kind = StringToInt(NumericField(*page, fields, args.context));
    const bool reset = StringToInt(NumericField(*page, fields, args.context)) == 1;
    const int32_t fillOption = StringToInt(NumericField(*page, fields, args.context));
    ResetRefreshStateAll(*page, reset, kind, 0);
    RefreshDataControls(*page, ErrorRecordOf(args), fillOption, args.actionId, page->Controls(), 0, 0);
    return 0;
}

int32_t CmdRefreshControl(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || SentToPageThread(*page, kRefreshControlRequest, args))
        return 0;
    Tokenizer fields(args.parameters, kFieldSeparator);
    const int32_t id = StringToInt(ExtractBetween(CString(u"CTRL("), fields.NextToken(), CString(u")"), true));
    const int32_t kind = StringToInt(NumericField(*page, fields, args.context));
    const bool reset = StringToInt(NumericField(*page, fields, args.context)) == 1;
    const int32_t fillOption = StringToInt(NumericField(*page, fields, args.context));
    const int32_t copyFromPrevious = StringToInt(NumericField(*page, fields, args.context));
    const int32_t secondOption = StringToInt(NumericField(*page, fields, args.context));
    if (ControlBase* control = FindControlByIdShallow(*page, id))
        control->ResetRefreshState(reset, kind, copyFromPrevious, secondOption);
    RefreshDataControls(*page, ErrorRecordOf(args), fillOption, args.actionId, page->Controls(),
                        kControlRefreshFirst, 0);
    return 0;
}

int32_t CmdRefreshPlane(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || SentToPageThread(*page, kRefreshPlaneRequest, args))
        return 0;
    Tokenizer fields(args.parameters, kFieldSeparator);
    CString planeField = fields.NextToken();
    if (planeField.Left(6).CompareNoCase(CString(u"PLANE(")) == 0)
        planeField = ExtractBetween(CString(u"PLANE("), planeField, CString(u")"), true);
    const auto plane = static_cast<int16_t>(StringToInt(EvaluateNumericField(*page, planeField, args.context)));
    const int32_t kind = StringToInt(NumericField(*page, fields, args.context));
    const bool reset = StringToInt(NumericField(*page, fields, args.context)) == 1;
    const int32_t fillOption = StringToInt(NumericField(*page, fields, args.context));
    ResetRefreshStateOfPlane(*page, plane, reset, kind, 0);
    RefreshDataControls(*page, ErrorRecordOf(args), fillOption, args.actionId, page->Controls(), 0, 0);
    return 0;
}

ui::LRESULT CMyFormDlg::RunRefreshRequest(ui::UINT request, ui::WPARAM wParam)
{
    const auto* sent = reinterpret_cast<const CommandArgs*>(wParam);
    if (sent == nullptr)
        return 0;
    CommandArgs args = *sent;
    switch (request) {
    case kRefreshPageRequest: CmdRefreshPageControls(this, std::move(args)); break;
    case kRefreshPlaneRequest: CmdRefreshPlane(this, std::move(args)); break;
    case kRefreshControlRequest: CmdRefreshControl(this, std::move(args)); break;
    default: break;
    }
    return 0;
}
